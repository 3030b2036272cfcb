#pragma once

#include "platform/platform_services.h"

#include <QUrl>
#include <QVariantMap>

class QQmlEngine;
class QQuickWindow;

namespace wren {

// What the process owner (the runner) offers the application: the QML engine of
// its window, the platform layer, and a way to set the window's root item.
class AppHost
{
public:
    virtual ~AppHost() = default;

    virtual QQmlEngine &engine() = 0;
    virtual QQuickWindow *window() = 0;
    virtual const morvik::PlatformServices &platform() const = 0;
    // Loads `url` as the window's root item with the given initial property
    // values; false (errors logged) when it cannot be created.
    virtual bool setRoot(const QUrl &url, const QVariantMap &initialProperties = {}) = 0;
};

} // namespace wren
