/*
 * Fills a sandboxed library with one book, its reading time and an EPUB to import, then puts held
 * services in place of the library's own. A screen's action stops at whichever of them a row has
 * armed, and idle() tells when nothing is left running.
 */
#include "library_stage.h"

#include <QDir>
#include <QThreadPool>

namespace wren::testing {

LibraryStage::LibraryStage()
{
    const QDateTime created(QDate(2026, 3, 1), QTime(8, 0));
    book = addBook(QStringLiteral("b1"), QStringLiteral("夜航西飞"),
                   {makeHighlight(QStringLiteral("h1"), HighlightOrigin::manual, created,
                                  {makeNote(QStringLiteral("n1"), QStringLiteral("想法"), created)})});
    const QString scanned = sandbox.sourcePath(QStringLiteral("扫描"));
    QDir().mkpath(scanned);
    importable = scanned + QStringLiteral("/新书.epub");
    writeEpub(importable, packageXml(QStringLiteral("新书"), QStringLiteral("作者"), {}));
    addSession(sandbox.clock.now().date(), 3600, book.id, book.title);
    QCoro::waitFor(activities.recordBookAdded(book));
    // Made in the body because it needs the folder's path, which is built just above.
    scanner = std::make_unique<HeldScannerChannel>(dialogs, sandbox.folders(), scanned);
    picker.answer = {importable};
    library->setFiles(&files);
    library->setFilePicker(&picker);
    library->setShare(&share);
    library->setScanner(scanner.get());
    library->setIncoming(&incoming);
    library->setReaderOpener([held = &openers](ReaderRequest) { return held->pass(); });
    library->setNotebookOpener([held = &openers](Book) { return held->pass(); });
}

LibraryStage::~LibraryStage() = default;

bool LibraryStage::idle()
{
    // Time moves before the checks, so work that slept on the clock can wake and be counted.
    sandbox.clock.advance(kSettleStep);
    // A file copy or a book check still on a worker resumes its action later.
    return views.closeLateViews() && sandbox.database->unfinishedWork() == 0
           && QThreadPool::globalInstance()->activeThreadCount() == 0;
}

} // namespace wren::testing
