#pragma once

#include "cloud/cloud_credential.h"
#include "models/account_session.h"

#include <QCoro/QCoroTask>

namespace morvik {

// The hooks the host app gives the kit. Every hook does nothing unless the app
// overrides it; whatever a hook throws is logged by its caller and never stops
// the launch.
class MorvikLifecycle
{
public:
    virtual ~MorvikLifecycle() = default;

    // Awaited before the first frame.
    virtual QCoro::Task<> onAppStart() { co_return; }
    // Awaited after the first frame.
    virtual QCoro::Task<> onHomeReady() { co_return; }
    virtual QCoro::Task<> onLoginSuccess(AccountSession session) { co_return; }
    virtual QCoro::Task<> onLogout() { co_return; }
    // The account's shared configuration holds a section for this app.
    virtual QCoro::Task<> onCloudConfigRestored() { co_return; }
    virtual QCoro::Task<> onCloudCredentialApplied(CloudCredential credential) { co_return; }
    virtual QCoro::Task<> onCloudCredentialCleared() { co_return; }
};

} // namespace morvik
