// PDF position strings: stored, synchronised between devices and compared as
// text, so what the reader writes must read back to the same string.
#include "fuzz_support.h"

#include "features/reader/pdf_locator.h"

#include <cmath>

using wren::PdfLocator;
using wren::PdfRect;

namespace {

bool inUnit(double value)
{
    return value >= 0.0 && value <= 1.0 && !std::signbit(value);
}

// What a rectangle reads back as once written with four decimals.
PdfRect asWritten(const PdfRect &rect)
{
    const auto written = [](double value) { return QString::number(value, 'f', 4).toDouble(); };
    return {written(rect.left), written(rect.top), written(rect.right), written(rect.bottom)};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = wrenly::fuzz::text(data, size);
    const std::optional<int> page = PdfLocator::parsePage(input);
    const std::vector<PdfRect> rects = PdfLocator::parseRects(input);
    FUZZ_CHECK(!page || *page >= 1);
    for (const PdfRect &rect : rects) {
        FUZZ_CHECK(inUnit(rect.left) && inUnit(rect.top) && inUnit(rect.right) && inUnit(rect.bottom));
        FUZZ_CHECK(rect.left <= rect.right && rect.top <= rect.bottom);
    }
    if (!page) {
        return 0;
    }

    // A string the reader writes reads back to its page and rectangles, and
    // writing those again gives the same text. Rectangles that four decimals
    // flatten are left out: reading drops empty rectangles by design.
    std::vector<PdfRect> kept;
    for (const PdfRect &rect : rects) {
        if (!asWritten(rect).isDegenerate()) {
            kept.push_back(rect);
        }
    }
    const QString written = PdfLocator::encodeHighlight(*page, kept);
    FUZZ_CHECK(PdfLocator::parsePage(written) == page);
    const std::vector<PdfRect> reread = PdfLocator::parseRects(written);
    FUZZ_CHECK(reread.size() == kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        FUZZ_CHECK(reread[i] == asWritten(kept[i]));
    }
    FUZZ_CHECK(PdfLocator::encodeHighlight(*page, reread) == written);
    FUZZ_CHECK(PdfLocator::encodePage(*page) == PdfLocator::encodeHighlight(*page, {}));
    FUZZ_CHECK(!written.contains(QStringLiteral("-0.0000")));
    return 0;
}
