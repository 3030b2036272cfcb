#pragma once

#include "app_host.h"

#include <QQuickView>

#include <memory>

namespace morvik {
class QtWindowManager;
}

namespace wren::runner {

// The top-level window and its QML engine; the application draws everything in
// it. The window's own platform service (window management) is made here; the
// others come from the runner.
class RunnerWindow final : public AppHost
{
public:
    RunnerWindow(const QString &title, QSize size, QPoint origin, morvik::PlatformServices platform);
    ~RunnerWindow() override;

    QQuickView &view() { return *m_view; }

    QQmlEngine &engine() override;
    QQuickWindow *window() override { return m_view.get(); }
    const morvik::PlatformServices &platform() const override { return m_platform; }
    bool setRoot(const QUrl &url, const QVariantMap &initialProperties = {}) override;

private:
    std::unique_ptr<QQuickView> m_view;
    std::unique_ptr<morvik::QtWindowManager> m_windowManager;
    morvik::PlatformServices m_platform;
};

} // namespace wren::runner
