// Times the intake of 200 generated EPUBs and 50 generated PDFs: the format
// check, the metadata read and the cover written into a temporary data folder.
// Prints books per second.

#include "features/library/book_files.h"
#include "features/library/book_repository.h"
#include "features/library/books_storage.h"
#include "features/library/epub_metadata_parser.h"
#include "features/library/highlight_repository.h"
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
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextStream>

#include <quazip.h>
#include <quazipfile.h>

using namespace wren;

namespace {

constexpr int kEpubs = 200;
constexpr int kPdfs = 50;

QByteArray coverImage(int index)
{
    QImage image(300, 400, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(index % 360, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

void writeEpub(const QString &path, int index)
{
    const QString opf = QStringLiteral(
        "<?xml version='1.0' encoding='utf-8'?><package version='3.0' xmlns='http://www.idpf.org/2007/opf'>"
        "<metadata xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title>书 %1</dc:title><dc:creator>作者 %1</dc:creator>"
        "</metadata><manifest><item id='c' properties='cover-image' href=\"images/cover.jpg\" media-type='image/jpeg'/>"
        "<item id='t' href='text.xhtml' media-type='application/xhtml+xml'/></manifest><spine><itemref idref='t'/></spine></package>")
                            .arg(index);
    const QByteArray chapter = QByteArray("<html><body>") + QByteArray(20000, 'x') + "</body></html>";
    const std::vector<std::pair<QString, QByteArray>> entries{
        {QStringLiteral("mimetype"), "application/epub+zip"},
        {QStringLiteral("META-INF/container.xml"),
         "<container><rootfiles><rootfile full-path=\"OEBPS/content.opf\"/></rootfiles></container>"},
        {QStringLiteral("OEBPS/content.opf"), opf.toUtf8()},
        {QStringLiteral("OEBPS/text.xhtml"), chapter},
        {QStringLiteral("OEBPS/images/cover.jpg"), coverImage(index)},
    };
    QuaZip zip(path);
    zip.open(QuaZip::mdCreate);
    for (const auto &[name, bytes] : entries) {
        QuaZipFile file(&zip);
        file.open(QIODevice::WriteOnly, QuaZipNewInfo(name));
        file.write(bytes);
        file.close();
    }
    zip.close();
}

void writePdf(const QString &path, int index)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A5));
    QPainter painter(&writer);
    for (int page = 0; page < 5; ++page) {
        if (page > 0) {
            writer.newPage();
        }
        painter.drawText(QPointF(200, 400), QStringLiteral("Book %1 page %2").arg(index).arg(page + 1));
        painter.fillRect(QRectF(200, 800, 1500, 1500), QColor::fromHsv(index % 360, 150, 180));
    }
}

QCoro::Task<int> intake(BookRepository &repository, const QStringList &files)
{
    int accepted = 0;
    for (int i = 0; i < files.size(); ++i) {
        const QString &file = files[i];
        const BookFormat format = bookFormatFromPath(file);
        const bool valid = format == BookFormat::pdf ? PdfMetadataParser::isValidPdfFile(file)
                                                     : EpubMetadataParser::isValidEpubFile(file);
        if (!valid) {
            continue;
        }
        const ExtractedBookInfo info = co_await repository.extractInfo(QString::number(i), file, format);
        accepted += info.coverPath ? 1 : 0;
    }
    co_return accepted;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir root;
    const morvik::DataFolders folders = morvik::DataFolders::underRoot(root.path());
    morvik::UnifiedLog::configure(folders);
    const QString sources = root.filePath(QStringLiteral("sources"));
    QDir().mkpath(sources);

    QStringList files;
    for (int i = 0; i < kEpubs; ++i) {
        files.append(QDir(sources).filePath(QStringLiteral("%1.epub").arg(i)));
        writeEpub(files.last(), i);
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
    QCoro::waitFor(fonts.prepare());
    BookRepository repository(LibraryContext{storage, highlights, engine, fonts, morvik::Clock::system(),
                                             AppStoragePaths::resolveDataDirectory(folders), folders});

    QElapsedTimer timer;
    timer.start();
    const int withCover = QCoro::waitFor(intake(repository, files));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    QTextStream(stdout) << "intake: " << files.size() << " books (" << kEpubs << " EPUB, " << kPdfs << " PDF), "
                        << withCover << " covers, " << QString::number(seconds, 'f', 2) << " s, "
                        << QString::number(files.size() / seconds, 'f', 1) << " books/s\n";
    return withCover == files.size() ? 0 : 1;
}
