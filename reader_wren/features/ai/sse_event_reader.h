#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <optional>

namespace wren {

// Reads the body of a streamed chat-completions answer (server-sent events)
// as it arrives, in chunks cut anywhere: a UTF-8 character or a line split
// across two chunks is read whole. Every complete "data:" line whose JSON holds
// a non-empty `choices[0].delta.content` gives one piece of answer text;
// comment lines, other fields and other JSON shapes give none; "[DONE]" ends
// the answer. An incomplete last line is dropped when the body ends.
class SseEventReader
{
public:
    // A line longer than this (UTF-16 code units) ends the answer with an
    // error: a peer that never sends a line feed must not grow memory forever.
    static constexpr qsizetype kMaxLineUnits = 64 * 1024;

    struct Feed
    {
        QStringList pieces;
        // "[DONE]" arrived: the rest of the chunk and of the body is ignored.
        bool done = false;
        // The body cannot be read on (malformed UTF-8, an overlong line).
        std::optional<QString> error;
        // Payloads that are not JSON, for the console only.
        QStringList warnings;
    };

    // The pieces in this chunk. Once done or failed, further chunks give nothing.
    Feed feed(QByteArrayView bytes);

    bool isFinished() const { return m_finished; }

private:
    void readLine(const QString &line, Feed &feed);

    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QString m_carry;
    bool m_finished = false;
};

} // namespace wren
