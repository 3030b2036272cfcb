/*
 * Test doubles that hold the app's asynchronous work until a test lets it go on. The file, picker,
 * scanner and share calls wait at a HeldGate before they finish. The sync and worker holds go
 * through arm, reached and release instead: arm comes before the action under test, and release
 * lets it end.
 */
#include "held_seams.h"

#include <QThreadPool>

#include <chrono>

namespace wren::testing {

QCoro::Task<QHash<QString, BookFileAvailability>> HeldBookFiles::inspectAvailability(QList<Book> books)
{
    co_await m_gate.pass();
    co_return co_await BookFileGate::inspectAvailability(std::move(books));
}

QCoro::Task<bool> HeldBookFiles::ensureLocalFile(Book book)
{
    co_await m_gate.pass();
    co_return co_await BookFileGate::ensureLocalFile(std::move(book));
}

QCoro::Task<bool> HeldBookFiles::hasCloudBackup(QString)
{
    co_await m_gate.pass();
    // A backup, so the action sheet offers the cloud's actions too.
    co_return true;
}

QCoro::Task<bool> HeldBookFiles::evictLocalFile(Book book)
{
    co_await m_gate.pass();
    co_return co_await BookFileGate::evictLocalFile(std::move(book));
}

QCoro::Task<QStringList> HeldBookFilePicker::pickBookFiles()
{
    co_await m_gate.pass();
    // Read after the gate, so a test can still set `answer` while the dialog is held.
    co_return answer;
}

// m_folder is declared before m_local, so it copies `folder` before the move hands it on.
HeldScannerChannel::HeldScannerChannel(HeldGate &gate, morvik::DataFolders folders, QString folder)
    : m_gate(gate)
    , m_folder(folder)
    , m_local(this, std::move(folders), std::move(folder))
{
}

QCoro::Task<QVariant> HeldScannerChannel::invokeMethod(QString method, QVariantMap arguments)
{
    co_await m_gate.pass();
    co_return co_await m_local.invokeMethod(std::move(method), std::move(arguments));
}

QCoro::Task<std::optional<QString>> HeldScannerChannel::pickFolder()
{
    co_return m_folder;
}

QCoro::Task<> HeldShare::shareFile(ShareRequest)
{
    co_await m_gate.pass();
}

HeldSync::HeldSync(SyncIndicator &sync)
    : m_sync(sync)
{
    m_sync.setActive(true);
    m_sync.setSyncNow([this] {
        if (m_armed) {
            m_sync.setVisual(SyncIndicator::Kind::Spinner);
        }
    });
}

void HeldSync::release()
{
    // Disarming first keeps a later pull-down from starting the spinner again.
    m_armed = false;
    m_sync.setVisual(SyncIndicator::Kind::Success, 1);
}

HeldWorkers::~HeldWorkers()
{
    // The pool's tasks use this object's mutex and counter, so they are let go before the members
    // are destroyed.
    release();
}

void HeldWorkers::arm()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    for (int i = 0; i < threads; ++i) {
        // Waiting gives up the mutex, so the other tasks can enter and be counted: with 4 threads,
        // m_busy climbs to 4 and stays there until release.
        pool->start([this] {
            std::unique_lock lock(m_mutex);
            ++m_busy;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
            --m_busy;
            m_changed.notify_all();
        });
    }
    // Only once every thread is taken does the action's work queue up.
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::seconds(10), [this, threads] { return m_busy == threads; });
}

void HeldWorkers::release()
{
    std::unique_lock lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
    m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_busy == 0; });
}

} // namespace wren::testing
