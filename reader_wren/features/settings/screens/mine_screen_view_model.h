#pragma once

#include "features/library/models/book.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace wren {

class LibraryServices;
class ScreenServices;

// The figures of the mine tab's reading card.
struct MineStats
{
    int streakDays = 0;
    // All-time reading seconds ÷ 3600, unrounded.
    double totalHours = 0;
    // Every highlight of the library, whatever its origin, and their notes.
    int highlightCount = 0;
    int noteCount = 0;

    void countMarks(const QList<Book> &books);
};

// "v" + the version; empty while it is unknown.
QString mineVersionText(const QString &version);
// One decimal below 10 h, none from 10 h on; the choice is made on the
// unrounded hours, so 9.96 h reads "10.0".
QString mineHoursText(double hours);

// What the mine tab reads: the figures and the app's version.
struct MineScreenOps
{
    MineScreenOps() = default;

    std::function<QCoro::Task<MineStats>()> loadStats;
    // Throws when the version cannot be known.
    std::function<QString()> version;

    static MineScreenOps forApp(LibraryServices *library);
};

// The mine tab ("我的") of narrow windows: the reading card, the entries to
// the cloud drive, sync, agent access, storage, feedback and about, and the
// settings. The card reloads whenever the tab is shown again and when the
// statistics or the settings page it opened closes.
class MineScreenViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QObject *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(QObject *library READ library WRITE setLibrary NOTIFY servicesChanged)
    Q_PROPERTY(int streakDays READ streakDays NOTIFY changed)
    Q_PROPERTY(QString hoursText READ hoursText NOTIFY changed)
    Q_PROPERTY(int marksCount READ marksCount NOTIFY changed)
    Q_PROPERTY(QString versionText READ versionText NOTIFY changed)

public:
    explicit MineScreenViewModel(QObject *parent = nullptr);

    QObject *services() const;
    void setServices(QObject *services);
    QObject *library() const;
    void setLibrary(QObject *library);
    void setOps(MineScreenOps ops);

    int streakDays() const { return m_stats.streakDays; }
    QString hoursText() const { return mineHoursText(m_stats.totalHours); }
    int marksCount() const { return m_stats.highlightCount + m_stats.noteCount; }
    QString versionText() const { return m_versionText; }

    Q_INVOKABLE void refresh();
    // Pushes the page near `near` and reloads the card once it closes.
    Q_INVOKABLE void openAndRefresh(const QUrl &page, QObject *near);
    // Starts a sync unless one runs.
    Q_INVOKABLE void syncNow();

    QCoro::Task<> reload();

Q_SIGNALS:
    void servicesChanged();
    void changed();

private:
    void loadVersion();

    QPointer<ScreenServices> m_services;
    QPointer<LibraryServices> m_library;
    MineScreenOps m_ops;
    bool m_customOps = false;
    MineStats m_stats;
    QString m_versionText;
    int m_generation = 0;
};

} // namespace wren
