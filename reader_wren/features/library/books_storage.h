#pragma once

#include "platform/clock.h"
#include "platform/preferences.h"
#include "utils/ordered_json.h"
#include "utils/task_chain.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <vector>

namespace wren {

using RawBookList = std::vector<morvik::OrderedJson>;

// The library as one JSON array of books, stored as text under
// "reader_wren.books.v1", and the serial chain every read-modify-write of it
// runs on. The chain is not re-entrant: a step must read with readRaw() and
// write with writeRaw(), never queue on the chain itself.
class BooksStorage
{
public:
    static inline const QString kBooksKey = QStringLiteral("reader_wren.books.v1");

    explicit BooksStorage(morvik::Preferences &preferences, morvik::Clock &clock = morvik::Clock::system());

    // The process's one store, installed at start-up (tests install their own).
    static BooksStorage &instance();
    static void setInstance(BooksStorage *storage);

    // Queues `step` (a callable returning a QCoro::Task) behind every earlier
    // step; its result or error reaches only this caller.
    template<typename Step>
    auto run(Step step)
    {
        return m_chain.run(std::move(step));
    }

    // The stored array's objects in stored order; missing, empty or
    // undecodable text reads as an empty list (an undecodable one is logged
    // once). Does not wait on the chain.
    RawBookList readRaw() const;
    // True when something is stored that does not decode as an array.
    bool storedValueIsUnreadable() const;

    // Writes the list; call only inside a chain step. An undecodable stored
    // value is first copied to a backup key and logged, so the library it may
    // still hold is never silently replaced. Fails when the disk write fails.
    QCoro::Task<> writeRaw(RawBookList list);

    // One chain step: reads the array, hands it to `change`, writes the result.
    // When `change` throws, nothing is written.
    QCoro::Task<> mutateRaw(std::function<RawBookList(RawBookList)> change);

    morvik::Preferences &preferences() const { return m_preferences; }

private:
    QCoro::Task<> backUpUnreadableValue();

    morvik::Preferences &m_preferences;
    morvik::Clock &m_clock;
    morvik::TaskChain m_chain;
    mutable bool m_reportedUnreadable = false;
};

} // namespace wren
