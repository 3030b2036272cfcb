/*
 * Parses a date with optional time, fraction and zone by walking fixed positions in the text, and
 * returns the moment in local time. The date must come first; `pos` then moves past each optional
 * part, and whatever remains must be a complete zone. Text without a zone is read as local time,
 * while a zoned value is converted. Anything malformed or left over gives nullopt rather than a
 * partial result.
 */
#include "server_time.h"

#include "text_cut.h"

#include <QTimeZone>

namespace morvik {

namespace {

// Reads `count` ASCII digits at `pos` (a Unicode digit is no digit here).
std::optional<int> digits(const QString &text, qsizetype pos, int count)
{
    // This bounds check lets callers probe positions beyond the end and simply get nullopt.
    if (pos + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text.at(pos + i).unicode();
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (c - u'0');
    }
    return value;
}

bool isDigitAt(const QString &text, qsizetype pos)
{
    return pos < text.size() && text.at(pos).unicode() >= u'0' && text.at(pos).unicode() <= u'9';
}

} // namespace

std::optional<QDateTime> parseServerTime(const QString &input)
{
    const QString text = trimUnicode(input);
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    // The day's digits end at index 9, so once all three numbers are present, indexes 4 and 7
    // exist.
    if (!year || !month || !day || text.at(4) != u'-' || text.at(7) != u'-') {
        return std::nullopt;
    }
    const QDate date(*year, *month, *day);
    if (!date.isValid()) {
        return std::nullopt;
    }
    qsizetype pos = 10;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int ms = 0;
    bool hasTime = false;
    if (pos < text.size() && (text.at(pos) == u'T' || text.at(pos) == u' ')) {
        const auto h = digits(text, pos + 1, 2);
        // Counted from the separator at index 10, the hour is at 11, the colon at 13 and the
        // minute at 14, so adding 6 lands just behind the minute.
        const auto m = digits(text, pos + 4, 2);
        if (!h || !m || pos + 3 >= text.size() || text.at(pos + 3) != u':') {
            return std::nullopt;
        }
        hour = *h;
        minute = *m;
        hasTime = true;
        pos += 6;
        if (pos < text.size() && text.at(pos) == u':') {
            const auto s = digits(text, pos + 1, 2);
            if (!s) {
                return std::nullopt;
            }
            second = *s;
            pos += 3;
            if (pos < text.size() && (text.at(pos) == u'.' || text.at(pos) == u',')) {
                ++pos;
                int count = 0;
                int fraction = 0;
                while (isDigitAt(text, pos) && count < 6) {
                    fraction = fraction * 10 + (text.at(pos).unicode() - u'0');
                    ++pos;
                    ++count;
                }
                // A separator without digits is refused, and so is a seventh digit.
                if (count == 0 || isDigitAt(text, pos)) {
                    return std::nullopt;
                }
                // Scales the fraction to milliseconds: ".5" reads as 5 and grows to 500, while
                // ".123456" shrinks to 123, cutting off the rest without rounding.
                for (int i = count; i < 3; ++i) {
                    fraction *= 10;
                }
                for (int i = 3; i < count; ++i) {
                    fraction /= 10;
                }
                ms = fraction;
            }
        }
    }
    // QTime rejects values out of range, such as hour 24 or second 60.
    const QTime time(hour, minute, second, ms);
    if (!time.isValid()) {
        return std::nullopt;
    }
    if (pos == text.size()) {
        // A date alone also ends here, as midnight local time.
        const QDateTime local(date, time, Qt::LocalTime);
        return local.isValid() ? std::optional<QDateTime>(local) : std::nullopt;
    }
    // A zone needs a time before it, so "2024-05-01Z" is refused.
    if (!hasTime) {
        return std::nullopt;
    }
    int offsetSeconds = 0;
    if (text.at(pos) == u'Z' && pos + 1 == text.size()) {
        offsetSeconds = 0;
    } else if (text.at(pos) == u'+' || text.at(pos) == u'-') {
        const int sign = text.at(pos) == u'-' ? -1 : 1;
        const auto offsetHours = digits(text, pos + 1, 2);
        if (!offsetHours) {
            return std::nullopt;
        }
        qsizetype end = pos + 3;
        int offsetMinutes = 0;
        // The minutes may be absent or follow with or without a colon: "+08", "+0800" and "+08:00"
        // mean the same. A colon with nothing behind it fails.
        if (end < text.size()) {
            if (text.at(end) == u':') {
                ++end;
            }
            const auto m = digits(text, end, 2);
            if (!m) {
                return std::nullopt;
            }
            offsetMinutes = *m;
            end += 2;
        }
        if (end != text.size() || *offsetHours > 14 || offsetMinutes > 59) {
            return std::nullopt;
        }
        // The sign covers hours and minutes together: "-05:30" gives -(18000 + 1800) = -19800
        // seconds.
        offsetSeconds = sign * (*offsetHours * 3600 + offsetMinutes * 60);
    } else {
        return std::nullopt;
    }
    const QDateTime zoned(date, time, Qt::OffsetFromUTC, offsetSeconds);
    if (!zoned.isValid()) {
        return std::nullopt;
    }
    return zoned.toLocalTime();
}

} // namespace morvik
