/*
 * Runs one book's notebook page: it offers the highlights as cards, filters them by a query and
 * passes edits to a BookNotebookEditor. Book, library and store may be set in different orders;
 * rebuildEditor makes the editor once a library is there and keeps the book in m_pending until
 * then. The editor's changed signal is passed on as the page's own signals. User actions start
 * detached coroutines, and those that need the page after a wait first check a QPointer to it. A
 * removal ends in offerUndo, whose action can run after the page has closed.
 */
#include "book_notebook_view_model.h"

#include "notebook_screen_support.h"

#include "features/library/book_repository.h"
#include "features/library/screens/screen_support.h"
#include "features/library/widgets/note_input_sheet.h"
#include "features/notebook/notebook_markdown.h"
#include "features/notebook/notebook_texts.h"
#include "ui/book_variant.h"
#include "ui/host/snack_bar.h"
#include "ui/host/ui_host.h"
#include "utils/detached_task.h"

namespace wren {

namespace {

const QString kBookNotebookTag = QStringLiteral("BookNotebook");

// `needle` must already be lower case, as cards() passes it; only the searched texts are lowered
// here.
bool matches(const Highlight &highlight, const QString &needle)
{
    if (highlight.text.toLower().contains(needle) || highlight.chapterTitle.toLower().contains(needle)) {
        return true;
    }
    for (const HighlightNote &note : highlight.notes) {
        if (note.content.toLower().contains(needle)) {
            return true;
        }
    }
    return false;
}

// Puts a highlight back after its page has closed: only the store is written.
QCoro::Task<> restoreAfterClose(QPointer<LibraryServices> library, QPointer<ScreenServices> services,
                                RemovedHighlight removed)
{
    if (!library) {
        co_return;
    }
    // The page's own store may be gone by now, so one is built for this single write. Both objects
    // are locals of the coroutine and so live until the awaited restore has finished.
    BookRepository books(library->context());
    RepositoryNotebookStore store(books, nullptr);
    try {
        co_await BookNotebookEditor::restoreStored(store, std::move(removed));
    } catch (const std::exception &error) {
        // The coroutine runs detached, with no caller to take the exception, so the error is
        // reported to the user here.
        showSnackBar(services, QStringLiteral("保存失败：") + errorText(error));
    }
}

} // namespace

BookNotebookViewModel::BookNotebookViewModel(QObject *parent)
    : QObject(parent)
{
}

BookNotebookViewModel::~BookNotebookViewModel() = default;

void BookNotebookViewModel::setServices(ScreenServices *services)
{
    if (m_services != services) {
        m_services = services;
        Q_EMIT servicesChanged();
    }
}

void BookNotebookViewModel::setLibrary(LibraryServices *library)
{
    if (m_library == library) {
        return;
    }
    if (m_library) {
        // Without this, a sync in the previous library would still refresh the page.
        disconnect(m_library, nullptr, this, nullptr);
    }
    m_library = library;
    // It was built from the previous library's context; store() makes a new one when next asked.
    m_ownStore.reset();
    if (m_library) {
        // With `this` as context the connection ends with the page. m_editor is looked up when the
        // signal arrives, since it may have been replaced by then.
        connect(m_library, &LibraryServices::changedBySync, this, [this] {
            if (m_editor) {
                morvik::runDetached(m_editor->refresh(), kBookNotebookTag);
            }
        });
    }
    Q_EMIT servicesChanged();
    if (m_editor || m_pending) {
        // The book is passed by value, so it is copied out of the old editor or m_pending before
        // rebuildEditor replaces either.
        rebuildEditor(book());
    }
}

// The store is borrowed, so the caller must keep it alive while an editor uses it. Null goes back
// to the library's own store. Before an editor exists the pointer is just kept for the next
// rebuild.
void BookNotebookViewModel::setStore(NotebookStore *store)
{
    m_store = store;
    if (m_editor) {
        rebuildEditor(book());
    }
}

// Without an injected store m_library is dereferenced unchecked, so it must be set; rebuildEditor
// tests it before calling. The own store is made on first use and then reused.
NotebookStore &BookNotebookViewModel::store()
{
    if (m_store) {
        return *m_store;
    }
    if (!m_ownStore) {
        const BookRepository books(m_library->context());
        m_ownStore = std::make_unique<RepositoryNotebookStore>(books, m_library->context().activities);
    }
    return *m_ownStore;
}

QVariant BookNotebookViewModel::bookVariant() const
{
    return bookToVariant(book());
}

void BookNotebookViewModel::setBookVariant(const QVariant &book)
{
    // A value that does not parse as a book leaves the current one in place.
    if (std::optional<Book> parsed = NotebookScreens::bookFromVariant(book)) {
        setBook(std::move(*parsed));
    }
}

void BookNotebookViewModel::setBook(Book book)
{
    rebuildEditor(std::move(book));
}

void BookNotebookViewModel::rebuildEditor(Book book)
{
    // An editor needs the library's store and clock, so the book waits in m_pending until
    // setLibrary calls again. The signals still go out, so the page can already show it.
    if (!m_library) {
        m_pending = std::move(book);
        Q_EMIT bookChanged();
        Q_EMIT cardsChanged();
        return;
    }
    m_pending.reset();
    // The previous editor is destroyed here and its connections end with it, which is why the new
    // one is connected afresh below.
    m_editor = std::make_unique<BookNotebookEditor>(std::move(book), store(), m_library->context().clock);
    connect(m_editor.get(), &BookNotebookEditor::changed, this, [this] {
        Q_EMIT bookChanged();
        Q_EMIT cardsChanged();
    });
    connect(m_editor.get(), &BookNotebookEditor::failed, this,
            [this](const QString &message) { showSnackBar(m_services, message); });
    // Nothing was connected while the editor was being built, so the page is told of the new book
    // here.
    Q_EMIT bookChanged();
    Q_EMIT cardsChanged();
}

// The reference points into the editor, m_pending or a shared empty book. It must not be held
// across a rebuild or a co_await; code that needs the book longer takes a copy, as runOpen does.
const Book &BookNotebookViewModel::book() const
{
    static const Book none;
    if (m_editor) {
        return m_editor->book();
    }
    return m_pending ? *m_pending : none;
}

QString BookNotebookViewModel::title() const
{
    return book().title;
}

QString BookNotebookViewModel::subtitle() const
{
    qsizetype notes = 0;
    for (const Highlight &highlight : book().highlights) {
        notes += highlight.notes.size();
    }
    return QStringLiteral("%1 处划线 · %2 条想法").arg(book().highlights.size()).arg(notes);
}

bool BookNotebookViewModel::canExport() const
{
    return !book().highlights.isEmpty();
}

QVariantList BookNotebookViewModel::cards() const
{
    // The day comes from the library's clock, the same one the editor is given, and from the
    // system only while no library is set. It is turned into a local date because the cards word
    // their dates relative to it.
    const QDate today = m_library ? m_library->context().clock.now().toLocalTime().date() : QDate::currentDate();
    const QString needle = m_query.toLower();
    QVariantList cards;
    for (const Highlight &highlight : book().highlights) {
        if (needle.isEmpty() || matches(highlight, needle)) {
            cards.append(NotebookScreens::highlightCard(highlight, today));
        }
    }
    return cards;
}

void BookNotebookViewModel::setQuery(const QString &query)
{
    const QString trimmed = query.trimmed();
    // Compared after trimming, so a space typed at the end of the query does not make the page
    // rebuild its cards.
    if (trimmed != m_query) {
        m_query = trimmed;
        Q_EMIT cardsChanged();
    }
}

QString BookNotebookViewModel::emptyText() const
{
    if (m_query.isEmpty()) {
        return QStringLiteral("本书暂无划线与想法");
    }
    return QStringLiteral("未搜索到包含 \"%1\" 的划线或想法").arg(m_query);
}

// Returns a copy, so a coroutine can keep using the highlight while the editor's book changes
// during a wait.
std::optional<Highlight> BookNotebookViewModel::findHighlight(const QString &highlightId) const
{
    for (const Highlight &highlight : book().highlights) {
        if (highlight.id == highlightId) {
            return highlight;
        }
    }
    return std::nullopt;
}

void BookNotebookViewModel::openCard(const QString &highlightId)
{
    morvik::runDetached(runOpen(highlightId), kBookNotebookTag);
}

void BookNotebookViewModel::share(const QString &highlightId)
{
    const std::optional<Highlight> highlight = findHighlight(highlightId);
    // An unknown id and a chapter's own thought are both ignored. The card carries the time of the
    // last edit, or of creation when there was none.
    if (highlight && highlight->origin != HighlightOrigin::chapter) {
        NotebookScreens::shareQuote(m_services, book(), *highlight, highlight->updatedAt.value_or(highlight->createdAt));
    }
}

void BookNotebookViewModel::addNote(const QString &highlightId)
{
    morvik::runDetached(runAddNote(highlightId), kBookNotebookTag);
}

void BookNotebookViewModel::editNote(const QString &highlightId, const QString &noteId)
{
    morvik::runDetached(runEditNote(highlightId, noteId), kBookNotebookTag);
}

void BookNotebookViewModel::deleteNote(const QString &highlightId, const QString &noteId)
{
    morvik::runDetached(runDeleteNote(highlightId, noteId), kBookNotebookTag);
}

void BookNotebookViewModel::deleteHighlight(const QString &highlightId)
{
    morvik::runDetached(runDeleteHighlight(highlightId), kBookNotebookTag);
}

void BookNotebookViewModel::exportMarkdown()
{
    morvik::runDetached(runExport(), kBookNotebookTag);
}

// The id is taken by value, here and in the other run methods: the invokable returns at the first
// real wait, and a reference to its argument would then dangle.
QCoro::Task<> BookNotebookViewModel::runOpen(QString highlightId)
{
    QPointer<BookNotebookViewModel> self(this);
    const std::optional<Highlight> highlight = findHighlight(highlightId);
    if (!highlight || !m_editor) {
        co_return;
    }
    const Book current = book();
    const std::optional<QString> locator = highlight->cfiRange;
    const bool opened = co_await NotebookScreens::openBookAt(m_library, m_services, current, locator);
    // `self` has to be tested first, as m_editor belongs to an object that may be gone. openBookAt
    // gives true only after the reader's task has finished, so the refresh follows the reading and
    // is skipped when the book could not be opened.
    if (self && opened && self->m_editor) {
        co_await self->m_editor->refresh();
    }
}

QCoro::Task<> BookNotebookViewModel::runAddNote(QString highlightId)
{
    QPointer<BookNotebookViewModel> self(this);
    const std::optional<Highlight> highlight = findHighlight(highlightId);
    if (!highlight || !m_services || !m_editor) {
        co_return;
    }
    const QString passage = NotebookTexts::notePassage(*highlight);
    NoteInputOptions options;
    const std::optional<QString> text = co_await showNoteInputSheet(m_services->ui(), passage, options);
    // The page may have closed or changed its editor while the sheet was open, so both are checked
    // again; an empty optional means the sheet gave no text and nothing is written.
    if (!self || !text || !m_editor) {
        co_return;
    }
    co_await m_editor->addNote(highlightId, *text);
}

QCoro::Task<> BookNotebookViewModel::runEditNote(QString highlightId, QString noteId)
{
    QPointer<BookNotebookViewModel> self(this);
    const std::optional<Highlight> highlight = findHighlight(highlightId);
    if (!highlight || !m_services || !m_editor) {
        co_return;
    }
    NoteInputOptions options;
    // The note's present text fills the sheet. If the id matches no note, the options keep their
    // default text.
    for (const HighlightNote &note : highlight->notes) {
        if (note.id == noteId) {
            options.initialText = note.content;
        }
    }
    const QString passage = NotebookTexts::notePassage(*highlight);
    const std::optional<QString> text = co_await showNoteInputSheet(m_services->ui(), passage, options);
    if (!self || !text || !m_editor) {
        co_return;
    }
    co_await m_editor->editNote(highlightId, noteId, *text);
}

QCoro::Task<> BookNotebookViewModel::runDeleteNote(QString highlightId, QString noteId)
{
    QPointer<BookNotebookViewModel> self(this);
    if (!m_editor) {
        co_return;
    }
    const std::optional<RemovedHighlight> removed = co_await m_editor->deleteNote(highlightId, noteId);
    // The editor hands back a RemovedHighlight only when there is something to undo; otherwise the
    // deletion ends without a message.
    if (self && removed) {
        offerUndo(*removed);
    }
}

QCoro::Task<> BookNotebookViewModel::runDeleteHighlight(QString highlightId)
{
    QPointer<BookNotebookViewModel> self(this);
    if (!m_editor) {
        co_return;
    }
    const std::optional<RemovedHighlight> removed = co_await m_editor->deleteHighlight(highlightId);
    if (self && removed) {
        offerUndo(*removed);
    }
}

void BookNotebookViewModel::offerUndo(const RemovedHighlight &removed)
{
    if (!m_services) {
        return;
    }
    morvik::SnackBar bar;
    bar.text = NotebookTexts::removedMessage(removed.highlight);
    bar.duration = std::chrono::seconds(5);
    bar.actionLabel = QStringLiteral("撤销");
    // The message outlives the page; the undo then writes the store alone.
    bar.onAction = [self = QPointer<BookNotebookViewModel>(this), library = m_library, services = m_services,
                    removed] {
        // The page may be showing another book by now, whose editor would be the wrong place for
        // this highlight. The ids must match; otherwise the undo goes straight to the store.
        if (self && self->m_editor && self->book().id == removed.bookId) {
            morvik::runDetached(self->m_editor->restore(removed), kBookNotebookTag);
            return;
        }
        morvik::runDetached(restoreAfterClose(library, services, removed), kBookNotebookTag);
    };
    m_services->ui().showSnackBar(std::move(bar));
}

QCoro::Task<> BookNotebookViewModel::runExport()
{
    if (!canExport() || !m_library) {
        co_return;
    }
    // Takes the whole book, whatever the search currently hides. Both texts are finished before
    // the wait and no member is used after it, so no guard on the page is needed.
    const QString markdown = NotebookMarkdown::forBook(book(), m_library->context().clock.now());
    const QString title = QStringLiteral("《%1》笔记导出").arg(book().title);
    co_await NotebookScreens::showMarkdownExport(m_services, title, markdown);
}

} // namespace wren
