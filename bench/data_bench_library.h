#pragma once

#include "core/database/app_database.h"
#include "features/library/book_repository.h"
#include "features/library/books_storage.h"
#include "features/library/highlight_repository.h"
#include "features/reader/pdf_cjk_font_manager.h"
#include "core/pdf_engine/poppler_pdf_engine.h"

#include "platform/data_folders.h"
#include "platform/preferences.h"

#include <QStringList>

#include <memory>

namespace wren::bench {

// A library in a data folder under `root`, opened as the app opens it.
class BenchLibrary
{
public:
    explicit BenchLibrary(const QString &root);
    ~BenchLibrary();

    // Writes `books` books, each with `highlightsPerBook` highlights with one
    // note, into the book list and the database; the books' ids. With
    // `drawnCovers` each book gets its own cover picture and an (empty) book
    // file, as a shelf shows them; otherwise all share one placeholder.
    QStringList fill(int books, int highlightsPerBook, bool drawnCovers = false);

    BookRepository repository();
    AppDatabase &database() { return *m_database; }
    // Waits for the writes still queued.
    void drain();

    static QString databaseFile(const QString &root);
    static QString bookListFile(const QString &root);

private:
    morvik::DataFolders m_folders;
    QString m_dataDirectory;
    std::unique_ptr<morvik::Preferences> m_preferences;
    std::unique_ptr<BooksStorage> m_storage;
    std::shared_ptr<AppDatabase> m_database;
    std::unique_ptr<HighlightRepository> m_highlights;
    PopplerPdfEngine m_pdfEngine;
    std::unique_ptr<PdfCjkFontManager> m_fonts;
};

// One library load in this process, as the app's start-up does it; the exit
// code. With the monotonic time of the launch (0 when unknown) and of the
// entry into main, it reports how long each part took.
int loadOnce(const QString &root, qint64 launchedNs, qint64 mainNs);

// CLOCK_MONOTONIC in nanoseconds: the same clock in every process.
qint64 monotonicNs();

} // namespace wren::bench
