/*
 * Keeps the account session, device id, flags and campaign records in the preferences, with the
 * session token held apart in the credential store. Session steps run through m_sessionChain
 * because each spans both stores. Campaign data has three parts: a ledger with details and read
 * marks, an exposure counter per campaign, and an index of ids that tells the cleanup which keys
 * exist. Ledger and index changes load the whole value, edit it and write it back, so no
 * suspension may come between the load and the start of the write.
 */
#include "session_storage.h"

#include "network/json_readers.h"
#include "platform/clock.h"
#include "platform/credential_store.h"
#include "platform/preferences.h"

#include <QHash>
#include <QUuid>

namespace morvik {

namespace {

// 30 days are 2,592,000,000 ms, more than a 32-bit int can hold, so the LL is needed for the
// multiplication.
constexpr qint64 kLedgerKeepMs = 30LL * 24 * 60 * 60 * 1000;

// None means the end time could not be read. The merge then keeps the entry, and the unread count
// leaves it out.
std::optional<qint64> endTimeMs(const OrderedJson &entry)
{
    const auto end = CampaignConfig::parseTime(jsonString(jsonMember(entry, "endTime")));
    if (!end) {
        return std::nullopt;
    }
    return end->toMSecsSinceEpoch();
}

// Only a JSON true counts; the number 1 or the text "true" gives false, and the type check keeps
// get from throwing on them.
bool isTrue(const OrderedJson &entry, const char *key)
{
    const OrderedJson &value = jsonMember(entry, key);
    return value.is_boolean() && value.get<bool>();
}

} // namespace

SessionStorage::SessionStorage(Preferences &preferences, CredentialStore &credentials, Clock &clock,
                               QString appId)
    : m_preferences(preferences)
    , m_credentials(credentials)
    , m_clock(clock)
    , m_appId(std::move(appId))
{
}

// Text and token are read from different stores with suspensions between. A save or clear running
// in the middle could pair the text of one session with the token of another.
QCoro::Task<std::optional<AccountSession>> SessionStorage::getSession()
{
    return m_sessionChain.run([this] { return readSession(); });
}

StepTask<std::optional<AccountSession>> SessionStorage::readSession()
{
    const auto stored = m_preferences.getString(QLatin1String(kSessionKey));
    if (!stored) {
        co_return std::nullopt;
    }
    AccountSession session;
    try {
        // Text that cannot be decoded is reported as no session and left as it is.
        session = AccountSession::decode(stored->toUtf8());
    } catch (const JsonFormatError &) {
        co_return std::nullopt;
    }
    // A token still inside the stored text is moved to the credential store on the first read. The
    // session returned keeps it, and later reads take the path below.
    if (!session.token.isEmpty()) {
        // The secret reaches the credential store before the preference text
        // loses it: a failure in between leaves it where it was.
        co_await m_credentials.write(QLatin1String(kTokenKey), session.token);
        co_await m_preferences.setString(QLatin1String(kSessionKey),
                                         QString::fromUtf8(dumpJson(session.toJson(false))));
        co_return session;
    }
    // A missing secret still gives a session, with an empty token.
    session.token = (co_await m_credentials.read(QLatin1String(kTokenKey))).value_or(QString());
    co_return session;
}

QCoro::Task<> SessionStorage::saveSession(AccountSession session)
{
    return m_sessionChain.run([this, session = std::move(session)]() -> StepTask<> {
        // An empty token removes the stored secret; otherwise the token of an earlier session
        // would be read back together with the new text.
        if (session.token.isEmpty()) {
            co_await m_credentials.remove(QLatin1String(kTokenKey));
        } else {
            co_await m_credentials.write(QLatin1String(kTokenKey), session.token);
        }
        co_await m_preferences.setString(QLatin1String(kSessionKey),
                                         QString::fromUtf8(dumpJson(session.toJson(false))));
    });
}

QCoro::Task<> SessionStorage::clearSession()
{
    return m_sessionChain.run([this]() -> StepTask<> {
        // The text goes first: if the second step fails, a token is left without a session text,
        // and readSession reports that as no session.
        co_await m_preferences.remove(QLatin1String(kSessionKey));
        co_await m_credentials.remove(QLatin1String(kTokenKey));
    });
}

QCoro::Task<QString> SessionStorage::getDeviceId()
{
    // Read and create without a suspension in between, so callers racing at
    // first start all get the one id.
    if (const auto stored = m_preferences.getString(QLatin1String(kDeviceIdKey))) {
        co_return *stored;
    }
    // Id128 gives 32 hex digits without braces or hyphens.
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    co_await m_preferences.setString(QLatin1String(kDeviceIdKey), id);
    co_return id;
}

QCoro::Task<> SessionStorage::setFlag(QString key)
{
    co_await m_preferences.setBool(key, true);
}

QCoro::Task<bool> SessionStorage::getFlag(QString key)
{
    co_return m_preferences.getBool(key).value_or(false);
}

QString SessionStorage::ledgerKey() const
{
    return QStringLiteral("morvik_account_campaign_ledger_") + m_appId;
}

QString SessionStorage::indexKey() const
{
    return QStringLiteral("morvik_account_campaign_index_") + m_appId;
}

QString SessionStorage::exposuresKey(const QString &id) const
{
    return QStringLiteral("morvik_account_campaign_exposures_") + id + QLatin1Char('_') + m_appId;
}

// Refuses ids whose flag key would be another record's key. For app "demo", the id "ledger" would
// give "morvik_account_campaign_ledger_demo", the ledger itself, and "exposures_x" would give the
// exposure counter of "x".
bool SessionStorage::isUsableCampaignId(const QString &id)
{
    return !id.isEmpty() && id != QLatin1String("ledger") && id != QLatin1String("index")
           && !id.startsWith(QLatin1String("exposures_"));
}

std::optional<QString> SessionStorage::campaignFlagKey(const QString &id) const
{
    if (!isUsableCampaignId(id)) {
        return std::nullopt;
    }
    return QStringLiteral("morvik_account_campaign_") + id + QLatin1Char('_') + m_appId;
}

std::vector<OrderedJson> SessionStorage::loadLedger() const
{
    std::optional<OrderedJson> stored = m_preferences.getJson(ledgerKey());
    // The ledger may also be stored as a JSON string that holds the array. Anything that is not an
    // array in the end counts as an empty ledger, and the next store replaces it.
    if (stored && stored->is_string()) {
        stored = parseJson(stored->get<std::string>());
    }
    if (!stored || !stored->is_array()) {
        return {};
    }
    return jsonMapList(*stored);
}

QCoro::Task<> SessionStorage::storeLedger(const std::vector<OrderedJson> &entries)
{
    // The entries are copied before the only suspension, so the caller's vector is not needed
    // after that.
    OrderedJson array = OrderedJson::array();
    for (const OrderedJson &entry : entries) {
        array.push_back(entry);
    }
    co_await m_preferences.setJson(ledgerKey(), array);
}

QCoro::Task<std::vector<OrderedJson>> SessionStorage::getCampaignLedger()
{
    co_return loadLedger();
}

// Works in three passes: index the stored entries by id, update or add the given campaigns, then
// drop what ended long ago.
QCoro::Task<> SessionStorage::mergeCampaignLedger(std::vector<CampaignConfig> campaigns)
{
    std::vector<OrderedJson> entries;
    QHash<QString, size_t> positions;
    for (OrderedJson &entry : loadLedger()) {
        const OrderedJson &id = jsonMember(entry, "id");
        // An entry without an id cannot be matched or marked; it is left out.
        if (!id.is_string()) {
            continue;
        }
        const QString key = toQString(id.get<std::string>());
        const auto known = positions.constFind(key);
        if (known != positions.constEnd()) {
            // When an id is stored twice, the later entry wins but takes the earlier one's place:
            // A, B, A2 becomes A2, B.
            entries[*known] = std::move(entry);
        } else {
            positions.insert(key, entries.size());
            entries.push_back(std::move(entry));
        }
    }
    const qint64 now = m_clock.nowMs();
    for (const CampaignConfig &campaign : campaigns) {
        if (campaign.id.isEmpty()) {
            continue;
        }
        const auto known = positions.constFind(campaign.id);
        if (known != positions.constEnd()) {
            // Only the texts and end time follow the server. The marks, firstSeenAt and the
            // remaining fields keep their values from when the campaign was first added.
            OrderedJson &entry = entries[*known];
            entry["title"] = toStd(campaign.title);
            entry["subtitle"] = toStd(campaign.subtitle);
            entry["endTime"] = toStd(campaign.endTime);
            continue;
        }
        // Recorded before the push, when the size is the new entry's position. An id repeated in
        // the same list then updates this entry and adds no second one.
        positions.insert(campaign.id, entries.size());
        entries.push_back(OrderedJson{{"id", toStd(campaign.id)},
                                      {"type", toStd(campaign.type)},
                                      {"title", toStd(campaign.title)},
                                      {"subtitle", toStd(campaign.subtitle)},
                                      {"pillText", toStd(campaign.pillText)},
                                      {"actionText", toStd(campaign.actionText)},
                                      {"actionUrl", toStd(campaign.actionUrl)},
                                      {"endTime", toStd(campaign.endTime)},
                                      {"firstSeenAt", now},
                                      {"interacted", false},
                                      {"read", false}});
    }
    std::vector<OrderedJson> kept;
    for (OrderedJson &entry : entries) {
        const auto end = endTimeMs(entry);
        // A campaign that ended 31 days ago is dropped unless the user interacted with it; one
        // that ended 29 days ago stays, as does any without a readable end time.
        if (end && *end < now - kLedgerKeepMs && !isTrue(entry, "interacted")) {
            continue;
        }
        kept.push_back(std::move(entry));
    }
    co_await storeLedger(kept);
}

// The id is used only before the co_await. The callers return this task at once and their own id
// ends with them, so reading it after the suspension would reach a destroyed string. An unknown id
// changes no entry.
QCoro::Task<> SessionStorage::markEntry(const QString &id, const char *field)
{
    std::vector<OrderedJson> entries = loadLedger();
    for (OrderedJson &entry : entries) {
        if (jsonMember(entry, "id").is_string() && toQString(entry["id"].get<std::string>()) == id) {
            entry[field] = true;
            break;
        }
    }
    co_await storeLedger(entries);
}

QCoro::Task<> SessionStorage::markCampaignRead(QString id)
{
    return markEntry(id, "read");
}

QCoro::Task<> SessionStorage::markCampaignInteracted(QString id)
{
    return markEntry(id, "interacted");
}

QCoro::Task<> SessionStorage::markAllCampaignsRead()
{
    std::vector<OrderedJson> entries = loadLedger();
    for (OrderedJson &entry : entries) {
        entry["read"] = true;
    }
    co_await storeLedger(entries);
}

QCoro::Task<> SessionStorage::markCampaignLedgerRead()
{
    std::vector<OrderedJson> entries = loadLedger();
    // The ledger is written only if an entry really changed, so repeated calls cost no write.
    bool changed = false;
    for (OrderedJson &entry : entries) {
        if (!isTrue(entry, "read")) {
            entry["read"] = true;
            changed = true;
        }
    }
    if (changed) {
        co_await storeLedger(entries);
    }
}

QCoro::Task<int> SessionStorage::unreadCampaignCount()
{
    const qint64 now = m_clock.nowMs();
    int unread = 0;
    for (const OrderedJson &entry : loadLedger()) {
        const auto end = endTimeMs(entry);
        // Counts campaigns that are unread and still running; an ended one no longer counts even
        // if it was never read.
        if (!isTrue(entry, "read") && end && *end > now) {
            ++unread;
        }
    }
    co_return unread;
}

// Keeps the list free of duplicates, and writes only when the id is new.
QCoro::Task<> SessionStorage::addToIndex(const QString &id)
{
    QStringList index = m_preferences.getStringList(indexKey()).value_or(QStringList());
    if (!index.contains(id)) {
        index.append(id);
        co_await m_preferences.setStringList(indexKey(), index);
    }
}

QCoro::Task<> SessionStorage::markCampaignExposure(QString id)
{
    if (!isUsableCampaignId(id)) {
        co_return;
    }
    const qint64 count = m_preferences.getInt(exposuresKey(id)).value_or(0);
    // Started before the first co_await, so no suspension lies between reading the count and
    // writing it: a stored 2 goes out as 3. The index entry lets the cleanup find this counter
    // later.
    auto write = m_preferences.setInt(exposuresKey(id), count + 1);
    co_await addToIndex(id);
    co_await std::move(write);
}

QCoro::Task<qint64> SessionStorage::getCampaignExposures(QString id)
{
    if (!isUsableCampaignId(id)) {
        co_return 0;
    }
    co_return m_preferences.getInt(exposuresKey(id)).value_or(0);
}

QCoro::Task<> SessionStorage::markCampaignDismissed(QString id)
{
    if (isUsableCampaignId(id)) {
        co_await addToIndex(id);
    }
}

QCoro::Task<QSet<QString>> SessionStorage::getCampaignDismissedIds()
{
    const QStringList index = m_preferences.getStringList(indexKey()).value_or(QStringList());
    co_return QSet<QString>(index.begin(), index.end());
}

// Drops the ids that are not in activeIds, along with their flag and counter. With a, b, c indexed
// and only b active, that makes four removals and one index write.
QCoro::Task<> SessionStorage::cleanExpiredCampaignDismissals(QSet<QString> activeIds)
{
    const QStringList index = m_preferences.getStringList(indexKey()).value_or(QStringList());
    if (index.isEmpty()) {
        co_return;
    }
    QStringList kept;
    std::vector<QCoro::Task<bool>> writes;
    for (const QString &id : index) {
        if (activeIds.contains(id)) {
            kept.append(id);
            continue;
        }
        // An unusable id leaves the index too, but no key is removed for it, since that key could
        // belong to another record.
        if (const auto flag = campaignFlagKey(id)) {
            writes.push_back(m_preferences.remove(*flag));
            writes.push_back(m_preferences.remove(exposuresKey(id)));
        }
    }
    // kept is a subset of the index, so equal sizes mean that nothing was dropped and no write was
    // started.
    if (kept.size() == index.size()) {
        co_return;
    }
    // All writes are started before the first is awaited, so the index is replaced without a
    // suspension since it was read.
    writes.push_back(m_preferences.setStringList(indexKey(), kept));
    for (auto &write : writes) {
        co_await std::move(write);
    }
}

} // namespace morvik
