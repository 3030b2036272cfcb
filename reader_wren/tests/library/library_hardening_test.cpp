#include "test_registry.h"

#include "library_fixtures.h"

#include "features/library/book_importer.h"
#include "features/library/epub_metadata_parser.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

using namespace wren;
using namespace wren::testing;

namespace {

QString epubAt(const QString &path, const QString &title, const QString &author = QStringLiteral("作者"))
{
    writeEpub(path, packageXml(title, author, QStringLiteral("<item properties=\"cover-image\" href=\"c.jpg\"/>")),
              {{QStringLiteral("OEBPS/c.jpg"), fakeImage(title)}});
    return path;
}

} // namespace

// Lost or damaged data in the library, each case the fault it once had.
class LibraryHardeningTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { BookRepository::onBookAdded = nullptr; }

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
        QCOMPARE(entriesUnder(sandbox.folders().temp()), QStringList());
    }

    // Rewriting a change as a read step and a write step would let each of
    // these overlapping changes write the list it read before the others wrote.
    void overlappingChangesOfOneBookAllTakeEffect()
    {
        LibrarySandbox sandbox;
        BookRepository repository = sandbox.repository();
        QCoro::waitFor(repository.saveBooks({storedBook(QStringLiteral("1"), sandbox.clock.now())}));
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
        const QList<Book> asLoaded{bare, doomed};
        QCoro::waitFor(repository.appendBooks({storedBook(QStringLiteral("new"), sandbox.clock.now())}));
        QCoro::waitFor(repository.deleteBook(storedBook(QStringLiteral("gone"), sandbox.clock.now())));

        QCoro::waitFor(repository.repairCoversIfNeeded(asLoaded));
        QStringList ids;
        for (const morvik::OrderedJson &entry : sandbox.storage->readRaw()) {
            const Book book = Book::fromJson(entry, 0);
            ids.append(book.id);
            QCOMPARE(book.coverPath.has_value(), book.id == QLatin1String("1"));
        }
        ids.sort();
        QCOMPARE(ids, (QStringList{QStringLiteral("1"), QStringLiteral("new")}));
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
        QCOMPARE(EpubMetadataParser::sanitizeFileName(QStringLiteral("a\u202Db\u061C.epub")), QStringLiteral("ab.epub"));
    }
};

WRENLY_TEST(LibraryHardeningTest)
#include "library_hardening_test.moc"
