#pragma once

#include "reading_trail_items.h"

#include "features/library/screens/library_services.h"
#include "features/library/screens/library_view_model.h"
#include "features/stats/reading_stats_models.h"
#include "ui/screen_services.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace wren {

// The reading trail on top of the shelf: today's time or progress towards the
// goal, the streak, seven days of footprints whose last becomes a seal when
// the goal is met, and today's activities (or, without any, today's sparks)
// as cards. It reads again whenever the shelf does, which includes the
// shelf's reload at local midnight, and follows the goal setting live.
class ReadingTrailViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(wren::ScreenServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(wren::LibraryServices *library READ library WRITE setLibrary NOTIFY servicesChanged)
    // The shelf whose books the cards point into and whose reloads this follows.
    Q_PROPERTY(wren::LibraryViewModel *shelf READ shelf WRITE setShelf NOTIFY servicesChanged)
    // Pages open on the navigator around this item.
    Q_PROPERTY(QObject *near MEMBER m_near NOTIFY servicesChanged)
    Q_PROPERTY(bool ready READ isReady NOTIFY changed)
    Q_PROPERTY(QString todaySentence READ todaySentence NOTIFY changed)
    Q_PROPERTY(QString todayPrefix READ todayPrefix NOTIFY changed)
    Q_PROPERTY(QString todayValue READ todayValue NOTIFY changed)
    Q_PROPERTY(QString todayUnit READ todayUnit NOTIFY changed)
    Q_PROPERTY(QString streakLine READ streakLine NOTIFY changed)
    // Seven days, oldest first: {weekday, mark ("ring", "seal", "today", "read", "none"), today}.
    Q_PROPERTY(QVariantList footprints READ footprints NOTIFY changed)
    // {type, bookTitle, time, headline, subline, footer, actionLabel, hasAction}.
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)

public:
    explicit ReadingTrailViewModel(QObject *parent = nullptr);
    ~ReadingTrailViewModel() override;

    ScreenServices *services() const { return m_services; }
    void setServices(ScreenServices *services);
    LibraryServices *library() const { return m_library; }
    void setLibrary(LibraryServices *library);
    LibraryViewModel *shelf() const { return m_shelf; }
    void setShelf(LibraryViewModel *shelf);

    bool isReady() const { return m_summary.has_value(); }
    QString todaySentence() const;
    QString todayPrefix() const;
    QString todayValue() const;
    QString todayUnit() const;
    QString streakLine() const;
    QVariantList footprints() const;
    QVariantList items() const;
    const QList<ReadingTrailActivityItem> &itemList() const { return m_items; }
    int goalMinutes() const;

    Q_INVOKABLE void reload();
    // The summary area: the statistics page.
    Q_INVOKABLE void openStats();
    // "动态" / "全部": the notebook's timeline.
    Q_INVOKABLE void viewAll();
    Q_INVOKABLE void runItem(int index);

    QCoro::Task<> load();
    QCoro::Task<> runAction(TrailAction action);

Q_SIGNALS:
    void servicesChanged();
    void changed();
    // Today's goal has just been met while the banner is shown.
    void sealRequested();

private:
    void applyGoal();
    QCoro::Task<> pushPage(QString url, QVariantMap properties);

    QPointer<ScreenServices> m_services;
    QPointer<LibraryServices> m_library;
    QPointer<LibraryViewModel> m_shelf;
    QPointer<QObject> m_near;
    QMetaObject::Connection m_settingsConnection;
    QMetaObject::Connection m_shelfConnection;
    QTimer m_reloadSoon;
    std::optional<DailyReadingSummary> m_summary;
    QList<ReadingTrailActivityItem> m_items;
    std::optional<bool> m_lastAchieved;
    quint64 m_loadGeneration = 0;
};

} // namespace wren
