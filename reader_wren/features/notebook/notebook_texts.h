#pragma once

#include "features/library/models/highlight.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace wren::NotebookTexts {

// Timeline group heading: "今天 · 3月5日", "昨天 · …", "前天 · …", the plain
// month-day in this year and "2025年12月31日" in another.
QString dayHeading(const QDate &day, const QDate &today);
// "HH:mm" in local time.
QString clock(const QDateTime &time);
// A card's date: "MM-dd HH:mm" in the current year, else "yyyy-MM-dd HH:mm".
QString cardDate(const QDateTime &time, const QDate &today);
// "第三章 · 12.3%", or the percentage alone without a chapter title.
QString positionLabel(const Highlight &highlight);
// What a card shows as its passage: "本章想法" for a chapter thought.
QString passage(const Highlight &highlight);
// The passage shown above the note field.
QString notePassage(const Highlight &highlight);
// The snack bar after a highlight was removed.
QString removedMessage(const Highlight &highlight);
// The anchor badge, empty while the anchor is sound.
QString anchorBadge(const Highlight &highlight);

} // namespace wren::NotebookTexts
