/*
 * Keeps one JSON object in memory and mirrors it to one file. A change edits the cache, raises the
 * version counter, emits changed and leaves an awaiter in the waiters list; a worker thread writes
 * a snapshot, and collectWrite, back on the store's thread, settles the awaiters which that
 * snapshot covers. At most one write is in flight, and changes made meanwhile share the next one.
 * The worker hands its result over in finishedWrite under the mutex and leaves the cache, counters
 * and waiters alone. Blocking callers go through drain, which collects results without the event
 * loop.
 */
#include "preferences.h"

#include "log/unified_log.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QThreadPool>
#include <QWaitCondition>

#include <coroutine>
#include <limits>
#include <utility>
#include <vector>

namespace morvik {

namespace {

const QString kLogTag = QStringLiteral("Preferences");

// Runs on the writer thread. QSaveFile writes a temporary file beside the
// target, syncs it and renames it over the target, so a crash at any point
// leaves the previous document intact; a short write makes commit() fail.
bool writeAtomically(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(bytes);
    return file.commit();
}

} // namespace

class Preferences::Private
{
public:
    struct WriteResult
    {
        quint64 version;
        bool ok;
    };

    // Suspends a change's task until a write covering `version` has finished.
    struct SaveAwaiter
    {
        SaveAwaiter(Private *owner, quint64 target)
            : d(owner)
            , version(target)
        {
        }

        Private *d;
        quint64 version;
        // Stays true when await_ready skips the suspension, since the version is then already on
        // disk.
        bool ok = true;
        std::coroutine_handle<> handle;

        bool await_ready() const { return d->savedVersion >= version; }
        void await_suspend(std::coroutine_handle<> awaiting)
        {
            handle = awaiting;
            // The awaiter lives in the suspended coroutine's frame, so the raw pointer holds until
            // collectWrite takes it off the list and resumes it. With a write already running
            // nothing is started here, because collectWrite launches the next one for the waiters
            // left over.
            d->waiters.push_back(this);
            if (!d->writing) {
                d->startWrite();
            }
        }
        bool await_resume() const { return ok; }
    };

    Private(Preferences *owner, QString file)
        : q(owner)
        , path(std::move(file))
    {
        writer.setMaxThreadCount(1);
    }

    void load();
    void setAside(const QString &reason);

    const OrderedJson *find(const QString &key) const
    {
        const auto it = values.find(toStd(key));
        return it == values.end() ? nullptr : &*it;
    }

    template<typename T>
    std::optional<T> lookup(const QString &key, bool (OrderedJson::*hasType)() const noexcept) const
    {
        const OrderedJson *value = find(key);
        if (!value || !(value->*hasType)()) {
            return std::nullopt;
        }
        return value->get<T>();
    }

    // An ordinary function, not a coroutine: the key reference is used up before it returns, and
    // only the version number goes into the waiting task.
    QCoro::Task<bool> put(const QString &key, OrderedJson value)
    {
        values[toStd(key)] = std::move(value);
        return commit(key);
    }

    // Listeners of changed run before the wait begins and already see the new value. If one of
    // them makes another change, version has moved on, so this task waits for that later version
    // too.
    QCoro::Task<bool> commit(const QString &key)
    {
        ++version;
        Q_EMIT q->changed(key);
        return waitForSave(version);
    }

    // QCoro tasks start at once, so the awaiter is registered and a write begun even when the
    // caller ignores the returned task.
    QCoro::Task<bool> waitForSave(quint64 target) { co_return co_await SaveAwaiter(this, target); }

    void startWrite();
    void collectWrite();
    bool drain(QDeadlineTimer deadline);

    Preferences *const q;
    const QString path;
    OrderedJson values = OrderedJson::object();
    quint64 version = 0;
    // The newest version known to be on disk; the loaded document counts as saved.
    quint64 savedVersion = 0;
    // Set from startWrite until collectWrite takes the result, which is later than the moment the
    // worker finishes.
    bool writing = false;
    bool lastWriteFailed = false;
    std::vector<SaveAwaiter *> waiters;

    QMutex mutex;
    QWaitCondition writeFinished;
    std::optional<WriteResult> finishedWrite; // guarded by mutex
    // Declared last so that it is destroyed first: its thread uses the members above.
    QThreadPool writer;
};

void Preferences::Private::load()
{
    QFile file(path);
    // A missing file leaves both versions at 0, so a flush has nothing to wait for.
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        setAside(QStringLiteral("cannot be read: ") + file.errorString());
        return;
    }
    std::optional<OrderedJson> document = parseJson(file.readAll());
    // Closed before setAside may rename it, since Windows refuses to rename a file that is open
    // this way.
    file.close();
    if (!document) {
        setAside(QStringLiteral("is not valid JSON"));
    } else if (!document->is_object()) {
        setAside(QStringLiteral("does not hold a JSON object"));
    } else {
        values = std::move(*document);
    }
}

void Preferences::Private::setAside(const QString &reason)
{
    // The next write would replace the file, so it is moved out of the way
    // instead: whatever it still holds can be recovered by hand.
    const QString aside =
        path + QStringLiteral(".corrupt-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    if (QFile::rename(path, aside)) {
        UnifiedLog::warn(kLogTag, QStringLiteral("%1 %2; moved to %3, starting empty").arg(path, reason, aside));
    } else {
        UnifiedLog::warn(kLogTag,
                         QStringLiteral("%1 %2 and could not be moved aside; starting empty").arg(path, reason));
    }
}

void Preferences::Private::startWrite()
{
    writing = true;
    const quint64 snapshotVersion = version;
    // The bytes are serialised here, before the job starts, so the worker never reads the cache
    // while it changes.
    writer.start([this, snapshotVersion, bytes = dumpJson(values)] {
        const bool ok = writeAtomically(path, bytes);
        {
            QMutexLocker lock(&mutex);
            finishedWrite = WriteResult{snapshotVersion, ok};
            writeFinished.wakeAll();
        }
        // The queued call brings the result to the thread of q; drain may have collected it by
        // then.
        QMetaObject::invokeMethod(q, [this] { collectWrite(); }, Qt::QueuedConnection);
    });
}

// Runs from the queued call and from drain, whichever comes first; the other finds finishedWrite
// empty and returns. Example: a write snapshots version 3, and versions 4 and 5 are made
// meanwhile. On success savedVersion becomes 3, the waiters up to 3 are settled, and one new write
// carries 5, which settles 4 and 5.
void Preferences::Private::collectWrite()
{
    std::optional<WriteResult> result;
    {
        QMutexLocker lock(&mutex);
        result = std::exchange(finishedWrite, std::nullopt);
    }
    if (!result) {
        return;
    }
    writing = false;
    if (result->ok) {
        savedVersion = std::max(savedVersion, result->version);
    } else if (!lastWriteFailed) {
        UnifiedLog::warn(kLogTag, QStringLiteral("cannot write %1; changes are kept in memory").arg(path));
    }
    lastWriteFailed = !result->ok;

    std::vector<SaveAwaiter *> settled;
    std::erase_if(waiters, [&](SaveAwaiter *waiter) {
        if (waiter->version > result->version) {
            return false;
        }
        // A failed write settles its waiters too, with false, rather than keeping them until a
        // retry succeeds.
        waiter->ok = result->ok;
        settled.push_back(waiter);
        return true;
    });
    // Changes made while the write ran go out together in the next one.
    if (!waiters.empty()) {
        startWrite();
    }
    // Resumed tasks may run arbitrary code, even destroy this store, so nothing
    // of it is touched after the first resume.
    for (SaveAwaiter *waiter : settled) {
        waiter->handle.resume();
    }
}

// One deadline covers all rounds, as collectWrite may start a further write for remaining waiters.
// A timeout returns false and leaves the running write alone; a failed write ends the loop too,
// unless newer waiters started another.
bool Preferences::Private::drain(QDeadlineTimer deadline)
{
    collectWrite();
    // After a failed write nothing retries on its own; the last chance is now.
    if (!writing && savedVersion < version) {
        startWrite();
    }
    while (writing) {
        {
            QMutexLocker lock(&mutex);
            // The loop guards against spurious wakeups, and testing first catches a result stored
            // before the wait began.
            while (!finishedWrite) {
                if (!writeFinished.wait(&mutex, deadline)) {
                    return false;
                }
            }
        }
        collectWrite();
    }
    return savedVersion >= version;
}

Preferences::Preferences(QString filePath, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this, std::move(filePath)))
{
    d->load();
}

Preferences::~Preferences()
{
    // The writer thread uses this object, and no task may be left waiting.
    d->drain(QDeadlineTimer(QDeadlineTimer::Forever));
}

QString Preferences::filePath() const
{
    return d->path;
}

std::optional<bool> Preferences::getBool(const QString &key) const
{
    return d->lookup<bool>(key, &OrderedJson::is_boolean);
}

std::optional<qint64> Preferences::getInt(const QString &key) const
{
    const OrderedJson *value = d->find(key);
    if (!value || !value->is_number_integer()) {
        return std::nullopt;
    }
    // A stored 9223372036854775808 is one past the qint64 maximum and would wrap to a negative
    // number.
    if (value->is_number_unsigned()
        && value->get<quint64>() > quint64(std::numeric_limits<qint64>::max())) {
        return std::nullopt;
    }
    return value->get<qint64>();
}

std::optional<double> Preferences::getDouble(const QString &key) const
{
    // Integers pass as well: a stored 3 reads as 3.0.
    return d->lookup<double>(key, &OrderedJson::is_number);
}

std::optional<QString> Preferences::getString(const QString &key) const
{
    const std::optional<std::string> text = d->lookup<std::string>(key, &OrderedJson::is_string);
    if (!text) {
        return std::nullopt;
    }
    return toQString(*text);
}

std::optional<QStringList> Preferences::getStringList(const QString &key) const
{
    const OrderedJson *value = d->find(key);
    if (!value || !value->is_array()) {
        return std::nullopt;
    }
    QStringList list;
    list.reserve(qsizetype(value->size()));
    for (const OrderedJson &item : *value) {
        // One item of another type voids the whole list: ["a", 1] gives nullopt, not a shortened
        // list.
        if (!item.is_string()) {
            return std::nullopt;
        }
        list.append(toQString(item.get<std::string>()));
    }
    return list;
}

std::optional<OrderedJson> Preferences::getJson(const QString &key) const
{
    const OrderedJson *value = d->find(key);
    if (!value) {
        return std::nullopt;
    }
    return *value;
}

bool Preferences::contains(const QString &key) const
{
    return d->find(key) != nullptr;
}

QStringList Preferences::keys() const
{
    QStringList names;
    names.reserve(qsizetype(d->values.size()));
    for (const auto &item : d->values.items()) {
        names.append(toQString(item.key()));
    }
    return names;
}

QCoro::Task<bool> Preferences::setBool(const QString &key, bool value)
{
    return d->put(key, value);
}

QCoro::Task<bool> Preferences::setInt(const QString &key, qint64 value)
{
    return d->put(key, value);
}

QCoro::Task<bool> Preferences::setDouble(const QString &key, double value)
{
    return d->put(key, value);
}

QCoro::Task<bool> Preferences::setString(const QString &key, const QString &value)
{
    return d->put(key, toStd(value));
}

QCoro::Task<bool> Preferences::setStringList(const QString &key, const QStringList &value)
{
    OrderedJson list = OrderedJson::array();
    for (const QString &item : value) {
        list.push_back(toStd(item));
    }
    return d->put(key, std::move(list));
}

QCoro::Task<bool> Preferences::setJson(const QString &key, const OrderedJson &value)
{
    return d->put(key, value);
}

QCoro::Task<bool> Preferences::remove(const QString &key)
{
    // Nothing was erased, so no version is added and changed stays silent, but the task still
    // waits for earlier unsaved changes.
    if (d->values.erase(toStd(key)) == 0) {
        return flush();
    }
    return d->commit(key);
}

QCoro::Task<bool> Preferences::clear()
{
    if (d->values.empty()) {
        return flush();
    }
    d->values = OrderedJson::object();
    return d->commit(QString());
}

QCoro::Task<bool> Preferences::flush()
{
    // After a failed write savedVersion is behind version, so this also retries the write.
    return d->waitForSave(d->version);
}

bool Preferences::flushBlocking(int timeoutMs)
{
    return d->drain(QDeadlineTimer(timeoutMs));
}

} // namespace morvik
