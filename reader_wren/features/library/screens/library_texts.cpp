/*
 * Formats values without any shared state. Decimals and percents round halves away from zero,
 * times are turned into local time before their parts are read, and sizes step by 1024.
 */
#include "library_texts.h"

#include <cmath>

namespace wren::LibraryTexts {

namespace {

constexpr qint64 kKiB = 1024;
constexpr qint64 kMiB = 1024 * 1024;

// Fixed decimals with halves rounded away from zero, as the figures are read
// (1536 bytes are "2 KB", not the "2"/"1" a round-half-even printf may give).
QString fixed(double value, int decimals)
{
    // Scaling first moves the wanted digit before the point: 1.25 with one decimal becomes 12.5,
    // rounds to 13 and gives "1.3".
    const double scale = std::pow(10.0, decimals);
    return QString::number(std::round(value * scale) / scale, 'f', decimals);
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

qint64 roundedPercent(double fraction)
{
    return static_cast<qint64>(std::round(fraction * 100));
}

QString gridProgress(double fraction)
{
    if (fraction > 0) {
        return QString::number(roundedPercent(fraction)) + QLatin1Char('%');
    }
    return QStringLiteral("未读");
}

QString listProgress(double fraction)
{
    // Tested before rounding, so 0.0004 counts as read and shows "已读 0.0%".
    if (fraction > 0) {
        return QStringLiteral("已读 ") + fixed(fraction * 100, 1) + QLatin1Char('%');
    }
    return QStringLiteral("未读");
}

QString progressStatus(double fraction)
{
    // The state is chosen from the rounded percent: 0.996 becomes 100 and reads as finished, 0.004
    // becomes 0 and reads as not begun.
    const qint64 percent = roundedPercent(fraction);
    if (percent >= 100) {
        return QStringLiteral("已读完");
    }
    if (percent <= 0) {
        return QStringLiteral("尚未翻开");
    }
    return QStringLiteral("已读 ") + QString::number(percent) + QLatin1Char('%');
}

QString date(const QDateTime &time)
{
    const QDate day = time.toLocalTime().date();
    return QString::number(day.year()) + QLatin1Char('-') + twoDigits(day.month()) + QLatin1Char('-')
        + twoDigits(day.day());
}

QString dateTime(const QDateTime &time)
{
    const QTime clock = time.toLocalTime().time();
    return date(time) + QLatin1Char(' ') + twoDigits(clock.hour()) + QLatin1Char(':') + twoDigits(clock.minute());
}

QString shortDate(const QDateTime &time)
{
    const QDate day = time.toLocalTime().date();
    return twoDigits(day.month()) + QLatin1Char('/') + twoDigits(day.day());
}

QString duration(qint64 seconds)
{
    if (seconds <= 0) {
        return QStringLiteral("0 分钟");
    }
    // Both divisions drop the remainder: 3719 seconds are 61 whole minutes, shown as "1 小时 1 分".
    const qint64 minutes = seconds / 60;
    if (minutes < 1) {
        return QStringLiteral("< 1 分钟");
    }
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (hours == 0) {
        return QString::number(rest) + QStringLiteral(" 分钟");
    }
    if (rest == 0) {
        return QString::number(hours) + QStringLiteral(" 小时");
    }
    return QString::number(hours) + QStringLiteral(" 小时 ") + QString::number(rest) + QStringLiteral(" 分");
}

QString fileSize(qint64 bytes)
{
    if (bytes < kKiB) {
        return QString::number(bytes) + QStringLiteral(" B");
    }
    const double kb = double(bytes) / kKiB;
    // Both sides count KB, so MB starts at 1024 KB. The choice comes before rounding: 1048575
    // bytes still show as "1024.0 KB".
    if (kb >= kKiB) {
        return fixed(kb / kKiB, 1) + QStringLiteral(" MB");
    }
    return fixed(kb, 1) + QStringLiteral(" KB");
}

QString scanFileSize(qint64 bytes)
{
    if (bytes >= kMiB) {
        return fixed(double(bytes) / kMiB, 1) + QStringLiteral(" MB");
    }
    if (bytes >= kKiB) {
        return fixed(double(bytes) / kKiB, 0) + QStringLiteral(" KB");
    }
    return QString::number(bytes) + QStringLiteral(" B");
}

QString storageSize(qint64 bytes)
{
    // There is no smaller unit here, so 1000 bytes show as "0.00 MB".
    return fixed(double(bytes) / kMiB, 2) + QStringLiteral(" MB");
}

QString truncatedList(const QStringList &names)
{
    // mid() takes what there is, so shorter lists and an empty one need no case of their own.
    QString text = names.mid(0, 3).join(QStringLiteral("、"));
    if (names.size() >= 4) {
        text += QStringLiteral(" 等");
    }
    return text;
}

} // namespace wren::LibraryTexts
