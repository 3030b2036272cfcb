/*
 * Checks measuring and cleaning of the reader's temporary folders on real files in a sandbox. Each
 * cleaning test lays out a data folder, some of it symbolic links to a folder outside, and
 * connects a view model to the fixture's services before running its coroutines to the end. What
 * is left on disk, the size label and the messages shown then tell whether the clean touched only
 * what it may. The last test checks the size arithmetic alone.
 */
#include "test_registry.h"

#include "library_ui_fixture.h"

#include "core/platform/app_storage_paths.h"
#include "features/library/screens/library_texts.h"
#include "features/library/screens/storage_management_view_model.h"

#include <QFile>
#include <QTest>

using namespace wren;
using namespace wren::testing;

namespace {

// Creates missing parent folders first, because opening a file for writing does not. The return
// type has to stay void, since a failing `QVERIFY` leaves the function with a bare return.
void writeSized(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(int(size), 'x'));
}

} // namespace

class StorageManagementTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Only "reader/books" and "reader/cache" go; links inside them are
    // removed as links, so a folder they point at outside stays whole, and
    // the links' targets never count towards the size.
    void cleanRemovesOnlyTheTwoCachesAndNeverFollowsLinks()
    {
        LibraryUiFixture fixture;
        const QString data = AppStoragePaths::resolveDataDirectory(fixture.sandbox.folders());
        const QDir dir(data);
        writeSized(dir.filePath(QStringLiteral("books/1.epub")), 1024 * 1024);
        writeSized(dir.filePath(QStringLiteral("reader/books/1/page.html")), 100);
        writeSized(dir.filePath(QStringLiteral("reader/cache/1/chunk")), 200);
        writeSized(dir.filePath(QStringLiteral("reader/assets/reader.js")), 300);
        const QString outside = fixture.sandbox.sourcePath(QStringLiteral("outside"));
        writeSized(outside + QStringLiteral("/precious.txt"), 5000);
        // One link to a folder and one to a file, placed in different caches, so both kinds are
        // met while deleting.
        QVERIFY(QFile::link(outside, dir.filePath(QStringLiteral("reader/cache/link"))));
        QVERIFY(QFile::link(outside + QStringLiteral("/precious.txt"), dir.filePath(QStringLiteral("reader/books/file-link"))));

        StorageManagementViewModel storage;
        // Both properties are set before any coroutine starts, as the page would do.
        storage.setProperty("services", QVariant::fromValue(fixture.screens.get()));
        storage.setProperty("library", QVariant::fromValue(&fixture.services()));
        // Until the first measurement has finished, the label shows a waiting text instead of a
        // size.
        QCOMPARE(storage.sizeLabel(), QStringLiteral("计算中..."));
        QCoro::waitFor(storage.calculateCacheSize());
        QCOMPARE(storage.sizeLabel(), LibraryTexts::storageSize(*StorageManagementViewModel::measureFolder(data)));

        // A second tap while a clean runs starts nothing.
        auto first = storage.cleanCache();
        QVERIFY(storage.isCleaning());
        QCoro::waitFor(storage.cleanCache());
        QCoro::waitFor(std::move(first));
        QCOMPARE(fixture.messages(), QStringList{QStringLiteral("已清理阅读临时缓存")});

        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("reader/books"))));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("reader/cache"))));
        // A sibling of the two caches under the same reader folder: deleting the whole of "reader"
        // would be too much.
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("reader/assets/reader.js"))));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("books/1.epub"))));
        QVERIFY(QFileInfo::exists(outside + QStringLiteral("/precious.txt")));
        // The clean measures again at its end, so the label matches the folder as it is now, not
        // as it was before.
        QCOMPARE(storage.sizeLabel(), LibraryTexts::storageSize(*StorageManagementViewModel::measureFolder(data)));

        // Absent caches: nothing to delete, still measured and confirmed.
        QCoro::waitFor(storage.cleanCache());
        QCOMPARE(fixture.messages().size(), 2);
    }

    // Here the parent is the link: "reader/cache" leads to the outside folder's own "cache", so
    // deleting by path would destroy keep.bin. The clean has to refuse and report a failure, not
    // finish quietly.
    void readerFolderThatIsALinkIsLeftAlone()
    {
        LibraryUiFixture fixture;
        const QString data = AppStoragePaths::resolveDataDirectory(fixture.sandbox.folders());
        const QString outside = fixture.sandbox.sourcePath(QStringLiteral("elsewhere"));
        writeSized(outside + QStringLiteral("/cache/keep.bin"), 10);
        QVERIFY(QFile::link(outside, QDir(data).filePath(QStringLiteral("reader"))));

        StorageManagementViewModel storage;
        storage.setProperty("services", QVariant::fromValue(fixture.screens.get()));
        storage.setProperty("library", QVariant::fromValue(&fixture.services()));
        QCoro::waitFor(storage.cleanCache());
        QVERIFY(QFileInfo::exists(outside + QStringLiteral("/cache/keep.bin")));
        QVERIFY(fixture.messages().last().startsWith(QStringLiteral("清理失败: ")));
    }

    void exactMegabyte()
    {
        QTemporaryDir root;
        // 1048552 bytes in a subfolder plus 24 at the top make exactly 1048576, which is 1024 *
        // 1024. The sum is right only if nested files are counted.
        writeSized(root.filePath(QStringLiteral("a/b")), 1024 * 1024 - 24);
        writeSized(root.filePath(QStringLiteral("c")), 24);
        QCOMPARE(LibraryTexts::storageSize(*StorageManagementViewModel::measureFolder(root.path())), QStringLiteral("1.00 MB"));
        // A folder that does not exist gives an empty optional, not a size of 0, so callers can
        // tell it from an empty folder.
        QVERIFY(!StorageManagementViewModel::measureFolder(root.filePath(QStringLiteral("missing"))));
    }
};

WRENLY_TEST(StorageManagementTest)
#include "storage_management_test.moc"
