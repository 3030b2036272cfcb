#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace wren {

// The home inside the start-up gates: picks the shell by window width and runs
// the narrow shell's three tabs (书架 / 笔记 / 我的).
class AppShellViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(qreal availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY availableWidthChanged)
    Q_PROPERTY(LayoutMode layoutMode READ layoutMode NOTIFY layoutModeChanged)
    Q_PROPERTY(int currentTab READ currentTab NOTIFY currentTabChanged)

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
    int currentTab() const { return m_currentTab; }

    // The bottom bar's selection: choosing the shown tab again does nothing;
    // 笔记 and 我的 reload their data when chosen.
    Q_INVOKABLE void selectTab(int index);

Q_SIGNALS:
    void availableWidthChanged();
    void layoutModeChanged();
    void currentTabChanged();
    void notebookRefreshRequested();
    void mineRefreshRequested();

private:
    qreal m_width = 0;
    LayoutMode m_layoutMode = LayoutMode::MobileFallback;
    int m_currentTab = 0;
};

} // namespace wren
