/*
 * Backs the settings page by two routes. Global settings are read straight from the
 * SettingsController behind m_services, and a change to one goes through saveSetting(), which
 * restores the old value when the save fails. The two sync switches keep their value and their
 * loading and saving state here and reach storage through the functions in m_ops, as do the note
 * export and the AI form. Set the services and the library before load(), which builds m_ops from
 * them once unless setOps() came first. The work runs in coroutines that may outlive the page, so
 * they check a QPointer before touching it after a wait.
 */
#include "settings_screen_view_model.h"

#include "features/agent/reader_cloud_sync.h"
#include "features/agent/sync/book_file_sync_service.h"
#include "features/ai/ai_settings_sheet.h"
#include "features/library/highlight_export_service.h"
#include "features/library/screens/library_services.h"
#include "features/library/screens/screen_support.h"
#include "features/settings/services/settings_controller.h"
#include "ui/screen_services.h"
#include "utils/detached_task.h"

#include <stdexcept>

namespace wren {

namespace {

const QString kSettingsScreenTag = QStringLiteral("SettingsScreen");

// Throws while no sync instance exists. The callers below are coroutine lambdas, so the exception
// travels in their task and surfaces at the co_await, where loadSwitch() logs it and saveSwitch()
// moves the switch back.
ReaderSyncConfigStore &configStore()
{
    ReaderCloudSync *sync = ReaderCloudSync::instance();
    if (!sync) {
        throw std::runtime_error("云同步尚未启动");
    }
    return sync->configStore();
}

BookFileSyncService &bookFiles()
{
    BookFileSyncService *service = BookFileSyncService::instance();
    if (!service) {
        throw std::runtime_error("云同步尚未启动");
    }
    return *service;
}

QVariantMap choice(const QVariant &value, const QString &title, const QString &subtitle)
{
    return {{QStringLiteral("value"), value}, {QStringLiteral("title"), title}, {QStringLiteral("subtitle"), subtitle}};
}

} // namespace

// Reads the whole setting before writing it, so the other fields survive. When the load throws,
// nothing is written. The store is held by reference across both waits and must outlive the task.
QCoro::Task<> saveAgentAutoSync(ReaderSyncConfigStore &store, bool value)
{
    const ReaderSyncConfig config = co_await store.load();
    co_await store.save(config.copyWith(value));
}

SettingsScreenOps SettingsScreenOps::forApp(ScreenServices *services, LibraryServices *library)
{
    SettingsScreenOps ops;
    ops.loadAutoSync = []() -> QCoro::Task<bool> {
        const ReaderSyncConfig config = co_await configStore().load();
        co_return config.autoSync;
    };
    ops.saveAutoSync = [](bool value) -> QCoro::Task<> { co_await saveAgentAutoSync(configStore(), value); };
    ops.loadBookFileBackup = []() -> QCoro::Task<bool> { co_return bookFiles().isEnabled(); };
    ops.saveBookFileBackup = [](bool value) -> QCoro::Task<> { co_await bookFiles().setEnabled(value); };
    ops.sweepBookFiles = []() -> QCoro::Task<> { co_await bookFiles().sweep(); };
    // The library is held weakly because the op may run long after forApp() returned. The
    // repository and the exporter are locals of the coroutine, which keeps them alive until
    // exportAndShare() has finished.
    ops.exportAllNotes = [library = QPointer<LibraryServices>(library)]() -> QCoro::Task<QString> {
        if (!library || !library->share()) {
            co_return QStringLiteral("导出暂不可用");
        }
        BookRepository repository(library->context());
        HighlightExportService exporter(repository, *library->share(), library->context().folders,
                                        library->context().clock);
        const ExportOutcome outcome = co_await exporter.exportAndShare();
        co_return outcome.message;
    };
    ops.showAiSettings = [services = QPointer<ScreenServices>(services)]() -> QCoro::Task<> {
        if (services && services->settings()) {
            co_await showAiSettingsSheet(services->ui(), *services->settings());
        }
    };
    return ops;
}

SettingsScreenViewModel::SettingsScreenViewModel(QObject *parent)
    : QObject(parent)
{
}

QObject *SettingsScreenViewModel::services() const
{
    return m_services;
}

// An object of another type casts to null, and the getters then fall back to fixed or default
// values. settingsChanged is sent as well, since a new controller can change each global setting
// shown; the connection is moved first, so listeners find it in place.
void SettingsScreenViewModel::setServices(QObject *services)
{
    m_services = qobject_cast<ScreenServices *>(services);
    connectSettings();
    Q_EMIT servicesChanged();
    Q_EMIT settingsChanged();
}

QObject *SettingsScreenViewModel::library() const
{
    return m_library;
}

void SettingsScreenViewModel::setLibrary(QObject *library)
{
    m_library = qobject_cast<LibraryServices *>(library);
    Q_EMIT servicesChanged();
}

void SettingsScreenViewModel::setOps(SettingsScreenOps ops)
{
    m_ops = std::move(ops);
    m_customOps = true;
}

// Drops the connection to the previous controller first; otherwise a replaced controller would go
// on triggering settingsChanged, and setting the same services twice would deliver it twice.
void SettingsScreenViewModel::connectSettings()
{
    disconnect(m_settingsConnection);
    if (SettingsController *settings = controller()) {
        m_settingsConnection =
            connect(settings, &SettingsController::settingsChanged, this, &SettingsScreenViewModel::settingsChanged);
    }
}

SettingsController *SettingsScreenViewModel::controller() const
{
    return m_services ? m_services->settings() : nullptr;
}

bool SettingsScreenViewModel::scrollReadingMode() const
{
    return controller() && controller()->state().scrollReadingMode;
}

bool SettingsScreenViewModel::keepScreenAwake() const
{
    return controller() ? controller()->state().keepScreenAwake : AppSettings().keepScreenAwake;
}

// The enum crosses to QML as a plain int; themeLabel() and setThemeMode() cast it back, so the
// numbers here must match the values in themeChoices().
int SettingsScreenViewModel::themeMode() const
{
    return int(controller() ? controller()->state().themeMode : ThemeModePreference::system);
}

QString SettingsScreenViewModel::themeLabel() const
{
    return themeModeLabel(ThemeModePreference(themeMode()));
}

bool SettingsScreenViewModel::gridView() const
{
    return controller() ? controller()->state().isGridView : AppSettings().isGridView;
}

QString SettingsScreenViewModel::shelfViewLabel() const
{
    return gridView() ? QStringLiteral("网格卡片") : QStringLiteral("紧凑列表");
}

QString SettingsScreenViewModel::aiStatus() const
{
    const bool configured = controller() && !controller()->state().aiApiKey.trimmed().isEmpty();
    return configured ? QStringLiteral("已配置") : QStringLiteral("未配置");
}

QVariantList SettingsScreenViewModel::themeChoices()
{
    // The row shows the chosen mode by the same label as the sheet.
    const auto mode = [](ThemeModePreference mode, const QString &subtitle) {
        return choice(int(mode), themeModeLabel(mode), subtitle);
    };
    return {mode(ThemeModePreference::system, QStringLiteral("随手机系统的深浅色模式自动切换")),
            mode(ThemeModePreference::light, QStringLiteral("素纸白底，雅致清爽")),
            mode(ThemeModePreference::dark, QStringLiteral("暗夜黑底，柔和护眼"))};
}

QVariantList SettingsScreenViewModel::shelfViewChoices()
{
    return {choice(true, QStringLiteral("网格卡片"), QStringLiteral("大封面视觉展示，适合精美书库")),
            choice(false, QStringLiteral("紧凑列表"), QStringLiteral("显示更多书籍信息与最后阅读进度"))};
}

void SettingsScreenViewModel::showError(const QString &prefix, const QString &error)
{
    showSnackBar(m_services, prefix + error);
}

// Does nothing without a controller. The task holds the controller apart from the page, so a
// failed save is still undone after the page has closed; only the error message needs the page.
void SettingsScreenViewModel::saveSetting(std::function<QCoro::Task<>(SettingsController &)> save,
                                          std::function<QCoro::Task<>(SettingsController &)> undo)
{
    QPointer<SettingsController> settings = controller();
    if (!settings) {
        return;
    }
    morvik::spawnDetached(kSettingsScreenTag, [self = QPointer(this), settings, save = std::move(save),
                                 undo = std::move(undo)]() -> QCoro::Task<> {
        // The text is carried out of the handler because C++ forbids co_await inside a catch
        // block, and the undo below has to be awaited.
        QString failure;
        try {
            co_await save(*settings);
            co_return;
        } catch (const std::exception &error) {
            failure = errorText(error);
        }
        // The controller keeps a value it could not store: put the old one
        // back, so the row shows what is really kept.
        if (settings) {
            // The controller changes its state before it starts to save, so the row is already
            // right again even when this second save fails too.
            try {
                co_await undo(*settings);
            } catch (const std::exception &) {
                // The old value is in memory again, which is what counts here.
            }
        }
        if (self) {
            self->showError(QStringLiteral("保存失败："), failure);
        }
    });
}

void SettingsScreenViewModel::setScrollReadingMode(bool value)
{
    saveSetting([value](SettingsController &s) { return s.setScrollReadingMode(value); },
                [value](SettingsController &s) { return s.setScrollReadingMode(!value); });
}

void SettingsScreenViewModel::setKeepScreenAwake(bool value)
{
    saveSetting([value](SettingsController &s) { return s.setKeepScreenAwake(value); },
                [value](SettingsController &s) { return s.setKeepScreenAwake(!value); });
}

void SettingsScreenViewModel::setThemeMode(int value)
{
    // The old mode has to be read now: by the time the undo runs, the controller's state already
    // holds the new one. Going from dark to light, a failed save sets dark again.
    const ThemeModePreference before = ThemeModePreference(themeMode());
    saveSetting([value](SettingsController &s) { return s.setThemeMode(ThemeModePreference(value)); },
                [before](SettingsController &s) { return s.setThemeMode(before); });
}

void SettingsScreenViewModel::setGridView(bool value)
{
    const bool before = gridView();
    saveSetting([value](SettingsController &s) { return s.setIsGridView(value); },
                [before](SettingsController &s) { return s.setIsGridView(before); });
}

// Builds the app's ops on the first call only; the flag then keeps them, so services set later do
// not reach m_ops. Ops given through setOps() are left as they are.
void SettingsScreenViewModel::load()
{
    if (!m_customOps) {
        m_ops = SettingsScreenOps::forApp(m_services, m_library);
        m_customOps = true;
    }
    morvik::runDetached(loadNow(), kSettingsScreenTag);
}

QCoro::Task<> SettingsScreenViewModel::loadNow()
{
    // Without its stored value a switch stays disabled rather than showing a
    // position that may be wrong. The two are started together: neither waits for the other.
    QCoro::Task<> autoSync = loadSwitch(&SettingsScreenViewModel::m_autoSync, m_ops.loadAutoSync, QStringLiteral("auto sync"));
    // A QCoro task runs as soon as it is created, so both loads are under way before the first
    // co_await, which only collects the result. A failed load is logged inside loadSwitch() and
    // does not keep the other from being awaited.
    QCoro::Task<> bookFiles = loadSwitch(&SettingsScreenViewModel::m_bookFileBackup, m_ops.loadBookFileBackup,
                                         QStringLiteral("book file backup"));
    co_await std::move(autoSync);
    co_await std::move(bookFiles);
}

// Marks the switch as loaded only when a value arrived. After an error, or without a load
// function, it stays disabled until a later load() succeeds. The handler uses nothing of the view
// model, so it needs no check that the page still exists.
QCoro::Task<> SettingsScreenViewModel::loadSwitch(SwitchMember which, std::function<QCoro::Task<bool>()> load,
                                                  QString name)
{
    if (!load) {
        co_return;
    }
    QPointer self(this);
    try {
        const bool value = co_await load();
        if (!self) {
            co_return;
        }
        (this->*which).value = value;
        (this->*which).loaded = true;
        Q_EMIT syncChanged();
    } catch (const std::exception &error) {
        morvik::UnifiedLog::warn(kSettingsScreenTag, QStringLiteral("load ") + name + QStringLiteral(" failed: ") + errorText(error));
    }
}

QCoro::Task<bool> SettingsScreenViewModel::saveSwitch(SwitchMember which, std::function<QCoro::Task<>(bool)> save,
                                                      bool value)
{
    // Refusing a switch that is still saving keeps two saves of it from overlapping. Refusing an
    // unchanged value means that !value is the old value, which the rollback below relies on.
    if (!(this->*which).ready() || !save || value == (this->*which).value) {
        co_return false;
    }
    QPointer self(this);
    (this->*which).value = value;
    (this->*which).saving = true;
    Q_EMIT syncChanged();
    QString failure;
    try {
        co_await save(value);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    // The page may have been destroyed during the save; its members must not be touched then. The
    // caller gets false, so no follow-up work such as a sweep starts.
    if (!self) {
        co_return false;
    }
    (this->*which).saving = false;
    // Example: a loaded switch at false is set to true, shows true and is disabled during the
    // save; when the save throws, it returns to false and is enabled again.
    if (!failure.isEmpty()) {
        (this->*which).value = !value;
        showError(QStringLiteral("保存失败："), failure);
    }
    Q_EMIT syncChanged();
    co_return failure.isEmpty();
}

void SettingsScreenViewModel::setAutoSync(bool value)
{
    morvik::runDetached(autoSyncTask(value), kSettingsScreenTag);
}

QCoro::Task<> SettingsScreenViewModel::autoSyncTask(bool value)
{
    auto save = m_ops.saveAutoSync;
    co_await saveSwitch(&SettingsScreenViewModel::m_autoSync, std::move(save), value);
}

void SettingsScreenViewModel::setBookFileBackup(bool value)
{
    morvik::runDetached(bookFileBackupTask(value), kSettingsScreenTag);
}

// Saves the switch first and sweeps only after it was really turned on; turning it off, a failed
// save or a refused change ends here. The sweep function is copied before the first wait, because
// m_ops goes away with the page.
QCoro::Task<> SettingsScreenViewModel::bookFileBackupTask(bool value)
{
    QPointer self(this);
    const auto sweep = m_ops.sweepBookFiles;
    auto save = m_ops.saveBookFileBackup;
    const bool saved = co_await saveSwitch(&SettingsScreenViewModel::m_bookFileBackup, std::move(save), value);
    if (!saved || !value || !sweep) {
        co_return;
    }
    // The switch stays on when the sweep fails: the next sweep tries again.
    try {
        co_await sweep();
    } catch (const std::exception &error) {
        if (self) {
            showError(QStringLiteral("备份书籍文件失败："), errorText(error));
        }
    }
}

void SettingsScreenViewModel::openAiSettings()
{
    if (m_ops.showAiSettings) {
        morvik::spawnDetached(kSettingsScreenTag, [show = m_ops.showAiSettings]() -> QCoro::Task<> { co_await show(); });
    }
}

// The task takes its own copies of the export function and the services, so an export that ends
// after the page has closed can still report its result. An error becomes a message like any other
// outcome.
void SettingsScreenViewModel::exportAllNotes()
{
    if (!m_ops.exportAllNotes) {
        return;
    }
    morvik::spawnDetached(kSettingsScreenTag, [self = QPointer(this), services = m_services,
                                 exportAll = m_ops.exportAllNotes]() -> QCoro::Task<> {
        QString message;
        try {
            message = co_await exportAll();
        } catch (const std::exception &error) {
            message = QStringLiteral("导出失败：") + errorText(error);
        }
        if (!message.isEmpty()) {
            showSnackBar(services, message);
        }
    });
}

} // namespace wren
