#include "sqlite_session.h"

#include <sqlite3.h>

#include <memory>

namespace wren {

namespace {

[[noreturn]] void fail(sqlite3 *db, const QString &what)
{
    throw DatabaseError(QStringLiteral("数据库错误（%1）：%2").arg(what, QString::fromUtf8(sqlite3_errmsg(db))).toStdString());
}

struct StatementDeleter
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

Statement prepare(sqlite3 *db, const QString &sql, const std::vector<SqlValue> &params)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &raw, nullptr) != SQLITE_OK) {
        fail(db, QStringLiteral("prepare"));
    }
    Statement statement(raw);
    if (sqlite3_bind_parameter_count(raw) != int(params.size())) {
        throw DatabaseError("数据库错误：参数个数与语句不符");
    }
    int index = 1;
    for (const SqlValue &param : params) {
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::monostate>(param)) {
            rc = sqlite3_bind_null(raw, index);
        } else if (const auto *number = std::get_if<qint64>(&param)) {
            rc = sqlite3_bind_int64(raw, index, *number);
        } else if (const auto *real = std::get_if<double>(&param)) {
            rc = sqlite3_bind_double(raw, index, *real);
        } else {
            const QByteArray text = std::get<QString>(param).toUtf8();
            rc = sqlite3_bind_text(raw, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) {
            fail(db, QStringLiteral("bind"));
        }
        ++index;
    }
    return statement;
}

SqlValue columnValue(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    default: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
    }
    }
}

} // namespace

void SqliteSession::exec(const QString &sql)
{
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : QStringLiteral("unknown");
        sqlite3_free(message);
        throw DatabaseError(QStringLiteral("数据库错误：%1").arg(text).toStdString());
    }
}

int SqliteSession::execute(const QString &sql, const std::vector<SqlValue> &params)
{
    Statement statement = prepare(m_db, sql, params);
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        fail(m_db, QStringLiteral("step"));
    }
    return sqlite3_changes(m_db);
}

SqlRows SqliteSession::query(const QString &sql, const std::vector<SqlValue> &params)
{
    Statement statement = prepare(m_db, sql, params);
    const int columns = sqlite3_column_count(statement.get());
    auto names = std::make_shared<QStringList>();
    for (int column = 0; column < columns; ++column) {
        names->append(QString::fromUtf8(sqlite3_column_name(statement.get(), column)));
    }
    SqlRows rows;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        std::vector<SqlValue> values;
        values.reserve(columns);
        for (int column = 0; column < columns; ++column) {
            values.push_back(columnValue(statement.get(), column));
        }
        rows.emplace_back(names, std::move(values));
    }
    if (rc != SQLITE_DONE) {
        fail(m_db, QStringLiteral("step"));
    }
    return rows;
}

SqlValue SqliteSession::scalar(const QString &sql, const std::vector<SqlValue> &params)
{
    const SqlRows rows = query(sql, params);
    if (rows.empty() || rows.front().values().empty()) {
        return {};
    }
    return rows.front().values().front();
}

void SqliteSession::transaction(const std::function<void()> &work)
{
    exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        work();
        exec(QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

QString sqlPlaceholders(std::size_t count)
{
    QString text;
    text.reserve(qsizetype(count) * 3);
    for (std::size_t i = 0; i < count; ++i) {
        text += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    }
    return text;
}

const SqlValue &SqlRow::value(const QString &column) const
{
    const qsizetype index = m_names->indexOf(column);
    if (index < 0) {
        throw DatabaseError(QStringLiteral("数据库错误：结果中没有列 %1").arg(column).toStdString());
    }
    return m_values[std::size_t(index)];
}

bool SqlRow::isNull(const QString &column) const
{
    return std::holds_alternative<std::monostate>(value(column));
}

std::optional<QString> SqlRow::optionalText(const QString &column) const
{
    const SqlValue &v = value(column);
    if (const auto *text = std::get_if<QString>(&v)) {
        return *text;
    }
    if (const auto *number = std::get_if<qint64>(&v)) {
        return QString::number(*number);
    }
    if (const auto *real = std::get_if<double>(&v)) {
        return QString::number(*real);
    }
    return std::nullopt;
}

std::optional<qint64> SqlRow::optionalInteger(const QString &column) const
{
    const SqlValue &v = value(column);
    if (const auto *number = std::get_if<qint64>(&v)) {
        return *number;
    }
    if (const auto *real = std::get_if<double>(&v)) {
        return qint64(*real);
    }
    if (const auto *text = std::get_if<QString>(&v)) {
        return text->toLongLong();
    }
    return std::nullopt;
}

std::optional<double> SqlRow::optionalReal(const QString &column) const
{
    const SqlValue &v = value(column);
    if (const auto *real = std::get_if<double>(&v)) {
        return *real;
    }
    if (const auto *number = std::get_if<qint64>(&v)) {
        return double(*number);
    }
    if (const auto *text = std::get_if<QString>(&v)) {
        return text->toDouble();
    }
    return std::nullopt;
}

namespace {
[[noreturn]] void nullInNonNull(const QString &column)
{
    throw DatabaseError(QStringLiteral("数据库错误：非空列 %1 读到 NULL").arg(column).toStdString());
}
} // namespace

QString SqlRow::text(const QString &column) const
{
    std::optional<QString> v = optionalText(column);
    if (!v) {
        nullInNonNull(column);
    }
    return *v;
}

qint64 SqlRow::integer(const QString &column) const
{
    std::optional<qint64> v = optionalInteger(column);
    if (!v) {
        nullInNonNull(column);
    }
    return *v;
}

double SqlRow::real(const QString &column) const
{
    std::optional<double> v = optionalReal(column);
    if (!v) {
        nullInNonNull(column);
    }
    return *v;
}

} // namespace wren
