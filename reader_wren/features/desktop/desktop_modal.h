#pragma once

#include <QCoro/QCoroTask>
#include <QColor>
#include <QObject>
#include <QSizeF>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace morvik {
class UiHost;
}

namespace wren {

// The card of the desktop modal frame for a requested size in a window: the
// width clamped to [360, Wmax] with Wmax = (window width − 48) clamped to
// [360, 980], the height to [360, Hmax] with Hmax = (window height × 0.88)
// clamped to [360, 860]. Never below 360 px, even in a smaller window.
QSizeF desktopModalCardSize(QSizeF requested, QSizeF window);

// A secondary page in the desktop modal frame (DesktopModalFrame.qml): a
// centred card over the dimmed window with a header (title, close button) and
// a navigator of its own, so the page can push further pages inside the card.
//
// Set its fields one by one and pass a named value: it has a constructor so
// that it is no aggregate, since GCC 12 destroys an aggregate temporary made
// inside a co_await expression twice.
struct DesktopModalOptions
{
    DesktopModalOptions() = default;

    // The first page and its initial properties.
    QUrl page;
    QVariantMap pageProperties;
    // Header title; none shown when empty.
    QString title;
    // Preferred size before the clamps above.
    double width = 560;
    double height = 600;
    // The card's background; by brightness when absent.
    std::optional<QColor> surfaceColor;
};

// Resolves empty when the frame is closed by its close button, Escape on its
// first page or a click outside; with a value only when a page closes the
// frame with one (`StackView.view.modalFrame.finish(value)`).
QCoro::Task<std::optional<QVariant>> showDesktopModal(morvik::UiHost &host, DesktopModalOptions options);

// The size rule for QML.
class DesktopModalRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QSizeF cardSize(qreal width, qreal height, qreal windowWidth, qreal windowHeight) const;
};

} // namespace wren
