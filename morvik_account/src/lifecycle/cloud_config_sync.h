#pragma once

#include "cloud/cloud_credential.h"
#include "config/account_config.h"
#include "models/account_session.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace morvik {

class MorvikLifecycle;

// The owner of the cloud-drive credential. This base keeps no credential: the
// kit runs with it until the cloud-drive code supplies the real owner.
class CloudConfigSync
{
public:
    CloudConfigSync(const MorvikAccountConfig &config, MorvikLifecycle &hooks)
        : m_config(config)
        , m_hooks(hooks)
    {
    }
    virtual ~CloudConfigSync() = default;

    virtual QCoro::Task<std::optional<CloudCredential>> currentCredential() { co_return std::nullopt; }
    // True when the credential also reached the user's encrypted copy on the server.
    virtual QCoro::Task<bool> saveCloudCredential(CloudCredential credential, std::optional<QString> password,
                                                  std::optional<AccountSession> session)
    {
        co_return false;
    }
    virtual QCoro::Task<> clearLocalCredential() { co_return; }
    virtual QCoro::Task<> restoreCachedCredential() { co_return; }
    virtual QCoro::Task<> onLoginSuccess(AccountSession session, QString password) { co_return; }
    virtual QCoro::Task<> onLogout() { co_return; }

protected:
    const MorvikAccountConfig &m_config;
    MorvikLifecycle &m_hooks;
};

} // namespace morvik
