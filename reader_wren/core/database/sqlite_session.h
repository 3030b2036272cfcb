#pragma once

#include "sql_value.h"

#include <QString>

#include <functional>
#include <vector>

struct sqlite3;

namespace wren {

// The open connection as seen by work running on the database worker. Every
// value reaches SQLite as a bound parameter; SQL text is never built from data.
class SqliteSession
{
public:
    explicit SqliteSession(sqlite3 *handle)
        : m_db(handle)
    {
    }

    // One or more statements without parameters (schema work, pragmas).
    void exec(const QString &sql);
    // One statement with bound parameters; returns the number of changed rows.
    int execute(const QString &sql, const std::vector<SqlValue> &params = {});
    SqlRows query(const QString &sql, const std::vector<SqlValue> &params = {});
    // The same rows handed to `each` one at a time as they are stepped, none
    // kept: for results too large to hold twice. The texts of the columns in
    // `repeatedTexts` (a book id, a style name) take few values: each is made
    // once per query and shared by the rows that hold it.
    void forEachRow(const QString &sql, const std::vector<SqlValue> &params, const std::function<void(const SqlRow &)> &each,
                    const std::vector<int> &repeatedTexts = {});
    // The first column of the first row, or NULL when there is no row.
    SqlValue scalar(const QString &sql, const std::vector<SqlValue> &params = {});

    // Runs `work` inside BEGIN IMMEDIATE .. COMMIT; any exception rolls back and is rethrown.
    void transaction(const std::function<void()> &work);
    // Runs the reads in `work` on one snapshot of the file (BEGIN .. COMMIT,
    // taking no write lock); an exception ends it and is rethrown.
    void readTransaction(const std::function<void()> &work);

    sqlite3 *handle() const { return m_db; }

private:
    // `begin`, then `work` and COMMIT; any exception rolls back and is rethrown.
    void runBetween(const QString &begin, const std::function<void()> &work);

    sqlite3 *m_db;
};

// "?, ?, ?" with `count` placeholders, for IN lists of bound values.
QString sqlPlaceholders(std::size_t count);

} // namespace wren
