/*
 * Renders an SVG file into an image at the item's device pixel size and keeps that image until
 * something about it changes. The setters store the new value, drop the image through invalidate()
 * and then signal, so handlers already read the new state. paint() rebuilds the image when its
 * size no longer fits, which covers a dropped image, a resized item and a changed screen ratio
 * alike.
 */
#include "tinted_icon.h"

#include <QPainter>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSvgRenderer>

namespace morvik {

namespace {
QString localPath(const QUrl &source)
{
    // QSvgRenderer takes a file name, not a URL, so qrc:/a/b.svg has to become the resource path
    // :/a/b.svg.
    if (source.scheme() == QLatin1String("qrc")) {
        return QLatin1Char(':') + source.path();
    }
    return source.isLocalFile() ? source.toLocalFile() : source.toString();
}
} // namespace

TintedIcon::TintedIcon(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setImplicitSize(m_size, m_size);
    setAntialiasing(true);
}

void TintedIcon::setSource(const QUrl &source)
{
    if (source != m_source) {
        m_source = source;
        invalidate();
        Q_EMIT sourceChanged();
    }
}

void TintedIcon::setColor(const QColor &color)
{
    if (color != m_color) {
        m_color = color;
        invalidate();
        Q_EMIT colorChanged();
    }
}

void TintedIcon::setSize(qreal size)
{
    if (!qFuzzyCompare(size, m_size)) {
        m_size = size;
        // This sets just the implicit size; an explicit width or height on the item still wins,
        // and paint() follows those.
        setImplicitSize(size, size);
        invalidate();
        Q_EMIT sizeChanged();
    }
}

void TintedIcon::setTinted(bool tinted)
{
    if (tinted != m_tinted) {
        m_tinted = tinted;
        invalidate();
        Q_EMIT tintedChanged();
    }
}

void TintedIcon::invalidate()
{
    // A null image has size 0 x 0, which differs from the size of any visible item and so makes
    // paint() render again.
    m_cache = QImage();
    update();
}

QImage TintedIcon::render(const QUrl &source, QSize pixels, const QColor &color, bool tinted)
{
    if (source.isEmpty()) {
        return {};
    }
    QSvgRenderer renderer(localPath(source));
    if (!renderer.isValid() || pixels.isEmpty()) {
        return {};
    }
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the tint below depends on the alpha outside the
    // shapes being zero.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    if (tinted) {
        // SourceIn replaces the colour but scales its alpha by what is already drawn, so a
        // half-covered edge pixel stays half transparent in the new colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    return image;
}

void TintedIcon::paint(QPainter *painter)
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // An item of 24 x 24 at ratio 1.5 needs 36 x 36 pixels.
    const QSize pixels = (QSizeF(width(), height()) * ratio).toSize();
    if (m_cache.size() != pixels) {
        // A relative file name is relative to the QML file that set it.
        const QQmlContext *context = qmlContext(this);
        m_cache = render(context ? context->resolvedUrl(m_source) : m_source, pixels, m_color, m_tinted);
        m_cache.setDevicePixelRatio(ratio);
    }
    if (!m_cache.isNull()) {
        painter->drawImage(QRectF(0, 0, width(), height()), m_cache);
    }
}

} // namespace morvik
