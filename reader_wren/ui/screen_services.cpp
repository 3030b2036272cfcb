/*
 * Stores the given services and asserts the UI host, which ui() dereferences unchecked.
 */
#include "screen_services.h"

namespace wren {

ScreenServices::ScreenServices(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
    Q_ASSERT(m_parts.ui);
}

} // namespace wren
