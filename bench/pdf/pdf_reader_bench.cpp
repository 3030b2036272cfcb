// The PDF reader on a long book, in a real window with the real engine:
//   open     from opening the file to its first page drawn on screen
//   turn     from the key's page turn to the next page drawn
//   scroll   the process's peak memory after scrolling through 200 pages in
//            scrolling mode (pages drawn as they pass), and how many page
//            pictures exist at the end
// Prints the figures of several runs; asserts nothing.
//
//   pdf_reader_bench [--pages N] [--runs N] [--file PDF]
//
// Without --file it writes an N-page Chinese book (1000 by default).
#include "../../reader_wren/tests/reader/screen/reader_screen_fakes.h"
#include "core/pdf_engine/poppler_pdf_engine.h"
#include "features/reader/pdf_cjk_font_manager.h"
#include "features/reader/pdf_screen/pdf_page_item.h"
#include "features/reader/pdf_screen/pdf_reader_view_model.h"
#include "pdf_book_fixture.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

using namespace wren;

namespace {

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Outside a running event loop, the pages a list lets go of are only deleted when asked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

QList<PdfPageItem *> renderedPages(QQuickItem *root)
{
    QList<PdfPageItem *> pages;
    QList<QQuickItem *> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (auto *page = qobject_cast<PdfPageItem *>(item); page && page->rendered()) {
            pages.append(page);
        }
        pending.append(item->childItems());
    }
    return pages;
}

bool pageShown(QQuickItem *root, int page)
{
    for (PdfPageItem *item : renderedPages(root)) {
        if (item->pageNumber() == page && item->isVisible()) {
            return true;
        }
    }
    return false;
}

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Run
{
    qint64 openMs = -1;
    qint64 turnMs = -1;
    long peakKb = 0;
    int picturesAfterScroll = 0;
};

Run runOnce(const QString &file, PdfEngine &engine, bool scroll)
{
    Run run;
    Book book;
    book.id = QStringLiteral("bench");
    book.title = QStringLiteral("bench");
    book.filePath = file;
    book.format = BookFormat::pdf;
    auto store = std::make_shared<testing::FakeReaderBookStore>(book);

    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&qml);
    component.setData(QByteArrayLiteral("import QtQuick\nimport Wrenly.PdfScreen\n"
                                        "Item { id: root; required property PdfReaderViewModel vm\n"
                                        "  Loader { anchors.fill: parent; active: root.vm.pageCount > 0\n"
                                        "    sourceComponent: root.vm.scrollMode ? s : p }\n"
                                        "  Component { id: p; PdfPagedView { vm: root.vm } }\n"
                                        "  Component { id: s; PdfScrollView { vm: root.vm } } }\n"),
                      QUrl());
    QQuickWindow window;
    window.resize(1280, 820);
    auto *vm = new PdfReaderViewModel(&window);
    std::unique_ptr<QObject> made(component.createWithInitialProperties({{QStringLiteral("vm"), QVariant::fromValue(vm)}}));
    auto *root = qobject_cast<QQuickItem *>(made.get());
    if (!root) {
        for (const QQmlError &error : component.errors()) {
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        }
        return run;
    }
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(window.size()));
    window.show();

    PdfReaderDeps deps;
    deps.store = store;
    deps.fileExists = [](const QString &) { return true; };
    deps.openDocument = [&engine](QString path) { return engine.open(path); };
    deps.scrollReadingMode = [scroll] { return scroll; };
    QElapsedTimer clock;
    clock.start();
    vm->open(std::move(deps), book);
    if (!waitFor([&] { return pageShown(root, 1); }, 60000)) {
        return run;
    }
    run.openMs = clock.elapsed();
    if (!scroll) {
        clock.restart();
        vm->nextPage();
        if (waitFor([&] { return pageShown(root, 2); }, 30000)) {
            run.turnMs = clock.elapsed();
        }
        return run;
    }
    QQuickItem *list = nullptr;
    QList<QQuickItem *> pending{root};
    while (!pending.isEmpty() && !list) {
        QQuickItem *item = pending.takeFirst();
        if (item->objectName() == QStringLiteral("pdfScrollView")) {
            list = item;
        }
        pending.append(item->childItems());
    }
    for (int page = 2; page <= 200 && list; ++page) {
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, page - 1), Q_ARG(int, 1));
        waitFor([&] { return pageShown(root, page); }, 10000);
        if (page % 50 == 0) {
            std::printf("  after %d pages: peak %ld MiB, %d page pictures alive\n", page, peakKilobytes() / 1024,
                        int(renderedPages(root).size()));
        }
    }
    run.peakKb = peakKilobytes();
    run.picturesAfterScroll = int(renderedPages(root).size());
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("pages"), QStringLiteral("pages of the generated book"), QStringLiteral("n"), QStringLiteral("1000")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("runs of each measure"), QStringLiteral("n"), QStringLiteral("3")});
    parser.addOption({QStringLiteral("file"), QStringLiteral("a PDF to read instead"), QStringLiteral("pdf")});
    parser.process(app);

    QTemporaryDir folder;
    QString file = parser.value(QStringLiteral("file"));
    if (file.isEmpty()) {
        file = folder.filePath(QStringLiteral("book.pdf"));
        QElapsedTimer writing;
        writing.start();
        if (!testing::PdfBookFixture::write(file, parser.value(QStringLiteral("pages")).toInt())) {
            std::fprintf(stderr, "could not write the book\n");
            return 1;
        }
        std::printf("wrote %s pages in %lld ms\n", qPrintable(parser.value(QStringLiteral("pages"))),
                    static_cast<long long>(writing.elapsed()));
    }
    QCoro::waitFor(PdfCjkFontManager::instance().prepare());
    PopplerPdfEngine engine;
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
    for (int i = 0; i < runs; ++i) {
        const Run paged = runOnce(file, engine, false);
        std::printf("run %d: open to first page %lld ms, page turn %lld ms\n", i + 1,
                    static_cast<long long>(paged.openMs), static_cast<long long>(paged.turnMs));
    }
    const long before = peakKilobytes();
    const Run scrolled = runOnce(file, engine, true);
    std::printf("scrolling: open %lld ms; peak memory %ld MiB before scrolling, %ld MiB after 200 pages; "
                "%d page pictures alive\n",
                static_cast<long long>(scrolled.openMs), before / 1024, scrolled.peakKb / 1024,
                scrolled.picturesAfterScroll);
    return 0;
}
