#pragma once

#include "http_client.h"

#include <memory>

namespace morvik {

// Owns the one client of the maker's account API: base URL from the kit
// configuration, 15 s to connect and 15 s between received bytes, no send
// limit, form-encoded bodies. Its answers are small JSON envelopes: a longer
// reply or a request that drags on past a minute is refused.
class HttpHost
{
public:
    static constexpr std::chrono::seconds kDefaultTimeout{15};
    static constexpr qint64 kApiReplyCap = 1024 * 1024;
    static constexpr std::chrono::seconds kApiDeadline{60};

    explicit HttpHost(const QUrl &apiBaseUrl, std::chrono::milliseconds connectTimeout = kDefaultTimeout,
                      std::chrono::milliseconds receiveTimeout = kDefaultTimeout);

    HttpClient &client() { return *m_client; }

    // A further plain client for another host with exactly these settings; no
    // content type is forced.
    static std::unique_ptr<HttpClient> dioFor(HttpClientOptions options);

private:
    std::unique_ptr<HttpClient> m_client;
};

} // namespace morvik
