#pragma once

#include "pdf_reader_view_model.h"

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace wren {

// One PDF page on screen, rendered by the engine on the document's worker at
// the size the item is shown (device pixels), passed through the skin's colour
// map on the CPU and drawn with the page's highlights and selection. In
// scrolling mode the highlights go under the colour map as well, like the rest
// of the continuous view; in paged mode they stay above it.
class PdfPageItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(wren::PdfReaderViewModel *viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
    Q_PROPERTY(int pageNumber READ pageNumber WRITE setPageNumber NOTIFY pageNumberChanged)
    Q_PROPERTY(bool filterHighlights READ filterHighlights WRITE setFilterHighlights NOTIFY filterHighlightsChanged)
    Q_PROPERTY(bool rendered READ rendered NOTIFY renderedChanged)

public:
    // Bounds one page's pixels, so a deep zoom cannot ask for an image of gigabytes.
    static constexpr qint64 kMaxPixels = 24'000'000;

    explicit PdfPageItem(QQuickItem *parent = nullptr);

    PdfReaderViewModel *viewModel() const { return m_viewModel; }
    void setViewModel(PdfReaderViewModel *viewModel);
    int pageNumber() const { return m_pageNumber; }
    void setPageNumber(int page);
    bool filterHighlights() const { return m_filterHighlights; }
    void setFilterHighlights(bool filter);
    bool rendered() const { return !m_raw.isNull(); }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void viewModelChanged();
    void pageNumberChanged();
    void filterHighlightsChanged();
    void renderedChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void scheduleRender(int delayMs);
    void render();
    void compose();

    QPointer<PdfReaderViewModel> m_viewModel;
    int m_pageNumber = 0;
    bool m_filterHighlights = false;
    // The page as the engine drew it, and as shown (skin applied).
    QImage m_raw;
    QImage m_shown;
    int m_rawSerial = 0;
    int m_generation = 0;
    QTimer m_renderTimer;
};

} // namespace wren
