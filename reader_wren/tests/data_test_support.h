#pragma once

#include "core/database/app_database.h"
#include "task_outcome.h"

#include "platform/fake_clock.h"
#include "utils/ordered_json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <type_traits>

namespace wren::testing {

// The outcome of a task run to completion: its value, or the text of what it threw.
template<typename T>
struct Outcome
{
    std::optional<T> value;
    QString error;
    bool failed() const { return !error.isNull(); }
};

template<typename T>
Outcome<T> runToEnd(QCoro::Task<T> task)
{
    auto settled = wrenly::testing::settle(std::move(task));
    return {std::move(settled.value), wrenly::testing::errorText(settled)};
}

// The error text of a task without a value; a null string when it succeeded.
QString errorOf(QCoro::Task<> task);

// Runs `sql` on `file` with a plain connection, outside the app's database.
void rawExec(const QString &file, const QString &sql);
SqlRows rawQuery(const QString &file, const QString &sql);
qint64 rawInteger(const QString &file, const QString &sql);

// A temporary root with the app's folders and a database file inside it;
// with `root` given, that folder instead, which stays.
class DataSandbox
{
public:
    explicit DataSandbox(const QString &root = {});
    morvik::DataFolders folders() const;
    QString dataDirectory() const;
    QString databaseFile() const;
    std::shared_ptr<AppDatabase> openDatabase() const;

private:
    std::optional<QTemporaryDir> m_temporary;
    QString m_root;
};

// Points the unified log at a temporary folder for the life of the object.
class LogCapture
{
public:
    explicit LogCapture(morvik::Clock *clock);
    ~LogCapture();
    // Every entry written so far, oldest first.
    std::vector<morvik::OrderedJson> entries() const;
    // Entries whose message (or behaviour name) equals `name`.
    std::vector<morvik::OrderedJson> named(const QString &name) const;

private:
    QTemporaryDir m_root;
};

} // namespace wren::testing
