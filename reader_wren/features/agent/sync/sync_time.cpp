/*
 * Converts epoch counts to UTC texts and reads such texts, or looser ISO ones, back into times.
 * Writing goes through the microsecond function, and the millisecond variant only scales up into
 * it. Both readers match a pattern for the shape first and then let QDate and QTime reject
 * impossible values, so February 30 gives nullopt although its digits match.
 */
#include "sync_time.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace wren {

QString syncTimeText(qint64 epochMicros)
{
    // Floor division: a time before the epoch still has a fraction in 0..999999.
    qint64 seconds = epochMicros / 1'000'000;
    // C++ division truncates toward zero: -1 gives 0 seconds and -1 micros, which the branch turns
    // into -1 second and 999999, written as 1969-12-31T23:59:59.999999Z.
    qint64 micros = epochMicros % 1'000'000;
    if (micros < 0) {
        micros += 1'000'000;
        --seconds;
    }
    const QDateTime time = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
    QString text = time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss."));
    text += QStringLiteral("%1").arg(micros / 1000, 3, 10, QLatin1Char('0'));
    // The second group needs its zero padding as well: 1500 micros must end in ".001500Z", while
    // 1000 ends in ".001Z".
    if (micros % 1000 != 0) {
        text += QStringLiteral("%1").arg(micros % 1000, 3, 10, QLatin1Char('0'));
    }
    return text + QLatin1Char('Z');
}

QString syncTimeTextFromMs(qint64 epochMs)
{
    // The product must fit in qint64, so epochMs has to stay within about 9.2e15 either side of
    // zero.
    return syncTimeText(epochMs * 1000);
}

std::optional<qint64> syncTimeMs(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})\\.(\\d{3})(\\d{3})?Z$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(),
                     match.captured(7).toInt());
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    return QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch();
}

std::optional<QDateTime> parseIsoDateTime(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,9}))?)?(Z|[+-]\\d{2}:?\\d{2})?$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // Padding before cutting scales short fractions correctly: "5" becomes "500", so 500 ms, and
    // "120553" is cut to 120.
    const int ms = match.captured(7).isEmpty() ? 0 : (match.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), ms);
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    const QString zone = match.captured(8);
    if (zone.isEmpty()) {
        return QDateTime(date, time);
    }
    int offset = 0;
    if (zone != QLatin1String("Z")) {
        // Without the colon, "+05:30" and "+0530" share the same digit positions: (5 * 60 + 30) *
        // 60 = 19800 seconds.
        const QString digits = QString(zone).remove(QLatin1Char(':'));
        offset = (digits.mid(1, 2).toInt() * 60 + digits.mid(3, 2).toInt()) * 60;
        if (digits.startsWith(QLatin1Char('-'))) {
            offset = -offset;
        }
    }
    return QDateTime(date, time, QTimeZone(offset)).toLocalTime();
}

} // namespace wren
