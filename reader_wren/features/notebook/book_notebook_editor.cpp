/*
 * Changes one book's highlights in memory and in the store. Changes to the shown book take one
 * path: build a changed copy, then hand it to apply together with the write that stores it. The
 * note methods reach apply through storeNotes, which replaces a highlight's whole note list. The
 * editor can be destroyed during any wait, so a coroutine that needs its members afterwards checks
 * a QPointer first.
 */
#include "book_notebook_editor.h"

#include <QPointer>

#include <exception>
#include <utility>

namespace wren {

namespace {

QString reasonOf(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

BookNotebookEditor::BookNotebookEditor(Book book, NotebookStore &store, morvik::Clock &clock, QObject *parent)
    : QObject(parent)
    , m_book(std::move(book))
    , m_store(store)
    , m_clock(clock)
{
}

// Returns the first match. An index holds only until the list changes, so look it up again after a
// wait.
std::optional<qsizetype> BookNotebookEditor::indexOf(const QString &highlightId) const
{
    for (qsizetype i = 0; i < m_book.highlights.size(); ++i) {
        if (m_book.highlights.at(i).id == highlightId) {
            return i;
        }
    }
    return std::nullopt;
}

// Returns true once the write has finished, even if the editor is gone by then; a caller must
// check that itself before it uses members.
QCoro::Task<bool> BookNotebookEditor::apply(Book next, std::function<QCoro::Task<>()> write)
{
    QPointer<BookNotebookEditor> self(this);
    // The old book is kept in the coroutine's own frame, ready for the rollback.
    Book before = std::exchange(m_book, std::move(next));
    Q_EMIT changed();
    QString failure;
    // A catch block may not contain co_await, so it only records the reason, and the rollback with
    // its re-read runs below. A null string stands for success.
    try {
        co_await write();
    } catch (const std::exception &error) {
        failure = reasonOf(error);
    }
    if (failure.isNull()) {
        co_return true;
    }
    if (!self) {
        co_return false;
    }
    m_book = std::move(before);
    Q_EMIT changed();
    Q_EMIT failed(QStringLiteral("保存失败：") + failure);
    // Other changes may have been shown during the wait, and the old copy lacks them, so the
    // stored book is read to replace it.
    co_await refresh();
    co_return false;
}

// The index must be valid for the current list; the list is read before the first wait.
QCoro::Task<bool> BookNotebookEditor::storeNotes(qsizetype index, QList<HighlightNote> notes, QDateTime now)
{
    Highlight::Changes changes;
    changes.notes = std::move(notes);
    changes.updatedAt = now;
    const Highlight highlight = m_book.highlights.at(index).copyWith(changes);
    Book next = m_book;
    next.highlights[index] = highlight;
    const QString bookId = m_book.id;
    // The lambda is no coroutine: it returns the store's task, and the store takes its arguments
    // by value, so nothing refers to the captures later.
    auto write = [this, bookId, highlight]() { return m_store.saveHighlight(bookId, highlight); };
    co_return co_await apply(std::move(next), write);
}

QCoro::Task<> BookNotebookEditor::addNote(QString highlightId, QString text)
{
    const auto index = indexOf(highlightId);
    if (!index) {
        co_return;
    }
    // One clock reading gives the note's id, the note's time and the highlight's change time, so
    // they agree.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_clock.nowMs());
    HighlightNote note{HighlightNote::newId(now.toMSecsSinceEpoch()), text.trimmed(), now, std::nullopt};
    QList<HighlightNote> notes = m_book.highlights.at(*index).notes;
    notes.append(note);
    QPointer<BookNotebookEditor> self(this);
    const bool stored = co_await storeNotes(*index, std::move(notes), now);
    if (!stored || !self) {
        co_return;
    }
    // The list may have changed while the write ran, so the old index could now point at another
    // highlight or past the end.
    const auto storedIndex = indexOf(highlightId);
    if (!storedIndex) {
        co_return;
    }
    // The note is stored; a lost activity entry is not worth a message.
    try {
        co_await m_store.recordNote(m_book, m_book.highlights.at(*storedIndex), note.content);
    } catch (const std::exception &) {
    }
}

QCoro::Task<> BookNotebookEditor::editNote(QString highlightId, QString noteId, QString text)
{
    const auto index = indexOf(highlightId);
    if (!index) {
        co_return;
    }
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_clock.nowMs());
    QList<HighlightNote> notes = m_book.highlights.at(*index).notes;
    // With an unknown note id the notes stay as they are, but the highlight is still stored with a
    // new change time.
    for (HighlightNote &note : notes) {
        if (note.id == noteId) {
            note = note.copyWith(text.trimmed(), now);
        }
    }
    co_await storeNotes(*index, std::move(notes), now);
}

QCoro::Task<std::optional<RemovedHighlight>> BookNotebookEditor::deleteNote(QString highlightId, QString noteId)
{
    const auto index = indexOf(highlightId);
    if (!index) {
        co_return std::nullopt;
    }
    // This reference points into the shown book, so it must not be used after a wait or after the
    // book is replaced.
    const Highlight &before = m_book.highlights.at(*index);
    QList<HighlightNote> notes = before.notes;
    notes.removeIf([&noteId](const HighlightNote &note) { return note.id == noteId; });
    // A chapter thought has nothing left to show without notes, while a highlight of another
    // origin stays when its last note goes.
    if (before.origin == HighlightOrigin::chapter && notes.isEmpty()) {
        co_return co_await deleteHighlight(highlightId);
    }
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_clock.nowMs());
    co_await storeNotes(*index, std::move(notes), now);
    co_return std::nullopt;
}

QCoro::Task<std::optional<RemovedHighlight>> BookNotebookEditor::deleteHighlight(QString highlightId)
{
    const auto index = indexOf(highlightId);
    if (!index) {
        co_return std::nullopt;
    }
    // Copied before the removal; as a local it can still be returned when the page has closed
    // during the write.
    RemovedHighlight removed(m_book.id, m_book.highlights.at(*index));
    Book next = m_book;
    next.highlights.removeAt(*index);
    const QString bookId = m_book.id;
    auto write = [this, bookId, highlightId]() { return m_store.removeHighlight(bookId, highlightId); };
    const bool stored = co_await apply(std::move(next), write);
    if (!stored) {
        co_return std::nullopt;
    }
    co_return removed;
}

QCoro::Task<> BookNotebookEditor::restore(RemovedHighlight removed)
{
    // The undo may arrive when another book is shown; then only the store is written and this list
    // stays untouched.
    if (removed.bookId != m_book.id) {
        co_await restoreStored(m_store, std::move(removed));
        co_return;
    }
    Book next = m_book;
    next.highlights.append(removed.highlight);
    const Highlight highlight = removed.highlight;
    const QString bookId = m_book.id;
    auto write = [this, bookId, highlight]() { return m_store.saveHighlight(bookId, highlight); };
    co_await apply(std::move(next), write);
}

QCoro::Task<> BookNotebookEditor::restoreStored(NotebookStore &store, RemovedHighlight removed)
{
    co_await store.saveHighlight(removed.bookId, removed.highlight);
}

QCoro::Task<> BookNotebookEditor::refresh()
{
    QPointer<BookNotebookEditor> self(this);
    std::optional<Book> stored;
    try {
        const QString bookId = m_book.id;
        auto load = m_store.loadBook(bookId);
        stored = co_await std::move(load);
    } catch (const std::exception &) {
        // Keep what is shown; the failure itself was already reported.
    }
    if (!self || !stored) {
        co_return;
    }
    m_book = std::move(*stored);
    Q_EMIT changed();
}

} // namespace wren
