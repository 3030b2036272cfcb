/*
 * Drives imports, overlapping list changes, cover repair, the orphan sweep and the hand-over of
 * files, and checks the results on disk or in the stored list. Each test builds its own
 * LibrarySandbox, starts coroutine tasks and brings them to an end with QCoro::waitFor or
 * runToEnd, whose result carries either a value or an error. The onBookAdded hook is static and
 * outlives a sandbox, so cleanup() resets it between tests. The sweep tests also depend on real
 * file times, hence their short sleeps.
 */
#include "test_registry.h"

#include "library_fixtures.h"

#include "features/library/book_importer.h"
#include "features/library/epub_metadata_parser.h"
#include "features/library/incoming_file_service.h"
#include "features/library/orphan_file_sweep.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QThread>

#include <stdexcept>

using namespace wren;
using namespace wren::testing;

namespace {

// Writes an EPUB with a cover and returns its path, so that it can stand inside a call. The
// manifest's c.jpg is relative to the package document in OEBPS, hence the entry name OEBPS/c.jpg.
// The cover bytes come from the title, so books with different titles have different covers.
QString epubAt(const QString &path, const QString &title, const QString &author = QStringLiteral("作者"))
{
    writeEpub(path, packageXml(title, author, QStringLiteral("<item properties=\"cover-image\" href=\"c.jpg\"/>")),
              {{QStringLiteral("OEBPS/c.jpg"), fakeImage(title)}});
    return path;
}

// Creates missing parent folders and writes exactly ten bytes; the byte total in the sweep test
// counts on that length.
QString fileAt(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("0123456789");
    return path;
}

} // namespace

// Lost or damaged data in the library, each case the fault it once had.
class LibraryHardeningTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs after a failed test too. A throwing hook left in place would be called by the imports
    // of later tests.
    void cleanup() { BookRepository::onBookAdded = nullptr; }

    // The hook throws on the add. The import must still return its book, with the file, the cover
    // and the list entry in place, and the thrown text must end up in the log.
    void importedBookStaysWhenTheAddedSlotThrows()
    {
        LibrarySandbox sandbox;
        LogCapture log(&sandbox.clock);
        BookRepository repository = sandbox.repository();
        BookImporter importer(repository);
        BookRepository::onBookAdded = [](const Book &) { throw std::runtime_error("sync is down"); };
        const auto imported = runToEnd(importer.importBook(epubAt(sandbox.sourcePath(QStringLiteral("a.epub")), QStringLiteral("书"))));
        QVERIFY2(!imported.failed(), qPrintable(imported.error));
        QVERIFY(QFileInfo::exists(imported.value->filePath));
        QVERIFY(imported.value->coverPath && QFileInfo::exists(*imported.value->coverPath));
        const QList<Book> books = QCoro::waitFor(repository.loadBooks());
        QCOMPARE(books.size(), 1);
        QCOMPARE(books.front().id, imported.value->id);
        bool logged = false;
        for (const auto &entry : log.entries()) {
            logged = logged || morvik::jsonText(entry, "message").contains(QStringLiteral("sync is down"));
        }
        QVERIFY(logged);
    }

    // A record that is the user's own file is copied, never moved; our own
    // copies go, and so do the scan folders they leave empty.
    void batchMovesOnlyItsOwnTemporaryCopies()
    {
        LibrarySandbox sandbox;
        BookRepository repository = sandbox.repository();
        BookImporter importer(repository);
        const QString own = epubAt(sandbox.sourcePath(QStringLiteral("mine.epub")), QStringLiteral("我的书"));
        // The two sources differ in where they lie: mine.epub under the cache folder, this one in
        // a scan folder under the temporary folder.
        const QString scanFolder = QDir(sandbox.folders().temp()).filePath(QStringLiteral("scan-Ab12Cd"));
        QVERIFY(QDir().mkpath(scanFolder));
        const QString copy = epubAt(QDir(scanFolder).filePath(QStringLiteral("扫描.epub")), QStringLiteral("扫描的书"));
        const BatchImportResult result = QCoro::waitFor(
            importer.importBooks({{QStringLiteral("我的书"), own}, {QStringLiteral("扫描"), copy}}));
        QCOMPARE(result.imported.size(), 2);
        QVERIFY(QFileInfo::exists(own));
        for (const Book &book : result.imported) {
            QVERIFY(QFileInfo::exists(book.filePath));
        }
        // The listing includes folders, so an empty one shows that both the copy and its scan
        // folder are gone.
        QCOMPARE(entriesUnder(sandbox.folders().temp()), QStringList());
    }

    // Rewriting a change as a read step and a write step would let each of
    // these overlapping changes write the list it read before the others wrote.
    void overlappingChangesOfOneBookAllTakeEffect()
    {
        LibrarySandbox sandbox;
        BookRepository repository = sandbox.repository();
        QCoro::waitFor(repository.saveBooks({storedBook(QStringLiteral("1"), sandbox.clock.now())}));
        // A QCoro task starts when it is called, so all 21 changes are under way before the first
        // one is waited for.
        std::vector<QCoro::Task<std::optional<Book>>> changes;
        for (int i = 0; i < 20; ++i) {
            changes.push_back(repository.addBookmark(
                QStringLiteral("1"), Bookmark{QStringLiteral("m%1").arg(i), QStringLiteral("cfi-%1").arg(i), {}, i / 20.0,
                                              sandbox.clock.now()}));
        }
        changes.push_back(repository.updateBookProgress(QStringLiteral("1"), QStringLiteral("cfi-last"), 0.9));
        for (auto &change : changes) {
            QVERIFY(QCoro::waitFor(std::move(change)));
        }
        // A change that saved an outdated list would show here as fewer than 20 bookmarks or as a
        // missing last position.
        const Book book = QCoro::waitFor(repository.loadBooks()).front();
        QCOMPARE(book.bookmarks.size(), 20);
        QCOMPARE(book.lastCfi, std::optional<QString>(QStringLiteral("cfi-last")));
    }

    // The repair is handed the list as it was loaded; what it found is
    // applied to the list as it is when it saves.
    void coverRepairAppliesToTheListAsItIsNow()
    {
        LibrarySandbox sandbox;
        BookRepository repository = sandbox.repository();
        const Book bare = storedBook(QStringLiteral("1"), sandbox.clock.now(),
                                     epubAt(sandbox.sourcePath(QStringLiteral("bare.epub")), QStringLiteral("书1")));
        const Book doomed = storedBook(QStringLiteral("gone"), sandbox.clock.now(),
                                       epubAt(sandbox.sourcePath(QStringLiteral("gone.epub")), QStringLiteral("书gone")));
        QCoro::waitFor(repository.saveBooks({bare, doomed}));
        // The outdated list the repair will get: it lacks "new", which is added next, and still
        // holds "gone", which is deleted. Both EPUBs it names contain a cover.
        const QList<Book> asLoaded{bare, doomed};
        QCoro::waitFor(repository.appendBooks({storedBook(QStringLiteral("new"), sandbox.clock.now())}));
        // This record shares only the id with the stored one; its path is the default
        // /nowhere.epub, so the entry has to be found by id.
        QCoro::waitFor(repository.deleteBook(storedBook(QStringLiteral("gone"), sandbox.clock.now())));

        QCoro::waitFor(repository.repairCoversIfNeeded(asLoaded));
        QStringList ids;
        for (const morvik::OrderedJson &entry : sandbox.storage->readRaw()) {
            const Book book = Book::fromJson(entry, 0);
            ids.append(book.id);
            // Only "1" gains a cover. "new" was not in the list handed over and has no file, and
            // "gone" must not come back with the repair's save.
            QCOMPARE(book.coverPath.has_value(), book.id == QLatin1String("1"));
        }
        ids.sort();
        QCOMPARE(ids, (QStringList{QStringLiteral("1"), QStringLiteral("new")}));
    }

    // Nothing removed what interrupted runs left: after 400 kills, 1,374 book
    // and cover files no entry named and 1,655 temporary copies.
    void sweepRemovesWhatAnInterruptedRunLeft()
    {
        LibrarySandbox sandbox;
        LogCapture log(&sandbox.clock);
        const QDir data(sandbox.dataDirectory());
        const QDir temp(sandbox.folders().temp());
        // Both files are named by the entry, so the sweep has to leave them.
        Book own = storedBook(QStringLiteral("1"), sandbox.clock.now(), fileAt(data.filePath(QStringLiteral("books/1.epub"))));
        own.coverPath = fileAt(data.filePath(QStringLiteral("covers/1.jpg")));
        // Synced from another device: its path is that device's, the file here has the id's name.
        Book synced = storedBook(QStringLiteral("2"), sandbox.clock.now(), QStringLiteral("/home/other/WrenBook/books/2.pdf"));
        synced.format = BookFormat::pdf;
        fileAt(data.filePath(QStringLiteral("books/2.pdf")));
        QCOMPARE(errorOf(sandbox.repository().appendBooks({own, synced})), QString());
        // Seven files of ten bytes, 70 in all. 3.epub and 2.pdf.download count as book files and
        // 3.jpg as the cover; the two scan and incoming copies, highlights.md and the leftover
        // beside the book list are the four temporary files.
        const QStringList orphans{fileAt(data.filePath(QStringLiteral("books/3.epub"))), fileAt(data.filePath(QStringLiteral("covers/3.jpg"))),
                                  fileAt(data.filePath(QStringLiteral("books/2.pdf.download"))),
                                  fileAt(temp.filePath(QStringLiteral("scan-a1B2c3/甲.epub"))),
                                  fileAt(temp.filePath(QStringLiteral("incoming-x9Y8z7/乙.pdf"))),
                                  fileAt(temp.filePath(QStringLiteral("highlights.md"))),
                                  fileAt(QFileInfo(sandbox.storage->filePath()).absoluteDir().filePath(QStringLiteral("reader_wren.books.v1.json.Ab3dE6")))};
        // It lies in the books folder and no entry names it, yet it stays: its name is not of the
        // kind the sweep takes.
        const QString notOurs = fileAt(data.filePath(QStringLiteral("books/读书笔记.txt")));
        // The sleeps on both sides of the cut-off put at least 20 ms between it and the file
        // times, so coarse timestamps cannot blur which files are older.
        QThread::msleep(20);
        // Real time, not the sandbox's fake clock, because the file system stamps the files with
        // real time.
        const QDateTime before = QDateTime::currentDateTime();
        QThread::msleep(20);
        // This run's own, an import under way.
        const QString underWay = fileAt(data.filePath(QStringLiteral("books/4.epub")));

        // The sweep object is a temporary. Running its task to the end within the same statement
        // keeps it alive for as long as the task needs it.
        const OrphanSweepReport report = *runToEnd(OrphanFileSweep(sandbox.dataDirectory(), sandbox.folders(), before).run(*sandbox.storage)).value;
        QCOMPARE(report.bookFiles, 2);
        QCOMPARE(report.covers, 1);
        QCOMPARE(report.temporaryFiles, 4);
        QCOMPARE(report.bytes, qint64(70));
        for (const QString &orphan : orphans) {
            QVERIFY2(!QFileInfo::exists(orphan), qPrintable(orphan));
        }
        // The emptied scan and incoming folders must be gone as well, not just the files in them.
        QCOMPARE(entriesUnder(temp.path()), QStringList());
        // Kept for different reasons: the first two are named by an entry, 2.pdf matches the id of
        // the synced book, the text file is not a book, and 4.epub is newer than the cut-off.
        for (const QString &kept : {own.filePath, *own.coverPath, data.filePath(QStringLiteral("books/2.pdf")), notOurs, underWay}) {
            QVERIFY2(QFileInfo::exists(kept), qPrintable(kept));
        }
        // The whole line is compared, so a change to its wording, "1 covers" included, has to be
        // made here too.
        QCOMPARE(log.named(QStringLiteral("orphan sweep freed 7 files, 70 bytes: 2 book files, 1 covers, 4 temporary files")).size(),
                 std::size_t(1));
    }

    // A list that could not be read names no book: then no book file is an orphan.
    void sweepKeepsBookFilesWhenTheListIsNotWhole()
    {
        LibrarySandbox sandbox;
        const QString book = fileAt(QDir(sandbox.dataDirectory()).filePath(QStringLiteral("books/1.epub")));
        const QString listPath = sandbox.storage->filePath();
        // The first storage goes before its file is overwritten; the one made below then meets the
        // damaged list from the start.
        sandbox.storage.reset();
        QFile list(listPath);
        QVERIFY(list.open(QIODevice::WriteOnly));
        // Cut off in the middle of an entry, so it does not parse, although the id of the book on
        // disk can still be seen in it.
        list.write(R"([{"id":"1","title":)");
        list.close();
        sandbox.storage = std::make_unique<BooksStorage>(*sandbox.preferences, sandbox.clock);
        // Makes the book file older than the cut-off. Otherwise its age alone would keep it, and
        // the test would say nothing about the damaged list.
        QThread::msleep(20);
        const OrphanSweepReport report =
            *runToEnd(OrphanFileSweep(sandbox.dataDirectory(), sandbox.folders(), QDateTime::currentDateTime()).run(*sandbox.storage)).value;
        QCOMPARE(report.bookFiles, 0);
        QVERIFY(QFileInfo::exists(book));
    }

    // An imported book kept the mode of the user's file: readable by every user of the machine.
    void importedBookFilesAreTheUsersAlone()
    {
        LibrarySandbox sandbox;
        BookRepository repository = sandbox.repository();
        BookImporter importer(repository);
        const QString source = epubAt(sandbox.sourcePath(QStringLiteral("公开.epub")), QStringLiteral("公开"));
        // Set explicitly, so the source is readable by group and others whatever the umask of the
        // machine.
        QVERIFY(QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        const Book book = QCoro::waitFor(importer.importBook(source));
        // The mask leaves just the two read bits; the owner's rights are not part of the
        // comparison.
        QCOMPARE(QFileInfo(book.filePath).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    }

    // Files handed to the running app were copied on the UI thread: a large PDF froze the window.
    void largeFileHandedOverIsCopiedOnAWorkerWithProgress()
    {
        LibrarySandbox sandbox;
        QList<morvik::SnackBar> shownBars;
        IncomingFileService incoming(sandbox.folders(), [&](morvik::SnackBar bar) { shownBars.append(std::move(bar)); });
        // Connected before receive(), so the signal cannot be missed.
        QSignalSpy arrived(&incoming, &IncomingFileService::filesArrived);
        const QString big = sandbox.sourcePath(QStringLiteral("大书.pdf"));
        QByteArray bytes(9 * 1024 * 1024, '\0');
        // The first byte of each 4096-byte block is its number modulo 256, so a lost or shifted
        // block shows when the copy is compared.
        for (qsizetype i = 0; i < bytes.size(); i += 4096) {
            bytes[i] = char(i / 4096);
        }
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        incoming.receive({QStringLiteral("wrenly"), big, QStringLiteral("reader://oauth?ticket=x")});
        // receive() returned before the copy was made: the window goes on meanwhile.
        QVERIFY(incoming.isCopying());
        // A copy under way is not handed out; the file becomes available with filesArrived.
        QVERIFY(incoming.takePendingFiles().isEmpty());
        // Runs the event loop until the signal comes and gives false after 30 seconds.
        QVERIFY(arrived.wait(30000));
        const QStringList copies = incoming.takePendingFiles();
        QCOMPARE(copies.size(), 1);
        QCOMPARE(QFileInfo(copies.front()).fileName(), QStringLiteral("大书.pdf"));
        QFile copy(copies.front());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QVERIFY(copy.readAll() == bytes);
        QVERIFY(QFileInfo::exists(big));
        QVERIFY(!incoming.isCopying());

        QStringList shown;
        for (const morvik::SnackBar &bar : shownBars) {
            shown.append(bar.text);
            // Each went with the copy.
            QVERIFY(!bar.owner);
        }
        // The file has 9 MiB, and the eight messages fit one per MiB with none at the end: 1/9 is
        // 11.1 and 8/9 is 88.8 percent, both rounded down.
        QCOMPARE(shown.size(), 8);
        QCOMPARE(shown.front(), QStringLiteral("正在复制《大书.pdf》… 11%"));
        QCOMPARE(shown.back(), QStringLiteral("正在复制《大书.pdf》… 88%"));
    }

    void titlesAndAuthorsLoseInvisibleControls()
    {
        LibrarySandbox sandbox;
        BookRepository repository = sandbox.repository();
        BookImporter importer(repository);
        const QString path = epubAt(sandbox.sourcePath(QStringLiteral("b.epub")), QStringLiteral("\u202Egpj.exe\u200B书\u2066名\u2069"),
                                    QStringLiteral("\u200F作\u200D者\uFEFF"));
        const Book book = QCoro::waitFor(importer.importBook(path));
        QCOMPARE(book.title, QStringLiteral("gpj.exe书名"));
        QCOMPARE(book.author, QStringLiteral("作者"));
        // cleanTitle called directly: an override and an Arabic letter mark are dropped, and the
        // extension stays.
        QCOMPARE(EpubMetadataParser::cleanTitle(QStringLiteral("a\u202Db\u061C.epub")), QStringLiteral("ab.epub"));
    }
};

WRENLY_TEST(LibraryHardeningTest)
#include "library_hardening_test.moc"
