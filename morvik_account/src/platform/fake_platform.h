/*
 * Fakes of the desktop services that keep their state in memory: calls made by the code under test
 * are recorded in members, and a test plays the desktop's part by setting values or triggering
 * signals. None of them touches a real window, browser or screen.
 */
#pragma once

#include "screen_info.h"
#include "system_color_scheme.h"
#include "url_launcher.h"
#include "window_manager.h"

#include <QList>

namespace morvik {

class FakeUrlLauncher final : public UrlLauncher
{
public:
    bool openUrl(const QUrl &url) override;
    QList<QUrl> opened;
};

class FakeWindowManager final : public WindowManager
{
    Q_OBJECT
public:
    QSize size() const override { return m_size; }
    // Stored as given: minimumSize is only recorded and does not limit it.
    void setSize(QSize size) override { m_size = size; }
    void setMinimumSize(QSize size) override { minimumSize = size; }
    void center() override { ++centerCalls; }
    QString title() const override { return m_title; }
    void setTitle(const QString &title) override { m_title = title; }
    void setTitleBarDark(bool dark) override { titleBarDark = dark; }
    bool isFocused() const override { return m_focused; }

    void setFocused(bool focused);
    // Only emits the signal; size, title and focus keep their values, and the same holds for
    // minimize().
    void close() { Q_EMIT closing(); }
    void minimize() { Q_EMIT backgrounded(); }

    QSize minimumSize;
    int centerCalls = 0;
    bool titleBarDark = false;

private:
    QSize m_size;
    QString m_title;
    bool m_focused = false;
};

class FakeScreenInfo final : public ScreenInfo
{
public:
    ScreenGeometry primary() const override { return screen; }
    ScreenGeometry screen{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 1.0};
};

class FakeColorScheme final : public SystemColorScheme
{
    Q_OBJECT
public:
    Scheme scheme() const override { return m_scheme; }
    void setScheme(Scheme scheme)
    {
        if (scheme != m_scheme) {
            m_scheme = scheme;
            Q_EMIT schemeChanged();
        }
    }

private:
    // The starting value counts as already set, so a first setScheme(Scheme::Light) emits nothing.
    Scheme m_scheme = Scheme::Light;
};

} // namespace morvik
