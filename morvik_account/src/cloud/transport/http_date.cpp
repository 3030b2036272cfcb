/*
 * Reads the date texts of servers into QDateTime values. ISO 8601 is tried first, then three
 * anchored HTTP patterns in turn, and the captured numbers go through one shared check. A text
 * that fits no form, or names an impossible date, gives nullopt and never throws.
 */
#include "http_date.h"

#include <QRegularExpression>

namespace morvik {

namespace {

int monthNumber(const QString &name)
{
    static const QStringList months{QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                                    QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                                    QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                                    QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    // An unknown name gives index -1 and so month 0, which QDate rejects. The match is
    // case-sensitive: "Nov" is 11, "nov" is 0.
    return int(months.indexOf(name)) + 1;
}

std::optional<QDateTime> utc(int year, const QString &month, int day, int hour, int minute, int second)
{
    const QDate date(year, monthNumber(month), day);
    const QTime time(hour, minute, second);
    // The patterns check only the shape, so 31 Feb or 25:00:00 gets this far and is refused here,
    // as is a leap second of 60.
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

std::optional<QDateTime> parseHttpDate(const QString &text)
{
    // The weekday must be present but is not compared with the date.
    static const QRegularExpression imf(
        QStringLiteral(R"(^[A-Za-z]{3}, (\d{1,2}) ([A-Za-z]{3}) (\d{4}) (\d{2}):(\d{2}):(\d{2}) GMT$)"));
    static const QRegularExpression rfc850(
        QStringLiteral(R"(^[A-Za-z]+, (\d{2})-([A-Za-z]{3})-(\d{2}) (\d{2}):(\d{2}):(\d{2}) GMT$)"));
    // A one-digit day is padded with a second space, hence " +"; the year comes last, so the
    // captures are numbered differently from the other two forms.
    static const QRegularExpression asctime(
        QStringLiteral(R"(^[A-Za-z]{3} ([A-Za-z]{3}) +(\d{1,2}) (\d{2}):(\d{2}):(\d{2}) (\d{4})$)"));
    const QString trimmed = text.trimmed();
    if (const auto m = imf.match(trimmed); m.hasMatch()) {
        return utc(m.captured(3).toInt(), m.captured(2), m.captured(1).toInt(), m.captured(4).toInt(),
                   m.captured(5).toInt(), m.captured(6).toInt());
    }
    if (const auto m = rfc850.match(trimmed); m.hasMatch()) {
        // The split is fixed at 70: 69 becomes 2069, 70 becomes 1970 and 94 becomes 1994.
        const int shortYear = m.captured(3).toInt();
        // Two-digit years: the nearer century, as HTTP readers are told to.
        const int year = shortYear < 70 ? 2000 + shortYear : 1900 + shortYear;
        return utc(year, m.captured(2), m.captured(1).toInt(), m.captured(4).toInt(), m.captured(5).toInt(),
                   m.captured(6).toInt());
    }
    if (const auto m = asctime.match(trimmed); m.hasMatch()) {
        return utc(m.captured(6).toInt(), m.captured(1), m.captured(2).toInt(), m.captured(3).toInt(),
                   m.captured(4).toInt(), m.captured(5).toInt());
    }
    return std::nullopt;
}

std::optional<QDateTime> parseLastModified(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const QDateTime iso = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (iso.isValid()) {
        return iso;
    }
    return parseHttpDate(trimmed);
}

} // namespace morvik
