#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

namespace morvik {

// A one-line message at the foot of the window.
struct SnackBar
{
    // The kit's success and danger backgrounds.
    static inline const QColor kSuccess = QColor(0x10, 0xB9, 0x81);
    static inline const QColor kDanger = QColor(0xFA, 0x70, 0x4A);

    QString text;
    std::chrono::milliseconds duration = std::chrono::seconds(4);
    // A button beside the text ("撤销"); none when empty.
    QString actionLabel;
    // Runs at most once, when the button is pressed. It must carry what it
    // needs: the page that showed the message may be gone by then.
    std::function<void()> onAction;
    // When set, the message disappears with this object; otherwise it
    // outlives the page that showed it.
    QPointer<QObject> owner;
    // The bar's background, under white text; invalid for the default bar.
    QColor background;
};

} // namespace morvik
