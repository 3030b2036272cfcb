#pragma once

#include "json_readers.h"

#include <QString>

#include <optional>
#include <utility>

namespace morvik {

// The envelope of every answer of the maker's API: code 600 is success.
template<typename T>
struct ApiResponse
{
    static constexpr qint64 kSuccess = 600;

    qint64 code = -1;
    QString msg;
    std::optional<T> data;

    bool isSuccess() const { return code == kSuccess; }

    // `convert` runs only for a present, non-null "data" member.
    template<typename Convert>
    static ApiResponse fromJson(const OrderedJson &json, Convert convert)
    {
        ApiResponse response;
        response.code = jsonInt(jsonMember(json, "code"), -1);
        response.msg = jsonString(jsonMember(json, "msg"));
        const OrderedJson &data = jsonMember(json, "data");
        if (!data.is_null()) {
            response.data = convert(data);
        }
        return response;
    }
};

} // namespace morvik
