#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace wren {

class LibraryServices;
class ReaderSyncConfigStore;
class ScreenServices;
class SettingsController;

// Stores the agent setting's automatic push flag: the stored setting (the
// default one when none is) with only the flag replaced; its password stays in
// the credential store.
QCoro::Task<> saveAgentAutoSync(ReaderSyncConfigStore &store, bool value);

// What the settings page reaches beyond the global settings: the agent's
// automatic snapshot push, the book file backup, the export of every note and
// the AI form. Every call may fail; the page reports it.
struct SettingsScreenOps
{
    SettingsScreenOps() = default;

    std::function<QCoro::Task<bool>()> loadAutoSync;
    // Writes the flag into the stored agent setting, keeping its other fields.
    std::function<QCoro::Task<>(bool)> saveAutoSync;
    std::function<QCoro::Task<bool>()> loadBookFileBackup;
    std::function<QCoro::Task<>(bool)> saveBookFileBackup;
    // Uploads the book files the drive lacks.
    std::function<QCoro::Task<>()> sweepBookFiles;
    // The message to show; empty when the file was handed over.
    std::function<QCoro::Task<QString>()> exportAllNotes;
    std::function<QCoro::Task<>()> showAiSettings;

    // The app's own services: the sync's stores and book files, the
    // library's export, the AI form on the window.
    static SettingsScreenOps forApp(ScreenServices *services, LibraryServices *library);
};

// The settings page ("设置"): page turning, screen awake, the AI entry, the
// theme and the shelf's view, and the data and sync rows. A switch moves at
// once; when its save fails it moves back and the error is shown. The two
// sync switches stay disabled until their stored values are known, and while
// a save of theirs runs.
class SettingsScreenViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QObject *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(QObject *library READ library WRITE setLibrary NOTIFY servicesChanged)
    Q_PROPERTY(bool scrollReadingMode READ scrollReadingMode NOTIFY settingsChanged)
    Q_PROPERTY(bool keepScreenAwake READ keepScreenAwake NOTIFY settingsChanged)
    Q_PROPERTY(int themeMode READ themeMode NOTIFY settingsChanged)
    Q_PROPERTY(QString themeLabel READ themeLabel NOTIFY settingsChanged)
    Q_PROPERTY(bool gridView READ gridView NOTIFY settingsChanged)
    Q_PROPERTY(QString shelfViewLabel READ shelfViewLabel NOTIFY settingsChanged)
    Q_PROPERTY(QString aiStatus READ aiStatus NOTIFY settingsChanged)
    Q_PROPERTY(bool autoSync READ autoSync NOTIFY syncChanged)
    Q_PROPERTY(bool autoSyncReady READ autoSyncReady NOTIFY syncChanged)
    Q_PROPERTY(bool bookFileBackup READ bookFileBackup NOTIFY syncChanged)
    Q_PROPERTY(bool bookFileBackupReady READ bookFileBackupReady NOTIFY syncChanged)
    Q_PROPERTY(QVariantList themeChoices READ themeChoices CONSTANT)
    Q_PROPERTY(QVariantList shelfViewChoices READ shelfViewChoices CONSTANT)

public:
    explicit SettingsScreenViewModel(QObject *parent = nullptr);

    QObject *services() const;
    void setServices(QObject *services);
    QObject *library() const;
    void setLibrary(QObject *library);
    // Replaces the app's own services (tests).
    void setOps(SettingsScreenOps ops);
    // Reads the two sync switches; the page calls it once it is made.
    Q_INVOKABLE void load();

    bool scrollReadingMode() const;
    bool keepScreenAwake() const;
    int themeMode() const;
    QString themeLabel() const;
    bool gridView() const;
    QString shelfViewLabel() const;
    // "已配置" when the AI key holds more than blanks, else "未配置".
    QString aiStatus() const;
    bool autoSync() const { return m_autoSync.value; }
    bool autoSyncReady() const { return m_autoSync.ready(); }
    bool bookFileBackup() const { return m_bookFileBackup.value; }
    bool bookFileBackupReady() const { return m_bookFileBackup.ready(); }
    static QVariantList themeChoices();
    static QVariantList shelfViewChoices();

    Q_INVOKABLE void setScrollReadingMode(bool value);
    Q_INVOKABLE void setKeepScreenAwake(bool value);
    Q_INVOKABLE void setThemeMode(int value);
    Q_INVOKABLE void setGridView(bool value);
    Q_INVOKABLE void setAutoSync(bool value);
    Q_INVOKABLE void setBookFileBackup(bool value);
    Q_INVOKABLE void openAiSettings();
    Q_INVOKABLE void exportAllNotes();

    // Both sync switches loaded (tests await it).
    QCoro::Task<> loadNow();
    QCoro::Task<> autoSyncTask(bool value);
    QCoro::Task<> bookFileBackupTask(bool value);

Q_SIGNALS:
    void servicesChanged();
    void settingsChanged();
    void syncChanged();

private:
    // A switch whose value lives outside the global settings.
    struct StoredSwitch
    {
        bool value = false;
        bool loaded = false;
        bool saving = false;
        bool ready() const { return loaded && !saving; }
    };
    using SwitchMember = StoredSwitch SettingsScreenViewModel::*;

    SettingsController *controller() const;
    void connectSettings();
    QCoro::Task<> loadSwitch(SwitchMember which, std::function<QCoro::Task<bool>()> load, QString name);
    // Moves the switch at once and saves; true when saved, else moved back.
    QCoro::Task<bool> saveSwitch(SwitchMember which, std::function<QCoro::Task<>(bool)> save, bool value);
    // Saves one global setting; on failure puts `undo` back and says so.
    void saveSetting(std::function<QCoro::Task<>(SettingsController &)> save,
                     std::function<QCoro::Task<>(SettingsController &)> undo);
    void showError(const QString &prefix, const QString &error);

    QPointer<ScreenServices> m_services;
    QPointer<LibraryServices> m_library;
    SettingsScreenOps m_ops;
    bool m_customOps = false;
    StoredSwitch m_autoSync{true};
    StoredSwitch m_bookFileBackup;
    QMetaObject::Connection m_settingsConnection;
};

} // namespace wren
