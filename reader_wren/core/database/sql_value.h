#pragma once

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

// One result row, read by column name.
class SqlRow
{
public:
    SqlRow(std::shared_ptr<const QStringList> names, std::vector<SqlValue> values)
        : m_names(std::move(names))
        , m_values(std::move(values))
    {
    }

    bool isNull(const QString &column) const;
    // The non-null readers fail with DatabaseError on NULL, as a NULL in a
    // NOT NULL column means the file is not what the schema says.
    QString text(const QString &column) const;
    qint64 integer(const QString &column) const;
    double real(const QString &column) const;
    std::optional<QString> optionalText(const QString &column) const;
    std::optional<qint64> optionalInteger(const QString &column) const;
    std::optional<double> optionalReal(const QString &column) const;

    const SqlValue &value(const QString &column) const;
    const std::vector<SqlValue> &values() const { return m_values; }

private:
    std::shared_ptr<const QStringList> m_names;
    std::vector<SqlValue> m_values;
};

using SqlRows = std::vector<SqlRow>;

} // namespace wren
