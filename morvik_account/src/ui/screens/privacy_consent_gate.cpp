/*
 * Keeps the user's consent to the privacy terms as a stored flag and reports its state through
 * changed(). check() reads the flag, agree() writes it, and refuse() asks for confirmation before
 * ending the app. Each starts a detached coroutine that holds a QPointer, since the model can be
 * destroyed while storage or the sheet is awaited.
 */
#include "privacy_consent_gate.h"

#include "kit_screens.h"
#include "log/unified_log.h"
#include "providers/provider_container.h"
#include "services/session_storage.h"
#include "ui/widgets/boom_sheet.h"
#include "utils/detached_task.h"

#include <QPointer>

namespace morvik {

namespace {
const QString kPrivacyConsentGateTag = QStringLiteral("PrivacyConsentGate");
}

PrivacyConsentGateModel::PrivacyConsentGateModel(QObject *parent)
    : QObject(parent)
{
}

QString PrivacyConsentGateModel::consentKey(const MorvikAccountConfig &config)
{
    // App "demo" with version 2 gives "morvik_account_privacy_agreed_demo_v2". Raising
    // privacyVersion changes the key, so a consent stored for the older version no longer counts
    // and the user is asked again.
    return QStringLiteral("morvik_account_privacy_agreed_") + config.appId + QStringLiteral("_v")
           + QString::number(config.privacyVersion);
}

QString PrivacyConsentGateModel::appName() const
{
    KitScreens *kit = KitScreens::instance();
    return kit ? kit->config().appName : QString();
}

QString PrivacyConsentGateModel::agreementUrl() const
{
    KitScreens *kit = KitScreens::instance();
    return kit ? kit->config().agreementUrl() : QString();
}

QString PrivacyConsentGateModel::privacyUrl() const
{
    KitScreens *kit = KitScreens::instance();
    return kit ? kit->config().privacyUrl() : QString();
}

void PrivacyConsentGateModel::check()
{
    runDetached(readFlag(), kPrivacyConsentGateTag);
}

void PrivacyConsentGateModel::agree()
{
    runDetached(writeFlag(), kPrivacyConsentGateTag);
}

void PrivacyConsentGateModel::refuse()
{
    runDetached(confirmRefusal(), kPrivacyConsentGateTag);
}

QCoro::Task<> PrivacyConsentGateModel::readFlag()
{
    QPointer<PrivacyConsentGateModel> self(this);
    KitScreens *kit = KitScreens::instance();
    bool agreed = kit == nullptr;
    if (kit) {
        // A failed read counts as not agreed, so a storage error leads to asking again and not to
        // skipping consent.
        try {
            agreed = co_await kit->kit().sessionStorage().getFlag(consentKey(kit->config()));
        } catch (const std::exception &error) {
            UnifiedLog::debug(kPrivacyConsentGateTag, QStringLiteral("check agreed error: ") + QString::fromUtf8(error.what()));
            agreed = false;
        }
    }
    if (!self) {
        co_return;
    }
    // Both fields are set before the single signal, so listeners see a consistent pair.
    m_flagRead = true;
    m_agreed = agreed;
    Q_EMIT changed();
}

QCoro::Task<> PrivacyConsentGateModel::writeFlag()
{
    QPointer<PrivacyConsentGateModel> self(this);
    if (KitScreens *kit = KitScreens::instance()) {
        // Awaited before the state changes: if storing throws, the lines below don't run and
        // m_agreed keeps its value.
        co_await kit->kit().sessionStorage().setFlag(consentKey(kit->config()));
    }
    if (!self) {
        co_return;
    }
    m_flagRead = true;
    m_agreed = true;
    Q_EMIT changed();
}

QCoro::Task<> PrivacyConsentGateModel::confirmRefusal()
{
    KitScreens *kit = KitScreens::instance();
    if (!kit) {
        co_return;
    }
    QPointer<PrivacyConsentGateModel> self(this);
    BoomSheetOptions options;
    options.title = QStringLiteral("提示");
    options.message = QStringLiteral("不同意将无法使用本应用，确定退出？");
    options.closable = BoomClosable::Prompted;
    options.actions = {BoomSheetAction{QStringLiteral("再想想"), BoomActionStyle::Secondary, false, {}},
                       BoomSheetAction{QStringLiteral("退出"), BoomActionStyle::DangerFilled, true, {}}};
    const std::optional<QVariant> answer = co_await showBoomSheet(kit->ui(), std::move(options));
    // Leaving takes an explicit true. A sheet that ends without an answer, or with false, changes
    // nothing, and the user can still agree.
    if (self && answer && answer->toBool()) {
        kit->exit(0);
    }
}

} // namespace morvik
