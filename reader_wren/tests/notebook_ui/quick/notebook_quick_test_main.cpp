// Runs the Qt Quick tests of the notebook, statistics and reading-trail
// screens against the real QML modules, on the shell's test services with a
// library that also has its reading sessions and activity log.

#include "quick_test_setup.h"

#include "core/database/database_rows.h"
#include "core/day_key.h"
#include "features/activities/user_activity_repository.h"
#include "features/library/book_importer.h"
#include "features/stats/reading_stats_repository.h"
#include "ui/book_variant.h"

#include <QtQml/qqmlextensionplugin.h>

// With statically linked QML modules nothing else refers to these plugin classes. Without the
// macros the linker could drop them, and the imports in the QML tests would fail.
Q_IMPORT_QML_PLUGIN(Morvik_UiPlugin)
Q_IMPORT_QML_PLUGIN(Wrenly_UiPlugin)
Q_IMPORT_QML_PLUGIN(Wrenly_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Wrenly_NotebookPlugin)

using namespace wren;

// Lets the QML tests seed the database and read it back, so they can compare what a screen shows
// with what was stored. While it lives, its own library services replace those of the shell as the
// global instance.
class TestSupport : public QObject
{
    Q_OBJECT

public:
    explicit TestSupport(ShellTestServices &services)
        : m_services(services)
        , m_stats(*services.librarySandbox.database, services.librarySandbox.clock)
        , m_activities(*services.librarySandbox.database, services.librarySandbox.clock)
    {
        // The context is a copy that uses the same sandbox database, extended with the session and
        // activity repositories owned by this object.
        LibraryContext context = services.librarySandbox.context();
        context.stats = &m_stats;
        context.activities = &m_activities;
        m_library = std::make_unique<LibraryServices>(context);
        m_library->setReaderOpener([this](ReaderRequest request) -> QCoro::Task<> {
            m_opened.append(request.book.title);
            co_return;
        });
        // Installed last, once the opener is in place, so the screens find complete services.
        LibraryServices::setInstance(m_library.get());
    }
    // Puts the shell's library back before m_library is destroyed, as the members go only after
    // this body has run. The global instance never points to a dead object.
    ~TestSupport() override { LibraryServices::setInstance(m_services.library.get()); }

    // Imports a book and marks it: a highlight with a note, a plain one and a
    // chapter thought, newest last. Gives the stored book as QML receives it.
    Q_INVOKABLE QVariantMap markBook(const QString &title)
    {
        const QString path = m_services.librarySandbox.sourcePath(title + QStringLiteral(".epub"));
        testing::writeEpub(path, testing::packageXml(title, QStringLiteral("作者"), {}));
        BookRepository repository(m_library->context());
        BookImporter importer(repository);
        // Goes through the real importer, which determines the book's id; the highlights below
        // must use that id.
        const Book book = QCoro::waitFor(importer.importBook(path));
        const QDateTime now = m_services.librarySandbox.clock.now();
        // Id suffix, origin and note text; an empty text means that the highlight gets no note.
        const QList<std::tuple<QString, HighlightOrigin, QString>> marks{
            {QStringLiteral("noted"), HighlightOrigin::manual, QStringLiteral("旧想法")},
            {QStringLiteral("plain"), HighlightOrigin::manual, QString()},
            {QStringLiteral("thought"), HighlightOrigin::chapter, QStringLiteral("本章感想")}};
        int hoursAgo = 3;
        for (const auto &[id, origin, note] : marks) {
            Highlight highlight;
            // The title as prefix keeps the ids apart when several books are marked.
            highlight.id = title + id;
            highlight.bookId = book.id;
            // Gives the steps 6, 4 and 2 for the three marks; even steps address elements in an
            // EPUB CFI. The value is read before the line for createdAt lowers hoursAgo.
            highlight.cfiRange = QStringLiteral("epubcfi(/6/4!/4/%1)").arg(2 * hoursAgo);
            highlight.text = origin == HighlightOrigin::chapter ? QString() : QStringLiteral("原文・") + id;
            highlight.chapterTitle = QStringLiteral("第一章");
            highlight.origin = origin;
            // Counts down after use: the marks are 3, 2 and 1 hours old, so the last one is the
            // newest.
            highlight.createdAt = now.addSecs(-3600 * hoursAgo--);
            if (!note.isEmpty()) {
                highlight.notes.append(HighlightNote{title + id + QStringLiteral("-note"), note, highlight.createdAt, std::nullopt});
            }
            QCoro::waitFor(repository.addHighlight(book.id, highlight));
        }
        // The book is loaded again because the copy returned by the importer predates the
        // highlights.
        return bookToVariant(stored(book.id));
    }

    // Reading sessions of 20 to 80 minutes on each of the last `days` days.
    Q_INVOKABLE void addSessions(int days)
    {
        // Uses the sandbox clock rather than the system's, so the sessions fall on the days the
        // screens count back from.
        const QDate today = m_services.librarySandbox.clock.now().date();
        for (int daysAgo = 0; daysAgo < days; ++daysAgo) {
            const QDate day = today.addDays(-daysAgo);
            const qint64 start = QDateTime(day, QTime(7, 0)).toMSecsSinceEpoch();
            // The remainder lies between 0 and 60, giving 20 to 80 minutes. Today gets 20,
            // yesterday 33, and five days ago 65 % 61 = 4, so 24.
            const qint64 seconds = 60 * (20 + (daysAgo * 13) % 61);
            ReadingSessionsCompanion row;
            // The counter belongs to the object, so a second call doesn't reuse the ids of the
            // first.
            row.id = QStringLiteral("quick-%1").arg(++m_sessions);
            row.bookId = QStringLiteral("shelved");
            row.bookTitle = QStringLiteral("书");
            row.date = dayKey(day);
            row.startMs = start;
            row.endMs = start + seconds * 1000;
            row.durationSeconds = seconds;
            QCoro::waitFor(m_services.librarySandbox.database->insert(row));
        }
    }

    // Reads from the database and not from the screen; the notes of all highlights are joined in
    // stored order.
    Q_INVOKABLE QStringList storedNotes(const QString &bookId)
    {
        QStringList notes;
        for (const Highlight &highlight : stored(bookId).highlights) {
            for (const HighlightNote &note : highlight.notes) {
                notes.append(note.content);
            }
        }
        return notes;
    }
    Q_INVOKABLE int storedHighlights(const QString &bookId) { return int(stored(bookId).highlights.size()); }
    // The goal comes from the shell's settings, which the screens share, not from the library
    // database.
    Q_INVOKABLE int goalMinutes() const { return int(m_services.settings->state().dailyGoalMinutes); }
    Q_INVOKABLE QStringList openedBooks() const { return m_opened; }

private:
    // An unknown id gives an empty Book, so the callers return no notes and a count of 0 instead
    // of failing.
    Book stored(const QString &bookId)
    {
        BookRepository repository(m_library->context());
        for (const Book &book : QCoro::waitFor(repository.loadBooks())) {
            if (book.id == bookId) {
                return book;
            }
        }
        return {};
    }

    ShellTestServices &m_services;
    ReadingStatsRepository m_stats;
    UserActivityRepository m_activities;
    // Declared after the two repositories its context points to, so it is destroyed before them.
    std::unique_ptr<LibraryServices> m_library;
    QStringList m_opened;
    int m_sessions = 0;
};

int main(int argc, char **argv)
{
    // The lambda is the factory for the support object, which keeps a reference to the services;
    // they have to outlive it.
    return runQuickTests(argc, argv, "reader_wren_notebook_quick_tests",
                         [](ShellTestServices &services) { return std::make_unique<TestSupport>(services); });
}

#include "notebook_quick_test_main.moc"
