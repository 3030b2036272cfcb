/*
 * Drives the cloud sync settings page: choosing a provider, filling in its form or authorising it,
 * testing, saving and closing sync. Typed values sit in m_texts by field key. For both test and
 * save, takeAddressCredentials() first moves a login out of the address, then buildCredential()
 * turns the texts into a credential. Successful saves and removals lead to reloadNow(), which
 * reads the stored credential back and resets the form when none is left. The coroutines run
 * detached and hold a QPointer to the model, so that they can stop if it is destroyed during a
 * wait.
 */
#include "cloud_sync_settings_view_model.h"

#include "cloud_sync_entry_tile_model.h"

#include "cloud/cloud_url.h"
#include "cloud/oauth_ticket_bus.h"
#include "cloud/transport/s3_backend.h"
#include "log/unified_log.h"
#include "platform/credential_store.h"
#include "ui/host/ui_host.h"
#include "ui/screen_services.h"
#include "ui/widgets/boom_sheet.h"
#include "utils/detached_task.h"

namespace wren {

using morvik::CloudCredential;
using morvik::CloudProviderRegistry;

const QString CloudSyncSettingsViewModel::kIntro = QStringLiteral("数据保存在你自己的网盘里，本 App 不经手你的数据。");

namespace {

const QString kCloudSyncSettingsTag = QStringLiteral("CloudSyncSettings");
const QString kBaiduDetail = QStringLiteral("已授权 · 同步到 /我的应用数据");
const QString kAddressCredentialsDiffer =
    QStringLiteral("地址里带有账号或密码，且与下面填写的不一致，请从地址中删去“账号:密码@”后再试");

QString typeName(const std::exception &error)
{
    // Gives only the type of an error, which keeps its message text out of the log lines and the
    // test result built from it.
    return morvik::LogError::from(error).type;
}

// Why a save failed, as the reader can act on it: a keyring that is missing
// or locked fails every retry alike, so it is named with its remedy.
QString saveFailureText(const std::exception &error)
{
    // The error comes in by reference, so the thrown type survives and the cast can see it. Other
    // types give null and fall through to the general text.
    if (dynamic_cast<const morvik::CredentialStoreError *>(&error)) {
        return QStringLiteral("保存失败：系统密钥环不可用，云盘密码无法安全保存。请安装并解锁系统密钥环"
                              "（如 GNOME 密钥环或 KWallet），然后重新保存");
    }
    return QStringLiteral("保存失败，请稍后再试");
}

QString iconOf(const QString &id)
{
    if (id == QLatin1String("webdav")) {
        return QStringLiteral("dns");
    }
    if (id == QLatin1String("baidu")) {
        return QStringLiteral("cloud_circle");
    }
    // S3 has no case of its own and takes this icon, as does an unknown id.
    return QStringLiteral("cloud_outlined");
}

QString descriptionOf(const QString &id)
{
    if (id == QLatin1String("webdav")) {
        return QStringLiteral("坚果云、Nextcloud、群晖 NAS 等");
    }
    if (id == QLatin1String("s3")) {
        return QStringLiteral("阿里云 OSS、腾讯云 COS、MinIO 等");
    }
    if (id == QLatin1String("baidu")) {
        return QStringLiteral("百度账号一键授权，数据存你自己的百度云");
    }
    return {};
}

} // namespace

// The host and account detail of a stored credential, as the configured view and the entry tile show it.
QString storedCredentialDetail(const CloudCredential &credential)
{
    // Without an adapter there is nothing to mask the account with, so only the credential's own
    // host is shown.
    const auto adapter = CloudProviderRegistry::byId(credential.type());
    if (!adapter) {
        return credential.host();
    }
    if (credential.type() == QLatin1String("baidu")) {
        return kBaiduDetail;
    }
    // Empty parts are left out so that no separator dangles: host h and masked account a** give "h
    // · a**", while h alone gives "h".
    QStringList parts;
    for (const QString &part : {adapter->hostOf(credential), adapter->maskAccount(credential.account())}) {
        if (!part.isEmpty()) {
            parts.append(part);
        }
    }
    return parts.join(QStringLiteral(" · "));
}

CloudSyncSettingsViewModel::CloudSyncSettingsViewModel(QObject *parent)
    : QObject(parent)
    , m_ops(CloudSyncOps::kit())
{
    // This catches tickets that arrive while the page is open. One that came earlier is found by
    // the direct checks in selectAdapter() and startUpdate().
    connect(&morvik::OAuthTicketBus::instance(), &morvik::OAuthTicketBus::ticketChanged, this,
            &CloudSyncSettingsViewModel::checkTicketBus);
}

CloudSyncSettingsViewModel::~CloudSyncSettingsViewModel() = default;

bool &CloudSyncSettingsViewModel::authorizeStarted()
{
    // Static, so it outlives the page: a ticket that returns to a newly built model still counts
    // as asked for.
    static bool started = false;
    return started;
}

void CloudSyncSettingsViewModel::setServices(ScreenServices *services)
{
    if (m_services == services) {
        return;
    }
    m_services = services;
    Q_EMIT servicesChanged();
}

morvik::UiHost *CloudSyncSettingsViewModel::host() const
{
    // m_host wins over the host of the services. With neither, the result is null, toast() stays
    // silent and closeNow() stops.
    if (m_host) {
        return m_host;
    }
    return m_services ? &m_services->ui() : nullptr;
}

void CloudSyncSettingsViewModel::toast(const QString &text)
{
    if (morvik::UiHost *ui = host()) {
        morvik::SnackBar bar;
        bar.text = text;
        ui->showSnackBar(bar);
    }
}

QVariantList CloudSyncSettingsViewModel::adapters() const
{
    QVariantList list;
    for (const auto &adapter : CloudProviderRegistry::all()) {
        list.append(QVariantMap{{QStringLiteral("id"), adapter->id()},
                                {QStringLiteral("name"), adapter->displayName()},
                                {QStringLiteral("description"), descriptionOf(adapter->id())},
                                {QStringLiteral("icon"), iconOf(adapter->id())}});
    }
    return list;
}

QVariantList CloudSyncSettingsViewModel::fields() const
{
    QVariantList list;
    if (!m_selected) {
        return list;
    }
    for (const morvik::CloudFieldDescriptor &field : m_selected->fields()) {
        // The isSwitch mark goes to pathStyle alone. Its value lives in m_pathStyle and not in
        // m_texts, which is why buildCredential() and startUpdate() skip that key in their loops.
        list.append(QVariantMap{{QStringLiteral("key"), field.key},
                                {QStringLiteral("label"), field.label},
                                {QStringLiteral("hint"), field.hint},
                                {QStringLiteral("obscure"), field.obscure},
                                {QStringLiteral("url"), field.keyboard == morvik::CloudFieldDescriptor::Keyboard::url},
                                {QStringLiteral("help"), field.help.value_or(QString())},
                                {QStringLiteral("isSwitch"), field.key == QLatin1String("pathStyle")}});
    }
    return list;
}

QVariantList CloudSyncSettingsViewModel::presets() const
{
    QVariantList list;
    if (m_selected) {
        for (const morvik::CloudFieldPreset &preset : m_selected->presets()) {
            list.append(preset.label);
        }
    }
    return list;
}

bool CloudSyncSettingsViewModel::hasOAuth() const
{
    return m_selected && m_selected->oauthFlow().has_value();
}

QString CloudSyncSettingsViewModel::oauthButtonLabel() const
{
    const auto flow = m_selected ? m_selected->oauthFlow() : std::nullopt;
    return flow ? flow->buttonLabel : QString();
}

void CloudSyncSettingsViewModel::setPathStyle(bool on)
{
    if (m_pathStyle != on) {
        m_pathStyle = on;
        Q_EMIT changed();
    }
}

QVariant CloudSyncSettingsViewModel::testResult() const
{
    // An invalid QVariant means there is no result to show, which the view can tell apart from a
    // failed test.
    if (!m_testResult) {
        return {};
    }
    return QVariantMap{{QStringLiteral("ok"), m_testResult->ok}, {QStringLiteral("message"), m_testResult->message}};
}

QString CloudSyncSettingsViewModel::saveLabel() const
{
    return QStringLiteral("保存并启用") + (m_selected ? m_selected->displayName() : QString());
}

QString CloudSyncSettingsViewModel::lockNote() const
{
    return m_typeLocked ? QStringLiteral("云盘类型已锁定，如需更换请先在下方关闭云同步。")
                        : QStringLiteral("云盘类型保存后不可直接更换；如需更换，需先关闭云同步再重新配置。");
}

void CloudSyncSettingsViewModel::setTicketText(const QString &text)
{
    if (m_ticketText != text) {
        m_ticketText = text;
        Q_EMIT changed();
    }
}

QString CloudSyncSettingsViewModel::storedName() const
{
    if (!m_stored) {
        return {};
    }
    const auto adapter = CloudProviderRegistry::byId(m_stored->type());
    return adapter ? adapter->displayName() : m_stored->type();
}

QString CloudSyncSettingsViewModel::storedIcon() const
{
    return m_stored ? iconOf(m_stored->type()) : QString();
}

QString CloudSyncSettingsViewModel::storedDetail() const
{
    return m_stored ? storedCredentialDetail(*m_stored) : QString();
}

bool CloudSyncSettingsViewModel::storedRegistered() const
{
    // False while something is stored means its type has no adapter here, and startUpdate() would
    // return without doing anything.
    return m_stored && CloudProviderRegistry::byId(m_stored->type());
}

void CloudSyncSettingsViewModel::reload()
{
    morvik::runDetached(reloadNow(), kCloudSyncSettingsTag);
}

QCoro::Task<> CloudSyncSettingsViewModel::reloadNow()
{
    QPointer<CloudSyncSettingsViewModel> self(this);
    // Only the latest reload may set what the page shows.
    const int serial = ++m_reloadSerial;
    // Stays empty if the read throws, so the page then goes on as if nothing were stored.
    std::optional<CloudCredential> credential;
    try {
        credential = co_await m_ops.currentCredential();
    } catch (const std::exception &error) {
        morvik::UnifiedLog::warn(kCloudSyncSettingsTag, QStringLiteral("reload credential error: ") + typeName(error));
    }
    // If two reloads hold serials 4 and 5 and the first finishes last, 4 no longer equals the
    // member's 5 and its result is dropped.
    if (!self || serial != m_reloadSerial) {
        co_return;
    }
    // An incomplete credential is treated as none at all.
    m_stored = credential && credential->isComplete() ? credential : std::nullopt;
    m_loading = false;
    // With nothing stored there is no type to hold on to, so this releases the lock set by
    // startUpdate() and returns the page to an open choice of provider.
    if (!m_stored) {
        m_typeLocked = false;
        m_editing = false;
        m_selected = nullptr;
        m_testResult.reset();
    }
    Q_EMIT changed();
}

void CloudSyncSettingsViewModel::selectAdapter(const QString &id)
{
    // Choosing the current adapter again must stop here, or the clearing below would wipe what the
    // user has typed.
    if (m_typeLocked || (m_selected && m_selected->id() == id)) {
        return;
    }
    const auto adapter = CloudProviderRegistry::byId(id);
    if (!adapter) {
        return;
    }
    // Providers can share field keys, so text typed for the former one must not carry over.
    m_texts.clear();
    m_revealed.clear();
    m_selected = adapter;
    m_testResult.reset();
    m_pathStyle = false;
    // Raised before the signal, so that a handler of textsChanged already reads the new number.
    ++m_textRevision;
    Q_EMIT textsChanged();
    Q_EMIT changed();
    // A ticket may have been waiting on the bus since before this choice; checkTicketBus() leaves
    // it there while no OAuth provider is selected.
    if (hasOAuth()) {
        checkTicketBus();
    }
}

void CloudSyncSettingsViewModel::setFieldText(const QString &key, const QString &text)
{
    // Stores without raising the revision or signalling, so listeners of textsChanged are not
    // called for this change. fillField() is the form that announces it.
    m_texts.insert(key, text);
}

void CloudSyncSettingsViewModel::fillField(const QString &key, const QString &text)
{
    m_texts.insert(key, text);
    ++m_textRevision;
    Q_EMIT textsChanged();
}

void CloudSyncSettingsViewModel::toggleReveal(const QString &key)
{
    // remove() tells whether the key was there, so one call both tests for a revealed field and
    // hides it.
    if (!m_revealed.remove(key)) {
        m_revealed.insert(key);
    }
    ++m_textRevision;
    Q_EMIT textsChanged();
}

void CloudSyncSettingsViewModel::applyPreset(int index)
{
    if (!m_selected) {
        return;
    }
    // presets() hands out a copy: the loop must run over one that outlives it.
    const auto presets = m_selected->presets();
    if (index < 0 || index >= presets.size()) {
        return;
    }
    // Fields the preset does not name keep what the user typed.
    for (const auto &[key, value] : presets.at(index).values) {
        m_texts.insert(key, value);
    }
    ++m_textRevision;
    Q_EMIT textsChanged();
}

// Reads the form without changing it. Null stands both for no provider and for an incomplete
// credential, and testNow() and saveNow() answer either with the same message.
std::optional<CloudCredential> CloudSyncSettingsViewModel::buildCredential() const
{
    if (!m_selected) {
        return std::nullopt;
    }
    morvik::OrderedJson entries = morvik::OrderedJson::object();
    for (const morvik::CloudFieldDescriptor &field : m_selected->fields()) {
        if (field.key == QLatin1String("pathStyle")) {
            continue;
        }
        // Secrets are taken as typed: blanks at their ends may belong to them.
        const QString text = field.obscure ? m_texts.value(field.key) : m_texts.value(field.key).trimmed();
        // Empty fields are left out rather than stored as empty strings, which lets the region
        // default below take effect.
        if (!text.isEmpty()) {
            entries[field.key.toStdString()] = text.toStdString();
        }
    }
    if (m_selected->id() == QLatin1String("s3")) {
        // The switch can only turn path style on. With it off, the endpoint check may still choose
        // it.
        entries["pathStyle"] = m_pathStyle || morvik::S3Backend::detectPathStyle(m_texts.value(QStringLiteral("endpoint")).trimmed());
        if (!entries.contains("region")) {
            entries["region"] = "us-east-1";
        }
    }
    CloudCredential credential(m_selected->id(), entries);
    if (!credential.isComplete()) {
        return std::nullopt;
    }
    return credential;
}

// Moves a login embedded in the address into the account and secret fields. It must run before
// buildCredential(), which takes the texts as they stand. False means the embedded login
// contradicts the typed one and the caller must stop; true also covers a provider without login
// entries and an address without a login.
bool CloudSyncSettingsViewModel::takeAddressCredentials()
{
    const auto entries = m_selected ? CloudCredential::loginEntries(m_selected->id()) : std::nullopt;
    if (!entries) {
        return true;
    }
    const QString addressKey = QString::fromLatin1(entries->address);
    const QString accountKey = QString::fromLatin1(entries->account);
    const QString secretKey = QString::fromLatin1(entries->secret);
    const QString address = m_texts.value(addressKey).trimmed();
    const std::optional<morvik::AddressCredentials> inAddress = morvik::addressCredentials(address);
    if (!inAddress) {
        return true;
    }
    const QString account = m_texts.value(accountKey).trimmed();
    const QString secret = m_texts.value(secretKey);
    // Only two filled-in, different values clash. With user ann in the address, an empty account
    // field passes and is filled with ann, while bob typed there stops the method.
    if ((!inAddress->user.isEmpty() && !account.isEmpty() && account != inAddress->user)
        || (!inAddress->password.isEmpty() && !secret.isEmpty() && secret != inAddress->password)) {
        toast(kAddressCredentialsDiffer);
        return false;
    }
    // Nothing is written until the comparison has passed, so a refusal leaves the form as typed. A
    // part missing from the address does not overwrite the typed one.
    m_texts.insert(addressKey, morvik::withoutUserInfo(address));
    if (!inAddress->user.isEmpty()) {
        m_texts.insert(accountKey, inAddress->user);
    }
    if (!inAddress->password.isEmpty()) {
        m_texts.insert(secretKey, inAddress->password);
    }
    ++m_textRevision;
    Q_EMIT textsChanged();
    return true;
}

void CloudSyncSettingsViewModel::test()
{
    morvik::runDetached(testNow(), kCloudSyncSettingsTag);
}

QCoro::Task<> CloudSyncSettingsViewModel::testNow()
{
    QPointer<CloudSyncSettingsViewModel> self(this);
    if (!takeAddressCredentials()) {
        co_return;
    }
    const std::optional<CloudCredential> credential = buildCredential();
    // Pressing again during a running test ends here without a message, which is due only when the
    // credential is missing.
    if (!m_selected || !credential || m_testing) {
        if (!credential) {
            toast(QStringLiteral("请填写完整配置"));
        }
        co_return;
    }
    // Kept in a local because selectAdapter() may change m_selected during the wait, while the
    // tester still works with the reference it was given.
    const auto adapter = m_selected;
    m_testing = true;
    Q_EMIT changed();
    morvik::CloudTestResult result;
    try {
        // Thrown inside the try so that an absent tester takes the same path as a failed
        // connection: it becomes a result to show, and m_testing is lowered again.
        if (!m_ops.testConnection) {
            throw std::runtime_error("no connection tester");
        }
        result = co_await m_ops.testConnection(*adapter, *credential);
    } catch (const std::exception &error) {
        result = {false, QStringLiteral("连接异常：") + typeName(error)};
    }
    if (!self) {
        co_return;
    }
    m_testing = false;
    m_testResult = result;
    Q_EMIT changed();
}

void CloudSyncSettingsViewModel::save()
{
    morvik::runDetached(saveNow(), kCloudSyncSettingsTag);
}

QCoro::Task<> CloudSyncSettingsViewModel::saveNow()
{
    QPointer<CloudSyncSettingsViewModel> self(this);
    if (!takeAddressCredentials()) {
        co_return;
    }
    const std::optional<CloudCredential> credential = buildCredential();
    if (!credential) {
        toast(QStringLiteral("请填写完整配置"));
        co_return;
    }
    // Holds off a second save while the first is still waiting.
    if (m_saving) {
        co_return;
    }
    m_saving = true;
    Q_EMIT changed();
    // Null means success, and the catch below fills it in. The message is shown only after the
    // check that the model still exists, since toast() needs it.
    QString failure;
    try {
        co_await m_ops.saveCredential(*credential);
        morvik::UnifiedLog::info(kCloudSyncSettingsTag, QStringLiteral("credential saved: type=") + credential->type());
    } catch (const std::exception &error) {
        morvik::UnifiedLog::warn(kCloudSyncSettingsTag, QStringLiteral("credential save error: ") + typeName(error));
        failure = saveFailureText(error);
    }
    // The attempt has run its course even if the page is gone; only the page's own state is left
    // alone.
    if (!self) {
        co_return;
    }
    m_saving = false;
    Q_EMIT changed();
    if (!failure.isNull()) {
        toast(failure);
        co_return;
    }
    toast(QStringLiteral("云盘配置已保存，同步已启用"));
    co_await reloadNow();
}

void CloudSyncSettingsViewModel::startUpdate()
{
    if (!m_stored) {
        return;
    }
    const auto adapter = CloudProviderRegistry::byId(m_stored->type());
    if (!adapter) {
        return;
    }
    m_editing = true;
    m_selected = adapter;
    // From here selectAdapter() refuses to switch, until reloadNow() finds nothing stored and
    // unlocks the type.
    m_typeLocked = true;
    // buildCredential() stores this entry as a boolean; here it is compared in its text form.
    m_pathStyle = m_stored->text("pathStyle") == QLatin1String("true");
    m_testResult.reset();
    m_texts.clear();
    m_revealed.clear();
    for (const morvik::CloudFieldDescriptor &field : adapter->fields()) {
        if (field.key == QLatin1String("pathStyle")) {
            continue;
        }
        // The byte array from toUtf8() lives until the end of this statement, long enough for the
        // lookup through its raw pointer.
        const std::optional<QString> value = (*m_stored)[field.key.toUtf8().constData()];
        // A stored credential without a region shows the same default that buildCredential() would
        // add.
        m_texts.insert(field.key, value.value_or(field.key == QLatin1String("region") ? QStringLiteral("us-east-1")
                                                                                        : QString()));
    }
    ++m_textRevision;
    Q_EMIT textsChanged();
    Q_EMIT changed();
    if (hasOAuth()) {
        checkTicketBus();
    }
}

void CloudSyncSettingsViewModel::cancelEdit()
{
    // Only the editing state ends. Texts, provider and type lock stay as they are, and
    // startUpdate() fills them anew the next time.
    m_editing = false;
    Q_EMIT changed();
}

void CloudSyncSettingsViewModel::openAuthorize()
{
    const auto flow = m_selected ? m_selected->oauthFlow() : std::nullopt;
    if (!flow || m_completing) {
        return;
    }
    // Set before the browser opens, so that a ticket coming back at once already counts as asked
    // for.
    authorizeStarted() = true;
    if (m_ops.openUrl) {
        m_ops.openUrl(flow->authorizeUrl, flow->buttonLabel);
    }
}

void CloudSyncSettingsViewModel::completeOAuth()
{
    morvik::runDetached(completeNow(m_ticketText.trimmed()), kCloudSyncSettingsTag);
}

// The ticket is taken by value because the coroutine can outlive the caller's string. It comes
// either from the text the user pasted or straight from checkTicketBus().
QCoro::Task<> CloudSyncSettingsViewModel::completeNow(QString ticket)
{
    QPointer<CloudSyncSettingsViewModel> self(this);
    const auto flow = m_selected ? m_selected->oauthFlow() : std::nullopt;
    if (!flow || m_completing) {
        co_return;
    }
    if (ticket.isEmpty()) {
        m_oauthError = QStringLiteral("请先粘贴授权凭证");
        Q_EMIT changed();
        co_return;
    }
    // While this is set, openAuthorize() and a second completeNow() return early, and
    // checkTicketBus() leaves new tickets on the bus.
    m_completing = true;
    m_oauthError.clear();
    Q_EMIT changed();
    QString failure;
    try {
        const CloudCredential credential = co_await flow->exchangeTicket(ticket);
        if (!self) {
            co_return;
        }
        co_await m_ops.saveCredential(credential);
        morvik::UnifiedLog::info(kCloudSyncSettingsTag, QStringLiteral("oauth credential saved: type=") + credential.type());
        // The credential is already saved at this point, so a page closed meanwhile misses only
        // the message and the reload.
        if (!self) {
            co_return;
        }
        m_ticketText.clear();
        toast(QStringLiteral("百度网盘授权成功，同步已启用"));
        co_await reloadNow();
    } catch (const morvik::CredentialStoreError &error) {
        // This handler has to stand before the one for std::exception: the first match is taken,
        // and the general one would hide the advice about the keyring.
        failure = saveFailureText(error);
    } catch (const std::exception &error) {
        failure = QStringLiteral("授权失败：") + QString::fromUtf8(error.what());
    }
    // Checked once more because an exception or the reload above can also end after the model is
    // gone.
    if (!self) {
        co_return;
    }
    if (!failure.isNull()) {
        m_oauthError = failure;
    }
    m_completing = false;
    Q_EMIT changed();
}

void CloudSyncSettingsViewModel::checkTicketBus()
{
    morvik::OAuthTicketBus &bus = morvik::OAuthTicketBus::instance();
    // A ticket that cannot be used now stays on the bus: no OAuth provider is selected, an
    // exchange is running, or a stored credential is shown without being edited.
    if (!bus.ticket() || !hasOAuth() || m_completing || (m_stored && !m_editing)) {
        return;
    }
    // Copied before the bus is told to consume it, since the code below still needs the text.
    const QString ticket = *bus.ticket();
    bus.consume();
    // A ticket nobody here asked for (a link opened from elsewhere) is only
    // offered: the user confirms it with "完成授权".
    if (!authorizeStarted()) {
        setTicketText(ticket);
        return;
    }
    morvik::runDetached(completeNow(ticket), kCloudSyncSettingsTag);
}

void CloudSyncSettingsViewModel::closeSync()
{
    morvik::runDetached(closeNow(), kCloudSyncSettingsTag);
}

QCoro::Task<> CloudSyncSettingsViewModel::closeNow()
{
    QPointer<CloudSyncSettingsViewModel> self(this);
    morvik::UiHost *ui = host();
    if (!ui || !m_stored) {
        co_return;
    }
    // May be null for an unregistered type. Sync can still be closed then; the question just
    // leaves out the provider's name.
    const auto adapter = CloudProviderRegistry::byId(m_stored->type());
    // An unset hasSession counts as logged out. The result only chooses which note the sheet
    // shows, not what is cleared.
    const bool loggedIn = m_ops.hasSession && m_ops.hasSession();
    const QString note = loggedIn
                             ? QStringLiteral("只会移除本机保存的凭据；账号云端的加密配置仍会保留，下次登录时会自动重新启用这份配置。")
                             : QStringLiteral("凭据只保存在本机，不影响其他设备或其他 App。");
    morvik::BoomSheetOptions options;
    options.title = QStringLiteral("关闭云同步");
    options.closable = morvik::BoomClosable::Prompted;
    options.message = QStringLiteral("关闭后本地数据不会被删除，但不再同步到云端。\n\n"
                                     "如之后改用其他云盘重新配置：本地数据会重新上传到新云盘，原云端数据不会迁移也不会删除。\n\n")
                      + note + QStringLiteral("\n\n确定关闭")
                      + (adapter ? QStringLiteral("（") + adapter->displayName() + QStringLiteral("）") : QString())
                      + QStringLiteral("？");
    options.actions = {{QStringLiteral("关闭云同步"), morvik::BoomActionStyle::DangerFilled, true, {}},
                       {QStringLiteral("取消"), morvik::BoomActionStyle::Secondary, false, {}}};
    const std::optional<QVariant> answer = co_await morvik::showBoomSheet(*ui, std::move(options));
    // A sheet that closes without an answer is treated like the cancel button, whose value is
    // false.
    if (!self || !answer || !answer->toBool()) {
        co_return;
    }
    try {
        co_await m_ops.clearCredential();
    } catch (const std::exception &error) {
        morvik::UnifiedLog::warn(kCloudSyncSettingsTag, QStringLiteral("credential clear error: ") + typeName(error));
        // The log line above does not need the model, but toast() does, and the model may have
        // gone during the wait.
        if (self) {
            toast(QStringLiteral("关闭失败，请稍后再试"));
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    morvik::UnifiedLog::info(kCloudSyncSettingsTag, QStringLiteral("credential cleared by user"));
    toast(QStringLiteral("云同步已关闭"));
    // With the credential cleared, the reload finds nothing stored, unlocks the type and drops the
    // selected provider.
    co_await reloadNow();
}

} // namespace wren
