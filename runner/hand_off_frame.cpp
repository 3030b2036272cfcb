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
    // Read item by item rather than with QDataStream's list operator, which
    // reserves room for as many strings as the count claims: four bytes from
    // another process could make it ask for gigabytes.
    QDataStream in(buffered.sliced(kHeaderBytes, size));
    quint32 count = 0;
    in >> count;
    // Every string takes at least its four-byte length.
    const qsizetype room = (qsizetype(size) - qsizetype(sizeof count)) / qsizetype(sizeof(quint32));
    if (in.status() != QDataStream::Ok || qsizetype(count) > room) {
        return {Status::invalid, {}, 0};
    }
    QStringList arguments;
    arguments.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        QString argument;
        in >> argument;
        if (in.status() != QDataStream::Ok) {
            return {Status::invalid, {}, 0};
        }
        arguments.append(argument);
    }
    // Bytes after the list mean the peer speaks something else.
    if (!in.atEnd()) {
        return {Status::invalid, {}, 0};
    }
    return {Status::ready, arguments, kHeaderBytes + qsizetype(size)};
}

} // namespace wren::runner
