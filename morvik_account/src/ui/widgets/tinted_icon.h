#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace morvik {

// A one-colour SVG icon drawn in any colour: the icon files are black shapes
// on a transparent ground, painted here in `color`. Painted in C++ rather
// than with a shader effect, so icons show with every scene-graph backend,
// the software one included. `tinted: false` draws a picture as it is.
class TintedIcon : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(bool tinted READ isTinted WRITE setTinted NOTIFY tintedChanged)

public:
    explicit TintedIcon(QQuickItem *parent = nullptr);

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal size() const { return m_size; }
    void setSize(qreal size);
    bool isTinted() const { return m_tinted; }
    void setTinted(bool tinted);

    void paint(QPainter *painter) override;

    // The icon at `pixels`, in `color` when `tinted`; null when the file
    // cannot be read.
    static QImage render(const QUrl &source, QSize pixels, const QColor &color, bool tinted);

Q_SIGNALS:
    void sourceChanged();
    void colorChanged();
    void sizeChanged();
    void tintedChanged();

private:
    void invalidate();

    QUrl m_source;
    QColor m_color = Qt::black;
    qreal m_size = 24;
    bool m_tinted = true;
    QImage m_cache;
};

} // namespace morvik
