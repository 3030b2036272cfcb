#pragma once

#include <QStringList>

#include <functional>

namespace wren {

// Where files handed to the app from outside would enter. Nothing fills the
// queue yet, so it always drains empty and the handler is never called.
class IncomingFileService
{
public:
    using FilesHandler = std::function<void(const QStringList &paths)>;

    explicit IncomingFileService(FilesHandler onFilesReceived);

    // The waiting paths; the queue is empty afterwards.
    QStringList takePendingFiles();

private:
    FilesHandler m_onFilesReceived;
    QStringList m_pending;
};

} // namespace wren
