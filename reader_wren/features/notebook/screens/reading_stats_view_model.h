#pragma once

#include "features/library/screens/library_services.h"
#include "features/notebook/reading_stats_page_data.h"
#include "ui/screen_services.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace wren {

// "阅读印记": one snapshot of the reading sessions, read once when the page
// opens (total time, streak, counts, the heat map, the week comparison, time
// per book), and the daily goal, which follows the setting live and is the
// one thing the page writes.
class ReadingStatsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    enum Status { Loading, Empty, Ready };
    Q_ENUM(Status)

private:
    Q_PROPERTY(wren::ScreenServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(wren::LibraryServices *library READ library WRITE setLibrary NOTIFY servicesChanged)
    Q_PROPERTY(Status status READ status NOTIFY loaded)
    Q_PROPERTY(QString totalValue READ totalValue NOTIFY loaded)
    Q_PROPERTY(QString totalUnit READ totalUnit NOTIFY loaded)
    // {value, unit, label, tab (-1 without an action), primary}.
    Q_PROPERTY(QVariantList metrics READ metrics NOTIFY loaded)
    // Week columns: {month, cells: [{level, today, exists}]}.
    Q_PROPERTY(QVariantList heatColumns READ heatColumns NOTIFY loaded)
    Q_PROPERTY(QString longestDay READ longestDay NOTIFY loaded)
    Q_PROPERTY(QString recentWeek READ recentWeek NOTIFY loaded)
    Q_PROPERTY(QString weekChange READ weekChange NOTIFY loaded)
    // {bookId, title, detail, duration, inLibrary, book (its stored form), initial}.
    Q_PROPERTY(QVariantList bookRows READ bookRows NOTIFY loaded)
    Q_PROPERTY(QString footer READ footer NOTIFY loaded)
    Q_PROPERTY(int goalMinutes READ goalMinutes NOTIFY goalChanged)
    Q_PROPERTY(QString goalLine READ goalLine NOTIFY goalChanged)
    Q_PROPERTY(QString goalTrailing READ goalTrailing NOTIFY goalChanged)

public:
    explicit ReadingStatsViewModel(QObject *parent = nullptr);
    ~ReadingStatsViewModel() override;

    ScreenServices *services() const { return m_services; }
    void setServices(ScreenServices *services);
    LibraryServices *library() const { return m_library; }
    void setLibrary(LibraryServices *library);

    Status status() const { return m_status; }
    const std::optional<ReadingStatsPageData> &data() const { return m_data; }
    QString totalValue() const;
    QString totalUnit() const;
    QVariantList metrics() const;
    QVariantList heatColumns() const;
    QString longestDay() const;
    QString recentWeek() const;
    QString weekChange() const;
    QVariantList bookRows() const;
    QString footer() const;
    int goalMinutes() const;
    QString goalLine() const;
    QString goalTrailing() const;

    // Reads the snapshot, once per page.
    Q_INVOKABLE void start();
    Q_INVOKABLE void openGoalSheet();
    // 0 opens the notebook's timeline, 1 its by-book tab.
    Q_INVOKABLE void openNotebook(int tab);
    Q_INVOKABLE void openBook(const QString &bookId);
    QCoro::Task<> runOpenBook(QString bookId);

    QCoro::Task<> load();
    QCoro::Task<> runGoalSheet();

    // The notebook pushed from here (the shell's notebook page).
    static QString notebookPageUrl();

Q_SIGNALS:
    void servicesChanged();
    void loaded();
    void goalChanged();

private:
    void requestHitDays();
    QCoro::Task<> countHitDays(int goal);

    QPointer<ScreenServices> m_services;
    QPointer<LibraryServices> m_library;
    QMetaObject::Connection m_settingsConnection;
    bool m_started = false;
    Status m_status = Loading;
    std::optional<ReadingStatsPageData> m_data;
    int m_hitDaysGoal = -1;
    std::optional<int> m_hitDays;
};

} // namespace wren
