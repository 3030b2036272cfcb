// One message from the reader page. The page runs a book's content, so a
// message may be anything; it must never crash the reader or leave it in a
// state it cannot show.
#include "fuzz_support.h"

#include "features/reader/reader_page_message_handler.h"
#include "platform/fake_clock.h"

#include <cmath>

using wren::ReaderPageMessageHandler;

namespace {

bool finite(const QRectF &rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width())
           && std::isfinite(rect.height());
}

class CheckingSink final : public wren::ReadingProgressSink
{
public:
    void noteActivity() override {}
    void updatePosition(const QString &, double percentage) override { FUZZ_CHECK(std::isfinite(percentage)); }
    void notePageTurned(const QString &, double percentage, int pages) override
    {
        FUZZ_CHECK(std::isfinite(percentage));
        FUZZ_CHECK(pages >= 0);
    }
};

void checkState(const ReaderPageMessageHandler &handler)
{
    FUZZ_CHECK(std::isfinite(handler.percentage()));
    FUZZ_CHECK(handler.chapterCurrentPage() >= 0 && handler.chapterTotalPages() >= 0);
    FUZZ_CHECK(handler.globalPage() >= 0 && handler.globalTotal() >= 0);
    if (const auto &selection = handler.selection()) {
        FUZZ_CHECK(!selection->text.isEmpty() && !selection->cfiRange.isEmpty());
        FUZZ_CHECK(finite(selection->rect));
        FUZZ_CHECK(std::isfinite(selection->startLineHeight) && std::isfinite(selection->endLineHeight));
    }
    if (const auto &preview = handler.linkPreview()) {
        FUZZ_CHECK(!preview->target.isEmpty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString message = wrenly::fuzz::text(data, size);
    morvik::FakeClock clock;
    CheckingSink sink;
    ReaderPageMessageHandler handler(QStringLiteral("1700000000000"),
                                     wren::ReaderBookCache(wrenly::fuzz::scratchDir() + QStringLiteral("/cache"),
                                                           QStringLiteral("1700000000000")),
                                     clock);
    handler.setProgressSink(&sink);
    // What the handler passes on whole is JSON the screen can read again.
    const auto readable = [](const QByteArray &json) { FUZZ_CHECK(morvik::parseJson(json).has_value()); };
    QObject::connect(&handler, &ReaderPageMessageHandler::highlightClicked, readable);
    QObject::connect(&handler, &ReaderPageMessageHandler::chapterNoteTapped, readable);

    // Once as the first position, once as a page turn, once while scrolling.
    handler.handleMessage(message);
    checkState(handler);
    handler.handleMessage(message);
    handler.setTurnMode(QStringLiteral("scroll"));
    handler.setJumpAnchorActive(true);
    handler.handleMessage(message);
    checkState(handler);
    clock.advance(std::chrono::milliseconds(ReaderPageMessageHandler::kProgressSaveDelayMs));
    return 0;
}
