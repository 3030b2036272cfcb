/*
 * Keeps the history of sync passes as one JSON array under a single preference key. append() reads
 * the whole array, puts the new entry in front and writes it back, while recent() reads the same
 * array and filters it by age without changing what is stored. Neither caches the list, so the
 * stored text is the only state they share.
 */
#include "sync_session_log.h"

#include <QtGlobal>

namespace wren {

using morvik::OrderedJson;
using morvik::toStd;

namespace {

SyncSessionLog *g_sessionLog = nullptr;

} // namespace

SyncSessionLog::SyncSessionLog(morvik::Preferences &preferences, morvik::Clock &clock)
    : m_preferences(preferences)
    , m_clock(clock)
{
}

SyncSessionLog *SyncSessionLog::instance()
{
    return g_sessionLog;
}

void SyncSessionLog::setInstance(SyncSessionLog *log)
{
    g_sessionLog = log;
}

OrderedJson SyncSessionLog::entryOf(const morvik::SyncSessionRecord &record)
{
    OrderedJson entry = OrderedJson::object();
    entry["ts"] = record.startedAt.toMSecsSinceEpoch();
    entry["trigger"] = toStd(record.trigger);
    entry["backend"] = toStd(record.backend);
    entry["ok"] = record.ok;
    entry["pulled"] = record.pulled;
    entry["pushed"] = record.pushed;
    entry["skipped"] = record.skipped;
    entry["ms"] = record.ms;
    // The key follows the presence of an error text, not the ok flag.
    if (record.error) {
        entry["error"] = toStd(*record.error);
    }
    return entry;
}

QCoro::Task<> SyncSessionLog::append(morvik::SyncSessionRecord record)
{
    // Read, changed and handed to the preferences in one synchronous step, so
    // appends of passes that end together never overwrite one another.
    OrderedJson list = OrderedJson::array();
    const QString stored = m_preferences.getString(kKey).value_or(QString());
    if (!stored.isEmpty()) {
        std::optional<OrderedJson> parsed = morvik::parseJson(stored.toUtf8());
        // Unreadable text is left as it is; only a missing or empty value starts a new array.
        if (!parsed || !parsed->is_array()) {
            co_return;
        }
        list = std::move(*parsed);
    }
    OrderedJson updated = OrderedJson::array();
    updated.push_back(entryOf(record));
    for (OrderedJson &entry : list) {
        // With 50 stored entries, the new one and the first 49 fill the list, and the last is left
        // out.
        if (updated.size() >= size_t(kCapacity)) {
            break;
        }
        updated.push_back(std::move(entry));
    }
    co_await m_preferences.setString(kKey, QString::fromUtf8(morvik::dumpJson(updated)));
}

std::vector<OrderedJson> SyncSessionLog::recent() const
{
    const QString stored = m_preferences.getString(kKey).value_or(QString());
    if (stored.isEmpty()) {
        return {};
    }
    const std::optional<OrderedJson> parsed = morvik::parseJson(stored.toUtf8());
    if (!parsed || !parsed->is_array()) {
        return {};
    }
    const qint64 cutoff = m_clock.nowMs() - kWindowMs;
    std::vector<OrderedJson> entries;
    for (const OrderedJson &entry : *parsed) {
        if (!entry.is_object()) {
            // One malformed entry empties the whole result, even when good ones were already
            // collected.
            return {};
        }
        // An entry without a time counts as 0 and so falls before any cutoff above zero.
        qint64 ts = 0;
        if (const auto it = entry.find("ts"); it != entry.end()) {
            if (!it->is_number_integer()) {
                return {};
            }
            ts = it->get<qint64>();
        }
        if (ts >= cutoff) {
            entries.push_back(entry);
        }
    }
    return entries;
}

} // namespace wren
