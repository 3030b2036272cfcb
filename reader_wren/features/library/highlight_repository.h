#pragma once

#include "books_storage.h"
#include "core/database/app_database.h"
#include "models/highlight.h"

#include "platform/clock.h"

#include <QCoro/QCoroTask>
#include <QHash>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace wren {

// One anchor check reported by the reader page.
struct AnchorCheck
{
    QString id;
    bool ok = false;
    QString reason;
};

using HighlightsByBook = std::vector<std::pair<QString, QList<Highlight>>>;

// What one book holds: its highlights made by hand, and the notes on all its highlights.
struct HighlightCounts
{
    qint64 manual = 0;
    qint64 notes = 0;

    friend bool operator==(const HighlightCounts &, const HighlightCounts &) = default;
};

// The only reader and writer of highlights, their notes and AI threads in the
// database. An id names one highlight in the whole library, and within one
// book no two highlights written through upsert share a CFI range; notes and
// threads go with their highlight by cascade. A note id names one note: a
// save never moves another highlight's note, it stores the colliding note
// under a free id of the same shape.
class HighlightRepository
{
public:
    static inline const QString kMigratedFlagKey = QStringLiteral("reader_wren.highlights_migrated_v1");
    // The book list as it was before the migration, beside the list's own file.
    static inline const QString kMigrationBackupFile = QStringLiteral("reader_wren.books.v1.pre_highlight_migration.json");

    explicit HighlightRepository(AppDatabase &database, morvik::Clock &clock = morvik::Clock::system());

    // The process's one repository; made over sharedDatabase() on first use
    // unless one was installed.
    static HighlightRepository &instance();
    static void setInstance(HighlightRepository *repository);

    // Change slots filled by cloud sync; called after the write, never awaited.
    using ChangeSlot = std::function<void(const QString &bookId, const Highlight &highlight)>;
    static inline ChangeSlot onHighlightUpserted;
    static inline ChangeSlot onHighlightRemoved;

    QCoro::Task<QList<Highlight>> loadByBook(QString bookId);
    // Books in the order of their newest highlight, newest first within a book.
    QCoro::Task<HighlightsByBook> loadAllGroupedByBook();
    QCoro::Task<std::optional<Highlight>> loadById(QString id);
    QCoro::Task<std::optional<Highlight>> findSameSelectionRow(QString bookId, QString cfiRange, QString id);

    // A highlight as one read found it (nullopt: no row with the id), to
    // write over it only while it still is so.
    struct Snapshot
    {
        QString id;
        std::optional<Highlight> highlight;
        qint64 readAtMs = 0;
    };
    QCoro::Task<Snapshot> snapshot(QString id);
    // upsertSilent and the removal of the snapshot's row, each done in one
    // database step only while that row is still as the snapshot found it;
    // nullopt or false, with nothing written, when it changed meanwhile. The
    // upsert answers the highlight as stored (a note may have taken a free id).
    QCoro::Task<std::optional<Highlight>> upsertSilentIfUnchanged(Snapshot snapshot, QString bookId, Highlight highlight);
    QCoro::Task<bool> removeSilentIfUnchanged(Snapshot snapshot);

    QCoro::Task<> upsertSilent(QString bookId, Highlight highlight);
    QCoro::Task<> upsert(QString bookId, Highlight highlight);
    // `key` is a highlight id or a CFI range.
    QCoro::Task<> remove(QString bookId, QString key);
    QCoro::Task<> removeSilent(QString bookId, QString key);
    QCoro::Task<QList<Highlight>> removeByBook(QString bookId);
    QCoro::Task<qint64> countNotes();
    // By book id, counted by the database: no highlight or note is read.
    QCoro::Task<QHash<QString, HighlightCounts>> countByBook();

    QCoro::Task<> recordAnchorChecks(QString bookId, std::vector<AnchorCheck> checks);

    // Moves the highlights that older versions kept in the book list into the
    // database, once; runs as one step of the book list's chain.
    QCoro::Task<> ensureMigratedFromPrefs(BooksStorage &storage = BooksStorage::instance());

private:
    // upsertSilent; the highlight as stored (a note may have taken a free id).
    QCoro::Task<Highlight> store(QString bookId, Highlight highlight);

    AppDatabase &m_database;
    morvik::Clock &m_clock;
    // Highlight id → when a check for it was last accepted (epoch ms).
    QHash<QString, qint64> m_recentChecks;
};

} // namespace wren
