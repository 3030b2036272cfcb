/*
 * Formats the message once at construction, so what() can point into text the exception owns.
 */
#include "cloud_rate_limited_exception.h"

#include <QString>

namespace morvik {

CloudRateLimitedException::CloudRateLimitedException(int count)
    : m_count(count)
    , m_text(QStringLiteral("云盘限流（连续 %1 次 429/503），已中止本轮，稍后自动续传").arg(count).toStdString())
{
}

} // namespace morvik
