#pragma once

#include "models/account_session.h"
#include "models/campaign_config.h"
#include "utils/ordered_json.h"
#include "utils/task_chain.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace morvik {

class Clock;
class CredentialStore;
class Preferences;

// The kit's local store: the session (its token in the credential store), this
// installation's device id, one-time flags, and the announcement ledger with
// its exposure counts and dismissal index.
class SessionStorage
{
public:
    static constexpr const char *kSessionKey = "morvik_account_session";
    static constexpr const char *kTokenKey = "morvik_account_session_token";
    static constexpr const char *kDeviceIdKey = "morvik_account_device_id";

    SessionStorage(Preferences &preferences, CredentialStore &credentials, Clock &clock, QString appId);

    // None when absent or unreadable. A token still kept in preferences by an
    // earlier installation is moved to the credential store on the way.
    QCoro::Task<std::optional<AccountSession>> getSession();
    QCoro::Task<> saveSession(AccountSession session);
    QCoro::Task<> clearSession();
    // Created and stored on first use; the same for every caller after that.
    QCoro::Task<QString> getDeviceId();
    QCoro::Task<> setFlag(QString key);
    QCoro::Task<bool> getFlag(QString key);

    QCoro::Task<std::vector<OrderedJson>> getCampaignLedger();
    QCoro::Task<> mergeCampaignLedger(std::vector<CampaignConfig> campaigns);
    QCoro::Task<> markCampaignRead(QString id);
    QCoro::Task<> markCampaignInteracted(QString id);
    QCoro::Task<> markAllCampaignsRead();
    QCoro::Task<> markCampaignLedgerRead();
    QCoro::Task<int> unreadCampaignCount();
    QCoro::Task<> markCampaignExposure(QString id);
    QCoro::Task<qint64> getCampaignExposures(QString id);
    QCoro::Task<> markCampaignDismissed(QString id);
    QCoro::Task<QSet<QString>> getCampaignDismissedIds();
    QCoro::Task<> cleanExpiredCampaignDismissals(QSet<QString> activeIds);

    // An id names preference keys, so one that is empty or would turn a per-id
    // key into the ledger, the index or another id's count is refused.
    static bool isUsableCampaignId(const QString &id);
    // The dismissal flag key of an announcement; nullopt for an unusable id.
    std::optional<QString> campaignFlagKey(const QString &id) const;

    QString ledgerKey() const;
    QString indexKey() const;
    QString exposuresKey(const QString &id) const;

private:
    StepTask<std::optional<AccountSession>> readSession();
    std::vector<OrderedJson> loadLedger() const;
    QCoro::Task<> storeLedger(const std::vector<OrderedJson> &entries);
    QCoro::Task<> markEntry(const QString &id, const char *field);
    QCoro::Task<> addToIndex(const QString &id);

    Preferences &m_preferences;
    CredentialStore &m_credentials;
    Clock &m_clock;
    QString m_appId;
    // Session reads and writes run one at a time: a token moved out of an old
    // record must not overwrite a session saved meanwhile.
    TaskChain m_sessionChain;
};

} // namespace morvik
