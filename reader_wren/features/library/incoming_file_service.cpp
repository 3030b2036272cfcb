#include "incoming_file_service.h"

#include <utility>

namespace wren {

IncomingFileService::IncomingFileService(FilesHandler onFilesReceived)
    : m_onFilesReceived(std::move(onFilesReceived))
{
}

QStringList IncomingFileService::takePendingFiles()
{
    return std::exchange(m_pending, {});
}

} // namespace wren
