#pragma once

#include "settings_repository.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <vector>

namespace wren {

// The observable global settings. A change is published at once and then
// saved; a change made before the first load has finished is applied again on
// top of the loaded value, so the late load never undoes it.
class SettingsController : public QObject
{
    Q_OBJECT
public:
    // Starts loading at once; until it finishes the state is the defaults.
    explicit SettingsController(SettingsRepository &repository, QObject *parent = nullptr);

    const AppSettings &state() const { return m_state; }
    bool isLoaded() const { return m_loaded; }

    // Each completes when the value is saved and fails when the save failed
    // (the state keeps the new value).
    QCoro::Task<> updateSettings(AppSettings settings);
    QCoro::Task<> setScrollReadingMode(bool value);
    QCoro::Task<> setKeepScreenAwake(bool value);
    QCoro::Task<> setThemeMode(ThemeModePreference value);
    QCoro::Task<> setIsGridView(bool value);
    QCoro::Task<> setDailyGoalMinutes(qint64 value);
    QCoro::Task<> setAiConfig(QString aiApiKey, QString aiBaseUrl, QString aiModel);
    QCoro::Task<> setAiQueryMode(AiQueryModePreference value);

Q_SIGNALS:
    void settingsChanged();
    void loadFinished();

private:
    using Edit = std::function<AppSettings(const AppSettings &)>;
    QCoro::Task<> apply(Edit edit);
    QCoro::Task<> load();

    SettingsRepository &m_repository;
    AppSettings m_state;
    bool m_loaded = false;
    std::vector<Edit> m_editsBeforeLoad;
};

} // namespace wren
