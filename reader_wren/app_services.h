#pragma once

#include "features/activities/user_activity_repository.h"
#include "features/library/book_repository.h"
#include "features/library/books_storage.h"
#include "core/pdf_engine/pdf_engine.h"
#include "features/stats/reading_stats_repository.h"
#include "features/settings/services/settings_controller.h"
#include "features/settings/services/settings_repository.h"
#include "platform/credential_store.h"
#include "platform/data_folders.h"
#include "platform/preferences.h"
#include "ui/screen_services.h"

#include <QObject>

#include <memory>

namespace morvik {
class QmlUiHost;
}

namespace wren {

class AppDatabase;
class DesktopBookFilePicker;
class DesktopFolderPicker;
class DesktopSaveFileDialog;
class IncomingFileService;
class LibraryServices;
class LocalBookScannerChannel;
class ShareService;
class ReaderServices;
class PdfReaderServices;
class ReaderRoute;

// The app's long-lived services, made once at start-up and handed down: the
// preferences file, the credential store, the shared database, the book list
// and the global settings, and what the screens receive (ScreenServices: the
// window's UI host, the settings, the sync indicator). Owned by the window's
// QML engine, so they end with the window.
class AppServices : public QObject
{
    Q_OBJECT
public:
    // Also starts, off the UI thread, the removal of what an interrupted run
    // left behind and the tightening of the data folders to the user alone.
    AppServices(const morvik::DataFolders &folders, std::unique_ptr<morvik::CredentialStore> credentials,
                QObject *parent = nullptr);
    ~AppServices() override;

    static QString preferencesPath(const morvik::DataFolders &folders);
    // Takes the secrets an earlier installation left in the preferences file
    // out of it, into `credentials` when that keeps them; run before the
    // services exist. The labels of those cleared for want of a store.
    static QCoro::Task<QStringList> takePlainSecrets(morvik::DataFolders folders, morvik::CredentialStore &credentials,
                                                     QString appId);

    morvik::Preferences &preferences() { return *m_preferences; }
    morvik::CredentialStore &credentials() { return *m_credentials; }
    SettingsRepository &settingsRepository() { return *m_settingsRepository; }
    SettingsController &settings() { return *m_settings; }
    BooksStorage &books() { return *m_books; }
    // The library's services for repositories and imports.
    LibraryContext libraryContext();
    // What screens' view models work with; published to QML.
    ScreenServices &screens() { return *m_screens; }
    // What the library's screens work with; published to QML.
    LibraryServices &library() { return *m_library; }
    // Book files handed to the app (command line, "open with").
    IncomingFileService &incomingFiles() { return *m_incoming; }

    // Waits, within `timeoutMs` in all, for queued database statements, the
    // book list and preference writes to reach the disk. True when everything got there.
    bool drain(int timeoutMs);

private:
    std::unique_ptr<morvik::Preferences> m_preferences;
    std::unique_ptr<morvik::CredentialStore> m_credentials;
    std::shared_ptr<AppDatabase> m_database;
    // Destroyed after every service that asks the database: answers still on
    // their way then fail instead of resuming into services that are gone (the
    // database itself can outlive this object as the process's shared one).
    struct DatabaseAnswersCutOff
    {
        AppDatabase *database;
        ~DatabaseAnswersCutOff() { database->dropAnswersInFlight(); }
    } m_databaseAnswersCutOff;
    std::unique_ptr<SettingsRepository> m_settingsRepository;
    std::unique_ptr<SettingsController> m_settings;
    std::unique_ptr<BooksStorage> m_books;
    morvik::DataFolders m_folders;
    std::unique_ptr<PdfEngine> m_pdfEngine;
    std::unique_ptr<ReadingStatsRepository> m_stats;
    std::unique_ptr<UserActivityRepository> m_activities;
    std::unique_ptr<morvik::QmlUiHost> m_uiHost;
    std::unique_ptr<SyncIndicator> m_sync;
    std::unique_ptr<ReaderServices> m_reader;
    std::unique_ptr<PdfReaderServices> m_pdfReader;
    std::unique_ptr<ScreenServices> m_screens;
    std::unique_ptr<DesktopFolderPicker> m_folderPicker;
    std::unique_ptr<LocalBookScannerChannel> m_scanner;
    std::unique_ptr<DesktopBookFilePicker> m_filePicker;
    std::unique_ptr<DesktopSaveFileDialog> m_saveDialog;
    std::unique_ptr<ShareService> m_share;
    std::unique_ptr<IncomingFileService> m_incoming;
    std::unique_ptr<ReaderRoute> m_readerRoute;
    std::unique_ptr<LibraryServices> m_library;
};

} // namespace wren
