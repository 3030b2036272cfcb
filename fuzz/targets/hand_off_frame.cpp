// The frame a later launch sends the running instance over its local socket.
#include "fuzz_support.h"

#include "hand_off_frame.h"

using wren::runner::HandOffFrame;
using Status = HandOffFrame::Read::Status;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray buffered = wrenly::fuzz::bytes(data, size);
    const HandOffFrame::Read frame = HandOffFrame::read(buffered);
    if (frame.status != Status::ready) {
        FUZZ_CHECK(frame.arguments.isEmpty());
        return 0;
    }
    FUZZ_CHECK(frame.length > 0 && frame.length <= buffered.size());
    // A frame that reads writes back to the very bytes it was read from.
    const QByteArray written = HandOffFrame::encode(frame.arguments);
    FUZZ_CHECK(written == buffered.first(frame.length));
    // Arriving in two pieces, the frame waits for its second piece.
    for (const qsizetype cut : {qsizetype(0), qsizetype(3), frame.length / 2, frame.length - 1}) {
        if (cut >= 0 && cut < frame.length) {
            FUZZ_CHECK(HandOffFrame::read(buffered.first(cut)).status == Status::incomplete);
        }
    }
    return 0;
}
