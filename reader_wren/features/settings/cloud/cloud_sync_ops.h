#pragma once

#include "cloud/cloud_credential.h"
#include "cloud/cloud_provider_adapter.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace wren {

// Tests a credential of a provider without saving it; never throws.
using CloudConnectionTester =
    std::function<QCoro::Task<morvik::CloudTestResult>(const morvik::CloudProviderAdapter &, morvik::CloudCredential)>;

// What the cloud sync screens do to the outside: the kit's credential calls,
// the session, the connection tester and the browser. `kit()` wires them to
// the running kit; tests give their own.
struct CloudSyncOps
{
    std::function<QCoro::Task<std::optional<morvik::CloudCredential>>()> currentCredential;
    // True when the credential also reached the account's encrypted copy; throws when it could not be stored.
    std::function<QCoro::Task<bool>(morvik::CloudCredential)> saveCredential;
    std::function<QCoro::Task<>()> clearCredential;
    std::function<bool()> hasSession;
    CloudConnectionTester testConnection;
    std::function<void(const QString &url, const QString &title)> openUrl;

    static CloudSyncOps kit();
    // The connection tester the app installs at start-up.
    static CloudConnectionTester &appTester();
};

} // namespace wren
