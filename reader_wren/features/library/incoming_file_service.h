#pragma once

#include "platform/data_folders.h"

#include <QObject>
#include <QStringList>

namespace wren {

// Book files handed to the app from outside: on its command line, or by the
// desktop's "open with" through the running instance. Each file is copied into
// the app's private temp folder at once and only the copy is queued, so the
// user's original is never moved or deleted; whoever takes a copy deletes it
// once done with it.
class IncomingFileService : public QObject
{
    Q_OBJECT
public:
    explicit IncomingFileService(morvik::DataFolders folders, QObject *parent = nullptr);

    // Queues copies of the arguments that name existing regular files; every
    // other argument (a link, an option) is ignored. Emits filesArrived when
    // anything was queued.
    void receive(const QStringList &arguments);

    // The waiting copies' paths; the queue is empty afterwards.
    QStringList takePendingFiles();

Q_SIGNALS:
    void filesArrived();

private:
    morvik::DataFolders m_folders;
    QStringList m_pending;
};

} // namespace wren
