#pragma once

#include "core/crash_sentinel.h"
#include "lifecycle/morvik_lifecycle.h"
#include "platform/data_folders.h"

#include <memory>

namespace wren {

// The app's side of the kit's lifecycle. Before the first frame it checks the
// previous run's crash marker and moves old highlights out of the book list;
// the cloud-sync hooks do nothing until cloud sync is configured.
class ReaderHooks : public morvik::MorvikLifecycle
{
public:
    explicit ReaderHooks(morvik::DataFolders folders);
    ~ReaderHooks() override;

    void setVersion(const QString &versionName, int buildNumber);
    QString versionName() const { return m_versionName; }
    int buildNumber() const { return m_buildNumber; }

    QCoro::Task<> onAppStart() override;

private:
    morvik::DataFolders m_folders;
    QString m_versionName;
    int m_buildNumber = 1;
    std::unique_ptr<CrashSentinel> m_crashSentinel;
};

} // namespace wren
