#pragma once

#include <QByteArray>
#include <QStringList>

namespace wren::runner {

// What a later launch sends the running instance over the local socket: a
// big-endian quint32 byte count, then the arguments as a QDataStream QStringList.
class HandOffFrame
{
public:
    HandOffFrame() = delete;

    // A message never needs more than a handful of short arguments.
    static constexpr quint32 kMaxPayloadBytes = 64 * 1024;
    static constexpr qint64 kMaxFrameBytes = sizeof(quint32) + kMaxPayloadBytes;

    static QByteArray encode(const QStringList &arguments);

    struct Read
    {
        enum class Status { incomplete, ready, invalid };
        Status status = Status::incomplete;
        QStringList arguments;
        // Bytes of `buffered` the frame took; only for `ready`.
        qsizetype length = 0;
    };
    // Reads the frame at the start of what has arrived so far.
    static Read read(const QByteArray &buffered);
};

} // namespace wren::runner
