#pragma once

#include "core/database/app_database.h"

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

// QCoro::waitFor never returns for a task that throws, so the task is wrapped
// in a coroutine that catches.
template<typename T>
Outcome<T> runToEnd(QCoro::Task<T> task)
{
    auto wrapper = [](QCoro::Task<T> inner) -> QCoro::Task<Outcome<T>> {
        Outcome<T> outcome;
        try {
            outcome.value.emplace(co_await std::move(inner));
        } catch (const std::exception &error) {
            outcome.error = QString::fromUtf8(error.what());
        }
        co_return outcome;
    }(std::move(task));
    return QCoro::waitFor(wrapper);
}

// The error text of a task without a value; a null string when it succeeded.
QString errorOf(QCoro::Task<> task);

// Runs `sql` on `file` with a plain connection, outside the app's database.
void rawExec(const QString &file, const QString &sql);
SqlRows rawQuery(const QString &file, const QString &sql);
qint64 rawInteger(const QString &file, const QString &sql);

// A temporary root with the app's folders and a database file inside it.
class DataSandbox
{
public:
    DataSandbox();
    morvik::DataFolders folders() const;
    QString dataDirectory() const;
    QString databaseFile() const;
    std::shared_ptr<AppDatabase> openDatabase() const;

private:
    QTemporaryDir m_root;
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
