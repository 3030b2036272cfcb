/*
 * Runs SQL on the session's SQLite connection and turns results into typed rows and failures into
 * DatabaseError. Parameterised statements pass through prepare(), which compiles and binds them;
 * execute() then steps without keeping rows, while forEachRow() reads each row into one reused
 * SqlRow. query() and scalar() build on forEachRow(), and both transaction kinds share
 * runBetween(). The SqlRow readers at the end convert between storage types, since SQLite does not
 * guarantee that a value has its column's declared type.
 */
#include "sqlite_session.h"

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace wren {

namespace {

// sqlite3_errmsg() describes the connection's latest failed call, so this has to run before
// another SQLite call replaces the text.
[[noreturn]] void fail(sqlite3 *db, const QString &what)
{
    throw DatabaseError(QStringLiteral("数据库错误（%1）：%2").arg(what, QString::fromUtf8(sqlite3_errmsg(db))).toStdString());
}

// Finalizes the statement on every way out, including an exception thrown by a row callback.
struct StatementDeleter
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Compiles only the first statement in the text, as the pointer to the remainder is not requested;
// exec() is the one that runs several.
Statement prepare(sqlite3 *db, const QString &sql, const std::vector<SqlValue> &params)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &raw, nullptr) != SQLITE_OK) {
        fail(db, QStringLiteral("prepare"));
    }
    Statement statement(raw);
    // SQLite treats an unbound placeholder as NULL, so too few values would run without an error
    // and give wrong results.
    if (sqlite3_bind_parameter_count(raw) != int(params.size())) {
        throw DatabaseError("数据库错误：参数个数与语句不符");
    }
    // SQLite numbers parameters from 1, whereas result columns start at 0.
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
            // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because `text` is
            // destroyed at the end of this block, before the statement is stepped.
            rc = sqlite3_bind_text(raw, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) {
            fail(db, QStringLiteral("bind"));
        }
        ++index;
    }
    return statement;
}

// A column's text in a string of its own size. Decoding UTF-8 allots a
// UTF-16 unit per byte, three times what Chinese text needs; the rows of a
// large library are all kept in memory, so the text is copied to its size and
// the decoding buffer goes back to the allocator for the next row.
QString textOf(const char *bytes, int size)
{
    QString text = QString::fromUtf8(bytes, size);
    // Twelve Chinese characters take 36 bytes, so about 24 units are spare and the text is copied;
    // twelve ASCII letters leave almost none and keep their buffer.
    constexpr qsizetype kWorthCopying = 8;
    if (text.capacity() - text.size() >= kWorthCopying) {
        // Building from pointer and length allocates a new buffer; copying the QString itself
        // would only share the oversized one.
        return QString(text.constData(), text.size());
    }
    return text;
}

// The type is that of the stored value, not the one declared for the column. A BLOB takes the
// default branch and is read as text.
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
        // The text is fetched before its size, so that the byte count refers to the UTF-8 form
        // just produced.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        return textOf(text, sqlite3_column_bytes(statement, column));
    }
    }
}

} // namespace

void SqliteSession::exec(const QString &sql)
{
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : QStringLiteral("unknown");
        // The message belongs to the caller, so it is copied first and then freed before the
        // throw; freeing null does nothing.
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
    // The count belongs to the latest INSERT, UPDATE or DELETE on the connection, so after any
    // other kind of statement it is left over from an earlier one.
    return sqlite3_changes(m_db);
}

namespace {

std::shared_ptr<const SqlColumns> columnsOf(sqlite3_stmt *statement)
{
    auto columns = std::make_shared<SqlColumns>();
    const int count = sqlite3_column_count(statement);
    for (int column = 0; column < count; ++column) {
        columns->names.append(QString::fromUtf8(sqlite3_column_name(statement, column)));
        // When two result columns share a name, the later position wins: with id at 0 and 2, a
        // lookup by name gives 2, and column 0 is reachable only by position.
        columns->positions.insert(columns->names.last(), column);
    }
    return columns;
}

// is_transparent, together with std::equal_to<>, lets the cache be searched with a string_view, so
// a hit allocates no std::string.
struct TextHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

using TextCache = std::unordered_map<std::string, QString, TextHash, std::equal_to<>>;

// Equal texts get QStrings that share one buffer, which saves memory when a column repeats few
// values over many rows. The key copies the bytes because SQLite's pointer does not outlive the
// next step.
SqlValue sharedText(sqlite3_stmt *statement, int column, TextCache &cache)
{
    if (sqlite3_column_type(statement, column) != SQLITE_TEXT) {
        return columnValue(statement, column);
    }
    const std::string_view bytes(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                                 std::size_t(sqlite3_column_bytes(statement, column)));
    auto found = cache.find(bytes);
    if (found == cache.end()) {
        found = cache.emplace(std::string(bytes), textOf(bytes.data(), int(bytes.size()))).first;
    }
    return found->second;
}

void readRow(sqlite3_stmt *statement, int columns, const std::vector<bool> &repeated, TextCache &cache,
             std::vector<SqlValue> &values)
{
    values.clear();
    values.reserve(size_t(columns));
    for (int column = 0; column < columns; ++column) {
        values.push_back(repeated[size_t(column)] ? sharedText(statement, column, cache) : columnValue(statement, column));
    }
}

} // namespace

SqlRows SqliteSession::query(const QString &sql, const std::vector<SqlValue> &params)
{
    SqlRows rows;
    // push_back copies the row, which is necessary because forEachRow() overwrites the same object
    // for the next one.
    forEachRow(sql, params, [&rows](const SqlRow &row) { rows.push_back(row); });
    return rows;
}

// The row given to `each` is valid only during that call. Positions in repeatedTexts mark columns
// whose text goes through the cache; those outside the result are ignored.
void SqliteSession::forEachRow(const QString &sql, const std::vector<SqlValue> &params,
                               const std::function<void(const SqlRow &)> &each, const std::vector<int> &repeatedTexts)
{
    Statement statement = prepare(m_db, sql, params);
    SqlRow row(columnsOf(statement.get()), {});
    const int columns = int(row.m_columns->names.size());
    std::vector<bool> repeated(size_t(columns), false);
    for (const int column : repeatedTexts) {
        if (column >= 0 && column < columns) {
            repeated[size_t(column)] = true;
        }
    }
    TextCache cache;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        readRow(statement.get(), columns, repeated, cache, row.m_values);
        each(row);
    }
    if (rc != SQLITE_DONE) {
        fail(m_db, QStringLiteral("step"));
    }
}

// No row and a NULL value both give an empty SqlValue. All rows are read before the first is
// taken, so the query should yield just one.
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
    // IMMEDIATE takes the write lock at once, so a conflict with another writer shows before
    // `work` starts and not halfway through it.
    runBetween(QStringLiteral("BEGIN IMMEDIATE"), work);
}

void SqliteSession::readTransaction(const std::function<void()> &work)
{
    // A plain BEGIN takes no lock until the first statement; from the first read on, the reads in
    // `work` see one consistent state.
    runBetween(QStringLiteral("BEGIN"), work);
}

void SqliteSession::runBetween(const QString &begin, const std::function<void()> &work)
{
    // Stands outside the try because a failed BEGIN leaves nothing of this call to roll back.
    // SQLite refuses a BEGIN inside a transaction, so these calls cannot be nested.
    exec(begin);
    try {
        work();
        exec(QStringLiteral("COMMIT"));
    } catch (...) {
        // Also reached when COMMIT fails. The rollback's own result is ignored so that the
        // original exception is the one passed on.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// A count of 3 gives "?, ?, ?" and 0 gives an empty string.
QString sqlPlaceholders(std::size_t count)
{
    QString text;
    text.reserve(qsizetype(count) * 3);
    for (std::size_t i = 0; i < count; ++i) {
        text += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    }
    return text;
}

int SqlRow::position(const QString &column) const
{
    const auto found = m_columns->positions.constFind(column);
    if (found == m_columns->positions.constEnd()) {
        throw DatabaseError(QStringLiteral("数据库错误：结果中没有列 %1").arg(column).toStdString());
    }
    return *found;
}

// Every positional reader goes through this check, so a wrong position throws instead of passing
// for NULL.
const SqlValue &SqlRow::value(int column) const
{
    if (column < 0 || std::size_t(column) >= m_values.size()) {
        throw DatabaseError(QStringLiteral("数据库错误：结果中没有第 %1 列").arg(column).toStdString());
    }
    return m_values[std::size_t(column)];
}

bool SqlRow::isNull(int column) const
{
    return std::holds_alternative<std::monostate>(value(column));
}

// Numbers are converted to text. A double keeps six significant digits, so 0.123456789 becomes
// "0.123457".
std::optional<QString> SqlRow::optionalText(int column) const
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

// A double loses its fraction toward zero, 3.9 giving 3 and -3.9 giving -3. Text that is not a
// whole number gives 0, so only NULL yields nullopt.
std::optional<qint64> SqlRow::optionalInteger(int column) const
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

std::optional<double> SqlRow::optionalReal(int column) const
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
[[noreturn]] void nullInNonNull(const SqlColumns &columns, int column)
{
    throw DatabaseError(QStringLiteral("数据库错误：非空列 %1 读到 NULL").arg(columns.names.value(column)).toStdString());
}
} // namespace

// Only NULL throws; an empty text is a valid value and is returned as such.
QString SqlRow::text(int column) const
{
    std::optional<QString> v = optionalText(column);
    if (!v) {
        nullInNonNull(*m_columns, column);
    }
    return *std::move(v);
}

qint64 SqlRow::integer(int column) const
{
    std::optional<qint64> v = optionalInteger(column);
    if (!v) {
        nullInNonNull(*m_columns, column);
    }
    return *v;
}

double SqlRow::real(int column) const
{
    std::optional<double> v = optionalReal(column);
    if (!v) {
        nullInNonNull(*m_columns, column);
    }
    return *v;
}

} // namespace wren
