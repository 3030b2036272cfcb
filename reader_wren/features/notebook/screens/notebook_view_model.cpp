/*
 * Keeps every book in memory and turns its highlights and notes into timeline rows grouped by day.
 * A refresh() or a sync of the library starts load(), which swaps in a new book list and lets
 * rebuildRows() derive the rows, the visible sparks and the chip counts. Row actions arrive as an
 * index into those visible sparks and work on a copy taken before they wait for anything. Note
 * edits run through changeBook(), which loads again afterwards so that the screen follows storage.
 * The library has to be set before a load does anything, and setting it does not start one.
 */
#include "notebook_view_model.h"

#include "notebook_screen_support.h"

#include "features/library/book_repository.h"
#include "features/library/screens/screen_support.h"
#include "features/library/widgets/note_input_sheet.h"
#include "features/notebook/book_notebook_editor.h"
#include "features/notebook/notebook_markdown.h"
#include "features/notebook/notebook_texts.h"
#include "features/notebook/notebook_timeline.h"
#include "ui/book_variant.h"
#include "utils/detached_task.h"

#include <QElapsedTimer>

#include <algorithm>

namespace wren {

namespace {

const QString kNotebookTag = QStringLiteral("Notebook");

// `index` is the spark's place among the visible sparks, not among the rows, because headings take
// up rows too. With one day of two sparks the list holds three rows, and the sparks at rows 1 and
// 2 carry 0 and 1.
QVariantMap sparkRow(const ReadingSpark &spark, qsizetype index)
{
    const Highlight &highlight = spark.highlight;
    return QVariantMap{{QStringLiteral("kind"), QStringLiteral("spark")},
                       {QStringLiteral("row"), int(index)},
                       {QStringLiteral("bookTitle"), spark.book.title},
                       {QStringLiteral("chapterTitle"), highlight.chapterTitle},
                       {QStringLiteral("clock"), NotebookTexts::clock(spark.timestamp)},
                       {QStringLiteral("passage"), NotebookTexts::passage(highlight)},
                       {QStringLiteral("color"), highlightDisplayColor(highlight.color)},
                       {QStringLiteral("chapterThought"), highlight.origin == HighlightOrigin::chapter},
                       {QStringLiteral("isNote"), spark.note.has_value()},
                       {QStringLiteral("note"), spark.note ? spark.note->content : QString()}};
}

} // namespace

NotebookViewModel::NotebookViewModel(QObject *parent)
    : QObject(parent)
{
}

NotebookViewModel::~NotebookViewModel() = default;

void NotebookViewModel::setServices(ScreenServices *services)
{
    if (m_services != services) {
        m_services = services;
        Q_EMIT servicesChanged();
    }
}

void NotebookViewModel::setLibrary(LibraryServices *library)
{
    if (m_library != library) {
        if (m_library) {
            // Drops every connection from the old library to this object. Without it, a sync of a
            // library no longer shown would still trigger a reload.
            disconnect(m_library, nullptr, this, nullptr);
        }
        m_library = library;
        if (m_library) {
            // Only later syncs are covered here; the first load has to be asked for through
            // refresh() or load().
            connect(m_library, &LibraryServices::changedBySync, this, &NotebookViewModel::refresh);
        }
        Q_EMIT servicesChanged();
    }
}

void NotebookViewModel::selectTab(int tab)
{
    if (tab != m_selectedTab) {
        m_selectedTab = tab;
        Q_EMIT selectedTabChanged();
    }
}

void NotebookViewModel::setOnlyWithNotes(bool only)
{
    if (only != m_onlyWithNotes) {
        m_onlyWithNotes = only;
        // No separate signal is needed, as rebuildRows() emits contentChanged, which is also the
        // notifier of onlyWithNotes. The filter works on the books already loaded and reads
        // nothing again.
        rebuildRows();
    }
}

QDate NotebookViewModel::today() const
{
    // The time is made local before the date is taken: at UTC+8, 23:30 UTC on 1 May already counts
    // as 2 May. The system date stands in while no library is set.
    return m_library ? m_library->context().clock.now().toLocalTime().date() : QDate::currentDate();
}

bool NotebookViewModel::hasHighlights() const
{
    // While a reload runs, m_books still holds the previous list, so the status test is what makes
    // this false until the new list is in place.
    return m_status == Ready && std::any_of(m_books.cbegin(), m_books.cend(),
                                            [](const Book &book) { return !book.highlights.isEmpty(); });
}

QString NotebookViewModel::allChip() const
{
    return QStringLiteral("全部 (%1)").arg(m_allCount);
}

QString NotebookViewModel::notesChip() const
{
    return QStringLiteral("仅看想法 (%1)").arg(m_noteCount);
}

QString NotebookViewModel::timelineEmptyText() const
{
    return m_onlyWithNotes ? QStringLiteral("暂无带想法的思考手记") : QStringLiteral("暂无阅读动态");
}

QVariantList NotebookViewModel::totals() const
{
    // Counted afresh from all loaded books on each read, so the notes-only filter does not change
    // these figures.
    const NotebookTotals totals = NotebookTotals::of(m_books);
    auto figure = [](const QString &value, const QString &label) {
        return QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
    };
    return {figure(QStringLiteral("%1 本").arg(totals.books), QStringLiteral("记录书籍")),
            figure(QStringLiteral("%1 处").arg(totals.highlights), QStringLiteral("划线书摘")),
            figure(QStringLiteral("%1 条").arg(totals.notes), QStringLiteral("思考想法"))};
}

QVariantList NotebookViewModel::bookCards() const
{
    QVariantList cards;
    for (const Book &book : m_books) {
        if (book.highlights.isEmpty()) {
            continue;
        }
        // The card starts from the general book map, and the two lines are added on top; insert()
        // would replace an entry of the same key.
        QVariantMap card = bookToVariant(book);
        card.insert(QStringLiteral("detail"), notebookBookLine(book));
        card.insert(QStringLiteral("latest"), notebookLatestLine(book));
        cards.append(card);
    }
    return cards;
}

// Rebuilds everything derived from m_books and the filter. m_visible and m_rows are cleared and
// filled together, since the row number stored in a spark's map is only good for the m_visible of
// the same pass.
void NotebookViewModel::rebuildRows()
{
    const NotebookTimeline timeline = NotebookTimeline::fromBooks(m_books, m_onlyWithNotes, today());
    m_allCount = timeline.allCount;
    m_noteCount = timeline.noteCount;
    m_visible.clear();
    m_rows.clear();
    for (const TimelineDay &day : timeline.days) {
        m_rows.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("day")},
                                  {QStringLiteral("heading"), day.heading},
                                  {QStringLiteral("count"), QStringLiteral("%1 条").arg(day.sparks.size())}});
        for (const ReadingSpark &spark : day.sparks) {
            // The size is read before the append below, so it equals the index this spark is about
            // to get. Swapping the two lines would shift every row action by one.
            m_rows.append(sparkRow(spark, m_visible.size()));
            m_visible.append(spark);
        }
    }
    Q_EMIT contentChanged();
}

void NotebookViewModel::refresh()
{
    morvik::runDetached(load(), kNotebookTag);
}

// Reads all books and publishes them, or publishes the error. Loads may overlap, and only the one
// started last may change the state.
QCoro::Task<> NotebookViewModel::load()
{
    QPointer<NotebookViewModel> self(this);
    QPointer<LibraryServices> library = m_library;
    // Without a library the status and rows stay as they are, and no signal is sent.
    if (!library) {
        co_return;
    }
    // Marks this run as the newest. If run 1 is still reading when a sync starts run 2, the
    // counter stands at 2, so run 1 finds 1 != 2 and gives up, whichever of them finishes first.
    const quint64 generation = ++m_loadGeneration;
    m_status = Loading;
    Q_EMIT contentChanged();
    QElapsedTimer stopwatch;
    stopwatch.start();
    QList<Book> books;
    QString failure;
    try {
        BookRepository repository(library->context());
        books = co_await repository.loadBooks();
    } catch (const std::exception &error) {
        // The failure is only noted here, so that the checks for a destroyed object and a newer
        // load come before any member is touched.
        failure = wren::errorText(error);
    }
    // A newer load replaces this one.
    if (!self || generation != m_loadGeneration) {
        // `self` is tested first because m_loadGeneration can't be read once the view model is
        // gone.
        co_return;
    }
    // isNull() instead of isEmpty() sends an error text that is empty but not null down the
    // failure path as well.
    if (!failure.isNull()) {
        m_status = Failed;
        m_errorText = QStringLiteral("加载失败：") + failure;
        // Emptying the books makes rebuildRows() clear the old rows and sparks, so no row action
        // can reach stale data. Its signal also announces the status and error text set above.
        m_books.clear();
        rebuildRows();
        co_return;
    }
    // This sum is only for the log entry, and it has to be taken before `books` is moved into the
    // member below.
    qsizetype highlights = 0;
    for (const Book &book : books) {
        highlights += book.highlights.size();
    }
    morvik::BehaviorDetails details;
    details.input = morvik::OrderedJson::object();
    (*details.input)["books"] = books.size();
    details.output = morvik::OrderedJson::object();
    (*details.output)["highlights"] = highlights;
    // Covers the read and the count above, but not the building of the rows.
    details.ms = stopwatch.elapsed();
    morvik::UnifiedLog::behavior(QStringLiteral("notebook_load"), details);
    m_books = std::move(books);
    m_status = Ready;
    m_errorText.clear();
    // Comes last because it emits contentChanged, and whoever reads the properties then must find
    // the new books, status and cleared error.
    rebuildRows();
}

// Returns a copy, so an action can keep its spark while a reload replaces m_visible. A negative
// row or one past the end gives nullopt, which the callers treat as nothing to do.
std::optional<ReadingSpark> NotebookViewModel::sparkAt(int row) const
{
    if (row < 0 || row >= m_visible.size()) {
        return std::nullopt;
    }
    return m_visible.at(row);
}

void NotebookViewModel::openSpark(int row)
{
    morvik::runDetached(runOpenSpark(row), kNotebookTag);
}

void NotebookViewModel::shareSpark(int row)
{
    const std::optional<ReadingSpark> spark = sparkAt(row);
    // Sparks that come from a chapter thought are passed over, as is a row out of range.
    if (spark && spark->highlight.origin != HighlightOrigin::chapter) {
        NotebookScreens::shareQuote(m_services, spark->book, spark->highlight, spark->timestamp);
    }
}

void NotebookViewModel::addNoteToSpark(int row)
{
    morvik::runDetached(runAddNote(row), kNotebookTag);
}

void NotebookViewModel::editSparkNote(int row)
{
    morvik::runDetached(runEditNote(row), kNotebookTag);
}

void NotebookViewModel::deleteSparkNote(int row)
{
    morvik::runDetached(runDeleteNote(row), kNotebookTag);
}

void NotebookViewModel::openBookNotebook(const QString &bookId)
{
    morvik::runDetached(runOpenBookNotebook(bookId), kNotebookTag);
}

void NotebookViewModel::exportAll()
{
    morvik::runDetached(runExportAll(), kNotebookTag);
}

QCoro::Task<> NotebookViewModel::runOpenSpark(int row)
{
    QPointer<NotebookViewModel> self(this);
    const std::optional<ReadingSpark> spark = sparkAt(row);
    if (!spark) {
        co_return;
    }
    const std::optional<QString> locator = spark->highlight.cfiRange;
    const bool opened = co_await NotebookScreens::openBookAt(m_library, m_services, spark->book, locator);
    // If the book could not be opened, the timeline stays as it is.
    if (self && opened) {
        co_await load();
    }
}

// `book` is a reference kept across waits, so the caller has to await this task directly while it
// owns the book. The note actions do so with the spark copy in their own frame.
QCoro::Task<> NotebookViewModel::changeBook(const Book &book, EditorChange change)
{
    QPointer<NotebookViewModel> self(this);
    QPointer<LibraryServices> library = m_library;
    if (!library) {
        co_return;
    }
    BookRepository repository(library->context());
    RepositoryNotebookStore ownStore(repository, library->context().activities);
    // A store set through setStore() wins over the repository's own. The repository, stores and
    // editor are locals of this coroutine and so live until the change has finished.
    NotebookStore &store = m_store ? *m_store : ownStore;
    BookNotebookEditor editor(book, store, library->context().clock);
    QPointer<ScreenServices> services = m_services;
    // Connected before the change runs, or an early failure would go unreported. The lambda holds
    // its own guarded pointer to the services and never touches this object.
    connect(&editor, &BookNotebookEditor::failed, this,
            [services](const QString &message) { showSnackBar(services, message); });
    co_await change(editor);
    // The reload follows a reported failure too, which replaces the shown rows with what is really
    // stored.
    if (self) {
        co_await load();
    }
}

QCoro::Task<> NotebookViewModel::runAddNote(int row)
{
    QPointer<NotebookViewModel> self(this);
    const std::optional<ReadingSpark> spark = sparkAt(row);
    if (!spark || !m_services) {
        co_return;
    }
    const QString passage = NotebookTexts::notePassage(spark->highlight);
    NoteInputOptions options;
    const std::optional<QString> text = co_await showNoteInputSheet(m_services->ui(), passage, options);
    // No text means the sheet was left without an answer, so nothing is written. The spark is a
    // copy, so a reload while the sheet was open does no harm.
    if (!self || !text) {
        co_return;
    }
    const QString highlightId = spark->highlight.id;
    const QString content = *text;
    EditorChange change = [highlightId, content](BookNotebookEditor &editor) {
        return editor.addNote(highlightId, content);
    };
    co_await changeBook(spark->book, std::move(change));
}

QCoro::Task<> NotebookViewModel::runEditNote(int row)
{
    QPointer<NotebookViewModel> self(this);
    const std::optional<ReadingSpark> spark = sparkAt(row);
    if (!spark || !spark->note || !m_services) {
        co_return;
    }
    NoteInputOptions options;
    // The sheet opens with the note's present text, so the answer replaces the entire note.
    options.initialText = spark->note->content;
    const QString passage = NotebookTexts::notePassage(spark->highlight);
    const std::optional<QString> text = co_await showNoteInputSheet(m_services->ui(), passage, options);
    if (!self || !text) {
        co_return;
    }
    const QString highlightId = spark->highlight.id;
    const QString noteId = spark->note->id;
    const QString content = *text;
    EditorChange change = [highlightId, noteId, content](BookNotebookEditor &editor) {
        return editor.editNote(highlightId, noteId, content);
    };
    co_await changeBook(spark->book, std::move(change));
}

QCoro::Task<> NotebookViewModel::runDeleteNote(int row)
{
    const std::optional<ReadingSpark> spark = sparkAt(row);
    if (!spark || !spark->note) {
        co_return;
    }
    const QString highlightId = spark->highlight.id;
    const QString noteId = spark->note->id;
    // Unlike the other two changes, this lambda is itself a coroutine, so its ids live in the
    // lambda object and not in the coroutine frame. That works because changeBook() holds `change`
    // until the wait is over.
    EditorChange change = [highlightId, noteId](BookNotebookEditor &editor) -> QCoro::Task<> {
        co_await editor.deleteNote(highlightId, noteId);
    };
    co_await changeBook(spark->book, std::move(change));
}

// The id is taken by value because the task can outlive the string the caller passed in. An
// unknown id does nothing.
QCoro::Task<> NotebookViewModel::runOpenBookNotebook(QString bookId)
{
    QPointer<NotebookViewModel> self(this);
    for (const Book &book : m_books) {
        if (book.id == bookId && m_library) {
            co_await m_library->openNotebook(book);
            if (self) {
                co_await load();
            }
            // The loop must not go on after the reload, which may have replaced the list it walks
            // through.
            co_return;
        }
    }
}

QCoro::Task<> NotebookViewModel::runExportAll()
{
    if (!hasHighlights() || !m_library) {
        co_return;
    }
    // The text is built before the dialog opens, so a reload meanwhile can't alter it. It takes
    // all loaded books, whatever the notes-only filter says.
    const QString markdown = NotebookMarkdown::forAllBooks(m_books, m_library->context().clock.now());
    const QString title = QStringLiteral("全部书籍笔记导出 (Markdown)");
    co_await NotebookScreens::showMarkdownExport(m_services, title, markdown);
}

} // namespace wren
