/*
 * Records only the URLs that isAllowed accepts, and signals a focus change only when the state
 * really differs, after storing it.
 */
#include "fake_platform.h"

namespace morvik {

bool FakeUrlLauncher::openUrl(const QUrl &url)
{
    if (!isAllowed(url)) {
        return false;
    }
    opened.append(url);
    return true;
}

void FakeWindowManager::setFocused(bool focused)
{
    if (focused == m_focused) {
        return;
    }
    m_focused = focused;
    if (focused) {
        Q_EMIT this->focused();
    } else {
        Q_EMIT blurred();
    }
}

} // namespace morvik
