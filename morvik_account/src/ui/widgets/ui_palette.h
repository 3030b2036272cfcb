#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace morvik {

// The colours the kit's views paint with. The app keeps them in step with its
// own theme, so the kit's sheets look like the screens around them.
class UiPalette : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
    Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)

public:
    struct Colors
    {
        bool dark = false;
        QColor primary = QColor(0xBC, 0x51, 0x3B);
        QColor onPrimary = Qt::white;
        QColor surface = Qt::white;
        QColor onSurface = QColor(0x17, 0x17, 0x17);
        QColor secondaryText = QColor(0x5D, 0x63, 0x60);
        QColor error = QColor(0xD5, 0x48, 0x3A);
    };

    static UiPalette &instance();
    static UiPalette *create(QQmlEngine *, QJSEngine *);

    void apply(const Colors &colors);

    bool dark() const { return m_colors.dark; }
    QColor primary() const { return m_colors.primary; }
    QColor onPrimary() const { return m_colors.onPrimary; }
    QColor surface() const { return m_colors.surface; }
    QColor onSurface() const { return m_colors.onSurface; }
    QColor secondaryText() const { return m_colors.secondaryText; }
    QColor error() const { return m_colors.error; }

Q_SIGNALS:
    void changed();

private:
    // Private, so QML asks create() for the one instance rather than making its own.
    UiPalette() = default;

    Colors m_colors;
};

} // namespace morvik
