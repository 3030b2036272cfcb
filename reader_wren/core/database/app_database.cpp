/*
 * Ties the database connection to its file and schema, and keeps the instance shared by the
 * process in a slot filled on first use or by setSharedDatabase().
 */
#include "app_database.h"

#include "core/platform/app_storage_paths.h"

#include <QDir>

namespace wren {

AppDatabase::AppDatabase(DatabaseConnection::PathResolver filePath)
    : m_connection(std::move(filePath), [](SqliteSession &session) { Schema::prepare(session); })
{
}

std::shared_ptr<AppDatabase> AppDatabase::inDataFolder(const morvik::DataFolders &folders)
{
    // The folders are captured by value, because the path is resolved later, on the worker.
    return std::make_shared<AppDatabase>([folders] {
        return QDir(AppStoragePaths::resolveDataDirectory(folders)).filePath(QStringLiteral("reader.sqlite"));
    });
}

namespace {
std::shared_ptr<AppDatabase> &sharedSlot()
{
    static std::shared_ptr<AppDatabase> database;
    return database;
}
} // namespace

AppDatabase &sharedDatabase()
{
    std::shared_ptr<AppDatabase> &slot = sharedSlot();
    if (!slot) {
        slot = AppDatabase::inDataFolder(morvik::DataFolders::standard());
    }
    return *slot;
}

void setSharedDatabase(std::shared_ptr<AppDatabase> database)
{
    // The database replaced here lives on only while another shared_ptr holds it; a reference from
    // sharedDatabase() does not keep it alive.
    sharedSlot() = std::move(database);
}

} // namespace wren
