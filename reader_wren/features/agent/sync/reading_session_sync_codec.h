#pragma once

#include "sync_row.h"

#include "cloud/engine/wire_codec.h"

namespace wren {

// Reading sessions on the drive ("sessions/<id>.json"), format version 1,
// without positions. Sessions are never deleted through sync: there is no
// tombstone form.
class ReadingSessionSyncCodec final : public morvik::WireCodec<SessionSyncRow>
{
public:
    morvik::OrderedJson encode(const SessionSyncRow &row) const override;
    std::optional<SessionSyncRow> decode(const morvik::OrderedJson &object,
                                         std::optional<QString> etag) const override;
};

} // namespace wren
