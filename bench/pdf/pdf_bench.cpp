// Full-text search, drawing every page and the first-page thumbnail of a long
// PDF, each timed as whole processes beside poppler's own tools on the same
// file, ours and theirs taking turns run after run:
//   search     this program's --search-once   vs  pdftotext FILE - | grep -c QUERY
//   repeated   a second search of the open document (timed inside --search-twice) vs the same pdftotext run
//   render     this program's --render-all    vs  pdftoppm -r 72 FILE (every page at 72 dpi, to a null sink)
//   thumbnail  the intake's thumbnail helper   vs  pdftoppm -f 1 -l 1 -png -scale-to-x 480 -scale-to-y H
// and, for the reader, the in-app engine opening the file and drawing its first page.
// Prints the median wall and CPU time of several runs; asserts nothing.
// pdftotext and pdftoppm come with Debian's poppler-utils.
//
//   pdf_bench [--pages N] [--runs N] [--file PDF --query TEXT]
//
// Without --file it writes an N-page book (1000 by default) of Chinese prose in
// an embedded face, in which "鲸鱼" stands on every page whose number ends in 37.
#include "core/pdf_engine/poppler_pdf_engine.h"
#include "features/reader/pdf_text_search_service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

using namespace wren;

namespace {

const QString kDefaultQuery = QStringLiteral("鲸鱼");
constexpr int kThumbnailWidth = 480;
constexpr int kThumbnailMinHeight = 160;
constexpr int kThumbnailMaxHeight = 1080;

void writeBook(const QString &path, int pages)
{
    // Common characters without 鲸, so the query only matches where it is put.
    static const QString pool = QStringLiteral(
        "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定行"
        "学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然"
        "前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无"
        "系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组"
        "见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处府研");
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    QFont chinese(QStringLiteral("LXGW WenKai"));
    chinese.setPixelSize(14);
    QFont latin(QStringLiteral("DejaVu Serif"));
    latin.setPixelSize(11);
    quint32 seed = 12345;
    for (int page = 1; page <= pages; ++page) {
        if (page > 1) {
            writer.newPage();
        }
        painter.setFont(latin);
        painter.drawText(QPointF(60, 50), QStringLiteral("Chapter %1, page %2").arg(page / 20 + 1).arg(page));
        painter.setFont(chinese);
        for (int line = 0; line < 36; ++line) {
            QString text;
            for (int c = 0; c < 32; ++c) {
                seed = seed * 1103515245u + 12345u;
                text.append(pool.at(int((seed >> 16) % quint32(pool.size()))));
            }
            if (page % 100 == 37 && line == 12) {
                text.replace(8, 3, QStringLiteral("蓝鲸鱼"));
            }
            painter.drawText(QPointF(60, 80 + line * 20), text);
        }
    }
}

QCoro::Task<int> searchOnce(QString path, QString query)
{
    PopplerPdfEngine engine;
    std::shared_ptr<PdfDocument> document = co_await engine.open(path);
    qsizetype hits = 0;
    // Named arguments: GCC 12 mishandles temporaries inside co_await.
    PdfTextSearchService::CancellationTest never = [] { return false; };
    PdfTextSearchService::ResultCallback count = [&hits](const QList<SearchMatchResult> &found) { hits = found.size(); };
    co_await PdfTextSearchService::search(document, std::move(never), std::move(count), std::move(query));
    co_return int(hits);
}

// Milliseconds of each of two searches of one open document: the second
// finds the page texts the first one read.
QCoro::Task<std::pair<double, double>> searchTwice(QString path, QString query)
{
    PopplerPdfEngine engine;
    std::shared_ptr<PdfDocument> document = co_await engine.open(path);
    std::pair<double, double> times;
    for (double *time : {&times.first, &times.second}) {
        QElapsedTimer clock;
        clock.start();
        PdfTextSearchService::CancellationTest never = [] { return false; };
        PdfTextSearchService::ResultCallback ignore = [](const QList<SearchMatchResult> &) {};
        co_await PdfTextSearchService::search(document, std::move(never), std::move(ignore), query);
        *time = double(clock.nsecsElapsed()) / 1e6;
    }
    co_return times;
}

// Every page drawn whole at 72 dpi, one after another, as an export or a
// thumbnail strip would; the pixels are dropped. Answers the pages drawn.
QCoro::Task<int> renderAll(QString path)
{
    PopplerPdfEngine engine;
    std::shared_ptr<PdfDocument> document = co_await engine.open(path);
    int drawn = 0;
    for (int page = 0; page < document->pageCount(); ++page) {
        const QImage image = co_await document->render(PdfRenderRequest::atScale(page, 1.0));
        drawn += image.isNull() ? 0 : 1;
    }
    co_return drawn;
}

QCoro::Task<QSize> firstPageOnce(QString path)
{
    PopplerPdfEngine engine;
    std::shared_ptr<PdfDocument> document = co_await engine.open(path);
    const QSizeF size = co_await document->pageSize(0);
    const QSize pixels = thumbnailPixels(size, kThumbnailWidth, kThumbnailMinHeight, kThumbnailMaxHeight);
    const QImage image = co_await document->render(PdfRenderRequest::fitting(0, size, pixels));
    co_return image.size();
}

double cpuMsOfChildren()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

struct Timing
{
    double wallMs = 0;
    double cpuMs = 0;
    QString output;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Command
{
    QString program;
    QStringList arguments;
};

// One run of the command, its output dropped to stdout when `keepOutput` is false.
std::optional<Timing> runOnce(const Command &command, bool keepOutput)
{
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!keepOutput) {
        process.setStandardOutputFile(QProcess::nullDevice());
    }
    const double cpuBefore = cpuMsOfChildren();
    QElapsedTimer clock;
    clock.start();
    process.start(command.program, command.arguments);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::nullopt;
    }
    const double wall = double(clock.nsecsElapsed()) / 1e6;
    return Timing{wall, cpuMsOfChildren() - cpuBefore,
                  keepOutput ? QString::fromUtf8(process.readAllStandardOutput()).trimmed() : QString()};
}

// Runs ours and theirs (when given) in turns, `runs` times each after one
// warm-up of each, so that both meet the same load of a shared machine;
// medians of wall and CPU time, and the output of ours' last run.
std::pair<std::optional<Timing>, std::optional<Timing>> timePair(const Command &ours, const std::optional<Command> &theirs,
                                                                 int runs, bool keepOutput = true)
{
    std::vector<double> walls[2];
    std::vector<double> cpus[2];
    QString outputs[2];
    bool failed[2] = {false, !theirs};
    for (int run = 0; run <= runs; ++run) {
        for (int side = 0; side < 2; ++side) {
            if (failed[side]) {
                continue;
            }
            const std::optional<Timing> timing = runOnce(side == 0 ? ours : *theirs, keepOutput);
            if (!timing) {
                failed[side] = true;
                continue;
            }
            outputs[side] = timing->output;
            if (run > 0) {
                walls[side].push_back(timing->wallMs);
                cpus[side].push_back(timing->cpuMs);
            }
        }
    }
    auto result = [&](int side) -> std::optional<Timing> {
        if (failed[side]) {
            return std::nullopt;
        }
        return Timing{median(walls[side]), median(cpus[side]), outputs[side]};
    };
    return {result(0), result(1)};
}

QString figure(const std::optional<Timing> &timing)
{
    return timing ? QStringLiteral("%1 ms (CPU %2 ms)").arg(timing->wallMs, 7, 'f', 0).arg(timing->cpuMs, 6, 'f', 0)
                  : QStringLiteral("(failed)");
}

QString ratio(const std::optional<Timing> &ours, const std::optional<Timing> &theirs)
{
    if (!ours || !theirs || theirs->wallMs <= 0 || theirs->cpuMs <= 0) {
        return QStringLiteral("-");
    }
    return QStringLiteral("%1x (CPU %2x)").arg(ours->wallMs / theirs->wallMs, 0, 'f', 2).arg(ours->cpuMs / theirs->cpuMs, 0, 'f', 2);
}

void print(const QString &line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

int compare(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("pages"), QStringLiteral("pages of the generated book"), QStringLiteral("n"),
                        QStringLiteral("1000")},
                       {QStringLiteral("runs"), QStringLiteral("timed runs of each command"), QStringLiteral("n"),
                        QStringLiteral("5")},
                       {QStringLiteral("file"), QStringLiteral("a PDF to use instead"), QStringLiteral("pdf")},
                       {QStringLiteral("query"), QStringLiteral("the text to search"), QStringLiteral("text"),
                        kDefaultQuery}});
    parser.process(app);
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
    QTemporaryDir dir;
    QString path = parser.value(QStringLiteral("file"));
    if (path.isEmpty()) {
        path = dir.filePath(QStringLiteral("book.pdf"));
        writeBook(path, std::max(1, parser.value(QStringLiteral("pages")).toInt()));
    }
    const QString query = parser.value(QStringLiteral("query"));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));

    PopplerPdfEngine engine;
    const std::shared_ptr<PdfDocument> document = QCoro::waitFor(engine.open(path));
    const QSize pixels = thumbnailPixels(QCoro::waitFor(document->pageSize(0)), kThumbnailWidth, kThumbnailMinHeight,
                                         kThumbnailMaxHeight);
    print(QStringLiteral("%1: %2 pages, %3 bytes; query \"%4\"; median of %5 whole-process runs")
              .arg(path)
              .arg(document->pageCount())
              .arg(QFileInfo(path).size())
              .arg(query)
              .arg(runs));

    const QString self = QCoreApplication::applicationFilePath();
    const QString missing = QStringLiteral("(%1 is not installed: apt-get install poppler-utils)");
    std::optional<Command> grepText;
    if (!pdftotext.isEmpty()) {
        grepText = Command{QStringLiteral("/bin/sh"),
                           {QStringLiteral("-c"), QStringLiteral("\"$0\" \"$1\" - | grep -c -- \"$2\""), pdftotext, path, query}};
    }
    const auto [ours, poppler] = timePair(Command{self, {QStringLiteral("--search-once"), path, query}}, grepText, runs);
    print(QStringLiteral("full-text search       ours %1, %2 hits | pdftotext | grep -c %3, %4 lines | ratio %5")
              .arg(figure(ours), ours ? ours->output : QStringLiteral("?"),
                   grepText ? figure(poppler) : missing.arg(QStringLiteral("pdftotext")),
                   poppler ? poppler->output : QStringLiteral("?"), ratio(ours, poppler)));

    std::vector<double> firstSearch;
    std::vector<double> repeatedSearch;
    for (int run = 0; run < runs; ++run) {
        const std::optional<Timing> twice = runOnce(Command{self, {QStringLiteral("--search-twice"), path, query}}, true);
        const QStringList times = twice ? twice->output.split(u' ') : QStringList();
        if (times.size() == 2) {
            firstSearch.push_back(times[0].toDouble());
            repeatedSearch.push_back(times[1].toDouble());
        }
    }
    if (repeatedSearch.empty()) {
        print(QStringLiteral("repeated search        (failed)"));
    } else {
        const double repeated = median(repeatedSearch);
        print(QStringLiteral("repeated search        ours %1 ms inside the open document (its first search %2 ms) | "
                             "pdftotext | grep -c %3 | ratio %4")
                  .arg(repeated, 0, 'f', 1)
                  .arg(median(firstSearch), 0, 'f', 1)
                  .arg(grepText ? figure(poppler) : missing.arg(QStringLiteral("pdftotext")),
                       poppler ? QString::number(repeated / poppler->wallMs, 'f', 2) : QStringLiteral("-")));
    }

    std::optional<Command> toppmAll;
    if (!pdftoppm.isEmpty()) {
        // Without an output root pdftoppm writes every page to its standard output, here a null sink.
        toppmAll = Command{pdftoppm, {QStringLiteral("-r"), QStringLiteral("72"), path}};
    }
    const auto [renderOurs, renderPoppler] =
        timePair(Command{self, {QStringLiteral("--render-all"), path}}, toppmAll, runs, false);
    print(QStringLiteral("every page at 72 dpi   ours %1 | pdftoppm -r 72 %2 | ratio %3")
              .arg(figure(renderOurs), toppmAll ? figure(renderPoppler) : missing.arg(QStringLiteral("pdftoppm")),
                   ratio(renderOurs, renderPoppler)));

    const QStringList size{QString::number(kThumbnailWidth), QString::number(kThumbnailMinHeight),
                           QString::number(kThumbnailMaxHeight)};
    std::optional<Command> toppmFirst;
    if (!pdftoppm.isEmpty()) {
        toppmFirst = Command{pdftoppm,
                             {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                              QStringLiteral("-png"), QStringLiteral("-scale-to-x"), QString::number(pixels.width()),
                              QStringLiteral("-scale-to-y"), QString::number(pixels.height()), path,
                              dir.filePath(QStringLiteral("pdftoppm"))}};
    }
    const auto [helper, toppm] =
        timePair(Command{QStringLiteral(WRENLY_PDF_THUMBNAILER), QStringList{path} + size}, toppmFirst, runs, false);
    print(QStringLiteral("first-page thumbnail   ours %1 (%2x%3 PNG) | pdftoppm %4 | ratio %5")
              .arg(figure(helper))
              .arg(pixels.width())
              .arg(pixels.height())
              .arg(toppmFirst ? figure(toppm) : missing.arg(QStringLiteral("pdftoppm")), ratio(helper, toppm)));
    const auto [inApp, toppmAgain] = timePair(Command{self, {QStringLiteral("--first-page-once"), path}}, toppmFirst, runs);
    print(QStringLiteral("first page in the app  ours %1 (open, size, draw; no PNG) | pdftoppm %2 | ratio %3")
              .arg(figure(inApp), toppmFirst ? figure(toppmAgain) : missing.arg(QStringLiteral("pdftoppm")),
                   ratio(inApp, toppmAgain)));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--search-once") == 0) {
        QCoreApplication app(argc, argv);
        std::printf("%d\n", QCoro::waitFor(searchOnce(QFile::decodeName(argv[2]), QString::fromLocal8Bit(argv[3]))));
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--search-twice") == 0) {
        QCoreApplication app(argc, argv);
        const auto [first, second] = QCoro::waitFor(searchTwice(QFile::decodeName(argv[2]), QString::fromLocal8Bit(argv[3])));
        std::printf("%.2f %.2f\n", first, second);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--render-all") == 0) {
        QCoreApplication app(argc, argv);
        const QString path = QFile::decodeName(argv[2]);
        std::printf("%d\n", QCoro::waitFor(renderAll(path)));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--first-page-once") == 0) {
        QCoreApplication app(argc, argv);
        const QSize size = QCoro::waitFor(firstPageOnce(QFile::decodeName(argv[2])));
        std::printf("%dx%d\n", size.width(), size.height());
        return 0;
    }
    return compare(argc, argv);
}
