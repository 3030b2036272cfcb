/*
 * Turns a chunked byte stream into answer text: feed() decodes a chunk onto the end of m_carry,
 * cuts complete lines off its front and passes them to readLine(), which takes the text out
 * through deltaContent(). What follows the last line feed waits in m_carry for the next chunk. The
 * end mark or an error sets m_finished, which is not reset, so a reader serves one answer.
 */
#include "sse_event_reader.h"

#include "utils/ordered_json.h"
#include "utils/text_cut.h"

namespace wren {

namespace {

// Checks the type at every level before going deeper, so an event such as {"choices":[]} or a
// delta without content gives nullopt instead of an exception.
std::optional<QString> deltaContent(const morvik::OrderedJson &event)
{
    if (!event.is_object()) {
        return std::nullopt;
    }
    const auto choices = event.find("choices");
    if (choices == event.end() || !choices->is_array() || choices->empty()) {
        return std::nullopt;
    }
    const morvik::OrderedJson &first = choices->front();
    if (!first.is_object()) {
        return std::nullopt;
    }
    const auto delta = first.find("delta");
    if (delta == first.end() || !delta->is_object()) {
        return std::nullopt;
    }
    const auto content = delta->find("content");
    if (content == delta->end() || !content->is_string()) {
        return std::nullopt;
    }
    QString text = morvik::toQString(content->get<std::string>());
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

SseEventReader::Feed SseEventReader::feed(QByteArrayView bytes)
{
    Feed feed;
    if (m_finished) {
        return feed;
    }
    // The decoder converts lazily: the result must become a QString here before hasError() can
    // speak for this chunk. Bytes of a character cut at the chunk's end stay in the decoder for
    // the next call.
    const QString decoded = m_decoder.decode(bytes);
    if (m_decoder.hasError()) {
        m_finished = true;
        feed.error = QStringLiteral("AI 返回的内容不是有效的 UTF-8 文本");
        return feed;
    }
    m_carry += decoded;
    qsizetype start = 0;
    for (qsizetype end = m_carry.indexOf(QLatin1Char('\n')); end >= 0;
         start = end + 1, end = m_carry.indexOf(QLatin1Char('\n'), start)) {
        // Breaking here leaves `start` at the overlong line, so it becomes the front of m_carry
        // and the check after the loop reports it. 65536 units pass, 65537 do not; pieces from
        // earlier lines stay in the result.
        if (end - start > kMaxLineUnits) {
            break;
        }
        readLine(m_carry.mid(start, end - start), feed);
        if (m_finished) {
            m_carry.clear();
            return feed;
        }
    }
    m_carry.remove(0, start);
    // Either a complete line above stopped the loop for its length, or the
    // incomplete one left over is already too long.
    const qsizetype firstBreak = m_carry.indexOf(QLatin1Char('\n'));
    if ((firstBreak < 0 ? m_carry.size() : firstBreak) > kMaxLineUnits) {
        m_finished = true;
        m_carry.clear();
        feed.error = QStringLiteral("AI 返回的数据行过长（超过 64 KiB）");
    }
    return feed;
}

void SseEventReader::readLine(const QString &raw, Feed &feed)
{
    const QString line = morvik::trimUnicode(raw);
    if (line.isEmpty() || line.startsWith(QLatin1Char(':')) || !line.startsWith(QLatin1String("data:"))) {
        return;
    }
    const QString payload = morvik::trimUnicode(line.mid(5));
    if (payload == QLatin1String("[DONE]")) {
        m_finished = true;
        feed.done = true;
        return;
    }
    const std::optional<morvik::OrderedJson> event = morvik::parseJson(payload.toUtf8());
    if (!event) {
        // Gives the length, not the text, and does not finish the answer: the next line is still
        // read.
        feed.warnings.append(QStringLiteral("payload is not valid JSON (%1 characters)").arg(payload.size()));
        return;
    }
    if (std::optional<QString> piece = deltaContent(*event)) {
        feed.pieces.append(*piece);
    }
}

} // namespace wren
