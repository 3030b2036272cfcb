/*
 * Fills the operations table with functions that forward to the account, its session and the
 * browser.
 */
#include "cloud_sync_ops.h"

#include "morvik_account.h"
#include "providers/session_notifier.h"
#include "ui/browser/morvik_browser.h"

namespace wren {

CloudConnectionTester &CloudSyncOps::appTester()
{
    // One shared instance, empty until assigned. kit() copies it, so a table made earlier does not
    // see a later assignment.
    static CloudConnectionTester tester;
    return tester;
}

CloudSyncOps CloudSyncOps::kit()
{
    CloudSyncOps ops;
    ops.currentCredential = [] { return morvik::MorvikAccount::currentCredential(); };
    ops.saveCredential = [](morvik::CloudCredential credential) {
        return morvik::MorvikAccount::saveCloudCredential(std::move(credential));
    };
    ops.clearCredential = [] { return morvik::MorvikAccount::clearCloudCredential(); };
    ops.hasSession = [] {
        morvik::ProviderContainer *container = morvik::MorvikAccount::container();
        // No container yet counts as logged out.
        return container && container->session().isLoggedIn();
    };
    ops.testConnection = appTester();
    ops.openUrl = [](const QString &url, const QString &title) { morvik::MorvikBrowser::instance().open(url, title); };
    return ops;
}

} // namespace wren
