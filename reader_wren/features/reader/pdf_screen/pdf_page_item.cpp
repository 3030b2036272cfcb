/*
 * Paints one PDF page from two cached images: the page as the engine drew it, and that page after
 * the skin's colours were applied. A new document, page number or size starts a timer, which
 * starts a detached render; its result passes through compose, and paint stretches the composed
 * image over the item. A skin change reruns compose on the image already held, without a new
 * render. The generation counter drops results of renders that a later one has replaced, and the
 * document serial tells whether the held image belongs to the open document.
 */
#include "pdf_page_item.h"

#include "features/reader/pdf_highlight_painter.h"
#include "pdf_reader_view_model.h"
#include "pdf_skin_filter.h"
#include "utils/detached_task.h"

#include <QPainter>
#include <QQuickWindow>

#include <cmath>

namespace wren {

namespace {

const QString kPdfPageTag = QStringLiteral("PdfPage");

QList<PdfRect> toList(const std::vector<PdfRect> &rects)
{
    return QList<PdfRect>(rects.begin(), rects.end());
}

// Draws on the worker of the document and hands the image back here; the
// item may be gone by then. The document is let go before the wait, so this
// task never becomes the one that closes it.
QCoro::Task<> renderInto(QPointer<PdfPageItem> item, std::shared_ptr<PdfDocument> document, int pageIndex,
                         QSize pixels, std::function<void(QImage)> done)
{
    QImage image;
    try {
        QCoro::Task<QSizeF> sizing = document->pageSize(pageIndex);
        const QSizeF pageSize = co_await std::move(sizing);
        if (!item || pageSize.isEmpty()) {
            // Dropping the last reference can wait for the document's worker, so this early exit
            // hands it to the thread pool too.
            PdfReaderViewModel::releaseOffThread(std::move(document));
            co_return;
        }
        const PdfRenderRequest request = PdfRenderRequest::fitting(pageIndex, pageSize, pixels);
        QCoro::Task<QImage> rendering = document->render(request);
        // A QCoro task starts running when it is created, so the request is already made when this
        // reference goes.
        PdfReaderViewModel::releaseOffThread(std::move(document));
        image = co_await std::move(rendering);
    } catch (const std::exception &) {
        // After a failure done is not called and the item keeps the image it had.
        co_return;
    }
    if (item) {
        done(std::move(image));
    }
}

} // namespace

PdfPageItem::PdfPageItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    m_renderTimer.setSingleShot(true);
    connect(&m_renderTimer, &QTimer::timeout, this, &PdfPageItem::render);
    setOpaquePainting(false);
}

void PdfPageItem::setViewModel(PdfReaderViewModel *viewModel)
{
    if (m_viewModel == viewModel) {
        return;
    }
    if (m_viewModel) {
        // Without this the old view model's signals would go on triggering renders and repaints
        // here.
        disconnect(m_viewModel, nullptr, this, nullptr);
    }
    m_viewModel = viewModel;
    if (m_viewModel) {
        connect(m_viewModel, &PdfReaderViewModel::documentChanged, this, [this] {
            // Both images go at once, so paint falls back to a plain page instead of showing the
            // old document.
            m_raw = QImage();
            m_shown = QImage();
            scheduleRender(0);
        });
        connect(m_viewModel, &PdfReaderViewModel::skinChanged, this, &PdfPageItem::compose);
        connect(m_viewModel, &PdfReaderViewModel::highlightsChanged, this, [this] {
            // In this mode the highlights are baked into m_shown, which must be rebuilt; otherwise
            // paint draws them over the image and a repaint is enough.
            if (m_filterHighlights) {
                compose();
            } else {
                update();
            }
        });
        connect(m_viewModel, &PdfReaderViewModel::selectionChanged, this, [this] { update(); });
    }
    Q_EMIT viewModelChanged();
    scheduleRender(0);
}

void PdfPageItem::setPageNumber(int page)
{
    if (m_pageNumber == page) {
        return;
    }
    m_pageNumber = page;
    m_raw = QImage();
    m_shown = QImage();
    Q_EMIT pageNumberChanged();
    Q_EMIT renderedChanged();
    scheduleRender(0);
    update();
}

void PdfPageItem::setFilterHighlights(bool filter)
{
    if (m_filterHighlights == filter) {
        return;
    }
    m_filterHighlights = filter;
    Q_EMIT filterHighlightsChanged();
    compose();
}

void PdfPageItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        // A zoom or a window drag changes the size many times a second: the
        // stretched old image stands in until the size settles.
        scheduleRender(m_raw.isNull() ? 0 : 150);
    }
}

// Starting a running timer again replaces its deadline, so a burst of calls ends in one render. A
// delay of 0 still goes through the event loop, so several setters called in a row share a render.
void PdfPageItem::scheduleRender(int delayMs)
{
    m_renderTimer.start(delayMs);
}

void PdfPageItem::render()
{
    if (!m_viewModel || !m_viewModel->document() || m_pageNumber < 1 || width() <= 0 || height() <= 0) {
        return;
    }
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    QSizeF pixels = size() * dpr;
    const double area = pixels.width() * pixels.height();
    if (area > kMaxPixels) {
        // The area grows with the square of the side, hence the root: 8000 x 12000 is 96 million
        // pixels, the factor is sqrt(24 / 96) = 0.5, and 4000 x 6000 is rendered.
        pixels *= std::sqrt(kMaxPixels / area);
    }
    const QSize target(std::max(1, int(std::lround(pixels.width()))), std::max(1, int(std::lround(pixels.height()))));
    if (!m_raw.isNull() && m_raw.size() == target && m_rawSerial == m_viewModel->documentSerial()) {
        return;
    }
    const int generation = ++m_generation;
    // Read now, because the document may have been replaced by the time the image arrives.
    const int serial = m_viewModel->documentSerial();
    QPointer<PdfPageItem> self(this);
    morvik::runDetached(renderInto(self, m_viewModel->document(), m_pageNumber - 1, target,
                                   [self, generation, serial](QImage image) {
                                       if (!self || generation != self->m_generation) {
                                           return;
                                       }
                                       self->m_raw = std::move(image);
                                       self->m_rawSerial = serial;
                                       self->compose();
                                       Q_EMIT self->renderedChanged();
                                   }),
                        kPdfPageTag);
}

void PdfPageItem::compose()
{
    if (m_raw.isNull() || !m_viewModel) {
        update();
        return;
    }
    const ReaderSkin &skin = m_viewModel->options().skin;
    if (m_filterHighlights) {
        // Highlights are painted on a separate image; m_raw stays clean, so compose can run again
        // from it.
        QImage page = m_raw.convertToFormat(QImage::Format_RGB32);
        QPainter canvas(&page);
        PdfHighlightPainter::drawHighlightsOnRect(canvas, m_viewModel->highlightsForPage(m_pageNumber),
                                                  QRectF(QPointF(0, 0), page.size()));
        canvas.end();
        m_shown = PdfSkinFilter::apply(page, skin);
    } else {
        m_shown = PdfSkinFilter::apply(m_raw, skin);
    }
    update();
}

void PdfPageItem::paint(QPainter *painter)
{
    const QRectF box(0, 0, width(), height());
    // The placeholder follows the skin, so a dark reader shows no white flash.
    if (m_shown.isNull()) {
        const bool dark = m_viewModel && m_viewModel->options().skin.isDark;
        painter->fillRect(box, dark ? QColor(16, 16, 16) : QColor(Qt::white));
        return;
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(box, m_shown);
    if (!m_filterHighlights && m_viewModel) {
        painter->setRenderHint(QPainter::Antialiasing);
        PdfHighlightPainter::drawHighlightsOnRect(*painter, m_viewModel->highlightsForPage(m_pageNumber), box,
                                                  toList(m_viewModel->selectionRectsFor(m_pageNumber)));
    }
}

} // namespace wren
