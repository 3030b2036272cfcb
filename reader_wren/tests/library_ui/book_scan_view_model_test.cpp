#include "test_registry.h"

#include "library_ui_fixture.h"
#include "../pdf/pdf_fixtures.h"

#include "features/library/book_importer.h"
#include "features/library/local_book_scanner_channel.h"
#include "features/library/screens/book_scan_view_model.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace wren;
using namespace wren::testing;

namespace {

class FixedFolderPicker final : public FolderPicker
{
public:
    explicit FixedFolderPicker(QString folder)
        : m_folder(std::move(folder))
    {
    }
    QCoro::Task<std::optional<QString>> pickFolder() override { co_return m_folder; }

private:
    QString m_folder;
};

// A scanner whose scan takes a moment, answering one file.
class SlowScannerChannel final : public BookScannerChannel
{
public:
    QCoro::Task<QVariant> invokeMethod(QString method, QVariantMap) override
    {
        if (method == QLatin1String("scanFolder")) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
            co_return QVariantList{QVariantMap{{"name", "a.epub"}, {"size", 10}, {"uri", "/a.epub"}, {"dir", "/"}}};
        }
        if (method == QLatin1String("cancelScan")) {
            ++cancels;
        }
        co_return QVariant();
    }
    int cancels = 0;
};

void writeScanFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void writeBook(const QString &path, const QString &title)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeEpub(path, packageXml(title, {}, {}));
}

// A book already on the shelf of the fixture's library.
void shelve(LibraryUiFixture &fixture, const QString &title, BookFormat format = BookFormat::epub)
{
    Book book = storedBook(QStringLiteral("1"), fixture.sandbox.clock.now());
    book.title = title;
    book.format = format;
    BookRepository repository = fixture.sandbox.repository();
    QCoro::waitFor(repository.saveBooks({book}));
}

// The scan page on the fixture's library, having scanned `root` with the local scanner.
struct ScannedFolderPage
{
    ScannedFolderPage(LibraryUiFixture &fixture, const QString &root)
        : picker(root)
        , channel(&picker, fixture.sandbox.folders(), root)
    {
        fixture.services().setScanner(&channel);
        scan.setProperty("services", QVariant::fromValue(fixture.screens.get()));
        scan.setProperty("library", QVariant::fromValue(&fixture.services()));
        QCoro::waitFor(scan.initialLoad());
        QCoro::waitFor(scan.pickAndScan());
    }

    FixedFolderPicker picker;
    LocalBookScannerChannel channel;
    BookScanViewModel scan;
};

} // namespace

class BookScanViewModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A repeat, a book already on the shelf, a PDF and a broken file: the
    // PDF is checked as a PDF and imported under its own name and type, the
    // broken file is named in the outcome, and no temporary copy stays.
    void scanMarksRepeatsAndShelfAndImportsTheRest()
    {
        LibraryUiFixture fixture;
        const QString root = fixture.sandbox.sourcePath(QStringLiteral("下载"));
        writeBook(root + QStringLiteral("/a/甲.epub"), QStringLiteral("甲"));
        QDir().mkpath(root + QStringLiteral("/b"));
        QVERIFY(QFile::copy(root + QStringLiteral("/a/甲.epub"), root + QStringLiteral("/b/甲.epub")));
        writeBook(root + QStringLiteral("/在 架.EPUB"), QStringLiteral("在架"));
        writeTextPdf(root + QStringLiteral("/报告.pdf"));
        writeScanFile(root + QStringLiteral("/坏的.epub"), QByteArrayLiteral("PK broken"));

        shelve(fixture, QStringLiteral("在架"));
        ScannedFolderPage page(fixture, root);
        BookScanViewModel &scan = page.scan;

        QCOMPARE(scan.resultList().size(), 4);
        QCOMPARE(scan.header(), QStringLiteral("找到 4 本，已选 3 本，1 本已在书架"));
        QVERIFY(scan.showImportBar());

        QSignalSpy finished(&scan, &BookScanViewModel::finished);
        QCoro::waitFor(scan.importSelection());
        QCOMPARE(finished.count(), 1);
        QVERIFY(!scan.isImporting());
        QCOMPARE(fixture.messages(), QStringList{QStringLiteral("已导入 2 本，1 本失败（坏的）")});
        QCOMPARE(fixture.temporaryFiles(), QStringList());
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/坏的.epub")));
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/报告.pdf")));

        const QList<Book> books = fixture.sandbox.storage->books();
        QCOMPARE(books.size(), 3);
        const auto pdf = std::find_if(books.begin(), books.end(), [](const Book &b) { return b.format == BookFormat::pdf; });
        QVERIFY(pdf != books.end());
        QVERIFY(pdf->filePath.endsWith(QLatin1String(".pdf")));
        QVERIFY(QFileInfo::exists(pdf->filePath));
    }

    // A batch that fails as a whole ends the import, says why and closes
    // the page; the copies still go.
    void failedBatchLeavesTheImportingState()
    {
        LibraryUiFixture fixture;
        const QString root = fixture.sandbox.sourcePath(QStringLiteral("书"));
        writeBook(root + QStringLiteral("/甲.epub"), QStringLiteral("甲"));
        // The books folder cannot be made where a file of that name stands.
        QDir().mkpath(fixture.sandbox.dataDirectory());
        writeScanFile(QDir(fixture.sandbox.dataDirectory()).filePath(QStringLiteral("books")), QByteArrayLiteral("x"));

        ScannedFolderPage page(fixture, root);
        BookScanViewModel &scan = page.scan;
        QSignalSpy finished(&scan, &BookScanViewModel::finished);
        QCoro::waitFor(scan.importSelection());
        QVERIFY(!scan.isImporting());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(fixture.messages(), QStringList{QStringLiteral("导入失败：无法创建书籍文件夹")});
        QCOMPARE(fixture.temporaryFiles(), QStringList());
    }

    void ticksAndStops()
    {
        LibraryUiFixture fixture;
        SlowScannerChannel channel;
        fixture.services().setScanner(&channel);
        BookScanViewModel scan;
        scan.setProperty("services", QVariant::fromValue(fixture.screens.get()));
        scan.setProperty("library", QVariant::fromValue(&fixture.services()));

        // A stop the user asked for ends as a stop: no results, no message.
        auto running = scan.scan(ScannedFolder{QStringLiteral("下载"), QStringLiteral("/")});
        QVERIFY(scan.isScanning());
        scan.cancelScan();
        scan.cancelScan();
        QCoro::waitFor(std::move(running));
        QVERIFY(!scan.isScanning());
        QVERIFY(scan.resultList().isEmpty());
        QVERIFY(fixture.messages().isEmpty());
        QCOMPARE(channel.cancels, 1);

        QCoro::waitFor(scan.scan(ScannedFolder{QStringLiteral("下载"), QStringLiteral("/")}));
        QCOMPARE(scan.selectedCount(), 1);
        scan.toggle(QStringLiteral("/a.epub"));
        QCOMPARE(scan.header(), QStringLiteral("找到 1 本，已选 0 本"));
        // Nothing ticked: the bar stays, the import does not start.
        QVERIFY(scan.showImportBar());
        QCoro::waitFor(scan.importSelection());
        QVERIFY(fixture.ui.snackBars.isEmpty());
    }
};

// The scan's "已在书架" may never hold back a file the import itself takes:
// a PDF named like an EPUB on the shelf is another book.
class BookScanHardeningTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shelfIsComparedWithTheFormat()
    {
        LibraryUiFixture fixture;
        const QString root = fixture.sandbox.sourcePath(QStringLiteral("下载"));
        writeBook(root + QStringLiteral("/三体.epub"), QStringLiteral("三体"));
        writeTextPdf(root + QStringLiteral("/三体.pdf"));
        shelve(fixture, QStringLiteral("三体"), BookFormat::epub);
        ScannedFolderPage page(fixture, root);
        BookScanViewModel &scan = page.scan;
        QCOMPARE(scan.header(), QStringLiteral("找到 2 本，已选 1 本，1 本已在书架"));
        for (const QVariant &row : scan.results()) {
            const QVariantMap file = row.toMap();
            QCOMPARE(file.value(QStringLiteral("onShelf")).toBool(), file.value(QStringLiteral("uri")).toString().endsWith(QLatin1String(".epub")));
        }

        QCoro::waitFor(scan.importSelection());
        QCOMPARE(fixture.messages(), QStringList{QStringLiteral("已导入 1 本")});
        const QList<Book> books = fixture.sandbox.storage->books();
        QCOMPARE(books.size(), 2);
        QCOMPARE(books.last().title, QStringLiteral("三体"));
        QCOMPARE(books.last().format, BookFormat::pdf);
    }
};

WRENLY_TEST(BookScanViewModelTest)
WRENLY_TEST(BookScanHardeningTest)
#include "book_scan_view_model_test.moc"
