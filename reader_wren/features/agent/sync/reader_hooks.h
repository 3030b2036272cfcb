#pragma once

#include "core/crash_sentinel.h"
#include "lifecycle/morvik_lifecycle.h"
#include "platform/data_folders.h"

#include <QPointer>

#include <memory>

namespace wren {

class ReaderSyncServices;

// The app's side of the kit's lifecycle. Before the first frame it checks the
// previous run's crash marker, moves a legacy agent WebDAV setting into the
// kit's credential and old highlights out of the book list; an applied or
// cleared cloud credential switches the reader's sync on or off.
class ReaderHooks : public morvik::MorvikLifecycle
{
public:
    explicit ReaderHooks(morvik::DataFolders folders);
    ~ReaderHooks() override;

    void setVersion(const QString &versionName, int buildNumber);
    QString versionName() const { return m_versionName; }
    int buildNumber() const { return m_buildNumber; }
    void setSync(ReaderSyncServices *sync);

    // A failing chore ends the hook: the later ones wait for the next start.
    QCoro::Task<> onAppStart() override;
    QCoro::Task<> onCloudCredentialApplied(morvik::CloudCredential credential) override;
    QCoro::Task<> onCloudCredentialCleared() override;

private:
    morvik::DataFolders m_folders;
    QString m_versionName;
    int m_buildNumber = 1;
    std::unique_ptr<CrashSentinel> m_crashSentinel;
    QPointer<ReaderSyncServices> m_sync;
};

} // namespace wren
