/*
 * Builds the options a transport's client starts with, capped for small answers; listing() and
 * file() supply larger caps for single requests.
 */
#include "cloud_transfer_limits.h"

namespace morvik {

HttpClientOptions CloudTransferLimits::clientOptions(const QUrl &baseUrl)
{
    HttpClientOptions options;
    options.baseUrl = baseUrl;
    options.connectTimeout = std::chrono::seconds(30);
    options.receiveTimeout = std::chrono::seconds(60);
    options.sendTimeout = std::chrono::seconds(60);
    options.maxReplyBytes = kAnswerBytes;
    options.deadline = kAnswerDeadline;
    return options;
}

} // namespace morvik
