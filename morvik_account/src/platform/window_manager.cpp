/*
 * Wraps a QWindow: its state changes come out as focused, blurred, backgrounded and closing
 * signals, and the app's calls go in as size, title and position changes. The constructor connects
 * the signals and installs the event filter that notices closing. Without a window, setters do
 * nothing and getters return empty values.
 */
#include "window_manager.h"

#include <QEvent>
#include <QScreen>
#include <QWindow>

#ifdef Q_OS_WIN
#include <dwmapi.h>
#include <windows.h>
#endif

namespace morvik {

QtWindowManager::QtWindowManager(QWindow *window, QObject *parent)
    : WindowManager(parent)
    , m_window(window)
{
    connect(window, &QWindow::activeChanged, this, [this] {
        if (!m_window) {
            return;
        }
        if (m_window->isActive()) {
            Q_EMIT focused();
        } else {
            Q_EMIT blurred();
        }
    });
    connect(window, &QWindow::visibilityChanged, this, [this](QWindow::Visibility visibility) {
        if (visibility == QWindow::Minimized || visibility == QWindow::Hidden) {
            Q_EMIT backgrounded();
        }
    });
    window->installEventFilter(this);
}

QSize QtWindowManager::size() const
{
    return m_window ? m_window->size() : QSize();
}

void QtWindowManager::setSize(QSize size)
{
    if (m_window) {
        m_window->resize(size);
    }
}

void QtWindowManager::setMinimumSize(QSize size)
{
    if (m_window) {
        m_window->setMinimumSize(size);
    }
}

// Centres the whole frame, title bar included, in the area without panels. With an available area
// of 1920x1040 at 0,0 and a frame of 800x600, the centre is 959,519 and the frame's top left lands
// on 560,220.
void QtWindowManager::center()
{
    if (!m_window || !m_window->screen()) {
        return;
    }
    const QRect available = m_window->screen()->availableGeometry();
    QRect frame = m_window->frameGeometry();
    frame.moveCenter(available.center());
    m_window->setFramePosition(frame.topLeft());
}

QString QtWindowManager::title() const
{
    return m_window ? m_window->title() : QString();
}

void QtWindowManager::setTitle(const QString &title)
{
    if (m_window) {
        m_window->setTitle(title);
    }
}

void QtWindowManager::setTitleBarDark(bool dark)
{
#ifdef Q_OS_WIN
    if (m_window) {
        // The API reads a four-byte BOOL, so a C++ bool would not match.
        const BOOL value = dark ? TRUE : FALSE;
        // DWMWA_USE_IMMERSIVE_DARK_MODE
        DwmSetWindowAttribute(reinterpret_cast<HWND>(m_window->winId()), 20, &value, sizeof(value));
    }
#else
    Q_UNUSED(dark);
#endif
}

bool QtWindowManager::isFocused() const
{
    return m_window && m_window->isActive();
}

bool QtWindowManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        Q_EMIT closing();
    }
    // False lets the close event go on to the window; closing only announces it.
    return false;
}

} // namespace morvik
