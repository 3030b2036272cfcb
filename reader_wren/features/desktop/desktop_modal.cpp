/*
 * Computes the size of the modal card and presents the modal frame through the UI host. The
 * options become the properties of a QML view, and the caller's coroutine waits until the host
 * gives a result. QML reaches the same size rule through DesktopModalRules.
 */
#include "desktop_modal.h"

#include "ui/host/ui_host.h"

#include <algorithm>

namespace wren {

namespace {
constexpr double kMinSide = 360;
}

QSizeF desktopModalCardSize(QSizeF requested, QSizeF window)
{
    // The upper bounds are themselves held at 360 or more, since std::clamp needs a lower bound no
    // greater than the upper. An 880 × 640 request in an 800 × 600 window gives 752 × 528.
    const double maxWidth = std::clamp(window.width() - 48, kMinSide, 980.0);
    const double maxHeight = std::clamp(window.height() * 0.88, kMinSide, 860.0);
    return {std::clamp(requested.width(), kMinSide, maxWidth), std::clamp(requested.height(), kMinSide, maxHeight)};
}

QCoro::Task<std::optional<QVariant>> showDesktopModal(morvik::UiHost &host, DesktopModalOptions options)
{
    morvik::UiView view;
    view.source = QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Ui/features/desktop/DesktopModalFrame.qml"));
    view.properties = {{QStringLiteral("page"), options.page.toString()},
                       {QStringLiteral("pageProperties"), options.pageProperties},
                       {QStringLiteral("title"), options.title},
                       {QStringLiteral("preferredWidth"), options.width},
                       {QStringLiteral("preferredHeight"), options.height}};
    // Without a colour the property is left out altogether, so the frame's own default applies.
    if (options.surfaceColor) {
        view.properties.insert(QStringLiteral("surfaceColor"), *options.surfaceColor);
    }
    co_return co_await host.present(std::move(view));
}

QSizeF DesktopModalRules::cardSize(qreal width, qreal height, qreal windowWidth, qreal windowHeight) const
{
    return desktopModalCardSize({width, height}, {windowWidth, windowHeight});
}

} // namespace wren
