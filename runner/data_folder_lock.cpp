#include "data_folder_lock.h"

#include "platform/data_folders.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace wren::runner {

namespace {
// A socket path is short; anything longer is not one.
constexpr qint64 kMaxRecordBytes = 4096;
} // namespace

DataFolderLock::DataFolderLock(QString folder)
    : m_folder(std::move(folder))
{
}

DataFolderLock::~DataFolderLock()
{
    release();
}

DataFolderLock::State DataFolderLock::acquire()
{
    if (m_held) {
        return State::Held;
    }
    if (!morvik::ensureFolder(m_folder, true)) {
        return State::Unavailable;
    }
    if (m_fd < 0) {
        const QByteArray path = QFile::encodeName(QDir(m_folder).filePath(kFileName));
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            return State::Unavailable;
        }
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_held = true;
        // A socket recorded by a holder that is gone must not be asked until
        // this process records its own.
        if (::ftruncate(m_fd, 0) != 0) {
            release();
            return State::Unavailable;
        }
        return State::Held;
    }
    return errno == EWOULDBLOCK ? State::HeldElsewhere : State::Unavailable;
}

void DataFolderLock::release()
{
    if (m_fd >= 0) {
        // Closing the file gives the lock up.
        ::close(m_fd);
        m_fd = -1;
    }
    m_held = false;
}

void DataFolderLock::recordSocket(const QString &socketPath)
{
    if (!m_held) {
        return;
    }
    const QByteArray text = QFile::encodeName(socketPath);
    // The holder alone writes the file; a reader that finds it half written
    // gets no answer there and tries again.
    if (::ftruncate(m_fd, 0) == 0) {
        qsizetype written = 0;
        while (written < text.size()) {
            const ssize_t n = ::pwrite(m_fd, text.constData() + written, size_t(text.size() - written), off_t(written));
            if (n <= 0) {
                break;
            }
            written += n;
        }
    }
}

QString DataFolderLock::holderSocket() const
{
    QFile file(QDir(m_folder).filePath(kFileName));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QFile::decodeName(file.read(kMaxRecordBytes));
}

} // namespace wren::runner
