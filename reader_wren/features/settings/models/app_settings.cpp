/*
 * Turns the settings value into JSON and back, and its two enums into stored words and Chinese
 * labels. toJson writes the words of the code functions and fromJson reads them with the matching
 * reverse functions, so each pair must change together. Nothing here keeps state: copyWith and
 * fromJson return new values and leave their input alone.
 */
#include "app_settings.h"

#include "core/json_fields.h"

namespace wren {

using morvik::OrderedJson;
using morvik::toStd;

QString themeModeCode(ThemeModePreference mode)
{
    switch (mode) {
    case ThemeModePreference::light:
        return QStringLiteral("light");
    case ThemeModePreference::dark:
        return QStringLiteral("dark");
    case ThemeModePreference::system:
        break;
    }
    // Reached for system and for a value outside the enumerators. Without a default label the
    // compiler can still warn about an enumerator that has no case.
    return QStringLiteral("system");
}

QString themeModeLabel(ThemeModePreference mode)
{
    switch (mode) {
    case ThemeModePreference::light:
        return QStringLiteral("浅色素纸");
    case ThemeModePreference::dark:
        return QStringLiteral("深色夜墨");
    case ThemeModePreference::system:
        break;
    }
    return QStringLiteral("跟随系统");
}

ThemeModePreference themeModeFromCode(const std::optional<QString> &code)
{
    // system is left out of the list because it is also the result when nothing matches. An empty
    // optional equals no word, and the comparison is case-sensitive, so "Dark" gives system too.
    for (ThemeModePreference mode : {ThemeModePreference::light, ThemeModePreference::dark}) {
        if (code == themeModeCode(mode)) {
            return mode;
        }
    }
    return ThemeModePreference::system;
}

QString aiQueryModeCode(AiQueryModePreference mode)
{
    return mode == AiQueryModePreference::explore ? QStringLiteral("explore") : QStringLiteral("explain");
}

QString aiQueryModeLabel(AiQueryModePreference mode)
{
    return mode == AiQueryModePreference::explore ? QStringLiteral("探讨") : QStringLiteral("释义");
}

AiQueryModePreference aiQueryModeFromCode(const std::optional<QString> &code)
{
    return code == QStringLiteral("explore") ? AiQueryModePreference::explore : AiQueryModePreference::explain;
}

// An empty optional in the changes keeps the current value, while an empty string or 0 is a real
// new value. With dailyGoalMinutes 30, a change of 0 gives 0 and no change gives 30. A new field
// needs its own line here, or a change to it is silently dropped.
AppSettings AppSettings::copyWith(const Changes &changes) const
{
    AppSettings copy = *this;
    copy.scrollReadingMode = changes.scrollReadingMode.value_or(scrollReadingMode);
    copy.keepScreenAwake = changes.keepScreenAwake.value_or(keepScreenAwake);
    copy.themeMode = changes.themeMode.value_or(themeMode);
    copy.isGridView = changes.isGridView.value_or(isGridView);
    copy.dailyGoalMinutes = changes.dailyGoalMinutes.value_or(dailyGoalMinutes);
    copy.aiApiKey = changes.aiApiKey.value_or(aiApiKey);
    copy.aiBaseUrl = changes.aiBaseUrl.value_or(aiBaseUrl);
    copy.aiModel = changes.aiModel.value_or(aiModel);
    copy.aiQueryMode = changes.aiQueryMode.value_or(aiQueryMode);
    return copy;
}

OrderedJson AppSettings::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json["scrollReadingMode"] = scrollReadingMode;
    json["keepScreenAwake"] = keepScreenAwake;
    // The word is stored, not the enumerator's number, so reordering the enum leaves saved
    // settings readable.
    json["themeMode"] = toStd(themeModeCode(themeMode));
    json["isGridView"] = isGridView;
    json["dailyGoalMinutes"] = dailyGoalMinutes;
    json["aiBaseUrl"] = toStd(aiBaseUrl);
    json["aiModel"] = toStd(aiModel);
    json["aiQueryMode"] = toStd(aiQueryModeCode(aiQueryMode));
    return json;
}

AppSettings AppSettings::fromJson(const OrderedJson &json)
{
    // Supplies the fallbacks, so that most defaults are written once, in the struct.
    AppSettings defaults;
    AppSettings s;
    s.scrollReadingMode = JsonFields::optionalBool(json, "scrollReadingMode").value_or(defaults.scrollReadingMode);
    s.keepScreenAwake = JsonFields::optionalBool(json, "keepScreenAwake").value_or(defaults.keepScreenAwake);
    s.themeMode = themeModeFromCode(JsonFields::optionalText(json, "themeMode"));
    s.isGridView = JsonFields::optionalBool(json, "isGridView").value_or(defaults.isGridView);
    s.dailyGoalMinutes = JsonFields::optionalInt(json, "dailyGoalMinutes").value_or(defaults.dailyGoalMinutes);
    // toJson leaves this key out, so JSON made there gives an empty key here and the caller has to
    // fill it in.
    s.aiApiKey = JsonFields::optionalText(json, "aiApiKey").value_or(QString());
    s.aiBaseUrl = JsonFields::optionalText(json, "aiBaseUrl").value_or(defaults.aiBaseUrl);
    const std::optional<QString> model = JsonFields::optionalText(json, "aiModel");
    // "deepseek-chat" was retired; its users move to the current model.
    s.aiModel = !model || *model == QStringLiteral("deepseek-chat") ? kDefaultAiModel : *model;
    s.aiQueryMode = aiQueryModeFromCode(JsonFields::optionalText(json, "aiQueryMode"));
    return s;
}

} // namespace wren
