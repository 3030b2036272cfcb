/*
 * Turns a logged activity or a reading spark into the texts, progress and action of one trail
 * card. Both factories fill the same struct, and footer() later picks its line from what they left
 * set. The activity path looks its book up in the given shelf, reads optional texts from the JSON
 * payload and falls back to the row's own columns. The spark path needs no lookup, since a spark
 * carries its book and highlight.
 */
#include "reading_trail_items.h"

#include "utils/ordered_json.h"

namespace wren {

namespace {

// The payload as an object; anything else reads as empty.
morvik::OrderedJson payloadOf(const UserActivity &activity)
{
    // A JSON array or scalar may parse but fails is_object(), so callers can look up keys in
    // whatever comes back.
    if (activity.payloadJson && !activity.payloadJson->isEmpty()) {
        if (std::optional<morvik::OrderedJson> parsed = morvik::parseJson(activity.payloadJson->toUtf8());
            parsed && parsed->is_object()) {
            return *parsed;
        }
    }
    return morvik::OrderedJson::object();
}

// A missing key and a value that is not a string both give nullopt, so one value_or() at the
// caller covers both. An empty string counts as present.
std::optional<QString> textOf(const morvik::OrderedJson &payload, const char *key)
{
    const auto found = payload.find(key);
    if (found == payload.end() || !found->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(found->get<std::string>());
}

// Takes a fraction: 0.4237 becomes "42.4" and 0.5 becomes "50.0". The caller appends the percent
// sign.
QString percentText(double progress)
{
    return QString::number(progress * 100, 'f', 1);
}

} // namespace

ReadingTrailActivityItem ReadingTrailActivityItem::fromActivity(const UserActivity &activity, const QList<Book> &books)
{
    ReadingTrailActivityItem item;
    item.type = userActivityTypeFromKey(activity.type);
    std::optional<Book> book;
    if (activity.bookId) {
        for (const Book &candidate : books) {
            if (candidate.id == *activity.bookId) {
                book = candidate;
                break;
            }
        }
    }
    // The title logged with the activity wins over the shelf's, so a card can still name a book
    // that is gone.
    const QString title = activity.bookTitle && !activity.bookTitle->isEmpty() ? *activity.bookTitle
                          : book                                              ? book->title
                                                                              : QStringLiteral("未知书籍");
    item.bookTitle = title;
    item.time = QDateTime::fromMSecsSinceEpoch(activity.timestampMs).toLocalTime();
    const morvik::OrderedJson payload = payloadOf(activity);

    std::optional<Highlight> passage;
    // The passage is found only when the book is on the shelf and the payload names one of its
    // highlights. Otherwise the card keeps its logged texts but has neither progress nor locator.
    if (book && (item.type == UserActivityType::sparkNote || item.type == UserActivityType::sparkHighlight)) {
        const std::optional<QString> highlightId = textOf(payload, "highlightId");
        for (const Highlight &highlight : book->highlights) {
            if (highlightId && highlight.id == *highlightId) {
                passage = highlight;
                break;
            }
        }
    }
    // The empty Book is only a filler: this action reaches the card only if the book was found.
    TrailAction open{TrailAction::openBook, book.value_or(Book{}), std::nullopt, QStringLiteral("trail_banner")};
    switch (item.type) {
    case UserActivityType::bookAdded: {
        item.headline = QStringLiteral("把《%1》收录到了书架").arg(title);
        const std::optional<QString> author = textOf(payload, "author");
        item.subline = author && !author->isEmpty() ? QStringLiteral("作者：%1 · 静候开卷").arg(*author)
                                                    : QStringLiteral("静候开卷，开启一段新探索");
        item.actionLabel = QStringLiteral("开始阅读");
        break;
    }
    case UserActivityType::sparkNote:
    case UserActivityType::sparkHighlight:
        if (item.type == UserActivityType::sparkNote) {
            // The summary replaces a missing note, not an empty one.
            item.headline = textOf(payload, "noteContent").value_or(activity.summary);
            item.subline = textOf(payload, "quoteText");
        } else {
            item.headline = textOf(payload, "quoteText").value_or(activity.summary);
        }
        item.chapterTitle = textOf(payload, "chapterTitle");
        if (passage) {
            item.progress = passage->percentage;
            open.locator = passage->cfiRange;
        }
        item.actionLabel = QStringLiteral("回到书中");
        break;
    case UserActivityType::bookCompleted:
        item.headline = QStringLiteral("读完了《%1》· 达成通读里程碑").arg(title);
        item.subline = QStringLiteral("时光不负，静心致远");
        item.actionLabel = QStringLiteral("回顾笔记");
        open.kind = TrailAction::openNotes;
        break;
    case UserActivityType::quoteShared:
        item.headline = QStringLiteral("分享了《%1》的书摘").arg(title);
        item.subline = textOf(payload, "quoteText").value_or(activity.summary);
        item.actionLabel = QStringLiteral("回到书中");
        break;
    }
    // Without a shelf book the card keeps the default action, whose kind is none.
    if (book) {
        item.action = open;
    }
    return item;
}

ReadingTrailActivityItem ReadingTrailActivityItem::fromSpark(const ReadingSpark &spark)
{
    ReadingTrailActivityItem item;
    // This one flag sets type, headline and subline together, and the note is dereferenced only
    // when it is true.
    const bool hasNote = spark.hasNote();
    item.type = hasNote ? UserActivityType::sparkNote : UserActivityType::sparkHighlight;
    item.bookTitle = spark.book.title;
    item.time = spark.timestamp;
    item.headline = hasNote ? spark.note->content : spark.highlight.text;
    if (hasNote) {
        item.subline = spark.highlight.text;
    }
    item.chapterTitle = spark.highlight.chapterTitle;
    item.progress = spark.highlight.percentage;
    item.actionLabel = QStringLiteral("回到书中");
    item.action = TrailAction{TrailAction::openBook, spark.book, spark.highlight.cfiRange, QStringLiteral("today_spark")};
    return item;
}

QString ReadingTrailActivityItem::footer() const
{
    // An empty chapter counts as missing. Progress 0.125 gives "chapter · 12.5%", or the
    // whole-book caption with 12.5% when there is no chapter.
    if (chapterTitle && !chapterTitle->isEmpty()) {
        return progress ? *chapterTitle + QStringLiteral(" · ") + percentText(*progress) + QStringLiteral("%")
                        : *chapterTitle;
    }
    if (progress) {
        return QStringLiteral("全书进度 ") + percentText(*progress) + QStringLiteral("%");
    }
    // Added, completed and shared activities set neither chapter nor progress, so they end here. A
    // spark type with neither gets an empty footer.
    switch (type) {
    case UserActivityType::bookAdded:
        return QStringLiteral("今日新入库");
    case UserActivityType::bookCompleted:
        return QStringLiteral("通读里程碑");
    case UserActivityType::quoteShared:
        return QStringLiteral("书摘出岫");
    default:
        return {};
    }
}

} // namespace wren
