#pragma once

#include "core/theme/app_theme.h"
#include "platform/clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace morvik {
class WindowManager;
class SystemColorScheme;
}

namespace wren {

// The app's side of the main window: its size, minimum size, position and title
// at start-up, the title-bar brightness, and what window events set off: focus
// offers the reader's sync a run; leaving the window and closing it run every
// registered flush callback (the open reader saves its position) and ask the
// sync engines to schedule a run.
//
// How desktop window events map here: QWindow::activeChanged(true) is focus;
// activeChanged(false) is blur only once the window has stayed inactive for
// kBlurSettleMs, so a menu, a tooltip or one of the app's own dialogs taking
// focus for a moment does not write the reading position on every flicker; a
// minimised or hidden window (background) and the close event flush at once.
class DesktopWindowBootstrap : public QObject
{
    Q_OBJECT
public:
    static constexpr int kBlurSettleMs = 1000;
    static constexpr int kCloseDrainMs = 2000;
    static constexpr QSize kInitialSize{1280, 820};
    static constexpr QSize kMinimumSize{840, 600};

    // Work the sync controller offers; empty until cloud sync is set up.
    struct SyncHooks
    {
        std::function<bool()> isActive;
        std::function<void()> syncOnWindowFocus;
        std::function<void()> scheduleStructuralSync;
    };

    explicit DesktopWindowBootstrap(morvik::Clock &clock = morvik::Clock::system(), QObject *parent = nullptr);
    ~DesktopWindowBootstrap() override;

    // The process-wide instance, created on first use; tests install their own.
    static DesktopWindowBootstrap &instance();
    static void setInstance(DesktopWindowBootstrap *bootstrap);

    // Configures and follows `window`; only the first call does anything. Never
    // fails: a missing window is remembered and reported by logReady().
    QCoro::Task<> init(morvik::WindowManager *window);
    void logReady();

    QCoro::Task<> applyBrightness(bool dark);
    QCoro::Task<> restoreAppThemeBrightness(ThemeMode mode, const morvik::SystemColorScheme *system);

    // A callback registered again under the same key replaces the earlier one
    // and keeps its place.
    void registerBlurFlush(const void *key, std::function<void()> callback);
    void unregisterBlurFlush(const void *key);
    int flushCallbackCount() const { return int(m_flushes.size()); }

    void setSyncHooks(SyncHooks hooks) { m_sync = std::move(hooks); }

    // Work that must finish before the process ends (database worker, preference
    // and log writes): each gets what is left of a shared deadline on close.
    void addCloseDrain(std::function<bool(int timeoutMs)> drain);

    void onWindowFocus();
    void onWindowBlur();
    void onWindowClose();

private:
    void runFlushes();
    bool syncActive() const;

    morvik::Clock &m_clock;
    QPointer<morvik::WindowManager> m_window;
    bool m_initialised = false;
    std::optional<QString> m_initError;
    std::vector<std::pair<const void *, std::function<void()>>> m_flushes;
    std::vector<std::function<bool(int)>> m_closeDrains;
    SyncHooks m_sync;
    std::unique_ptr<morvik::Timer> m_blurTimer;
};

} // namespace wren
