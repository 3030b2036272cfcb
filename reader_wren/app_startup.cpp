/*
 * Holds the small steps of start-up: reading the build number, logging errors nobody caught, and
 * taking the ticket out of an OAuth link. The coroutine wrapper catches what start-up throws,
 * while the terminate handler it installs first covers errors elsewhere in the process.
 */
#include "app_startup.h"

#include "log/unified_log.h"

#include <QUrlQuery>

#include <exception>
#include <mutex>

namespace wren {

namespace {

const QString kReaderWrenTag = QStringLiteral("ReaderWren");
const QString kUncaught = QStringLiteral("uncaught async error");
std::terminate_handler g_outerTerminate = nullptr;

[[noreturn]] void logUncaughtAndTerminate()
{
    morvik::UnifiedLog::error(kReaderWrenTag, kUncaught, morvik::LogError::fromCurrentException());
    // Flushed before the outer handler runs, since that one may end the process without returning.
    morvik::UnifiedLog::flushBlocking(2000);
    if (g_outerTerminate) {
        g_outerTerminate();
    }
    std::abort();
}

} // namespace

int parseBuildNumber(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 1;
}

int buildNumberOf(const morvik::PackageInfo &package)
{
    return parseBuildNumber(package.buildNumber);
}

void installAppErrorZone()
{
    // Once only: a second set_terminate() would return logUncaughtAndTerminate itself as the outer
    // handler, which would then call itself without end.
    static std::once_flag once;
    std::call_once(once, [] { g_outerTerminate = std::set_terminate(logUncaughtAndTerminate); });
}

QCoro::Task<bool> inAppErrorZone(std::function<QCoro::Task<bool>()> body)
{
    installAppErrorZone();
    try {
        co_return co_await body();
    } catch (...) {
        morvik::UnifiedLog::error(kReaderWrenTag, kUncaught, morvik::LogError::fromCurrentException());
    }
    co_return false;
}

std::optional<QString> oauthTicketOf(const std::optional<QUrl> &link)
{
    if (!link || link->scheme().toLower() != QLatin1String("reader") || link->host().toLower() != QLatin1String("oauth")) {
        return std::nullopt;
    }
    const QUrlQuery query(*link);
    if (!query.hasQueryItem(QStringLiteral("ticket"))) {
        return std::nullopt;
    }
    return query.queryItemValue(QStringLiteral("ticket"), QUrl::FullyDecoded);
}

} // namespace wren
