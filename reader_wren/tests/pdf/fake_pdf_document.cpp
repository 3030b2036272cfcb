/*
 * Serves a PDF document from lists in memory, so that a test can steer sizes, texts, failures and
 * timing without a real file. Page calls go through sizeOf, whose range check throws for a bad
 * index; text calls also go through textOf, which records the load and raises the planned failure.
 * What is thrown inside a coroutine reaches the caller when it awaits the task.
 */
#include "fake_pdf_document.h"

#include "core/pdf_engine/pdf_error.h"

namespace wren::testing {

FakePdfDocument::FakePdfDocument(QString filePath, int pageCount)
    : m_filePath(std::move(filePath))
    , m_pageCount(pageCount)
{
}

QSizeF FakePdfDocument::sizeOf(int pageIndex) const
{
    if (pageIndex < 0 || pageIndex >= m_pageCount) {
        throw PdfError(PdfError::Kind::pageOutOfRange);
    }
    // Negative indexes are already refused, so the cast cannot wrap.
    return std::size_t(pageIndex) < sizes.size() ? sizes[std::size_t(pageIndex)] : QSizeF(600, 800);
}

QString FakePdfDocument::textOf(int pageIndex)
{
    // Called for its range check alone: a bad index throws before the load is recorded.
    sizeOf(pageIndex);
    textLoads.push_back(pageIndex);
    if (onTextLoad) {
        onTextLoad(pageIndex);
    }
    // A failing page has by now been recorded and has run onTextLoad.
    if (failingPages.count(pageIndex)) {
        throw PdfError(PdfError::Kind::damaged);
    }
    return std::size_t(pageIndex) < texts.size() ? texts[std::size_t(pageIndex)] : QString();
}

QCoro::Task<QSizeF> FakePdfDocument::pageSize(int pageIndex)
{
    if (hold) {
        co_await hold->pass();
    }
    co_return sizeOf(pageIndex);
}

QCoro::Task<QImage> FakePdfDocument::render(PdfRenderRequest request)
{
    // Worked out first, so an out-of-range page throws before it is recorded.
    const QRect pixels = request.pixelRect(sizeOf(request.pageIndex));
    renders.push_back(request);
    if (failingPages.count(request.pageIndex)) {
        throw PdfError(PdfError::Kind::renderFailed);
    }
    QImage image(pixels.size(), QImage::Format_ARGB32);
    image.fill(request.background);
    if (painter) {
        painter(image, request.pageIndex);
    }
    co_return image;
}

QCoro::Task<PdfPageText> FakePdfDocument::pageText(int pageIndex)
{
    if (hold) {
        co_await hold->pass();
    }
    PdfPageText text;
    text.text = textOf(pageIndex);
    if (std::size_t(pageIndex) < boxes.size()) {
        text.charBoxes = boxes[std::size_t(pageIndex)];
    }
    // Keeps one box per code unit: a text of 4 units with 2 boxes gets 2 zero boxes, and surplus
    // boxes are cut.
    text.charBoxes.resize(std::size_t(text.text.size()));
    text.pageSize = sizeOf(pageIndex);
    co_return text;
}

QCoro::Task<QString> FakePdfDocument::plainText(int pageIndex)
{
    co_return textOf(pageIndex);
}

QCoro::Task<std::vector<PdfOutlineItem>> FakePdfDocument::outline()
{
    if (hold) {
        co_await hold->pass();
    }
    co_return outlineItems;
}

} // namespace wren::testing
