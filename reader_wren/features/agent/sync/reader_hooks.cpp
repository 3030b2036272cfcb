/*
 * Runs the start-up chores one after another and hands cloud credential changes to the sync
 * controller. setVersion and setSync have to come before onAppStart, which reads both; with no
 * sync services set, the credential hooks do nothing.
 */
#include "reader_hooks.h"

#include "reader_sync_services.h"

#include "features/library/highlight_repository.h"
#include "log/unified_log.h"

#include <QGuiApplication>

namespace wren {

ReaderHooks::ReaderHooks(morvik::DataFolders folders)
    : m_folders(std::move(folders))
{
}

ReaderHooks::~ReaderHooks() = default;

void ReaderHooks::setVersion(const QString &versionName, int buildNumber)
{
    m_versionName = versionName;
    m_buildNumber = buildNumber;
}

void ReaderHooks::setSync(ReaderSyncServices *sync)
{
    m_sync = sync;
}

QCoro::Task<> ReaderHooks::onAppStart()
{
    auto install = CrashSentinel::install(m_versionName, m_folders);
    m_crashSentinel = co_await std::move(install);
    // Under a plain QCoreApplication the cast gives null: the sentinel is then installed but
    // observes no application.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_crashSentinel->observe(*application);
    }
    if (m_sync) {
        auto migrateLegacy = m_sync->cloudSync().migrateLegacyConfig();
        co_await std::move(migrateLegacy);
    }
    auto migration = HighlightRepository::instance().ensureMigratedFromPrefs();
    co_await std::move(migration);
    // Logged last, since an exception from a chore above leaves the coroutine first: app_start
    // stands for a start whose chores all finished.
    morvik::BehaviorDetails details;
    details.input = morvik::OrderedJson{{"version", morvik::toStd(m_versionName)}, {"versionCode", m_buildNumber}};
    morvik::UnifiedLog::behavior(QStringLiteral("app_start"), details);
}

QCoro::Task<> ReaderHooks::onCloudCredentialApplied(morvik::CloudCredential credential)
{
    if (m_sync) {
        co_await m_sync->controller().applyCredential(std::move(credential));
    }
}

QCoro::Task<> ReaderHooks::onCloudCredentialCleared()
{
    if (m_sync) {
        co_await m_sync->controller().applyCredential(std::nullopt);
    }
}

} // namespace wren
