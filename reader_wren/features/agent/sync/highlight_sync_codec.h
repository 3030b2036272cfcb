#pragma once

#include "sync_row.h"

#include "cloud/engine/wire_codec.h"
#include "platform/clock.h"

namespace wren {

// Highlights on the drive ("highlights/<id>.json"): the highlight with its
// notes and AI threads, without its anchor health and its own update time.
// A tombstone keeps the id and the book id.
class HighlightSyncCodec final : public morvik::WireCodec<HighlightSyncRow>
{
public:
    // The clock names notes that arrive without an id or a time.
    explicit HighlightSyncCodec(morvik::Clock &clock = morvik::Clock::system());

    morvik::OrderedJson encode(const HighlightSyncRow &row) const override;
    std::optional<HighlightSyncRow> decode(const morvik::OrderedJson &object,
                                           std::optional<QString> etag) const override;

    // A highlight's wire image as the sync state keeps it for tombstones and
    // orphans: the alive form at revision 0 with an empty update time.
    morvik::OrderedJson wireImage(const Highlight &highlight) const;

private:
    morvik::Clock &m_clock;
};

} // namespace wren
