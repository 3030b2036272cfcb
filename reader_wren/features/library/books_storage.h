#pragma once

#include "models/book.h"

#include "platform/clock.h"
#include "platform/preferences.h"
#include "utils/ordered_json.h"
#include "utils/task_chain.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace wren {

using RawBookList = std::vector<morvik::OrderedJson>;

// The library: one JSON array of books in a file of its own beside the
// preferences ("reader_wren.books.v1.json"), read once (on a worker, from when
// the store is made) and kept in memory, and the serial chain every read-modify-write of it runs
// on. A change takes effect in memory at once, inside its chain step, so no
// overlapping change is lost; the file follows on a worker thread, written
// whole, flushed and renamed into place. A step that changed the list is
// reported done only once the file holds its change; changes that come faster
// than the disk share one write, so the next step never waits for the disk.
//
// An earlier release kept the list as text under the preference
// "reader_wren.books.v1": the store moves it into the file. A list that cannot
// be decoded is moved aside at once, and the store says so (isUnreadable), so
// that the shelf can tell the user instead of showing an empty library.
//
// The chain is not re-entrant: a step reads and changes the list through this
// object's methods, never through run() or mutateRaw().
class BooksStorage
{
public:
    static inline const QString kBooksKey = QStringLiteral("reader_wren.books.v1");
    static inline const QString kFileName = QStringLiteral("reader_wren.books.v1.json");

    explicit BooksStorage(morvik::Preferences &preferences, morvik::Clock &clock = morvik::Clock::system());
    // Waits for the last write, then acknowledges what it wrote.
    ~BooksStorage();
    BooksStorage(const BooksStorage &) = delete;
    BooksStorage &operator=(const BooksStorage &) = delete;

    // The process's one store, installed at start-up (tests install their own).
    static BooksStorage &instance();
    static void setInstance(BooksStorage *storage);

    // Queues `step` (a callable returning a StepTask) behind every earlier
    // step; its result or error reaches only this caller, and when the step
    // changed the list, only once that change is on disk (or fails with the
    // write's error).
    template<typename Step>
    auto run(Step step) -> QCoro::Task<typename std::invoke_result_t<Step>::value_type>
    {
        using Value = typename std::invoke_result_t<Step>::value_type;
        auto changedTo = std::make_shared<quint64>(0);
        // The step may end after the store went (its database answer was dropped): only the shared state is read then.
        auto queued = m_chain.run([state = m_state, step = std::move(step), changedTo]() mutable -> morvik::StepTask<Value> {
            // Read when the step ends, failed or not: what it changed in memory is written either way.
            struct Mark
            {
                const State &state;
                const quint64 before;
                quint64 &changedTo;
                ~Mark()
                {
                    if (changeCount(state) > before) {
                        changedTo = changeCount(state);
                    }
                }
            } mark{*state, changeCount(*state), *changedTo};
            if constexpr (std::is_void_v<Value>) {
                co_await step();
            } else {
                co_return co_await step();
            }
        });
        return acknowledged<Value>(std::move(queued), m_state, std::move(changedTo));
    }

    // Completes once the list is read; until then the methods below wait for
    // it, blocking.
    QCoro::Task<> loaded() const;

    QString filePath() const;
    // True when the stored list could not be decoded: it was moved aside to
    // unreadableCopyPath() and the library started empty.
    bool isUnreadable() const;
    QString unreadableCopyPath() const;
    // True when the list was read whole: no book of the library lies outside it.
    bool holdsWholeLibrary() const;

    // The stored objects in stored order. Does not wait on the chain.
    RawBookList readRaw() const;
    // Replaces the list; call only inside a chain step. The returned task is
    // already complete: the list is changed in memory, the disk follows.
    QCoro::Task<> writeRaw(RawBookList list);
    // One chain step: reads the list, hands it to `change` and stores the
    // result; completes once it is on disk. When `change` throws, nothing is
    // changed; when the disk write fails, the task fails (the change stays in
    // memory and is written with the next one).
    QCoro::Task<> mutateRaw(std::function<RawBookList(RawBookList)> change);

    // The books in stored order, without the highlight copies (their JSON is
    // kept as it is stored). Throws FormatError for an entry that is not a book.
    QList<Book> books() const;
    // The same with each book's highlight copy decoded.
    QList<Book> booksWithHighlights(qint64 nowMs) const;
    QSet<QString> ids() const;
    // Hands the first book with `bookId`, highlight copy included, to `change`
    // and stores what it returns; nullopt when no book has the id.
    std::optional<Book> changeBook(const QString &bookId, const std::function<Book(const Book &)> &change, qint64 nowMs);
    void replaceBooks(const QList<Book> &books);
    void appendBooks(const QList<Book> &books);
    // False when no book had the id.
    bool removeBook(const QString &bookId);

    // Waits until everything changed so far is on disk; throws when the write fails.
    QCoro::Task<> flush();
    // The same, blocking for at most `timeoutMs`; true when everything is on disk.
    bool flushBlocking(int timeoutMs);
    // Writes the list as it is now, as one JSON array, to the file `name`
    // beside the list's own, off the UI thread; throws when that fails.
    QCoro::Task<> keepCopy(QString name);

    morvik::Preferences &preferences() const { return m_preferences; }

private:
    struct State;

    // Counts the changes made in memory so far.
    static quint64 changeCount(const State &state);
    // Completes once the change counted `version` (0: none) is on disk.
    static QCoro::Task<> onDisk(std::shared_ptr<State> state, quint64 version);
    template<typename Value>
    static QCoro::Task<Value> acknowledged(QCoro::Task<Value> queued, std::shared_ptr<State> state,
                                           std::shared_ptr<quint64> changedTo)
    {
        if constexpr (std::is_void_v<Value>) {
            co_await std::move(queued);
            co_await onDisk(std::move(state), *changedTo);
        } else {
            Value value = co_await std::move(queued);
            co_await onDisk(std::move(state), *changedTo);
            co_return value;
        }
    }

    void ensureLoaded() const;
    void ensureWritable() const;
    void changed();

    morvik::Preferences &m_preferences;
    morvik::Clock &m_clock;
    std::shared_ptr<State> m_state;
    morvik::TaskChain m_chain;
};

} // namespace wren
