/*
 * Tests the scanner service from both ends. A channel without a handler and one with scripted
 * replies show how the service turns missing or odd answers into empty results, defaults or
 * errors. A local channel over real files then shows the full path: pick a folder, scan its key,
 * and copy a found file by its uri. That order matters, because copying is limited to what a scan
 * has returned.
 */
#include "test_registry.h"

#include "library_fixtures.h"
#include "../pdf/pdf_fixtures.h"

#include "features/library/book_scanner_service.h"
#include "features/library/local_book_scanner_channel.h"

#include <QDir>

using namespace wren;
using namespace wren::testing;

namespace {

// Answers every call with the reply queued for its method.
class ScriptedChannel final : public BookScannerChannel
{
public:
    QCoro::Task<QVariant> invokeMethod(QString method, QVariantMap arguments) override
    {
        calls.append(method);
        // The test is for the key, not the value, so a reply that is an empty string still counts
        // as an answer. A reply stays in place until it is overwritten.
        if (!replies.contains(method)) {
            throw MissingPluginError(method);
        }
        co_return replies.value(method);
    }
    QVariantMap replies;
    QStringList calls;
};

class FakeFolderPicker final : public FolderPicker
{
public:
    QCoro::Task<std::optional<QString>> pickFolder() override
    {
        // The local copy is what gets handed out, so the answer stays set for further picks. An
        // empty answer acts as a cancelled dialog.
        std::optional<QString> chosen = answer;
        co_return chosen;
    }
    std::optional<QString> answer;
};

} // namespace

class BookScannerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void missingHandlerFailsPickingButNotQuietQueries()
    {
        // The base channel has no handler behind it. Actions the user waits for report this as a
        // failure, while the last folder, cancelling and the permission query treat it as "nothing
        // there".
        BookScannerChannel missing;
        BookScannerService service(missing);
        QVERIFY(runToEnd(service.pickFolder()).failed());
        QVERIFY(runToEnd(service.scanFolder(QStringLiteral("k"))).failed());
        QVERIFY(runToEnd(service.copyToCache(QStringLiteral("u"))).failed());
        QVERIFY(!QCoro::waitFor(service.lastFolder()));
        QVERIFY(errorOf(service.cancelScan()).isNull());
        QVERIFY(!service.hasFullScanPermission());
    }

    void repliesAreReadLeniently()
    {
        ScriptedChannel channel;
        BookScannerService service(channel);
        // A folder with an empty key cannot be scanned, so it counts as no choice. A missing name
        // is accepted and becomes an empty string.
        channel.replies[QStringLiteral("pickFolder")] = QVariantMap{{QStringLiteral("key"), QString()}};
        QVERIFY(!QCoro::waitFor(service.pickFolder()));
        channel.replies[QStringLiteral("pickFolder")] = QVariantMap{{QStringLiteral("key"), QStringLiteral("k")}};
        const auto folder = QCoro::waitFor(service.pickFolder());
        QCOMPARE(folder->name, QString());
        // Of the four items the number is dropped, as it is not a map. A missing size becomes 0
        // and 1.9 is cut to 1. Titles lose .epub or .pdf in either case, but keep .txt.
        channel.replies[QStringLiteral("scanFolder")] = QVariantList{
            1, QVariantMap{{QStringLiteral("name"), QStringLiteral("A.EPUB")}},
            QVariantMap{{QStringLiteral("name"), QStringLiteral("b.pdf")}, {QStringLiteral("size"), 1.9}},
            QVariantMap{{QStringLiteral("name"), QStringLiteral("c.txt")}}};
        const QList<ScannedEpub> files = QCoro::waitFor(service.scanFolder(QStringLiteral("k")));
        QCOMPARE(files.size(), 3);
        QCOMPARE(files[0].size, 0);
        QCOMPARE(files[0].title(), QStringLiteral("A"));
        QCOMPARE(files[1].size, 1);
        QCOMPARE(files[1].title(), QStringLiteral("b"));
        QCOMPARE(files[2].title(), QStringLiteral("c.txt"));
        channel.replies[QStringLiteral("scanAllStorage")] = QStringLiteral("not a list");
        QVERIFY(runToEnd(service.scanAllStorage()).failed());
        channel.replies[QStringLiteral("copyToCache")] = QString();
        QCOMPARE(runToEnd(service.copyToCache(QStringLiteral("u"))).error, QStringLiteral("原生侧未返回缓存路径"));
    }

    void localScanFindsBooksAndCopiesOnlyWhatItFound()
    {
        LibrarySandbox sandbox;
        const QString root = QDir(sandbox.folders().cache()).filePath(QStringLiteral("shelf"));
        QDir().mkpath(root + QStringLiteral("/deep/deeper"));
        // As plain text, 10 would sort before 9 because the digit 1 is smaller; the expected order
        // below compares the numbers.
        writeFile(root + QStringLiteral("/卷10.epub"), "a");
        writeFile(root + QStringLiteral("/卷9.epub"), "a");
        writeFile(root + QStringLiteral("/deep/deeper/B.PDF"), "%PDF-1.4");
        writeFile(root + QStringLiteral("/deep/notes.txt"), "x");
        const QString secret = sandbox.sourcePath(QStringLiteral("secret.epub"));
        writeFile(secret, "s");
        // The link has a book's name and a real target, so it is left out for being a link and not
        // for its suffix.
        QFile::link(secret, root + QStringLiteral("/link.epub"));

        FakeFolderPicker picker;
        picker.answer = root;
        LocalBookScannerChannel channel(&picker, sandbox.folders(), root);
        BookScannerService service(channel);
        QVERIFY(!QCoro::waitFor(service.lastFolder()));
        const auto folder = QCoro::waitFor(service.pickFolder());
        QCOMPARE(folder->name, QStringLiteral("shelf"));
        QCOMPARE(QCoro::waitFor(service.lastFolder())->key, folder->key);

        // Folder by folder, numbers by value; no link, nothing but books.
        const QList<ScannedEpub> files = QCoro::waitFor(service.scanFolder(folder->key));
        QStringList names;
        for (const ScannedEpub &file : files) {
            names.append(file.name);
        }
        QCOMPARE(names, (QStringList{QStringLiteral("卷9.epub"), QStringLiteral("卷10.epub"), QStringLiteral("B.PDF")}));
        QCOMPARE(files[2].size, 8);

        const QString copy = QCoro::waitFor(service.copyToCache(files[2].uri));
        QVERIFY(copy.startsWith(sandbox.folders().temp()));
        QCOMPARE(QFileInfo(copy).fileName(), QStringLiteral("B.PDF"));
        // The uri is a usable path here, and the original is still there after the copy.
        QVERIFY(QFileInfo::exists(files[2].uri));
        // The file exists and is named like a book, but no scan returned it, so the copy is
        // refused.
        QVERIFY(runToEnd(service.copyToCache(secret)).failed());

        picker.answer.reset();
        QVERIFY(!QCoro::waitFor(service.pickFolder()));
        QVERIFY(runToEnd(service.scanFolder(root + QStringLiteral("/missing"))).failed());
        QVERIFY(errorOf(service.cancelScan()).isNull());
    }
};

WRENLY_TEST(BookScannerTest)
#include "book_scanner_test.moc"
