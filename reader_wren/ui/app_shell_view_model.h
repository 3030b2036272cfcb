#pragma once

#include "ui/screen_services.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace wren {

// The home inside the start-up gates: picks the shell by window width, and
// once its first frame is drawn asks for the changelog of a new build.
class AppShellViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(qreal availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY availableWidthChanged)
    Q_PROPERTY(LayoutMode layoutMode READ layoutMode NOTIFY layoutModeChanged)
    Q_PROPERTY(wren::ScreenServices *services READ services WRITE setServices NOTIFY servicesChanged)
    // The window the shell is drawn in; its next frame counts as the shell's first.
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    enum class LayoutMode { Expanded, Rail, MobileFallback };
    Q_ENUM(LayoutMode)

    static constexpr qreal kExpandedMinWidth = 1024;
    static constexpr qreal kRailMinWidth = 720;

    using QObject::QObject;

    static LayoutMode layoutModeFor(qreal width);

    qreal availableWidth() const { return m_width; }
    void setAvailableWidth(qreal width);
    LayoutMode layoutMode() const { return m_layoutMode; }
    ScreenServices *services() const { return m_services; }
    void setServices(ScreenServices *services);
    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);

    // The shell's first frame is on screen: the changelog check runs once.
    void firstFrameShown();

Q_SIGNALS:
    void availableWidthChanged();
    void layoutModeChanged();
    void servicesChanged();
    void windowChanged();

private:
    qreal m_width = 0;
    LayoutMode m_layoutMode = LayoutMode::MobileFallback;
    QPointer<ScreenServices> m_services;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_frameConnection;
    bool m_firstFrameSeen = false;
};

// The narrow window's bottom bar (书架 / 笔记 / 我的). It lives with the
// narrow shell, so a swap to the desktop shell and back starts on 书架.
class NarrowShellViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(int currentTab READ currentTab NOTIFY currentTabChanged)

public:
    using QObject::QObject;

    int currentTab() const { return m_currentTab; }

    // Choosing the shown tab again does nothing; 笔记 and 我的 reload their
    // data when chosen.
    Q_INVOKABLE void selectTab(int index);

Q_SIGNALS:
    void currentTabChanged();
    void notebookRefreshRequested();
    void mineRefreshRequested();

private:
    int m_currentTab = 0;
};

} // namespace wren
