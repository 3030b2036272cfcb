// The event stream of a chat-completions answer: whatever the configured
// endpoint sends, in chunks cut anywhere, must never crash the reader, and
// where the body reads cleanly, how it was cut must not change what it gives.
#include "fuzz_support.h"

#include "features/ai/sse_event_reader.h"

namespace {

struct Outcome
{
    QStringList pieces;
    bool done = false;
    bool failed = false;
};

Outcome read(const QByteArray &body, qsizetype step)
{
    wren::SseEventReader reader;
    Outcome outcome;
    for (qsizetype at = 0; at < body.size() && !reader.isFinished(); at += step) {
        const wren::SseEventReader::Feed feed = reader.feed(QByteArrayView(body).sliced(at, qMin(step, body.size() - at)));
        for (const QString &piece : feed.pieces) {
            FUZZ_CHECK(!piece.isEmpty());
        }
        FUZZ_CHECK(!(feed.done && feed.error));
        outcome.pieces += feed.pieces;
        outcome.done = outcome.done || feed.done;
        outcome.failed = outcome.failed || feed.error.has_value();
    }
    // A finished reader takes nothing more.
    const bool finished = reader.isFinished();
    const wren::SseEventReader::Feed after = reader.feed(QByteArrayView("data: {\"choices\":[{\"delta\":{\"content\":\"x\"}}]}\n"));
    FUZZ_CHECK(!finished || (after.pieces.isEmpty() && !after.done && !after.error));
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The first byte chooses how the rest is cut into chunks.
    const qsizetype step = 1 + data[0] % 17;
    const QByteArray body = wrenly::fuzz::bytes(data + 1, size - 1);
    const Outcome whole = read(body, qMax<qsizetype>(1, body.size()));
    const Outcome cut = read(body, step);
    if (!whole.failed && !cut.failed) {
        FUZZ_CHECK(whole.pieces == cut.pieces);
        FUZZ_CHECK(whole.done == cut.done);
    }
    return 0;
}
