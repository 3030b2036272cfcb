/*
 * Turns log calls into a stderr summary on the calling thread and a JSON line that one worker
 * thread appends to the file of the day. The writers share record(), which stamps the entry under
 * the state's mutex and queues the append once initialise() has published the folder. Reads and
 * flush() go through the same queue, so they see the appends posted before them. Folders, clock,
 * names and session id live in one LogState that both threads use. An export builds on the
 * readable dump, which builds on the recent entries.
 */
#include "unified_log.h"

#include "platform/platform_identity.h"
#include "utils/text_cut.h"

#include <QCoro/QCoroFuture>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QMutex>
#include <QPromise>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>

namespace morvik {

namespace {

// A file that reaches 501 lines loses its oldest 150 and keeps 351, so the next rewrite is 150
// appends away instead of following each new line.
constexpr int kTrimAboveLines = 500;
constexpr int kTrimDropLines = 150;
constexpr size_t kRecentLimit = 200;
constexpr qsizetype kStackLimit = 1500;
constexpr qint64 kKeepMs = 7LL * 24 * 60 * 60 * 1000;

// exportFile() recognises this text by its opening characters, so a new wording must keep them or
// change that test too.
const QString kEmptyDump = QStringLiteral("（暂无本地日志）");

// Gives the source form of a type name, for example "St13runtime_error" becomes
// "std::runtime_error"; a name that cannot be decoded comes back unchanged.
QString demangle(const char *name)
{
    int status = 0;
    const std::unique_ptr<char, void (*)(void *)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                           std::free);
    return QString::fromLatin1(status == 0 && readable ? readable.get() : name);
}

QDateTime localTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// The day is the local calendar day, so the first entry after local midnight opens a new file
// whatever the UTC date is.
QString dailyFileName(qint64 ms)
{
    return QStringLiteral("local-") + localTime(ms).date().toString(QStringLiteral("yyyyMMdd"))
           + QStringLiteral(".jsonl");
}

// Only names that carry a real date count as daily files: anything else in the
// folder (a user's note, a half-renamed file) is neither read nor deleted.
std::optional<QDate> dailyFileDate(const QString &fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^local-(\\d{4})(\\d{2})(\\d{2})\\.jsonl$"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // Eight digits are not yet a date: 20240231 passes the pattern but gives an invalid QDate, and
    // the file is left alone.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date;
}

QStringList dailyFilesNewestFirst(const QDir &folder)
{
    QStringList names;
    for (const QString &name : folder.entryList(QDir::Files)) {
        if (dailyFileDate(name)) {
            names.append(folder.filePath(name));
        }
    }
    // Same folder, same prefix and a zero-padded year, month and day make descending text order
    // the same as descending date order: local-20240301 comes before local-20240229.
    std::sort(names.begin(), names.end(), std::greater<>());
    return names;
}

// Lines as a line reader sees them: a final line break does not start an empty line.
QList<QByteArray> readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

void removeOldFiles(const QString &dir, qint64 nowMs)
{
    const QDir folder(dir);
    if (!folder.exists()) {
        return;
    }
    const qint64 cutoffMs = nowMs - kKeepMs;
    for (const QString &name : folder.entryList(QDir::Files)) {
        const std::optional<QDate> date = dailyFileDate(name);
        // Age is measured from the start of the file's day. At 15:00 on 10 March the cutoff is
        // 15:00 on 3 March, so the file of 3 March, begun at 00:00, goes and that of 4 March
        // stays.
        if (date && date->startOfDay().toMSecsSinceEpoch() < cutoffMs) {
            QFile::remove(folder.filePath(name));
        }
    }
}

// Rewritten through QSaveFile so that a crash during the rewrite leaves the old
// file in place instead of a truncated one.
void trimIfLong(const QString &path)
{
    const QList<QByteArray> lines = readLines(path);
    if (lines.size() <= kTrimAboveLines) {
        return;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    for (qsizetype i = kTrimDropLines; i < lines.size(); ++i) {
        file.write(lines.at(i));
        file.write("\n", 1);
    }
    file.commit();
}

// Must not run twice at once on a folder: the trim replaces the file as a whole, and an append
// made between its read and its commit would be lost. A failed open or short write ends the call
// before any trimming or deleting.
void appendLine(const QString &dir, const QByteArray &line, qint64 nowMs)
{
    const QString path = QDir(dir).filePath(dailyFileName(nowMs));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(line + '\n') != line.size() + 1) {
        return;
    }
    // Closing flushes the buffered line to the file. trimIfLong() reads the file again by its path
    // and could otherwise replace it with a copy that lacks this entry.
    file.close();
    trimIfLong(path);
    removeOldFiles(dir, nowMs);
}

// Walks backwards from the last line of the newest file into older files until 200 entries are
// found, then reverses them. A line that is not a JSON object is skipped and does not count
// towards the limit.
std::vector<OrderedJson> readNewestEntries(const std::optional<QString> &dir)
{
    std::vector<OrderedJson> newestFirst;
    if (!dir || dir->isEmpty() || !QDir(*dir).exists()) {
        return newestFirst;
    }
    const QStringList files = dailyFilesNewestFirst(QDir(*dir));
    for (auto path = files.cbegin(); path != files.cend() && newestFirst.size() < kRecentLimit; ++path) {
        const QList<QByteArray> lines = readLines(*path);
        for (auto line = lines.crbegin(); line != lines.crend() && newestFirst.size() < kRecentLimit; ++line) {
            std::optional<OrderedJson> entry = parseJson(*line);
            if (entry && entry->is_object()) {
                newestFirst.push_back(std::move(*entry));
            }
        }
    }
    std::reverse(newestFirst.begin(), newestFirst.end());
    return newestFirst;
}

// Keeps the low six hex digits of the start time, zero-padded when there are fewer: 255 gives
// "0000ff". Six digits span 16,777,216 ms, about 4.7 hours, before values come round again.
QString sessionIdFor(qint64 nowMs)
{
    const QString hex = QString::number(nowMs, 16);
    return hex.size() >= 6 ? hex.right(6) : hex.rightJustified(6, QLatin1Char('0'));
}

QString valueText(const OrderedJson &value)
{
    if (value.is_string()) {
        return QLatin1Char('"') + toQString(value.get<std::string>()) + QLatin1Char('"');
    }
    return toQString(dumpJsonString(value));
}

// Joins the members into one text, so {"a":"x","n":2} reads as a="x",n=2. Nested objects stay as
// JSON text, and a value that is no object is dumped whole.
QString flat(const OrderedJson &map)
{
    if (!map.is_object()) {
        return toQString(dumpJsonString(map));
    }
    QStringList parts;
    for (const auto &[key, value] : map.items()) {
        parts.append(toQString(key) + QLatin1Char('=') + valueText(value));
    }
    return parts.join(QLatin1Char(','));
}

qint64 integerOr(const OrderedJson &entry, const char *key, qint64 fallback)
{
    const auto it = entry.find(key);
    return it != entry.end() && it->is_number_integer() ? it->get<qint64>() : fallback;
}

QString rangeText(qint64 ms)
{
    return localTime(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Builds one line from a stored entry and leaves out absent parts, for instance [10:02:03]
// warn/Net timeout costMs=12. A stored stack is not shown, only the error's message.
QString readableLine(const OrderedJson &entry)
{
    QStringList parts{jsonText(entry, "type") + QLatin1Char('/') + jsonText(entry, "tag")};
    for (const char *key : {"op", "message"}) {
        const QString text = jsonText(entry, key);
        if (!text.isEmpty()) {
            parts.append(text);
        }
    }
    for (const char *key : {"input", "output"}) {
        const auto it = entry.find(key);
        if (it != entry.end() && it->is_object()) {
            parts.append(flat(*it));
        }
    }
    const auto err = entry.find("err");
    if (err != entry.end() && err->is_object()) {
        parts.append(QStringLiteral("err=") + jsonText(*err, "msg"));
    }
    const qint64 ms = integerOr(entry, "ms", -1);
    if (ms >= 0) {
        parts.append(QStringLiteral("costMs=") + QString::number(ms));
    }
    const QString time = localTime(integerOr(entry, "ts", -1)).toString(QStringLiteral("HH:mm:ss"));
    return QLatin1Char('[') + time + QStringLiteral("] ") + parts.join(QLatin1Char(' ')) + QLatin1Char('\n');
}

// What a caller supplies for one entry. The two pointers are not copied, so they must point to
// literals or other text that outlives the draft.
struct Draft
{
    const char *type;
    const char *level;
    QString tag;
    QString message;
    QString op;
    BehaviorDetails details;
};

// Goes to stderr directly: Qt's own messages are routed into this log, so
// printing through them would feed every entry back into itself.
void printSummary(const Draft &draft)
{
    QStringList extras;
    if (draft.details.input) {
        extras.append(QStringLiteral("input=") + flat(*draft.details.input));
    }
    if (draft.details.output) {
        extras.append(QStringLiteral("output=") + flat(*draft.details.output));
    }
    if (draft.details.error) {
        extras.append(QStringLiteral("err=") + draft.details.error->message);
    }
    if (draft.details.ms) {
        extras.append(QStringLiteral("costMs=") + QString::number(*draft.details.ms));
    }
    const QString summary = (QLatin1Char('[') + QLatin1String(draft.type) + QLatin1Char('/') + draft.tag
                             + QStringLiteral("] ") + (draft.op.isEmpty() ? draft.message : draft.op)
                             + QLatin1Char(' ') + extras.join(QLatin1Char(' ')))
                                .trimmed();
    std::fputs((summary + QLatin1Char('\n')).toUtf8().constData(), stderr);
}

// Optional parts are written only when set, so a reader must allow for their absence. The stack
// lives inside "err": a stack given without an error is not stored.
OrderedJson buildEntry(const Draft &draft, qint64 ts, const QString &sessionId, const QString &version)
{
    OrderedJson entry = OrderedJson::object();
    entry["ts"] = ts;
    entry["sid"] = toStd(sessionId);
    entry["type"] = draft.type;
    entry["level"] = draft.level;
    entry["tag"] = toStd(draft.tag);
    entry["message"] = toStd(draft.message);
    entry["v"] = toStd(version);
    if (!draft.op.isEmpty()) {
        entry["op"] = toStd(draft.op);
    }
    const BehaviorDetails &details = draft.details;
    if (details.input) {
        entry["input"] = *details.input;
    }
    if (details.output) {
        entry["output"] = *details.output;
    }
    if (details.error) {
        OrderedJson err = OrderedJson::object();
        err["type"] = toStd(details.error->type);
        err["msg"] = toStd(details.error->message);
        if (!details.stack.isEmpty()) {
            err["stack"] = toStd(cutAtCodePoint(details.stack, kStackLimit));
        }
        entry["err"] = std::move(err);
    }
    if (details.ms) {
        entry["ms"] = *details.ms;
    }
    return entry;
}

class LogState;
LogState &state();

// How long the end of the application waits for the log's queued writes.
constexpr int kStopWaitMs = 3000;

// Process-wide state of the log. File work runs on one worker thread in the
// order it was queued; the mutex guards the fields that both threads touch.
// Never destroyed: writers may run during static destruction at exit.
class LogState
{
public:
    LogState()
    {
        m_thread.setObjectName(QStringLiteral("UnifiedLog"));
        m_worker.moveToThread(&m_thread);
        m_thread.start();
        // When the application object goes the worker writes what is queued and stops: once
        // main has returned, static destructors free what a running worker would still use.
        qAddPostRoutine([] { state().stopWorker(); });
    }

    QMutex mutex;
    DataFolders folders = DataFolders::standard();
    Clock *clock = &Clock::system();
    std::optional<QString> logDir;
    std::optional<QFuture<void>> initialisation;
    QString versionName;
    QString appName;
    QString sessionId;

    // Queues fn and hands back a future for its result. An exception thrown by fn is stored in the
    // promise and comes out where the future is awaited, not on the worker thread.
    template<typename Fn>
    auto runOnWorker(Fn fn) -> QFuture<std::invoke_result_t<Fn>>
    {
        using Result = std::invoke_result_t<Fn>;
        // Shared because std::function needs a copyable callable and QPromise can only be moved.
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        post([promise, fn = std::move(fn)]() mutable {
            try {
                if constexpr (std::is_void_v<Result>) {
                    fn();
                } else {
                    promise->addResult(fn());
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

    // Jobs run one at a time in posting order on the worker. A job must not throw, since the count
    // below would then never fall back to zero; runOnWorker() catches for its callers.
    void post(std::function<void()> job)
    {
        {
            // One lock covers the test of m_stopping and the queueing, so no job can land behind
            // the quit that stopWorker() queues.
            QMutexLocker lock(&m_pendingMutex);
            if (!m_stopping) {
                ++m_pending;
                QMetaObject::invokeMethod(
                    &m_worker,
                    [this, job = std::move(job)] {
                        job();
                        QMutexLocker lock(&m_pendingMutex);
                        if (--m_pending == 0) {
                            m_idle.wakeAll();
                        }
                    },
                    Qt::QueuedConnection);
                return;
            }
        }
        // After the application: the job runs here, once the worker has finished its own.
        if (QThread::currentThread() != &m_thread) {
            m_thread.wait(QDeadlineTimer(kStopWaitMs));
        }
        // Several threads may arrive here once the worker has stopped; this lock makes their jobs
        // take turns.
        QMutexLocker lock(&m_inlineMutex);
        job();
    }

    void stopWorker()
    {
        {
            QMutexLocker lock(&m_pendingMutex);
            m_stopping = true;
            // Queued behind every job posted so far, so the worker finishes them first.
            QMetaObject::invokeMethod(&m_worker, [this] { m_thread.quit(); }, Qt::QueuedConnection);
        }
        m_thread.wait(QDeadlineTimer(kStopWaitMs));
    }

    // Returns true once the jobs posted to the worker have finished, false when the deadline comes
    // first. Must not be called from a worker job, which is itself still counted and would wait
    // for its own end.
    bool waitIdle(QDeadlineTimer deadline)
    {
        QMutexLocker lock(&m_pendingMutex);
        while (m_pending > 0) {
            if (!m_idle.wait(&m_pendingMutex, deadline)) {
                return m_pending == 0;
            }
        }
        return true;
    }

private:
    QThread m_thread;
    QObject m_worker;
    QMutex m_pendingMutex;
    QWaitCondition m_idle;
    int m_pending = 0;
    bool m_stopping = false;
    QMutex m_inlineMutex;
};

LogState &state()
{
    static LogState *const instance = new LogState;
    return *instance;
}

// On failure the stored future is forgotten before the throw, so the next log call or init() tries
// again, while those already waiting receive the exception.
void initialise(const QString &appSupport, qint64 nowMs, const QString &sessionId)
{
    LogState &s = state();
    const QString dir = appSupport + QStringLiteral("/logs");
    if (appSupport.isEmpty() || !ensureFolder(dir)) {
        QMutexLocker lock(&s.mutex);
        s.initialisation.reset();
        throw std::runtime_error("cannot create the log folder " + toStd(dir));
    }
    Draft draft{"debug", "info", QStringLiteral("UnifiedLog"), {}, {}, {}};
    QByteArray line;
    {
        QMutexLocker lock(&s.mutex);
        // From here record() finds the folder and queues its appends. They land behind this job,
        // which is still running, so the init line stays ahead of them.
        s.logDir = dir;
        s.sessionId = sessionId;
        draft.message = QStringLiteral("init dir=") + dir + QStringLiteral(" version=") + s.versionName;
        line = dumpJson(buildEntry(draft, nowMs, sessionId, s.versionName));
    }
    removeOldFiles(dir, nowMs);
    printSummary(draft);
    appendLine(dir, line, nowMs);
}

// Called with the state's mutex held.
QFuture<void> startInitialisation(LogState &s)
{
    const qint64 nowMs = s.clock->nowMs();
    // The caller's lock also covers this assignment. A fast failure in initialise() has to wait
    // for the lock before it resets the field; otherwise the reset could come first and leave a
    // failed future in place.
    s.initialisation = s.runOnWorker(
        [appSupport = s.folders.appSupport(), nowMs, sessionId = sessionIdFor(nowMs)] {
            initialise(appSupport, nowMs, sessionId);
        });
    return *s.initialisation;
}

void record(const Draft &draft)
{
    printSummary(draft);
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    // Time is read and the append queued under one lock, so entries from several threads are
    // queued in the order they were stamped. The same nowMs picks the file: an entry of 23:59:59
    // goes to its own day even when it is written after midnight.
    const qint64 nowMs = s.clock->nowMs();
    if (s.logDir) {
        s.post([dir = *s.logDir, line = dumpJson(buildEntry(draft, nowMs, s.sessionId, s.versionName)), nowMs] {
            appendLine(dir, line, nowMs);
        });
    } else if (!s.initialisation) {
        // Until the folder is known an entry reaches stderr alone; the first one starts the
        // initialisation.
        startInitialisation(s);
    }
}

} // namespace

LogError LogError::from(const std::exception &error)
{
    return {demangle(typeid(error).name()), QString::fromUtf8(error.what())};
}

// Rethrowing is how the type of a held exception is recovered. One that does not derive from
// std::exception, or a call with no exception being handled, ends in the "unknown" pair.
LogError LogError::fromCurrentException()
{
    const std::exception_ptr current = std::current_exception();
    if (current) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception &error) {
            return from(error);
        } catch (...) {
        }
    }
    return {QStringLiteral("unknown"), QStringLiteral("unknown exception")};
}

void UnifiedLog::configure(const DataFolders &folders, Clock *clock)
{
    LogState &s = state();
    // Must come before the lock: queued jobs such as initialise() take the mutex, and waiting for
    // them while holding it would never end.
    s.waitIdle(QDeadlineTimer(QDeadlineTimer::Forever));
    QMutexLocker lock(&s.mutex);
    s.folders = folders;
    // Kept as a plain pointer and never deleted here, so the clock must outlive its use by the
    // log.
    s.clock = clock;
    s.logDir.reset();
    s.initialisation.reset();
    s.versionName.clear();
    s.appName.clear();
    s.sessionId.clear();
}

QCoro::Task<> UnifiedLog::init(QString versionName, QString appName)
{
    LogState &s = state();
    QFuture<void> initialisation;
    {
        QMutexLocker lock(&s.mutex);
        // Names are stored before the initialisation starts, so its first line carries the
        // version. An empty argument keeps the earlier name.
        if (!versionName.isEmpty()) {
            s.versionName = versionName;
        }
        if (!appName.isEmpty()) {
            s.appName = appName;
        }
        initialisation = s.initialisation ? *s.initialisation : startInitialisation(s);
    }
    // Awaited on a copy of the future after the lock is gone, since initialise() needs the mutex
    // to finish.
    co_await initialisation;
}

void UnifiedLog::debug(const QString &tag, const QString &message)
{
    record({"debug", "debug", tag, message, {}, {}});
}

void UnifiedLog::info(const QString &tag, const QString &message)
{
    record({"debug", "info", tag, message, {}, {}});
}

void UnifiedLog::warn(const QString &tag, const QString &message)
{
    record({"warn", "warn", tag, message, {}, {}});
}

void UnifiedLog::error(const QString &tag, const QString &message, const std::optional<LogError> &error,
                       const QString &stack)
{
    BehaviorDetails details;
    details.error = error;
    details.stack = stack;
    record({"error", "error", tag, message, {}, details});
}

void UnifiedLog::behavior(const QString &name, const BehaviorDetails &details)
{
    record({"behavior", details.error ? "error" : "info", QStringLiteral("behavior"), name, name, details});
}

void UnifiedLog::crash(const QString &message)
{
    record({"crash", "error", QStringLiteral("CrashSentinel"), message, {}, {}});
}

QCoro::Task<std::vector<OrderedJson>> UnifiedLog::readRecent()
{
    // Queued behind every append so far, and reading the folder as the appends left it.
    QFuture<std::vector<OrderedJson>> entries = state().runOnWorker([] {
        LogState &s = state();
        // Looked up inside the job and not at the call: an initialisation queued just before has
        // then already set the folder.
        std::optional<QString> dir;
        {
            QMutexLocker lock(&s.mutex);
            dir = s.logDir;
        }
        return readNewestEntries(dir);
    });
    co_return co_await entries;
}

QCoro::Task<QString> UnifiedLog::recentReadable()
{
    const std::vector<OrderedJson> entries = co_await readRecent();
    if (entries.empty()) {
        co_return kEmptyDump;
    }
    QString appName;
    {
        LogState &s = state();
        QMutexLocker lock(&s.mutex);
        appName = s.appName;
    }
    const OrderedJson &oldest = entries.front();
    const OrderedJson &newest = entries.back();
    const qint64 oldestTs = integerOr(oldest, "ts", -1);
    const qint64 newestTs = integerOr(newest, "ts", -1);
    QString text = appName.isEmpty() ? QStringLiteral("本地日志\n") : appName + QStringLiteral(" 本地日志\n");
    text += QStringLiteral("版本: ") + jsonText(newest, "v") + QStringLiteral("  会话: ") + jsonText(newest, "sid")
            + QStringLiteral("  时间: ") + rangeText(oldestTs);
    if (newestTs != oldestTs) {
        text += QStringLiteral(" ~ ") + rangeText(newestTs);
    }
    text += QStringLiteral("  共 ") + QString::number(entries.size()) + QStringLiteral(" 条\n---\n");
    for (const OrderedJson &entry : entries) {
        text += readableLine(entry);
    }
    co_return text;
}

QCoro::Task<std::optional<QString>> UnifiedLog::exportFile(std::vector<std::pair<QString, QString>> extra)
{
    const QString dump = co_await recentReadable();
    if (dump.startsWith(QStringLiteral("（暂无"))) {
        co_return std::nullopt;
    }
    DataFolders folders;
    qint64 nowMs = 0;
    {
        LogState &s = state();
        QMutexLocker lock(&s.mutex);
        folders = s.folders;
        nowMs = s.clock->nowMs();
    }
    QString header = QStringLiteral("========== 环境信息 ==========\n");
    header += QStringLiteral("导出时间：") + localTime(nowMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
              + QLatin1Char('\n');
    header += QStringLiteral("系统：") + platformName() + QLatin1Char(' ') + osVersionText() + QLatin1Char('\n');
    for (const auto &[label, value] : extra) {
        if (!label.trimmed().isEmpty()) {
            header += label + QStringLiteral("：") + value + QLatin1Char('\n');
        }
    }
    header += QStringLiteral("==============================\n");

    if (!folders.ensureTemp()) {
        throw std::runtime_error("cannot create the temp folder " + toStd(folders.temp()));
    }
    const QString path = QDir(folders.temp()).filePath(QStringLiteral("local-logs.txt"));
    // The name is fixed, so each export replaces the last. QSaveFile swaps the new file in at
    // commit(), so a failed write leaves the earlier export as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write((header + QLatin1Char('\n') + dump).toUtf8()) < 0
        || !file.commit()) {
        throw std::runtime_error("cannot write " + toStd(path) + ": " + toStd(file.errorString()));
    }
    co_return path;
}

std::optional<QString> UnifiedLog::logDirPath()
{
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    return s.logDir;
}

QCoro::Task<> UnifiedLog::flush()
{
    QFuture<void> queuedSoFar = state().runOnWorker([] {});
    co_await queuedSoFar;
}

// Waits on the job count and not on a future, so the calling thread needs no event loop. Returns
// false when jobs, queued reads included, are still pending at the timeout.
bool UnifiedLog::flushBlocking(int timeoutMs)
{
    return state().waitIdle(QDeadlineTimer(timeoutMs));
}

} // namespace morvik
