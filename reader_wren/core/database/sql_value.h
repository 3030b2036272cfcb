#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace wren {

// SQLite failed, or a row or value set broke the schema's rules. The message
// carries SQLite's own text; never a bound value.
class DatabaseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The answer to a statement arrived after the one that asked had gone; a
// handler catching it must not touch its owner either.
class DatabaseAnswerDropped : public DatabaseError
{
public:
    DatabaseAnswerDropped()
        : DatabaseError("the database answer arrived after its owner had gone")
    {
    }
};

// One bound parameter or one read column: NULL, INTEGER, REAL or TEXT.
using SqlValue = std::variant<std::monostate, qint64, double, QString>;

inline SqlValue sqlNullable(const std::optional<QString> &text)
{
    return text ? SqlValue(*text) : SqlValue();
}
inline SqlValue sqlNullable(const std::optional<qint64> &number)
{
    return number ? SqlValue(*number) : SqlValue();
}
inline SqlValue sqlNullable(const std::optional<double> &number)
{
    return number ? SqlValue(*number) : SqlValue();
}

// The column names of one result, shared by its rows, with their positions.
struct SqlColumns
{
    QStringList names;
    QHash<QString, int> positions;
};

// One result row. Its values were each read from SQLite once; they are read
// here by column position, which the query fixes by naming its columns, or by
// name, looked up in the result's shared table of names.
class SqlRow
{
public:
    SqlRow(std::shared_ptr<const SqlColumns> columns, std::vector<SqlValue> values)
        : m_columns(std::move(columns))
        , m_values(std::move(values))
    {
    }

    bool isNull(int column) const;
    // The non-null readers fail with DatabaseError on NULL, as a NULL in a
    // NOT NULL column means the file is not what the schema says.
    QString text(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    std::optional<QString> optionalText(int column) const;
    std::optional<qint64> optionalInteger(int column) const;
    std::optional<double> optionalReal(int column) const;

    // The position of a named column; DatabaseError when the result has none.
    int position(const QString &column) const;
    bool isNull(const QString &column) const { return isNull(position(column)); }
    QString text(const QString &column) const { return text(position(column)); }
    qint64 integer(const QString &column) const { return integer(position(column)); }

    const SqlValue &value(int column) const;
    const std::vector<SqlValue> &values() const { return m_values; }

private:
    friend class SqliteSession;

    std::shared_ptr<const SqlColumns> m_columns;
    std::vector<SqlValue> m_values;
};

using SqlRows = std::vector<SqlRow>;

} // namespace wren
