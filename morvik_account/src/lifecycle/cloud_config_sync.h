#pragma once

#include "cloud/cloud_credential.h"
#include "config/account_config.h"
#include "models/account_session.h"
#include "utils/ordered_json.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace morvik {

class CloudConfigApi;
class CloudConfigService;
class CloudCredentialStore;
class MorvikLifecycle;
class ProviderContainer;

// Owns the cloud-drive credential of this installation: restores it at start,
// stores and applies what the user saves, mirrors it into the account's
// encrypted configuration when the login password is at hand, picks up a
// credential another app of the maker put there (asking first when its
// fingerprint was never confirmed here), and forgets it on close or logout.
// Every change reaches the host through the lifecycle hooks; a hook's error
// is logged, never passed on.
class CloudConfigSync : public QObject
{
    Q_OBJECT
public:
    CloudConfigSync(const MorvikAccountConfig &config, MorvikLifecycle &hooks, ProviderContainer &kit);
    ~CloudConfigSync() override;

    virtual QCoro::Task<std::optional<CloudCredential>> currentCredential();
    virtual QCoro::Task<> restoreCachedCredential();
    // True when the credential also reached the user's encrypted copy on the
    // server; the local save stands either way. Throws when the credential
    // could not be stored on this installation.
    virtual QCoro::Task<bool> saveCloudCredential(CloudCredential credential, std::optional<QString> password,
                                                  std::optional<AccountSession> session);
    virtual QCoro::Task<> onLoginSuccess(AccountSession session, QString password);
    virtual QCoro::Task<> onLogout();
    virtual QCoro::Task<> confirmPending();
    virtual QCoro::Task<> rejectPending();
    virtual QCoro::Task<> clearLocalCredential();

    // A credential from the server that waits for the user's decision.
    const std::optional<CloudCredential> &pendingCredential() const { return m_pending; }

Q_SIGNALS:
    void pendingCredentialChanged();

protected:
    void setPending(std::optional<CloudCredential> credential);

private:
    struct Pulled
    {
        std::optional<OrderedJson> root;
        bool failed = false;
    };

    QCoro::Task<> safeHook(QCoro::Task<> hook);
    // False when the store refused; `failure`, when given, then holds its error.
    QCoro::Task<bool> applyCredential(CloudCredential credential, bool silent, std::exception_ptr *failure = nullptr);
    QCoro::Task<> storeConfirmed(QString fingerprint);
    QCoro::Task<bool> mergeAndPush(CloudCredential credential, QString password, AccountSession session);
    QCoro::Task<Pulled> pullRoot(AccountSession session, QString password);
    QCoro::Task<bool> pushRoot(AccountSession session, QString password, OrderedJson root);
    QCoro::Task<> handleCredentialArrived(CloudCredential credential);
    QString appSection() const;

    const MorvikAccountConfig &m_config;
    MorvikLifecycle &m_hooks;
    ProviderContainer &m_kit;
    std::unique_ptr<CloudCredentialStore> m_store;
    std::unique_ptr<CloudConfigApi> m_api;
    std::unique_ptr<CloudConfigService> m_service;
    std::optional<CloudCredential> m_pending;
    std::optional<QString> m_userSalt;
    std::optional<QString> m_confirmed;
    // Moves on at every logout: a log-in's pull that outlives it applies nothing.
    quint64 m_sessionEpoch = 0;
};

} // namespace morvik
