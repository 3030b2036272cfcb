#include "reader_hooks.h"

#include "features/library/highlight_repository.h"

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

QCoro::Task<> ReaderHooks::onAppStart()
{
    auto install = CrashSentinel::install(m_versionName, m_folders);
    m_crashSentinel = co_await std::move(install);
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_crashSentinel->observe(*application);
    }
    auto migration = HighlightRepository::instance().ensureMigratedFromPrefs();
    co_await std::move(migration);
}

} // namespace wren
