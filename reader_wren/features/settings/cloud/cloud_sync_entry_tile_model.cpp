/*
 * Backs a settings row whose subtitle describes the stored cloud credential. Both load() and the
 * end of openNow() go through loadNow(), which reads the credential, keeps it only if it is
 * complete and signals the change. The subtitle is worked out from that kept value at each read.
 */
#include "cloud_sync_entry_tile_model.h"

#include "cloud/cloud_provider_registry.h"
#include "ui/host/ui_host.h"
#include "ui/screen_services.h"
#include "utils/detached_task.h"

namespace wren {

const QString CloudSyncEntryTileModel::kUnconfigured = QStringLiteral("配置你的 WebDAV / S3 网盘，开启云同步");

namespace {
const QString kCloudSyncEntryTileTag = QStringLiteral("CloudSyncEntryTile");
}

CloudSyncEntryTileModel::CloudSyncEntryTileModel(QObject *parent)
    : QObject(parent)
    , m_ops(CloudSyncOps::kit())
{
}

void CloudSyncEntryTileModel::setServices(ScreenServices *services)
{
    if (m_services != services) {
        m_services = services;
        Q_EMIT servicesChanged();
    }
}

QString CloudSyncEntryTileModel::subtitle() const
{
    if (!m_credential) {
        return kUnconfigured;
    }
    // A type without a registered adapter is shown by its raw id, so the row still tells that
    // something is stored.
    const auto adapter = morvik::CloudProviderRegistry::byId(m_credential->type());
    const QString name = adapter ? adapter->displayName() : m_credential->type();
    return name + QStringLiteral(" · ") + storedCredentialDetail(*m_credential);
}

void CloudSyncEntryTileModel::load()
{
    morvik::runDetached(loadNow(), kCloudSyncEntryTileTag);
}

QCoro::Task<> CloudSyncEntryTileModel::loadNow()
{
    // Taken before the wait, because the model can be destroyed while the read is running.
    QPointer<CloudSyncEntryTileModel> self(this);
    std::optional<morvik::CloudCredential> credential;
    try {
        credential = co_await m_ops.currentCredential();
    } catch (const std::exception &) {
        // A failed read looks the same as no credential: the row falls back to the unconfigured
        // text.
        credential.reset();
    }
    if (!self) {
        co_return;
    }
    m_credential = credential && credential->isComplete() ? credential : std::nullopt;
    Q_EMIT changed();
}

void CloudSyncEntryTileModel::open(QObject *near)
{
    morvik::runDetached(openNow(near), kCloudSyncEntryTileTag);
}

QCoro::Task<> CloudSyncEntryTileModel::openNow(QPointer<QObject> near)
{
    QPointer<CloudSyncEntryTileModel> self(this);
    if (!m_services) {
        co_return;
    }
    morvik::UiView page(QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Ui/features/settings/cloud/CloudSyncSettingsPage.qml")),
                        {}, near.data(), true);
    co_await m_services->ui().present(std::move(page));
    if (self) {
        co_await loadNow();
    }
}

} // namespace wren
