#include "highlight_repository.h"

#include "change_slot.h"
#include "highlight_rows.h"

#include "core/json_fields.h"
#include "log/unified_log.h"
#include "models/book.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <future>
#include <memory>
#include <optional>

namespace wren {

using morvik::OrderedJson;
using morvik::toStd;

namespace {

const QString kHighlightRepositoryTag = QStringLiteral("HighlightRepository");
constexpr qint64 kRecheckWindowMs = 5000;
HighlightRepository *g_highlightRepository = nullptr;

// Where each highlight being loaded is, by id: the owners of notes and threads.
using HighlightIndex = QHash<QStringView, Highlight *>;

// Appends `item` to `list`, noting the list when `item` is older than its last
// element: rows come in the order written, and only such a list needs sorting.
template<typename T>
void appendInWrittenOrder(QList<T> &list, T item, std::vector<QList<T> *> &unsorted)
{
    if (!list.isEmpty() && item.createdAt < list.constLast().createdAt) {
        unsorted.push_back(&list);
    }
    list.append(std::move(item));
}

// Oldest first, ties in the order written: what "ORDER BY created_at_ms,
// rowid" gives, for lists that were made in rowid order. A list noted more
// than once is sorted once.
template<typename T>
void sortByCreation(std::vector<QList<T> *> lists)
{
    std::sort(lists.begin(), lists.end());
    lists.erase(std::unique(lists.begin(), lists.end()), lists.end());
    for (QList<T> *list : lists) {
        std::stable_sort(list->begin(), list->end(), [](const T &a, const T &b) { return a.createdAt < b.createdAt; });
    }
}

// Gives the owners `ownerOf` finds by highlight id their notes and AI
// threads, each list oldest first. The rows are read in the order written,
// which costs SQLite no sort; the few lists that arrive out of order are
// sorted here.
template<typename Owner, typename OwnerOf>
void attachNotesAndThreads(SqliteSession &session, const QString &owners, const std::vector<SqlValue> &params,
                           const OwnerOf &ownerOf, qint64 nowMs)
{
    std::vector<QList<HighlightNote> *> unsortedNotes;
    session.forEachRow(QStringLiteral("SELECT %1 FROM highlight_notes%2 ORDER BY rowid").arg(Schema::highlightNotes().columnList(), owners),
                       params, [&](const SqlRow &row) {
                           const HighlightNoteRow note = HighlightNoteRow::map(row);
                           if (Owner *owner = ownerOf(note.highlightId)) {
                               appendInWrittenOrder(owner->notes, noteOf(note), unsortedNotes);
                           }
                       });
    sortByCreation(std::move(unsortedNotes));

    std::vector<QList<AiThread> *> unsortedThreads;
    session.forEachRow(QStringLiteral("SELECT %1 FROM highlight_ai_threads%2 ORDER BY rowid").arg(Schema::highlightAiThreads().columnList(), owners),
                       params, [&](const SqlRow &row) {
                           const HighlightAiThreadRow thread = HighlightAiThreadRow::map(row);
                           if (Owner *owner = ownerOf(thread.highlightId)) {
                               appendInWrittenOrder(owner->aiThreads, threadOf(thread, nowMs), unsortedThreads);
                           }
                       });
    sortByCreation(std::move(unsortedThreads));
}

void attachNotesAndThreads(SqliteSession &session, const QString &owners, const std::vector<SqlValue> &params,
                           const HighlightIndex &index, qint64 nowMs)
{
    attachNotesAndThreads<Highlight>(session, owners, params, [&index](const QString &id) { return index.value(id); }, nowMs);
}

// The notes and AI threads of every highlight, by highlight id.
struct Attachments
{
    QList<HighlightNote> notes;
    QList<AiThread> aiThreads;
};
using AttachmentsById = QHash<QString, Attachments>;

// Connections that read highlights beside the loading one in a whole-library load.
constexpr std::size_t kReadersApart = 2;

// Chapter title, type, colour, anchor state, book id and origin repeat across rows.
const std::vector<int> kRepeatedHighlightTexts{0, 2, 3, 6, 12, 14};

// Runs `work` in a read transaction on a read-only connection of its own to
// `file`, so that a whole-library load builds part of its objects on another
// thread: most of a load is making the many small strings, not reading the
// rows. To be called while the caller's read transaction holds its lock on a
// database that keeps a rollback journal: no writer can commit then, so both
// connections see the same rows. False when the rows cannot be read at once
// (a writer waiting for its lock, among others); the caller then reads them
// itself.
bool readApart(const QByteArray &file, const std::function<void(SqliteSession &)> &work)
{
    sqlite3 *handle = nullptr;
    const auto close = qScopeGuard([&handle] { sqlite3_close_v2(handle); });
    if (sqlite3_open_v2(file.constData(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        return false;
    }
    try {
        SqliteSession session(handle);
        session.exec(QStringLiteral("PRAGMA cache_size = -256"));
        session.readTransaction([&] { work(session); });
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

std::optional<AttachmentsById> readAttachmentsApart(const QByteArray &file, qint64 nowMs)
{
    AttachmentsById attached;
    const bool read = readApart(file, [&](SqliteSession &session) {
        attachNotesAndThreads<Attachments>(session, QString(), {}, [&attached](const QString &id) { return &attached[id]; }, nowMs);
    });
    return read ? std::optional(std::move(attached)) : std::nullopt;
}

// A highlight row of a whole-library load: when it was made, and where it goes.
struct Placed
{
    qint64 createdAtMs;
    qint64 rowid;
    qsizetype group;
    qsizetype place;
};

// Reads the highlights of rows[from, to) (in rowid order) into
// placeOf(their index in `rows`). Throws DatabaseError when the table no
// longer holds exactly those rows.
template<typename PlaceOf>
void fillHighlights(SqliteSession &session, const std::vector<Placed> &rows, std::size_t from, std::size_t to,
                    const PlaceOf &placeOf)
{
    std::size_t next = from;
    session.forEachRow(QStringLiteral("SELECT %1, rowid FROM highlights WHERE rowid BETWEEN ? AND ? ORDER BY rowid")
                           .arg(Schema::highlights().columnList()),
                       {rows[from].rowid, rows[to - 1].rowid},
                       [&](const SqlRow &row) {
                           const qint64 rowid = row.integer(int(Schema::highlights().columns.size()));
                           if (next >= to || rows[next].rowid != rowid) {
                               throw DatabaseError("数据库错误：读取划线时表内容发生变化");
                           }
                           placeOf(next++) = highlightOf(HighlightRow::map(row));
                       },
                       kRepeatedHighlightTexts);
    if (next != to) {
        throw DatabaseError("数据库错误：读取划线时表内容发生变化");
    }
}

// The highlights of rows[from, to), read apart. Only the rowids of `rows` are
// read, so the caller may place the rows meanwhile.
std::optional<std::vector<Highlight>> readHighlightsApart(const QByteArray &file, const std::vector<Placed> &rows, std::size_t from,
                                                          std::size_t to)
{
    std::vector<Highlight> read(to - from);
    const bool done = readApart(file, [&](SqliteSession &session) {
        fillHighlights(session, rows, from, to, [&](std::size_t index) -> Highlight & { return read[index - from]; });
    });
    return done ? std::optional(std::move(read)) : std::nullopt;
}

// The file a second connection can open to read what `session` reads, or
// empty when there is none: a database in memory or in a temporary file, or
// one whose write-ahead log lets writers commit under a reader.
QByteArray fileForSecondReader(SqliteSession &session)
{
    const SqlValue mode = session.scalar(QStringLiteral("PRAGMA journal_mode"));
    const auto *text = std::get_if<QString>(&mode);
    if (!text || text->compare(QStringLiteral("wal"), Qt::CaseInsensitive) == 0) {
        return {};
    }
    const char *file = sqlite3_db_filename(session.handle(), "main");
    return file ? QByteArray(file) : QByteArray();
}

// Reads highlights matching `where` (newest first, ties newest written first)
// with their notes and threads, in one list.
QList<Highlight> loadList(SqliteSession &session, const QString &where, const std::vector<SqlValue> &params, qint64 nowMs,
                          const QString &limit = {})
{
    QList<Highlight> list;
    session.forEachRow(QStringLiteral("SELECT %1 FROM highlights WHERE %2 ORDER BY created_at_ms DESC, rowid DESC%3")
                           .arg(Schema::highlights().columnList(), where, limit),
                       params, [&](const SqlRow &row) { list.append(highlightOf(HighlightRow::map(row))); },
                       kRepeatedHighlightTexts);
    if (list.isEmpty()) {
        return list;
    }
    HighlightIndex index;
    index.reserve(list.size());
    for (Highlight &h : list) {
        index.insert(h.id, &h);
    }
    // Notes and threads of exactly these highlights, without a bound variable
    // per id (a library can hold more ids than SQLite allows variables).
    if (!limit.isEmpty()) {
        attachNotesAndThreads(session, QStringLiteral(" WHERE highlight_id = ?"), {list.front().id}, index, nowMs);
    } else {
        attachNotesAndThreads(session, QStringLiteral(" WHERE highlight_id IN (SELECT id FROM highlights WHERE %1)").arg(where),
                              params, index, nowMs);
    }
    return list;
}

// Every highlight with its notes and threads, in one list per book: books in
// the order of their newest highlight, each list newest first (ties newest
// written first). Nothing is sorted by SQLite, which would copy every row
// once more: a first pass reads only when each highlight was made and for
// which book, so that the second pass, in the same order, puts each row
// straight into its place in its book's list.
HighlightsByBook loadAllByBook(SqliteSession &session, qint64 nowMs)
{
    HighlightsByBook groups;
    // Whole-table scans gain nothing from the page cache, which they would
    // only fill with fresh memory: a small one serves them, and the usual size
    // comes back after (a failure to set it back costs speed only).
    const SqlValue cacheSize = session.scalar(QStringLiteral("PRAGMA cache_size"));
    session.exec(QStringLiteral("PRAGMA cache_size = -256"));
    const auto restoreCache = qScopeGuard([&] {
        try {
            if (const auto *pages = std::get_if<qint64>(&cacheSize)) {
                session.exec(QStringLiteral("PRAGMA cache_size = %1").arg(*pages));
            }
        } catch (const DatabaseError &) {
        }
    });
    session.readTransaction([&] {
        std::vector<Placed> rows;
        // Made at its size: in a library of tens of thousands of highlights,
        // every doubling of the vector would take fresh memory again.
        const SqlValue count = session.scalar(QStringLiteral("SELECT count(*) FROM highlights"));
        const auto *rowCount = std::get_if<qint64>(&count);
        if (rowCount) {
            rows.reserve(std::size_t(*rowCount));
        }
        // Started once this transaction holds its lock.
        const QByteArray file = rowCount && *rowCount > 0 ? fileForSecondReader(session) : QByteArray();
        std::future<std::optional<AttachmentsById>> attachmentsApart;
        if (!file.isEmpty()) {
            attachmentsApart = std::async(std::launch::async, readAttachmentsApart, file, nowMs);
        }
        std::vector<QString> bookOfGroup;
        QHash<QString, qsizetype> groupOfBook;
        session.forEachRow(QStringLiteral("SELECT rowid, created_at_ms, book_id FROM highlights ORDER BY rowid"), {},
                           [&](const SqlRow &row) {
                               const QString bookId = row.text(2);
                               auto found = groupOfBook.constFind(bookId);
                               if (found == groupOfBook.constEnd()) {
                                   found = groupOfBook.insert(bookId, qsizetype(bookOfGroup.size()));
                                   bookOfGroup.push_back(bookId);
                               }
                               rows.push_back(Placed{row.integer(1), row.integer(0), *found, 0});
                           },
                           {2});
        if (rows.empty()) {
            return;
        }
        // Most rows are read on connections of their own while this one places
        // the books and reads the first share.
        struct Share
        {
            std::size_t from;
            std::size_t to;
            std::future<std::optional<std::vector<Highlight>>> read;
        };
        const std::size_t own = file.isEmpty() ? rows.size() : rows.size() / (kReadersApart + 1);
        std::vector<Share> shares;
        for (std::size_t share = 0; own < rows.size() && share < kReadersApart; ++share) {
            const std::size_t from = own + (rows.size() - own) * share / kReadersApart;
            const std::size_t to = own + (rows.size() - own) * (share + 1) / kReadersApart;
            if (from < to) {
                shares.push_back(Share{from, to, std::async(std::launch::async, readHighlightsApart, std::cref(file), std::cref(rows), from, to)});
            }
        }
        std::vector<Placed *> order;
        order.reserve(rows.size());
        for (Placed &row : rows) {
            order.push_back(&row);
        }
        std::sort(order.begin(), order.end(), [](const Placed *a, const Placed *b) {
            return a->createdAtMs != b->createdAtMs ? a->createdAtMs > b->createdAtMs : a->rowid > b->rowid;
        });
        // Books take their places in the order of their newest highlight.
        std::vector<qsizetype> placeOfGroup(bookOfGroup.size(), -1);
        std::vector<qsizetype> sizes;
        for (Placed *row : order) {
            qsizetype &group = placeOfGroup[std::size_t(row->group)];
            if (group < 0) {
                group = qsizetype(groups.size());
                groups.emplace_back(bookOfGroup[std::size_t(row->group)], QList<Highlight>());
                sizes.push_back(0);
            }
            row->group = group;
            row->place = sizes[std::size_t(group)]++;
        }
        for (std::size_t group = 0; group < groups.size(); ++group) {
            // Reserved first: made at its size, not rounded up for growth.
            groups[group].second.reserve(sizes[group]);
            groups[group].second.resize(sizes[group]);
        }
        std::vector<Highlight *> targets;
        targets.reserve(rows.size());
        for (const Placed &row : rows) {
            targets.push_back(&groups[std::size_t(row.group)].second[row.place]);
        }
        const auto target = [&targets](std::size_t index) -> Highlight & { return *targets[index]; };
        if (own > 0) {
            fillHighlights(session, rows, 0, own, target);
        }
        for (Share &share : shares) {
            if (std::optional<std::vector<Highlight>> read = share.read.get()) {
                for (std::size_t index = share.from; index < share.to; ++index) {
                    *targets[index] = std::move((*read)[index - share.from]);
                }
            } else {
                fillHighlights(session, rows, share.from, share.to, target);
            }
        }
        if (std::optional<AttachmentsById> attached = attachmentsApart.valid() ? attachmentsApart.get() : std::nullopt) {
            for (Highlight *h : targets) {
                if (const auto found = attached->find(h->id); found != attached->end()) {
                    h->notes = std::move(found->notes);
                    h->aiThreads = std::move(found->aiThreads);
                }
            }
            return;
        }
        HighlightIndex index;
        index.reserve(qsizetype(rows.size()));
        for (Highlight *h : targets) {
            index.insert(h->id, h);
        }
        attachNotesAndThreads(session, QString(), {}, index, nowMs);
    });
    return groups;
}

std::optional<Highlight> loadFirst(SqliteSession &session, const QString &where, const std::vector<SqlValue> &params, qint64 nowMs)
{
    const QList<Highlight> found = loadList(session, where, params, nowMs, QStringLiteral(" LIMIT 1"));
    return found.isEmpty() ? std::nullopt : std::optional<Highlight>(found.front());
}

// The highlight whose note has the id `noteId`, if any.
std::optional<QString> noteOwner(SqliteSession &session, const QString &noteId)
{
    const SqlValue owner = session.scalar(QStringLiteral("SELECT highlight_id FROM highlight_notes WHERE id = ?"), {noteId});
    if (const QString *id = std::get_if<QString>(&owner)) {
        return *id;
    }
    return std::nullopt;
}

// The id a note is stored under when another note holds its own: the same
// shape with its trailing number moved on ("note-<ms>" stays a millisecond
// id), or a number added, until neither the table nor `taken` holds it.
QString freeNoteId(SqliteSession &session, const QString &held, const QSet<QString> &taken)
{
    static const QRegularExpression trailingNumber(QStringLiteral("^(.*?)(\\d{1,18})$"));
    const QRegularExpressionMatch match = trailingNumber.match(held);
    const QString stem = match.hasMatch() ? match.captured(1) : held + QLatin1Char('-');
    qint64 number = match.hasMatch() ? match.captured(2).toLongLong() : 1;
    while (true) {
        const QString candidate = stem + QString::number(++number);
        if (!taken.contains(candidate) && !noteOwner(session, candidate)) {
            return candidate;
        }
    }
}

// Moves one note of the book list into the table, unless a run that stopped
// short already did; the id it is stored under. A note whose id another
// highlight's note holds (legacy notes are named after their highlight's
// time) gets a free id rather than being dropped.
QString migratedNoteId(SqliteSession &session, const QString &highlightId, const HighlightNote &note, const QSet<QString> &taken)
{
    const std::optional<QString> owner = noteOwner(session, note.id);
    if (owner == highlightId) {
        return note.id;
    }
    const SqlValue earlier = session.scalar(
        QStringLiteral("SELECT id FROM highlight_notes WHERE highlight_id = ? AND content = ? AND created_at_ms = ? LIMIT 1"),
        {highlightId, note.content, note.createdAt.toMSecsSinceEpoch()});
    if (const QString *id = std::get_if<QString>(&earlier)) {
        return *id;
    }
    HighlightNote stored = note;
    if (owner || taken.contains(note.id)) {
        stored.id = freeNoteId(session, note.id, taken);
    }
    insertRow(session, Schema::highlightNotes(), rowOf(highlightId, stored).toColumns(), InsertMode::Plain);
    return stored.id;
}

// An id names one highlight in the whole library: saving it replaces the row
// with that id whichever book held it, and the plain insert fails the save
// rather than let a row that is still in the way swallow it. A note id held
// by another highlight's note (two notes made in one millisecond, legacy
// notes named after their highlight's time) is never taken over: the note
// is stored under a free id instead. The highlight as stored.
Highlight writeHighlight(SqliteSession &session, const QString &bookId, Highlight h)
{
    session.execute(QStringLiteral("DELETE FROM highlights WHERE id = ? OR (book_id = ? AND cfi_range = ?)"),
                    {h.id, bookId, h.cfiRange});
    insertRow(session, Schema::highlights(), rowOf(bookId, h).toColumns(), InsertMode::Plain);
    // The highlight's own notes went with its row: every note left belongs to another one.
    QSet<QString> written;
    for (HighlightNote &note : h.notes) {
        if (written.contains(note.id) || noteOwner(session, note.id)) {
            note.id = freeNoteId(session, note.id, written);
        }
        written.insert(note.id);
        insertRow(session, Schema::highlightNotes(), rowOf(h.id, note).toColumns(), InsertMode::Plain);
    }
    for (const AiThread &thread : h.aiThreads) {
        insertRow(session, Schema::highlightAiThreads(), rowOf(h.id, thread).toColumns(), InsertMode::OrReplace);
    }
    return h;
}

} // namespace

HighlightRepository::HighlightRepository(AppDatabase &database, morvik::Clock &clock)
    : m_database(database)
    , m_clock(clock)
{
}

HighlightRepository &HighlightRepository::instance()
{
    if (!g_highlightRepository) {
        static HighlightRepository shared(sharedDatabase());
        g_highlightRepository = &shared;
    }
    return *g_highlightRepository;
}

void HighlightRepository::setInstance(HighlightRepository *repository)
{
    g_highlightRepository = repository;
}

QCoro::Task<QList<Highlight>> HighlightRepository::loadByBook(QString bookId)
{
    auto task = m_database.run([bookId, nowMs = m_clock.nowMs()](SqliteSession &session) {
        return loadList(session, QStringLiteral("book_id = ?"), {bookId}, nowMs);
    });
    co_return co_await std::move(task);
}

QCoro::Task<HighlightsByBook> HighlightRepository::loadAllGroupedByBook()
{
    // Grouped on the worker too: the UI thread only receives the groups.
    auto task = m_database.run([nowMs = m_clock.nowMs()](SqliteSession &session) {
        return loadAllByBook(session, nowMs);
    });
    co_return co_await std::move(task);
}

QCoro::Task<std::optional<Highlight>> HighlightRepository::loadById(QString id)
{
    auto task = m_database.run([id, nowMs = m_clock.nowMs()](SqliteSession &session) {
        return loadFirst(session, QStringLiteral("id = ?"), {id}, nowMs);
    });
    co_return co_await std::move(task);
}

QCoro::Task<std::optional<Highlight>> HighlightRepository::findSameSelectionRow(QString bookId, QString cfiRange, QString id)
{
    auto task = m_database.run([=, nowMs = m_clock.nowMs()](SqliteSession &session) {
        return loadFirst(session, QStringLiteral("book_id = ? AND cfi_range = ? AND id <> ?"), {bookId, cfiRange, id}, nowMs);
    });
    co_return co_await std::move(task);
}

QCoro::Task<HighlightRepository::Snapshot> HighlightRepository::snapshot(QString id)
{
    // The read time goes with the snapshot: what a row reads as may depend on
    // it, and the check reads the row again at that same time.
    const qint64 readAtMs = m_clock.nowMs();
    auto task = m_database.run([id, readAtMs](SqliteSession &session) {
        return loadFirst(session, QStringLiteral("id = ?"), {id}, readAtMs);
    });
    std::optional<Highlight> found = co_await std::move(task);
    co_return Snapshot{id, std::move(found), readAtMs};
}

QCoro::Task<std::optional<Highlight>> HighlightRepository::upsertSilentIfUnchanged(Snapshot snapshot, QString bookId,
                                                                                    Highlight highlight)
{
    auto task = m_database.run([snapshot, bookId, highlight](SqliteSession &session) {
        std::optional<Highlight> stored;
        session.transaction([&] {
            if (loadFirst(session, QStringLiteral("id = ?"), {snapshot.id}, snapshot.readAtMs) == snapshot.highlight) {
                stored = writeHighlight(session, bookId, highlight);
            }
        });
        return stored;
    });
    co_return co_await std::move(task);
}

QCoro::Task<bool> HighlightRepository::removeSilentIfUnchanged(Snapshot snapshot)
{
    auto task = m_database.run([snapshot](SqliteSession &session) {
        bool current = false;
        session.transaction([&] {
            current = loadFirst(session, QStringLiteral("id = ?"), {snapshot.id}, snapshot.readAtMs) == snapshot.highlight;
            if (current) {
                session.execute(QStringLiteral("DELETE FROM highlights WHERE id = ?"), {snapshot.id});
            }
        });
        return current;
    });
    co_return co_await std::move(task);
}

QCoro::Task<Highlight> HighlightRepository::store(QString bookId, Highlight highlight)
{
    auto task = m_database.run([bookId, highlight](SqliteSession &session) {
        Highlight stored;
        session.transaction([&] { stored = writeHighlight(session, bookId, highlight); });
        return stored;
    });
    co_return co_await std::move(task);
}

QCoro::Task<> HighlightRepository::upsertSilent(QString bookId, Highlight highlight)
{
    co_await store(std::move(bookId), std::move(highlight));
}

QCoro::Task<> HighlightRepository::upsert(QString bookId, Highlight highlight)
{
    const Highlight stored = co_await store(bookId, std::move(highlight));
    callChangeSlot(kHighlightRepositoryTag, onHighlightUpserted, bookId, stored);
    OrderedJson input = OrderedJson::object();
    input["bookId"] = toStd(bookId);
    input["id"] = toStd(stored.id);
    input["notes"] = stored.notes.size();
    morvik::UnifiedLog::behavior(QStringLiteral("highlight.add"), morvik::BehaviorDetails{input, {}, {}, {}, {}});
}

QCoro::Task<> HighlightRepository::remove(QString bookId, QString key)
{
    auto read = m_database.run([bookId, key, nowMs = m_clock.nowMs()](SqliteSession &session) {
        return loadFirst(session, QStringLiteral("book_id = ? AND (id = ? OR cfi_range = ?)"), {bookId, key, key}, nowMs);
    });
    const std::optional<Highlight> found = co_await std::move(read);
    co_await removeSilent(bookId, key);
    if (!found) {
        co_return;
    }
    callChangeSlot(kHighlightRepositoryTag, onHighlightRemoved, bookId, *found);
    OrderedJson input = OrderedJson::object();
    input["bookId"] = toStd(bookId);
    input["id"] = toStd(key);
    morvik::UnifiedLog::behavior(QStringLiteral("highlight.delete"), morvik::BehaviorDetails{input, {}, {}, {}, {}});
}

QCoro::Task<> HighlightRepository::removeSilent(QString bookId, QString key)
{
    auto task = m_database.run([bookId, key](SqliteSession &session) {
        session.execute(QStringLiteral("DELETE FROM highlights WHERE book_id = ? AND (id = ? OR cfi_range = ?)"),
                        {bookId, key, key});
    });
    co_await std::move(task);
}

QCoro::Task<QList<Highlight>> HighlightRepository::removeByBook(QString bookId)
{
    // One step of the worker, sent at the call: the rows answered are exactly
    // the rows deleted, and a read sent after the call no longer finds them.
    auto task = m_database.run([bookId, nowMs = m_clock.nowMs()](SqliteSession &session) {
        QList<Highlight> removed;
        session.transaction([&] {
            removed = loadList(session, QStringLiteral("book_id = ?"), {bookId}, nowMs);
            session.execute(QStringLiteral("DELETE FROM highlights WHERE book_id = ?"), {bookId});
        });
        return removed;
    });
    co_return co_await std::move(task);
}

QCoro::Task<qint64> HighlightRepository::countNotes()
{
    auto task = m_database.run([](SqliteSession &session) {
        const SqlValue count = session.scalar(QStringLiteral("SELECT count(*) FROM highlight_notes"));
        return std::holds_alternative<qint64>(count) ? std::get<qint64>(count) : qint64(0);
    });
    co_return co_await std::move(task);
}

QCoro::Task<QHash<QString, HighlightCounts>> HighlightRepository::countByBook()
{
    auto task = m_database.run([](SqliteSession &session) {
        QHash<QString, HighlightCounts> counts;
        session.readTransaction([&] {
            // Any origin but the two others reads as made by hand.
            session.forEachRow(QStringLiteral("SELECT book_id, sum(coalesce(origin, '') NOT IN ('query', 'chapter')) "
                                              "FROM highlights GROUP BY book_id"),
                               {}, [&](const SqlRow &row) { counts[row.text(0)].manual = row.integer(1); });
            session.forEachRow(QStringLiteral("SELECT h.book_id, count(*) FROM highlight_notes n "
                                              "JOIN highlights h ON h.id = n.highlight_id GROUP BY h.book_id"),
                               {}, [&](const SqlRow &row) { counts[row.text(0)].notes = row.integer(1); });
        });
        return counts;
    });
    co_return co_await std::move(task);
}

QCoro::Task<> HighlightRepository::recordAnchorChecks(QString bookId, std::vector<AnchorCheck> checks)
{
    if (checks.empty()) {
        co_return;
    }
    // The window is checked and recorded before the first await, so a batch
    // arriving while this one writes skips the same ids.
    const qint64 nowMs = m_clock.nowMs();
    std::vector<AnchorCheck> kept;
    for (AnchorCheck &check : checks) {
        const auto last = m_recentChecks.constFind(check.id);
        if (last == m_recentChecks.constEnd() || nowMs - *last > kRecheckWindowMs) {
            m_recentChecks.insert(check.id, nowMs);
            kept.push_back(std::move(check));
        }
    }
    if (kept.empty()) {
        co_return;
    }

    struct Outcome
    {
        QString id;
        QString reason;
        QString status;
        qint64 errorCount;
        qint64 ms;
    };
    struct Batch
    {
        std::vector<Outcome> changes;
        int suspect = 0;
        int broken = 0;
        int repaired = 0;
        qint64 ms = 0;
    };
    auto task = m_database.run([bookId, kept](SqliteSession &session) {
        QElapsedTimer stopwatch;
        stopwatch.start();
        Batch batch;
        for (const AnchorCheck &check : kept) {
            const SqlRows rows = session.query(
                QStringLiteral("SELECT anchor_status, error_count FROM highlights WHERE book_id = ? AND id = ?"), {bookId, check.id});
            if (rows.empty()) {
                continue;
            }
            const QString status = rows.front().text(0);
            const qint64 errors = rows.front().integer(1);
            QString newStatus;
            qint64 newErrors = 0;
            if (!check.ok) {
                if (status == QStringLiteral("broken")) {
                    continue;
                }
                newErrors = errors + 1;
                newStatus = newErrors < 3 ? QStringLiteral("suspect") : QStringLiteral("broken");
                ++(newErrors < 3 ? batch.suspect : batch.broken);
            } else {
                if (errors == 0) {
                    continue;
                }
                newStatus = QStringLiteral("ok");
                ++batch.repaired;
            }
            HighlightsCompanion change;
            change.anchorStatus = newStatus;
            change.errorCount = newErrors;
            updateRows(session, Schema::highlights(), change.toColumns(), QStringLiteral("id = ?"), {check.id});
            batch.changes.push_back(Outcome{check.id, check.reason, newStatus, newErrors, stopwatch.elapsed()});
        }
        batch.ms = stopwatch.elapsed();
        return batch;
    });
    const Batch batch = co_await std::move(task);
    for (const Outcome &change : batch.changes) {
        OrderedJson input = OrderedJson::object();
        input["id"] = toStd(change.id);
        input["reason"] = toStd(change.reason);
        OrderedJson output = OrderedJson::object();
        output["status"] = toStd(change.status);
        output["errorCount"] = change.errorCount;
        morvik::UnifiedLog::behavior(QStringLiteral("anchor_check"), morvik::BehaviorDetails{input, output, {}, {}, change.ms});
    }
    OrderedJson input = OrderedJson::object();
    input["total"] = kept.size();
    OrderedJson output = OrderedJson::object();
    output["suspect"] = batch.suspect;
    output["broken"] = batch.broken;
    output["repaired"] = batch.repaired;
    morvik::UnifiedLog::behavior(QStringLiteral("anchor_check_summary"), morvik::BehaviorDetails{input, output, {}, {}, batch.ms});
}

QCoro::Task<> HighlightRepository::ensureMigratedFromPrefs(BooksStorage &storage)
{
    morvik::Preferences &preferences = storage.preferences();
    if (preferences.getString(kMigratedFlagKey) == QStringLiteral("1")) {
        co_return;
    }
    auto step = storage.run([this, &storage, &preferences]() -> morvik::StepTask<> {
        std::vector<std::pair<QString, Highlight>> pairs;
        QList<Book> books;
        try {
            if (storage.isUnreadable()) {
                throw FormatError("the book list could not be decoded");
            }
            books = storage.booksWithHighlights(m_clock.nowMs());
        } catch (const std::exception &error) {
            morvik::UnifiedLog::error(kHighlightRepositoryTag, QStringLiteral("highlight migration parse failed: ") + QString::fromUtf8(error.what()));
            co_return;
        }
        for (const Book &book : books) {
            for (const Highlight &h : book.highlights) {
                pairs.emplace_back(book.id, h);
            }
        }
        if (!books.isEmpty()) {
            try {
                co_await storage.keepCopy(kMigrationBackupFile);
            } catch (const std::exception &error) {
                morvik::UnifiedLog::error(kHighlightRepositoryTag, QStringLiteral("highlight migration backup could not be written: ")
                                                       + QString::fromUtf8(error.what()));
                co_return;
            }
        }
        struct Counts
        {
            qint64 spHighlights = 0, spNotes = 0, dbHighlights = 0, dbNotes = 0;
        };
        // Rows that already exist are kept as they are: replacing a highlight
        // would delete its notes and AI threads through the cascade. Only the
        // migrated ids are counted, so rows of other origin never block the flag.
        auto write = m_database.run([pairs](SqliteSession &session) {
            QSet<QString> highlightIds;
            QSet<QString> noteIds;
            session.transaction([&] {
                for (const auto &[bookId, h] : pairs) {
                    highlightIds.insert(h.id);
                    insertRow(session, Schema::highlights(), rowOf(bookId, h).toColumns(), InsertMode::OrIgnore);
                    for (const HighlightNote &note : h.notes) {
                        noteIds.insert(migratedNoteId(session, h.id, note, noteIds));
                    }
                }
            });
            Counts counts;
            counts.spHighlights = highlightIds.size();
            counts.spNotes = noteIds.size();
            for (const QString &id : highlightIds) {
                counts.dbHighlights += session.query(QStringLiteral("SELECT 1 FROM highlights WHERE id = ?"), {id}).size();
            }
            for (const QString &id : noteIds) {
                counts.dbNotes += session.query(QStringLiteral("SELECT 1 FROM highlight_notes WHERE id = ?"), {id}).size();
            }
            return counts;
        });
        const Counts counts = co_await std::move(write);
        OrderedJson figures = OrderedJson::object();
        figures["spHighlights"] = counts.spHighlights;
        figures["spNotes"] = counts.spNotes;
        figures["dbHighlights"] = counts.dbHighlights;
        figures["dbNotes"] = counts.dbNotes;
        if (counts.dbHighlights == counts.spHighlights && counts.dbNotes == counts.spNotes) {
            co_await preferences.setString(kMigratedFlagKey, QStringLiteral("1"));
            morvik::UnifiedLog::behavior(QStringLiteral("highlight_migration"), morvik::BehaviorDetails{{}, figures, {}, {}, {}});
        } else {
            morvik::UnifiedLog::behavior(
                QStringLiteral("highlight_migration"),
                morvik::BehaviorDetails{figures, {}, morvik::LogError{QStringLiteral("StateError"), QStringLiteral("count mismatch, migration flag not set")}, {}, {}});
        }
    });
    co_await std::move(step);
}

} // namespace wren
