#pragma once

#include "features/library/models/book.h"
#include "features/reader/reader_options.h"
#include "features/reader/reading_session_tracker.h"
#include "platform/clock.h"
#include "reader_book_store.h"
#include "reader_page_link.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace morvik {
class UiHost;
}

namespace wren {

// A passage handed to the quote card.
struct ReaderQuoteRequest
{
    ReaderQuoteRequest() = default;
    QString text;
    QString bookTitle;
    QString author;
    std::optional<QString> chapterTitle;
    QDateTime time;
    QStringList thoughts;
};

// A passage handed to the AI explanation sheet, with the thread to continue.
struct ReaderQueryRequest
{
    ReaderQueryRequest() = default;
    QString passage;
    QString bookTitle;
    QString chapterTitle;
    ReaderOptions options;
    std::optional<AiThread> thread;
    std::optional<QString> contextPrefix;
    std::optional<QString> contextSuffix;
};

// The features other screens lend the reader: the quote card and the AI
// explanation sheet. Absent ones are hidden from the reader's menus.
struct ReaderCompanions
{
    std::function<void(ReaderQuoteRequest)> shareQuote;
    // Resolves when the sheet closes; `save` stores a thread each time it grows
    // and ends once it is stored (the sheet waits for it before the next
    // version), `search` opens the full-text search with a query.
    std::function<QCoro::Task<>(ReaderQueryRequest, std::function<QCoro::Task<>(AiThread)> save,
                                std::function<void(QString)> search)>
        openQuery;
};

// Everything the reader screen works with, handed in so tests can use fakes.
struct ReaderScreenDeps
{
    ReaderScreenDeps() = default;

    std::shared_ptr<ReaderBookStore> store;
    morvik::Clock *clock = &morvik::Clock::system();
    morvik::UiHost *ui = nullptr;
    // The reader folder's "cache", where the page's locations and page tables are kept.
    QString cacheDir;
    std::function<QCoro::Task<ReaderOptions>()> loadOptions;
    std::function<QCoro::Task<>(ReaderOptions)> saveOptions;
    std::function<bool()> scrollReadingMode;
    std::function<QCoro::Task<>(bool)> setScrollReadingMode;
    // Prepares the reader folder and makes the page (the web view's bridge).
    std::function<QCoro::Task<std::unique_ptr<ReaderPageLink>>()> preparePage;
    std::function<std::unique_ptr<ReadingVisit>(const Book &book, std::optional<QString> startCfi)> makeSession;
    // The window's blur and close flush (saves the position when the window is left).
    std::function<void(const void *key, std::function<void()> flush)> registerBlurFlush;
    std::function<void(const void *key)> unregisterBlurFlush;
    // The window's title bar follows the skin while the reader is open, and the app's theme after.
    std::function<void(bool dark)> applyBrightness;
    std::function<void()> restoreBrightness;
    // Hands `offer` each book that sync brought from another device; the call returned stops it.
    std::function<std::function<void()>(std::function<void(const Book &)> offer)> watchRemoteBooks;
    // Runs once the visit is closed, so the cloud copy catches up with it.
    std::function<void()> afterClose;
    std::function<void(QString)> copyText;
    // Asks before a book's link leaves the app; opens the address when confirmed.
    std::function<QCoro::Task<bool>(QString url)> confirmExternalLink;
    std::function<void(QString url)> openExternalLink;
    ReaderCompanions companions;
};

} // namespace wren
