#pragma once

#include "connection.h"
#include "database_rows.h"
#include "schema.h"

#include "platform/data_folders.h"

#include <memory>

namespace wren {

// The app's SQLite database "reader.sqlite" in the data folder. Creating it
// touches no file; the first statement opens the file on the worker, creating
// or upgrading the schema to version 4. It is never closed while the app runs.
class AppDatabase
{
public:
    static constexpr int schemaVersion = Schema::kVersion;

    // `filePath` runs on the worker at the first statement.
    explicit AppDatabase(DatabaseConnection::PathResolver filePath);
    // The database in the data folder under `folders`.
    static std::shared_ptr<AppDatabase> inDataFolder(const morvik::DataFolders &folders);

    // Sends `fn(SqliteSession &)` to the worker and resumes with its result or error.
    template<typename Fn>
    auto run(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn, SqliteSession &>>
    {
        return m_connection.run(std::move(fn));
    }

    // Inserts one value set (validated before any SQL runs).
    template<typename Companion>
    QCoro::Task<> insert(Companion values, InsertMode mode = InsertMode::Plain)
    {
        ColumnValues columns = values.toColumns();
        const TableSpec *table = &Companion::table();
        validateIntegrity(*table, columns, true);
        auto task = run([table, columns, mode](SqliteSession &session) { insertRow(session, *table, columns, mode); });
        co_await std::move(task);
    }

    bool wasOpened() const { return m_connection.wasOpened(); }
    // Blocks until the statements already sent have run, or `timeoutMs` passed.
    bool waitForIdle(int timeoutMs) { return m_connection.waitForIdle(timeoutMs); }
    int unfinishedWork() const { return m_connection.unfinishedWork(); }
    // Answers to the work sent so far fail instead of resuming their callers.
    void dropAnswersInFlight() { m_connection.dropAnswersInFlight(); }

private:
    DatabaseConnection m_connection;
};

// The process's one database. The first call creates it over the standard data
// folder unless setSharedDatabase() installed another (tests, or the app's own
// folders at start-up).
AppDatabase &sharedDatabase();
void setSharedDatabase(std::shared_ptr<AppDatabase> database);

} // namespace wren
