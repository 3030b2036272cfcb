#pragma once

#include "screen_closing.h"

#include "features/library/book_file_picker.h"
#include "features/library/local_book_scanner_channel.h"
#include "features/library/screens/book_file_gate.h"
#include "features/library/share_service.h"
#include "ui/sync_indicator.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace wren::testing {

using wrenly::testing::HeldGate;
using wrenly::testing::Hold;

// The book file gate, each call passing `gate` first.
class HeldBookFiles final : public BookFileGate
{
public:
    explicit HeldBookFiles(HeldGate &gate)
        : m_gate(gate)
    {
    }

    QCoro::Task<QHash<QString, BookFileAvailability>> inspectAvailability(QList<Book> books) override;
    QCoro::Task<bool> ensureLocalFile(Book book) override;
    QCoro::Task<bool> hasCloudBackup(QString bookId) override;
    QCoro::Task<bool> evictLocalFile(Book book) override;

private:
    HeldGate &m_gate;
};

// The file dialog: answers `answer` once `gate` lets it.
class HeldBookFilePicker final : public BookFilePicker
{
public:
    explicit HeldBookFilePicker(HeldGate &gate)
        : m_gate(gate)
    {
    }

    QCoro::Task<QStringList> pickBookFiles() override;

    QStringList answer;

private:
    HeldGate &m_gate;
};

// The scanner channel: the local one on `folder`, each call passing `gate` first.
class HeldScannerChannel final : public BookScannerChannel, private FolderPicker
{
public:
    HeldScannerChannel(HeldGate &gate, morvik::DataFolders folders, QString folder);

    QCoro::Task<QVariant> invokeMethod(QString method, QVariantMap arguments = {}) override;

private:
    QCoro::Task<std::optional<QString>> pickFolder() override;

    HeldGate &m_gate;
    QString m_folder;
    LocalBookScannerChannel m_local;
};

// The share sheet: takes the file once `gate` lets it.
class HeldShare final : public ShareService
{
public:
    explicit HeldShare(HeldGate &gate)
        : m_gate(gate)
    {
    }

    QCoro::Task<> shareFile(ShareRequest request) override;

private:
    HeldGate &m_gate;
};

// A cloud sync the shelf's pull-down starts: while armed, it runs (the
// indicator spins) until release ends it.
class HeldSync final : public Hold
{
public:
    explicit HeldSync(SyncIndicator &sync);

    void arm() override { m_armed = true; }
    bool reached() const override { return m_sync.kind() == SyncIndicator::Kind::Spinner; }
    void release() override;

private:
    SyncIndicator &m_sync;
    bool m_armed = false;
};

// The shared worker pool, every thread kept busy: work handed to it waits until
// release. Nothing tells from outside that work is queued, so the scene says
// what shows the action waits (`waiting`).
class HeldWorkers final : public Hold
{
public:
    explicit HeldWorkers(std::function<bool()> waiting)
        : m_waiting(std::move(waiting))
    {
    }
    ~HeldWorkers() override;

    void arm() override;
    bool reached() const override { return m_busy > 0 && m_waiting(); }
    void release() override;

private:
    std::function<bool()> m_waiting;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::atomic<int> m_busy{0};
    bool m_open = false;
};

} // namespace wren::testing
