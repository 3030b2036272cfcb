/*
 * Draws covers through PopplerPdfEngine::firstPageThumbnail, which leaves the work to a helper
 * process, and checks how that process's output is read. The engine tests write a PDF into a
 * temporary directory, wait for the task through settle and look at either its value or its error.
 * The parser tests need no process: they hand bytes and a way of ending to
 * PdfThumbnailProcess::parseOutput. Running out of time while drawing still gives a value with the
 * page count, but running out of time while opening is an error.
 */
#include "test_registry.h"

#include "pdf_fixtures.h"

#include "core/pdf_engine/pdf_thumbnail_process.h"
#include "core/pdf_engine/poppler_pdf_engine.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <chrono>

using namespace wren;
using namespace wren::testing;

// Both types are used as data columns below, and QTest stores cells by their meta type.
Q_DECLARE_METATYPE(wren::PdfThumbnailProcess::Ending)
Q_DECLARE_METATYPE(std::optional<wren::PdfError::Kind>)

namespace {

// Processes whose parent is this one, by name.
QStringList childProcesses()
{
    QStringList children;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process can end between the listing and this open, and some directories in /proc are
        // not processes; both are skipped.
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // pid (name) state ppid ...: the name may hold blanks, so read after its closing parenthesis.
        const QByteArray line = stat.readAll();
        // The name may hold parentheses too, so the last one counts: in "42 (a) b) S 7" the name
        // is "a) b", and the rest splits into "S" and "7", with the parent at index 1. A child
        // that has ended but was not waited for is still listed.
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (rest.size() > 1 && rest[1] == self.toLatin1()) {
            children.append(QString::fromUtf8(line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1)));
        }
    }
    return children;
}

PdfThumbnailRequest cover(const QString &path)
{
    return PdfThumbnailRequest{path, 480, 160, 1080, std::nullopt};
}

} // namespace

class PdfThumbnailTest : public QObject
{
    Q_OBJECT

private:
    // Shared by the tests of this class and removed with it. Tests write their files before using
    // them, so their order doesn't matter, but nothing may create "none.pdf" or "missing-helper"
    // here.
    QTemporaryDir m_dir;

private Q_SLOTS:
    void drawsTheFirstPageInAHelper()
    {
        PopplerPdfEngine engine;
        const QString path = m_dir.filePath(QStringLiteral("text.pdf"));
        writeTextPdf(path);
        const auto thumbnail = QCoro::waitFor(settle(engine.firstPageThumbnail(cover(path))));
        QVERIFY(thumbnail.value);
        QCOMPARE(thumbnail.value->pageCount, 2);
        QVERIFY(!thumbnail.value->timedOut);
        // Data that is not a PNG gives a null image, which then fails the size check.
        const QImage image = QImage::fromData(thumbnail.value->png, "PNG");
        QCOMPARE(image.size(), QSize(480, 640));
        QVERIFY(inkPixels(image) > 0);
        // A point near the bottom left corner must be white paper. The mask drops the alpha byte,
        // so only the colour is compared.
        QCOMPARE(image.pixel(5, 635) & 0xFFFFFF, 0xFFFFFFu);
    }

    void refusesWhatItCannotOpen_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<PdfError::Kind>("kind");
        // The header alone makes it look like a PDF, so the failure comes from opening it, not
        // from a check of the first bytes.
        QTest::newRow("garbage after the header") << QByteArray("%PDF-1.4 garbage") << PdfError::Kind::damaged;
        QTest::newRow("password") << encryptedPdf("secret") << PdfError::Kind::passwordRequired;
    }

    void refusesWhatItCannotOpen()
    {
        QFETCH(QByteArray, content);
        QFETCH(PdfError::Kind, kind);
        PopplerPdfEngine engine;
        const QString path = m_dir.filePath(QStringLiteral("refused.pdf"));
        writeFile(path, content);
        // The error is an optional, so a call that succeeds fails this comparison too.
        QCOMPARE(QCoro::waitFor(settle(engine.firstPageThumbnail(cover(path)))).error, std::optional(kind));
        QCOMPARE(QCoro::waitFor(settle(engine.firstPageThumbnail(cover(m_dir.filePath(QStringLiteral("none.pdf"))))))
                     .error,
                 std::optional(PdfError::Kind::fileMissing));
    }

    void withoutTheHelperThereIsNoPicture()
    {
        // The first option is the helper's path and the second the time limit, left empty here. A
        // helper that can't be started is reported as renderFailed, not as a fault of the file,
        // which is a good one.
        PopplerPdfEngine engine(PopplerPdfEngine::Options{m_dir.filePath(QStringLiteral("missing-helper")), {}});
        const QString path = m_dir.filePath(QStringLiteral("text.pdf"));
        writeTextPdf(path);
        QCOMPARE(QCoro::waitFor(settle(engine.firstPageThumbnail(cover(path)))).error,
                 std::optional(PdfError::Kind::renderFailed));
    }

    // A file of a few kilobytes whose first page holds an 80,000 x 80,000
    // image: poppler would spend minutes on it and cannot be interrupted inside
    // it. The cover is given up at the time limit, the helper is gone, and the
    // page count is still known.
    void givesUpOnAPageThatWouldTakeMinutes()
    {
        const QString path = m_dir.filePath(QStringLiteral("huge-image.pdf"));
        writeFile(path, hugeImagePdf(80000));
        // Keeps the fixture honest: the cost must come from the image's dimensions, not from the
        // size of the file.
        QVERIFY(QFileInfo(path).size() < 20000);
        PopplerPdfEngine engine(PopplerPdfEngine::Options{{}, std::chrono::milliseconds(1000)});
        QElapsedTimer clock;
        clock.start();
        const auto thumbnail = QCoro::waitFor(settle(engine.firstPageThumbnail(cover(path))));
        QVERIFY(thumbnail.value);
        // Well above the limit of one second, to leave room for starting processes and reading the
        // page count on a slow machine, yet far below the minutes a full drawing would take.
        QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(thumbnail.value->pageCount, 1);
        // Giving up is a result, not an error: the page count is there, the flag is set and the
        // picture is empty.
        QVERIFY(thumbnail.value->timedOut);
        QVERIFY(thumbnail.value->png.isEmpty());
        QVERIFY2(childProcesses().isEmpty(), qPrintable(childProcesses().join(u',')));
    }

    void readsTheHelpersAnswer_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<PdfThumbnailProcess::Ending>("ending");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QByteArray>("png");
        QTest::addColumn<std::optional<PdfError::Kind>>("error");
        using Ending = PdfThumbnailProcess::Ending;
        // A cell must have exactly its column's type, so a bare std::nullopt would not do. The
        // rows with an error wrap it in std::optional for the same reason.
        const std::optional<PdfError::Kind> none;

        // The number after "png" is the count of bytes that follow the line break: four for
        // "PNG!".
        QTest::newRow("whole") << QByteArray("pages 3\npng 4\nPNG!") << Ending::finished << 3 << QByteArray("PNG!") << none;
        QTest::newRow("page without size") << QByteArray("pages 3\n") << Ending::finished << 3 << QByteArray() << none;
        // Nine bytes are announced and four arrive, so the picture is dropped whole. The page
        // count was already read, so even a crash is no error.
        QTest::newRow("cut short while writing") << QByteArray("pages 3\npng 9\nPNG!") << Ending::crashed << 3
                                                 << QByteArray() << none;
        QTest::newRow("stopped while drawing") << QByteArray("pages 7\n") << Ending::stopped << 7 << QByteArray() << none;
        QTest::newRow("error") << QByteArray("error 1\n") << Ending::finished << 0 << QByteArray()
                               << std::optional(PdfError::Kind::passwordRequired);
        // A number without a known meaning counts as a damaged file, even though the helper ended
        // normally.
        QTest::newRow("unknown error") << QByteArray("error 99\n") << Ending::finished << 0 << QByteArray()
                                       << std::optional(PdfError::Kind::damaged);
        // Without a page count, the way the helper ended decides: stopped means timedOut, crashed
        // means damaged.
        QTest::newRow("stopped while opening") << QByteArray() << Ending::stopped << 0 << QByteArray()
                                               << std::optional(PdfError::Kind::timedOut);
        QTest::newRow("died while opening") << QByteArray("pag") << Ending::crashed << 0 << QByteArray()
                                            << std::optional(PdfError::Kind::damaged);
        QTest::newRow("negative count") << QByteArray("pages -1\n") << Ending::finished << 0 << QByteArray()
                                        << std::optional(PdfError::Kind::damaged);
    }

    void readsTheHelpersAnswer()
    {
        QFETCH(QByteArray, output);
        QFETCH(PdfThumbnailProcess::Ending, ending);
        QFETCH(int, pages);
        QFETCH(QByteArray, png);
        QFETCH(std::optional<PdfError::Kind>, error);
        try {
            const PdfThumbnail thumbnail = PdfThumbnailProcess::parseOutput(output, ending);
            // Reached only if nothing was thrown, so a row that expects an error fails here.
            QVERIFY(!error);
            QCOMPARE(thumbnail.pageCount, pages);
            QCOMPARE(thumbnail.png, png);
            QCOMPARE(thumbnail.timedOut, ending == PdfThumbnailProcess::Ending::stopped);
        } catch (const PdfError &thrown) {
            // A throw in a row that expects none fails too, since the expected optional is then
            // empty.
            QCOMPARE(std::optional(thrown.kind()), error);
        }
    }
};

WRENLY_TEST(PdfThumbnailTest)
#include "pdf_thumbnail_test.moc"
