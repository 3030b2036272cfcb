#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <atomic>
#include <memory>

class PDFDoc;
class SplashOutputDev;

namespace wren {

// Draws the pages of one document through one output device that lives as
// long as the renderer: a face the document uses is read into FreeType once,
// not once per page, and the glyphs drawn on one page come from the cache on
// the next. One thread at a time.
class PopplerPageRenderer
{
public:
    explicit PopplerPageRenderer(PDFDoc &document);
    ~PopplerPageRenderer();

    PopplerPageRenderer(const PopplerPageRenderer &) = delete;
    PopplerPageRenderer &operator=(const PopplerPageRenderer &) = delete;

    // `pixels` of the page drawn at the given resolution on `background`, the
    // page's rotation applied. Throws PdfError: pageOutOfRange, renderFailed,
    // and closed once `stop` is raised.
    QImage render(int pageIndex, double dpiX, double dpiY, const QRect &pixels, const QColor &background,
                  const std::atomic_bool &stop);

private:
    void usePaper(const QColor &background);

    PDFDoc &m_document;
    std::unique_ptr<SplashOutputDev> m_device;
    QColor m_paper;
};

} // namespace wren
