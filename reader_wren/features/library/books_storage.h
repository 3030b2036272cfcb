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
#include <vector>

namespace wren {

using RawBookList = std::vector<morvik::OrderedJson>;

// The library: one JSON array of books in a file of its own beside the
// preferences ("reader_wren.books.v1.json"), read once (on a worker, from when
// the store is made) and kept in memory, and the serial chain every read-modify-write of it runs
// on. A change takes effect in memory at once, inside its chain step, so no
// overlapping change is lost; the file follows on a worker thread, written
// whole and atomically, the last state winning when changes come faster than
// the disk. flush() waits for the disk.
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
    // Waits for the last write.
    ~BooksStorage();
    BooksStorage(const BooksStorage &) = delete;
    BooksStorage &operator=(const BooksStorage &) = delete;

    // The process's one store, installed at start-up (tests install their own).
    static BooksStorage &instance();
    static void setInstance(BooksStorage *storage);

    // Queues `step` (a callable returning a StepTask) behind every earlier
    // step; its result or error reaches only this caller.
    template<typename Step>
    auto run(Step step)
    {
        return m_chain.run(std::move(step));
    }

    // Completes once the list is read; until then the methods below wait for
    // it, blocking.
    QCoro::Task<> loaded() const;

    QString filePath() const;
    // True when the stored list could not be decoded: it was moved aside to
    // unreadableCopyPath() and the library started empty.
    bool isUnreadable() const;
    QString unreadableCopyPath() const;

    // The stored objects in stored order. Does not wait on the chain.
    RawBookList readRaw() const;
    // Replaces the list; call only inside a chain step. The returned task is
    // already complete: the list is changed in memory, the disk follows.
    QCoro::Task<> writeRaw(RawBookList list);
    // One chain step: reads the list, hands it to `change`, stores the result,
    // then waits for the disk. When `change` throws, nothing is changed; when
    // the disk write fails, the task fails (the change stays in memory and is
    // written with the next one).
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

    void ensureLoaded() const;
    void ensureWritable() const;
    void changed();

    morvik::Preferences &m_preferences;
    morvik::Clock &m_clock;
    std::shared_ptr<State> m_state;
    morvik::TaskChain m_chain;
};

} // namespace wren
