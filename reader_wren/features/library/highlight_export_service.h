#pragma once

#include "book_repository.h"
#include "share_service.h"

#include "platform/clock.h"
#include "platform/data_folders.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace wren {

struct ExportEntry
{
    Book book;
    QList<Highlight> highlights;
};

// What an export ended with: the snack-bar text to show (empty after a
// successful hand-over) and the file written, if any.
struct ExportOutcome
{
    QString message;
    std::optional<QString> filePath;
};

// Turns highlights, notes and AI dialogues into one Markdown document (LF line
// endings, UTF-8), writes it to the user's private temp folder and hands it to
// the share service.
class HighlightExportService
{
public:
    HighlightExportService(BookRepository &repository, ShareService &share, morvik::DataFolders folders,
                           morvik::Clock &clock = morvik::Clock::system());

    static bool isExportable(const Highlight &highlight);
    static bool hasExportableContent(const Book &book);

    // Every book with exportable highlights.
    QCoro::Task<ExportOutcome> exportAndShare();
    // The given book's exportable highlights, as the caller holds them.
    QCoro::Task<ExportOutcome> exportBookAndShare(Book book);

    static QString buildMarkdown(const QList<ExportEntry> &entries, const QDateTime &now);
    // "yyyyMMdd", with "-HHmm" when `withTime`.
    static QString stamp(const QDateTime &time, bool withTime = false);
    // "yyyyMMdd HH:mm".
    static QString formatDateTime(const QDateTime &time);
    // The book title made safe as a file name; "书籍笔记" when nothing is left.
    static QString bookFileStem(const QString &title);

private:
    QString writeDocument(const QString &fileName, const QString &markdown) const;

    BookRepository &m_repository;
    ShareService &m_share;
    morvik::DataFolders m_folders;
    morvik::Clock &m_clock;
};

} // namespace wren
