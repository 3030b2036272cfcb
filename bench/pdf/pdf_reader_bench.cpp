// The PDF reader on a long book, in real windows on the X display, beside
// evince on the same file where it is installed (apt-get install evince):
//   open    launch of a fresh process → its first page on the screen
//   turn    the next-page key → the first change on the screen; and, inside
//           our process, the key → the first frame swapped after it, and
//           whether the slide carried a page that was already drawn
//   memory  the process's proportional set size (PSS) 2 s after paging
//           through 200 pages
// Ours and evince take turns, run after run; medians, and ours/evince.
// Needs a display: run it under xvfb-run. Asserts nothing.
//
//   xvfb-run build/bench/pdf/pdf_reader_bench [--pages N] [--runs N] [--turns N] [--file PDF]
//
// Without --file it writes an N-page Chinese book (1000 by default). What is
// on the screen is read back from the display, so both programs are timed
// the same way: until the pixels change.
#include "../../reader_wren/tests/reader/screen/reader_screen_fakes.h"
#include "core/pdf_engine/poppler_pdf_engine.h"
#include "features/reader/pdf_cjk_font_manager.h"
#include "features/reader/pdf_screen/pdf_page_item.h"
#include "features/reader/pdf_screen/pdf_reader_view_model.h"
#include "pdf_book_fixture.h"
#include "x_keyboard.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <unistd.h>
#include <vector>

using namespace wren;

namespace {

constexpr QSize kWindow(1280, 820);
// Without a window manager the keys go to the window under the pointer: a
// point near the top-left corner lies inside evince's window at any size.
constexpr QPoint kPointer(80, 160);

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

void pause(int ms)
{
    waitFor([] { return false; }, ms);
}

double median(std::vector<double> values)
{
    if (values.empty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// ---------------------------------------------------------------- the reader, in a process of its own

PdfPageItem *pageItem(QQuickItem *root, int page)
{
    QList<QQuickItem *> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (auto *found = qobject_cast<PdfPageItem *>(item); found && found->pageNumber() == page && found->isVisible()) {
            return found;
        }
        pending.append(item->childItems());
    }
    return nullptr;
}

bool pageDrawn(QQuickItem *root, int page)
{
    PdfPageItem *item = pageItem(root, page);
    return item && item->rendered();
}

// The reader's views with its page keys, over a whole window at the top-left corner.
class ReaderWindow
{
public:
    ReaderWindow(const QString &file, PdfEngine &engine, bool scroll)
    {
        Book book;
        book.id = QStringLiteral("bench");
        book.title = QStringLiteral("bench");
        book.filePath = file;
        book.format = BookFormat::pdf;
        m_component = std::make_unique<QQmlComponent>(&m_qml);
        m_qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_component->setData(QByteArrayLiteral(
                                 "import QtQuick\nimport Wrenly.PdfScreen\n"
                                 "Item { id: root; required property PdfReaderViewModel vm\n"
                                 "  Shortcut { sequences: [StandardKey.MoveToNextChar, \"PgDown\", \"Space\"];"
                                 " context: Qt.WindowShortcut; autoRepeat: true; onActivated: root.vm.nextPage() }\n"
                                 "  Loader { anchors.fill: parent; active: root.vm.pageCount > 0\n"
                                 "    sourceComponent: root.vm.scrollMode ? s : p }\n"
                                 "  Component { id: p; PdfPagedView { vm: root.vm } }\n"
                                 "  Component { id: s; PdfScrollView { vm: root.vm } } }\n"),
                             QUrl());
        m_window.setFlags(Qt::Window | Qt::FramelessWindowHint);
        m_window.setGeometry(QRect(QPoint(0, 0), kWindow));
        vm = new PdfReaderViewModel(&m_window);
        m_made.reset(m_component->createWithInitialProperties({{QStringLiteral("vm"), QVariant::fromValue(vm)}}));
        root = qobject_cast<QQuickItem *>(m_made.get());
        if (!root) {
            for (const QQmlError &error : m_component->errors()) {
                std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
            }
            return;
        }
        root->setParentItem(m_window.contentItem());
        root->setSize(QSizeF(kWindow));
        m_window.show();
        m_window.requestActivate();

        PdfReaderDeps deps;
        deps.store = std::make_shared<testing::FakeReaderBookStore>(book);
        deps.fileExists = [](const QString &) { return true; };
        deps.prepareFonts = [] { return PdfCjkFontManager::instance().prepare(); };
        deps.openDocument = [&engine](QString path) { return engine.open(path); };
        deps.scrollReadingMode = [scroll] { return scroll; };
        vm->open(std::move(deps), book);
    }

    QQuickWindow &window() { return m_window; }

    PdfReaderViewModel *vm = nullptr;
    QQuickItem *root = nullptr;

private:
    QQmlEngine m_qml;
    std::unique_ptr<QQmlComponent> m_component;
    QQuickWindow m_window;
    std::unique_ptr<QObject> m_made;
};

// `--show FILE [--scroll]`: the reader on the screen until told to quit; in
// scrolling mode "scroll N" pages through to page N, each page drawn before
// the next, and answers "scrolled".
int showReader(const QString &file, bool scroll)
{
    PopplerPdfEngine engine;
    ReaderWindow reader(file, engine, scroll);
    if (!reader.root) {
        return 1;
    }
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    bool quit = false;
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        const QByteArray line = in.readLine().trimmed();
        if (line.startsWith("scroll ")) {
            QQuickItem *list = reader.root->findChild<QQuickItem *>(QStringLiteral("pdfScrollView"));
            const int last = line.mid(7).toInt();
            for (int page = 2; page <= last && list; ++page) {
                QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, page - 1), Q_ARG(int, 1));
                waitFor([&] { return pageDrawn(reader.root, page); }, 10000);
            }
            std::printf("scrolled\n");
            std::fflush(stdout);
        } else {
            quit = true;
        }
    });
    waitFor([&] { return quit; }, 600000);
    return 0;
}

// `--turns FILE N`: N turns with the next-page key inside this process, each
// timed from the key to the first frame the window swaps after it.
int timeTurnsInside(const QString &file, int turns)
{
    PopplerPdfEngine engine;
    ReaderWindow reader(file, engine, false);
    if (!reader.root || !waitFor([&] { return pageDrawn(reader.root, 1); }, 60000)) {
        return 1;
    }
    std::atomic<qint64> swappedNs{0};
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&reader.window(), &QQuickWindow::frameSwapped, &reader.window(),
                     [&] { swappedNs = clock.nsecsElapsed(); }, Qt::DirectConnection);
    std::vector<double> firstFrame;
    int carried = 0;
    for (int turn = 0; turn < turns; ++turn) {
        const int next = reader.vm->currentPage() + 1;
        // A reader pauses between turns; the page beside the current one is drawn by then.
        waitFor([&] { return pageDrawn(reader.root, next); }, 2000);
        pause(150);
        const bool drawnAhead = pageDrawn(reader.root, next);
        const qint64 keyNs = clock.nsecsElapsed();
        QTest::keyClick(&reader.window(), Qt::Key_Right);
        if (!waitFor([&] { return swappedNs.load() > keyNs; }, 5000)) {
            continue;
        }
        firstFrame.push_back(double(swappedNs.load() - keyNs) / 1e6);
        carried += drawnAhead ? 1 : 0;
        waitFor([&] { return reader.vm->currentPage() == next; }, 2000);
        pause(300);
    }
    std::printf("%.1f %d %zu\n", median(firstFrame), carried, firstFrame.size());
    return 0;
}

// ---------------------------------------------------------------- the observer

QImage grab(const QRect &area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

// A page of text is on the screen: much paper and a good deal of ink, where
// an empty display is black and a window waiting for its page has no ink.
bool showsPage(const QImage &shot)
{
    int paper = 0;
    int ink = 0;
    for (int y = 0; y < shot.height(); y += 2) {
        const auto *line = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); x += 2) {
            const int gray = qGray(line[x]);
            paper += gray > 225 ? 1 : 0;
            ink += gray < 100 ? 1 : 0;
        }
    }
    return paper > 20000 && ink > 1000;
}

// One program under test: ours (this benchmark shown as the reader) or evince.
struct Peer
{
    QString name;
    QString program;
    std::function<QStringList(bool scroll)> arguments;
    // The key that shows the next page.
    const char *nextKey;
};

class Running
{
public:
    Running(const Peer &peer, const QString &home, bool scroll)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        for (const char *folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            environment.insert(QString::fromLatin1(folder), home + u'/' + QString::fromLatin1(folder));
        }
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        m_process.setProcessEnvironment(environment);
        m_process.setStandardErrorFile(QProcess::nullDevice());
        clock.start();
        m_process.start(peer.program, peer.arguments(scroll));
        m_process.waitForStarted(10000);
    }

    ~Running()
    {
        m_process.write("quit\n");
        if (!m_process.waitForFinished(2000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        // The next run starts on an empty display.
        waitFor([] { return !showsPage(grab(QRect(QPoint(0, 0), kWindow))); }, 3000);
    }

    qint64 pid() const { return m_process.processId(); }
    QProcess &process() { return m_process; }

    // Milliseconds from the launch to a page on the screen, or -1.
    double untilPageShown()
    {
        const QRect area(QPoint(0, 0), kWindow);
        while (clock.elapsed() < 60000 && m_process.state() == QProcess::Running) {
            if (showsPage(grab(area))) {
                return double(clock.nsecsElapsed()) / 1e6;
            }
        }
        return -1;
    }

    QElapsedTimer clock;

private:
    QProcess m_process;
};

double pssMiB(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        if (line.startsWith("Pss:")) {
            return line.mid(4).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return -1;
}

// Milliseconds from each next-page key to the first change of a band across
// the page, over `turns` turns a reader's pause apart.
std::vector<double> turnsSeenOnScreen(const Peer &peer, Running &running, XKeyboard &keys, int turns)
{
    std::vector<double> times;
    if (running.untilPageShown() < 0) {
        return times;
    }
    keys.movePointer(kPointer.x(), kPointer.y());
    pause(1500);
    // A band across the top of the page, inside either program's window.
    const QRect band(0, kPointer.y() - 20, kWindow.width(), 60);
    for (int turn = 0; turn < turns; ++turn) {
        const QImage before = grab(band);
        QElapsedTimer clock;
        clock.start();
        keys.press(peer.nextKey);
        while (clock.elapsed() < 3000 && grab(band) == before) {
        }
        if (clock.elapsed() < 3000) {
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        pause(600);
    }
    return times;
}

double pssAfterPaging(const Peer &peer, Running &running, XKeyboard &keys, bool ours)
{
    if (running.untilPageShown() < 0) {
        return -1;
    }
    if (ours) {
        running.process().write("scroll 200\n");
        waitFor([&] { return running.process().canReadLine(); }, 120000);
    } else {
        keys.movePointer(kPointer.x(), kPointer.y());
        for (int page = 2; page <= 200; ++page) {
            keys.press(peer.nextKey);
            pause(30);
        }
    }
    pause(2000);
    return pssMiB(running.pid());
}

QString figure(double value, const char *unit)
{
    return value < 0 ? QStringLiteral("-") : QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(unit));
}

QString ratio(double ours, double theirs)
{
    return ours < 0 || theirs <= 0 ? QStringLiteral("-") : QString::number(ours / theirs, 'f', 2);
}

void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && (qstrcmp(argv[1], "--show") == 0 || qstrcmp(argv[1], "--turns") == 0)) {
        QGuiApplication app(argc, argv);
        if (qstrcmp(argv[1], "--show") == 0) {
            return showReader(QString::fromLocal8Bit(argv[2]), argc > 3 && qstrcmp(argv[3], "--scroll") == 0);
        }
        return timeTurnsInside(QString::fromLocal8Bit(argv[2]), argc > 3 ? QByteArray(argv[3]).toInt() : 10);
    }
    // Checked before Qt starts: without a display it would stop the process on its own words.
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("xcb")) != QStringLiteral("xcb")) {
        std::fprintf(stderr, "pdf_reader_bench draws on an X display and reads it back: run it under xvfb-run\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("pages"), QStringLiteral("pages of the generated book"), QStringLiteral("n"), QStringLiteral("1000")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("runs of each measure"), QStringLiteral("n"), QStringLiteral("5")});
    parser.addOption({QStringLiteral("turns"), QStringLiteral("page turns timed in each run"), QStringLiteral("n"), QStringLiteral("10")});
    parser.addOption({QStringLiteral("file"), QStringLiteral("a PDF to read instead"), QStringLiteral("pdf")});
    parser.process(app);
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
    const int turns = std::max(1, parser.value(QStringLiteral("turns")).toInt());

    QTemporaryDir folder;
    QString file = parser.value(QStringLiteral("file"));
    if (file.isEmpty()) {
        file = folder.filePath(QStringLiteral("book.pdf"));
        if (!testing::PdfBookFixture::write(file, parser.value(QStringLiteral("pages")).toInt())) {
            std::fprintf(stderr, "could not write the book\n");
            return 1;
        }
    }
    XKeyboard keys;
    const QString self = QCoreApplication::applicationFilePath();
    const Peer ours{QStringLiteral("ours"), self,
                    [file](bool scroll) {
                        QStringList arguments{QStringLiteral("--show"), file};
                        if (scroll) {
                            arguments.append(QStringLiteral("--scroll"));
                        }
                        return arguments;
                    },
                    "Right"};
    const QString evincePath = QStandardPaths::findExecutable(QStringLiteral("evince"));
    std::optional<Peer> evince;
    if (!evincePath.isEmpty()) {
        evince = Peer{QStringLiteral("evince"), evincePath, [file](bool) { return QStringList{file}; }, "n"};
    }
    print(QStringLiteral("%1; %2 runs each, taking turns with %3").arg(file).arg(runs)
              .arg(evince ? QStringLiteral("evince") : QStringLiteral("nobody: evince is not installed (apt-get install evince)")));
    if (!keys.problem().isEmpty()) {
        print(QStringLiteral("keys cannot be pressed on this display (%1): no turns are timed").arg(keys.problem()));
    }

    std::vector<double> openOurs, openTheirs, turnOurs, turnTheirs, pssOurs, pssTheirs;
    for (int run = 0; run < runs; ++run) {
        for (const Peer *peer : std::initializer_list<const Peer *>{&ours, evince ? &*evince : nullptr}) {
            if (!peer) {
                continue;
            }
            const bool isOurs = peer == &ours;
            QTemporaryDir home;
            {
                Running running(*peer, home.path(), false);
                (isOurs ? openOurs : openTheirs).push_back(running.untilPageShown());
            }
            if (keys.problem().isEmpty()) {
                Running running(*peer, home.path(), false);
                const std::vector<double> times = turnsSeenOnScreen(*peer, running, keys, turns);
                (isOurs ? turnOurs : turnTheirs).push_back(median(times));
            }
            {
                Running running(*peer, home.path(), isOurs);
                (isOurs ? pssOurs : pssTheirs).push_back(keys.problem().isEmpty() || isOurs
                                                             ? pssAfterPaging(*peer, running, keys, isOurs)
                                                             : -1);
            }
        }
    }

    QProcess inside;
    inside.setStandardErrorFile(QProcess::nullDevice());
    inside.start(self, {QStringLiteral("--turns"), file, QString::number(turns * runs)});
    inside.waitForFinished(600000);
    const QList<QByteArray> turnInside = inside.readAllStandardOutput().trimmed().split(' ');

    const QString peerName = evince ? QStringLiteral("evince") : QStringLiteral("evince (not installed)");
    print(QStringLiteral("open: launch → first page on screen   ours %1 | %2 %3 | ratio %4")
              .arg(figure(median(openOurs), "ms"), peerName, figure(median(openTheirs), "ms"),
                   ratio(median(openOurs), median(openTheirs))));
    print(QStringLiteral("turn: key → first change on screen    ours %1 | %2 %3 | ratio %4")
              .arg(figure(median(turnOurs), "ms"), peerName, figure(median(turnTheirs), "ms"),
                   ratio(median(turnOurs), median(turnTheirs))));
    print(QStringLiteral("turn: key → first frame swapped, inside ours: %1 (the slide carried an already drawn page "
                         "in %2 of %3 turns)")
              .arg(figure(turnInside.value(0).toDouble(), "ms"), QString::fromLatin1(turnInside.value(1)),
                   QString::fromLatin1(turnInside.value(2))));
    print(QStringLiteral("memory: PSS 2 s after 200 pages     ours %1 | %2 %3 | ratio %4")
              .arg(figure(median(pssOurs), "MiB"), peerName, figure(median(pssTheirs), "MiB"),
                   ratio(median(pssOurs), median(pssTheirs))));
    return 0;
}
