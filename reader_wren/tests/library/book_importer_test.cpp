/*
 * Drives the book importer end to end against a throwaway library and checks what is left on disk,
 * in the repository and in the log. Each test that imports builds its own sandbox, takes a
 * repository from it and hands that to an importer, so the sandbox has to be declared first.
 * Helpers write small EPUBs or temporary copies as input and count leftover files. Coroutines are
 * run to completion with a blocking wait, or with runToEnd where the error itself is the expected
 * result.
 */
#include "test_registry.h"

#include "library_fixtures.h"

#include "features/library/book_importer.h"
#include "features/library/epub_metadata_parser.h"
#include "../pdf/pdf_fixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>

using namespace wren;
using namespace wren::testing;

namespace {

// Writes an EPUB whose package declares one cover image. The href c.jpg resolves to OEBPS/c.jpg in
// the archive, so the two names must change together or the cover checks lose their picture.
QString epubWithTitle(LibrarySandbox &sandbox, const QString &fileName, const QString &title)
{
    const QString path = sandbox.sourcePath(fileName);
    writeEpub(path, packageXml(title, QStringLiteral("作者"), QStringLiteral("<item properties=\"cover-image\" href=\"c.jpg\"/>")),
              {{QStringLiteral("OEBPS/c.jpg"), fakeImage(title)}});
    return path;
}

// A copy in the app's private temp folder, as the folder scanner leaves it.
QString temporaryCopy(LibrarySandbox &sandbox, const QString &source, const QString &name)
{
    // Each copy gets a folder of its own, so 新书.epub lands in scan-新书.epub/新书.epub and keeps its
    // plain file name. QFile::copy does not overwrite, so names must differ within one sandbox.
    const QString folder = QDir(sandbox.folders().temp()).filePath(QStringLiteral("scan-") + name);
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath(name);
    QFile::copy(source, target);
    return target;
}

// Counts files at every depth but not folders, so emptied subfolders do not matter. A folder that
// does not exist gives 0.
int filesUnder(const QString &folder)
{
    int count = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

} // namespace

class BookImporterTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Importing the same file twice is allowed here: a single import makes no duplicate check and
    // yields two books with different ids. Repeats are skipped only by the batch import.
    void importBookCopiesAndReadsMetadata()
    {
        LibrarySandbox sandbox;
        BookRepository repository = sandbox.repository();
        BookImporter importer(repository);
        QList<Book> added;
        // The hook is static and the lambda refers to the local list, so it is cleared once both
        // imports are done. Left set, an import in a later test would write to a list that no
        // longer exists.
        BookRepository::onBookAdded = [&added](const Book &book) { added.append(book); };
        const QString source = epubWithTitle(sandbox, QStringLiteral("a.epub"), QStringLiteral("卷/上"));
        const Book first = QCoro::waitFor(importer.importBook(source));
        const Book second = QCoro::waitFor(importer.importBook(source));
        BookRepository::onBookAdded = nullptr;
        QVERIFY(first.id != second.id);
        QCOMPARE(first.title, QStringLiteral("卷/上"));
        QCOMPARE(first.author, QStringLiteral("作者"));
        // The stored copy is named by the book's id, not its title, so the slash in 卷/上 never
        // reaches a path.
        QCOMPARE(first.filePath, QDir(sandbox.dataDirectory()).filePath(QStringLiteral("books/%1.epub").arg(first.id)));
        QVERIFY(first.coverPath && QFileInfo::exists(*first.coverPath));
        QVERIFY(QFileInfo::exists(source));
        QCOMPARE(added.size(), 2);
        QCOMPARE(QCoro::waitFor(repository.loadBooks()).size(), 2);
    }

    // Qt Test runs the slot of the same name without _data once for each row, with the columns
    // fetched by name.
    void importBookRefusesWhatIsNotABook_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing") << QStringLiteral("none.epub") << QByteArray() << QStringLiteral("导入失败：文件不存在");
        QTest::newRow("text named epub") << QStringLiteral("a.epub") << QByteArray("hello world")
                                         << QStringLiteral("导入失败：不是有效的 EPUB 文件");
        QTest::newRow("text named pdf") << QStringLiteral("a.pdf") << QByteArray("hello world")
                                        << QStringLiteral("导入失败：不是有效的 PDF 文件");
    }

    void importBookRefusesWhatIsNotABook()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        LibrarySandbox sandbox;
        BookRepository repository = sandbox.repository();
        BookImporter importer(repository);
        const QString path = sandbox.sourcePath(name);
        // The "missing" row has no bytes, so nothing is written and the path really leads nowhere.
        if (!bytes.isEmpty()) {
            writeFile(path, bytes);
        }
        QCOMPARE(runToEnd(importer.importBook(path)).error, error);
        // A refused import must leave no partial copy among the books.
        QCOMPARE(filesUnder(QDir(sandbox.dataDirectory()).filePath(QStringLiteral("books"))), 0);
    }

    void importsStartedTogetherGetDifferentIds()
    {
        LibrarySandbox sandbox;
        BookRepository repository = sandbox.repository();
        BookImporter importer(repository);
        const QString source = epubWithTitle(sandbox, QStringLiteral("a.epub"), QStringLiteral("书"));
        // The importer and path are parameters, not captures: the lambda object is gone after this
        // statement, while the coroutine keeps its own copy of the path. QCoro tasks start when
        // called, so the second import begins before the first is awaited.
        auto both = [](BookImporter &importer, QString path) -> QCoro::Task<QStringList> {
            auto first = importer.importBook(path);
            auto second = importer.importBook(path);
            const Book a = co_await std::move(first);
            const Book b = co_await std::move(second);
            co_return QStringList{a.id, b.id};
        }(importer, source);
        const QStringList ids = QCoro::waitFor(std::move(both));
        // Their checks run on workers, so either may take its id first.
        QCOMPARE(qAbs(ids[1].toLongLong() - ids[0].toLongLong()), 1);
        QCOMPARE(QCoro::waitFor(repository.loadBooks()).size(), 2);
    }

    void batchSkipsRepeatsAndReportsFailures()
    {
        LibrarySandbox sandbox;
        // Declared after the sandbox whose clock it is given, so it is destroyed before that
        // clock.
        LogCapture log(&sandbox.clock);
        BookRepository repository = sandbox.repository();
        BookImporter importer(repository);
        // Puts one EPUB on the shelf before the batch, for the third record to repeat.
        QCoro::waitFor(importer.importBook(epubWithTitle(sandbox, QStringLiteral("shelf.epub"), QStringLiteral("已在书架"))));

        const QString pdfSource = sandbox.sourcePath(QStringLiteral("scan.pdf"));
        writeFile(pdfSource, chineseNonEmbeddedPdf());
        const QString broken = sandbox.sourcePath(QStringLiteral("broken.epub"));
        writeFile(broken, "not a zip at all");
        QList<BatchImportRecord> records{
            {QStringLiteral("新书"), temporaryCopy(sandbox, epubWithTitle(sandbox, QStringLiteral("n.epub"), QStringLiteral("New Book")), QStringLiteral("新书.epub"))},
            {QStringLiteral("重复"), temporaryCopy(sandbox, epubWithTitle(sandbox, QStringLiteral("r.epub"), QStringLiteral("new  book")), QStringLiteral("重复.epub"))},
            {QStringLiteral("书架"), temporaryCopy(sandbox, epubWithTitle(sandbox, QStringLiteral("s.epub"), QStringLiteral("已在 书架")), QStringLiteral("书架.epub"))},
            {QStringLiteral("扫描"), temporaryCopy(sandbox, pdfSource, QStringLiteral("扫描.pdf"))},
            {QStringLiteral("坏书"), temporaryCopy(sandbox, broken, QStringLiteral("坏书.epub"))},
            // A PDF with the title of an EPUB on the shelf is another book.
            {QStringLiteral("已在书架"), temporaryCopy(sandbox, pdfSource, QStringLiteral("已在书架.pdf"))},
        };
        QList<std::pair<int, int>> progress;
        // The six records split into three imported, two duplicates and one failure. The second
        // repeats a book imported earlier in this same batch, the third one already on the shelf.
        const BatchImportResult result =
            QCoro::waitFor(importer.importBooks(records, [&progress](int done, int total) { progress.append({done, total}); }));

        QCOMPARE(result.imported.size(), 3);
        QCOMPARE(result.imported[0].title, QStringLiteral("New Book"));
        QCOMPARE(result.imported[1].title, QStringLiteral("扫描"));
        QCOMPARE(result.imported[1].format, BookFormat::pdf);
        QVERIFY(result.imported[1].filePath.endsWith(QLatin1String(".pdf")));
        QVERIFY(result.imported[1].coverPath && result.imported[1].coverPath->endsWith(QLatin1String(".png")));
        // Duplicates are reported by the title inside the file, not the record's name. The double
        // space of "new  book" comes back as one, while the comparison ignores spaces altogether,
        // so 已在 书架 matches 已在书架.
        QCOMPARE(result.duplicates, (QStringList{QStringLiteral("new book"), QStringLiteral("已在 书架")}));
        QCOMPARE(result.imported[2].title, QStringLiteral("已在书架"));
        QCOMPARE(result.imported[2].format, BookFormat::pdf);
        QCOMPARE(result.failures, QStringList{QStringLiteral("坏书：不是有效的 EPUB 文件")});
        // Progress counts finished records whatever their outcome, so it reaches 6 of 6 despite
        // the skips and the failure.
        QCOMPARE(progress.last(), std::make_pair(6, 6));
        // Temporary copies go for imported, duplicate and broken records alike.
        QCOMPARE(filesUnder(sandbox.folders().temp()), 0);
        // Covers of the skipped files are gone: one per imported book plus the shelf's.
        QCOMPARE(filesUnder(QDir(sandbox.dataDirectory()).filePath(QStringLiteral("covers"))), 4);
        QCOMPARE(QCoro::waitFor(repository.loadBooks()).size(), 4);
        QCOMPARE(int(log.named(QStringLiteral("book_import")).size()), 6);
    }

    // The caller's own file is not a temporary copy and must survive a batch.
    void batchDeletesOnlyPrivateTemporaryCopies()
    {
        LibrarySandbox sandbox;
        BookRepository repository = sandbox.repository();
        BookImporter importer(repository);
        // This file lies at the sandbox's source path instead of its temp folder, which is what
        // spares it even though its import fails.
        const QString broken = sandbox.sourcePath(QStringLiteral("user.epub"));
        writeFile(broken, "not a zip");
        const BatchImportResult result = QCoro::waitFor(importer.importBooks({{QStringLiteral("user"), broken}}));
        QCOMPARE(result.failures.size(), 1);
        QVERIFY(QFileInfo::exists(broken));
        // An empty batch completes normally with three empty lists.
        const BatchImportResult empty = QCoro::waitFor(importer.importBooks({}));
        QVERIFY(empty.imported.isEmpty() && empty.duplicates.isEmpty() && empty.failures.isEmpty());
    }

    void bundledBookIsMadeOnceAndRematerialized()
    {
        LibrarySandbox sandbox;
        LogCapture log(&sandbox.clock);
        BookRepository repository = sandbox.repository();
        BookImporter importer(repository);
        const QString asset = sandbox.sourcePath(QStringLiteral("builtin.epub"));
        // The package carries no title, so the one passed by the caller is used.
        writeEpub(asset, packageXml({}, {}, {}));
        QFile file(asset);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The id is derived from the file's bytes: "bundled-" and 16 lowercase hex digits. The
        // same asset therefore maps to the same book on every call.
        const QString expectedId = BookImporter::bundledIdFor(file.readAll());
        QVERIFY(QRegularExpression(QStringLiteral("^bundled-[0-9a-f]{16}$")).match(expectedId).hasMatch());

        const Book first = QCoro::waitFor(importer.importBundledBook(asset, QStringLiteral("菜根谭")));
        QCOMPARE(first.id, expectedId);
        QCOMPARE(first.title, QStringLiteral("菜根谭"));
        // Removes only the stored file and leaves the record. The next call must put the file back
        // and return the first book unchanged, ignoring the new title 别的, with no second log entry
        // or shelf entry.
        QVERIFY(QFile::remove(first.filePath));
        const Book second = QCoro::waitFor(importer.importBundledBook(asset, QStringLiteral("别的")));
        QCOMPARE(second, first);
        QVERIFY(QFileInfo::exists(first.filePath));
        QCOMPARE(int(log.named(QStringLiteral("book_import")).size()), 1);
        QCOMPARE(QCoro::waitFor(repository.loadBooks()).size(), 1);
        QVERIFY(runToEnd(importer.importBundledBook(QStringLiteral(":/no/such.epub"), QStringLiteral("x"))).failed());
    }

    void builtInBooksCarryTitleAuthorAndCover_data()
    {
        QTest::addColumn<QString>("asset");
        QTest::addColumn<QString>("title");
        QTest::newRow("caigentan") << QStringLiteral(":/assets/books/caigentan.epub") << QStringLiteral("菜根谭");
        QTest::newRow("yujian") << QStringLiteral(":/assets/books/yujian_weizhi_de_ziji.epub") << QStringLiteral("遇见未知的自己");
    }

    void builtInBooksCarryTitleAuthorAndCover()
    {
        QFETCH(QString, asset);
        QFETCH(QString, title);
        LibrarySandbox sandbox;
        BookRepository repository = sandbox.repository();
        BookImporter importer(repository);
        // 备用 is only the fallback title; the row's title must come from the book's own metadata.
        const Book book = QCoro::waitFor(importer.importBundledBook(asset, QStringLiteral("备用")));
        QCOMPARE(book.title, title);
        QVERIFY(!book.author.isEmpty());
        QVERIFY(book.coverPath && !QImage(*book.coverPath).isNull());
        QVERIFY(EpubMetadataParser::isValidEpubFile(book.filePath));
    }

    void titleKeyIgnoresCaseAndAllWhiteSpace()
    {
        // The ideographic space U+3000 and the tab are dropped like ordinary spaces, inside the
        // title as well as at its ends.
        QCOMPARE(BookImporter::normalizeTitle(QStringLiteral(" New\u3000Book\t")), QStringLiteral("newbook"));
        // Starting from 5, ids already taken are stepped over: 5 and 6 are in the list, so the
        // result is 7.
        QCOMPARE(BookImporter::nextBookId({QStringLiteral("5"), QStringLiteral("6")}, 5), QStringLiteral("7"));
    }
};

// The test class has Q_OBJECT and is defined in a .cpp, so the .moc include after this line is
// needed to supply its meta-object code.
WRENLY_TEST(BookImporterTest)
#include "book_importer_test.moc"
