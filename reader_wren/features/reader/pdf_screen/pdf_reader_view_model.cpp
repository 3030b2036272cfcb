/*
 * Runs a PDF reading session: it loads the book, opens the document, and keeps the page,
 * selection, highlights, bookmarks, skin and crop that the view shows. Setting the services and
 * book id leads through startFromServices, open and initSession to openDocument and
 * documentOpened. User actions start detached coroutines that change the state, emit a signal and
 * write to the store. After a wait, a coroutine must check that the object still exists before
 * touching members, and compare the document or its serial where a reload could have replaced it.
 * dispose ends the session and hands over what is still unsaved.
 */
#include "pdf_reader_view_model.h"

#include "features/library/widgets/note_input_sheet.h"
#include "features/reader/pdf_locator.h"
#include "features/reader/pdf_text_search_service.h"
#include "features/reader/screen/reader_view_model.h"
#include "features/reader/screen/toc_entries.h"
#include "pdf_page_layout.h"
#include "pdf_reader_services.h"
#include "ui/host/ui_host.h"
#include "ui/screen_services.h"
#include "utils/detached_task.h"
#include "log/unified_log.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QThreadPool>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace wren {

namespace {

Q_LOGGING_CATEGORY(lcPdfReader, "PdfReader")

const QString kPdfReaderTag = QStringLiteral("PdfReader");

// Walks the outline depth first and keeps its order and nesting. A page number below 1 becomes 1,
// and an entry without a page stays in the list with an empty href, so its children are still
// reachable.
void mapInto(const std::vector<PdfOutlineItem> &nodes, QList<TocItem> &out)
{
    for (const PdfOutlineItem &node : nodes) {
        TocItem item;
        item.href = node.pageNumber ? PdfLocator::encodePage(std::max(1, *node.pageNumber)) : QString();
        item.label = node.title.trimmed();
        if (item.label.isEmpty()) {
            item.label = QStringLiteral("未命名章节");
        }
        mapInto(node.children, item.subitems);
        out.append(std::move(item));
    }
}

// The contents row the current page belongs to: among the entries at the
// greatest page not after it, the last one in walking order.
qsizetype currentRow(const QList<TocEntries::Row> &rows, int currentPage)
{
    qsizetype best = -1;
    int bestPage = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const std::optional<int> page = PdfLocator::parsePage(rows[i].item.href);
        // The >= lets a later entry on the same page win. With entries at pages 1, 5, 5 and 9 and
        // current page 7, best goes 0, 1, 2 and the last entry is passed over, so row 2 is
        // returned. When the first entry lies after the current page and no other fits, the result
        // stays -1.
        if (page && *page <= currentPage && *page >= bestPage) {
            bestPage = *page;
            best = i;
        }
    }
    return best;
}

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

QString stamp(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("MM-dd HH:mm"));
}

// A note counts as edited once it has an update time, and that time is then shown in place of the
// creation time.
QVariantList notesForView(const QList<HighlightNote> &notes)
{
    QVariantList list;
    for (const HighlightNote &note : notes) {
        list.append(QVariantMap{{QStringLiteral("id"), note.id},
                                {QStringLiteral("content"), note.content},
                                {QStringLiteral("createdAt"), note.createdAt},
                                {QStringLiteral("edited"), note.updatedAt.has_value()},
                                {QStringLiteral("time"), note.updatedAt.value_or(note.createdAt)}});
    }
    return list;
}

QVariantList rectsForView(const std::vector<PdfRect> &rects)
{
    QVariantList list;
    for (const PdfRect &rect : rects) {
        list.append(QRectF(QPointF(rect.left, rect.top), QPointF(rect.right, rect.bottom)));
    }
    return list;
}

// Page positions are fractions from 0 to 1; a pointer dragged past the edge is pulled back to it,
// so the hit tests get a point on the page.
QPointF clampedPoint(double x, double y)
{
    return QPointF(std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0));
}

// Thoughts about a whole page share the list with text highlights and are told apart by their
// origin. They carry a page locator and no marked lines, so code that draws or replaces marked
// text has to leave them out.
bool isPageThought(const Highlight &highlight)
{
    return highlight.origin == HighlightOrigin::chapter;
}

} // namespace

PdfReaderViewModel::PdfReaderViewModel(QObject *parent) : QObject(parent)
{
    connect(&m_search, &ReaderSearchModel::searchRequested, this, [this](const QString &query) {
        // Raising the number makes the searches started earlier stale: their cancelled test
        // compares the value they captured with this one.
        const int generation = ++m_searchGeneration;
        if (!m_document) {
            // With no document the query is answered at once with an empty, finished result, so
            // the search does not stay open.
            m_search.deliver(query, {}, true);
            return;
        }
        QPointer<PdfReaderViewModel> self(this);
        auto cancelled = [self, generation] {
            return !self || self->m_disposed || self->m_searchGeneration != generation;
        };
        auto deliver = [self, cancelled, query](const QList<SearchMatchResult> &results) {
            if (!cancelled()) {
                self->m_search.deliver(query, results, false);
            }
        };
        // The lambda captures nothing and gets its values as parameters. Parameters are copied
        // into the coroutine frame, while captures would live in the lambda object, which is gone
        // after this statement.
        spawn([](std::shared_ptr<PdfDocument> document, std::function<bool()> cancelled,
                 PdfTextSearchService::ResultCallback deliver, QString query,
                 QPointer<PdfReaderViewModel> self) -> QCoro::Task<> {
            QList<SearchMatchResult> last;
            // Partial results are delivered as unfinished and also remembered, because the closing
            // delivery below repeats the last list with the finished flag set. The reference to
            // last holds, since this frame waits for the search to end.
            auto keep = [&last, deliver](const QList<SearchMatchResult> &results) {
                last = results;
                deliver(results);
            };
            co_await PdfTextSearchService::search(std::move(document), cancelled, keep, query);
            // The test includes the object's existence, so self can be used right after it.
            if (!cancelled()) {
                self->m_search.deliver(query, last, true);
            }
        }(m_document, cancelled, deliver, query, self));
    });
}

PdfReaderViewModel::~PdfReaderViewModel()
{
    // dispose returns at once when it has already run, so an earlier explicit call does no harm.
    dispose();
}

void PdfReaderViewModel::spawn(QCoro::Task<> task)
{
    morvik::runDetached(std::move(task), kPdfReaderTag);
}

// ---------------------------------------------------------------- opening

void PdfReaderViewModel::setServices(ScreenServices *services)
{
    if (m_services == services) {
        return;
    }
    m_services = services;
    Q_EMIT servicesChanged();
    startFromServices();
}

void PdfReaderViewModel::setBookId(const QString &bookId)
{
    if (m_pendingBookId == bookId) {
        return;
    }
    m_pendingBookId = bookId;
    Q_EMIT servicesChanged();
    startFromServices();
}

void PdfReaderViewModel::setInitialCfi(const QString &cfi)
{
    // Taken until the book has loaded: the screen may set it after the book id, which starts the load.
    if (!m_book.id.isEmpty() || m_pendingInitialCfi == cfi) {
        return;
    }
    m_pendingInitialCfi = cfi;
    Q_EMIT servicesChanged();
}

// Both setters call this, in whichever order the screen sets them, and the load begins with the
// call that finds services and book id both present. m_started then blocks a second load,
// including one for a different book id.
void PdfReaderViewModel::startFromServices()
{
    PdfReaderServices *services = PdfReaderServices::instance();
    if (m_started || !m_services || m_pendingBookId.isEmpty() || !services) {
        return;
    }
    m_started = true;
    PdfReaderDeps deps = services->depsFor(m_services->ui());
    spawn([](QPointer<PdfReaderViewModel> self, PdfReaderDeps deps, QString bookId) -> QCoro::Task<> {
        // The local reference keeps the store alive through the wait, even if the view model goes
        // away meanwhile.
        const std::shared_ptr<ReaderBookStore> store = deps.store;
        std::optional<Book> book;
        try {
            book = co_await store->loadBook(bookId);
        } catch (const std::exception &error) {
            qCWarning(lcPdfReader).noquote() << "load book failed:" << error.what();
        }
        if (!self || self->m_disposed) {
            co_return;
        }
        // A failed load and a book the store does not return both end here with the same message.
        // The dependencies are kept all the same, because exitReaderTask takes the store and
        // closeScreen from them.
        if (!book) {
            self->m_deps = std::move(deps);
            self->m_loadError = QStringLiteral("这本书已不在书架中，请返回书架");
            Q_EMIT self->changed();
            co_return;
        }
        // Read after the book has loaded: the screen may set the place after the book.
        const QString start = self->m_pendingInitialCfi;
        self->open(std::move(deps), std::move(*book), start.isEmpty() ? std::nullopt : std::optional<QString>(start));
    }(this, std::move(deps), m_pendingBookId));
}

// Takes over the book and its dependencies and sets up what later steps rely on: the start page,
// the progress timer and the blur callback. The timer must exist before a page can change, because
// scheduleProgressSave uses it unchecked.
void PdfReaderViewModel::open(PdfReaderDeps deps, Book book, std::optional<QString> initialCfi)
{
    m_started = true;
    m_deps = std::move(deps);
    m_book = std::move(book);
    m_documentKey = m_book.filePath;
    // A start position from elsewhere that is no page (an EPUB location) falls back to where the book was left.
    std::optional<int> start = initialCfi ? PdfLocator::parsePage(*initialCfi) : std::nullopt;
    if (!start && m_book.lastCfi) {
        start = PdfLocator::parsePage(*m_book.lastCfi);
    }
    // The page count is not known yet, so a place beyond the end passes here and is corrected in
    // documentLoaded.
    m_currentPage = start.value_or(1);
    m_bookmarks = m_book.bookmarks;
    // These highlights come with the book and serve until initSession has read the stored ones.
    m_highlights = m_book.highlights;
    m_progressTimer = m_deps.clock->createTimer();
    connect(m_progressTimer.get(), &morvik::Timer::timeout, this, [this] { spawn(flushProgressNow()); });
    if (m_deps.registerBlurFlush) {
        // This object's address is the key under which dispose removes the callback. The guarded
        // pointer covers a call that comes after the object is gone.
        m_deps.registerBlurFlush(this, [self = QPointer<PdfReaderViewModel>(this)] {
            if (self) {
                self->windowBlurred();
            }
        });
    }
    runOnStore(m_deps.store, [id = m_book.id](ReaderBookStore &store) { return store.setActiveReadingBookId(id); },
               kPdfReaderTag);
    Q_EMIT servicesChanged();
    Q_EMIT changed();
    spawn(initSession());
}

// Prepares everything the document needs, in order, and opens it last. Results are first gathered
// in locals and put into the members together, so a view model disposed during a wait is left
// untouched.
QCoro::Task<> PdfReaderViewModel::initSession()
{
    QPointer<PdfReaderViewModel> self(this);
    // A copy of the callbacks is kept in the coroutine, so a function that is still being awaited
    // outlives the view model.
    const PdfReaderDeps deps = m_deps;
    if (deps.prepareFonts) {
        // Fonts are prepared before the document is opened; the ones that arrive later need the
        // reload done by fontsLoadedLate.
        co_await deps.prepareFonts();
        if (!self || m_disposed) {
            co_return;
        }
    }
    ReaderOptions options;
    options.skin = ReaderSkin::byId(QStringLiteral("day"));
    if (deps.loadOptions) {
        options = co_await deps.loadOptions();
        if (!self || m_disposed) {
            co_return;
        }
    }
    const QString bookId = m_book.id;
    const bool scroll = deps.scrollReadingMode && deps.scrollReadingMode();
    const bool crop = deps.cropPreference && deps.cropPreference(bookId);
    const auto [lastType, lastColor] = deps.store->lastHighlightPreference();
    // The optional tells a failed or absent load from an empty list: without a value the
    // highlights that came with the book stay, while an empty list replaces them.
    std::optional<QList<Highlight>> stored;
    if (deps.loadHighlights) {
        try {
            stored = co_await deps.loadHighlights(bookId);
        } catch (const std::exception &error) {
            qCWarning(lcPdfReader).noquote() << "load highlights failed:" << error.what();
        }
    }
    if (!self || m_disposed) {
        co_return;
    }
    m_options = options;
    m_scrollMode = scroll;
    m_autoCrop = crop;
    m_lastType = lastType;
    m_lastColor = lastColor;
    if (stored) {
        m_highlights = *stored;
    }
    Q_EMIT skinChanged();
    Q_EMIT highlightsChanged();
    Q_EMIT changed();
    if (m_deps.applyBrightness) {
        m_deps.applyBrightness(m_options.skin.isDark);
    }
    // A supplied check takes the place of the file system. When the file is missing the method
    // ends here, so no reading session is started and no document is opened.
    const bool exists = m_deps.fileExists ? m_deps.fileExists(m_book.filePath) : QFileInfo::exists(m_book.filePath);
    if (!exists) {
        m_loadError = QStringLiteral("PDF 文件不存在或尚未下载");
        Q_EMIT changed();
        co_return;
    }
    if (m_deps.makeSession) {
        // The session starts from the remembered place, which documentLoaded may still move when
        // the document turns out shorter.
        m_session = m_deps.makeSession(m_book, PdfLocator::encodePage(m_currentPage), m_book.lastPercentage);
        if (m_session) {
            m_session->start();
        }
    }
    co_await openDocument();
}

// Opens the book's file and passes the result to documentOpened. It runs once at the start and
// again for each font reload, so two openings can overlap.
QCoro::Task<> PdfReaderViewModel::openDocument()
{
    if (!m_deps.openDocument) {
        co_return;
    }
    QPointer<PdfReaderViewModel> self(this);
    const auto openFile = m_deps.openDocument;
    // fontsLoadedLate changes m_documentKey, so an opening that began before the reload finds a
    // different key after its wait and its document is dropped.
    const QString key = m_documentKey;
    std::shared_ptr<PdfDocument> document;
    QString failure;
    try {
        document = co_await openFile(m_book.filePath);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self || m_disposed || key != m_documentKey) {
        co_return;
    }
    // This covers an exception as well as an empty result; in the second case the logged reason is
    // empty.
    if (!document) {
        qCWarning(lcPdfReader).noquote() << "open failed:" << failure;
        m_openError = QStringLiteral("打开 PDF 失败");
        Q_EMIT changed();
        co_return;
    }
    documentOpened(std::move(document));
}

// Swaps in the new document. The serial and the caches change before the signal goes out, because
// listeners react by asking for sizes and images, and those must not come from the old document.
void PdfReaderViewModel::documentOpened(std::shared_ptr<PdfDocument> document)
{
    releaseDocument();
    m_document = std::move(document);
    ++m_documentSerial;
    m_pageSizes.clear();
    m_pageSizesAsked.clear();
    // The cached text goes too; selection indices stored with it would point into the old
    // document's characters.
    m_pageText = {};
    Q_EMIT documentChanged();
    documentLoaded(m_document->pageCount());
    spawn(loadOutline(m_document));
    if (m_autoCrop) {
        spawn(computeCropRect(m_document));
    }
}

// Brings the current page into the document's range. A remembered page 40 in a document of 30
// pages becomes 30, and the view is told to move there without animation. An empty document gives
// page 1 with a count of 0, which the page functions treat as nothing to turn.
void PdfReaderViewModel::documentLoaded(int pageCount)
{
    const int previous = m_currentPage;
    m_pageCount = std::max(0, pageCount);
    m_currentPage = m_pageCount == 0 ? 1 : std::clamp(m_currentPage, 1, m_pageCount);
    Q_EMIT changed();
    if (m_currentPage != previous) {
        Q_EMIT pageRequested(m_currentPage, false);
    }
}

QCoro::Task<> PdfReaderViewModel::loadOutline(std::shared_ptr<PdfDocument> document)
{
    QPointer<PdfReaderViewModel> self(this);
    try {
        const std::vector<PdfOutlineItem> outline = co_await document->outline();
        // An outline that arrives after the document was replaced is dropped; the reload asks for
        // its own.
        if (self && !m_disposed && document == m_document) {
            outlineLoaded(outline);
        }
    } catch (const std::exception &error) {
        // The outline is an extra: a failure is logged and reading goes on without a contents
        // list.
        qCWarning(lcPdfReader).noquote() << "load outline failed:" << error.what();
    }
}

void PdfReaderViewModel::outlineLoaded(const std::vector<PdfOutlineItem> &outline)
{
    m_toc = mapOutline(outline);
    Q_EMIT changed();
}

QCoro::Task<> PdfReaderViewModel::computeCropRect(std::shared_ptr<PdfDocument> document)
{
    if (!m_deps.detectCrop) {
        co_return;
    }
    QPointer<PdfReaderViewModel> self(this);
    const auto detect = m_deps.detectCrop;
    const PdfRect rect = co_await detect(document, m_currentPage);
    // Measuring takes a while, and the reader may have switched cropping off or the document may
    // have been reopened since. In both cases the result no longer applies.
    if (!self || m_disposed || !m_autoCrop || document != m_document) {
        co_return;
    }
    m_cropRect = rect;
    Q_EMIT changed();
}

// Reopens the document so that fonts which came in after it was opened take effect. The number of
// reloads is limited by kMaxFontReloads, so fonts that keep arriving cannot reopen it without end.
void PdfReaderViewModel::fontsLoadedLate(int count)
{
    if (m_disposed || count <= 0 || m_reloadCount >= kMaxFontReloads) {
        return;
    }
    ++m_reloadCount;
    qCDebug(lcPdfReader).noquote() << "reloading document after loading" << count << "missing font(s)";
    // The path of the file stays the same; the suffix, such as #1 for the first reload, makes the
    // key differ so that openDocument can tell the openings apart.
    m_documentKey = m_book.filePath + QLatin1Char('#') + QString::number(m_reloadCount);
    Q_EMIT documentKeyChanged();
    spawn(openDocument());
}

// The last reference to a document joins its worker thread, which may be busy
// drawing a heavy page: that wait happens off the UI thread.
void PdfReaderViewModel::releaseOffThread(std::shared_ptr<PdfDocument> document)
{
    if (document) {
        // The reference is moved into the job, so the caller holds none when the job resets it.
        // The lambda is mutable because reset changes the captured pointer.
        QThreadPool::globalInstance()->start([document = std::move(document)]() mutable { document.reset(); });
    }
}

void PdfReaderViewModel::releaseDocument()
{
    // The member is already null when the reference is passed on, so later code cannot pick up a
    // document that is being let go.
    releaseOffThread(std::exchange(m_document, nullptr));
}

// Gives the view an answer at once and improves it later: an unknown page starts a read of its
// size, and pageSizeKnown announces the result. Meanwhile the first page's shape stands in, or
// kFallbackAspect when that is unknown too.
double PdfReaderViewModel::pageAspect(int page)
{
    auto aspectOf = [](QSizeF size) {
        return size.width() > 0 && size.height() > 0 ? size.width() / size.height() : kFallbackAspect;
    };
    if (const auto known = m_pageSizes.constFind(page); known != m_pageSizes.constEnd()) {
        return aspectOf(*known);
    }
    if (m_document && page >= 1 && page <= m_pageCount && !m_pageSizesAsked.contains(page)) {
        // Layout code may ask again and again while the read is running; the set keeps it to one
        // read per page and document.
        m_pageSizesAsked.insert(page);
        spawn(loadPageSize(page));
        // A QCoro task runs at once up to its first real wait, so the size may already be there.
        if (const auto known = m_pageSizes.constFind(page); known != m_pageSizes.constEnd()) {
            return aspectOf(*known);
        }
    }
    // Until a page's own size is read, it is taken to be like the first page.
    if (const auto first = m_pageSizes.constFind(1); first != m_pageSizes.constEnd()) {
        return aspectOf(*first);
    }
    return kFallbackAspect;
}

QCoro::Task<> PdfReaderViewModel::loadPageSize(int page)
{
    QPointer<PdfReaderViewModel> self(this);
    const std::shared_ptr<PdfDocument> document = m_document;
    QSizeF size;
    try {
        size = co_await document->pageSize(page - 1);
    } catch (const std::exception &) {
        // An empty size is stored for a page that cannot be read. pageAspect then answers with the
        // fallback and does not ask for that page again.
        size = QSizeF();
    }
    if (!self || m_disposed || document != m_document) {
        co_return;
    }
    m_pageSizes.insert(page, size);
    Q_EMIT pageSizeKnown(page);
}

// ---------------------------------------------------------------- views of the state

double PdfReaderViewModel::percentage() const
{
    // Page 3 of 12 gives 0.25 and the last page gives 1. Before the page count is known the answer
    // is 0, which avoids a division by zero.
    if (m_pageCount < 1) {
        return 0;
    }
    return std::clamp(double(m_currentPage) / m_pageCount, 0.0, 1.0);
}

QString PdfReaderViewModel::currentChapterTitle() const
{
    const QList<TocEntries::Row> rows = TocEntries::flatten(m_toc);
    const qsizetype row = currentRow(rows, m_currentPage);
    return row < 0 ? QString() : rows[row].item.label;
}

// The chapter comes first, then the page position; the text is empty until the document has been
// opened.
QString PdfReaderViewModel::subtitle() const
{
    const QString chapter = currentChapterTitle();
    if (!chapter.isEmpty()) {
        return chapter;
    }
    if (m_pageCount >= 1) {
        return QStringLiteral("第 %1 / %2 页").arg(m_currentPage).arg(m_pageCount);
    }
    return {};
}

QString PdfReaderViewModel::overlayHeader() const
{
    const QString chapter = currentChapterTitle().trimmed();
    return chapter.isEmpty() ? m_book.title : chapter;
}

QString PdfReaderViewModel::pageLabel() const
{
    if (m_currentPage < 1 || m_pageCount < 1) {
        return QStringLiteral("– / –");
    }
    return QStringLiteral("%1 / %2").arg(m_currentPage).arg(m_pageCount);
}

// Marked by page, not by title: a page-number label such as "1" would match
// any chapter line that contains the digit.
QVariantList PdfReaderViewModel::tocForView() const
{
    const QList<TocEntries::Row> rows = TocEntries::flatten(m_toc);
    const qsizetype current = currentRow(rows, m_currentPage);
    return TocEntries::forView(rows, [current](qsizetype index, const TocEntries::Row &) { return index == current; });
}

QVariantList PdfReaderViewModel::bookmarksForView() const
{
    QVariantList list;
    for (const Bookmark &bookmark : m_bookmarks) {
        list.append(QVariantMap{{QStringLiteral("id"), bookmark.id},
                                {QStringLiteral("cfi"), bookmark.cfi},
                                {QStringLiteral("title"), bookmark.chapterTitle},
                                {QStringLiteral("detail"), stamp(bookmark.createdAt)}});
    }
    return list;
}

QVariantList PdfReaderViewModel::highlightsForView() const
{
    QVariantList list;
    for (const Highlight &highlight : m_highlights) {
        const bool thought = isPageThought(highlight);
        list.append(QVariantMap{
            {QStringLiteral("id"), highlight.id},
            {QStringLiteral("cfiRange"), highlight.cfiRange},
            {QStringLiteral("text"), thought ? QStringLiteral("本页想法 · ") + highlight.chapterTitle : highlight.text},
            {QStringLiteral("color"), highlightDisplayColor(highlight.color)},
            {QStringLiteral("percentage"), highlight.percentage},
            {QStringLiteral("notes"), notesForView(highlight.notes)},
            {QStringLiteral("detail"), highlight.chapterTitle + QStringLiteral(" · ") + stamp(highlight.createdAt)}});
    }
    return list;
}

QVariantMap PdfReaderViewModel::selectionForView() const
{
    if (!m_selection) {
        return {};
    }
    return {{QStringLiteral("page"), m_selection->pageNumber},
            {QStringLiteral("text"), m_selection->text},
            {QStringLiteral("rects"), rectsForView(m_selection->rects)}};
}

QVariantMap PdfReaderViewModel::notePanelForView() const
{
    // The entry is looked up by id on every call, because highlights are replaced or reloaded
    // while the panel is open. When the id is gone the map is empty.
    const Highlight *highlight = m_openHighlightId ? findHighlight(*m_openHighlightId) : nullptr;
    if (!highlight) {
        return {};
    }
    const bool thought = isPageThought(*highlight);
    return {{QStringLiteral("id"), highlight->id},
            {QStringLiteral("chapter"), thought},
            {QStringLiteral("title"), thought ? QStringLiteral("本页想法") : QStringLiteral("划线与想法")},
            {QStringLiteral("headline"), thought ? highlight->chapterTitle : highlight->text},
            {QStringLiteral("type"), int(highlight->type)},
            {QStringLiteral("color"), int(highlight->color)},
            {QStringLiteral("notes"), notesForView(highlight->notes)},
            {QStringLiteral("threads"), QVariantList()}};
}

QVariantMap PdfReaderViewModel::skinForView() const
{
    const ReaderSkin &skin = m_options.skin;
    return {{QStringLiteral("id"), skin.id},
            {QStringLiteral("background"), skin.background},
            {QStringLiteral("foreground"), skin.foreground},
            {QStringLiteral("dark"), skin.isDark},
            {QStringLiteral("pagePadding"), m_options.pagePadding}};
}

QVariantList PdfReaderViewModel::skinsForView()
{
    return ReaderViewModel::skinsForView();
}

QRectF PdfReaderViewModel::cropRectForView() const
{
    return QRectF(QPointF(m_cropRect.left, m_cropRect.top), QPointF(m_cropRect.right, m_cropRect.bottom));
}

void PdfReaderViewModel::setPageZoomed(bool zoomed)
{
    if (m_pageZoomed != zoomed) {
        m_pageZoomed = zoomed;
        Q_EMIT changed();
    }
}

// Page thoughts are left out, as they have no lines to draw or hit. A locator that cannot be
// parsed gives no value, which equals no page, so such a highlight is skipped.
QList<Highlight> PdfReaderViewModel::highlightsForPage(int page) const
{
    QList<Highlight> list;
    for (const Highlight &highlight : m_highlights) {
        if (!isPageThought(highlight) && PdfLocator::parsePage(highlight.cfiRange) == page) {
            list.append(highlight);
        }
    }
    return list;
}

std::vector<PdfRect> PdfReaderViewModel::selectionRectsFor(int page) const
{
    return m_selection && m_selection->pageNumber == page ? m_selection->rects : std::vector<PdfRect>{};
}

// The pointer leads into m_highlights and holds only until that list changes. Coroutines therefore
// look the highlight up again after a wait instead of keeping the pointer.
const Highlight *PdfReaderViewModel::findHighlight(const QString &id) const
{
    for (const Highlight &highlight : m_highlights) {
        if (highlight.id == id) {
            return &highlight;
        }
    }
    return nullptr;
}

QString PdfReaderViewModel::pageChapterText(int page) const
{
    return QStringLiteral("第 %1 页").arg(page);
}

bool PdfReaderViewModel::isCurrentBookmarked() const
{
    const QString locator = PdfLocator::encodePage(m_currentPage);
    return std::any_of(m_bookmarks.begin(), m_bookmarks.end(), [&](const Bookmark &b) { return b.cfi == locator; });
}

// Returns a copy, so the caller can keep it when the list changes.
std::optional<Highlight> PdfReaderViewModel::currentPageThought() const
{
    const QString locator = PdfLocator::encodePage(m_currentPage);
    for (const Highlight &highlight : m_highlights) {
        if (isPageThought(highlight) && highlight.cfiRange == locator) {
            return highlight;
        }
    }
    return std::nullopt;
}

int PdfReaderViewModel::currentThoughtCount() const
{
    const std::optional<Highlight> thought = currentPageThought();
    return thought ? int(thought->notes.size()) : 0;
}

QList<TocItem> PdfReaderViewModel::mapOutline(const std::vector<PdfOutlineItem> &outline)
{
    QList<TocItem> out;
    mapInto(outline, out);
    return out;
}

// ---------------------------------------------------------------- pages

void PdfReaderViewModel::goToPage(int page, bool animate)
{
    if (m_pageCount == 0) {
        return;
    }
    page = std::clamp(page, 1, m_pageCount);
    // The view is told before changePage overwrites m_currentPage, since the distance is measured
    // from the old page. A step to a neighbouring page may be animated; from page 3 to 9 the
    // distance is 6 and the view jumps.
    Q_EMIT pageRequested(page, animate && !m_scrollMode && std::abs(page - m_currentPage) == 1);
    changePage(page, animate && !m_scrollMode);
}

void PdfReaderViewModel::nextPage()
{
    if (m_currentPage < m_pageCount) {
        goToPage(m_currentPage + 1, true);
    }
}

void PdfReaderViewModel::prevPage()
{
    if (m_currentPage > 1) {
        goToPage(m_currentPage - 1, true);
    }
}

// Used with locators from the contents, bookmarks or search; one that names no page is ignored.
void PdfReaderViewModel::jumpTo(const QString &locator)
{
    if (const std::optional<int> page = PdfLocator::parsePage(locator)) {
        // Leaving for a result makes the running search stale, so it delivers nothing more.
        ++m_searchGeneration;
        goToPage(*page);
    }
}

// Makes a page current and brings everything tied to the page up to date: zoom, selection, session
// and the saved place. A report of the page that is already current stops early, so it is not
// counted as another turn.
void PdfReaderViewModel::changePage(int page, bool countTurn)
{
    if (m_pageCount == 0) {
        return;
    }
    page = std::clamp(page, 1, m_pageCount);
    if (page == m_currentPage) {
        return;
    }
    const int distance = std::abs(page - m_currentPage);
    m_currentPage = page;
    m_pageZoomed = false;
    setSelection(std::nullopt);
    Q_EMIT changed();
    // The list is the same, but currentPageThought and its count depend on the current page.
    Q_EMIT highlightsChanged();
    const QString locator = PdfLocator::encodePage(page);
    if (m_session) {
        if (countTurn) {
            // A short move counts as the pages it covers; one longer than kMaxCountedTurn counts
            // as a single turn, so a leap through the book is not taken for pages read.
            m_session->notePageTurned(locator, percentage(), distance <= kMaxCountedTurn ? distance : 1);
        } else {
            // An uncounted move still updates the place and shows that the reader is active.
            m_session->updatePosition(locator, percentage());
            m_session->noteActivity();
        }
    }
    scheduleProgressSave();
}

// Dragging changes just the previewed page; the document moves when releaseSlider runs. Without
// pages the preview stays empty.
void PdfReaderViewModel::dragSlider(int page)
{
    const std::optional<int> shown = m_pageCount > 0 ? std::optional<int>(std::clamp(page, 1, m_pageCount)) : std::nullopt;
    if (shown != m_sliderPage) {
        m_sliderPage = shown;
        Q_EMIT changed();
    }
}

void PdfReaderViewModel::releaseSlider()
{
    // The preview is cleared in the same step as it is read, so the slider follows the current
    // page again once goToPage has run.
    const std::optional<int> target = std::exchange(m_sliderPage, std::nullopt);
    Q_EMIT changed();
    if (target) {
        goToPage(*target);
    }
}

// ---------------------------------------------------------------- progress

void PdfReaderViewModel::scheduleProgressSave()
{
    // Restarting the timer puts the save off with each page change, so leafing quickly through ten
    // pages writes the last place and not ten.
    m_progressTimer->stop();
    m_progressTimer->start(std::chrono::milliseconds(kProgressDebounceMs));
}

bool PdfReaderViewModel::progressSavePending() const
{
    return m_progressTimer && m_progressTimer->isActive();
}

// Writes the current place without waiting for the timer. It serves the timer itself, the hidden
// window and the exit; stopping the timer first keeps the same place from being written a second
// time.
QCoro::Task<> PdfReaderViewModel::flushProgressNow()
{
    if (m_progressTimer) {
        m_progressTimer->stop();
    }
    // Without a page count the current page is not confirmed by a document, and saving it could
    // overwrite the stored place of a book that failed to open.
    if (m_pageCount <= 0) {
        co_return;
    }
    // Everything the write needs is copied first, so it does not depend on the view model while it
    // waits.
    const std::shared_ptr<ReaderBookStore> store = m_deps.store;
    const QString bookId = m_book.id;
    const QString locator = PdfLocator::encodePage(m_currentPage);
    const double progress = percentage();
    co_await store->updateProgress(bookId, locator, progress);
}

void PdfReaderViewModel::noteActivity()
{
    if (m_session) {
        m_session->noteActivity();
    }
}

void PdfReaderViewModel::snack(const QString &text, int ms)
{
    if (m_deps.ui && !m_disposed) {
        morvik::SnackBar bar;
        bar.text = text;
        bar.duration = std::chrono::milliseconds(ms);
        m_deps.ui->showSnackBar(bar);
    }
}

void PdfReaderViewModel::schedulePush()
{
    if (m_deps.schedulePush) {
        m_deps.schedulePush();
    }
}

// ---------------------------------------------------------------- chrome and taps

void PdfReaderViewModel::setControlsVisible(bool visible)
{
    if (m_controlsVisible == visible) {
        return;
    }
    m_controlsVisible = visible;
    if (!visible) {
        // The bottom panel belongs to the controls and closes with them, so it is not still open
        // when they return.
        m_bottomPanel = PanelNone;
    }
    Q_EMIT changed();
}

// A tap with text selected is taken as a wish to drop the selection; the controls then stay as
// they are.
void PdfReaderViewModel::toggleControls()
{
    if (m_selection) {
        clearSelection();
        return;
    }
    setControlsVisible(!m_controlsVisible);
    noteActivity();
}

void PdfReaderViewModel::hideControls()
{
    setControlsVisible(false);
}

void PdfReaderViewModel::toggleBottomPanel(int panel)
{
    // Asking for the open panel closes it, and asking for another switches to it directly.
    m_bottomPanel = m_bottomPanel == panel ? PanelNone : panel;
    Q_EMIT changed();
}

// The first state that applies uses up the tap: a selection is cleared, then visible controls are
// hidden, and only with neither can the outer zones turn pages. In scrolling mode the zones have
// no meaning and the tap toggles the controls.
void PdfReaderViewModel::tapRegion(int region)
{
    if (m_selection) {
        clearSelection();
        return;
    }
    if (m_controlsVisible) {
        hideControls();
        return;
    }
    if (m_scrollMode) {
        toggleControls();
        return;
    }
    if (region == int(PdfTapRegion::left) && m_currentPage > 1) {
        goToPage(m_currentPage - 1, true);
    } else if (region == int(PdfTapRegion::right) && m_currentPage < m_pageCount) {
        goToPage(m_currentPage + 1, true);
    } else {
        // Besides the middle this catches the ends of the book: a left tap on page 1 has no page
        // to turn to and shows the controls.
        toggleControls();
    }
}

// Adds the checks that need the position on the page before the zones are considered. A selection
// on this page is cleared first, even when the tap also lies on a highlight; otherwise a highlight
// under the tap opens its note panel.
void PdfReaderViewModel::tapPage(int page, double x, double y, int region)
{
    if (m_selection && m_selection->pageNumber == page) {
        clearSelection();
        return;
    }
    if (const std::optional<Highlight> hit =
            PdfTextGeometry::hitTestHighlight(highlightsForPage(page), clampedPoint(x, y))) {
        openNotePanel(hit->id);
        return;
    }
    tapRegion(region);
}

// ---------------------------------------------------------------- selection

void PdfReaderViewModel::setSelection(std::optional<PdfActiveSelection> selection)
{
    // Clearing when nothing is selected ends here, so callers can clear freely without causing a
    // repaint.
    if (!selection && !m_selection) {
        return;
    }
    if (!selection) {
        // The character indices go with the selection, since the handles are moved relative to
        // them.
        m_pageText.selStart = -1;
        m_pageText.selEnd = -1;
    }
    m_selection = std::move(selection);
    Q_EMIT selectionChanged();
}

void PdfReaderViewModel::clearSelection()
{
    setSelection(std::nullopt);
}

// Loads the characters of one page and reports whether they can be selected. One page is cached,
// known by its number and the document serial, so a drag over the same page reads it once. The
// rectangles are in the order of the text, and the selection code uses one index for both.
QCoro::Task<PdfPageTextHealth> PdfReaderViewModel::ensurePageText(int page)
{
    if (m_pageText.page == page && m_pageText.documentSerial == m_documentSerial) {
        co_return m_pageText.health;
    }
    if (!m_document) {
        co_return PdfPageTextHealth::noTextLayer;
    }
    QPointer<PdfReaderViewModel> self(this);
    const std::shared_ptr<PdfDocument> document = m_document;
    const int serial = m_documentSerial;
    PageText loaded;
    loaded.page = page;
    loaded.documentSerial = serial;
    try {
        const PdfPageText text = co_await document->pageText(page - 1);
        if (!text.text.isEmpty() && !text.charBoxes.empty()) {
            std::vector<PdfRect> rects;
            rects.reserve(text.charBoxes.size());
            for (const PdfCharBox &box : text.charBoxes) {
                rects.push_back(PdfTextGeometry::normalizePdfRect(box, text.pageSize.width(), text.pageSize.height()));
            }
            // Text and rectangles are sorted together; sorting one alone would make an index point
            // at different characters in the two.
            auto [ordered, orderedText] = PdfTextGeometry::sortInReadingOrder(text.text, rects);
            loaded.rects = std::move(ordered);
            loaded.text = std::move(orderedText);
            loaded.health = PdfTextGeometry::evaluatePageTextHealth(loaded.text);
        }
    } catch (const std::exception &error) {
        // The page is still cached after a failure, without characters, so the read is not
        // repeated for each movement of a drag.
        qCWarning(lcPdfReader).noquote() << "page text failed:" << error.what();
    }
    if (!self || m_disposed) {
        co_return PdfPageTextHealth::noTextLayer;
    }
    // Text from a document that was replaced during the wait must not enter the cache.
    if (serial == m_documentSerial) {
        m_pageText = std::move(loaded);
    }
    // The cache may hold another page when this result was refused, so its health counts only if
    // the page matches.
    co_return m_pageText.page == page ? m_pageText.health : PdfPageTextHealth::noTextLayer;
}

void PdfReaderViewModel::showTextUnavailable(PdfPageTextHealth health)
{
    snack(health == PdfPageTextHealth::brokenEncoding
              ? QStringLiteral("当前 PDF 文本编码异常，暂不支持选字划线，可点右上角记录「本页想法」")
              : QStringLiteral("当前页为扫描图片，暂不支持选字划线，可点右上角记录「本页想法」"),
          3000);
}

void PdfReaderViewModel::longPress(int page, double x, double y)
{
    spawn(longPressTask(page, clampedPoint(x, y)));
}

// Selects text around the pressed point, in paged mode only. The page's characters are loaded
// first; when they are unusable the reader is told why and nothing is selected.
QCoro::Task<> PdfReaderViewModel::longPressTask(int page, QPointF point)
{
    if (m_scrollMode) {
        co_return;
    }
    QPointer<PdfReaderViewModel> self(this);
    const PdfPageTextHealth health = co_await ensurePageText(page);
    if (!self || m_disposed) {
        co_return;
    }
    if (health != PdfPageTextHealth::ok) {
        showTextUnavailable(health);
        co_return;
    }
    if (const std::optional<int> index = PdfTextGeometry::hitTestCharIndex(m_pageText.rects, point)) {
        // One character is too little to start from, so the hit is widened over the text around it
        // before it is selected.
        const auto [start, end] = PdfTextGeometry::expandInitialSelection(m_pageText.text, *index);
        emitSelection(start, end);
    }
}

void PdfReaderViewModel::dragSelect(int page, double fromX, double fromY, double toX, double toY)
{
    spawn(dragSelectTask(page, clampedPoint(fromX, fromY), clampedPoint(toX, toY)));
}

// A drag reports many points while the page's text may still be loading:
// only the newest pair counts once the text is there.
QCoro::Task<> PdfReaderViewModel::dragSelectTask(int page, QPointF from, QPointF to)
{
    if (m_scrollMode) {
        co_return;
    }
    // Each call overwrites the waiting points, and while a load is running that is all it does.
    // The call that started the load picks up the newest points when it resumes.
    m_pendingDrag = PendingDrag{page, from, to};
    if (m_dragLoading) {
        co_return;
    }
    QPointer<PdfReaderViewModel> self(this);
    // Noted before the wait, because afterwards the page is in the cache either way.
    const bool cached = m_pageText.page == page && m_pageText.documentSerial == m_documentSerial;
    m_dragLoading = true;
    const PdfPageTextHealth health = co_await ensurePageText(page);
    if (!self || m_disposed) {
        co_return;
    }
    m_dragLoading = false;
    // There is a value here: this call stored one before loading, and the calls that came in
    // between replaced it without taking it.
    const PendingDrag drag = *std::exchange(m_pendingDrag, std::nullopt);
    // The drag moved to another page during the load, so the text just read does not fit it.
    // m_dragLoading is already false, which lets the new call load that page.
    if (drag.page != page) {
        co_await dragSelectTask(drag.page, drag.from, drag.to);
        co_return;
    }
    if (health != PdfPageTextHealth::ok) {
        // Said once per page, not on every move of the pointer.
        if (!cached) {
            showTextUnavailable(health);
        }
        co_return;
    }
    const std::optional<int> a = PdfTextGeometry::hitTestCharIndex(m_pageText.rects, drag.from,
                                                                    PdfTextGeometry::kHandleHitDistance);
    const std::optional<int> b = PdfTextGeometry::hitTestCharIndex(m_pageText.rects, drag.to,
                                                                    PdfTextGeometry::kHandleHitDistance);
    // Both ends need a character within kHandleHitDistance; otherwise the selection stays as it
    // was.
    if (a && b) {
        emitSelection(*a, *b);
    }
}

// Moves one end of the selection and keeps the other. The stored indices belong to the cached page
// text, so nothing happens when the cache holds a page other than the selected one.
void PdfReaderViewModel::moveHandle(bool start, double x, double y)
{
    if (!m_selection || m_pageText.page != m_selection->pageNumber || m_pageText.rects.empty()) {
        return;
    }
    const std::optional<int> index = PdfTextGeometry::hitTestCharIndex(m_pageText.rects, clampedPoint(x, y),
                                                                        PdfTextGeometry::kHandleHitDistance);
    if (!index) {
        return;
    }
    // An unchanged index is ignored, so small movements within one character do not rebuild the
    // selection. If the handle passes the other end, emitSelection puts the two in order.
    if (start && *index != m_pageText.selStart) {
        emitSelection(*index, m_pageText.selEnd);
    } else if (!start && *index != m_pageText.selEnd) {
        emitSelection(m_pageText.selStart, *index);
    }
}

// Turns two character indices, in either order and both included, into the active selection. With
// 8 characters, 9 and 4 become start 4 and end 7, which takes 4 characters.
void PdfReaderViewModel::emitSelection(int a, int b)
{
    const int n = int(m_pageText.rects.size());
    if (n == 0) {
        return;
    }
    const int start = std::clamp(std::min(a, b), 0, n - 1);
    const int end = std::clamp(std::max(a, b), start, n - 1);
    // The + 1 is needed because end is included while an iterator range stops before its end.
    const std::vector<PdfRect> chars(m_pageText.rects.begin() + start, m_pageText.rects.begin() + end + 1);
    const std::vector<PdfRect> lines = PdfTextGeometry::mergeCharRectsIntoLines(chars);
    const QString text = m_pageText.text.mid(start, end - start + 1).simplified();
    // A range of nothing but spaces is empty after simplified, and clears the selection instead of
    // leaving one without text.
    if (text.isEmpty() || lines.empty()) {
        setSelection(std::nullopt);
        return;
    }
    hideControls();
    PdfActiveSelection selection;
    selection.pageNumber = m_pageText.page;
    selection.text = text;
    selection.rects = lines;
    setSelection(std::move(selection));
    // moveHandle needs these indices to keep the far end in place.
    m_pageText.selStart = start;
    m_pageText.selEnd = end;
}

// ---------------------------------------------------------------- annotations

void PdfReaderViewModel::copySelection()
{
    if (!m_selection) {
        return;
    }
    // Copied out first, because clearSelection destroys the selection that holds it.
    const QString text = m_selection->text;
    if (m_deps.copyText) {
        m_deps.copyText(text);
    }
    clearSelection();
    if (PdfTextGeometry::looksLikeBrokenCmap(text)) {
        snack(QStringLiteral("已复制（该老式 PDF 缺少标点/数字编码表，部分符号可能乱码）"), 3000);
    } else {
        snack(QStringLiteral("已复制选中文字"), 1000);
    }
}

void PdfReaderViewModel::highlightSelection()
{
    // The wrapper drops the created highlight, since spawn takes a task without a result.
    spawn([](PdfReaderViewModel *self) -> QCoro::Task<> { co_await self->createHighlightFromSelection(); }(this));
}

// Builds a highlight from the selection in the style used last and stores it. Without a selection
// there is no result. The returned highlight does not confirm the write: a refused write is
// handled in storeHighlightChange and does not reach the caller.
QCoro::Task<std::optional<Highlight>> PdfReaderViewModel::createHighlightFromSelection()
{
    if (!m_selection) {
        co_return std::nullopt;
    }
    const PdfActiveSelection selection = *m_selection;
    const QDateTime now = m_deps.clock->now();
    Highlight highlight;
    highlight.id = QStringLiteral("hl-") + QString::number(now.toMSecsSinceEpoch());
    highlight.bookId = m_book.id;
    highlight.cfiRange = PdfLocator::encodeHighlight(selection.pageNumber, selection.rects);
    highlight.text = selection.text;
    highlight.chapterTitle = pageChapterText(selection.pageNumber);
    // Worked out from the selected page and not from percentage(), which goes by the current page.
    highlight.percentage = m_pageCount < 1 ? 0 : std::clamp(double(selection.pageNumber) / m_pageCount, 0.0, 1.0);
    highlight.type = m_lastType;
    highlight.color = m_lastColor;
    highlight.origin = HighlightOrigin::manual;
    highlight.createdAt = now;
    // The selection is cleared before the write, so the view shows the new highlight at once and a
    // second tap finds nothing to highlight.
    clearSelection();
    QPointer<PdfReaderViewModel> self(this);
    co_await upsertHighlight(highlight);
    if (self) {
        noteActivity();
    }
    co_return highlight;
}

void PdfReaderViewModel::writeNoteOnSelection()
{
    spawn(writeNoteOnSelectionTask());
}

// Shows the note sheet in the skin's colours and gives back what was entered. Without a window
// host there is no value, which the callers treat like a cancelled sheet.
QCoro::Task<std::optional<QString>> PdfReaderViewModel::askForNote(QString quote, QString initial)
{
    if (!m_deps.ui) {
        co_return std::nullopt;
    }
    NoteInputOptions options;
    options.initialText = initial;
    options.backgroundColor = m_options.skin.background;
    options.foregroundColor = m_options.skin.foreground;
    co_return co_await showNoteInputSheet(*m_deps.ui, quote, options);
}

QCoro::Task<> PdfReaderViewModel::writeNoteOnSelectionTask()
{
    if (!m_selection) {
        co_return;
    }
    QPointer<PdfReaderViewModel> self(this);
    const QString quote = m_selection->text;
    const QString empty;
    const std::optional<QString> text = co_await askForNote(quote, empty);
    // The sheet can stay open for long, and the selection may have been cleared meanwhile. A
    // cancelled sheet and a note of spaces alone both leave the text unmarked.
    if (!self || m_disposed || !text || text->trimmed().isEmpty() || !m_selection) {
        co_return;
    }
    // Two writes follow: first the plain highlight, then the same one with the note. The second
    // has the same id, so upsertHighlight updates the entry instead of adding another.
    const std::optional<Highlight> created = co_await createHighlightFromSelection();
    if (!self || !created) {
        co_return;
    }
    const QDateTime now = m_deps.clock->now();
    HighlightNote note;
    note.id = QStringLiteral("note-") + QString::number(now.toMSecsSinceEpoch());
    note.content = text->trimmed();
    note.createdAt = now;
    Highlight::Changes changes;
    changes.notes = QList<HighlightNote>{note};
    changes.updatedAt = now;
    co_await upsertHighlight(created->copyWith(changes));
}

void PdfReaderViewModel::shareSelection()
{
    if (!m_selection) {
        return;
    }
    // The request is filled before clearSelection, because the text and page come from the
    // selection.
    ReaderQuoteRequest request;
    request.text = m_selection->text;
    request.bookTitle = m_book.title;
    request.author = m_book.author;
    request.chapterTitle = pageChapterText(m_selection->pageNumber);
    request.time = m_deps.clock->now();
    clearSelection();
    if (m_deps.shareQuote) {
        m_deps.shareQuote(request);
    }
}

// Replaces the list with what the store holds. When that fails too, the list stays as it is and
// the failure is logged.
QCoro::Task<> PdfReaderViewModel::reloadHighlights()
{
    if (!m_deps.loadHighlights) {
        co_return;
    }
    QPointer<PdfReaderViewModel> self(this);
    const auto load = m_deps.loadHighlights;
    try {
        QList<Highlight> stored = co_await load(m_book.id);
        if (self && !m_disposed) {
            m_highlights = std::move(stored);
            Q_EMIT highlightsChanged();
            Q_EMIT notePanelChanged();
        }
    } catch (const std::exception &error) {
        qCWarning(lcPdfReader).noquote() << "reload highlights failed:" << error.what();
    }
}

// Puts a highlight into the list and then into the store. A known id is replaced in place and
// keeps its position; a new one goes to the front. The parameter is a copy, so changing the list
// cannot alter the value being written.
QCoro::Task<> PdfReaderViewModel::upsertHighlight(Highlight highlight)
{
    const auto existing = std::find_if(m_highlights.begin(), m_highlights.end(),
                                       [&](const Highlight &h) { return h.id == highlight.id; });
    if (existing != m_highlights.end()) {
        *existing = highlight;
    } else {
        // The same lines of a page hold one highlight: a new one replaces it.
        m_highlights.removeIf([&](const Highlight &h) {
            // A page thought neither replaces a text highlight nor is replaced by one, so both
            // kinds can exist for one page.
            return !isPageThought(h) && !isPageThought(highlight) && h.cfiRange == highlight.cfiRange;
        });
        m_highlights.prepend(highlight);
    }
    Q_EMIT highlightsChanged();
    Q_EMIT notePanelChanged();
    const std::shared_ptr<ReaderBookStore> store = m_deps.store;
    QCoro::Task<> write = store->addHighlight(m_book.id, highlight);
    const QString logWhat = QStringLiteral("save highlight");
    const QString shownWhat = QStringLiteral("保存划线失败：");
    co_await storeHighlightChange(std::move(write), logWhat, shownWhat);
}

// Takes the highlight out of the list first and out of the store afterwards. The id is a copy,
// because the caller's string may be gone before the write ends.
QCoro::Task<> PdfReaderViewModel::removeHighlight(QString id)
{
    m_highlights.removeIf([&](const Highlight &h) { return h.id == id; });
    // A panel showing this highlight closes at once, without the delay of closeNotePanel, as there
    // is nothing left to show.
    if (m_openHighlightId == id) {
        m_openHighlightId.reset();
        m_notePanelClosing = false;
    }
    Q_EMIT highlightsChanged();
    Q_EMIT notePanelChanged();
    const std::shared_ptr<ReaderBookStore> store = m_deps.store;
    QCoro::Task<> write = store->removeHighlight(m_book.id, id);
    const QString logWhat = QStringLiteral("remove highlight");
    const QString shownWhat = QStringLiteral("删除划线失败：");
    co_await storeHighlightChange(std::move(write), logWhat, shownWhat);
}

// The list already shows the change; a write the store refuses is logged and
// shown, and the list is read again so it says what is really stored.
QCoro::Task<> PdfReaderViewModel::storeHighlightChange(QCoro::Task<> write, QString logWhat, QString shownWhat)
{
    QPointer<PdfReaderViewModel> self(this);
    bool failed = false;
    try {
        co_await std::move(write);
    } catch (const std::exception &error) {
        failed = true;
        morvik::UnifiedLog::error(kPdfReaderTag, logWhat + QStringLiteral(" failed: ") + errorText(error));
        if (self) {
            snack(shownWhat + errorText(error), 4000);
        }
    }
    if (!self) {
        co_return;
    }
    if (failed) {
        co_await reloadHighlights();
        co_return;
    }
    // Reached only when the write succeeded, so a refused change does not schedule a push.
    schedulePush();
}

void PdfReaderViewModel::deleteHighlight(const QString &id)
{
    spawn(removeHighlight(id));
}

void PdfReaderViewModel::pageThoughtTap()
{
    spawn(pageThoughtTask());
}

QCoro::Task<> PdfReaderViewModel::pageThoughtTask()
{
    if (m_pageCount < 1) {
        co_return;
    }
    hideControls();
    // A page has one thought entry: if it exists its panel opens, where more notes can be added,
    // and no second entry is made.
    if (const std::optional<Highlight> thought = currentPageThought()) {
        openNotePanel(thought->id);
        co_return;
    }
    QPointer<PdfReaderViewModel> self(this);
    // Fixed before the sheet opens, so the note belongs to the page it was begun on even if the
    // current page changes.
    const int page = m_currentPage;
    const QString empty;
    const std::optional<QString> text = co_await askForNote(empty, empty);
    if (!self || m_disposed || !text || text->trimmed().isEmpty()) {
        co_return;
    }
    const QDateTime now = m_deps.clock->now();
    const QString millis = QString::number(now.toMSecsSinceEpoch());
    HighlightNote note;
    note.id = QStringLiteral("note-") + millis;
    note.content = text->trimmed();
    note.createdAt = now;
    Highlight thought;
    thought.id = QStringLiteral("hl-page-") + millis;
    thought.bookId = m_book.id;
    // The plain page locator is what currentPageThought compares with, so the entry is found again
    // by it.
    thought.cfiRange = PdfLocator::encodePage(page);
    thought.chapterTitle = pageChapterText(page);
    thought.percentage = m_pageCount < 1 ? 0 : std::clamp(double(page) / m_pageCount, 0.0, 1.0);
    thought.type = HighlightType::straight;
    thought.color = HighlightColor::red;
    thought.origin = HighlightOrigin::chapter;
    thought.notes = {note};
    thought.createdAt = now;
    co_await upsertHighlight(thought);
    if (self) {
        noteActivity();
    }
}

void PdfReaderViewModel::toggleBookmark()
{
    spawn(toggleBookmarkTask());
}

// Adds a bookmark for the current page or removes the one it has. Unlike highlights, bookmarks
// change in the store first and in the list afterwards, so a failed write needs no undoing here.
QCoro::Task<> PdfReaderViewModel::toggleBookmarkTask()
{
    if (m_pageCount < 1) {
        co_return;
    }
    QPointer<PdfReaderViewModel> self(this);
    const std::shared_ptr<ReaderBookStore> store = m_deps.store;
    const QString bookId = m_book.id;
    const QString locator = PdfLocator::encodePage(m_currentPage);
    const auto found = std::find_if(m_bookmarks.cbegin(), m_bookmarks.cend(),
                                    [&](const Bookmark &b) { return b.cfi == locator; });
    try {
        if (found == m_bookmarks.cend()) {
            const QDateTime now = m_deps.clock->now();
            Bookmark bookmark;
            bookmark.id = QStringLiteral("bm-") + QString::number(now.toMSecsSinceEpoch());
            bookmark.cfi = locator;
            bookmark.chapterTitle = pageChapterText(m_currentPage);
            bookmark.percentage = percentage();
            bookmark.createdAt = now;
            co_await store->addBookmark(bookId, bookmark);
            if (!self || m_disposed) {
                co_return;
            }
            // Two quick taps can both find no bookmark and add one; removing the same locator
            // first leaves a single entry in the list.
            m_bookmarks.removeIf([&](const Bookmark &b) { return b.cfi == locator; });
            m_bookmarks.prepend(bookmark);
        } else {
            // Copied before the wait, since the list may change meanwhile and the iterator would
            // no longer be valid.
            const QString id = found->id;
            co_await store->removeBookmark(bookId, id);
            if (!self || m_disposed) {
                co_return;
            }
            m_bookmarks.removeIf([&](const Bookmark &b) { return b.id == id; });
        }
    } catch (const std::exception &error) {
        morvik::UnifiedLog::error(kPdfReaderTag, QStringLiteral("bookmark failed: ") + errorText(error));
        if (self) {
            snack(QStringLiteral("书签保存失败：") + errorText(error), 4000);
        }
        co_return;
    }
    Q_EMIT changed();
    noteActivity();
}

// Works from copies of the store and the ids, so the removal goes on when the reader closes. If it
// fails, the list keeps the bookmark.
void PdfReaderViewModel::deleteBookmark(const QString &id)
{
    spawn([](QPointer<PdfReaderViewModel> self, std::shared_ptr<ReaderBookStore> store, QString bookId,
             QString id) -> QCoro::Task<> {
        try {
            co_await store->removeBookmark(bookId, id);
        } catch (const std::exception &error) {
            morvik::UnifiedLog::error(kPdfReaderTag, QStringLiteral("remove bookmark failed: ") + errorText(error));
            co_return;
        }
        if (self && !self->m_disposed) {
            self->m_bookmarks.removeIf([&](const Bookmark &b) { return b.id == id; });
            Q_EMIT self->changed();
        }
    }(this, m_deps.store, m_book.id, id));
}

void PdfReaderViewModel::shareHighlight(const QString &id)
{
    const Highlight *highlight = findHighlight(id);
    if (!highlight || !m_deps.shareQuote) {
        return;
    }
    ReaderQuoteRequest request;
    // A page thought has no quoted text, so its first note is shared in place of the quote.
    request.text = highlight->text.isEmpty() && !highlight->notes.isEmpty() ? highlight->notes.first().content
                                                                            : highlight->text;
    request.bookTitle = m_book.title;
    request.author = m_book.author;
    request.chapterTitle = highlight->chapterTitle;
    request.time = highlight->updatedAt.value_or(highlight->createdAt);
    request.thoughts = highlight->noteContents();
    m_deps.shareQuote(request);
}

// ---------------------------------------------------------------- note panel

void PdfReaderViewModel::openNotePanel(const QString &id)
{
    hideControls();
    clearSelection();
    m_openHighlightId = id;
    // Opening during the closing delay must reset this flag, or the waiting task from
    // closeNotePanel would close the new panel.
    m_notePanelClosing = false;
    Q_EMIT notePanelChanged();
}

// Closes in two steps: the panel is marked as closing while its content stays, and after
// kPanelCloseMs the id is dropped. This gives the view time to move the panel away with its text
// still in it.
void PdfReaderViewModel::closeNotePanel()
{
    if (!notePanelOpen()) {
        return;
    }
    m_notePanelClosing = true;
    Q_EMIT notePanelChanged();
    spawn([](QPointer<PdfReaderViewModel> self, morvik::Clock *clock) -> QCoro::Task<> {
        co_await clock->sleep(std::chrono::milliseconds(kPanelCloseMs));
        // The flag is tested again after the delay, because openNotePanel or removeHighlight may
        // have cleared it.
        if (self && !self->m_disposed && self->m_notePanelClosing) {
            self->m_openHighlightId.reset();
            self->m_notePanelClosing = false;
            Q_EMIT self->notePanelChanged();
        }
    }(this, m_deps.clock));
}

void PdfReaderViewModel::writeNoteFromPanel(const QString &id)
{
    spawn(writeNoteFromPanelTask(id));
}

QCoro::Task<> PdfReaderViewModel::writeNoteFromPanelTask(QString id)
{
    const Highlight *before = findHighlight(id);
    if (!before) {
        co_return;
    }
    QPointer<PdfReaderViewModel> self(this);
    const QString quote = before->text;
    const QString empty;
    const std::optional<QString> text = co_await askForNote(quote, empty);
    if (!self || m_disposed || !text || text->trimmed().isEmpty()) {
        co_return;
    }
    // Looked up again, since the first pointer may be stale after the sheet: the highlight could
    // have been replaced or removed while it was open.
    const Highlight *highlight = findHighlight(id);
    if (!highlight) {
        co_return;
    }
    const QDateTime now = m_deps.clock->now();
    HighlightNote note;
    note.id = QStringLiteral("note-") + QString::number(now.toMSecsSinceEpoch());
    note.content = text->trimmed();
    note.createdAt = now;
    Highlight::Changes changes;
    // The new note goes at the end of the notes the highlight has now, so one added meanwhile is
    // kept.
    changes.notes = highlight->notes + QList<HighlightNote>{note};
    changes.updatedAt = now;
    co_await upsertHighlight(highlight->copyWith(changes));
}

void PdfReaderViewModel::editNoteFromPanel(const QString &id, const QString &noteId)
{
    spawn(editNoteTask(id, noteId));
}

// Opens the sheet with the note's present text and puts the new text in its place. The highlight
// or the note not being there ends it early, and so does an empty answer; a note is removed
// through deleteNoteFromPanel.
QCoro::Task<> PdfReaderViewModel::editNoteTask(QString id, QString noteId)
{
    const Highlight *before = findHighlight(id);
    if (!before) {
        co_return;
    }
    const auto note = std::find_if(before->notes.cbegin(), before->notes.cend(),
                                   [&](const HighlightNote &n) { return n.id == noteId; });
    if (note == before->notes.cend()) {
        co_return;
    }
    QPointer<PdfReaderViewModel> self(this);
    const QString quote = before->text;
    const QString initial = note->content;
    const std::optional<QString> text = co_await askForNote(quote, initial);
    if (!self || m_disposed || !text || text->trimmed().isEmpty()) {
        co_return;
    }
    const Highlight *highlight = findHighlight(id);
    if (!highlight) {
        co_return;
    }
    const QDateTime now = m_deps.clock->now();
    QList<HighlightNote> notes = highlight->notes;
    // The notes are read afresh after the wait, so changes made to the others in the meantime
    // survive.
    for (HighlightNote &n : notes) {
        if (n.id == noteId) {
            n = n.copyWith(text->trimmed(), now);
        }
    }
    Highlight::Changes changes;
    changes.notes = notes;
    changes.updatedAt = now;
    co_await upsertHighlight(highlight->copyWith(changes));
}

void PdfReaderViewModel::deleteNoteFromPanel(const QString &id, const QString &noteId)
{
    const Highlight *highlight = findHighlight(id);
    if (!highlight) {
        return;
    }
    QList<HighlightNote> notes = highlight->notes;
    notes.removeIf([&](const HighlightNote &n) { return n.id == noteId; });
    // A page thought consists of its notes, so it is removed with the last one. A text highlight
    // without notes still marks its lines and stays.
    if (isPageThought(*highlight) && notes.isEmpty()) {
        spawn(removeHighlight(id));
        return;
    }
    Highlight::Changes changes;
    changes.notes = notes;
    changes.updatedAt = m_deps.clock->now();
    spawn(upsertHighlight(highlight->copyWith(changes)));
}

void PdfReaderViewModel::changeStyle(const QString &id, int type, int color)
{
    spawn(changeStyleTask(id, HighlightType(type), HighlightColor(color)));
}

// Gives a highlight a new style and remembers that style for the next one made by
// createHighlightFromSelection. An unknown id changes neither.
QCoro::Task<> PdfReaderViewModel::changeStyleTask(QString id, HighlightType type, HighlightColor color)
{
    if (!findHighlight(id)) {
        co_return;
    }
    m_lastType = type;
    m_lastColor = color;
    QPointer<PdfReaderViewModel> self(this);
    const std::shared_ptr<ReaderBookStore> store = m_deps.store;
    try {
        co_await store->setLastHighlightPreference(type, color);
    } catch (const std::exception &error) {
        // Failing to store the preference is no reason to refuse the change: it is logged, and the
        // highlight is restyled anyway.
        qCWarning(lcPdfReader).noquote() << "highlight preference failed:" << error.what();
    }
    if (!self || m_disposed) {
        co_return;
    }
    const Highlight *highlight = findHighlight(id);
    if (!highlight) {
        co_return;
    }
    Highlight::Changes changes;
    changes.type = type;
    changes.color = color;
    changes.updatedAt = m_deps.clock->now();
    co_await upsertHighlight(highlight->copyWith(changes));
}

void PdfReaderViewModel::copyHighlightText(const QString &id)
{
    const Highlight *highlight = findHighlight(id);
    if (!highlight) {
        return;
    }
    if (m_deps.copyText) {
        m_deps.copyText(highlight->text);
    }
    snack(QStringLiteral("已复制原文"), 1000);
}

// ---------------------------------------------------------------- skin, mode, crop

void PdfReaderViewModel::updateSkin(const QString &skinId)
{
    spawn(updateSkinTask(skinId));
}

// The new skin shows at once and is saved afterwards. After the wait the brightness is taken from
// m_options and not from the saved copy, so with two quick changes the later skin decides.
QCoro::Task<> PdfReaderViewModel::updateSkinTask(QString skinId)
{
    m_options.skin = ReaderSkin::byId(skinId);
    Q_EMIT skinChanged();
    QPointer<PdfReaderViewModel> self(this);
    if (m_deps.saveOptions) {
        const auto save = m_deps.saveOptions;
        const ReaderOptions options = m_options;
        co_await save(options);
    }
    if (!self || m_disposed) {
        co_return;
    }
    noteActivity();
    if (m_deps.applyBrightness) {
        m_deps.applyBrightness(m_options.skin.isDark);
    }
}

void PdfReaderViewModel::switchScrollMode(bool toScroll)
{
    spawn(switchScrollModeTask(toScroll));
}

QCoro::Task<> PdfReaderViewModel::switchScrollModeTask(bool toScroll)
{
    if (toScroll == m_scrollMode) {
        co_return;
    }
    m_scrollMode = toScroll;
    m_pageZoomed = false;
    // Selecting text is refused in scrolling mode, so a selection from paged mode must not be
    // carried over.
    clearSelection();
    Q_EMIT changed();
    QPointer<PdfReaderViewModel> self(this);
    if (m_deps.setScrollReadingMode) {
        const auto save = m_deps.setScrollReadingMode;
        co_await save(toScroll);
    }
    if (self && !m_disposed) {
        noteActivity();
    }
}

void PdfReaderViewModel::toggleAutoCrop(bool value)
{
    spawn(toggleAutoCropTask(value));
}

// Switches cropping for this book. Turning it off restores the full page immediately; turning it
// on keeps the present rectangle until computeCropRect has measured the sample pages.
QCoro::Task<> PdfReaderViewModel::toggleAutoCropTask(bool value)
{
    m_autoCrop = value;
    if (!value) {
        m_cropRect = PdfRect{0, 0, 1, 1};
    }
    Q_EMIT changed();
    QPointer<PdfReaderViewModel> self(this);
    if (m_deps.setCropPreference) {
        const auto save = m_deps.setCropPreference;
        const QString bookId = m_book.id;
        co_await save(bookId, value);
    }
    if (!self || m_disposed) {
        co_return;
    }
    // Without a document there is nothing to measure yet; documentOpened then starts the
    // measuring, as m_autoCrop is already set.
    if (value && m_document) {
        co_await computeCropRect(m_document);
    }
    if (self && !m_disposed) {
        noteActivity();
    }
}

// ---------------------------------------------------------------- leaving

void PdfReaderViewModel::backAction()
{
    // One press undoes one layer: note panel, then selection, then controls. With none of them
    // showing, the press leaves the reader.
    if (notePanelOpen()) {
        closeNotePanel();
    } else if (m_selection) {
        clearSelection();
    } else if (m_controlsVisible) {
        hideControls();
    } else {
        exitReader();
    }
}

void PdfReaderViewModel::exitReader()
{
    spawn(exitReaderTask());
}

// Leaves in a fixed order: the store forgets the active book, the place is saved, the session is
// closed, and then the push is scheduled, so that it comes after these writes. The screen closes
// last.
QCoro::Task<> PdfReaderViewModel::exitReaderTask()
{
    if (m_leaving || m_disposed) {
        co_return;
    }
    // A second press of back while these writes run would otherwise start another exit.
    m_leaving = true;
    QPointer<PdfReaderViewModel> self(this);
    const std::shared_ptr<ReaderBookStore> store = m_deps.store;
    if (store) {
        const std::optional<QString> noBook;
        co_await store->setActiveReadingBookId(noBook);
        if (!self) {
            co_return;
        }
        co_await flushProgressNow();
        if (!self) {
            co_return;
        }
    }
    // Moving the session out leaves the member empty, so dispose does not close it again if it
    // runs during the wait.
    if (std::unique_ptr<ReadingVisit> session = std::move(m_session)) {
        co_await session->close();
        if (!self) {
            co_return;
        }
    }
    schedulePush();
    if (m_deps.closeScreen) {
        m_deps.closeScreen();
    }
    Q_EMIT closeRequested();
}

// Losing the focus is a lighter event than being hidden: the session records a checkpoint and goes
// on, while applicationHidden pauses it.
void PdfReaderViewModel::windowBlurred()
{
    if (m_session) {
        m_session->checkpoint();
    }
}

// Saves the place now instead of waiting for the timer, as a hidden application may be ended
// before the timer fires.
void PdfReaderViewModel::applicationHidden()
{
    if (m_session) {
        m_session->pause();
    }
    if (m_deps.store) {
        spawn(flushProgressNow());
    }
}

void PdfReaderViewModel::applicationShown()
{
    if (m_session) {
        m_session->resume();
    }
}

// Ends the session without waiting, for the destructor as well as an explicit call. Work that must
// still finish is passed to detached tasks holding their own references.
void PdfReaderViewModel::dispose()
{
    if (m_disposed) {
        return;
    }
    // Set before anything else, so coroutines that resume from here on see it and stop.
    m_disposed = true;
    ++m_searchGeneration;
    if (m_deps.unregisterBlurFlush) {
        m_deps.unregisterBlurFlush(this);
    }
    if (m_deps.restoreBrightness) {
        m_deps.restoreBrightness();
    }
    // A save still waiting for its debounce goes to the store now, and keeps
    // the store to its end: closing the reader by any path keeps the page.
    if (progressSavePending() && m_deps.store) {
        m_progressTimer->stop();
        runOnStore(m_deps.store,
                   [id = m_book.id, locator = PdfLocator::encodePage(m_currentPage),
                    fraction = percentage()](ReaderBookStore &store) { return store.updateProgress(id, locator, fraction); },
                   kPdfReaderTag);
    }
    m_progressTimer.reset();
    // The close runs detached and owns the session, because this object may be destroyed before it
    // ends. After exitReaderTask has taken the session there is none left to close.
    if (std::shared_ptr<ReadingVisit> session = std::move(m_session)) {
        morvik::spawnDetached(kPdfReaderTag, [session]() -> QCoro::Task<> { co_await session->close(); });
    }
    releaseDocument();
}

} // namespace wren
