/*
 * Paints one image scaled to fit the item with its proportions kept, and centred in the space left
 * over. Setting an image stores it, schedules a repaint and then notifies bindings.
 */
#include "reader_image_view.h"

#include <QPainter>

namespace wren {

ReaderImageView::ReaderImageView(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void ReaderImageView::setImage(const QImage &image)
{
    m_image = image;
    update();
    Q_EMIT imageChanged();
}

void ReaderImageView::paint(QPainter *painter)
{
    // A null image or an item not yet laid out paints nothing, which also keeps a zero size out of
    // the scaling below.
    if (m_image.isNull() || width() <= 0 || height() <= 0) {
        return;
    }
    // The fit enlarges as well as shrinks: a 400×200 picture in an 800×800 item becomes 800×400
    // and starts at y = 200.
    const QSizeF fitted = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, m_image);
}

} // namespace wren
