/*
 * Helpers shared by the data tests. Raw SQL goes through a short-lived SQLite connection of its
 * own, so a test can damage or inspect rows behind the app's back. DataSandbox derives all its
 * paths from a single root folder, and LogCapture redirects the global log until it is destroyed,
 * so two captures must not overlap.
 */
#include "data_test_support.h"

#include "core/platform/app_storage_paths.h"

#include "log/unified_log.h"

#include <QDir>

#include <sqlite3.h>

namespace wren::testing {

namespace {

// Opens the file, hands a session to fn and returns what fn returns. The connection is closed on
// every way out, also when fn throws.
template<typename Fn>
auto withRawDatabase(const QString &file, Fn fn)
{
    sqlite3 *handle = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &handle) != SQLITE_OK) {
        // SQLite can hand out a handle even when opening fails, and it must still be closed.
        sqlite3_close(handle);
        throw DatabaseError("cannot open test database");
    }
    // Declared before the session, so it is destroyed after it and the session never outlives its
    // connection.
    struct Closer
    {
        sqlite3 *db;
        ~Closer() { sqlite3_close(db); }
    } closer{handle};
    SqliteSession session(handle);
    return fn(session);
}
} // namespace

QString errorOf(QCoro::Task<> task)
{
    return wrenly::testing::errorText(wrenly::testing::settle(std::move(task)));
}

void rawExec(const QString &file, const QString &sql)
{
    withRawDatabase(file, [&](SqliteSession &session) {
        session.exec(sql);
        return 0;
    });
}

SqlRows rawQuery(const QString &file, const QString &sql)
{
    return withRawDatabase(file, [&](SqliteSession &session) { return session.query(sql); });
}

qint64 rawInteger(const QString &file, const QString &sql)
{
    const SqlRows rows = rawQuery(file, sql);
    // No rows, or a first value that is not an integer, gives -1. A stored -1 looks the same, so
    // this suits counts best.
    if (rows.empty() || !std::holds_alternative<qint64>(rows.front().values().front())) {
        return -1;
    }
    return std::get<qint64>(rows.front().values().front());
}

DataSandbox::DataSandbox(const QString &root)
    : m_root(root)
{
    // m_temporary is filled only when no root was given, which is why a folder passed in is not
    // deleted with the sandbox.
    if (m_root.isEmpty()) {
        m_root = m_temporary.emplace(QDir::tempPath() + QStringLiteral("/wren-data-XXXXXX")).path();
    }
}

morvik::DataFolders DataSandbox::folders() const
{
    return morvik::DataFolders::underRoot(m_root);
}

QString DataSandbox::dataDirectory() const
{
    return AppStoragePaths::resolveDataDirectory(folders());
}

QString DataSandbox::databaseFile() const
{
    return QDir(dataDirectory()).filePath(QStringLiteral("reader.sqlite"));
}

std::shared_ptr<AppDatabase> DataSandbox::openDatabase() const
{
    return AppDatabase::inDataFolder(folders());
}

LogCapture::LogCapture(morvik::Clock *clock)
    : m_root(QDir::tempPath() + QStringLiteral("/wren-log-XXXXXX"))
{
    morvik::UnifiedLog::configure(morvik::DataFolders::underRoot(m_root.path()), clock);
    QCoro::waitFor(morvik::UnifiedLog::init());
}

LogCapture::~LogCapture()
{
    // Runs before m_root is destroyed, so the log has left the temporary folder by the time that
    // is deleted.
    morvik::UnifiedLog::configure(morvik::DataFolders(), &morvik::Clock::system());
}

std::vector<morvik::OrderedJson> LogCapture::entries() const
{
    return QCoro::waitFor(morvik::UnifiedLog::readRecent());
}

std::vector<morvik::OrderedJson> LogCapture::named(const QString &name) const
{
    std::vector<morvik::OrderedJson> found;
    for (const morvik::OrderedJson &entry : entries()) {
        // An entry that matches in both fields is still added once.
        if (morvik::jsonText(entry, "message") == name || morvik::jsonText(entry, "op") == name) {
            found.push_back(entry);
        }
    }
    return found;
}

} // namespace wren::testing
