/*
 * Builds the short texts the notebook pages show for dates, positions, passages and removals. The
 * functions keep no state; those that depend on the current day take it as an argument, so one
 * page can use the same day throughout. Times are converted to local time before their date or
 * year is read.
 */
#include "notebook_texts.h"

namespace wren::NotebookTexts {

namespace {

QString monthDay(const QDate &day)
{
    return QStringLiteral("%1月%2日").arg(day.month()).arg(day.day());
}

} // namespace

QString dayHeading(const QDate &day, const QDate &today)
{
    // Counts days from the entry to today: 3 March seen on 5 March gives 2. A future day is
    // negative and falls through to the plain date.
    switch (day.daysTo(today)) {
    case 0:
        return QStringLiteral("今天 · ") + monthDay(day);
    case 1:
        return QStringLiteral("昨天 · ") + monthDay(day);
    case 2:
        return QStringLiteral("前天 · ") + monthDay(day);
    default:
        break;
    }
    // Checked after the near days, so 31 December seen on 1 January is still "昨天", without a year.
    if (day.year() == today.year()) {
        return monthDay(day);
    }
    return QString::number(day.year()) + QStringLiteral("年") + monthDay(day);
}

QString clock(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("HH:mm"));
}

QString cardDate(const QDateTime &time, const QDate &today)
{
    const QDateTime local = time.toLocalTime();
    const QString monthDayClock = local.toString(QStringLiteral("MM-dd HH:mm"));
    // The year is compared in local time, as it is shown, so an entry close to New Year gets the
    // year that matches its printed date.
    if (local.date().year() == today.year()) {
        return monthDayClock;
    }
    return QString::number(local.date().year()) + QLatin1Char('-') + monthDayClock;
}

QString positionLabel(const Highlight &highlight)
{
    // The fraction is scaled and rounded to one decimal: 0.5 gives "50.0%".
    const QString percent = QString::number(highlight.percentage * 100, 'f', 1) + QLatin1Char('%');
    if (highlight.chapterTitle.isEmpty()) {
        return percent;
    }
    return highlight.chapterTitle + QStringLiteral(" · ") + percent;
}

QString passage(const Highlight &highlight)
{
    return highlight.origin == HighlightOrigin::chapter ? QStringLiteral("本章想法") : highlight.text;
}

// Follows the same rule as noteQuoteFor in note_input_sheet.cpp; change both together or the
// passage will differ between callers.
QString notePassage(const Highlight &highlight)
{
    if (highlight.origin != HighlightOrigin::chapter) {
        return highlight.text;
    }
    return QStringLiteral("本章想法 · ")
           + (highlight.chapterTitle.isEmpty() ? QStringLiteral("正文") : highlight.chapterTitle);
}

QString removedMessage(const Highlight &highlight)
{
    // Tested before the notes, so a chapter thought gets its own message whether or not it has
    // any.
    if (highlight.origin == HighlightOrigin::chapter) {
        return QStringLiteral("已删除本章想法");
    }
    return highlight.notes.isEmpty() ? QStringLiteral("已删除划线") : QStringLiteral("已删除划线及想法");
}

QString anchorBadge(const Highlight &highlight)
{
    if (!highlight.needsAnchorRepair()) {
        return {};
    }
    // Reached only when a repair is needed; any status other than "broken" is shown as waiting for
    // repair.
    return highlight.anchorStatus == QStringLiteral("broken") ? QStringLiteral("锚点失效")
                                                               : QStringLiteral("锚点待修复");
}

} // namespace wren::NotebookTexts
