#pragma once

#include "config/account_config.h"
#include "models/changelog.h"

#include <optional>

namespace morvik {

class Preferences;

// Loads the changelog shipped for a version from "<assets>/v<version>.json",
// and hands out the running build's changelog once after an upgrade.
class ChangelogService
{
public:
    static constexpr const char *kLastVersionKey = "mvk_changelog_last_version_code";

    explicit ChangelogService(Preferences &preferences, QString assetDir = QStringLiteral(":/assets/set"));

    // None (and one error entry) when the file is missing or malformed.
    std::optional<Changelog> load(const QString &versionName) const;
    std::optional<Changelog> loadCurrent(const MorvikAccountConfig &config) const;
    // The running build's changelog the first time it is asked for; none after
    // that, also for callers asking at the same time.
    std::optional<Changelog> loadOnUpgrade(const MorvikAccountConfig &config);

private:
    Preferences &m_preferences;
    QString m_assetDir;
};

} // namespace morvik
