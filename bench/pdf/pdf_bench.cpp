// Full-text search and the first-page thumbnail of a long PDF, each timed as
// whole processes beside poppler's own tools on the same file:
//   search     this program's --search-once   vs  pdftotext FILE - | grep -c QUERY
//   thumbnail  the intake's thumbnail helper   vs  pdftoppm -f 1 -l 1 -png -scale-to-x 480 -scale-to-y H
// and, for the reader, the in-app engine opening the file and drawing its first page.
// Prints the median wall and CPU time of several runs; asserts nothing.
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

// Runs the command `runs` times after one warm-up; medians of wall and CPU time.
std::optional<Timing> timeProcess(const QString &program, const QStringList &arguments, int runs)
{
    std::vector<double> walls;
    std::vector<double> cpus;
    QString output;
    for (int run = 0; run <= runs; ++run) {
        QProcess process;
        process.setStandardErrorFile(QProcess::nullDevice());
        const double cpuBefore = cpuMsOfChildren();
        QElapsedTimer clock;
        clock.start();
        process.start(program, arguments);
        if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit) {
            return std::nullopt;
        }
        const double wall = double(clock.nsecsElapsed()) / 1e6;
        output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        if (run > 0) {
            walls.push_back(wall);
            cpus.push_back(cpuMsOfChildren() - cpuBefore);
        }
    }
    return Timing{median(walls), median(cpus), output};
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
    const auto ours = timeProcess(self, {QStringLiteral("--search-once"), path, query}, runs);
    std::optional<Timing> poppler;
    if (!pdftotext.isEmpty()) {
        poppler = timeProcess(QStringLiteral("/bin/sh"),
                              {QStringLiteral("-c"), QStringLiteral("\"$0\" \"$1\" - | grep -c -- \"$2\""), pdftotext, path,
                               query},
                              runs);
    }
    print(QStringLiteral("full-text search       ours %1, %2 hits | pdftotext | grep -c %3, %4 lines | ratio %5")
              .arg(figure(ours), ours ? ours->output : QStringLiteral("?"),
                   pdftotext.isEmpty() ? QStringLiteral("(pdftotext missing: install poppler-utils)") : figure(poppler),
                   poppler ? poppler->output : QStringLiteral("?"), ratio(ours, poppler)));

    const QStringList size{QString::number(kThumbnailWidth), QString::number(kThumbnailMinHeight),
                           QString::number(kThumbnailMaxHeight)};
    const auto helper = timeProcess(QStringLiteral(WRENLY_PDF_THUMBNAILER), QStringList{path} + size, runs);
    std::optional<Timing> toppm;
    if (!pdftoppm.isEmpty()) {
        toppm = timeProcess(pdftoppm,
                            {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                             QStringLiteral("-png"), QStringLiteral("-scale-to-x"), QString::number(pixels.width()),
                             QStringLiteral("-scale-to-y"), QString::number(pixels.height()), path,
                             dir.filePath(QStringLiteral("pdftoppm"))},
                            runs);
    }
    print(QStringLiteral("first-page thumbnail   ours %1 (%2x%3 PNG) | pdftoppm %4 | ratio %5")
              .arg(figure(helper))
              .arg(pixels.width())
              .arg(pixels.height())
              .arg(pdftoppm.isEmpty() ? QStringLiteral("(pdftoppm missing: install poppler-utils)") : figure(toppm),
                   ratio(helper, toppm)));
    const auto inApp = timeProcess(self, {QStringLiteral("--first-page-once"), path}, runs);
    print(QStringLiteral("first page in the app  ours %1 (open, size, draw; no PNG) | ratio to pdftoppm %2")
              .arg(figure(inApp), ratio(inApp, toppm)));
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
    if (argc == 3 && std::strcmp(argv[1], "--first-page-once") == 0) {
        QCoreApplication app(argc, argv);
        const QSize size = QCoro::waitFor(firstPageOnce(QFile::decodeName(argv[2])));
        std::printf("%dx%d\n", size.width(), size.height());
        return 0;
    }
    return compare(argc, argv);
}
