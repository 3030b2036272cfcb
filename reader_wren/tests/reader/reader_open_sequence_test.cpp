/*
 * Checks, without a web view, the scripts that open a book in the page and the copying of the
 * page's assets. The open sequence gets a send callback that records each script, so tests compare
 * the calls and their order: begin, base64 chunks, finish, then highlights and chapter entries
 * where there are some. The asset test builds a bundle with a manifest of sizes and hashes, then
 * calls prepare repeatedly on one target folder, each call starting from what the previous one
 * left.
 */
#include "test_registry.h"

#include "core/platform/asset_bundle.h"
#include "features/reader/reader_assets.h"
#include "features/reader/reader_open_sequence.h"
#include "log/unified_log.h"
#include "task_outcome.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace wren;

namespace {

void writeBookFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The content stamp the build writes beside the page's files.
void writeManifest(const QString &assetDir)
{
    QJsonObject files;
    QDirIterator it(assetDir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(assetDir).relativeFilePath(path);
        // The manifest must not list itself: on a rewrite the old one is still in the folder, and
        // its size and hash would be outdated as soon as the new one is saved.
        if (name != ReaderAssets::manifestFile()) {
            files.insert(name, QJsonObject{{QStringLiteral("size"), QFileInfo(path).size()},
                                           {QStringLiteral("sha256"), QString::fromLatin1(QCryptographicHash::hash(
                                                readFile(path), QCryptographicHash::Sha256).toHex())}});
        }
    }
    // No separator is added, so assetDir has to end in a slash.
    writeBookFile(assetDir + ReaderAssets::manifestFile(),
              QJsonDocument(QJsonObject{{QStringLiteral("files"), files}}).toJson());
}

// Runs the task to its end. An empty result means success, which is how the tests below read it.
QString errorOf(QCoro::Task<> task)
{
    return wrenly::testing::errorText(wrenly::testing::settle(std::move(task)));
}

// The range is derived from the id, so "hl-2" gives "cfi-hl-2", the value the expected scripts
// contain. The notes are numbered from 0.
Highlight highlight(const char *id, HighlightOrigin origin, int notes)
{
    Highlight h;
    h.id = QString::fromLatin1(id);
    h.cfiRange = QStringLiteral("cfi-") + h.id;
    h.text = QStringLiteral("文字");
    h.origin = origin;
    h.type = HighlightType::straight;
    h.color = HighlightColor::blue;
    for (int i = 0; i < notes; ++i) {
        h.notes.append(HighlightNote{QStringLiteral("note-%1").arg(i), QStringLiteral("想法%1").arg(i), QDateTime(), {}});
    }
    return h;
}

} // namespace

class ReaderOpenSequenceTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QStringList open(const QByteArray &bookBytes, const QList<Highlight> &highlights, ReaderBookCache cache)
    {
        const QString book = m_dir.filePath(QStringLiteral("book.epub"));
        writeBookFile(book, bookBytes);
        QStringList sent;
        // The callback writes to a local by reference. That holds because errorOf finishes the
        // task before this method returns.
        auto send = [&sent](QString script) -> QCoro::Task<> {
            sent << script;
            co_return;
        };
        ReaderOpenRequest request{book, ReaderOptions(), QStringLiteral("epubcfi(/6/4)"), highlights};
        const QString error = errorOf(runOpenSequence(send, request, cache, QStringLiteral("7")));
        // An error becomes one more entry at the end, so tests that compare the number of scripts
        // notice it.
        if (!error.isEmpty()) {
            sent << QStringLiteral("error: ") + error;
        }
        return sent;
    }

private Q_SLOTS:
    void initTestCase()
    {
        morvik::UnifiedLog::configure(morvik::DataFolders::underRoot(m_dir.filePath(QStringLiteral("log"))));
    }

    void bookTravelsInChunksOfOneMebibyte()
    {
        // 2.5 MiB is 2621440 bytes: two chunks of 1048576 and a rest of 524288. With begin and
        // finish that makes five scripts.
        const QByteArray bytes(int(2.5 * 1024 * 1024), 'b');
        const QStringList sent = open(bytes, {}, ReaderBookCache(m_dir.filePath(QStringLiteral("cache")), QStringLiteral("7")));
        QCOMPARE(sent.size(), 5);
        QCOMPARE(sent.at(0), QStringLiteral("window.beginBookBytes(2621440);"));
        QByteArray joined;
        QList<int> chunkSizes;
        for (int i = 1; i <= 3; ++i) {
            QVERIFY(sent.at(i).startsWith(QStringLiteral("window.appendBookBytes(\"")));
            // The call up to and including its opening quote is 24 characters, and the closing
            // quote, bracket and semicolon are 3. A full chunk is not a multiple of three bytes
            // long, so chunks are decoded one by one and the bytes joined, not the base64 texts.
            const QByteArray chunk = QByteArray::fromBase64(sent.at(i).mid(24, sent.at(i).size() - 24 - 3).toLatin1());
            chunkSizes << int(chunk.size());
            joined += chunk;
        }
        QCOMPARE(chunkSizes, (QList<int>{1048576, 1048576, 524288}));
        QCOMPARE(joined, bytes);
        QVERIFY(sent.at(4).startsWith(QStringLiteral("window.finishBookBytes({\"background\":\"#1C1C1E\"")));
        // The two nulls are the cached locations and page table, which a fresh cache folder does
        // not have.
        QVERIFY(sent.at(4).endsWith(QStringLiteral(", \"epubcfi(/6/4)\", null, null);")));
    }

    void emptyBookAndCachedPositions()
    {
        ReaderBookCache cache(m_dir.filePath(QStringLiteral("cache2")), QStringLiteral("7"));
        QVERIFY(cache.writeLocations("[\"a\"]"));
        QVERIFY(cache.writePageTable("{\"type\":\"pageTable\"}"));
        const QStringList sent = open(QByteArray(), {}, cache);
        // An empty book is still announced, with length 0, but no chunk is sent between begin and
        // finish.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0), QStringLiteral("window.beginBookBytes(0);"));
        // Both cached texts arrive as quoted strings with their own quotes escaped, not as JSON
        // values: ["a"] becomes "[\"a\"]".
        QVERIFY(sent.at(1).endsWith(QStringLiteral(", \"epubcfi(/6/4)\", \"[\\\"a\\\"]\", \"{\\\"type\\\":\\\"pageTable\\\"}\");")));
    }

    void highlightsAndChapterEntriesFollowTheBook()
    {
        const QList<Highlight> highlights{highlight("hl-1", HighlightOrigin::manual, 1),
                                          highlight("hl-2", HighlightOrigin::chapter, 2),
                                          highlight("hl-3", HighlightOrigin::chapter, 0)};
        const QStringList sent = open("x", highlights, ReaderBookCache(m_dir.filePath(QStringLiteral("c3")), QStringLiteral("7")));
        // Begin, one chunk for the single byte, finish, the highlights and the chapter entries.
        QCOMPARE(sent.size(), 5);
        QVERIFY(sent.at(3).startsWith(QStringLiteral("window.loadHighlights([{\"id\":\"hl-1\"")));
        QVERIFY(sent.at(3).contains(QStringLiteral("\"note\":\"想法0\"")));
        // Only hl-2 gets an entry: hl-1 is of manual origin and hl-3 has no notes. The count is
        // the number of its notes.
        QCOMPARE(sent.at(4), QStringLiteral("window.updateChapterEntries([{\"cfi\":\"cfi-hl-2\",\"count\":2}]);"));
    }

    void unreadableBookEndsTheSequence()
    {
        QStringList sent;
        auto send = [&sent](QString script) -> QCoro::Task<> {
            sent << script;
            co_return;
        };
        ReaderOpenRequest request{m_dir.filePath(QStringLiteral("missing.epub")), ReaderOptions(), std::nullopt, {}};
        const QString error = errorOf(runOpenSequence(send, request, ReaderBookCache(m_dir.path(), QStringLiteral("7")),
                                                      QStringLiteral("7")));
        QVERIFY(error.startsWith(QStringLiteral("无法读取书籍文件")));
        // Not even the begin call goes out, so the page is not left waiting for bytes that never
        // come.
        QVERIFY(sent.isEmpty());
    }

    void assetsArePreparedAndRefreshedByTheirStamp()
    {
        const QString bundleRoot = m_dir.filePath(QStringLiteral("bundle"));
        const QString assets = bundleRoot + QStringLiteral("/assets/reader/");
        for (const QString &name : ReaderAssets::pageFiles() + ReaderAssets::sharedFiles()) {
            // Each file holds its own name and a version, so reading a copy shows which file and
            // version it came from.
            writeBookFile(assets + name, name.toUtf8() + " v1");
        }
        for (const QString &name : ReaderAssets::fontFiles()) {
            writeBookFile(assets + QStringLiteral("fonts/") + name, "font v1");
        }
        writeManifest(assets);
        const AssetBundle bundle(bundleRoot);
        const QString reader = m_dir.filePath(QStringLiteral("data/reader"));
        const QString font = reader + QStringLiteral("/fonts/lxgw_wenkai.woff2");
        QCOMPARE(errorOf(ReaderAssets::prepare(bundle, reader)), QString());
        QVERIFY(QFileInfo(reader + QStringLiteral("/cache")).isDir());
        QCOMPARE(readFile(font), QByteArray("font v1"));

        // Same stamp: the large files are taken as they are (a same-sized change is not even
        // read); one that went missing or changed size is copied again. The page always is.
        writeBookFile(font, "font v9");
        QFile::remove(reader + QStringLiteral("/epub.min.js"));
        writeBookFile(reader + QStringLiteral("/jszip.min.js"), "cut");
        writeBookFile(reader + QStringLiteral("/index.html"), "tampered");
        QCOMPARE(errorOf(ReaderAssets::prepare(bundle, reader)), QString());
        // "font v9" is as long as "font v1", so the size still matches and the altered font stays.
        QCOMPARE(readFile(font), QByteArray("font v9"));
        QCOMPARE(readFile(reader + QStringLiteral("/epub.min.js")), QByteArray("epub.min.js v1"));
        // "cut" is 3 bytes against the 15 of "jszip.min.js v1", so the size gives the change away.
        QCOMPARE(readFile(reader + QStringLiteral("/jszip.min.js")), QByteArray("jszip.min.js v1"));
        QCOMPARE(readFile(reader + QStringLiteral("/index.html")), QByteArray("index.html v1"));

        // An upgrade brings a new renderer and fonts of the same sizes, and a new stamp.
        writeBookFile(assets + QStringLiteral("epub.min.js"), "epub.min.js v2");
        writeBookFile(assets + QStringLiteral("fonts/lxgw_wenkai.woff2"), "font v2");
        // Has to come after the two writes, so that the manifest holds the new hashes. The sizes
        // are unchanged, so without it nothing would tell the new files from the old.
        writeManifest(assets);
        QCOMPARE(errorOf(ReaderAssets::prepare(bundle, reader)), QString());
        QCOMPARE(readFile(reader + QStringLiteral("/epub.min.js")), QByteArray("epub.min.js v2"));
        QCOMPARE(readFile(font), QByteArray("font v2"));

        QFile::remove(assets + QStringLiteral("kernel.06-turn.js"));
        QCOMPARE(errorOf(ReaderAssets::prepare(bundle, reader)), QStringLiteral("缺少资源文件：assets/reader/kernel.06-turn.js"));
        // Put back so that the manifest is the only thing missing in the next call.
        writeBookFile(assets + QStringLiteral("kernel.06-turn.js"), "kernel.06-turn.js v1");
        QFile::remove(assets + ReaderAssets::manifestFile());
        QCOMPARE(errorOf(ReaderAssets::prepare(bundle, reader)), QStringLiteral("缺少资源文件：assets/reader/manifest.json"));
    }
};

WRENLY_TEST(ReaderOpenSequenceTest)
#include "reader_open_sequence_test.moc"
