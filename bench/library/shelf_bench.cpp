// Launch to a painted shelf over a generated library of 1,000 books with
// 20,000 highlights, each book with its own cover picture. Each run is a
// fresh process that starts the app's workspace on that library; times are
// taken from the launch to the window's first frame swapped (a) with the
// shelf's tiles on screen and (b) with every cover picture of the shown tiles
// decoded, then the process's PSS 2 s after the tiles. Prints the medians as
// `shelf: tiles N ms, covers N ms, pss N MiB`. Needs a display (xvfb-run);
// asserts nothing.
#include "app_services.h"
#include "core/theme/app_theme.h"
#include "data_bench_library.h"
#include "platform/data_folders.h"
#include "platform/fake_platform.h"
#include "platform/memory_credential_store.h"
#include "private_home.h"
#include "ui/kit_palette.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

using namespace wren;

namespace {

constexpr int kBooks = 1000;
constexpr int kHighlightsPerBook = 20;
constexpr int kRuns = 5;
const char kLaunchedVariable[] = "WRENLY_SHELF_BENCH_LAUNCHED_NS";

// The PSS of this process in KiB, from the kernel's summary.
qint64 pssKiB()
{
    QFile file(QStringLiteral("/proc/self/smaps_rollup"));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("Pss:")) {
            return line.mid(4).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

void collect(QQuickItem *item, std::vector<QQuickItem *> &tiles)
{
    if (item->objectName().startsWith(QLatin1String("shelfBook_"))) {
        tiles.push_back(item);
        return;
    }
    for (QQuickItem *child : item->childItems()) {
        collect(child, tiles);
    }
}

bool imageSettled(QQuickItem *item)
{
    if (qstrcmp(item->metaObject()->className(), "QQuickImage") == 0 && item->isVisible()
        && !item->property("source").toUrl().isEmpty()) {
        // Image.Ready or Image.Error: nothing more will come for it.
        const int status = item->property("status").toInt();
        return status == 1 || status == 3;
    }
    for (QQuickItem *child : item->childItems()) {
        if (!imageSettled(child)) {
            return false;
        }
    }
    return true;
}

// What the next frame shows, read while the scene is synchronised (the GUI
// thread waits then, so the items hold still).
struct FrameState
{
    bool tiles = false;
    bool covers = false;
};

FrameState inspect(QQuickWindow &window)
{
    std::vector<QQuickItem *> tiles;
    collect(window.contentItem(), tiles);
    FrameState state;
    const QRectF shown(QPointF(0, 0), window.size());
    std::vector<QQuickItem *> onScreen;
    for (QQuickItem *tile : tiles) {
        const QRectF box = tile->mapRectToScene(tile->boundingRect());
        if (tile->isVisible() && box.intersects(shown)) {
            onScreen.push_back(tile);
        }
    }
    state.tiles = !onScreen.empty();
    state.covers = state.tiles && std::all_of(onScreen.begin(), onScreen.end(), imageSettled);
    return state;
}

int runChild(int argc, char **argv, const QString &root)
{
    // As the app does: the reader's page engine must be set up before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QtWebEngineQuick::initialize();
    QApplication app(argc, argv);
    const qint64 launched = qEnvironmentVariable(kLaunchedVariable).toLongLong();

    AppServices services(morvik::DataFolders::underRoot(root), std::make_unique<morvik::MemoryCredentialStore>());
    morvik::FakeColorScheme scheme;
    AppTheme theme(&scheme);
    AppTheme::setInstance(&theme);
    bindKitPalette(theme);

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1280, 820);

    std::atomic<bool> tilesNext{false};
    std::atomic<bool> coversNext{false};
    std::atomic<qint64> tilesAt{0};
    std::atomic<qint64> coversAt{0};
    QObject::connect(&view, &QQuickWindow::beforeSynchronizing, &view, [&] {
        const FrameState state = inspect(view);
        tilesNext = state.tiles;
        coversNext = state.covers;
    }, Qt::DirectConnection);
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
        const qint64 now = bench::monotonicNs();
        if (tilesNext && tilesAt == 0) {
            tilesAt = now;
        }
        if (coversNext && coversAt == 0) {
            coversAt = now;
        }
    }, Qt::DirectConnection);

    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Shell/features/desktop/DesktopWorkspaceShell.qml")));
    if (view.status() != QQuickView::Ready) {
        std::fprintf(stderr, "the workspace did not load\n");
        return 1;
    }
    view.show();

    QElapsedTimer waited;
    waited.start();
    qint64 pss = -1;
    qint64 pssDueNs = 0;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Frames keep coming while anything animates; ask for one so a settled
        // cover is seen even on a still screen.
        view.update();
        if (tilesAt != 0 && pssDueNs == 0) {
            pssDueNs = tilesAt + 2'000'000'000;
        }
        if (pssDueNs != 0 && pss < 0 && bench::monotonicNs() >= pssDueNs) {
            pss = pssKiB();
        }
        if ((pss >= 0 && coversAt != 0) || waited.elapsed() > 120000) {
            QCoreApplication::exit(0);
        }
    });
    poll.start();
    QApplication::exec();
    view.close();
    services.drain(5000);
    if (tilesAt == 0 || coversAt == 0 || pss < 0) {
        std::fprintf(stderr, "the shelf was not painted within 120 s\n");
        return 1;
    }
    std::printf("run: tiles %lld covers %lld pss %lld\n", static_cast<long long>((tilesAt - launched) / 1'000'000),
                static_cast<long long>((coversAt - launched) / 1'000'000), static_cast<long long>(pss / 1024));
    return 0;
}

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0) {
        return runChild(argc, argv, QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/wrenly-shelf-bench-XXXXXX"));
    // The runs inherit it: no log, cache or setting of the user's is touched.
    wrenly::testing::usePrivateHome(root.path());
    {
        bench::BenchLibrary library(root.path());
        library.fill(kBooks, kHighlightsPerBook, true);
        library.drain();
    }
    std::printf("library: %d books, %d highlights, a cover each\n", kBooks, kBooks * kHighlightsPerBook);

    std::vector<qint64> tiles;
    std::vector<qint64> covers;
    std::vector<qint64> pss;
    for (int run = 0; run < kRuns; ++run) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const qint64 launched = bench::monotonicNs();
        environment.insert(QString::fromLatin1(kLaunchedVariable), QString::number(launched));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), root.path()});
        if (!child.waitForFinished(180000) || child.exitCode() != 0) {
            std::fprintf(stderr, "run %d failed\n", run + 1);
            return 1;
        }
        const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
        if (words.size() < 7 || words[0] != "run:") {
            std::fprintf(stderr, "run %d printed nothing\n", run + 1);
            return 1;
        }
        tiles.push_back(words[2].toLongLong());
        covers.push_back(words[4].toLongLong());
        pss.push_back(words[6].toLongLong());
        std::printf("run %d: tiles %lld ms, covers %lld ms, pss %lld MiB\n", run + 1, static_cast<long long>(tiles.back()),
                    static_cast<long long>(covers.back()), static_cast<long long>(pss.back()));
        std::fflush(stdout);
    }
    std::printf("shelf: tiles %lld ms, covers %lld ms, pss %lld MiB\n", static_cast<long long>(median(tiles)),
                static_cast<long long>(median(covers)), static_cast<long long>(median(pss)));
    if (QStandardPaths::findExecutable(QStringLiteral("foliate")).isEmpty()) {
        std::printf("peer: foliate is not installed, no ratio\n");
    }
    return 0;
}
