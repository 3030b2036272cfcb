/*
 * Asks the user about a pending cloud credential and passes the answer to the sync object. A
 * change signal or a direct call reaches check(), which raises the showing flag and starts a
 * detached coroutine. That presents the dialog, lowers the flag and then confirms or rejects.
 * While the flag is up, check() opens no second dialog.
 */
#include "cloud_confirm_gate_model.h"

#include "lifecycle/cloud_config_sync.h"
#include "morvik_account.h"
#include "ui/host/ui_host.h"
#include "ui/screen_services.h"
#include "utils/detached_task.h"

namespace wren {

namespace {

const QString kCloudConfirmGateTag = QStringLiteral("CloudConfirmGate");

QCoro::Task<> ask(QPointer<CloudConfirmGateModel> gate, morvik::UiHost *host,
                  QPointer<morvik::CloudConfigSync> sync, QString summary, QString appName, bool *showing)
{
    const std::optional<QVariant> answer = co_await showCloudConfirmDialog(*host, summary, appName);
    // The showing pointer leads into the gate, so it may be written only if the gate outlived the
    // wait.
    if (!gate) {
        co_return;
    }
    *showing = false;
    if (sync) {
        // A dialog that ends without a value counts as a refusal, the same as false.
        if (answer && answer->toBool()) {
            morvik::runDetached(sync->confirmPending(), kCloudConfirmGateTag);
        } else {
            morvik::runDetached(sync->rejectPending(), kCloudConfirmGateTag);
        }
    }
}

} // namespace

QCoro::Task<std::optional<QVariant>> showCloudConfirmDialog(morvik::UiHost &host, QString summary, QString appName)
{
    morvik::UiView view(QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Ui/features/settings/cloud/CloudCredentialConfirmSheet.qml")),
                        {{QStringLiteral("summary"), summary}, {QStringLiteral("appName"), appName}});
    return host.present(std::move(view));
}

CloudConfirmGateModel::CloudConfirmGateModel(QObject *parent)
    : QObject(parent)
{
}

void CloudConfirmGateModel::setServices(ScreenServices *services)
{
    if (m_services == services) {
        return;
    }
    m_services = services;
    Q_EMIT servicesChanged();
    // A sync object given earlier through attach() is kept, along with its host; services only
    // fill an empty place.
    if (!m_sync && services) {
        attach(morvik::MorvikAccount::cloudConfigSync(), &services->ui());
    }
}

void CloudConfirmGateModel::attach(morvik::CloudConfigSync *sync, morvik::UiHost *host)
{
    // Without this, the former sync object would go on triggering check().
    if (m_sync) {
        disconnect(m_sync, nullptr, this, nullptr);
    }
    m_sync = sync;
    m_host = host;
    if (sync) {
        connect(sync, &morvik::CloudConfigSync::pendingCredentialChanged, this, &CloudConfirmGateModel::check);
    }
}

void CloudConfirmGateModel::check()
{
    if (!m_sync || !m_host || m_showing || !m_sync->pendingCredential()) {
        return;
    }
    m_showing = true;
    const QString appName = morvik::MorvikAccount::isLaunched() ? morvik::MorvikAccount::config().appName
                                                                : QStringLiteral("本应用");
    morvik::runDetached(ask(this, m_host, m_sync, m_sync->pendingCredential()->displaySummary(), appName, &m_showing),
                        kCloudConfirmGateTag);
}

} // namespace wren
