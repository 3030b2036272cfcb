// Times the PDF engine on a generated book: opening, rendering every page at
// the scale of a reading view and reading every page's text. Prints pages per
// second; asserts nothing.
#include "features/reader/pdf_engine/poppler_pdf_engine.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kPages = 60;

void writeBook(const QString &path)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(11);
    painter.setFont(font);
    for (int page = 0; page < kPages; ++page) {
        if (page > 0) {
            writer.newPage();
        }
        for (int line = 0; line < 60; ++line) {
            painter.drawText(QPointF(50, 60 + line * 12),
                             QStringLiteral("Page %1, line %2: the quick brown fox jumps over the lazy dog again.")
                                 .arg(page + 1)
                                 .arg(line + 1));
        }
    }
}

QCoro::Task<> run(QString path)
{
    wren::PopplerPdfEngine engine;
    QElapsedTimer timer;
    timer.start();
    const auto document = co_await engine.open(path);
    std::printf("open: %lld ms for %d pages\n", timer.elapsed(), document->pageCount());

    timer.restart();
    for (int i = 0; i < document->pageCount(); ++i) {
        co_await document->render(wren::PdfRenderRequest::atScale(i, 2.0));
    }
    const double renderSeconds = timer.elapsed() / 1000.0;
    std::printf("render at 2x: %.1f pages/s\n", document->pageCount() / renderSeconds);

    timer.restart();
    qsizetype characters = 0;
    for (int i = 0; i < document->pageCount(); ++i) {
        const wren::PdfPageText text = co_await document->pageText(i);
        characters += text.text.size();
    }
    const double textSeconds = timer.elapsed() / 1000.0;
    std::printf("page text: %.1f pages/s (%lld characters)\n", document->pageCount() / textSeconds,
                static_cast<long long>(characters));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.pdf"));
    writeBook(path);
    QCoro::waitFor(run(path));
    return 0;
}
