// Placeholder until the log lands.
#include "unified_log.h"

#include <typeinfo>

namespace morvik {
LogError LogError::from(const std::exception &error) { return {QString::fromLatin1(typeid(error).name()), QString::fromUtf8(error.what())}; }
LogError LogError::fromCurrentException() { return {QStringLiteral("unknown"), QStringLiteral("unknown")}; }
void UnifiedLog::configure(const DataFolders &, Clock *) {}
QCoro::Task<> UnifiedLog::init(QString, QString) { co_return; }
void UnifiedLog::debug(const QString &, const QString &) {}
void UnifiedLog::info(const QString &, const QString &) {}
void UnifiedLog::warn(const QString &, const QString &) {}
void UnifiedLog::error(const QString &, const QString &, const std::optional<LogError> &, const QString &) {}
void UnifiedLog::behavior(const QString &, const BehaviorDetails &) {}
void UnifiedLog::crash(const QString &) {}
QCoro::Task<std::vector<OrderedJson>> UnifiedLog::readRecent() { co_return {}; }
QCoro::Task<QString> UnifiedLog::recentReadable() { co_return {}; }
QCoro::Task<std::optional<QString>> UnifiedLog::exportFile(std::vector<std::pair<QString, QString>>) { co_return std::nullopt; }
std::optional<QString> UnifiedLog::logDirPath() { return std::nullopt; }
QCoro::Task<> UnifiedLog::flush() { co_return; }
bool UnifiedLog::flushBlocking(int) { return true; }
}
