/*
 * Holds the global settings in memory and writes each change through the repository. The setters
 * wrap their change in a function that apply() runs on the current state, publishes and saves. The
 * same function is kept while the first load is running, and load() runs it again on the stored
 * values. The repository is held by reference and must outlive the controller.
 */
#include "settings_controller.h"

#include "log/unified_log.h"
#include "utils/detached_task.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

namespace wren {

SettingsController::SettingsController(SettingsRepository &repository, QObject *parent)
    : QObject(parent)
    , m_repository(repository)
{
    morvik::runDetached(load(), QStringLiteral("SettingsController"));
}

QCoro::Task<> SettingsController::load()
{
    QPointer<SettingsController> self(this);
    AppSettings loaded;
    try {
        loaded = co_await m_repository.loadSettings();
    } catch (const std::exception &error) {
        morvik::UnifiedLog::warn(QStringLiteral("SettingsController"), QStringLiteral("settings load failed: ") + QString::fromUtf8(error.what()));
    }
    if (!self) {
        co_return;
    }
    // Replays early edits in the order they were made. If the theme was set to dark before a
    // stored grid view arrived, the result has both. This also happens after a failed load, on top
    // of the defaults.
    for (const Edit &edit : m_editsBeforeLoad) {
        loaded = edit(loaded);
    }
    m_editsBeforeLoad.clear();
    m_loaded = true;
    if (loaded != m_state) {
        m_state = loaded;
        Q_EMIT settingsChanged();
    }
    // Sent last, since it resumes the waiting apply() calls, which save m_state and need the
    // merged value in it.
    Q_EMIT loadFinished();
}

QCoro::Task<> SettingsController::apply(Edit edit)
{
    QPointer<SettingsController> self(this);
    m_state = edit(m_state);
    Q_EMIT settingsChanged();
    if (!m_loaded) {
        m_editsBeforeLoad.push_back(edit);
        co_await qCoro(this, &SettingsController::loadFinished);
        if (!self) {
            co_return;
        }
    }
    co_await m_repository.saveSettings(m_state);
}

// This edit ignores its argument, so when replayed after the load it replaces all stored values,
// not just one field.
QCoro::Task<> SettingsController::updateSettings(AppSettings settings)
{
    return apply([settings](const AppSettings &) { return settings; });
}

QCoro::Task<> SettingsController::setScrollReadingMode(bool value)
{
    return apply([value](const AppSettings &s) { return s.copyWith({.scrollReadingMode = value}); });
}

QCoro::Task<> SettingsController::setKeepScreenAwake(bool value)
{
    return apply([value](const AppSettings &s) { return s.copyWith({.keepScreenAwake = value}); });
}

QCoro::Task<> SettingsController::setThemeMode(ThemeModePreference value)
{
    return apply([value](const AppSettings &s) { return s.copyWith({.themeMode = value}); });
}

QCoro::Task<> SettingsController::setIsGridView(bool value)
{
    return apply([value](const AppSettings &s) { return s.copyWith({.isGridView = value}); });
}

QCoro::Task<> SettingsController::setDailyGoalMinutes(qint64 value)
{
    return apply([value](const AppSettings &s) { return s.copyWith({.dailyGoalMinutes = value}); });
}

QCoro::Task<> SettingsController::setAiConfig(QString aiApiKey, QString aiBaseUrl, QString aiModel)
{
    return apply([=](const AppSettings &s) {
        return s.copyWith({.aiApiKey = aiApiKey, .aiBaseUrl = aiBaseUrl, .aiModel = aiModel});
    });
}

QCoro::Task<> SettingsController::setAiQueryMode(AiQueryModePreference value)
{
    return apply([value](const AppSettings &s) { return s.copyWith({.aiQueryMode = value}); });
}

} // namespace wren
