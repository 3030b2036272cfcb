#pragma once

#include <QDateTime>
#include <QString>

namespace wren {

// The texts of the sync status row and the sync history page.
namespace SyncTexts {

// The first `limit` UTF-16 code units and "…" when the text is longer (one
// unit fewer rather than half a character).
QString cut(const QString &text, int limit);
// Milliseconds as seconds in the shortest form that reads back as the same
// number, always with a digit after the point: 1500 → "1.5", 2000 → "2.0".
QString seconds(double ms);
// The stored backend text ("webdav · dav.jianguoyun.com"), shown by the name
// of the two services users know by name, otherwise as stored.
QString backendLabel(const QString &backend);
// "3 月 8 日 21:07" and "3/8 21:07".
QString lastSyncTime(const QDateTime &time);
QString passTime(const QDateTime &time);

} // namespace SyncTexts

} // namespace wren
