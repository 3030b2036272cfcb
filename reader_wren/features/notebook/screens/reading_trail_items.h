#pragma once

#include "core/database/database_rows.h"
#include "features/activities/user_activity_type.h"
#include "features/library/models/reading_spark.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace wren {

// What a card of the reading trail leads to when its chip or the card is
// pressed.
struct TrailAction
{
    enum Kind { none, openBook, openNotes };
    Kind kind = none;
    Book book;
    // Where the reader starts; none opens at the stored position.
    std::optional<QString> locator;
    // How the opening is logged ("trail_banner", "today_spark").
    QString source;
};

// One card of the reading trail's activity pager.
struct ReadingTrailActivityItem
{
    UserActivityType type = UserActivityType::sparkHighlight;
    QString bookTitle;
    QDateTime time;
    QString headline;
    std::optional<QString> subline;
    std::optional<QString> chapterTitle;
    std::optional<double> progress;
    QString actionLabel;
    TrailAction action;

    // A card from one row of the activity log; `books` is the shelf as loaded.
    // An activity whose book left the shelf keeps its texts but does nothing.
    static ReadingTrailActivityItem fromActivity(const UserActivity &activity, const QList<Book> &books);
    // A card from one of today's sparks, opening the reader at its passage.
    static ReadingTrailActivityItem fromSpark(const ReadingSpark &spark);

    // The footer: chapter and percentage, the book's progress, or a caption.
    QString footer() const;
};

} // namespace wren
