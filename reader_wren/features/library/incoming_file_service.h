#pragma once

#include "platform/data_folders.h"
#include "ui/host/snack_bar.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace wren {

// Book files handed to the app from outside: on its command line, or by the
// desktop's "open with" through the running instance. Each file is copied into
// the app's private temp folder and only the copy is queued, so the user's
// original is never moved or deleted; whoever takes a copy deletes it once
// done with it. The copies are made on a worker, one file after another, so a
// large PDF never holds up the window; while a large one is copied, a message
// (through `notify`, when given: the UI host's snack bar) shows how far it got.
class IncomingFileService : public QObject
{
    Q_OBJECT
public:
    // Files from this size on show their progress.
    static constexpr qint64 kProgressFromBytes = 8 * 1024 * 1024;

    using Notify = std::function<void(morvik::SnackBar)>;

    explicit IncomingFileService(morvik::DataFolders folders, Notify notify = {}, QObject *parent = nullptr);
    // Stops the copy under way; its partial file is removed.
    ~IncomingFileService() override;

    // Starts copies of the arguments that name existing regular files; every
    // other argument (a link, an option) is ignored. Emits filesArrived once
    // the copies of these arguments are made, when any was.
    void receive(const QStringList &arguments);

    // The copies made so far; the queue is empty afterwards.
    QStringList takePendingFiles();
    // True while copies are being made.
    bool isCopying() const { return m_copying; }

Q_SIGNALS:
    void filesArrived();
    // While a file is copied: how much of it is done, 0 to 100.
    void copyProgress(const QString &fileName, int percent);

private:
    QCoro::Task<> copyWaiting();
    void showProgress(const QString &fileName, qint64 size, int percent);

    morvik::DataFolders m_folders;
    Notify m_notify;
    // Batches of sources, each announced once all its copies are made.
    QList<QStringList> m_waiting;
    QStringList m_pending;
    bool m_copying = false;
    // Read by the worker between chunks.
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    // The progress message lives as long as this object.
    std::unique_ptr<QObject> m_progressNotice;
};

} // namespace wren
