// Opens a generated 300-chapter book of about 5 MB in the real reader page and
// prints how long the page takes to report its first position, to turn a page,
// and to open the book again with its caches. Needs a display (xvfb-run) and
// QTWEBENGINE_DISABLE_SANDBOX=1 when run as root.
#include "features/reader/reader_page_calls.h"
#include "log/unified_log.h"
#include "reader_page_harness.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Wrenly_ReaderPlugin)

using namespace wren;

namespace {

qint64 openUntilFirstLocation(const QString &book, const QString &readerDir, std::unique_ptr<testing::OpenReader> &out)
{
    QElapsedTimer timer;
    timer.start();
    out = testing::OpenReader::open(book, readerDir, ReaderOptions(), QStringLiteral("300"));
    if (!out || !QTest::qWaitFor([&] { return out->types().contains(QStringLiteral("location")); }, 120000)) {
        return -1;
    }
    return timer.elapsed();
}

} // namespace

int main(int argc, char **argv)
{
    testing::initializeWebEngine();
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    morvik::UnifiedLog::configure(morvik::DataFolders::underRoot(dir.filePath(QStringLiteral("log"))));
    const QString book = dir.filePath(QStringLiteral("big.epub"));
    if (!testing::makeEpub(book, 300, 70, true)) {
        std::fprintf(stderr, "could not generate the book\n");
        return 1;
    }
    const QString readerDir = dir.filePath(QStringLiteral("reader"));
    testing::prepareReaderFolder(readerDir);
    std::printf("book: %.1f MB, 300 chapters\n", QFileInfo(book).size() / 1048576.0);

    std::unique_ptr<testing::OpenReader> reader;
    const qint64 first = openUntilFirstLocation(book, readerDir, reader);
    std::printf("first open, time to first location: %lld ms\n", static_cast<long long>(first));
    if (first < 0) {
        return 1;
    }
    // The caches are written once the page has measured the book.
    QTest::qWaitFor([&] { return reader->types().contains(QStringLiteral("locationsSaved")); }, 120000);

    const QString before = reader->handler().currentCfi();
    QElapsedTimer turn;
    turn.start();
    reader->send(ReaderPageCalls::nextPage());
    QTest::qWaitFor([&] { return reader->handler().currentCfi() != before; }, 30000);
    std::printf("page turn: %lld ms\n", static_cast<long long>(turn.elapsed()));
    reader->close();
    reader.reset();

    const qint64 second = openUntilFirstLocation(book, readerDir, reader);
    std::printf("second open with caches, time to first location: %lld ms\n", static_cast<long long>(second));
    reader->close();
    return second < 0 ? 1 : 0;
}
