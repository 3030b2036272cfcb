// Times the whole import of 200 generated EPUBs with photographic covers of a
// real book's size and 50 generated PDFs, one after another as a user's picks
// arrive: the check, the metadata, the cover, the copy into the library and the
// save of the book list. Then the same files are handed to the bookshelf as the
// desktop hands them over (a private copy each, the format check, the import,
// the copy deleted) into a second library. Prints the time and books per
// second of each and the peak memory.

#include "features/library/book_files.h"
#include "features/library/book_importer.h"
#include "features/library/book_repository.h"
#include "features/library/books_storage.h"
#include "features/library/epub_metadata_parser.h"
#include "features/library/highlight_repository.h"
#include "features/library/incoming_file_service.h"
#include "features/library/screens/library_services.h"
#include "features/library/screens/library_view_model.h"
#include "features/library/pdf_metadata_parser.h"
#include "features/reader/pdf_cjk_font_manager.h"
#include "core/pdf_engine/poppler_pdf_engine.h"

#include "core/database/app_database.h"
#include "core/platform/app_storage_paths.h"
#include "log/unified_log.h"
#include "platform/preferences.h"

#include <QCoro/QCoroTask>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextStream>

#include <quazip.h>
#include <quazipfile.h>

#include <algorithm>
#include <vector>

using namespace wren;

namespace {

constexpr int kEpubs = 200;
constexpr int kPdfs = 50;

// A cover the size of a shop's: 1600 x 2400 pixels of soft gradients and grain,
// which compresses like a photograph (several hundred kilobytes as JPEG).
QByteArray coverImage(int index)
{
    // Draws from the index alone, so each run gets the same pictures and its times can be
    // compared.
    QImage image(1600, 2400, QImage::Format_RGB32);
    // The state of this xorshift generator must not be 0, or it would stay 0 and the grain would
    // vanish; the constant keeps the small indexes used here away from that.
    quint32 noise = 2463534242u + quint32(index);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            // The low five bits give 0 to 31, so the grain runs from -16 to 15.
            const int grain = int(noise & 31) - 16;
            // At x = 800 red is 800 * 255 / 1600 = 127, and a grain of -16 makes it 111. The clamp
            // matters at the edges: at x = 0 the same grain would give -16, which qRgb would wrap
            // round to a bright 240.
            line[x] = qRgb(std::clamp((x * 255) / 1600 + grain, 0, 255), std::clamp((y * 255) / 2400 + grain, 0, 255),
                           std::clamp((index * 37) % 256 + grain, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

// The highest resident memory of the process since it started, as Linux reports it, or -1 when the
// line is missing.
qint64 peakMemoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            // "VmHWM:" is six characters long; of the trimmed rest, such as "204800 kB", the part
            // before the space is the number.
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

void writeEpub(const QString &path, int index, const QByteArray &cover)
{
    // The paths have to agree with the entries below: container.xml leads to OEBPS/content.opf,
    // and its href images/cover.jpg is relative to that folder, so the picture must lie at
    // OEBPS/images/cover.jpg.
    const QString opf = QStringLiteral(
        "<?xml version='1.0' encoding='utf-8'?><package version='3.0' xmlns='http://www.idpf.org/2007/opf'>"
        "<metadata xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title>书 %1</dc:title><dc:creator>作者 %1</dc:creator>"
        "</metadata><manifest><item id='c' properties='cover-image' href=\"images/cover.jpg\" media-type='image/jpeg'/>"
        "<item id='t' href='text.xhtml' media-type='application/xhtml+xml'/></manifest><spine><itemref idref='t'/></spine></package>")
                            .arg(index);
    // 20,000 equal letters compress to almost nothing, so the cover makes up nearly the whole size
    // of the file.
    const QByteArray chapter = QByteArray("<html><body>") + QByteArray(20000, 'x') + "</body></html>";
    // The order is kept in the archive, and EPUB wants mimetype as the first entry.
    const std::vector<std::pair<QString, QByteArray>> entries{
        {QStringLiteral("mimetype"), "application/epub+zip"},
        {QStringLiteral("META-INF/container.xml"),
         "<container><rootfiles><rootfile full-path=\"OEBPS/content.opf\"/></rootfiles></container>"},
        {QStringLiteral("OEBPS/content.opf"), opf.toUtf8()},
        {QStringLiteral("OEBPS/text.xhtml"), chapter},
        {QStringLiteral("OEBPS/images/cover.jpg"), cover},
    };
    QuaZip zip(path);
    zip.open(QuaZip::mdCreate);
    for (const auto &[name, bytes] : entries) {
        QuaZipFile file(&zip);
        file.open(QIODevice::WriteOnly, QuaZipNewInfo(name));
        file.write(bytes);
        // An archive takes one entry at a time, so each is closed before the next is opened.
        file.close();
    }
    // Closing writes the archive's directory, without which the entries could not be found.
    zip.close();
}

void writePdf(const QString &path, int index)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A5));
    // Declared after the writer and so destroyed before it: the painter ends first, which
    // completes the PDF by the time this function returns.
    QPainter painter(&writer);
    for (int page = 0; page < 5; ++page) {
        // The writer begins with a page of its own, so only pages two to five need a new one.
        if (page > 0) {
            writer.newPage();
        }
        painter.drawText(QPointF(200, 400), QStringLiteral("Book %1 page %2").arg(index).arg(page + 1));
        painter.fillRect(QRectF(200, 800, 1500, 1500), QColor::fromHsv(index % 360, 150, 180));
    }
}

// Waits for each import before it starts the next, so nothing overlaps. Both parameters are
// references and must live until the task is done; main sees to that by waiting for it. Returns
// how many of the books got a cover.
QCoro::Task<int> importAll(BookImporter &importer, const QStringList &files)
{
    int withCover = 0;
    for (const QString &file : files) {
        const Book book = co_await importer.importBook(file);
        withCover += book.coverPath ? 1 : 0;
    }
    co_return withCover;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before the application object, which picks its platform when it is
    // constructed. Offscreen lets the benchmark run without a display, while painting and fonts
    // still work.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir root;
    const morvik::DataFolders folders = morvik::DataFolders::underRoot(root.path());
    morvik::UnifiedLog::configure(folders);
    const QString sources = root.filePath(QStringLiteral("sources"));
    QDir().mkpath(sources);

    // A few distinct photographs serve all the books: making 200 would take
    // longer than importing them.
    std::vector<QByteArray> covers;
    for (int i = 0; i < 8; ++i) {
        covers.push_back(coverImage(i));
    }
    QStringList files;
    for (int i = 0; i < kEpubs; ++i) {
        files.append(QDir(sources).filePath(QStringLiteral("%1.epub").arg(i)));
        // The eight covers are dealt out in turn: book 9 gets cover 1.
        writeEpub(files.last(), i, covers[size_t(i) % covers.size()]);
    }
    for (int i = 0; i < kPdfs; ++i) {
        files.append(QDir(sources).filePath(QStringLiteral("%1.pdf").arg(i)));
        writePdf(files.last(), i);
    }

    morvik::Preferences preferences(root.filePath(QStringLiteral("prefs.json")));
    BooksStorage storage(preferences);
    std::shared_ptr<AppDatabase> database = AppDatabase::inDataFolder(folders);
    HighlightRepository highlights(*database);
    PopplerPdfEngine engine;
    PdfCjkFontManager fonts(folders);
    // Fonts are made ready before the timer starts, so their preparation is not counted as import
    // time.
    QCoro::waitFor(fonts.prepare());
    BookRepository repository(LibraryContext{storage, highlights, engine, fonts, morvik::Clock::system(),
                                             AppStoragePaths::resolveDataDirectory(folders), folders});

    BookImporter importer(repository);

    QElapsedTimer timer;
    // Everything up to here, above all making the source files, stays out of the measured time.
    timer.start();
    const int withCover = QCoro::waitFor(importAll(importer, files));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    // The cover size printed is that of the first picture only; the others differ a little.
    QTextStream(stdout) << "import: " << files.size() << " books (" << kEpubs << " EPUB with " << covers.front().size() / 1024
                        << " KiB covers, " << kPdfs << " PDF), " << withCover << " covers, " << QString::number(seconds, 'f', 2)
                        << " s, " << QString::number(files.size() / seconds, 'f', 1) << " books/s\n";

    // A separate root gives the second library its own book files, so the same sources can be
    // imported again.
    const morvik::DataFolders shelfFolders = morvik::DataFolders::underRoot(root.filePath(QStringLiteral("shelf")));
    // A book list of its own: the list's file lies beside the preferences.
    QDir().mkpath(root.filePath(QStringLiteral("shelf")));
    morvik::Preferences shelfPreferences(root.filePath(QStringLiteral("shelf/prefs.json")));
    BooksStorage shelfStorage(shelfPreferences);
    // Only the book list and the folders are new; the highlight database, PDF engine and fonts are
    // shared with the first library and are already warm.
    LibraryServices shelfServices(LibraryContext{shelfStorage, highlights, engine, fonts, morvik::Clock::system(),
                                                 AppStoragePaths::resolveDataDirectory(shelfFolders), shelfFolders});
    IncomingFileService incoming(shelfFolders);
    shelfServices.setIncoming(&incoming);
    LibraryViewModel shelf;
    shelf.setLibrary(&shelfServices);
    // Restarted before the files are received, so handing them over is part of the time as well as
    // the import.
    timer.restart();
    incoming.receive(files);
    QCoro::waitFor(shelf.handleIncomingFiles());
    const double shelfSeconds = double(timer.nsecsElapsed()) / 1e9;
    // Counts what the book list really holds, so a file that did not make it onto the shelf lowers
    // both the count and the rate.
    const qsizetype onShelf = shelfStorage.books().size();
    QTextStream(stdout) << "shelf import: " << onShelf << " of " << files.size() << " books handed over, "
                        << QString::number(shelfSeconds, 'f', 2) << " s, "
                        << QString::number(onShelf / shelfSeconds, 'f', 1) << " books/s\n";
    // The peak covers the whole process, including the making of the covers and source files, not
    // just the two imports.
    QTextStream(stdout) << "peak memory " << peakMemoryKiB() / 1024 << " MiB\n";
    // Succeeds only when all 250 files, the PDFs too, got a cover in the first import and all 250
    // reached the shelf, so a fast but incomplete run ends with 1.
    return withCover == files.size() && onShelf == files.size() ? 0 : 1;
}
