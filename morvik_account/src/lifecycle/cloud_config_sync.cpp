/*
 * Keeps one credential in the secure store and passes it to the host through hooks. A user's save
 * writes the store first and then, with a session and password, merges the credential into the
 * "cloud" section of the account's root. A log-in pulls that root: a credential whose fingerprint
 * was confirmed here is applied silently, another one waits in `m_pending` for confirmPending or
 * rejectPending. Pulls and pushes share `m_userSalt`, which logout drops. The methods are
 * coroutines, so members may change, or the object may go, at a co_await.
 */
#include "cloud_config_sync.h"

#include "morvik_lifecycle.h"

#include "cloud/cloud_credential_store.h"
#include "cloud/cloud_url.h"
#include "cloud/config/cloud_config_service.h"
#include "cloud/secure_credential_store.h"
#include "log/unified_log.h"
#include "network/http_host.h"
#include "platform/preferences.h"
#include "providers/provider_container.h"

#include <QPointer>

#include <stdexcept>

namespace morvik {

namespace {

const QString kCloudConfigSyncTag = QStringLiteral("CloudConfigSync");

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Log lines built with this name only the kind of error; the message text stays out of them.
QString typeOf(const std::exception &error)
{
    return LogError::from(error).type;
}

// A fingerprint as an earlier release stored it, with the user name and
// password of an address like "https://bob:pw@host/" in it, without them.
QString withoutAddressCredentials(const QString &fingerprint)
{
    // Each piece between the bars is cleaned on its own and rejoined with the same separator, so
    // number and order of the pieces stay and the result can still be compared with a fresh
    // fingerprint.
    QStringList pieces = fingerprint.split(QLatin1Char('|'));
    for (QString &piece : pieces) {
        piece = withoutUserInfo(piece);
    }
    return pieces.join(QLatin1Char('|'));
}

} // namespace

// Members are initialised in the order the header declares them, so `m_api` must stay declared
// before `m_service`, which is built on a reference to it. The config, hooks and container are
// held by reference and must outlive this object.
CloudConfigSync::CloudConfigSync(const MorvikAccountConfig &config, MorvikLifecycle &hooks, ProviderContainer &kit)
    : m_config(config)
    , m_hooks(hooks)
    , m_kit(kit)
    , m_store(std::make_unique<SecureCredentialStore>(kit.preferences(), kit.credentials()))
    , m_api(std::make_unique<CloudConfigApi>(kit.httpHost().client(), kit.clock()))
    , m_service(std::make_unique<CloudConfigService>(*m_api, CloudCryptoService::instance(), kit.credentials(),
                                                     kit.preferences(), config.appId))
{
}

// Defined here because the header only forward-declares the types behind the unique_ptrs, and
// deleting them needs the full definitions.
CloudConfigSync::~CloudConfigSync() = default;

// Signals only a real change: presence is compared first, then the JSON, so setting an equal
// credential again stays quiet. `m_pending` is read in the second test only when both sides hold a
// value. The assignment comes before the signal, so a slot already reads the new state.
void CloudConfigSync::setPending(std::optional<CloudCredential> credential)
{
    const bool changed = m_pending.has_value() != credential.has_value()
                         || (credential && m_pending->toJson() != credential->toJson());
    m_pending = std::move(credential);
    if (changed) {
        Q_EMIT pendingCredentialChanged();
    }
}

// An app code of "notes" gives "app.notes". onLoginSuccess looks for the same "app." prefix when
// it tells a layered root from an old one.
QString CloudConfigSync::appSection() const
{
    return QStringLiteral("app.") + m_config.appCode;
}

// The hook's coroutine is already running when it arrives here; an exception it ends with is kept
// in the task and comes out at the co_await. The catch-all also takes errors not derived from
// std::exception.
QCoro::Task<> CloudConfigSync::safeHook(QCoro::Task<> hook)
{
    try {
        co_await std::move(hook);
    } catch (...) {
        const LogError error = LogError::fromCurrentException();
        UnifiedLog::error(kCloudConfigSyncTag, QStringLiteral("lifecycle hook error"), error);
    }
}

// A missing entry, empty text, broken JSON, JSON that is no object and a store that throws all
// give nullopt, so a caller cannot tell them apart. Completeness is not checked here;
// restoreCachedCredential does that itself.
QCoro::Task<std::optional<CloudCredential>> CloudConfigSync::currentCredential()
{
    try {
        const std::optional<QString> text = co_await m_store->read(CloudCredentialKeys::credential(m_config.appId));
        if (!text || text->isEmpty()) {
            co_return std::nullopt;
        }
        const std::optional<OrderedJson> json = parseJson(text->toUtf8());
        if (!json || !json->is_object()) {
            co_return std::nullopt;
        }
        co_return CloudCredential::fromJson(*json);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

// Writes the store first and calls the hook only after the write succeeded, so the host is never
// handed a credential from here that was not kept. True means stored: a hook that fails is logged
// by safeHook and does not change the result. `silent` alters only the log text.
QCoro::Task<bool> CloudConfigSync::applyCredential(CloudCredential given, bool silent, std::exception_ptr *failure)
{
    // What the store keeps is what the host works with.
    const CloudCredential credential = given.withoutAddressCredentials();
    try {
        co_await m_store->write(CloudCredentialKeys::credential(m_config.appId),
                                QString::fromUtf8(dumpJson(credential.toJson())));
        UnifiedLog::info(kCloudConfigSyncTag, QStringLiteral("credential applied") + (silent ? QStringLiteral("(silent)") : QString())
                                   + QStringLiteral(": ") + credential.displaySummary());
    } catch (const std::exception &error) {
        UnifiedLog::warn(kCloudConfigSyncTag, QStringLiteral("apply credential error: ") + typeOf(error));
        // The exception must be captured inside the handler; after it, current_exception() would
        // no longer return this one.
        if (failure) {
            *failure = std::current_exception();
        }
        co_return false;
    }
    co_await safeHook(m_hooks.onCloudCredentialApplied(credential));
    co_return true;
}

// Works from local data alone. It first rewrites a confirmed fingerprint that still holds address
// credentials, then hands the stored credential to the host if it is complete. The write happens
// only when cleaning changed something, so later starts skip it.
QCoro::Task<> CloudConfigSync::restoreCachedCredential()
{
    const QString confirmedKey = CloudCredentialKeys::confirmed(m_config.appId);
    if (const std::optional<QString> confirmed = m_kit.preferences().getString(confirmedKey)) {
        if (const QString cleaned = withoutAddressCredentials(*confirmed); cleaned != *confirmed) {
            co_await storeConfirmed(cleaned);
        }
    }
    const std::optional<CloudCredential> credential = co_await currentCredential();
    if (!credential || !credential->isComplete()) {
        co_return;
    }
    UnifiedLog::info(kCloudConfigSyncTag, QStringLiteral("credential restored from local cache: ") + credential->displaySummary());
    const CloudCredential restored = *credential;
    co_await safeHook(m_hooks.onCloudCredentialApplied(restored));
}

QCoro::Task<> CloudConfigSync::storeConfirmed(QString fingerprint)
{
    // Memory is set before the write, so handleCredentialArrived can match this fingerprint even
    // when the preferences refuse it.
    m_confirmed = fingerprint;
    try {
        co_await m_kit.preferences().setString(CloudCredentialKeys::confirmed(m_config.appId), fingerprint);
    } catch (const std::exception &) {
        // The in-memory copy still holds for this process.
    }
}

// Confirms the fingerprint, stores and applies the credential, then tries the server copy.
// Confirming it here means that a later log-in which pulls the same credential applies it without
// asking. A false result is no failed save: it comes back when the password, session or user id is
// lacking, or when the pull or push did not succeed.
QCoro::Task<bool> CloudConfigSync::saveCloudCredential(CloudCredential credential, std::optional<QString> password,
                                                       std::optional<AccountSession> session)
{
    co_await storeConfirmed(credential.fingerprint());
    // A credential that could not be stored must not read as saved; the
    // store's own error tells the user why (a keyring that is missing or locked).
    std::exception_ptr failure;
    const bool applied = co_await applyCredential(credential, false, &failure);
    if (!applied) {
        // rethrow_exception must not get a null pointer, hence the substitute error.
        std::rethrow_exception(failure ? failure
                                       : std::make_exception_ptr(std::runtime_error("the cloud credential could not be stored")));
    }
    if (session && !session->userid.isEmpty() && password) {
        co_return co_await mergeAndPush(credential, *password, *session);
    }
    UnifiedLog::info(kCloudConfigSyncTag, QStringLiteral("credential saved local only (offline degrade)"));
    co_return false;
}

// The root is one document shared by several sections, so it is read, changed in one place and
// written back whole: {"cloud": A, "app.notes": N} becomes {"cloud": B, "app.notes": N}.
QCoro::Task<bool> CloudConfigSync::mergeAndPush(CloudCredential credential, QString password, AccountSession session)
{
    const Pulled pulled = co_await pullRoot(session, password);
    // After a failed pull the contents of the server's root are unknown. Pushing a root with only
    // "cloud" in it could then wipe the other sections.
    if (pulled.failed) {
        UnifiedLog::warn(kCloudConfigSyncTag, QStringLiteral("push cloud credential aborted: pull failed, keep cloud root"));
        co_return false;
    }
    // No failure and no root means there is nothing to merge with, so the document starts empty.
    OrderedJson root = pulled.root.value_or(OrderedJson::object());
    root["cloud"] = credential.toJson();
    co_return co_await pushRoot(session, password, std::move(root));
}

// Tries the user id first and falls back to the session's object. `failed` keeps "could not be
// read" apart from "nothing there", which mergeAndPush relies on. A status that is neither ok nor
// failed goes on to the fallback without a warning.
QCoro::Task<CloudConfigSync::Pulled> CloudConfigSync::pullRoot(AccountSession session, QString password)
{
    bool failed = false;
    if (!session.userid.isEmpty()) {
        try {
            const CloudPullResult byUser = co_await m_service->pullFromCloudByUserDetailed(password, session.userid);
            if (byUser.status == CloudPullStatus::ok) {
                // An empty salt must not overwrite one learned earlier; pushRoot reuses the kept
                // value and saves itself a pull.
                if (!byUser.userSalt.isEmpty()) {
                    m_userSalt = byUser.userSalt;
                }
                co_return Pulled{byUser.config, false};
            }
            if (byUser.status == CloudPullStatus::failed) {
                UnifiedLog::warn(kCloudConfigSyncTag, QStringLiteral("pull byUser failed, fallback to session"));
                failed = true;
            }
        } catch (const std::exception &error) {
            UnifiedLog::warn(kCloudConfigSyncTag, QStringLiteral("pull byUser error: ") + typeOf(error)
                                       + QStringLiteral(", fallback to session"));
            failed = true;
        }
    }
    // The session route needs both values, the same pair pushRoot asks for. Without them the
    // outcome of the first attempt stands, and with no user id either the answer is "no root, not
    // failed".
    if (session.objectId.isEmpty() || session.encryptionSalt.isEmpty()) {
        co_return Pulled{std::nullopt, failed};
    }
    try {
        const CloudPullResult bySession = co_await m_service->pullFromCloudDetailed(password, session.objectId);
        co_return Pulled{bySession.status == CloudPullStatus::ok ? bySession.config : std::nullopt,
                         bySession.status == CloudPullStatus::failed};
    } catch (const std::exception &error) {
        UnifiedLog::warn(kCloudConfigSyncTag, QStringLiteral("pull bySession error: ") + typeOf(error));
    }
    co_return Pulled{std::nullopt, true};
}

// Writes by user id when a salt is known or can be fetched, otherwise through the session. The
// first route that succeeds ends the call, so the root is not written twice. A refusal, a missing
// salt or an exception on the user route all lead to the session route.
QCoro::Task<bool> CloudConfigSync::pushRoot(AccountSession session, QString password, OrderedJson root)
{
    QString salt = m_userSalt.value_or(QString());
    if (!session.userid.isEmpty()) {
        try {
            // Happens when no earlier pull by user id left a salt, for example because the root
            // came through the session.
            if (salt.isEmpty()) {
                const auto fetched = co_await m_service->pullFromCloudByUser(password, session.userid);
                salt = fetched ? fetched->second : QString();
                if (!salt.isEmpty()) {
                    m_userSalt = salt;
                }
            }
            if (!salt.isEmpty()) {
                if (co_await m_service->pushToCloudByUser(root, password, salt, session.userid)) {
                    UnifiedLog::info(kCloudConfigSyncTag, QStringLiteral("push cloud credential byUser ok: keys=")
                                               + QString::number(root.size()));
                    co_return true;
                }
            }
        } catch (const std::exception &error) {
            UnifiedLog::warn(kCloudConfigSyncTag, QStringLiteral("push byUser error: ") + typeOf(error)
                                       + QStringLiteral(", fallback to session"));
        }
    }
    if (!session.objectId.isEmpty() && !session.encryptionSalt.isEmpty()) {
        try {
            const bool ok = co_await m_service->pushToCloud(root, password, session.encryptionSalt, session.objectId);
            UnifiedLog::info(kCloudConfigSyncTag, QStringLiteral("push cloud credential bySession ")
                                       + (ok ? QStringLiteral("ok") : QStringLiteral("failed")));
            co_return ok;
        } catch (const std::exception &error) {
            UnifiedLog::warn(kCloudConfigSyncTag, QStringLiteral("push bySession error: ") + typeOf(error));
        }
    }
    co_return false;
}

// Pulls the root, deals with its "cloud" section, then decides whether the host hears
// onCloudConfigRestored, at most once per log-in. A failed pull or an absent root ends it before
// anything is applied.
QCoro::Task<> CloudConfigSync::onLoginSuccess(AccountSession session, QString password)
{
    UnifiedLog::info(kCloudConfigSyncTag, QStringLiteral("onLoginSuccess start hasUserid=") + flag(!session.userid.isEmpty())
                               + QStringLiteral(" hasSessionId=") + flag(!session.objectId.isEmpty())
                               + QStringLiteral(" hasSalt=") + flag(!session.encryptionSalt.isEmpty()));
    // Pointer and epoch are taken before the first co_await, to be compared after it. With the
    // epoch at 0, a logout during the pull makes it 1 and the resumed log-in stops. The pointer
    // has to be tested first, since reading `m_sessionEpoch` needs a living object.
    const QPointer<CloudConfigSync> self(this);
    const quint64 epoch = m_sessionEpoch;
    const Pulled pulled = co_await pullRoot(session, password);
    if (!self) {
        co_return;
    }
    // A logout while the pull was on its way: nothing of that account may be applied now.
    if (epoch != m_sessionEpoch) {
        UnifiedLog::info(kCloudConfigSyncTag, QStringLiteral("onLoginSuccess stopped: logged out meanwhile"));
        co_return;
    }
    if (pulled.failed || !pulled.root) {
        UnifiedLog::warn(kCloudConfigSyncTag, QStringLiteral("onLoginSuccess stopped: failed=") + flag(pulled.failed)
                                   + QStringLiteral(" hasRoot=") + flag(pulled.root.has_value()));
        co_return;
    }
    const OrderedJson &root = *pulled.root;
    // Operator[] on a const JSON object requires the key to exist, so contains() goes first. The
    // pointer aims into `pulled`, which lives in the coroutine's frame and stays valid across the
    // awaits below.
    const OrderedJson *cloud = root.contains("cloud") ? &root["cloud"] : nullptr;
    if (cloud && cloud->is_object()) {
        const CloudCredential credential = CloudCredential::fromJson(*cloud);
        if (credential.isComplete()) {
            co_await handleCredentialArrived(credential);
        } else {
            UnifiedLog::warn(kCloudConfigSyncTag, QStringLiteral("cloud section incomplete: type=") + credential.type());
        }
    } else {
        UnifiedLog::info(kCloudConfigSyncTag, QStringLiteral("no cloud section in root, keys=") + CloudConfigService::sectionList(root));
    }
    const std::string section = appSection().toStdString();
    // An empty section counts as none. The return keeps the old-format check below from calling
    // the hook a second time.
    if (root.contains(section) && root[section].is_object() && !root[section].empty()) {
        co_await safeHook(m_hooks.onCloudConfigRestored());
        co_return;
    }
    // A root without "cloud" and without any "app." key is in the old flat format and goes to the
    // host as restored: {"lang": "en"} calls the hook. {"app.other": {...}} is layered but holds
    // nothing for this app, so it does not, and neither does an empty root.
    bool layered = root.contains("cloud");
    for (const auto &[key, value] : root.items()) {
        layered = layered || QString::fromStdString(key).startsWith(QLatin1String("app."));
    }
    if (!root.empty() && !layered) {
        UnifiedLog::info(kCloudConfigSyncTag, QStringLiteral("legacy whole-config detected, pass through"));
        co_await safeHook(m_hooks.onCloudConfigRestored());
    }
}

// Compares the fingerprint with the confirmed one: equal is applied silently, different is put up
// for the user's decision. A credential that already waits is kept, not replaced.
QCoro::Task<> CloudConfigSync::handleCredentialArrived(CloudCredential credential)
{
    // Loaded on first need; an empty stored value counts as never confirmed.
    if (!m_confirmed) {
        const std::optional<QString> stored = m_kit.preferences().getString(CloudCredentialKeys::confirmed(m_config.appId));
        if (stored && !stored->isEmpty()) {
            m_confirmed = stored;
        }
    }
    if (m_confirmed && *m_confirmed == credential.fingerprint()) {
        co_await applyCredential(credential, true);
        co_return;
    }
    if (!m_pending) {
        UnifiedLog::info(kCloudConfigSyncTag, QStringLiteral("credential pending confirm: ") + credential.displaySummary());
        setPending(credential);
    }
}

QCoro::Task<> CloudConfigSync::confirmPending()
{
    if (!m_pending) {
        co_return;
    }
    // Copied before setPending clears the member. Clearing comes ahead of the first co_await, so a
    // second confirm in the meantime finds nothing to do.
    const CloudCredential credential = *m_pending;
    setPending(std::nullopt);
    co_await storeConfirmed(credential.fingerprint());
    co_await applyCredential(credential, false);
}

// The refusal is not recorded: a later log-in that pulls the same credential asks again.
QCoro::Task<> CloudConfigSync::rejectPending()
{
    setPending(std::nullopt);
    UnifiedLog::info(kCloudConfigSyncTag, QStringLiteral("credential rejected by user"));
    // Without a co_ keyword this would be an ordinary function that lacks its return value.
    co_return;
}

// Removes the credential from this installation only. The server copy and the confirmed
// fingerprint stay, so the next log-in that pulls the same credential applies it without asking.
QCoro::Task<> CloudConfigSync::clearLocalCredential()
{
    setPending(std::nullopt);
    try {
        co_await m_store->remove(CloudCredentialKeys::credential(m_config.appId));
        UnifiedLog::info(kCloudConfigSyncTag, QStringLiteral("cloud credential cleared locally"));
    } catch (const std::exception &error) {
        UnifiedLog::warn(kCloudConfigSyncTag, QStringLiteral("clear credential error: ") + typeOf(error));
    }
    co_await safeHook(m_hooks.onCloudCredentialCleared());
}

QCoro::Task<> CloudConfigSync::onLogout()
{
    // Started without waiting by the dispatcher: it must not outlive its owner.
    const QPointer<CloudConfigSync> self(this);
    // These three resets run before the first co_await, so a log-in that resumes during the logout
    // already sees the new epoch. The salt belongs to the account that is leaving and must not be
    // used for the next one's push.
    ++m_sessionEpoch;
    m_userSalt.reset();
    setPending(std::nullopt);
    // Read before the removal; afterwards it could not be known whether the host has a credential
    // to drop.
    const std::optional<CloudCredential> stored = co_await currentCredential();
    if (!self) {
        co_return;
    }
    const bool hadCredential = stored.has_value();
    try {
        co_await m_service->clearLocalConfig();
        if (!self) {
            co_return;
        }
        co_await m_store->remove(CloudCredentialKeys::credential(m_config.appId));
        UnifiedLog::info(kCloudConfigSyncTag, QStringLiteral("logout: local cloud cache cleared"));
    } catch (const std::exception &) {
        // Dropped: the next log-in or close clears again.
    }
    if (!self) {
        co_return;
    }
    // The removed credential must stop the host's sync now, not at the next start.
    if (hadCredential) {
        co_await safeHook(m_hooks.onCloudCredentialCleared());
    }
}

} // namespace morvik
