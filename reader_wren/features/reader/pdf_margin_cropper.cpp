/*
 * Finds one crop for a whole PDF by rendering a few sample pages small and uniting the areas that
 * hold anything darker than near-white. detectForDocument() picks the pages, has each rendered and
 * measured, and lets finalize() decide whether the crop is worth using. Results, including "keep
 * the full page", are remembered per file path. That cache has no lock, so detection has to be run
 * from a single thread.
 */
#include "pdf_margin_cropper.h"

#include <QHash>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <exception>

namespace wren {

namespace {

constexpr double kRenderWidth = 180;
constexpr int kMinWidth = 64;
constexpr int kMaxWidth = 240;
constexpr int kMinHeight = 64;
constexpr int kMaxHeight = 360;
// A pixel is background when red, green and blue are all at least this value.
constexpr int kBackgroundLevel = 242;
constexpr double kPadding = 0.025;
constexpr double kNothingToGain = 0.94;
constexpr double kMinCropWidth = 0.45;
constexpr double kMinCropHeight = 0.35;

// Keyed by the document's file path; lives as long as the process.
QHash<QString, PdfRect> &cache()
{
    static QHash<QString, PdfRect> results;
    return results;
}

// Clamping happens while the value is still a double, so a huge one cannot overflow the conversion
// to int.
int clampedRound(double value, int low, int high)
{
    return int(std::clamp(std::round(value), double(low), double(high)));
}

PdfRect unite(const PdfRect &a, const PdfRect &b)
{
    return PdfRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                   std::max(a.bottom, b.bottom)};
}

QCoro::Task<std::optional<PdfRect>> detectSinglePage(std::shared_ptr<PdfDocument> document, int pageIndex)
{
    const QSizeF pageSize = co_await document->pageSize(pageIndex);
    const QSize pixels = PdfMarginCropper::renderSize(pageSize);
    // A page without a usable size adds nothing to the crop but does not count as a failure,
    // unlike an exception from the render.
    if (pixels.isEmpty()) {
        co_return std::nullopt;
    }
    const QImage rendered = co_await document->render(PdfRenderRequest::fitting(pageIndex, pageSize, pixels));
    if (rendered.isNull()) {
        co_return std::nullopt;
    }
    // This format stores R, G, B, A as single bytes in that order, and at four bytes per pixel its
    // rows have no padding, so the buffer can be walked straight through. The span below points
    // into this image, which therefore has to stay alive during the call.
    const QImage image = rendered.convertToFormat(QImage::Format_RGBA8888);
    co_return PdfMarginCropper::computeNormalizedContentBounds(
        std::span<const uchar>(image.constBits(), std::size_t(image.sizeInBytes())), image.width(), image.height());
}

} // namespace

// Page numbers are 1-based and the current page comes first; one outside the document is ignored.
// Ten pages with page 4 open give 4, 2, 5, 8, while a single-page document gives just 1.
std::vector<int> PdfMarginCropper::samplePages(int pageCount, int currentPage)
{
    std::vector<int> pages;
    if (pageCount <= 0) {
        return pages;
    }
    const auto add = [&pages](int page) {
        if (std::find(pages.begin(), pages.end(), page) == pages.end()) {
            pages.push_back(page);
        }
    };
    if (currentPage >= 1 && currentPage <= pageCount) {
        add(currentPage);
    }
    for (const double share : {0.15, 0.5, 0.75}) {
        // std::round takes halves away from zero: 1.5 gives 2.
        add(clampedRound(share * pageCount, 1, pageCount));
    }
    return pages;
}

QSize PdfMarginCropper::renderSize(QSizeF pageSize)
{
    const double width = pageSize.width();
    const double height = pageSize.height();
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) {
        return {};
    }
    // A page of 612 by 792 becomes 180 by 233. A very tall page is held at 360 and loses its
    // proportions, which the result tolerates because each side is measured as a fraction of
    // itself.
    return QSize(clampedRound(width * kRenderWidth / width, kMinWidth, kMaxWidth),
                 clampedRound(height * kRenderWidth / width, kMinHeight, kMaxHeight));
}

std::optional<PdfRect> PdfMarginCropper::computeNormalizedContentBounds(std::span<const uchar> pixels, int width,
                                                                        int height)
{
    // The size is computed in 64 bits and compared with the buffer first, because the loop below
    // reads four bytes per pixel without further checks.
    if (width <= 0 || height <= 0 || qint64(pixels.size()) < qint64(width) * height * 4) {
        return std::nullopt;
    }
    // The limits start inside out, so the first content pixel sets all four; a maxRow still at -1
    // means the page is blank.
    int minColumn = width;
    int maxColumn = -1;
    int minRow = height;
    int maxRow = -1;
    const uchar *pixel = pixels.data();
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column, pixel += 4) {
            // One darker channel is enough, so pure yellow counts as content although its red and
            // green are full. Alpha is not looked at.
            if (pixel[0] < kBackgroundLevel || pixel[1] < kBackgroundLevel || pixel[2] < kBackgroundLevel) {
                minColumn = std::min(minColumn, column);
                maxColumn = std::max(maxColumn, column);
                minRow = std::min(minRow, row);
                maxRow = row;
            }
        }
    }
    if (maxRow < 0) {
        return std::nullopt;
    }
    // The +1 takes the far edge of the last content pixel. With 200 columns and content in 20 to
    // 179, left is 0.1 - 0.025 = 0.075 and right is 0.9 + 0.025 = 0.925.
    const PdfRect box{std::max(0.0, double(minColumn) / width - kPadding),
                      std::max(0.0, double(minRow) / height - kPadding),
                      std::min(1.0, double(maxColumn + 1) / width + kPadding),
                      std::min(1.0, double(maxRow + 1) / height + kPadding)};
    return box.isDegenerate() ? std::nullopt : std::optional(box);
}

PdfRect PdfMarginCropper::finalize(const std::optional<PdfRect> &joined)
{
    if (!joined) {
        return kFullPage;
    }
    // Both sides must be nearly full to give up the crop; a box 0.95 wide and 0.8 high is still
    // used.
    if (joined->width() >= kNothingToGain && joined->height() >= kNothingToGain) {
        return kFullPage;
    }
    // One side that is too small is enough to reject the box, so a few short lines on the sampled
    // pages do not become the crop for the whole document.
    if (joined->width() < kMinCropWidth || joined->height() < kMinCropHeight) {
        return kFullPage;
    }
    return *joined;
}

QCoro::Task<PdfRect> PdfMarginCropper::detectForDocument(std::shared_ptr<PdfDocument> document, int currentPage)
{
    const QString source = document->filePath();
    if (const auto known = cache().constFind(source); known != cache().constEnd()) {
        co_return *known;
    }
    const int pageCount = document->pageCount();
    if (pageCount <= 0) {
        co_return kFullPage;
    }
    std::optional<PdfRect> joined;
    // Samples are numbered from 1 and the document from 0, hence the page - 1 below. They are
    // rendered one after another.
    for (const int page : samplePages(pageCount, currentPage)) {
        std::optional<PdfRect> box;
        try {
            box = co_await detectSinglePage(document, page - 1);
        } catch (const std::exception &) {
            // A crop guessed without this page could cut into it: the page stays
            // whole, and nothing is remembered so that a later request tries again.
            co_return kFullPage;
        }
        // A blank page leaves the union as it is. If all samples are blank, finalize() receives
        // nothing and returns the full page.
        if (box) {
            joined = joined ? unite(*joined, *box) : *box;
        }
    }
    const PdfRect result = finalize(joined);
    // Reached only when no sample threw. The entry is keyed by path alone, so later calls get this
    // crop whatever their current page is.
    cache().insert(source, result);
    co_return result;
}

} // namespace wren
