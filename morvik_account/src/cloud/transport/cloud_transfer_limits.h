#pragma once

#include "network/http_client.h"

#include <chrono>

namespace morvik {

// How the cloud transports call their servers: 30 s to connect, 60 s between
// bytes either way, and what each kind of request may read and take in all.
// Small answers (folder creation, upload receipts, errors) are capped low so a
// server cannot fill memory; listings and whole files (book files) get room.
struct CloudTransferLimits
{
    static constexpr qint64 kAnswerBytes = 4 * 1024 * 1024;
    static constexpr qint64 kListingBytes = 64 * 1024 * 1024;
    static constexpr qint64 kFileBytes = qint64(1024) * 1024 * 1024;
    static constexpr std::chrono::minutes kAnswerDeadline{5};
    static constexpr std::chrono::minutes kFileDeadline{30};

    static HttpClientOptions clientOptions(const QUrl &baseUrl);
    static HttpRequestLimits listing() { return {kListingBytes, kAnswerDeadline}; }
    static HttpRequestLimits file() { return {kFileBytes, kFileDeadline}; }
};

} // namespace morvik
