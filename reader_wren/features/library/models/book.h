#pragma once

#include "highlight.h"
#include "utils/ordered_json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace wren {

enum class BookFormat { epub, pdf };

// The stored name, which is also the book file's extension.
QString bookFormatName(BookFormat format);
// "pdf" in any case gives pdf; anything else, none included, epub.
BookFormat bookFormatFromString(const std::optional<QString> &text);
// A path ending in ".pdf" in any case gives pdf; anything else epub.
BookFormat bookFormatFromPath(const QString &path);

struct Bookmark
{
    QString id;
    QString cfi;
    QString chapterTitle;
    double percentage = 0;
    QDateTime createdAt;

    morvik::OrderedJson toJson() const;
    static Bookmark fromJson(const morvik::OrderedJson &json);

    bool operator==(const Bookmark &) const = default;
};

// One library entry. id, filePath, addedAt and format never change after creation.
struct Book
{
    QString id;
    QString title;
    QString author;
    QString filePath;
    QDateTime addedAt;
    BookFormat format = BookFormat::epub;
    std::optional<QString> coverPath;
    std::optional<QString> lastCfi;
    double lastPercentage = 0;
    std::optional<QDateTime> lastReadAt;
    // Newest first.
    QList<Bookmark> bookmarks;
    // Copy of the book's rows in the highlights store, newest created first.
    QList<Highlight> highlights;

    struct Changes
    {
        std::optional<QString> title;
        std::optional<QString> author;
        std::optional<QString> coverPath;
        std::optional<QString> lastCfi;
        std::optional<double> lastPercentage;
        std::optional<QDateTime> lastReadAt;
        std::optional<QList<Bookmark>> bookmarks;
        std::optional<QList<Highlight>> highlights;
    };
    // Fields not given keep their value; coverPath, lastCfi and lastReadAt cannot be cleared this way.
    Book copyWith(const Changes &changes) const;

    morvik::OrderedJson toJson() const;
    // FormatError for a missing required member or one of the wrong kind.
    static Book fromJson(const morvik::OrderedJson &json, qint64 nowMs);

    bool operator==(const Book &) const = default;
};

} // namespace wren
