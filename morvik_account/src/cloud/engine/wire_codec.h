#pragma once

#include "utils/ordered_json.h"

#include <QString>

#include <optional>

namespace morvik {

// A record kind's JSON form in the cloud folder.
template<typename T>
class WireCodec
{
public:
    virtual ~WireCodec() = default;

    // A tombstone row gives the kind's tombstone form.
    virtual OrderedJson encode(const T &row) const = 0;
    // nullopt when the object has no usable id; may throw on values of the wrong type.
    virtual std::optional<T> decode(const OrderedJson &object, std::optional<QString> etag) const = 0;
};

} // namespace morvik
