/*
 * Formats error texts, durations, backend names and times for the sync views, as free functions
 * without shared state.
 */
#include "sync_texts.h"

#include "utils/text_cut.h"

#include <QLocale>

namespace wren::SyncTexts {

QString cut(const QString &text, int limit)
{
    // A text of exactly `limit` units stays whole. The ellipsis comes on top of the limit, so a
    // cut text can have limit + 1 units.
    return text.size() > limit ? morvik::cutAtCodePoint(text, limit) + QStringLiteral("…") : text;
}

QString seconds(double ms)
{
    QString text = QString::number(ms / 1000.0, 'f', QLocale::FloatingPointShortest);
    // The shortest form drops a zero fraction: 2000 ms gives "2", which becomes "2.0" here.
    if (!text.contains(QLatin1Char('.'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

QString backendLabel(const QString &backend)
{
    // Matches anywhere in the stored text, so a prefix such as "webdav · " does not matter; the
    // label replaces the whole text.
    if (backend.contains(QLatin1String("qiniucs.com"))) {
        return QStringLiteral("s3·七牛");
    }
    if (backend.contains(QLatin1String("jianguoyun.com"))) {
        return QStringLiteral("webdav·坚果云");
    }
    return backend;
}

QString lastSyncTime(const QDateTime &time)
{
    return QStringLiteral("%1 月 %2 日 %3").arg(time.date().month()).arg(time.date().day()).arg(time.toString(QStringLiteral("HH:mm")));
}

QString passTime(const QDateTime &time)
{
    return QStringLiteral("%1/%2 %3").arg(time.date().month()).arg(time.date().day()).arg(time.toString(QStringLiteral("HH:mm")));
}

} // namespace wren::SyncTexts
