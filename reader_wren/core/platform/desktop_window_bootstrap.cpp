/*
 * Sets up the main window once and turns its events into saves and sync requests. Losing focus
 * starts a timer whose timeout counts as the blur, while going to the background or closing stops
 * that timer and acts at once. Blur and close share one path: the registered flushes run first,
 * then the sync is asked to schedule a run; closing also waits for the drains. Flushes, drains and
 * sync hooks can be registered before or after init(), since they are looked up only when an event
 * arrives.
 */
#include "desktop_window_bootstrap.h"

#include "log/unified_log.h"
#include "platform/system_color_scheme.h"
#include "platform/window_manager.h"

#include <QDeadlineTimer>

#include <algorithm>

namespace wren {

namespace {
const QString kDesktopWindowTag = QStringLiteral("DesktopWindow");
DesktopWindowBootstrap *g_instance = nullptr;
} // namespace

DesktopWindowBootstrap::DesktopWindowBootstrap(morvik::Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_blurTimer(clock.createTimer())
{
    connect(m_blurTimer.get(), &morvik::Timer::timeout, this, &DesktopWindowBootstrap::onWindowBlur);
}

// Clears the global pointer only while it still points here, so destroying an instance that was
// already replaced leaves its successor in place.
DesktopWindowBootstrap::~DesktopWindowBootstrap()
{
    if (g_instance == this) {
        g_instance = nullptr;
    }
}

DesktopWindowBootstrap &DesktopWindowBootstrap::instance()
{
    // Also reached after an installed instance is destroyed or null is set: the next call then
    // goes back to the process-wide object.
    if (!g_instance) {
        static DesktopWindowBootstrap processWide;
        g_instance = &processWide;
    }
    return *g_instance;
}

void DesktopWindowBootstrap::setInstance(DesktopWindowBootstrap *bootstrap)
{
    g_instance = bootstrap;
}

QCoro::Task<> DesktopWindowBootstrap::init(morvik::WindowManager *window)
{
    if (m_initialised) {
        co_return;
    }
    // Set before the window is checked, so a first call without a window is final and a later call
    // with one does nothing.
    m_initialised = true;
    if (!window) {
        m_initError = QStringLiteral("no window");
        co_return;
    }
    m_window = window;
    window->setTitle(QStringLiteral("Wrenly"));
    window->setMinimumSize(kMinimumSize);
    window->setSize(kInitialSize);
    window->center();

    // Focus that returns in time cancels the pending blur: lost at 0 ms and back at 400 ms,
    // nothing is flushed.
    connect(window, &morvik::WindowManager::focused, this, [this] {
        m_blurTimer->stop();
        onWindowFocus();
    });
    connect(window, &morvik::WindowManager::blurred, this,
            [this] { m_blurTimer->start(std::chrono::milliseconds(kBlurSettleMs)); });
    // Without the stop, a blur still waiting on the timer would flush a second time.
    connect(window, &morvik::WindowManager::backgrounded, this, [this] {
        m_blurTimer->stop();
        onWindowBlur();
    });
    connect(window, &morvik::WindowManager::closing, this, [this] {
        m_blurTimer->stop();
        onWindowClose();
    });
}

void DesktopWindowBootstrap::logReady()
{
    if (!m_initialised) {
        return;
    }
    if (m_initError) {
        morvik::UnifiedLog::error(kDesktopWindowTag, QStringLiteral("windowManager init failed"),
                                  morvik::LogError{QStringLiteral("WindowError"), *m_initError});
        return;
    }
    morvik::OrderedJson input;
    input["width"] = kInitialSize.width();
    input["height"] = kInitialSize.height();
    morvik::UnifiedLog::behavior(QStringLiteral("desktop_window_ready"), {.input = input});
}

QCoro::Task<> DesktopWindowBootstrap::applyBrightness(bool dark)
{
    if (!m_initialised) {
        co_return;
    }
    // The QPointer is also null once the window has been destroyed, so this covers more than a
    // failed init().
    if (!m_window) {
        morvik::UnifiedLog::warn(kDesktopWindowTag, QStringLiteral("set brightness failed: no window"));
        co_return;
    }
    m_window->setTitleBarDark(dark);
}

QCoro::Task<> DesktopWindowBootstrap::restoreAppThemeBrightness(ThemeMode mode, const morvik::SystemColorScheme *system)
{
    co_await applyBrightness(AppTheme::resolveDark(mode, system));
}

void DesktopWindowBootstrap::registerBlurFlush(const void *key, std::function<void()> callback)
{
    auto existing = std::find_if(m_flushes.begin(), m_flushes.end(), [key](const auto &f) { return f.first == key; });
    if (existing != m_flushes.end()) {
        existing->second = std::move(callback);
        return;
    }
    m_flushes.emplace_back(key, std::move(callback));
}

void DesktopWindowBootstrap::unregisterBlurFlush(const void *key)
{
    std::erase_if(m_flushes, [key](const auto &f) { return f.first == key; });
}

void DesktopWindowBootstrap::addCloseDrain(std::function<bool(int)> drain)
{
    m_closeDrains.push_back(std::move(drain));
}

bool DesktopWindowBootstrap::syncActive() const
{
    // An unset isActive hook counts as inactive, which keeps the other hooks from being called.
    return m_sync.isActive && m_sync.isActive();
}

void DesktopWindowBootstrap::onWindowFocus()
{
    if (!syncActive()) {
        return;
    }
    morvik::UnifiedLog::debug(kDesktopWindowTag, QStringLiteral("window focused -> syncOnWindowFocus"));
    if (m_sync.syncOnWindowFocus) {
        m_sync.syncOnWindowFocus();
    }
}

void DesktopWindowBootstrap::runFlushes()
{
    // A copy: a callback may unregister itself or others while running.
    const auto flushes = m_flushes;
    for (const auto &[key, callback] : flushes) {
        try {
            callback();
        } catch (...) {
            // One reader's failing save must not keep the others from saving.
        }
    }
    // Comes after the callbacks, so what they save is already handed over when the sync is
    // scheduled.
    if (syncActive() && m_sync.scheduleStructuralSync) {
        m_sync.scheduleStructuralSync();
    }
}

void DesktopWindowBootstrap::onWindowBlur()
{
    runFlushes();
}

void DesktopWindowBootstrap::onWindowClose()
{
    runFlushes();
    // The close handlers queued writes (reading position, session checkpoint);
    // give them a bounded moment to reach the disk before the process ends.
    const QDeadlineTimer deadline(kCloseDrainMs);
    // Drains run in the order they were added and share 2000 ms: if the first takes 1500, the
    // second is offered about 500. Once the time is spent the rest are still called, with 0, and a
    // drain's result does not stop the loop.
    for (const auto &drain : m_closeDrains) {
        drain(int(std::max<qint64>(0, deadline.remainingTime())));
    }
}

} // namespace wren
