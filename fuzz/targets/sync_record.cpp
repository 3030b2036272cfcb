// One record file downloaded from the cloud drive ("books/<id>.json",
// "highlights/<id>.json", "sessions/<id>.json"), read the way a sync pass
// reads it, by each kind's codec. Any other device, or anyone with the drive,
// may have written it. A record is decoded whole or refused with an error the
// pass skips; what is decoded writes back as a record that reads the same, and
// writing that again gives the same bytes.
#include "fuzz_support.h"

#include "features/agent/sync/book_sync_codec.h"
#include "features/agent/sync/highlight_sync_codec.h"
#include "features/agent/sync/reading_session_sync_codec.h"
#include "features/agent/sync/sync_row.h"

#include "cloud/engine/cloud_sync_engine.h"
#include "platform/fake_clock.h"

namespace {

using morvik::OrderedJson;
namespace sync_detail = morvik::sync_detail;

const std::optional<QString> kEtag = QStringLiteral("e-1");

template<typename T>
void checkCodec(const morvik::WireCodec<wren::SyncRow<T>> &codec, const OrderedJson &object)
{
    // The pass compares ids and revisions before it decodes, and skips a record whose revision is no number.
    if (!sync_detail::revisionOfRecord(object)) {
        return;
    }
    std::optional<wren::SyncRow<T>> row;
    try {
        row = codec.decode(object, kEtag);
    } catch (const std::exception &) {
        return;
    }
    if (!row) {
        return;
    }
    FUZZ_CHECK(wren::isSafeRecordId(row->id));
    FUZZ_CHECK(sync_detail::textForm(object, "id") == row->id);
    FUZZ_CHECK(row->etag == kEtag);

    const QByteArray written = morvik::dumpJson(codec.encode(*row));
    const std::optional<OrderedJson> writtenObject = sync_detail::recordObject(written);
    FUZZ_CHECK(writtenObject.has_value());
    FUZZ_CHECK(sync_detail::textForm(*writtenObject, "id") == row->id);
    FUZZ_CHECK(sync_detail::revisionOfRecord(*writtenObject) == row->revision);
    FUZZ_CHECK(sync_detail::textForm(*writtenObject, "updatedAt").value_or(QString()) == row->updatedAt);

    std::optional<wren::SyncRow<T>> reread;
    try {
        reread = codec.decode(*writtenObject, kEtag);
    } catch (const std::exception &) {
        FUZZ_CHECK(!"a written record is refused");
    }
    FUZZ_CHECK(reread.has_value());
    // A tombstone drops what a deleted record no longer needs; a live record keeps all of it.
    if (!row->removed) {
        FUZZ_CHECK(*reread == *row);
    }
    FUZZ_CHECK(morvik::dumpJson(codec.encode(*reread)) == written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static morvik::FakeClock clock;
    static const wren::BookSyncCodec books(QStringLiteral("/books"));
    static const wren::HighlightSyncCodec highlights(clock);
    static const wren::ReadingSessionSyncCodec sessions;

    const std::optional<OrderedJson> object = sync_detail::recordObject(wrenly::fuzz::bytes(data, size));
    if (!object) {
        return 0;
    }
    checkCodec(books, *object);
    checkCodec(highlights, *object);
    checkCodec(sessions, *object);
    return 0;
}
