#include "runner_window.h"

#include "log/unified_log.h"
#include "platform/window_manager.h"

#include <QQmlEngine>
#include <QQmlError>

namespace wren::runner {

RunnerWindow::RunnerWindow(const QString &title, QSize size, QPoint origin, morvik::PlatformServices platform)
    : m_view(std::make_unique<QQuickView>())
    , m_platform(platform)
{
    m_view->setTitle(title);
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    // Logical pixels: Qt scales them by the screen's device pixel ratio.
    m_view->setGeometry(QRect(origin, size));
    m_windowManager = std::make_unique<morvik::QtWindowManager>(m_view.get());
    m_platform.window = m_windowManager.get();
}

RunnerWindow::~RunnerWindow()
{
    // The engine's items refer to services the window manager reports on.
    m_view.reset();
}

QQmlEngine &RunnerWindow::engine()
{
    return *m_view->engine();
}

bool RunnerWindow::setRoot(const QUrl &url, const QVariantMap &initialProperties)
{
    m_view->setInitialProperties(initialProperties);
    m_view->setSource(url);
    if (m_view->status() == QQuickView::Ready && m_view->rootObject()) {
        // Shown with the root in place, so its first frame is the app's.
        m_view->show();
        return true;
    }
    QStringList messages;
    for (const QQmlError &error : m_view->errors()) {
        messages.append(error.toString());
    }
    morvik::UnifiedLog::error(QStringLiteral("Runner"),
                              QStringLiteral("root could not be created: ") + messages.join(QLatin1Char('\n')));
    return false;
}

} // namespace wren::runner
