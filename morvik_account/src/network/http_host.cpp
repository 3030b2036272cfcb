/*
 * Builds the API client's options in the constructor and moves them into an HttpClient that the
 * host owns, while dioFor passes a caller's options on with none of these API values added.
 */
#include "http_host.h"

namespace morvik {

HttpHost::HttpHost(const QUrl &apiBaseUrl, std::chrono::milliseconds connectTimeout,
                   std::chrono::milliseconds receiveTimeout)
{
    HttpClientOptions options;
    options.baseUrl = apiBaseUrl;
    options.connectTimeout = connectTimeout;
    options.receiveTimeout = receiveTimeout;
    // This cap and the deadline below replace larger defaults: 1 MiB instead of 16, one minute
    // instead of five.
    options.maxReplyBytes = kApiReplyCap;
    options.deadline = kApiDeadline;
    options.headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded")},
                       {QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")}};
    m_client = std::make_unique<HttpClient>(std::move(options));
}

std::unique_ptr<HttpClient> HttpHost::dioFor(HttpClientOptions options)
{
    return std::make_unique<HttpClient>(std::move(options));
}

} // namespace morvik
