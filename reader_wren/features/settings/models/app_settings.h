#pragma once

#include "utils/ordered_json.h"

#include <QString>

#include <optional>

namespace wren {

enum class ThemeModePreference { system, light, dark };
enum class AiQueryModePreference { explain, explore };

QString themeModeCode(ThemeModePreference mode);
QString themeModeLabel(ThemeModePreference mode);
// The value whose code equals `code`, else system.
ThemeModePreference themeModeFromCode(const std::optional<QString> &code);
QString aiQueryModeCode(AiQueryModePreference mode);
QString aiQueryModeLabel(AiQueryModePreference mode);
// explore for "explore", explain for anything else.
AiQueryModePreference aiQueryModeFromCode(const std::optional<QString> &code);

// The user's global choices. The AI key travels in this value but is stored in
// the credential store, never in the JSON.
struct AppSettings
{
    static inline const QString kDefaultAiBaseUrl = QStringLiteral("https://api.deepseek.com/v1");
    static inline const QString kDefaultAiModel = QStringLiteral("deepseek-flash");

    bool scrollReadingMode = false;
    bool keepScreenAwake = true;
    ThemeModePreference themeMode = ThemeModePreference::system;
    bool isGridView = true;
    qint64 dailyGoalMinutes = 0;
    QString aiApiKey;
    QString aiBaseUrl = kDefaultAiBaseUrl;
    QString aiModel = kDefaultAiModel;
    AiQueryModePreference aiQueryMode = AiQueryModePreference::explain;

    struct Changes
    {
        std::optional<bool> scrollReadingMode;
        std::optional<bool> keepScreenAwake;
        std::optional<ThemeModePreference> themeMode;
        std::optional<bool> isGridView;
        std::optional<qint64> dailyGoalMinutes;
        std::optional<QString> aiApiKey;
        std::optional<QString> aiBaseUrl;
        std::optional<QString> aiModel;
        std::optional<AiQueryModePreference> aiQueryMode;
    };
    AppSettings copyWith(const Changes &changes) const;

    // Every key but the AI key, in the stored order.
    morvik::OrderedJson toJson() const;
    // Missing or null keys take the default; a value of the wrong type throws FormatError.
    static AppSettings fromJson(const morvik::OrderedJson &json);

    bool operator==(const AppSettings &) const = default;
};

} // namespace wren
