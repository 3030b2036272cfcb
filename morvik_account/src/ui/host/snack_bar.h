#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

namespace morvik {

// A one-line message at the foot of the window.
struct SnackBar
{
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
};

} // namespace morvik
