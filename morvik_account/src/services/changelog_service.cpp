/*
 * Reads a version's changelog from a JSON asset and decides whether the running build's changelog
 * is still to be handed out. The parse is all or nothing: an exception in any section drops the
 * whole changelog, and callers get none. The upgrade check compares the running build with the
 * number kept in the preferences and stores the new one only after a successful load.
 */
#include "changelog_service.h"

#include "log/unified_log.h"
#include "network/json_readers.h"
#include "platform/preferences.h"
#include "utils/detached_task.h"

#include <QFile>

namespace morvik {

namespace {

// Null gives an empty list, while a value of another type, such as a bare string, throws and so
// fails the load that asked for it.
QStringList textList(const OrderedJson &value, const char *what)
{
    QStringList list;
    if (value.is_null()) {
        return list;
    }
    if (!value.is_array()) {
        throw JsonFormatError(std::string("\"") + what + "\" is not a list");
    }
    for (const OrderedJson &item : value) {
        list.append(jsonString(item));
    }
    return list;
}

} // namespace

ChangelogService::ChangelogService(Preferences &preferences, QString assetDir)
    : m_preferences(preferences)
    , m_assetDir(std::move(assetDir))
{
}

std::optional<Changelog> ChangelogService::load(const QString &versionName) const
{
    if (versionName.isEmpty()) {
        return std::nullopt;
    }
    // With the default asset directory, version "2.1.0" gives ":/assets/set/v2.1.0.json".
    const QString path = m_assetDir + QStringLiteral("/v") + versionName + QStringLiteral(".json");
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("asset not found");
        }
        const auto json = parseJson(file.readAll());
        if (!json || !json->is_object()) {
            throw JsonFormatError("not a JSON object");
        }
        Changelog changelog;
        changelog.version = jsonString(jsonMember(*json, "version"));
        changelog.date = jsonString(jsonMember(*json, "date"));
        const OrderedJson &changes = jsonMember(*json, "changes");
        // Null means a changelog without sections and is accepted; an object, text or number here
        // is an error.
        if (!changes.is_null() && !changes.is_array()) {
            throw JsonFormatError("\"changes\" is not a list");
        }
        for (const OrderedJson &section : jsonMapList(changes)) {
            ChangeSection parsed;
            parsed.type = jsonString(jsonMember(section, "type"), QStringLiteral("other"));
            parsed.title = jsonString(jsonMember(section, "title"));
            parsed.items = textList(jsonMember(section, "items"), "items");
            changelog.changes.push_back(std::move(parsed));
        }
        return changelog;
    } catch (const std::exception &error) {
        UnifiedLog::error(QStringLiteral("ChangelogService"), QStringLiteral("load failed: path=") + path
                                                                  + QStringLiteral(", error=")
                                                                  + QString::fromUtf8(error.what()));
    }
    return std::nullopt;
}

std::optional<Changelog> ChangelogService::loadCurrent(const MorvikAccountConfig &config) const
{
    return load(config.appVersion);
}

std::optional<Changelog> ChangelogService::loadOnUpgrade(const MorvikAccountConfig &config)
{
    const int build = config.requestVersion;
    // With no stored number the comparison is false, so a first start gets the changelog too. Any
    // different number counts, higher or lower: 41 stored and build 42 goes on to load, 42 stored
    // returns none.
    if (build <= 0 || m_preferences.getInt(QLatin1String(kLastVersionKey)) == build) {
        return std::nullopt;
    }
    auto changelog = loadCurrent(config);
    // The build is recorded only when there is something to hand out. After a failed load the old
    // number stays, and the next call tries again.
    if (changelog) {
        // Recorded before anyone else can ask: the next caller finds the build seen.
        runDetached([](QCoro::Task<bool> write) -> QCoro::Task<> { co_await std::move(write); }(
                        m_preferences.setInt(QLatin1String(kLastVersionKey), build)),
                    QStringLiteral("ChangelogService"));
    }
    return changelog;
}

} // namespace morvik
