#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

class QWindow;

namespace morvik {

// The app's view of its top-level window: size, minimum size, centring, title,
// title-bar brightness, and the focus, blur and close events. Sizes are logical
// pixels. Closing is never refused.
class WindowManager : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QSize size() const = 0;
    virtual void setSize(QSize size) = 0;
    virtual void setMinimumSize(QSize size) = 0;
    virtual void center() = 0;
    virtual QString title() const = 0;
    virtual void setTitle(const QString &title) = 0;
    // Dark or light title bar where the system lets the app choose (Windows);
    // elsewhere the window manager's decoration follows the desktop.
    virtual void setTitleBarDark(bool dark) = 0;
    virtual bool isFocused() const = 0;

Q_SIGNALS:
    void focused();
    void blurred();
    // The window was minimised or hidden: the user left it for a while.
    void backgrounded();
    // The window is about to close; handlers run synchronously.
    void closing();
};

// WindowManager over a QWindow (a QQuickView here).
class QtWindowManager final : public WindowManager
{
    Q_OBJECT
public:
    explicit QtWindowManager(QWindow *window, QObject *parent = nullptr);

    QSize size() const override;
    void setSize(QSize size) override;
    void setMinimumSize(QSize size) override;
    void center() override;
    QString title() const override;
    void setTitle(const QString &title) override;
    void setTitleBarDark(bool dark) override;
    bool isFocused() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWindow> m_window;
};

} // namespace morvik
