#pragma once

#include "../data_test_support.h"

#include "features/library/book_repository.h"
#include "features/library/books_storage.h"
#include "features/library/highlight_repository.h"
#include "features/reader/pdf_cjk_font_manager.h"
#include "core/pdf_engine/poppler_pdf_engine.h"

#include "platform/fake_clock.h"
#include "platform/preferences.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace wren::testing {

using ZipEntries = std::vector<std::pair<QString, QByteArray>>;

// Writes a zip archive with the entries in the given order (deflated).
void writeZip(const QString &path, const ZipEntries &entries);

// A container.xml naming `packagePath`.
QByteArray containerXml(const QString &packagePath);

// A package document with the given title and author (omitted when empty) and
// `manifest` (item elements and meta elements) placed inside the manifest.
QByteArray packageXml(const QString &title, const QString &author, const QString &manifest);

// A minimal EPUB: mimetype, container, OPF at `packagePath`, plus `extra` entries.
void writeEpub(const QString &path, const QByteArray &opf, const ZipEntries &extra = {},
               const QString &packagePath = QStringLiteral("OEBPS/content.opf"));

// Bytes that begin like a JPEG, distinct per `tag`.
QByteArray fakeImage(const QString &tag);

// A book as the list stores it: title "书" and the id, no cover, never read.
Book storedBook(const QString &id, const QDateTime &addedAt, const QString &filePath = QStringLiteral("/nowhere.epub"));

// Everything under `folder` (files, folders, links, pipes), as sorted paths relative to it.
QStringList entriesUnder(const QString &folder);

// A data folder, a database, the book list and the PDF engine, all under a
// temporary root (or `root`, which stays), with a fake clock; a fresh
// library per object.
class LibrarySandbox
{
public:
    explicit LibrarySandbox(const QString &root = {});
    ~LibrarySandbox();

    LibraryContext context();
    BookRepository repository() { return BookRepository(context()); }

    QString dataDirectory() const { return m_data.dataDirectory(); }
    morvik::DataFolders folders() const { return m_data.folders(); }
    // A path under the sandbox root, outside the data folder, for source files.
    QString sourcePath(const QString &name) const;

    morvik::FakeClock clock;
    std::unique_ptr<morvik::Preferences> preferences;
    std::unique_ptr<BooksStorage> storage;
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<HighlightRepository> highlights;
    PopplerPdfEngine pdfEngine;
    std::unique_ptr<PdfCjkFontManager> pdfFonts;

private:
    DataSandbox m_data;
};

} // namespace wren::testing
