/*
 * Runs the start-up sequence as one coroutine and keeps what it leaves behind for the bar. After
 * reading the local session and device id, chain() refreshes the configuration and goes on to the
 * update, the changelog and the campaigns; a forced update or a changelog ends it early. The
 * results stay in m_pendingUpdate and m_pendingNotice, which the getters expose and the tap
 * handlers act on. The model can be destroyed while a coroutine is suspended, so a QPointer to it
 * is tested before members are used again.
 */
#include "account_startup_gate.h"

#include "campaign_sheets.h"
#include "changelog_sheet.h"
#include "kit_screens.h"
#include "log/unified_log.h"
#include "providers/provider_container.h"
#include "providers/session_notifier.h"
#include "services/account_service.h"
#include "services/app_update_service.h"
#include "services/changelog_service.h"
#include "services/config_service.h"
#include "services/session_storage.h"
#include "ui/browser/morvik_browser.h"
#include "ui/host/ui_host.h"
#include "update_prompt.h"
#include "utils/detached_task.h"

#include <QPointer>

namespace morvik {

namespace {

const QString kAccountStartupGateTag = QStringLiteral("AccountStartupGate");

// Must be called from inside a catch block: the bare throw raises the exception being handled once
// more to find its type, and with none in flight it would terminate the program.
QString describeCurrent()
{
    try {
        throw;
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

bool isCampaignValid(const CampaignConfig &campaign, const QDateTime &now, bool flagged, qint64 exposures)
{
    if (!SessionStorage::isUsableCampaignId(campaign.id)) {
        return false;
    }
    const auto start = campaign.startAt();
    const auto end = campaign.endAt();
    if (!start || !end || now < *start || now > *end) {
        return false;
    }
    // With maxViews 3, a campaign shown twice passes and one shown three times does not; with
    // maxViews 0 even an unseen campaign is rejected.
    return !flagged && exposures < campaign.maxViews;
}

CampaignChoice chooseCampaigns(const std::vector<CampaignConfig> &valid)
{
    CampaignChoice choice;
    for (const CampaignConfig &campaign : valid) {
        if (!choice.prompt && campaign.type == QLatin1String("promo")) {
            choice.prompt = campaign;
        } else if (!choice.notice && campaign.type == QLatin1String("notice")) {
            choice.notice = campaign;
        }
        if (choice.prompt && choice.notice) {
            break;
        }
    }
    // The notice is dropped when its id differs from the prompt's: promo A and notice B give A
    // alone, and B gets its turn at a start where A is no longer valid. A promo and a notice with
    // the same id are both kept.
    if (choice.prompt && choice.notice && choice.prompt->id != choice.notice->id) {
        choice.notice.reset();
    }
    if (!choice.prompt && !choice.notice && !valid.empty()) {
        choice.prompt = valid.front();
    }
    return choice;
}

AccountStartupGateModel::AccountStartupGateModel(QObject *parent)
    : QObject(parent)
{
}

void AccountStartupGateModel::setCampaignDelayMs(int ms)
{
    m_campaignDelay = std::chrono::milliseconds(ms);
}

QVariantMap AccountStartupGateModel::notice() const
{
    if (!m_pendingNotice) {
        return {};
    }
    return {{QStringLiteral("title"), m_pendingNotice->title},
            {QStringLiteral("subtitle"), m_pendingNotice->subtitle},
            {QStringLiteral("actionText"), m_pendingNotice->actionText}};
}

QString AccountStartupGateModel::updateVersionText() const
{
    // The namespace is spelled out because this method hides the free function of the same name.
    return m_pendingUpdate ? morvik::updateVersionText(*m_pendingUpdate) : QString();
}

void AccountStartupGateModel::start()
{
    runDetached(run(), kAccountStartupGateTag);
}

QCoro::Task<> AccountStartupGateModel::run()
{
    KitScreens *kit = KitScreens::instance();
    // A call made before the kit exists leaves m_started false, so a later one can still run the
    // chain. Once set, the flag stays set even if the chain fails.
    if (m_started || !kit) {
        co_return;
    }
    m_started = true;
    QPointer<AccountStartupGateModel> self(this);
    try {
        co_await chain(*kit);
    } catch (...) {
        UnifiedLog::debug(kAccountStartupGateTag, QStringLiteral("startup chain ended: ") + describeCurrent());
    }
    if (self) {
        Q_EMIT chainEnded();
    }
}

QCoro::Task<> AccountStartupGateModel::chain(KitScreens &kit)
{
    QPointer<AccountStartupGateModel> self(this);
    ProviderContainer &providers = kit.kit();
    const std::optional<AccountSession> local = co_await providers.accountService().getLocalSession();
    const QString deviceId = co_await providers.sessionStorage().getDeviceId();
    if (!self) {
        co_return;
    }
    // Kept in a member because logEvent puts it into every campaign event; it has to be set before
    // the campaign step.
    m_deviceId = deviceId;
    const std::optional<QString> email = local ? std::optional<QString>(local->email) : std::nullopt;
    const AppServerConfig config = co_await providers.configService().refresh(email, deviceId);
    if (!self) {
        co_return;
    }
    // A session sent with the configuration is stored before the campaigns are handled, since
    // logEvent takes the user id from the session.
    if (config.session) {
        co_await providers.session().setSession(*config.session);
        if (!self) {
            co_return;
        }
    }
    const bool forcedShown = co_await updateStep(kit, config.version);
    if (!self || forcedShown) {
        co_return;
    }
    // The changelog has the start to itself: after it the chain ends, so neither campaigns nor the
    // update bar follow.
    if (std::optional<Changelog> changelog = kit.changelogs().loadOnUpgrade(kit.config())) {
        co_await showChangelogSheet(kit, std::move(*changelog), BoomClosable::Gated);
        co_return;
    }
    co_await campaignStep(kit, config.activities);
    if (!self) {
        co_return;
    }
    // The bar has room for one message and a notice wins. The flag then stays false, so closing
    // that notice does not bring up the update bar in the same run.
    if (m_pendingUpdate && !m_pendingNotice) {
        m_updateBarVisible = true;
    }
    Q_EMIT barChanged();
}

// Answers whether a forced update took over the start, in which case chain() stops. An optional
// offer only fills m_pendingUpdate and answers false, so the later steps go on.
QCoro::Task<bool> AccountStartupGateModel::updateStep(KitScreens &kit, std::optional<AppVersionConfig> offer)
{
    QPointer<AccountStartupGateModel> self(this);
    // The code below dereferences offer, so it relies on decideUpdate answering None when there is
    // no offer.
    const UpdateOffer decision = decideUpdate(offer, kit.config().requestVersion);
    if (decision == UpdateOffer::None) {
        co_return false;
    }
    if (decision == UpdateOffer::Optional) {
        // The key is built from the app id and the version code, so ignoring one version does not
        // silence the offer of the next.
        const bool ignored =
            co_await kit.kit().sessionStorage().getFlag(updateIgnoredKey(kit.config().appId, offer->code));
        if (self && !ignored) {
            m_pendingUpdate = offer;
        }
        co_return false;
    }
    // Empty for the first sheet; after a failed attempt it carries the reason into the next one.
    // The loop is left, still with true, when the answer is not Update, when there is no urls
    // object or when the update has started.
    QString error;
    while (true) {
        const std::optional<UpdateSheetAction> answer = co_await showUpdatePromptSheet(kit.ui(), *offer, true, error);
        if (!self || answer != UpdateSheetAction::Update || !kit.urls()) {
            co_return true;
        }
        AppUpdateService service(*kit.urls());
        const std::optional<QString> failure = co_await tryStartUpdateFlow(service, *offer);
        if (!self || !failure) {
            co_return true;
        }
        // A forced update stays until it can start: the sheet comes back and says why.
        error = *failure;
    }
}

QCoro::Task<> AccountStartupGateModel::campaignStep(KitScreens &kit, std::vector<CampaignConfig> campaigns)
{
    // With an empty list the method returns before the clean-up, so stored dismissals and the
    // ledger stay as they are.
    if (campaigns.empty()) {
        co_return;
    }
    QPointer<AccountStartupGateModel> self(this);
    SessionStorage &storage = kit.kit().sessionStorage();
    QSet<QString> ids;
    for (const CampaignConfig &campaign : campaigns) {
        if (!campaign.id.isEmpty()) {
            ids.insert(campaign.id);
        }
    }
    co_await storage.cleanExpiredCampaignDismissals(ids);
    // The ledger gets the whole list before the validity check, so it also receives campaigns that
    // this start will not show.
    co_await storage.mergeCampaignLedger(campaigns);
    std::vector<CampaignConfig> valid;
    for (const CampaignConfig &campaign : campaigns) {
        const std::optional<QString> flagKey = storage.campaignFlagKey(campaign.id);
        bool flagged = false;
        if (flagKey) {
            flagged = co_await storage.getFlag(*flagKey);
        }
        const qint64 exposures = co_await storage.getCampaignExposures(campaign.id);
        if (isCampaignValid(campaign, kit.kit().clock().now(), flagged, exposures)) {
            valid.push_back(campaign);
        }
    }
    if (!self || valid.empty()) {
        co_return;
    }
    const CampaignChoice choice = chooseCampaigns(valid);
    // The wait, 1800 ms unless campaignDelayMs was set, comes after the choice, so a start with
    // nothing to show does not sit through it.
    co_await kit.kit().clock().sleep(m_campaignDelay);
    if (!self) {
        co_return;
    }
    // The prompt is awaited to its end before the notice is put in place, so the two do not
    // compete for attention. barChanged is emitted by chain() afterwards.
    if (choice.prompt) {
        co_await showPrompt(kit, *choice.prompt);
        if (!self) {
            co_return;
        }
    }
    if (choice.notice) {
        logEvent(kit, QStringLiteral("campaign_exposure"), *choice.notice, QStringLiteral("notice"));
        m_pendingNotice = choice.notice;
    }
}

QCoro::Task<> AccountStartupGateModel::showPrompt(KitScreens &kit, CampaignConfig campaign)
{
    QPointer<AccountStartupGateModel> self(this);
    logEvent(kit, QStringLiteral("campaign_exposure"), campaign, QStringLiteral("prompt"));
    // Detached so that the storage write does not hold up the sheet.
    runDetached(kit.kit().sessionStorage().markCampaignExposure(campaign.id), kAccountStartupGateTag);
    auto onAction = [self, &kit, campaign] {
        if (self) {
            self->logEvent(kit, QStringLiteral("campaign_click"), campaign, QStringLiteral("prompt"));
            runDetached(self->markDismissed(kit, campaign), kAccountStartupGateTag);
        }
    };
    // Closing the sheet is only logged. The campaign is not marked, so it may return at a later
    // start until maxViews is reached; acting on it sets the flag that rules it out.
    auto onDismiss = [self, &kit, campaign] {
        if (self) {
            self->logEvent(kit, QStringLiteral("campaign_dismiss"), campaign, QStringLiteral("prompt"));
        }
    };
    co_await showCampaignSheet(kit.ui(), campaign, std::move(onAction), std::move(onDismiss));
}

// The campaign is taken by value because showPrompt starts this detached, and the callback that
// owns the original may be gone before the writes finish.
QCoro::Task<> AccountStartupGateModel::markDismissed(KitScreens &kit, CampaignConfig campaign)
{
    SessionStorage &storage = kit.kit().sessionStorage();
    // This is the flag campaignStep reads at the next start. An id without a key skips it, but the
    // dismissal below is still recorded.
    if (const std::optional<QString> key = storage.campaignFlagKey(campaign.id)) {
        co_await storage.setFlag(*key);
    }
    co_await storage.markCampaignDismissed(campaign.id);
}

void AccountStartupGateModel::logEvent(KitScreens &kit, const QString &event, const CampaignConfig &campaign,
                                       const QString &surface) const
{
    // Without a session the user id is logged as an empty string, so the field is present in every
    // event.
    const std::optional<AccountSession> &session = kit.kit().session().session();
    OrderedJson input = OrderedJson::object();
    input["campaignId"] = campaign.id.toStdString();
    input["type"] = campaign.type.toStdString();
    input["surface"] = surface.toStdString();
    input["userId"] = session ? session->userid.toStdString() : std::string();
    input["deviceId"] = m_deviceId.toStdString();
    BehaviorDetails details;
    details.input = std::move(input);
    UnifiedLog::behavior(event, details);
}

void AccountStartupGateModel::openNotice()
{
    runDetached(noticeTapped(), kAccountStartupGateTag);
}

void AccountStartupGateModel::closeNotice()
{
    runDetached(noticeClosed(), kAccountStartupGateTag);
}

QCoro::Task<> AccountStartupGateModel::noticeTapped()
{
    KitScreens *kit = KitScreens::instance();
    if (!kit || !m_pendingNotice) {
        co_return;
    }
    QPointer<AccountStartupGateModel> self(this);
    // A copy, because m_pendingNotice is reset below while the detail sheet and its callbacks
    // still need the campaign.
    const CampaignConfig campaign = *m_pendingNotice;
    logEvent(*kit, QStringLiteral("campaign_click"), campaign, QStringLiteral("notice"));
    // One tap gives two events: the click on the bar and the exposure of the detail sheet it
    // opens.
    logEvent(*kit, QStringLiteral("campaign_exposure"), campaign, QStringLiteral("detail"));
    co_await markDismissed(*kit, campaign);
    if (!self) {
        co_return;
    }
    // The bar is cleared only after the dismissal is stored, and before the sheet opens, so it is
    // not waiting behind the sheet.
    m_pendingNotice.reset();
    Q_EMIT barChanged();
    auto openUrl = [self](QString url) -> QCoro::Task<> {
        // Empty texts and links that webLink does not accept are ignored without a message.
        if (self && !url.isEmpty() && CampaignConfig::webLink(url)) {
            MorvikBrowser::instance().open(url);
        }
        co_return;
    };
    auto onAction = [self, kit, campaign] {
        if (self) {
            self->logEvent(*kit, QStringLiteral("campaign_click"), campaign, QStringLiteral("detail"));
        }
    };
    co_await showCampaignDetailSheet(kit->ui(), campaign, std::move(openUrl), std::move(onAction));
}

QCoro::Task<> AccountStartupGateModel::noticeClosed()
{
    KitScreens *kit = KitScreens::instance();
    if (!kit || !m_pendingNotice) {
        co_return;
    }
    QPointer<AccountStartupGateModel> self(this);
    const CampaignConfig campaign = *m_pendingNotice;
    logEvent(*kit, QStringLiteral("campaign_dismiss"), campaign, QStringLiteral("notice"));
    // Closing the bar counts as a final answer, unlike closing the prompt sheet: the flag is set
    // and later starts skip this campaign.
    co_await markDismissed(*kit, campaign);
    if (self) {
        m_pendingNotice.reset();
        Q_EMIT barChanged();
    }
}

void AccountStartupGateModel::openUpdate()
{
    runDetached(updateTapped(), kAccountStartupGateTag);
}

void AccountStartupGateModel::closeUpdateBar()
{
    // Only hides the bar. m_pendingUpdate stays and nothing is stored, so the next start may offer
    // the same version again.
    m_updateBarVisible = false;
    Q_EMIT barChanged();
}

QCoro::Task<> AccountStartupGateModel::updateTapped()
{
    KitScreens *kit = KitScreens::instance();
    if (!kit || !m_pendingUpdate) {
        co_return;
    }
    QPointer<AccountStartupGateModel> self(this);
    const AppVersionConfig offer = *m_pendingUpdate;
    const std::optional<UpdateSheetAction> answer = co_await showUpdatePromptSheet(kit->ui(), offer, false);
    // A sheet closed without an answer leaves the bar where it was.
    if (!self || !answer) {
        co_return;
    }
    switch (*answer) {
    case UpdateSheetAction::Update:
        if (kit->urls()) {
            AppUpdateService service(*kit->urls());
            const std::optional<QString> failure = co_await tryStartUpdateFlow(service, offer);
            // A failed start is only reported; the bar stays up, so the user can try again from
            // it.
            if (self && failure) {
                SnackBar snackBar;
                snackBar.text = *failure;
                kit->ui().showSnackBar(std::move(snackBar));
            }
        }
        break;
    case UpdateSheetAction::Ignore: {
        // Uses the same key that updateStep checks, so later starts leave this version out. It is
        // written before the bar closes and the message confirms it.
        co_await kit->kit().sessionStorage().setFlag(updateIgnoredKey(kit->config().appId, offer.code));
        if (!self) {
            co_return;
        }
        SnackBar snackBar;
        snackBar.text = QStringLiteral("已忽略 ") + morvik::updateVersionText(offer) + QStringLiteral(" 的更新提醒");
        kit->ui().showSnackBar(std::move(snackBar));
        closeUpdateBar();
        break;
    }
    case UpdateSheetAction::Later:
        closeUpdateBar();
        break;
    }
}

} // namespace morvik
