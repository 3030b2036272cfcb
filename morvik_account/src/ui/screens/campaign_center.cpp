/*
 * Lists the campaigns recorded in the storage ledger and opens their details. Entries stay as raw
 * JSON in m_rows and are read through small helpers that accept values of unexpected types. load()
 * replaces the rows and emits changed; the getters then work out what is running or unread against
 * the clock on each call, so the answers move with time. A separate model for the icon keeps just
 * two flags from the same ledger and loads them again after the page has been presented.
 */
#include "campaign_center.h"

#include "campaign_sheets.h"
#include "kit_screens.h"
#include "network/json_readers.h"
#include "platform/clock.h"
#include "providers/provider_container.h"
#include "services/session_storage.h"
#include "ui/browser/morvik_browser.h"
#include "ui/host/ui_host.h"
#include "utils/detached_task.h"
#include "utils/server_time.h"

#include <QPointer>

#include <algorithm>

namespace morvik {

namespace {

const QString kCampaignCenterTag = QStringLiteral("CampaignCenter");
const QUrl kCampaignCenterPageUrl(QStringLiteral("qrc:/qt/qml/Morvik/Ui/src/ui/screens/CampaignCenterPage.qml"));

// Reads a member as text whatever its type: a string comes back as it is, null as an empty text,
// and anything else as its JSON form, so the number 42 gives "42".
QString textOf(const OrderedJson &entry, const char *key)
{
    const OrderedJson &value = jsonMember(entry, key);
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    if (value.is_null()) {
        return {};
    }
    return QString::fromStdString(value.dump());
}

std::optional<QDateTime> endOf(const OrderedJson &entry)
{
    return parseServerTime(textOf(entry, "endTime"));
}

qint64 firstSeenOf(const OrderedJson &entry)
{
    const OrderedJson &value = jsonMember(entry, "firstSeenAt");
    // A value that is not an integer counts as 0, which sorts the entry behind those with a
    // positive time.
    return value.is_number_integer() ? value.get<qint64>() : 0;
}

bool isRead(const OrderedJson &entry)
{
    const OrderedJson &value = jsonMember(entry, "read");
    // Anything but a boolean true counts as unread, including a text such as "true".
    return value.is_boolean() && value.get<bool>();
}

QDateTime nowOf()
{
    KitScreens *kit = KitScreens::instance();
    return kit ? kit->kit().clock().now() : QDateTime::currentDateTime();
}

} // namespace

bool isCampaignRunning(const OrderedJson &entry, const QDateTime &now)
{
    const std::optional<QDateTime> end = endOf(entry);
    // An end that does not parse counts as ended. The end itself still belongs to the running
    // time, and the start is not looked at.
    return end && now <= *end;
}

QString campaignEndText(const QDateTime &end, const QDateTime &now)
{
    // The division drops the fraction and the text adds one, so a begun hour counts: 30 minutes
    // left give 1, 47 hours 59 minutes give 48, and from 48 hours on the date is shown. An end
    // less than an hour past also yields 0, so callers check first that the campaign is running.
    const qint64 hours = now.msecsTo(end) / 3'600'000;
    if (hours >= 0 && hours < 48) {
        return QStringLiteral("剩 ") + QString::number(hours + 1) + QStringLiteral(" 小时");
    }
    const QDate date = end.toLocalTime().date();
    return QStringLiteral("%1 月 %2 日截止").arg(date.month()).arg(date.day());
}

std::vector<OrderedJson> sortCampaignLedger(std::vector<OrderedJson> entries, const QDateTime &now)
{
    // All comparisons share one now; if the clock moved during the sort, an entry could change
    // group and break the ordering. The sort is stable, so entries of the same group and time keep
    // their ledger order.
    std::stable_sort(entries.begin(), entries.end(), [&now](const OrderedJson &a, const OrderedJson &b) {
        const bool aRunning = isCampaignRunning(a, now);
        const bool bRunning = isCampaignRunning(b, now);
        if (aRunning != bRunning) {
            return aRunning;
        }
        return firstSeenOf(a) > firstSeenOf(b);
    });
    return entries;
}

CampaignCenterViewModel::CampaignCenterViewModel(QObject *parent)
    : QObject(parent)
{
}

QVariantList CampaignCenterViewModel::rows() const
{
    const QDateTime now = nowOf();
    QVariantList rows;
    for (const OrderedJson &entry : m_rows) {
        // True only when endTime parsed, which is what makes dereferencing endOf for the status
        // valid. It also keeps ended entries from being unread, in line with unreadCount.
        const bool running = isCampaignRunning(entry, now);
        rows.append(QVariantMap{
            {QStringLiteral("id"), textOf(entry, "id")},
            {QStringLiteral("title"), textOf(entry, "title")},
            {QStringLiteral("subtitle"), textOf(entry, "subtitle")},
            {QStringLiteral("pillText"), textOf(entry, "pillText")},
            {QStringLiteral("running"), running},
            {QStringLiteral("unread"), running && !isRead(entry)},
            {QStringLiteral("status"), running ? QStringLiteral("进行中 · ") + campaignEndText(*endOf(entry), now)
                                               : QStringLiteral("已结束")}});
    }
    return rows;
}

int CampaignCenterViewModel::runningCount() const
{
    const QDateTime now = nowOf();
    return int(std::count_if(m_rows.begin(), m_rows.end(), [&now](const OrderedJson &entry) {
        return isCampaignRunning(entry, now);
    }));
}

int CampaignCenterViewModel::unreadCount() const
{
    const QDateTime now = nowOf();
    return int(std::count_if(m_rows.begin(), m_rows.end(), [&now](const OrderedJson &entry) {
        return isCampaignRunning(entry, now) && !isRead(entry);
    }));
}

void CampaignCenterViewModel::open()
{
    runDetached(openFlow(), kCampaignCenterTag);
}

QCoro::Task<> CampaignCenterViewModel::openFlow()
{
    KitScreens *kit = KitScreens::instance();
    if (!kit) {
        // Without the kit there is nothing to load, so loading is switched off here; otherwise the
        // page would keep waiting.
        m_loading = false;
        Q_EMIT changed();
        co_return;
    }
    // Taken before the wait because the view model may be gone afterwards; from there on only the
    // storage is used, no member.
    SessionStorage &storage = kit->kit().sessionStorage();
    // The rows are read first, so this visit still shows what was unread.
    co_await load();
    runDetached(storage.markCampaignLedgerRead(), kCampaignCenterTag);
}

QCoro::Task<> CampaignCenterViewModel::load()
{
    KitScreens *kit = KitScreens::instance();
    if (!kit) {
        co_return;
    }
    QPointer<CampaignCenterViewModel> self(this);
    std::vector<OrderedJson> ledger = co_await kit->kit().sessionStorage().getCampaignLedger();
    if (!self) {
        co_return;
    }
    m_rows = sortCampaignLedger(std::move(ledger), kit->kit().clock().now());
    m_loading = false;
    Q_EMIT changed();
}

void CampaignCenterViewModel::openRow(int index)
{
    runDetached(openRowFlow(index), kCampaignCenterTag);
}

QCoro::Task<> CampaignCenterViewModel::openRowFlow(int index)
{
    KitScreens *kit = KitScreens::instance();
    // The index comes from QML and may belong to an older list, so it is checked against the
    // current rows. A campaign that ended while the page was open does not open either.
    if (!kit || index < 0 || index >= int(m_rows.size()) || !isCampaignRunning(m_rows[size_t(index)], kit->kit().clock().now())) {
        co_return;
    }
    QPointer<CampaignCenterViewModel> self(this);
    // A copy, since load() may replace m_rows while this coroutine is suspended.
    const OrderedJson entry = m_rows[size_t(index)];
    CampaignConfig campaign;
    campaign.id = textOf(entry, "id");
    campaign.type = textOf(entry, "type");
    campaign.title = textOf(entry, "title");
    campaign.subtitle = textOf(entry, "subtitle");
    campaign.actionText = textOf(entry, "actionText");
    campaign.actionUrl = textOf(entry, "actionUrl");
    campaign.pillText = textOf(entry, "pillText");
    campaign.endTime = textOf(entry, "endTime");
    SessionStorage &storage = kit->kit().sessionStorage();
    co_await storage.markCampaignRead(campaign.id);
    co_await storage.markCampaignInteracted(campaign.id);
    if (!self) {
        co_return;
    }
    auto openUrl = [](QString url) -> QCoro::Task<> {
        MorvikBrowser::instance().open(url);
        co_return;
    };
    co_await showCampaignDetailSheet(kit->ui(), std::move(campaign), std::move(openUrl));
    if (self) {
        Q_EMIT changed();
    }
}

void CampaignCenterViewModel::markAllRead()
{
    runDetached(markAllReadFlow(), kCampaignCenterTag);
}

QCoro::Task<> CampaignCenterViewModel::markAllReadFlow()
{
    KitScreens *kit = KitScreens::instance();
    if (!kit) {
        co_return;
    }
    QPointer<CampaignCenterViewModel> self(this);
    co_await kit->kit().sessionStorage().markAllCampaignsRead();
    if (self) {
        // m_rows holds copies with the old read values, so they are fetched again for the unread
        // marks to go away.
        co_await load();
    }
}

CampaignCenterIconModel::CampaignCenterIconModel(QObject *parent)
    : QObject(parent)
{
}

void CampaignCenterIconModel::load()
{
    runDetached(loadFlow(), kCampaignCenterTag);
}

QCoro::Task<> CampaignCenterIconModel::loadFlow()
{
    KitScreens *kit = KitScreens::instance();
    if (!kit) {
        co_return;
    }
    QPointer<CampaignCenterIconModel> self(this);
    SessionStorage &storage = kit->kit().sessionStorage();
    // Both values are read before any member is touched, so one check of self covers them and the
    // two flags change together.
    const std::vector<OrderedJson> ledger = co_await storage.getCampaignLedger();
    const int unread = co_await storage.unreadCampaignCount();
    if (!self) {
        co_return;
    }
    m_hasEntries = !ledger.empty();
    m_hasUnread = unread > 0;
    Q_EMIT changed();
}

void CampaignCenterIconModel::openCenter()
{
    KitScreens *kit = KitScreens::instance();
    if (!kit) {
        return;
    }
    QPointer<CampaignCenterIconModel> self(this);
    spawnDetached(kCampaignCenterTag, [kit, self]() -> QCoro::Task<> {
        UiView view(kCampaignCenterPageUrl, {}, nullptr, true);
        co_await kit->ui().present(std::move(view));
        // The center marks entries as read, so the icon's flags are out of date once present()
        // finishes. The icon may have been destroyed by then, while the page does not depend on
        // it.
        if (self) {
            co_await self->loadFlow();
        }
    });
}

} // namespace morvik
