#pragma once

#include "notebook_store.h"

#include "platform/clock.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <optional>

namespace wren {

// A highlight taken out of a book, kept whole so that "撤销" can put it back
// even after the page that removed it has closed.
struct RemovedHighlight
{
    RemovedHighlight() = default;
    RemovedHighlight(QString bookId, Highlight highlight)
        : bookId(std::move(bookId))
        , highlight(std::move(highlight))
    {
    }

    QString bookId;
    Highlight highlight;
};

// One book's highlights and notes as a notebook page changes them: each change
// shows at once and is then written. A write that fails puts the shown book
// back, reports "保存失败：" with the reason and reads the book again, so the
// page never shows what was not stored.
class BookNotebookEditor : public QObject
{
    Q_OBJECT

public:
    BookNotebookEditor(Book book, NotebookStore &store, morvik::Clock &clock, QObject *parent = nullptr);

    const Book &book() const { return m_book; }

    // Texts come from the note dialog, which never answers a blank text.
    QCoro::Task<> addNote(QString highlightId, QString text);
    QCoro::Task<> editNote(QString highlightId, QString noteId, QString text);
    // Removing the last note of a chapter thought removes the thought; then
    // the removed highlight is returned for the undo.
    QCoro::Task<std::optional<RemovedHighlight>> deleteNote(QString highlightId, QString noteId);
    QCoro::Task<std::optional<RemovedHighlight>> deleteHighlight(QString highlightId);
    // Puts a removed highlight back at the end of the shown list and stores it.
    QCoro::Task<> restore(RemovedHighlight removed);
    // The same for a page that has closed: only the store is written.
    static QCoro::Task<> restoreStored(NotebookStore &store, RemovedHighlight removed);
    // Re-reads the book (after a reader visit); a book gone keeps what is shown.
    QCoro::Task<> refresh();

Q_SIGNALS:
    void changed();
    void failed(const QString &message);

private:
    std::optional<qsizetype> indexOf(const QString &highlightId) const;
    // Shows `next` and writes `write`; on failure shows `before` again and re-reads.
    // Gives the highlight at `index` these notes and `now` as its change time.
    QCoro::Task<bool> storeNotes(qsizetype index, QList<HighlightNote> notes, QDateTime now);
    QCoro::Task<bool> apply(Book next, std::function<QCoro::Task<>()> write);

    Book m_book;
    NotebookStore &m_store;
    morvik::Clock &m_clock;
};

} // namespace wren
