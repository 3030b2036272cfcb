#include "books_storage.h"

#include "core/json_array_text.h"
#include "core/json_fields.h"
#include "log/unified_log.h"
#include "utils/detached_task.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <coroutine>
#include <stdexcept>

namespace wren {

using morvik::OrderedJson;

namespace {

const QString kBooksStorageTag = QStringLiteral("BooksStorage");
const QString kNotWritable = QStringLiteral("书架数据无法读取，且无法另存，已停止保存以免丢失数据");
BooksStorage *g_booksStorage = nullptr;

// The JSON text of one stored book: a piece of the file it was read from,
// shared with the other books of that file, or a text of its own once changed.
struct EntryText
{
    std::shared_ptr<const QByteArray> buffer;
    qsizetype offset = 0;
    qsizetype size = 0;

    explicit EntryText(QByteArray own = {})
        : buffer(std::make_shared<const QByteArray>(std::move(own)))
        , size(buffer->size())
    {
    }
    EntryText(std::shared_ptr<const QByteArray> whole, QByteArrayView piece)
        : buffer(std::move(whole))
        , offset(piece.data() - buffer->constData())
        , size(piece.size())
    {
    }
    QByteArrayView view() const { return QByteArrayView(*buffer).sliced(offset, size); }
};

// One stored book: its JSON text as it is written, and what the library reads
// of it most (everything but the highlight copy), decoded once.
struct Entry
{
    QString id;
    EntryText text;
    std::shared_ptr<const Book> book;
    // Why the entry is not a book; empty when it is one.
    QString problem;
};

Entry entryOf(EntryText text, const OrderedJson &object)
{
    Entry entry;
    entry.text = std::move(text);
    entry.id = morvik::jsonText(object, "id");
    try {
        entry.book = std::make_shared<const Book>(Book::fromJson(object, 0));
    } catch (const std::exception &error) {
        entry.problem = QString::fromUtf8(error.what());
    }
    return entry;
}

Entry entryOf(const OrderedJson &object)
{
    return entryOf(EntryText(morvik::dumpJson(object)), object);
}

Entry entryOf(const Book &book)
{
    Book light = book;
    light.highlights.clear();
    Entry entry;
    entry.id = book.id;
    entry.text = EntryText(morvik::dumpJson(book.toJson()));
    entry.book = std::make_shared<const Book>(std::move(light));
    return entry;
}

// Everything of one stored element but its highlight copy, the bulk of a
// large library, which loads read from the database instead: the copy's text
// is left out before the object is parsed.
std::optional<OrderedJson> parseWithoutHighlights(const JsonElementText &element)
{
    QByteArrayView text = element.text;
    QByteArray light;
    if (const std::optional<QByteArrayView> &highlights = element.member) {
        const qsizetype start = highlights->data() - text.data();
        light.reserve(text.size() - highlights->size() + 2);
        light.append(text.first(start)).append("[]").append(text.sliced(start + highlights->size()));
        text = light;
    }
    OrderedJson value = OrderedJson::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

OrderedJson parseWhole(const EntryText &text)
{
    const QByteArrayView view = text.view();
    OrderedJson value = OrderedJson::parse(view.begin(), view.end(), nullptr, false);
    return value.is_discarded() ? OrderedJson() : value;
}

// The entries of a stored list, or nullopt when it is not a JSON array.
// Elements that are not objects are dropped, as readers always did.
std::optional<std::vector<Entry>> decodeList(QByteArray bytes)
{
    const auto text = std::make_shared<const QByteArray>(std::move(bytes));
    const std::optional<std::vector<JsonElementText>> elements = jsonArrayElements(*text, "highlights");
    if (!elements) {
        return std::nullopt;
    }
    std::vector<Entry> entries;
    entries.reserve(elements->size());
    for (const JsonElementText &element : *elements) {
        const std::optional<OrderedJson> light = parseWithoutHighlights(element);
        if (!light) {
            return std::nullopt;
        }
        if (light->is_object()) {
            entries.push_back(entryOf(EntryText(text, element.text), *light));
        }
    }
    return entries;
}

QByteArray arrayText(const std::vector<EntryText> &parts)
{
    qsizetype size = 2;
    for (const EntryText &part : parts) {
        size += part.size + 1;
    }
    QByteArray text;
    text.reserve(size);
    text += '[';
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        text += parts[i].view();
    }
    text += ']';
    return text;
}

// Runs on the writer thread: the file on disk is always the old or the new
// list, never a torn one. The error text; empty when written.
QString writeAtomically(const QString &path, const std::vector<EntryText> &parts)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return QStringLiteral("无法创建书架数据文件夹");
    }
    QSaveFile file(path);
    const QByteArray text = arrayText(parts);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        return file.errorString();
    }
    return {};
}

QString asideName(const QString &path, qint64 nowMs)
{
    const QFileInfo info(path);
    return info.absoluteDir().filePath(info.completeBaseName() + QStringLiteral(".unreadable-") + QString::number(nowMs) + QStringLiteral(".json"));
}

} // namespace

namespace {

// What loading found, handed from the loading thread to the store.
struct Loaded
{
    std::vector<Entry> entries;
    bool unreadable = false;
    QString unreadableCopy;
    bool writable = true;
    // The preference of an earlier release may go: the file holds the list.
    bool legacyDone = false;
    // Log lines (error or not) for the UI thread, which owns the log's order.
    std::vector<std::pair<bool, QString>> messages;
};

// The list as it was stored before it had a file of its own.
struct Legacy
{
    QByteArray bytes;
    bool text = false;
    bool empty = false;
};

Loaded loadList(const QString &path, const std::optional<Legacy> &legacy, qint64 nowMs)
{
    Loaded loaded;
    // A list that cannot be decoded goes aside before anything else happens,
    // so no later write can replace the library it may still hold.
    const auto unreadableFrom = [&](const QString &from, const std::function<bool(const QString &)> &keep) {
        loaded.unreadable = true;
        loaded.unreadableCopy = asideName(path, nowMs);
        if (!keep(loaded.unreadableCopy)) {
            loaded.writable = false;
            loaded.messages.emplace_back(true, QStringLiteral("book list in %1 cannot be decoded nor kept aside; "
                                                              "it stays where it is and nothing is saved").arg(from));
            return false;
        }
        loaded.messages.emplace_back(true, QStringLiteral("book list in %1 cannot be decoded; kept as %2 and the library starts empty")
                                               .arg(from, QFileInfo(loaded.unreadableCopy).fileName()));
        return true;
    };

    QFile file(path);
    const bool hadFile = file.exists();
    if (hadFile) {
        if (!file.open(QIODevice::ReadOnly)) {
            loaded.writable = false;
            loaded.messages.emplace_back(true, QStringLiteral("book list cannot be read: ") + file.errorString());
        } else if (std::optional<std::vector<Entry>> entries = decodeList(file.readAll())) {
            loaded.entries = std::move(*entries);
        } else {
            file.close();
            unreadableFrom(BooksStorage::kFileName, [&](const QString &aside) { return QFile::rename(path, aside); });
        }
    }
    if (!legacy) {
        return loaded;
    }
    // The list an earlier release kept in the preferences moves into the file,
    // which is written before the preference goes. When the file was there
    // already, the preference is what a move that stopped half-way left.
    if (!hadFile) {
        std::optional<std::vector<Entry>> entries;
        if (legacy->empty) {
            entries.emplace();
        } else if (legacy->text) {
            entries = decodeList(legacy->bytes);
        }
        if (entries) {
            loaded.entries = std::move(*entries);
            std::vector<EntryText> parts;
            for (const Entry &entry : loaded.entries) {
                parts.push_back(entry.text);
            }
            const QString error = writeAtomically(path, parts);
            if (!error.isEmpty()) {
                loaded.messages.emplace_back(true, QStringLiteral("book list could not be moved out of the preferences: ") + error);
                return loaded;
            }
            loaded.messages.emplace_back(false, QStringLiteral("book list moved out of the preferences: %1 books").arg(loaded.entries.size()));
        } else if (!unreadableFrom(QStringLiteral("the preferences"), [&](const QString &aside) {
                       QSaveFile copy(aside);
                       return copy.open(QIODevice::WriteOnly) && copy.write(legacy->bytes) == legacy->bytes.size() && copy.commit();
                   })) {
            return loaded;
        }
    }
    loaded.legacyDone = true;
    return loaded;
}

} // namespace

struct BooksStorage::State
{
    QString path;
    // The list as the loading worker reads it, until it is taken.
    std::optional<QFuture<Loaded>> loading;
    std::vector<Entry> entries;
    bool unreadable = false;
    QString unreadableCopy;
    // A damaged list that could not be moved aside is never written over.
    bool writable = true;

    quint64 version = 0;
    quint64 savedVersion = 0;
    bool writing = false;
    QString lastError;
    std::vector<std::coroutine_handle<>> waiters;
    QThreadPool writer;

    State() { writer.setMaxThreadCount(1); }

    std::vector<EntryText> snapshot() const
    {
        std::vector<EntryText> parts;
        parts.reserve(entries.size());
        for (const Entry &entry : entries) {
            parts.push_back(entry.text);
        }
        return parts;
    }

    // Wakes the flushes waiting for a write, from the event loop.
    void wakeWaiters()
    {
        for (std::coroutine_handle<> waiter : std::exchange(waiters, {})) {
            QTimer::singleShot(0, [waiter] { waiter.resume(); });
        }
    }

    struct Written
    {
        State *state;
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
        void await_resume() const {}
    };

    static QCoro::Task<> writeLoop(std::shared_ptr<State> state)
    {
        while (state->savedVersion < state->version) {
            const quint64 target = state->version;
            QFuture<QString> job = QtConcurrent::run(&state->writer, writeAtomically, state->path, state->snapshot());
            const QString error = co_await job;
            if (!error.isEmpty()) {
                state->lastError = error;
                morvik::UnifiedLog::error(kBooksStorageTag, QStringLiteral("book list write failed: ") + error);
                break;
            }
            state->savedVersion = std::max(state->savedVersion, target);
            state->lastError.clear();
        }
        state->writing = false;
        state->wakeWaiters();
    }

    void startWriting(const std::shared_ptr<State> &self)
    {
        if (!writing && writable) {
            writing = true;
            morvik::runDetached(writeLoop(self), kBooksStorageTag);
        }
    }
};

BooksStorage::BooksStorage(morvik::Preferences &preferences, morvik::Clock &clock)
    : m_preferences(preferences)
    , m_clock(clock)
    , m_state(std::make_shared<State>())
{
    m_state->path = QFileInfo(preferences.filePath()).absoluteDir().filePath(kFileName);
    std::optional<Legacy> legacy;
    if (const std::optional<OrderedJson> stored = preferences.getJson(kBooksKey)) {
        legacy.emplace();
        legacy->text = stored->is_string();
        legacy->bytes = legacy->text ? QByteArray::fromStdString(stored->get_ref<const std::string &>()) : morvik::dumpJson(*stored);
        legacy->empty = stored->is_null() || legacy->bytes.trimmed().isEmpty();
    }
    // Read on a worker: start-up goes on meanwhile, and the first load of the
    // library reads the database while the list is decoded.
    m_state->loading = QtConcurrent::run(&m_state->writer, loadList, m_state->path, legacy, m_clock.nowMs());
}

void BooksStorage::ensureLoaded() const
{
    State &state = *m_state;
    if (!state.loading) {
        return;
    }
    Loaded loaded = state.loading->result();
    state.loading.reset();
    state.entries = std::move(loaded.entries);
    state.unreadable = loaded.unreadable;
    state.unreadableCopy = loaded.unreadableCopy;
    state.writable = loaded.writable;
    for (const auto &[error, message] : loaded.messages) {
        if (error) {
            morvik::UnifiedLog::error(kBooksStorageTag, message);
        } else {
            morvik::UnifiedLog::info(kBooksStorageTag, message);
        }
    }
    if (loaded.legacyDone) {
        morvik::runDetached([](morvik::Preferences &prefs) -> QCoro::Task<> { co_await prefs.remove(kBooksKey); }(m_preferences),
                            kBooksStorageTag);
    }
}

QCoro::Task<> BooksStorage::loaded() const
{
    if (m_state->loading) {
        QFuture<Loaded> loading = *m_state->loading;
        co_await loading;
    }
    ensureLoaded();
}

BooksStorage::~BooksStorage()
{
    flushBlocking(30000);
    // Changes still waiting for their acknowledgement learn from the event loop how the last write went.
    m_state->wakeWaiters();
}

BooksStorage &BooksStorage::instance()
{
    if (!g_booksStorage) {
        throw std::logic_error("BooksStorage::instance used before start-up installed it");
    }
    return *g_booksStorage;
}

void BooksStorage::setInstance(BooksStorage *storage)
{
    g_booksStorage = storage;
}

QString BooksStorage::filePath() const
{
    return m_state->path;
}

bool BooksStorage::isUnreadable() const
{
    ensureLoaded();
    return m_state->unreadable;
}

QString BooksStorage::unreadableCopyPath() const
{
    ensureLoaded();
    return m_state->unreadableCopy;
}

bool BooksStorage::holdsWholeLibrary() const
{
    ensureLoaded();
    return !m_state->unreadable && m_state->writable;
}

void BooksStorage::ensureWritable() const
{
    ensureLoaded();
    if (!m_state->writable) {
        throw std::runtime_error(kNotWritable.toStdString());
    }
}

void BooksStorage::changed()
{
    ++m_state->version;
    m_state->startWriting(m_state);
}

RawBookList BooksStorage::readRaw() const
{
    ensureLoaded();
    RawBookList list;
    list.reserve(m_state->entries.size());
    for (const Entry &entry : m_state->entries) {
        list.push_back(parseWhole(entry.text));
    }
    return list;
}

QCoro::Task<> BooksStorage::writeRaw(RawBookList list)
{
    ensureWritable();
    std::vector<Entry> entries;
    entries.reserve(list.size());
    for (const OrderedJson &object : list) {
        if (object.is_object()) {
            entries.push_back(entryOf(object));
        }
    }
    m_state->entries = std::move(entries);
    changed();
    co_return;
}

QCoro::Task<> BooksStorage::mutateRaw(std::function<RawBookList(RawBookList)> change)
{
    auto step = run([this, change = std::move(change)]() -> morvik::StepTask<> {
        co_await writeRaw(change(readRaw()));
    });
    co_await std::move(step);
}

QList<Book> BooksStorage::books() const
{
    ensureLoaded();
    QList<Book> books;
    books.reserve(qsizetype(m_state->entries.size()));
    for (const Entry &entry : m_state->entries) {
        if (!entry.book) {
            throw FormatError(entry.problem.toStdString());
        }
        books.append(*entry.book);
    }
    return books;
}

QList<Book> BooksStorage::booksWithHighlights(qint64 nowMs) const
{
    ensureLoaded();
    QList<Book> books;
    books.reserve(qsizetype(m_state->entries.size()));
    for (const Entry &entry : m_state->entries) {
        books.append(Book::fromJson(parseWhole(entry.text), nowMs));
    }
    return books;
}

QSet<QString> BooksStorage::ids() const
{
    ensureLoaded();
    QSet<QString> ids;
    for (const Entry &entry : m_state->entries) {
        ids.insert(entry.id);
    }
    return ids;
}

std::optional<Book> BooksStorage::changeBook(const QString &bookId, const std::function<Book(const Book &)> &change, qint64 nowMs)
{
    ensureWritable();
    const auto found = std::find_if(m_state->entries.begin(), m_state->entries.end(),
                                    [&](const Entry &entry) { return entry.id == bookId; });
    if (found == m_state->entries.end()) {
        return std::nullopt;
    }
    const Book changedBook = change(Book::fromJson(parseWhole(found->text), nowMs));
    *found = entryOf(changedBook);
    changed();
    return changedBook;
}

void BooksStorage::replaceBooks(const QList<Book> &books)
{
    ensureWritable();
    std::vector<Entry> entries;
    entries.reserve(size_t(books.size()));
    for (const Book &book : books) {
        entries.push_back(entryOf(book));
    }
    m_state->entries = std::move(entries);
    changed();
}

void BooksStorage::appendBooks(const QList<Book> &books)
{
    ensureWritable();
    for (const Book &book : books) {
        m_state->entries.push_back(entryOf(book));
    }
    changed();
}

bool BooksStorage::removeBook(const QString &bookId)
{
    ensureWritable();
    const auto removed = std::erase_if(m_state->entries, [&](const Entry &entry) { return entry.id == bookId; });
    changed();
    return removed > 0;
}

quint64 BooksStorage::changeCount(const State &state)
{
    return state.version;
}

QCoro::Task<> BooksStorage::onDisk(std::shared_ptr<State> state, quint64 version)
{
    // Only the shared state is touched once suspended: the store may go meanwhile.
    bool attempted = false;
    while (state->savedVersion < version) {
        if (!state->writable) {
            throw std::runtime_error(kNotWritable.toStdString());
        }
        if (!state->writing) {
            // A write that failed before this wait gets one more try.
            if (attempted) {
                throw std::runtime_error(QStringLiteral("书架数据写入磁盘失败：%1").arg(state->lastError).toStdString());
            }
            state->startWriting(state);
        }
        attempted = true;
        co_await State::Written{state.get()};
    }
}

QCoro::Task<> BooksStorage::flush()
{
    co_await loaded();
    co_await onDisk(m_state, m_state->version);
}

bool BooksStorage::flushBlocking(int timeoutMs)
{
    State &state = *m_state;
    if (!state.writer.waitForDone(timeoutMs)) {
        return false;
    }
    // Nothing changes the list before it is taken from the loader.
    if (state.savedVersion >= state.version) {
        return true;
    }
    if (!state.writable) {
        return false;
    }
    // The writer's coroutine resumes only on the event loop, which may not run
    // again: what is left is written here.
    const quint64 target = state.version;
    const QString error = writeAtomically(state.path, state.snapshot());
    if (!error.isEmpty()) {
        morvik::UnifiedLog::error(kBooksStorageTag, QStringLiteral("book list write failed: ") + error);
        return false;
    }
    state.savedVersion = std::max(state.savedVersion, target);
    return true;
}

QCoro::Task<> BooksStorage::keepCopy(QString name)
{
    ensureLoaded();
    const QString path = QFileInfo(m_state->path).absoluteDir().filePath(name);
    const QString error = co_await QtConcurrent::run(writeAtomically, path, m_state->snapshot());
    if (!error.isEmpty()) {
        throw std::runtime_error(QStringLiteral("无法写入书架数据的备份：%1").arg(error).toStdString());
    }
}

} // namespace wren
