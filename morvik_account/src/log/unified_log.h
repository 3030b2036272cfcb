#pragma once

#include "platform/clock.h"
#include "platform/data_folders.h"
#include "utils/ordered_json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace morvik {

// The error part of a log entry: its type name and its text form.
struct LogError
{
    QString type;
    QString message;

    static LogError from(const std::exception &error);
    // Describes the exception being handled; call only inside a catch block.
    static LogError fromCurrentException();
};

// Optional parts of a behaviour entry. `input` and `output` are JSON objects.
struct BehaviorDetails
{
    std::optional<OrderedJson> input;
    std::optional<OrderedJson> output;
    std::optional<LogError> error;
    QString stack;
    std::optional<qint64> ms;
};

// The one local log of the app and the account kit: every entry is one JSON
// object, printed as a one-line summary on stderr and appended as one line to a
// daily file "local-YYYYMMDD.jsonl" in the "logs" folder of the
// application-support folder. Writers return at once; file work runs on a
// worker thread through one first-in-first-out write chain.
class UnifiedLog
{
public:
    UnifiedLog() = delete;

    // Where the log lives and what time it is. Production uses the standard
    // folders and the system clock; tests point it at a temporary root and a
    // fake clock. Forgets any earlier initialisation (after draining the chain).
    static void configure(const DataFolders &folders, Clock *clock = &Clock::system());

    // Records non-empty names, then initialises once; later calls wait for that
    // initialisation. A failed initialisation is forgotten and rethrown.
    static QCoro::Task<> init(QString versionName = {}, QString appName = {});

    static void debug(const QString &tag, const QString &message);
    static void info(const QString &tag, const QString &message);
    static void warn(const QString &tag, const QString &message);
    static void error(const QString &tag, const QString &message,
                      const std::optional<LogError> &error = std::nullopt, const QString &stack = {});
    static void behavior(const QString &name, const BehaviorDetails &details = {});
    static void crash(const QString &message);

    // The newest 200 entries at most, oldest first, after every append queued before the call.
    static QCoro::Task<std::vector<OrderedJson>> readRecent();
    // The readable dump of readRecent() ("（暂无本地日志）" when empty).
    static QCoro::Task<QString> recentReadable();
    // Writes "local-logs.txt" (environment header, a blank line, the readable
    // dump) into the private temp folder; nullopt when there is nothing to export.
    static QCoro::Task<std::optional<QString>> exportFile(
        std::vector<std::pair<QString, QString>> extra = {});

    // The log folder, or nullopt before initialisation.
    static std::optional<QString> logDirPath();

    // Resolves once every append queued before the call has been written.
    static QCoro::Task<> flush();
    // Blocks the calling (UI) thread until the queued appends are written or
    // `timeoutMs` passed; for the last moments before the process exits.
    static bool flushBlocking(int timeoutMs);
};

// Thin facade used by some kit code.
class MorvikLog
{
public:
    MorvikLog() = delete;

    static void e(const QString &tag, const QString &message,
                  const std::optional<LogError> &error = std::nullopt, const QString &stack = {})
    {
        UnifiedLog::error(tag, message, error, stack);
    }
    static QCoro::Task<> init() { return UnifiedLog::init(); }
};

} // namespace morvik
