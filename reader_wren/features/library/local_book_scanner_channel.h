#pragma once

#include "book_scanner_channel.h"

#include "platform/data_folders.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace wren {

// The folder dialog, behind an interface so tests can answer it.
class FolderPicker
{
public:
    virtual ~FolderPicker() = default;
    // The chosen folder's path, or nullopt when the user cancels.
    virtual QCoro::Task<std::optional<QString>> pickFolder() = 0;
};

// The scanner channel on Linux: folder keys are folder paths, file uris are the
// paths a scan found. The scan walks the folder tree on a worker thread without
// following symbolic links and stops early on "cancelScan". "copyToCache" copies
// only files a scan reported, each into its own folder inside the app's private
// temp folder, keeping its real file name.
class LocalBookScannerChannel final : public BookScannerChannel
{
public:
    // `allStorageRoot` is what "scanAllStorage" walks (the home folder in the app).
    LocalBookScannerChannel(FolderPicker *picker, morvik::DataFolders folders, QString allStorageRoot);

    QCoro::Task<QVariant> invokeMethod(QString method, QVariantMap arguments = {}) override;

    // A scan stops after this many books.
    static constexpr int kMaxFiles = 20000;

private:
    struct State;
    static QCoro::Task<QVariant> scan(std::shared_ptr<State> state, QString root);
    static QVariant copyToCache(const State &state, const QString &uri);

    FolderPicker *m_picker;
    std::shared_ptr<State> m_state;
};

} // namespace wren
