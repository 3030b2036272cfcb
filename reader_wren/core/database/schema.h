#pragma once

#include "sqlite_session.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace wren {

struct ColumnSpec
{
    QString name;
    QString field;
    QString type; // TEXT, INTEGER or REAL
    bool nullable = false;
    std::optional<QString> defaultLiteral;
    // Must be present in an insert (no default and not nullable).
    bool required = false;
    bool referencesHighlights = false;
};

struct TableSpec
{
    QString name;
    std::vector<ColumnSpec> columns;

    const ColumnSpec *column(const QString &name) const;
    // "CREATE TABLE IF NOT EXISTS <name> (<columns>, PRIMARY KEY (id));"
    QString createStatement() const;
    // The column names in this order, comma-separated: what a query selects
    // for a row record, whose map() reads the columns by position.
    QString columnList() const;
};

struct IndexSpec
{
    QString accessor;
    QString name;
    QString statement;
};

// The file "reader.sqlite": five tables, eight indexes, schema version 4.
namespace Schema {

inline constexpr int kVersion = 4;

const TableSpec &readingSessions();
const TableSpec &userActivities();
const TableSpec &highlights();
const TableSpec &highlightNotes();
const TableSpec &highlightAiThreads();
// The five tables, in creation order.
std::vector<const TableSpec *> tables();
const std::vector<IndexSpec> &indexes();
// Names of the tables, then of the indexes (13 entities).
QStringList allSchemaEntities();

QString columnDefinition(const ColumnSpec &column);

// Creates every table and index of a new file.
void create(SqliteSession &session);
// Brings a file of version 1, 2 or 3 to version 4 (tables only; never indexes).
void upgrade(SqliteSession &session, int from);
// Runs at every open: creation or upgrade with the version stamp in one
// transaction, then the foreign-key pragma. A file written by a newer version
// of the app is refused, never stamped down.
void prepare(SqliteSession &session);

} // namespace Schema

using ColumnValues = std::vector<std::pair<QString, SqlValue>>;

enum class InsertMode { Plain, OrReplace, OrIgnore };

// A present NULL for a NOT NULL column, or (when inserting) an absent required
// column, fails with DatabaseError naming each offending field; nothing is written.
void validateIntegrity(const TableSpec &table, const ColumnValues &values, bool isInserting);
// Inserts exactly the given columns. Returns the number of rows written.
int insertRow(SqliteSession &session, const TableSpec &table, const ColumnValues &values,
              InsertMode mode = InsertMode::Plain);
// Updates exactly the given columns of the rows matching `where` (SQL with ? placeholders).
int updateRows(SqliteSession &session, const TableSpec &table, const ColumnValues &values, const QString &where,
               const std::vector<SqlValue> &whereParams);

} // namespace wren
