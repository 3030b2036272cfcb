/*
 * Runs AppDatabase against real SQLite files and checks its schema, its upgrades to version 4, its
 * writes and the way it delivers answers. The database opens its file only when a statement runs,
 * so a test first prepares the file, then calls touch() or an insert, and then looks at the
 * result. That look goes through rawQuery and rawInteger, which take the file path and not the
 * database object, so what is checked is what was stored. The old files come from writeOldFile(),
 * which builds versions 1 to 3.
 */
#include "test_registry.h"

#include "data_test_support.h"

#include <QFile>
#include <QThread>

using namespace wren;
using namespace wren::testing;

namespace {

// The schema of the file as SQLite reports it: one line per column, foreign key and index.
QStringList describeSchema(const QString &file)
{
    // The order of the lines matters because the caller compares the whole list: tables in the
    // order named here, columns before foreign keys within a table, and the indexes last.
    QStringList lines;
    for (const QString &table : {QStringLiteral("reading_sessions"), QStringLiteral("user_activities"),
                                 QStringLiteral("highlights"), QStringLiteral("highlight_notes"),
                                 QStringLiteral("highlight_ai_threads")}) {
        for (const SqlRow &row : rawQuery(file, QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
            // The default is the SQL text as declared, quotes included, so the type column of
            // highlights reads "highlights.type TEXT NOT NULL DEFAULT 'wavy'". A nullable column
            // without a default ends after its type.
            lines.append(QStringLiteral("%1.%2 %3%4%5%6")
                             .arg(table, row.text(QStringLiteral("name")), row.text(QStringLiteral("type")),
                                  row.integer(QStringLiteral("notnull")) ? QStringLiteral(" NOT NULL") : QString(),
                                  row.isNull(QStringLiteral("dflt_value"))
                                      ? QString()
                                      : QStringLiteral(" DEFAULT ") + row.text(QStringLiteral("dflt_value")),
                                  row.integer(QStringLiteral("pk")) ? QStringLiteral(" PK") : QString()));
        }
        // A table without foreign keys gives no rows here and so adds no lines.
        for (const SqlRow &row : rawQuery(file, QStringLiteral("PRAGMA foreign_key_list(%1)").arg(table))) {
            lines.append(QStringLiteral("%1.%2 -> %3(%4) ON DELETE %5")
                             .arg(table, row.text(QStringLiteral("from")), row.text(QStringLiteral("table")),
                                  row.text(QStringLiteral("to")), row.text(QStringLiteral("on_delete"))));
        }
    }
    // SQLite makes its own indexes for the TEXT primary keys and stores no SQL for them, so the
    // NULL test leaves just the declared ones. Ordering by rowid lists them as they were created.
    for (const SqlRow &row :
         rawQuery(file, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY rowid"))) {
        lines.append(row.text(QStringLiteral("sql")));
    }
    return lines;
}

// Gives the CREATE statement SQLite holds for a table, or an empty string when the table does not
// exist, which the callers use as their test for absence. The name goes into the SQL unescaped, so
// it must not contain a quote.
QString tableSql(const QString &file, const QString &table)
{
    const SqlRows rows = rawQuery(
        file, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '%1'").arg(table));
    return rows.empty() ? QString() : rows.front().text(QStringLiteral("sql"));
}

// The file as an earlier release left it at `version`.
void writeOldFile(const QString &file, int version)
{
    // Tables taken from Schema follow its current definition. A change to one of them there also
    // changes these old files, and then the old form has to be spelled out here, as it is for
    // highlights.
    rawExec(file, Schema::readingSessions().createStatement());
    // No column names are given, so the values must follow the table's column order. The closing 3
    // is pages_turned, by which the upgrade test finds the row again.
    rawExec(file, QStringLiteral("INSERT INTO reading_sessions VALUES ('rs_1', 'b1', '书', '2024-03-09', 1, 2, 60, NULL, NULL, NULL, NULL, 3)"));
    // The steps add up: a version 3 file also holds what versions 1 and 2 had.
    if (version >= 2) {
        rawExec(file, Schema::userActivities().createStatement());
        rawExec(file, QStringLiteral("INSERT INTO user_activities VALUES ('act_1', 'book_added', 'b1', '书', '2024-03-09', 1, 's', NULL)"));
    }
    if (version >= 3) {
        // Written out by hand because the current definition has an origin column that version 3
        // lacked. With Schema::highlights() here the upgrade would have no column to add.
        rawExec(file, QStringLiteral(
                          "CREATE TABLE highlights (chapter_title TEXT NOT NULL, percentage REAL NOT NULL, "
                          "type TEXT NOT NULL DEFAULT 'wavy', color TEXT NOT NULL DEFAULT 'red', created_at_ms INTEGER NOT NULL, "
                          "updated_at_ms INTEGER NULL, anchor_status TEXT NOT NULL DEFAULT 'ok', error_count INTEGER NOT NULL DEFAULT 0, "
                          "prefix TEXT NULL, suffix TEXT NULL, text_payload TEXT NOT NULL, cfi_range TEXT NOT NULL, "
                          "book_id TEXT NOT NULL, id TEXT NOT NULL, PRIMARY KEY (id));"));
        rawExec(file, Schema::highlightNotes().createStatement());
        // The values differ from the column defaults (straight for wavy, blue for red, suspect for
        // ok), so a row rebuilt from defaults would not pass for a kept one.
        rawExec(file, QStringLiteral("INSERT INTO highlights VALUES ('第一章', 0.5, 'straight', 'blue', 10, 11, 'suspect', 1, 'p', 's', '正文', 'cfi-1', 'b1', 'hl-1')"));
        rawExec(file, QStringLiteral("INSERT INTO highlight_notes VALUES ('留着', 12, NULL, 'hl-1', 'note-1')"));
        // This note names a highlight that does not exist. It can be inserted only while foreign
        // keys are not enforced, and the upgrade is expected to delete it.
        rawExec(file, QStringLiteral("INSERT INTO highlight_notes VALUES ('孤儿', 13, NULL, 'hl-gone', 'note-2')"));
    }
    // user_version is the number SQLite keeps in the file for the application; the upgrade starts
    // from it.
    rawExec(file, QStringLiteral("PRAGMA user_version = %1;").arg(version));
}

// Any statement; it makes the database open its file.
QString touch(AppDatabase &database)
{
    // The database is passed as an argument and not captured, because a coroutine lambda's
    // captures live in the lambda object, which may be gone when the coroutine resumes. The result
    // is empty when the statement succeeds and the error text when opening or running fails.
    return errorOf([](AppDatabase &db) -> QCoro::Task<> {
        auto task = db.run([](SqliteSession &session) { session.scalar(QStringLiteral("SELECT 1")); });
        co_await std::move(task);
    }(database));
}

} // namespace

class AppDatabaseTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void newFileHasTheFullSchemaAtVersion4()
    {
        // Declared before the database so that it is destroyed after it, and the file's directory
        // outlives the object using it.
        DataSandbox sandbox;
        auto database = sandbox.openDatabase();
        // openDatabase() only makes the object. The touch() below is what creates the file and its
        // schema.
        QVERIFY2(!QFile::exists(sandbox.databaseFile()), "the file must not exist before the first statement");
        QVERIFY(!database->wasOpened());
        QCOMPARE(touch(*database), QString());

        const QString file = sandbox.databaseFile();
        QCOMPARE(rawInteger(file, QStringLiteral("PRAGMA user_version")), 4);
        // A missing NOT NULL marks a column that may be null. The origin column stands last in
        // highlights, after id, which is also where adding a column to an existing table puts it,
        // so new and upgraded files agree on the order.
        const QStringList expected{
            QStringLiteral("reading_sessions.id TEXT NOT NULL PK"),
            QStringLiteral("reading_sessions.book_id TEXT NOT NULL"),
            QStringLiteral("reading_sessions.book_title TEXT NOT NULL"),
            QStringLiteral("reading_sessions.date TEXT NOT NULL"),
            QStringLiteral("reading_sessions.start_ms INTEGER NOT NULL"),
            QStringLiteral("reading_sessions.end_ms INTEGER NOT NULL"),
            QStringLiteral("reading_sessions.duration_seconds INTEGER NOT NULL"),
            QStringLiteral("reading_sessions.start_cfi TEXT"),
            QStringLiteral("reading_sessions.end_cfi TEXT"),
            QStringLiteral("reading_sessions.start_percentage REAL"),
            QStringLiteral("reading_sessions.end_percentage REAL"),
            QStringLiteral("reading_sessions.pages_turned INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("user_activities.id TEXT NOT NULL PK"),
            QStringLiteral("user_activities.type TEXT NOT NULL"),
            QStringLiteral("user_activities.book_id TEXT"),
            QStringLiteral("user_activities.book_title TEXT"),
            QStringLiteral("user_activities.date TEXT NOT NULL"),
            QStringLiteral("user_activities.timestamp_ms INTEGER NOT NULL"),
            QStringLiteral("user_activities.summary TEXT NOT NULL"),
            QStringLiteral("user_activities.payload_json TEXT"),
            QStringLiteral("highlights.chapter_title TEXT NOT NULL"),
            QStringLiteral("highlights.percentage REAL NOT NULL"),
            QStringLiteral("highlights.type TEXT NOT NULL DEFAULT 'wavy'"),
            QStringLiteral("highlights.color TEXT NOT NULL DEFAULT 'red'"),
            QStringLiteral("highlights.created_at_ms INTEGER NOT NULL"),
            QStringLiteral("highlights.updated_at_ms INTEGER"),
            QStringLiteral("highlights.anchor_status TEXT NOT NULL DEFAULT 'ok'"),
            QStringLiteral("highlights.error_count INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("highlights.prefix TEXT"),
            QStringLiteral("highlights.suffix TEXT"),
            QStringLiteral("highlights.text_payload TEXT NOT NULL"),
            QStringLiteral("highlights.cfi_range TEXT NOT NULL"),
            QStringLiteral("highlights.book_id TEXT NOT NULL"),
            QStringLiteral("highlights.id TEXT NOT NULL PK"),
            QStringLiteral("highlights.origin TEXT NOT NULL DEFAULT 'manual'"),
            QStringLiteral("highlight_notes.content TEXT NOT NULL"),
            QStringLiteral("highlight_notes.created_at_ms INTEGER NOT NULL"),
            QStringLiteral("highlight_notes.updated_at_ms INTEGER"),
            QStringLiteral("highlight_notes.highlight_id TEXT NOT NULL"),
            QStringLiteral("highlight_notes.id TEXT NOT NULL PK"),
            QStringLiteral("highlight_notes.highlight_id -> highlights(id) ON DELETE CASCADE"),
            QStringLiteral("highlight_ai_threads.id TEXT NOT NULL PK"),
            QStringLiteral("highlight_ai_threads.highlight_id TEXT NOT NULL"),
            QStringLiteral("highlight_ai_threads.created_at_ms INTEGER NOT NULL"),
            QStringLiteral("highlight_ai_threads.updated_at_ms INTEGER"),
            QStringLiteral("highlight_ai_threads.model TEXT"),
            QStringLiteral("highlight_ai_threads.status TEXT NOT NULL DEFAULT 'complete'"),
            QStringLiteral("highlight_ai_threads.messages_json TEXT NOT NULL"),
            QStringLiteral("highlight_ai_threads.highlight_id -> highlights(id) ON DELETE CASCADE"),
            QStringLiteral("CREATE INDEX idx_reading_sessions_date ON reading_sessions (date)"),
            QStringLiteral("CREATE INDEX idx_reading_sessions_book ON reading_sessions (book_id)"),
            QStringLiteral("CREATE INDEX idx_activities_date ON user_activities (date)"),
            QStringLiteral("CREATE INDEX idx_activities_type ON user_activities (type)"),
            QStringLiteral("CREATE INDEX idx_activities_book ON user_activities (book_id)"),
            QStringLiteral("CREATE INDEX idx_highlights_book ON highlights (book_id)"),
            QStringLiteral("CREATE INDEX idx_highlight_notes_hl ON highlight_notes (highlight_id)"),
            QStringLiteral("CREATE INDEX idx_highlight_ai_threads_hl ON highlight_ai_threads (highlight_id)"),
        };
        QCOMPARE(describeSchema(file), expected);
        // The list above covers five tables and eight indexes, which makes 13. A new table or
        // index has to be added to both checks, and a new table to describeSchema() as well.
        QCOMPARE(Schema::allSchemaEntities().size(), 13);
    }

    // Qt Test runs olderFilesUpgrade() once per row, with the row's version fetched by name.
    void olderFilesUpgrade_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("1") << 1;
        QTest::newRow("2") << 2;
        QTest::newRow("3") << 3;
    }

    void olderFilesUpgrade()
    {
        QFETCH(int, version);
        DataSandbox sandbox;
        const QString file = sandbox.databaseFile();
        writeOldFile(file, version);
        // Counted before the database opens the file, because the upgrade is expected to leave the
        // set of declared indexes as it was. A new file gets all eight, an upgraded one keeps just
        // those it had.
        const qint64 indexesBefore = rawInteger(file, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"));

        auto database = sandbox.openDatabase();
        QCOMPARE(touch(*database), QString());

        QCOMPARE(rawInteger(file, QStringLiteral("PRAGMA user_version")), 4);
        // This row is in the file from version 1 on, so it must survive whichever version the
        // upgrade starts from.
        QCOMPARE(rawInteger(file, QStringLiteral("SELECT count(*) FROM reading_sessions WHERE pages_turned = 3")), 1);
        QCOMPARE(rawInteger(file, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")),
                 indexesBefore);
        // Starting from version 1, four of the five tables have to be created on the way; from
        // version 3 only highlight_ai_threads is new.
        for (const TableSpec *table : Schema::tables()) {
            QVERIFY2(!tableSql(file, table->name).isEmpty(), qPrintable(table->name));
        }
        const SqlRows highlightColumns = rawQuery(file, QStringLiteral("PRAGMA table_info(highlights)"));
        // The column is last whether the table was altered (from version 3) or created by the
        // upgrade (from versions 1 and 2).
        QCOMPARE(highlightColumns.back().text(QStringLiteral("name")), QStringLiteral("origin"));
        // Only a version 3 file holds highlights to carry over.
        if (version == 3) {
            const SqlRows rows = rawQuery(file, QStringLiteral("SELECT ") + Schema::highlights().columnList() + QStringLiteral(" FROM highlights"));
            QCOMPARE(rows.size(), std::size_t(1));
            const HighlightRow row = HighlightRow::map(rows.front());
            // The old row had no origin, so it takes the default of the added column, while the
            // values below are those written at version 3.
            QCOMPARE(row.origin, QStringLiteral("manual"));
            QCOMPARE(row.anchorStatus, QStringLiteral("suspect"));
            QCOMPARE(row.color, QStringLiteral("blue"));
            QCOMPARE(row.updatedAtMs, std::optional<qint64>(11));
            // Two notes were written. One in total and one with id note-1 together show that the
            // orphan went and the attached note stayed.
            QCOMPARE(rawInteger(file, QStringLiteral("SELECT count(*) FROM highlight_notes")), 1);
            QCOMPARE(rawInteger(file, QStringLiteral("SELECT count(*) FROM highlight_notes WHERE id = 'note-1'")), 1);
        } else {
            // Versions 1 and 2 had no highlights table, so the upgrade creates it empty.
            QCOMPARE(rawInteger(file, QStringLiteral("SELECT count(*) FROM highlights")), 0);
        }
    }

    // An upgrade that fails after the new column was added must not leave a
    // file that can never be opened again (the column would exist at version 3).
    void upgradeInterruptedHalfWayReopens()
    {
        DataSandbox sandbox;
        const QString file = sandbox.databaseFile();
        writeOldFile(file, 3);
        // The last upgrade statement deletes the orphan note; this makes it fail.
        rawExec(file, QStringLiteral("CREATE TRIGGER interrupt BEFORE DELETE ON highlight_notes "
                                     "BEGIN SELECT RAISE(ABORT, 'power cut'); END;"));
        {
            // The inner block closes this database before the file is examined and opened again by
            // another object.
            auto database = sandbox.openDatabase();
            const QString error = touch(*database);
            QVERIFY2(error.contains(QStringLiteral("power cut")), qPrintable(error));
            QVERIFY2(!touch(*database).isNull(), "a failed opening is not retried");
        }
        // By the time the delete fails, the column has been added. The old version number, the
        // missing column and the missing threads table show that the whole upgrade was rolled back
        // as one transaction.
        QCOMPARE(rawInteger(file, QStringLiteral("PRAGMA user_version")), 3);
        QVERIFY(!tableSql(file, QStringLiteral("highlights")).contains(QStringLiteral("origin")));
        QVERIFY(tableSql(file, QStringLiteral("highlight_ai_threads")).isEmpty());

        rawExec(file, QStringLiteral("DROP TRIGGER interrupt"));
        // A new object starts again from version 3. Had the column survived the failure, adding it
        // a second time would be a duplicate column error.
        auto reopened = sandbox.openDatabase();
        QCOMPARE(touch(*reopened), QString());
        QCOMPARE(rawInteger(file, QStringLiteral("PRAGMA user_version")), 4);
        QCOMPARE(rawInteger(file, QStringLiteral("SELECT count(*) FROM highlights WHERE origin = 'manual'")), 1);
    }

    void fileFromNewerAppIsRefusedAndKept()
    {
        DataSandbox sandbox;
        const QString file = sandbox.databaseFile();
        rawExec(file, Schema::readingSessions().createStatement() + QStringLiteral("PRAGMA user_version = 7;"));
        auto database = sandbox.openDatabase();
        const QString error = touch(*database);
        QVERIFY2(error.contains(QStringLiteral("更新版本")), qPrintable(error));
        // Asking again gives the same message, and the version below is still 7, so the refusal
        // does not alter the file's stamp.
        QCOMPARE(touch(*database), error);
        QCOMPARE(rawInteger(file, QStringLiteral("PRAGMA user_version")), 7);
    }

    void defaultsCascadeAndValueSets()
    {
        DataSandbox sandbox;
        auto database = sandbox.openDatabase();
        // Only the columns without a default are filled in. type, color, anchorStatus, errorCount
        // and origin stay unset, so that the values read back further down come from the schema.
        HighlightsCompanion highlight;
        highlight.chapterTitle = QStringLiteral("章");
        highlight.percentage = 0.25;
        highlight.createdAtMs = 5;
        highlight.textPayload = QStringLiteral("字");
        highlight.cfiRange = QStringLiteral("cfi");
        highlight.bookId = QStringLiteral("b");
        highlight.id = QStringLiteral("hl-5");
        QCOMPARE(errorOf(database->insert(highlight)), QString());
        // The highlight has to be stored first, because the note and the thread refer to hl-5 and
        // foreign keys are enforced. The braces follow the column order of the table: content,
        // created, updated, highlight id, id.
        QCOMPARE(errorOf(database->insert(HighlightNotesCompanion{QStringLiteral("想法"), 6, std::nullopt,
                                                                  QStringLiteral("hl-5"), QStringLiteral("note-6")})),
                 QString());
        HighlightAiThreadsCompanion thread;
        thread.id = QStringLiteral("ait-7");
        thread.highlightId = QStringLiteral("hl-5");
        thread.createdAtMs = 7;
        thread.messagesJson = QStringLiteral("[]");
        QCOMPARE(errorOf(database->insert(thread)), QString());
        // pagesTurned is left out and must come back as 0.
        ReadingSessionsCompanion session;
        session.id = QStringLiteral("rs");
        session.bookId = QStringLiteral("b");
        session.bookTitle = QStringLiteral("书");
        session.date = QStringLiteral("2024-03-09");
        session.startMs = 1;
        session.endMs = 2;
        session.durationSeconds = 3;
        QCOMPARE(errorOf(database->insert(session)), QString());

        const QString file = sandbox.databaseFile();
        const HighlightRow stored = HighlightRow::map(rawQuery(file, QStringLiteral("SELECT ") + Schema::highlights().columnList() + QStringLiteral(" FROM highlights")).front());
        QCOMPARE(stored.type, QStringLiteral("wavy"));
        QCOMPARE(stored.color, QStringLiteral("red"));
        QCOMPARE(stored.anchorStatus, QStringLiteral("ok"));
        QCOMPARE(stored.errorCount, 0);
        QCOMPARE(stored.origin, QStringLiteral("manual"));
        QCOMPARE(rawInteger(file, QStringLiteral("SELECT pages_turned FROM reading_sessions")), 0);
        QCOMPARE(rawQuery(file, QStringLiteral("SELECT status FROM highlight_ai_threads")).front().text(QStringLiteral("status")),
                 QStringLiteral("complete"));

        // Only the present values of an update are written.
        HighlightsCompanion anchor;
        anchor.anchorStatus = QStringLiteral("broken");
        anchor.errorCount = 3;
        // The column values are captured by value because the work runs on the database's thread,
        // apart from this function's locals.
        auto update = database->run([columns = anchor.toColumns()](SqliteSession &s) {
            return updateRows(s, Schema::highlights(), columns, QStringLiteral("id = ?"), {QStringLiteral("hl-5")});
        });
        // The value is the number of rows changed, here the one highlight with id hl-5.
        QCOMPARE(runToEnd(std::move(update)).value, std::optional<int>(1));
        const HighlightRow updated = HighlightRow::map(rawQuery(file, QStringLiteral("SELECT ") + Schema::highlights().columnList() + QStringLiteral(" FROM highlights")).front());
        QCOMPARE(updated.anchorStatus, QStringLiteral("broken"));
        QCOMPARE(updated.errorCount, 3);
        // The title was not set in the update, so it must equal the one read before. Writing unset
        // fields as null would break this, as the column is NOT NULL.
        QCOMPARE(updated.chapterTitle, stored.chapterTitle);

        // Deleting a highlight takes its notes and threads (foreign keys are on).
        auto removal = database->run([](SqliteSession &s) { s.execute(QStringLiteral("DELETE FROM highlights")); });
        QCOMPARE(errorOf(std::move(removal)), QString());
        // The statement named only highlights. The one note and the one thread stored above went
        // through ON DELETE CASCADE.
        QCOMPARE(rawInteger(file, QStringLiteral("SELECT count(*) FROM highlight_notes")), 0);
        QCOMPARE(rawInteger(file, QStringLiteral("SELECT count(*) FROM highlight_ai_threads")), 0);
    }

    void invalidValueSetWritesNothing()
    {
        DataSandbox sandbox;
        auto database = sandbox.openDatabase();
        // summary is left unset although its column is NOT NULL and has no default, so the insert
        // is refused with an error naming that column.
        UserActivitiesCompanion activity;
        activity.id = QStringLiteral("act_1");
        activity.type = QStringLiteral("book_added");
        activity.date = QStringLiteral("2024-03-09");
        activity.timestampMs = 1;
        const QString error = errorOf(database->insert(activity));
        QVERIFY2(error.contains(QStringLiteral("summary")), qPrintable(error));
        // The refusal comes before the file is opened, which is why wasOpened() is still false.
        QVERIFY2(!database->wasOpened(), "an invalid value set fails before any SQL runs");

        activity.summary = QStringLiteral("s");
        // The same object with the summary filled in is accepted, so the missing value was the
        // sole reason for the error.
        QCOMPARE(errorOf(database->insert(activity)), QString());
        // A duplicate id is SQLite's error, and the database stays usable.
        QVERIFY(!errorOf(database->insert(activity)).isNull());
        QCOMPARE(touch(*database), QString());
    }

    void sharedDatabaseIsOneLazyObject()
    {
        AppDatabase &first = sharedDatabase();
        // Comparing addresses shows that two calls return the same object, and getting it does not
        // open its file.
        QCOMPARE(&sharedDatabase(), &first);
        QVERIFY(!first.wasOpened());
        DataSandbox sandbox;
        auto replacement = sandbox.openDatabase();
        // The replacement takes the place of the shared object, and later calls return it and not
        // the first one.
        setSharedDatabase(replacement);
        QCOMPARE(&sharedDatabase(), replacement.get());
        // Takes the replacement out again, so that it is not left as the shared database after
        // this test's sandbox is gone.
        setSharedDatabase(nullptr);
    }

    void workRunsOnOneBackgroundThread()
    {
        DataSandbox sandbox;
        auto database = sandbox.openDatabase();
        // The five tasks are all requested before the first is waited for, so they can be pending
        // together. They return the thread they ran on.
        std::vector<QCoro::Task<QThread *>> tasks;
        for (int i = 0; i < 5; ++i) {
            tasks.push_back(database->run([](SqliteSession &) { return QThread::currentThread(); }));
        }
        QSet<QThread *> threads;
        for (auto &task : tasks) {
            threads.insert(*runToEnd(std::move(task)).value);
        }
        // A set keeps one entry per distinct thread, so five answers collapsing to size 1 means
        // one thread did all the work. The next check rules out that it was the caller's.
        QCOMPARE(threads.size(), 1);
        QVERIFY(!threads.contains(QThread::currentThread()));
    }

    // The owner of a read can go while the answer is on its way (the app
    // closing): the reader's coroutine must fail, not go on.
    void anAnswerArrivingAfterItsOwnerWentIsAnError_data()
    {
        // The two rows lose the answer in different ways: one destroys the database, the other
        // keeps it and gives up the pending reads.
        QTest::addColumn<bool>("databaseGoesToo");
        QTest::newRow("the database is destroyed") << true;
        QTest::newRow("the owner drops the answers") << false;
    }
    void anAnswerArrivingAfterItsOwnerWentIsAnError()
    {
        QFETCH(bool, databaseGoesToo);
        DataSandbox sandbox;
        auto database = sandbox.openDatabase();
        bool wentOn = false;
        // A QCoro task starts at once, so this runs up to the co_await and is suspended there with
        // its read requested. The lambda captures nothing and takes references to locals of the
        // test, which outlive the coroutine.
        auto reader = [](AppDatabase &db, bool &wentOn) -> QCoro::Task<> {
            auto read = db.run([](SqliteSession &session) { return session.scalar(QStringLiteral("SELECT 1")); });
            co_await std::move(read);
            // Reached only if the co_await returns normally; an exception thrown there skips it.
            wentOn = true;
        }(*database, wentOn);
        if (databaseGoesToo) {
            // Destroys the database while the reader still waits on it. The reader must not touch
            // db after it resumes.
            database.reset();
        } else {
            database->dropAnswersInFlight();
        }
        // The reader has to finish with an error and not hang. A reader that is never resumed
        // would not get past this line with a message.
        QVERIFY(!errorOf(std::move(reader)).isEmpty());
        QVERIFY(!wentOn);
        // Only the dropped answers are lost: where the database still exists, a new statement must
        // succeed.
        if (database) {
            QCOMPARE(touch(*database), QString());
        }
    }
};

// The test class is declared in a .cpp file with Q_OBJECT, so the moc file has to be included
// here, after the class.
WRENLY_TEST(AppDatabaseTest)
#include "app_database_test.moc"
