#pragma once

#include "utils/ordered_json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace morvik {

// An entry of the announcement ledger is running while its end time parses
// and has not passed (the end moment itself included).
bool isCampaignRunning(const OrderedJson &entry, const QDateTime &now);
// "剩 N 小时" for less than 48 whole hours left (N = hours + 1), else the end
// date in local time as "M 月 D 日截止".
QString campaignEndText(const QDateTime &end, const QDateTime &now);
// Running entries first, then by the time first seen, newest first.
std::vector<OrderedJson> sortCampaignLedger(std::vector<OrderedJson> entries, const QDateTime &now);

// The announcement centre: every announcement received, running ones first,
// with the ones unseen when the page opened marked for the whole visit.
class CampaignCenterViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // [{id, title, subtitle, pillText, running, unread, status}]
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int runningCount READ runningCount NOTIFY changed)
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY changed)

public:
    explicit CampaignCenterViewModel(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    QVariantList rows() const;
    int runningCount() const;
    int unreadCount() const;

    // The page opened: every entry becomes read in storage, while the rows
    // read before that keep their marks for this visit.
    Q_INVOKABLE void open();
    Q_INVOKABLE void openRow(int index);
    Q_INVOKABLE void markAllRead();

    QCoro::Task<> openFlow();
    QCoro::Task<> load();
    QCoro::Task<> openRowFlow(int index);
    QCoro::Task<> markAllReadFlow();

Q_SIGNALS:
    void changed();

private:
    bool m_loading = true;
    std::vector<OrderedJson> m_rows;
};

// The centre's app-bar icon: hidden without entries, with a dot while unread
// running announcements exist.
class CampaignCenterIconModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool hasEntries READ hasEntries NOTIFY changed)
    Q_PROPERTY(bool hasUnread READ hasUnread NOTIFY changed)

public:
    explicit CampaignCenterIconModel(QObject *parent = nullptr);

    bool hasEntries() const { return m_hasEntries; }
    bool hasUnread() const { return m_hasUnread; }

    Q_INVOKABLE void load();
    Q_INVOKABLE void openCenter();
    QCoro::Task<> loadFlow();

Q_SIGNALS:
    void changed();

private:
    bool m_hasEntries = false;
    bool m_hasUnread = false;
};

} // namespace morvik
