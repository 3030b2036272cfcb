#include "highlight_repository.h"

#include "change_slot.h"
#include "highlight_rows.h"

#include "core/json_fields.h"
#include "log/unified_log.h"
#include "models/book.h"

#include <QElapsedTimer>
#include <QSet>

#include <memory>

namespace wren {

using morvik::OrderedJson;
using morvik::toStd;

namespace {

const QString kLogTag = QStringLiteral("HighlightRepository");
constexpr qint64 kRecheckWindowMs = 5000;
HighlightRepository *g_instance = nullptr;

// Reads highlights matching `where` with their notes and threads: three
// queries, each row read once, by column position, and each highlight made in
// the list it ends in. With `byBook` the lists are the books', in the order of
// their newest highlight; otherwise there is one list, keyed by an empty id.
HighlightsByBook loadWhere(SqliteSession &session, const QString &where, const std::vector<SqlValue> &params, qint64 nowMs,
                           bool byBook, const QString &limit = {})
{
    HighlightsByBook groups;
    QHash<QString, qsizetype> groupOf;
    QHash<QString, qsizetype> sizes;
    if (byBook) {
        // Counted first, so that each book's list is made at its size once.
        session.forEachRow(QStringLiteral("SELECT book_id, count(*) FROM highlights WHERE %1 GROUP BY book_id").arg(where), params,
                           [&](const SqlRow &row) { sizes.insert(row.text(0), row.integer(1)); });
    } else {
        groups.emplace_back(QString(), QList<Highlight>());
    }
    // Where each highlight is: its list and its place in it.
    QHash<QString, std::pair<qsizetype, qsizetype>> positions;
    // Chapter title, type, colour, anchor state, book id and origin repeat across rows.
    const std::vector<int> repeated{0, 2, 3, 6, 12, 14};
    session.forEachRow(
        QStringLiteral("SELECT %1 FROM highlights WHERE %2 ORDER BY created_at_ms DESC, rowid DESC%3")
            .arg(Schema::highlights().columnList(), where, limit),
        params,
        [&](const SqlRow &row) {
            Highlight h = highlightOf(HighlightRow::map(row));
            qsizetype group = 0;
            if (byBook) {
                auto found = groupOf.constFind(h.bookId);
                if (found == groupOf.constEnd()) {
                    found = groupOf.insert(h.bookId, qsizetype(groups.size()));
                    groups.emplace_back(h.bookId, QList<Highlight>());
                    groups.back().second.reserve(sizes.value(h.bookId));
                }
                group = *found;
            }
            QList<Highlight> &list = groups[std::size_t(group)].second;
            positions.insert(h.id, {group, list.size()});
            list.append(std::move(h));
        },
        repeated);
    if (positions.isEmpty()) {
        return byBook ? HighlightsByBook() : groups;
    }
    // Notes and threads of exactly these highlights, without a bound variable
    // per id (a library can hold more ids than SQLite allows variables); all
    // of them when every highlight was read.
    QString owners;
    std::vector<SqlValue> ownerParams;
    if (!limit.isEmpty()) {
        owners = QStringLiteral(" WHERE highlight_id = ?");
        ownerParams = {positions.constBegin().key()};
    } else if (where != QLatin1String("1")) {
        owners = QStringLiteral(" WHERE highlight_id IN (SELECT id FROM highlights WHERE %1)").arg(where);
        ownerParams = params;
    }
    const auto owner = [&](const QString &highlightId) -> Highlight * {
        const auto found = positions.constFind(highlightId);
        return found == positions.constEnd() ? nullptr : &groups[std::size_t(found->first)].second[found->second];
    };
    session.forEachRow(QStringLiteral("SELECT %1 FROM highlight_notes%2 ORDER BY created_at_ms ASC, rowid ASC")
                           .arg(Schema::highlightNotes().columnList(), owners),
                       ownerParams, [&](const SqlRow &row) {
                           const HighlightNoteRow note = HighlightNoteRow::map(row);
                           if (Highlight *h = owner(note.highlightId)) {
                               h->notes.append(noteOf(note));
                           }
                       });
    session.forEachRow(QStringLiteral("SELECT %1 FROM highlight_ai_threads%2 ORDER BY created_at_ms ASC, rowid ASC")
                           .arg(Schema::highlightAiThreads().columnList(), owners),
                       ownerParams, [&](const SqlRow &row) {
                           const HighlightAiThreadRow thread = HighlightAiThreadRow::map(row);
                           if (Highlight *h = owner(thread.highlightId)) {
                               h->aiThreads.append(threadOf(thread, nowMs));
                           }
                       });
    return groups;
}

QList<Highlight> loadList(SqliteSession &session, const QString &where, const std::vector<SqlValue> &params, qint64 nowMs,
                          const QString &limit = {})
{
    return loadWhere(session, where, params, nowMs, false, limit).front().second;
}

std::optional<Highlight> loadFirst(SqliteSession &session, const QString &where, const std::vector<SqlValue> &params, qint64 nowMs)
{
    const QList<Highlight> found = loadList(session, where, params, nowMs, QStringLiteral(" LIMIT 1"));
    return found.isEmpty() ? std::nullopt : std::optional<Highlight>(found.front());
}

// An id names one highlight in the whole library: saving it replaces the row
// with that id whichever book held it, and the plain insert fails the save
// rather than let a row that is still in the way swallow it.
void writeHighlight(SqliteSession &session, const QString &bookId, const Highlight &h)
{
    session.execute(QStringLiteral("DELETE FROM highlights WHERE id = ? OR (book_id = ? AND cfi_range = ?)"),
                    {h.id, bookId, h.cfiRange});
    insertRow(session, Schema::highlights(), rowOf(bookId, h).toColumns(), InsertMode::Plain);
    for (const HighlightNote &note : h.notes) {
        insertRow(session, Schema::highlightNotes(), rowOf(h.id, note).toColumns(), InsertMode::OrReplace);
    }
    for (const AiThread &thread : h.aiThreads) {
        insertRow(session, Schema::highlightAiThreads(), rowOf(h.id, thread).toColumns(), InsertMode::OrReplace);
    }
}

} // namespace

HighlightRepository::HighlightRepository(AppDatabase &database, morvik::Clock &clock)
    : m_database(database)
    , m_clock(clock)
{
}

HighlightRepository &HighlightRepository::instance()
{
    if (!g_instance) {
        static HighlightRepository shared(sharedDatabase());
        g_instance = &shared;
    }
    return *g_instance;
}

void HighlightRepository::setInstance(HighlightRepository *repository)
{
    g_instance = repository;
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
        return loadWhere(session, QStringLiteral("1"), {}, nowMs, true);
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

QCoro::Task<> HighlightRepository::upsertSilent(QString bookId, Highlight highlight)
{
    auto task = m_database.run([bookId, highlight](SqliteSession &session) {
        session.transaction([&] { writeHighlight(session, bookId, highlight); });
    });
    co_await std::move(task);
}

QCoro::Task<> HighlightRepository::upsert(QString bookId, Highlight highlight)
{
    co_await upsertSilent(bookId, highlight);
    callChangeSlot(kLogTag, onHighlightUpserted, bookId, highlight);
    OrderedJson input = OrderedJson::object();
    input["bookId"] = toStd(bookId);
    input["id"] = toStd(highlight.id);
    input["notes"] = highlight.notes.size();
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
    callChangeSlot(kLogTag, onHighlightRemoved, bookId, *found);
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
    QList<Highlight> removed = co_await loadByBook(bookId);
    auto task = m_database.run([bookId](SqliteSession &session) {
        session.execute(QStringLiteral("DELETE FROM highlights WHERE book_id = ?"), {bookId});
    });
    co_await std::move(task);
    co_return removed;
}

QCoro::Task<qint64> HighlightRepository::countNotes()
{
    auto task = m_database.run([](SqliteSession &session) {
        const SqlValue count = session.scalar(QStringLiteral("SELECT count(*) FROM highlight_notes"));
        return std::holds_alternative<qint64>(count) ? std::get<qint64>(count) : qint64(0);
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
            morvik::UnifiedLog::error(kLogTag, QStringLiteral("highlight migration parse failed: ") + QString::fromUtf8(error.what()));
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
                morvik::UnifiedLog::error(kLogTag, QStringLiteral("highlight migration backup could not be written: ")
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
                        noteIds.insert(note.id);
                        insertRow(session, Schema::highlightNotes(), rowOf(h.id, note).toColumns(), InsertMode::OrIgnore);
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
