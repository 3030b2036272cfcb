// What a reader waits for in the app with a long book: a generated book of 300
// chapters is put on the shelf and opened the way the shelf opens it (the
// workspace's openReader), to its first page; then a whole-book search runs
// to its last hit. The book is opened twice, without and then with the
// page's caches. Prints each figure in milliseconds; asserts nothing.
// Needs a display (xvfb-run) and QTWEBENGINE_DISABLE_SANDBOX=1 when run as root.
#include "app_services.h"
#include "core/theme/app_theme.h"
#include "features/library/book_importer.h"
#include "features/reader/screen/reader_view_model.h"
#include "platform/fake_platform.h"
#include "platform/memory_credential_store.h"
#include "private_home.h"
#include "reader_page_harness.h"
#include "ui/kit_palette.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <cstdio>

using namespace wren;

namespace {

const QString kWord = QStringLiteral("琉璃盏");

ReaderViewModel *shownReader(QQuickView &view)
{
    auto *screen = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("ReaderScreen"));
    return screen ? screen->property("viewModel").value<ReaderViewModel *>() : nullptr;
}

// From the shelf's open to the first page shown; null when it did not get there.
ReaderViewModel *open(QQuickView &view, const QString &bookId, const char *label)
{
    QElapsedTimer clock;
    clock.start();
    QMetaObject::invokeMethod(view.rootObject(), "openReader", Q_ARG(QVariant, QVariant(bookId)));
    ReaderViewModel *vm = nullptr;
    const bool shown = testing::waitUntil(
        [&] {
            vm = shownReader(view);
            // The chapter title comes with the page's first location, not from the saved position.
            return vm && ((!vm->isLoading() && !vm->chapterTitle().isEmpty()) || !vm->errorMessage().isEmpty());
        },
        180000);
    if (!shown || !vm->errorMessage().isEmpty()) {
        std::fprintf(stderr, "%s: the book did not open: %s\n", label, vm ? qPrintable(vm->errorMessage()) : "");
        return nullptr;
    }
    std::printf("%-28s %8lld ms\n", label, static_cast<long long>(clock.elapsed()));
    std::fflush(stdout);
    return vm;
}

bool search(ReaderViewModel *vm, const char *label)
{
    QElapsedTimer clock;
    clock.start();
    vm->searchModel()->search(kWord);
    if (!testing::waitUntil([&] { return !vm->searchModel()->searching(); }, 300000)) {
        std::fprintf(stderr, "%s: the search did not end\n", label);
        return false;
    }
    std::printf("%-28s %8lld ms  (%lld hits)\n", label, static_cast<long long>(clock.elapsed()),
                static_cast<long long>(vm->searchModel()->results().size()));
    std::fflush(stdout);
    return true;
}

void close(QQuickView &view, ReaderViewModel *vm)
{
    vm->back();
    testing::waitUntil([&] { return shownReader(view) == nullptr; }, 20000);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/wrenly-bench-XXXXXX"));
    wrenly::testing::usePrivateHome(home.path());
    testing::initializeWebEngine();
    QGuiApplication app(argc, argv);

    const QString path = home.filePath(QStringLiteral("long-book.epub"));
    if (!testing::makeReaderBook(path, QStringLiteral("chapters300"))) {
        std::fprintf(stderr, "could not write the book\n");
        return 1;
    }
    AppServices services(morvik::DataFolders::standard(), std::make_unique<morvik::MemoryCredentialStore>());
    morvik::FakeColorScheme scheme;
    AppTheme theme(&scheme);
    AppTheme::setInstance(&theme);
    bindKitPalette(theme);

    QElapsedTimer importing;
    importing.start();
    BookRepository repository(services.libraryContext());
    BookImporter importer(repository);
    const Book book = QCoro::waitFor(importer.importBook(path));
    std::printf("300-chapter book, %.1f MB\n", QFileInfo(path).size() / 1e6);
    std::printf("%-28s %8lld ms\n", "import to the shelf", static_cast<long long>(importing.elapsed()));

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Shell/features/desktop/DesktopWorkspaceShell.qml")));
    if (view.status() != QQuickView::Ready) {
        std::fprintf(stderr, "the workspace did not load\n");
        return 1;
    }
    view.resize(1280, 820);
    view.show();

    int status = 0;
    for (const char *pass : {"first", "again"}) {
        const QByteArray openLabel = QByteArray("open, ") + pass + " (to page 1)";
        ReaderViewModel *vm = open(view, book.id, openLabel.constData());
        if (!vm) {
            return 1;
        }
        const QByteArray searchLabel = QByteArray("search \"琉璃盏\", ") + pass;
        if (!search(vm, searchLabel.constData())) {
            status = 1;
        }
        close(view, vm);
    }
    view.close();
    services.drain(5000);
    return status;
}
