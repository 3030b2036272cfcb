#include "hand_off_frame.h"

#include <QDataStream>
#include <QIODevice>

namespace wren::runner {

namespace {
constexpr qsizetype kHeaderBytes = sizeof(quint32);
} // namespace

QByteArray HandOffFrame::encode(const QStringList &arguments)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out << arguments;
    QByteArray frame;
    QDataStream header(&frame, QIODevice::WriteOnly);
    header << quint32(payload.size());
    return frame + payload;
}

HandOffFrame::Read HandOffFrame::read(const QByteArray &buffered)
{
    using Status = Read::Status;
    if (buffered.size() < kHeaderBytes) {
        return {};
    }
    quint32 size = 0;
    QDataStream sizeStream(buffered.first(kHeaderBytes));
    sizeStream >> size;
    if (size > kMaxPayloadBytes) {
        return {Status::invalid, {}, 0};
    }
    if (buffered.size() < kHeaderBytes + qsizetype(size)) {
        return {};
    }
    QDataStream in(buffered.sliced(kHeaderBytes, size));
    QStringList arguments;
    in >> arguments;
    if (in.status() != QDataStream::Ok) {
        return {Status::invalid, {}, 0};
    }
    return {Status::ready, arguments, kHeaderBytes + qsizetype(size)};
}

} // namespace wren::runner
