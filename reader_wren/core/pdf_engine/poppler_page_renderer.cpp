/*
 * Draws slices of a document's pages into QImages through one Splash device, which the constructor
 * builds and binds to the document. Each render checks the page index, brings the device's paper
 * colour up to date, lets poppler draw, then takes the finished bitmap from the device and passes
 * its pixels on without copying. The stop flag is polled while poppler draws and read again
 * afterwards, so an interrupted page ends in an exception, not an image.
 */
#include "poppler_page_renderer.h"

#include "pdf_error.h"

#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <goo/gmem.h>
#include <splash/SplashBitmap.h>

namespace wren {

namespace {

bool shouldAbort(void *stopFlag)
{
    return static_cast<const std::atomic_bool *>(stopFlag)->load();
}

// The paper is given in the bitmap's own byte order: blue, green, red.
void toSplash(const QColor &color, SplashColor out)
{
    out[0] = static_cast<unsigned char>(color.blue());
    out[1] = static_cast<unsigned char>(color.green());
    out[2] = static_cast<unsigned char>(color.red());
    out[3] = 255;
}

} // namespace

PopplerPageRenderer::PopplerPageRenderer(PDFDoc &document)
    : m_document(document)
    , m_paper(Qt::white)
{
    SplashColor paper;
    toSplash(m_paper, paper);
    // Rows are padded to 4 bytes and run top-down, the layout QImage expects of a 32-bit image.
    m_device = std::make_unique<SplashOutputDev>(splashModeXBGR8, 4, false, paper, true, splashThinLineDefault, false);
    // Read when the font engine is made, at the start of the document.
    m_device->setFontAntialias(true);
    m_device->setVectorAntialias(true);
    m_device->setFreeTypeHinting(false, false);
    m_device->startDoc(&m_document);
}

PopplerPageRenderer::~PopplerPageRenderer() = default;

void PopplerPageRenderer::usePaper(const QColor &background)
{
    // m_paper mirrors the device's paper; both start white, so a first page on white changes
    // nothing.
    if (background == m_paper) {
        return;
    }
    SplashColor paper;
    toSplash(background, paper);
    m_device->setPaperColor(paper);
    m_paper = background;
}

QImage PopplerPageRenderer::render(int pageIndex, double dpiX, double dpiY, const QRect &pixels,
                                   const QColor &background, const std::atomic_bool &stop)
{
    if (pageIndex < 0 || pageIndex >= m_document.getNumPages()) {
        throw PdfError(PdfError::Kind::pageOutOfRange);
    }
    usePaper(background);
    // Poppler counts pages from 1, so index 0 is drawn as page 1.
    m_document.displayPageSlice(m_device.get(), pageIndex + 1, dpiX, dpiY, 0, false, true, false, pixels.x(),
                                pixels.y(), pixels.width(), pixels.height(), &shouldAbort,
                                const_cast<std::atomic_bool *>(&stop));
    if (stop) {
        throw PdfError(PdfError::Kind::closed);
    }
    // The device starts the next page on a bitmap of its own.
    const std::unique_ptr<SplashBitmap> bitmap(m_device->takeBitmap());
    if (!bitmap || bitmap->getMode() != splashModeXBGR8 || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0
        || !bitmap->getDataPtr()) {
        throw PdfError(PdfError::Kind::renderFailed);
    }
    const int width = bitmap->getWidth();
    const int height = bitmap->getHeight();
    const int rowSize = bitmap->getRowSize();
    // Takes the pixels out of the bitmap, whose destructor then no longer frees them; the image's
    // cleanup function does, with the gfree that matches poppler's allocation.
    unsigned char *data = bitmap->takeData();
    return QImage(data, width, height, rowSize, QImage::Format_RGB32, [](void *taken) { gfree(taken); }, data);
}

} // namespace wren
