/*
 * Checks texts that become file names or paths: ids by a file name rule, hashes by a pattern.
 */
#include "sync_row.h"

#include "utils/path_guard.h"

#include <QRegularExpression>

namespace wren {

bool isSafeRecordId(const QString &id)
{
    return morvik::PathGuard::isSafeFileName(id);
}

bool isSha256Hex(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return pattern.match(text).hasMatch();
}

} // namespace wren
