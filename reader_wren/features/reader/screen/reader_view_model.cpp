/*
 * Drives one reader screen: it loads the book, prepares and opens its page, and keeps the
 * highlights, notes, bookmarks, panels and options the view shows. Page messages go through a
 * handler whose signals end here, while commands go back as scripts sent without waiting. Edits
 * appear at once in the list and on the page, are then written to the store, and are mostly taken
 * back if the write fails. Coroutines can outlive the object, so they hold a guarded pointer and
 * test it after suspending. Opening happens once, and disposal may be requested repeatedly.
 */
#include "reader_view_model.h"

#include "features/desktop/desktop_modal.h"
#include "features/library/widgets/note_input_sheet.h"
#include "features/notebook/notebook_markdown.h"
#include "features/reader/reader_open_sequence.h"
#include "features/reader/reader_page_calls.h"
#include "features/reader/reader_web_view_bridge.h"
#include "link_preview_parser.h"
#include "log/unified_log.h"
#include "note_timestamp.h"
#include "reader_services.h"
#include "selection_bubble_geometry.h"
#include "toc_entries.h"
#include "ui/host/ui_host.h"
#include "ui/screen_services.h"
#include "utils/detached_task.h"
#include "utils/ordered_json.h"

#include <QUrl>

#include <stdexcept>
#include <utility>

namespace wren {

namespace {
const QString kTag = QStringLiteral("Reader");
// How long a message with an undo button stays, and so how long the change can be taken back.
constexpr auto kUndoSnack = std::chrono::seconds(5);

QString errorText(const std::exception &error)
{
    // Exception texts here include Chinese messages from UTF-8 source strings, so they have to be
    // read as UTF-8.
    return QString::fromUtf8(error.what());
}

// Store work nobody awaits; the store outlives the screen that started it.
void runStore(std::shared_ptr<ReaderBookStore> store, std::function<QCoro::Task<>(ReaderBookStore &)> work)
{
    runOnStore(std::move(store), std::move(work), kTag);
}

// Releases a page once its server has stopped: a page that arrives after the
// screen is gone, or the screen's own at tear-down.
void disposeLater(std::unique_ptr<ReaderPageLink> page)
{
    // Callers pass on whatever they hold, including nothing when the page was not made or was
    // already moved away.
    if (!page) {
        return;
    }
    morvik::runDetached([](std::unique_ptr<ReaderPageLink> page) -> QCoro::Task<> {
        co_await page->dispose();
        // On success the event loop deletes the page later, outside any call still running in it.
        // If dispose() throws, the release is not reached and the unique_ptr deletes the page as
        // the frame unwinds.
        page.release()->deleteLater();
    }(std::move(page)),
                        kTag);
}

void closeLater(std::unique_ptr<ReadingVisit> session)
{
    if (!session) {
        return;
    }
    // The session belongs to the coroutine frame until close() has finished, so the screen may be
    // destroyed while the visit is still being written.
    morvik::runDetached([](std::unique_ptr<ReadingVisit> session) -> QCoro::Task<> {
        co_await session->close();
    }(std::move(session)),
                        kTag);
}

QVariantMap pointMap(const std::optional<QPointF> &point, double lineHeight, bool visible)
{
    // An absent point is sent as 0, 0 with `present` false, so the view must test that flag before
    // using the coordinates.
    return {{QStringLiteral("present"), point.has_value()},
            {QStringLiteral("x"), point ? point->x() : 0.0},
            {QStringLiteral("y"), point ? point->y() : 0.0},
            {QStringLiteral("lineHeight"), lineHeight},
            {QStringLiteral("visible"), visible}};
}

QString stamp(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("MM-dd HH:mm"));
}

QVariantList noteList(const QList<HighlightNote> &notes)
{
    QVariantList list;
    for (const HighlightNote &note : notes) {
        // The time is that of the last edit where there is one, otherwise the creation, and
        // `edited` tells the view which of the two it got.
        list.append(QVariantMap{{QStringLiteral("id"), note.id},
                                {QStringLiteral("content"), note.content},
                                {QStringLiteral("createdAt"), note.createdAt},
                                {QStringLiteral("edited"), note.updatedAt.has_value()},
                                {QStringLiteral("time"), note.updatedAt.value_or(note.createdAt)}});
    }
    return list;
}
} // namespace

ReaderViewModel::ReaderViewModel(QObject *parent)
    : QObject(parent)
{
    // Connected once for the life of the object; a query entered before a page exists is dropped
    // by send().
    connect(&m_search, &ReaderSearchModel::searchRequested, this,
            [this](const QString &query) { send(ReaderPageCalls::searchBook(query)); });
}

ReaderViewModel::~ReaderViewModel()
{
    // Covers a screen destroyed without an explicit dispose(); after one this call returns at
    // once.
    dispose();
}

// ---------------------------------------------------------------- opening

void ReaderViewModel::setServices(ScreenServices *services)
{
    // Setting the same value again neither notifies nor schedules, which keeps repeated bindings
    // from causing more work.
    if (m_services == services) {
        return;
    }
    m_services = services;
    Q_EMIT servicesChanged();
    scheduleStart();
}

void ReaderViewModel::setBookId(const QString &bookId)
{
    if (m_bookId == bookId) {
        return;
    }
    m_bookId = bookId;
    Q_EMIT servicesChanged();
    scheduleStart();
}

// Takes effect only before the book opens. An empty string is stored as nullopt, because a set but
// empty position would win over the book's own last position in openBook().
void ReaderViewModel::setInitialCfi(const QString &cfi)
{
    if (m_started || initialCfi() == cfi) {
        return;
    }
    m_requestedCfi = cfi.isEmpty() ? std::nullopt : std::optional<QString>(cfi);
    Q_EMIT servicesChanged();
}

// The screen sets its properties in no fixed order: the book opens once all of them are in.
void ReaderViewModel::scheduleStart()
{
    if (m_startScheduled || m_started) {
        return;
    }
    // Several properties set in one go share a single queued start. The queue also drops the call
    // if the object is destroyed first.
    m_startScheduled = true;
    QMetaObject::invokeMethod(this, &ReaderViewModel::startFromServices, Qt::QueuedConnection);
}

void ReaderViewModel::startFromServices()
{
    // Cleared before the checks: when something is still missing, the next property change must be
    // able to schedule another try.
    m_startScheduled = false;
    if (m_started || !m_services || m_bookId.isEmpty() || !m_services->reader()) {
        return;
    }
    open(m_services->reader()->depsFor(m_services->ui()), m_bookId, m_requestedCfi);
}

// The common way in, for the queued start and for callers that supply dependencies themselves.
// Later calls are ignored, so one object serves one book.
void ReaderViewModel::open(ReaderScreenDeps deps, QString bookId, std::optional<QString> initialCfi)
{
    if (m_started) {
        return;
    }
    m_started = true;
    // The dependencies have to be in place first, since the page state below takes its clock from
    // them.
    m_deps = std::move(deps);
    m_bookId = std::move(bookId);
    m_requestedCfi = std::move(initialCfi);
    m_state = std::make_unique<ReaderPageState>(m_bookId, *m_deps.clock);
    connect(m_state.get(), &ReaderPageState::changed, this, &ReaderViewModel::changed);
    Q_EMIT servicesChanged();
    spawn(openBook());
}

// Loads the book, makes working copies of its lists and creates the message handler before the
// page is prepared. A failed load ends on the error state and leaves no handler, which is why
// other methods test for one.
QCoro::Task<> ReaderViewModel::openBook()
{
    // The screen may be destroyed during any await. The guard turns null then, and `this` must not
    // be touched before it has been checked.
    QPointer<ReaderViewModel> self(this);
    std::optional<Book> book;
    QString failure;
    // The store stays while it loads, even when the screen closes meanwhile.
    const std::shared_ptr<ReaderBookStore> store = m_deps.store;
    try {
        book = co_await store->loadBook(m_bookId);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    // `self` is tested first because m_disposed is itself a member and cannot be read from a
    // destroyed object.
    if (!self || m_disposed) {
        co_return;
    }
    // Both a thrown error and an unknown id arrive here without a book; the failure text tells
    // them apart.
    if (!book) {
        fail(failure.isEmpty() ? QStringLiteral("这本书已不在书架中，请返回书架") : failure);
        co_return;
    }
    m_book = *book;
    // Edits work on these two lists; m_book keeps the entry as it was loaded and goes along with
    // activity records.
    m_highlights = m_book.highlights;
    m_bookmarks = m_book.bookmarks;
    // A position asked for by the opener, such as a chosen note, takes precedence over where
    // reading stopped.
    m_initialCfi = m_requestedCfi ? m_requestedCfi : m_book.lastCfi;
    m_handler = std::make_unique<ReaderPageMessageHandler>(m_bookId, ReaderBookCache(m_deps.cacheDir, m_bookId),
                                                           *m_deps.clock);
    // The handler must be wired before prepare(), which configures it and connects the page's
    // messages to it.
    connectHandler();
    runStore(m_deps.store, [id = m_bookId](ReaderBookStore &store) { return store.setActiveReadingBookId(id); });
    Q_EMIT changed();
    co_await prepare();
}

// Loads the options, makes the page and connects both to this screen, with a timer running for as
// long as that takes. Every exit after the page await either keeps the page in m_page or hands it
// to disposeLater().
QCoro::Task<> ReaderViewModel::prepare()
{
    QPointer<ReaderViewModel> self(this);
    m_preparing = true;
    m_watchdog = m_deps.clock->createTimer();
    connect(m_watchdog.get(), &morvik::Timer::timeout, this, &ReaderViewModel::onWatchdog);
    m_watchdog->start(std::chrono::milliseconds(kWatchdogMs));

    std::unique_ptr<ReaderPageLink> page;
    QString failure;
    try {
        morvik::UnifiedLog::debug(kTag, QStringLiteral("init stage=options"));
        ReaderOptions options;
        if (m_deps.loadOptions) {
            auto loading = m_deps.loadOptions();
            options = co_await std::move(loading);
            if (!self || m_disposed) {
                co_return;
            }
        }
        // The turn mode comes from the app setting and replaces whatever the loaded options
        // carried. Without that setting the reader opens paged.
        const bool scrolling = m_deps.scrollReadingMode && m_deps.scrollReadingMode();
        options.turnMode = scrolling ? QStringLiteral("scroll") : QStringLiteral("slide");
        m_options = options;
        // The handler gets the last used style and the turn mode before any page exists, so the
        // first message already meets both.
        std::tie(m_lastType, m_lastColor) = m_deps.store->lastHighlightPreference();
        m_handler->setLastStyle(m_lastType, m_lastColor);
        m_handler->setTurnMode(m_options.turnMode);
        Q_EMIT changed();
        morvik::UnifiedLog::debug(kTag, QStringLiteral("prepare stage=webview"));
        auto prepared = m_deps.preparePage();
        page = co_await std::move(prepared);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self || m_disposed) {
        // The screen went away while the page was being made: nothing may call back into it.
        disposeLater(std::move(page));
        co_return;
    }
    m_preparing = false;
    // The watchdog covers the making of the page, not the opening of the book in it, which starts
    // once the page reports ready.
    m_watchdog.reset();
    // A call that returns no page without throwing is a failure as well, with a general message in
    // place of the missing error text.
    if (!failure.isEmpty() || !page) {
        morvik::UnifiedLog::error(kTag, QStringLiteral("open reader failed for \"%1\": %2").arg(m_book.title, failure));
        fail(failure.isEmpty() ? QStringLiteral("阅读器初始化失败，请返回书架重试") : failure);
        co_return;
    }
    // The watchdog may have shown its error while the page was still being made. That error
    // stands, and the late page is released instead of appearing behind it.
    if (!errorMessage().isEmpty()) {
        disposeLater(std::move(page));
        co_return;
    }
    m_page = std::move(page);
    connect(m_page.get(), &ReaderPageLink::ready, this, &ReaderViewModel::pageReady);
    connect(m_page.get(), &ReaderPageLink::webMessage, m_handler.get(), &ReaderPageMessageHandler::handleMessage);
    // The state keeps this reload call, which can outlast the page; the guarded pointer turns it
    // into a no-op once the page is released.
    m_state->watch(m_page->bridge(), m_handler.get(), [page = QPointer<ReaderPageLink>(m_page.get())] {
        if (page) {
            page->reload();
        }
    });
    if (m_deps.registerBlurFlush) {
        // `this` is the key under which dispose() removes the callback. The callback carries a
        // guard too, because the window holds it.
        m_deps.registerBlurFlush(this, [self] {
            if (self) {
                self->windowBlurred();
            }
        });
    }
    if (m_deps.applyBrightness) {
        m_deps.applyBrightness(m_options.skin.isDark);
    }
    if (m_deps.watchRemoteBooks) {
        // The returned function ends the watch and is kept for dispose().
        m_stopWatchingRemote = m_deps.watchRemoteBooks([self](const Book &remote) {
            if (self && !self->m_disposed) {
                self->offerRemoteProgress(remote);
            }
        });
    }
    // Sent last, so a view that reacts by asking for the bridge finds the page already connected.
    Q_EMIT pageChanged();
}

void ReaderViewModel::onWatchdog()
{
    // A page that arrived or an error already shown makes a late timeout meaningless. The making
    // of the page is not cancelled; prepare() disposes of it when it comes.
    if (m_disposed || m_page || !errorMessage().isEmpty()) {
        return;
    }
    morvik::UnifiedLog::error(kTag, QStringLiteral("init watchdog: not ready in 20s (book=%1)").arg(m_bookId));
    fail(QStringLiteral("打开超时：阅读器初始化未完成，请返回书架重试"));
}

void ReaderViewModel::fail(const QString &message)
{
    // Needs m_state, which open() creates before it starts the first task that can fail.
    m_state->fail(message);
}

void ReaderViewModel::pageReady()
{
    // The page reports ready after each load, including a reload; beginOpen() decides whether this
    // one starts an opening.
    if (!m_page || m_disposed || !m_state->beginOpen()) {
        return;
    }
    spawn(startBook());
}

// Sends the book, options, position and highlights to the loaded page, then begins the reading
// visit. It can run again after a reload and builds its request from the current state each time.
QCoro::Task<> ReaderViewModel::startBook()
{
    QPointer<ReaderViewModel> self(this);
    QPointer<ReaderPageLink> page(m_page.get());
    ReaderOpenRequest request;
    request.bookPath = m_book.filePath;
    request.options = m_options;
    // After a reload this is the position the page last reported, so the book reopens where the
    // reader was and not where the screen began.
    request.startCfi = currentCfi().isEmpty() ? std::nullopt : std::optional<QString>(currentCfi());
    request.highlights = m_highlights;
    const auto sendToPage = [page](QString script) -> QCoro::Task<> {
        if (!page) {
            // Throws instead of skipping, so the open sequence does not take a script that was not
            // run for a success.
            throw std::runtime_error("阅读页已关闭");
        }
        co_await page->run(script);
    };
    const ReaderBookCache cache(m_deps.cacheDir, m_bookId);
    QCoro::Task<> opening = m_state->runOpen(runOpenSequence(sendToPage, request, cache, m_bookId));
    co_await std::move(opening);
    // A failed opening is seen as an error message on the state; no reading visit may start for a
    // book that is not shown.
    if (!self || m_disposed || !errorMessage().isEmpty()) {
        co_return;
    }
    // A session that exists is kept, so reopening the page continues the same visit instead of
    // counting a second one.
    if (!m_session && m_deps.makeSession) {
        m_session = m_deps.makeSession(m_book, currentCfi().isEmpty() ? std::nullopt : std::optional<QString>(currentCfi()));
        if (m_session) {
            m_session->start();
            // The handler holds a plain pointer to the session, so closeLeavingState() has to
            // clear it when the session is given away.
            m_handler->setProgressSink(m_session.get());
        }
    }
    Q_EMIT changed();
}

void ReaderViewModel::retry()
{
    if (m_state) {
        m_state->retry();
    }
}

// Ties the handler's signals to this object. Most go straight to a method; the rest copy the
// handler's value into a member and announce the change.
void ReaderViewModel::connectHandler()
{
    ReaderPageMessageHandler *handler = m_handler.get();
    connect(handler, &ReaderPageMessageHandler::stateChanged, this, &ReaderViewModel::changed);
    connect(handler, &ReaderPageMessageHandler::tocChanged, this, &ReaderViewModel::changed);
    connect(handler, &ReaderPageMessageHandler::selectionChanged, this, [this] { setSelection(m_handler->selection()); });
    connect(handler, &ReaderPageMessageHandler::linkPreviewChanged, this, [this] {
        m_linkPreview = m_handler->linkPreview();
        Q_EMIT changed();
    });
    // Hits and their progress come as two signals. The hits wait here until the progress brings
    // the query they belong to, and deliver() then gets both together.
    connect(handler, &ReaderPageMessageHandler::searchResultsReady, this,
            [this](const QList<SearchMatchResult> &results) { m_pendingResults = results; });
    connect(handler, &ReaderPageMessageHandler::searchProgressed, this, [this](const SearchProgress &progress) {
        m_search.deliver(progress.query, m_pendingResults, progress.complete,
                         progress.wasCut() ? std::optional<QString>(progress.cutAtTitle) : std::nullopt);
    });
    connect(handler, &ReaderPageMessageHandler::scriptRequested, this, &ReaderViewModel::send);
    connect(handler, &ReaderPageMessageHandler::dismissSelectionRequested, this, &ReaderViewModel::dismissSelection);
    connect(handler, &ReaderPageMessageHandler::toggleControlsRequested, this, &ReaderViewModel::toggleControls);
    connect(handler, &ReaderPageMessageHandler::highlightClicked, this, &ReaderViewModel::handleHighlightClicked);
    connect(handler, &ReaderPageMessageHandler::chapterNoteTapped, this, &ReaderViewModel::handleChapterNoteTap);
    connect(handler, &ReaderPageMessageHandler::jumpAnchorDropped, this, [this] {
        m_jumpAnchor.reset();
        Q_EMIT changed();
    });
    connect(handler, &ReaderPageMessageHandler::saveProgressRequested, this, &ReaderViewModel::saveProgressNow);
    connect(handler, &ReaderPageMessageHandler::imageRequested, this, &ReaderViewModel::showImage);
    connect(handler, &ReaderPageMessageHandler::externalLinkRequested, this, [this](const QString &url) {
        const QUrl parsed(url);
        // Only http and https addresses from a book may leave the app; other schemes are logged,
        // cut to 200 characters, and go no further.
        if (!parsed.isValid() || (parsed.scheme() != QLatin1String("http") && parsed.scheme() != QLatin1String("https"))) {
            morvik::UnifiedLog::warn(kTag, QStringLiteral("external link refused: ") + url.left(200));
            return;
        }
        if (!m_deps.confirmExternalLink || !m_deps.openExternalLink) {
            return;
        }
        // The address is copied into the coroutine, because the question may stay open long after
        // the signal has returned. The guard is checked again before anything opens.
        spawn([](QPointer<ReaderViewModel> self, QString url) -> QCoro::Task<> {
            const bool confirmed = co_await self->m_deps.confirmExternalLink(url);
            if (self && confirmed) {
                self->m_deps.openExternalLink(url);
            }
        }(this, parsed.toString()));
    });
}

// ---------------------------------------------------------------- progress and lifecycle

QString ReaderViewModel::currentCfi() const
{
    // The page's own report wins. Until the first one comes, the starting position stands in, so
    // jumps and bookmarks have a place to refer to.
    const QString reported = m_handler ? m_handler->currentCfi() : QString();
    return reported.isEmpty() ? m_initialCfi.value_or(QString()) : reported;
}

void ReaderViewModel::saveProgressNow()
{
    // Asks the handler directly and not currentCfi(): before the page has reported, there is no
    // new position, and the stored one should not be overwritten by the starting point.
    const QString cfi = m_handler ? m_handler->currentCfi() : QString();
    if (cfi.isEmpty() || !m_deps.store) {
        return;
    }
    // Read now and captured by value; the store work runs on its own and must not look back at
    // this object.
    const double fraction = percentage();
    runStore(m_deps.store, [id = m_bookId, cfi, fraction](ReaderBookStore &store) {
        return store.updateProgress(id, cfi, fraction);
    });
    // Completion is judged from the same fraction that was just saved, and a position below
    // kCompletedAt writes no completion record.
    if (fraction >= kCompletedAt) {
        runStore(m_deps.store, [book = m_book](ReaderBookStore &store) { return store.recordBookCompleted(book); });
    }
}

void ReaderViewModel::windowBlurred()
{
    // Losing focus saves the position and sets a checkpoint but leaves the visit running, unlike
    // applicationPaused(), which pauses it.
    saveProgressNow();
    if (m_session) {
        m_session->checkpoint();
    }
}

void ReaderViewModel::applicationPaused()
{
    dismissSelection();
    saveProgressNow();
    if (m_session) {
        m_session->pause();
    }
}

void ReaderViewModel::applicationResumed()
{
    if (m_session) {
        m_session->resume();
    }
}

// Saves the position and ends the visit, once: back() calls it when the reader leaves and
// dispose() calls it again at tear-down.
void ReaderViewModel::closeLeavingState()
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    saveProgressNow();
    // Moving the session out leaves m_session null, so later activity or blur calls pass it by.
    closeLater(std::move(m_session));
    if (m_handler) {
        // The closing task destroys the session when it is done; a sink still set would leave the
        // handler with a dangling pointer.
        m_handler->setProgressSink(nullptr);
    }
}

// Leaves the reader unless something lies on top. The order is picture, link preview, note panel,
// selection, and one call closes one layer.
void ReaderViewModel::back()
{
    // A layer on top closes first; the visit goes on.
    if (!m_viewedImage.isNull()) {
        closeImage();
        return;
    }
    if (m_linkPreview) {
        closeLinkPreview();
        return;
    }
    if (m_notePanelId) {
        closeNotePanel();
        return;
    }
    if (m_selection) {
        dismissSelection();
        return;
    }
    closeLeavingState();
    // Clears the active book before the screen is asked to close, as this visit was ended by the
    // reader and there is nothing to resume.
    runStore(m_deps.store, [](ReaderBookStore &store) { return store.setActiveReadingBookId(std::nullopt); });
    Q_EMIT closeRequested();
}

// Tears the screen down in a fixed order: stop outside callbacks, save and end the visit, silence
// the handler, then release the page.
void ReaderViewModel::dispose()
{
    if (m_disposed) {
        return;
    }
    // Set before anything else, so tasks that resume and scripts sent during the tear-down already
    // find the screen closed.
    m_disposed = true;
    m_watchdog.reset();
    if (m_stopWatchingRemote) {
        // The member is emptied before the call, so the stop function cannot be run a second time
        // from here.
        std::exchange(m_stopWatchingRemote, {})();
    }
    // The blur callback and the brightness are set up in prepare() after m_page is assigned.
    // Without a page there is nothing of either to undo.
    const bool pageShown = bool(m_page);
    if (m_deps.unregisterBlurFlush && pageShown) {
        m_deps.unregisterBlurFlush(this);
    }
    if (m_deps.restoreBrightness && pageShown) {
        m_deps.restoreBrightness();
    }
    closeLeavingState();
    if (m_deps.afterClose) {
        m_deps.afterClose();
    }
    if (m_handler) {
        // The handler lives as long as this object, so it is told that the screen is gone and cut
        // off from it.
        m_handler->setMounted(false);
        m_handler->disconnect(this);
    }
    // Leaves m_page null, after which the methods that need a page do nothing.
    disposeLater(std::move(m_page));
}

// ---------------------------------------------------------------- page calls

void ReaderViewModel::spawn(QCoro::Task<> task)
{
    // The owner of every task nobody awaits. An exception that leaves such a task ends up in the
    // log, so anything the reader must learn has to be caught inside the task.
    morvik::runDetached(std::move(task), kTag);
}

// Starts a script without waiting for its result, and drops it when no page is up. A caller that
// must know whether the script ran has to await the page itself, as applyOptionsTask() does.
void ReaderViewModel::send(const QString &script)
{
    if (!m_page || m_disposed) {
        return;
    }
    // Page and script are parameters of a lambda without captures, so both live in the coroutine
    // frame and not in the closure that dies here.
    spawn([](QPointer<ReaderPageLink> page, QString script) -> QCoro::Task<> {
        if (page) {
            co_await page->run(script);
        }
    }(m_page.get(), script));
}

void ReaderViewModel::drawHighlight(const Highlight &highlight)
{
    // The same page call serves new, changed and restored highlights.
    send(ReaderPageCalls::addHighlight(pageEntryOf(highlight)));
}

void ReaderViewModel::sendChapterEntries()
{
    // Sends the full set derived from the current list rather than a difference, so it is correct
    // after an edit and equally after one was taken back.
    send(ReaderPageCalls::updateChapterEntries(chapterEntriesOf(m_highlights)));
}

void ReaderViewModel::prevPage()
{
    send(ReaderPageCalls::prevPage());
}

void ReaderViewModel::nextPage()
{
    send(ReaderPageCalls::nextPage());
}

void ReaderViewModel::noteActivity()
{
    if (m_session) {
        m_session->noteActivity();
    }
}

void ReaderViewModel::snack(const QString &text, int ms)
{
    if (m_deps.ui) {
        morvik::SnackBar bar;
        bar.text = text;
        bar.duration = std::chrono::milliseconds(ms);
        m_deps.ui->showSnackBar(bar);
    }
}

// The undo function is kept by the message and can be run after the screen is gone; whoever passes
// one has to guard its pointer to this object.
void ReaderViewModel::snackWithUndo(const QString &text, std::function<void()> undo)
{
    if (m_deps.ui) {
        morvik::SnackBar bar;
        bar.text = text;
        bar.duration = kUndoSnack;
        bar.actionLabel = QStringLiteral("撤销");
        bar.onAction = std::move(undo);
        m_deps.ui->showSnackBar(bar);
    }
}

// Call it after the change was reversed, because the text tells the reader it was withdrawn.
void ReaderViewModel::reportStoreFailure(const QString &what, const std::exception &error)
{
    morvik::UnifiedLog::error(kTag, what + QStringLiteral(" failed: ") + errorText(error));
    snack(what + QStringLiteral("失败，已撤回：") + errorText(error), 4000);
}

// ---------------------------------------------------------------- chrome, keys, layout

const QList<ReaderShortcut> &ReaderViewModel::shortcuts()
{
    // The last field marks keys that also mean something while typing, such as Space, arrows and
    // F. Combinations with Ctrl and Esc stay active in text fields.
    static const QList<ReaderShortcut> list{
        {QStringLiteral("prev"), {QKeySequence(Qt::Key_Left), QKeySequence(Qt::Key_PageUp), QKeySequence(Qt::SHIFT | Qt::Key_Space)}, true},
        {QStringLiteral("next"), {QKeySequence(Qt::Key_Right), QKeySequence(Qt::Key_PageDown), QKeySequence(Qt::Key_Space)}, true},
        {QStringLiteral("focus"), {QKeySequence(Qt::Key_F)}, true},
        {QStringLiteral("escape"), {QKeySequence(Qt::Key_Escape)}, false},
        {QStringLiteral("contents"), {QKeySequence(Qt::CTRL | Qt::Key_1)}, false},
        {QStringLiteral("notes"), {QKeySequence(Qt::CTRL | Qt::Key_2)}, false},
        {QStringLiteral("search"), {QKeySequence(Qt::CTRL | Qt::Key_F)}, false},
        {QStringLiteral("bookmark"), {QKeySequence(Qt::CTRL | Qt::Key_D)}, false},
    };
    return list;
}

QStringList ReaderViewModel::keysOf(const QString &action) const
{
    QStringList keys;
    for (const ReaderShortcut &shortcut : shortcuts()) {
        if (shortcut.action == action) {
            for (const QKeySequence &sequence : shortcut.keys) {
                // The portable form does not vary with the system language, so the view gets the
                // same strings everywhere.
                keys.append(sequence.toString(QKeySequence::PortableText));
            }
        }
    }
    return keys;
}

bool ReaderViewModel::keyAllowed(const QString &action, bool editingText) const
{
    for (const ReaderShortcut &shortcut : shortcuts()) {
        if (shortcut.action == action) {
            // A guarded action is refused only while text is being edited; an action not in the
            // table is refused in any case.
            return !(shortcut.guarded && editingText);
        }
    }
    return false;
}

void ReaderViewModel::runKey(const QString &action)
{
    // A picture being looked at takes only Esc.
    if (!m_viewedImage.isNull() && action != QLatin1String("escape")) {
        return;
    }
    if (action == QLatin1String("prev")) {
        prevPage();
    } else if (action == QLatin1String("next")) {
        nextPage();
    } else if (action == QLatin1String("focus")) {
        toggleFocusMode();
    } else if (action == QLatin1String("escape")) {
        escape();
    } else if (action == QLatin1String("contents")) {
        toggleContentsPanel();
    } else if (action == QLatin1String("notes")) {
        toggleNotesDrawer();
    } else if (action == QLatin1String("search")) {
        openSearch();
    } else if (action == QLatin1String("bookmark")) {
        toggleBookmark();
    }
}

void ReaderViewModel::toggleControls()
{
    m_controlsVisible = !m_controlsVisible;
    // Hiding the chrome this way also folds the bottom panel, so it opens plain next time. The
    // handler is told because it must know whether the controls are up.
    if (!m_controlsVisible) {
        m_bottomPanelMode = BottomPanelMode::none;
    }
    if (m_handler) {
        m_handler->setControlsVisible(m_controlsVisible);
    }
    Q_EMIT changed();
}

void ReaderViewModel::toggleFocusMode()
{
    m_focusMode = !m_focusMode;
    // Entering focus mode closes both side panels; leaving it does not bring them back.
    if (m_focusMode) {
        m_contentsPanelOpen = false;
        m_notesDrawerOpen = false;
    }
    Q_EMIT changed();
}

void ReaderViewModel::toggleContentsPanel()
{
    // Focus mode hides side panels, so asking for one ends it. From focus mode, where the panel is
    // closed, the toggle below therefore opens it.
    m_focusMode = false;
    m_contentsPanelOpen = !m_contentsPanelOpen;
    Q_EMIT changed();
}

void ReaderViewModel::toggleNotesDrawer()
{
    m_focusMode = false;
    m_notesDrawerOpen = !m_notesDrawerOpen;
    Q_EMIT changed();
}

void ReaderViewModel::closeNotesDrawer()
{
    m_notesDrawerOpen = false;
    Q_EMIT changed();
}

void ReaderViewModel::backgroundTap()
{
    // Tapping the button of the open panel closes it, and tapping it while the typography panel is
    // open switches over; one panel shows at a time.
    m_bottomPanelMode = m_bottomPanelMode == BottomPanelMode::background ? BottomPanelMode::none : BottomPanelMode::background;
    Q_EMIT changed();
}

void ReaderViewModel::settingsTap()
{
    m_bottomPanelMode = m_bottomPanelMode == BottomPanelMode::typography ? BottomPanelMode::none : BottomPanelMode::typography;
    Q_EMIT changed();
}

void ReaderViewModel::pageLayerClicked()
{
    // A click first puts the chrome away and leaves a selection alone; the next click then
    // dismisses the selection.
    if (m_controlsVisible) {
        toggleControls();
    } else if (m_selection) {
        dismissSelection();
    }
}

// Takes one step back for each press, from the topmost layer down to leaving the book. It passes
// through chrome, focus mode and side panels, which back() does not consider.
void ReaderViewModel::escape()
{
    if (!m_viewedImage.isNull()) {
        closeImage();
    } else if (m_linkPreview) {
        // A panel already sliding out does not take another press. If nothing else is open, the
        // press reaches back(), which still finds the panel's id and returns, so the book stays
        // open.
        closeLinkPreview();
    } else if (m_notePanelId && !m_notePanelClosing) {
        closeNotePanel();
    } else if (m_selection) {
        dismissSelection();
    } else if (m_controlsVisible) {
        // The expanded panel is kept for the next time the chrome shows.
        m_controlsVisible = false;
        if (m_handler) {
            m_handler->setControlsVisible(false);
        }
        Q_EMIT changed();
    } else if (m_focusMode) {
        m_focusMode = false;
        Q_EMIT changed();
    } else if (m_contentsPanelOpen || m_notesDrawerOpen) {
        m_contentsPanelOpen = false;
        m_notesDrawerOpen = false;
        Q_EMIT changed();
    } else {
        back();
    }
}

double ReaderViewModel::maxPageWidth() const
{
    const double width = ReaderLayout::maxPageWidth(m_widthMode);
    // The view gets a large finite number in place of infinity, while gutterFor() uses the
    // unconverted width and its test for infinity.
    return std::isinf(width) ? 1e9 : width;
}

double ReaderViewModel::gutterFor(double available) const
{
    return ReaderLayout::desktopEdgeTurnGutter(available, ReaderLayout::maxPageWidth(m_widthMode));
}

bool ReaderViewModel::edgeButtonsFor(double available) const
{
    // Uses the width mode for the gutter and the current options for the turn mode, so it has to
    // be asked again when either changes.
    return ReaderLayout::showEdgeButtons(gutterFor(available), m_options.turnMode == QLatin1String("scroll"), isLoading());
}

QString ReaderViewModel::pageCounter() const
{
    // Without a handler the zeros produce the dashes for an unknown count.
    return m_handler ? ReaderLayout::pageCounter(m_handler->globalPage(), m_handler->globalTotal())
                     : ReaderLayout::pageCounter(0, 0);
}

QVariantMap ReaderViewModel::optionsForView() const
{
    // The two flags use the same limits as changeFontSize(), so a button shown as enabled has an
    // effect.
    return {{QStringLiteral("skin"), m_options.skin.id},
            {QStringLiteral("background"), m_options.skin.background},
            {QStringLiteral("foreground"), m_options.skin.foreground},
            {QStringLiteral("dark"), m_options.skin.isDark},
            {QStringLiteral("fontSize"), m_options.fontSize},
            {QStringLiteral("lineHeight"), m_options.lineHeight},
            {QStringLiteral("fontFamily"), m_options.fontFamily},
            {QStringLiteral("turnMode"), m_options.turnMode},
            {QStringLiteral("pagePadding"), m_options.pagePadding},
            {QStringLiteral("canShrink"), m_options.fontSize > ReaderLayout::kMinFontSize},
            {QStringLiteral("canGrow"), m_options.fontSize < ReaderLayout::kMaxFontSize}};
}

QVariantList ReaderViewModel::skinsForView()
{
    QVariantList list;
    for (const ReaderSkin &skin : ReaderSkin::all()) {
        list.append(QVariantMap{{QStringLiteral("id"), skin.id},
                                {QStringLiteral("label"), skin.label},
                                {QStringLiteral("bg"), skin.background},
                                {QStringLiteral("dark"), skin.isDark}});
    }
    return list;
}

QVariantMap ReaderViewModel::bubbleLayout(double width, double height, double topInset, double bottomInset) const
{
    // No selection gives an empty map, which the view has to handle before it reads a position.
    if (!m_selection) {
        return {};
    }
    const SelectionBubbleLayout layout = SelectionBubbleGeometry::layout(width, height, m_selection->rect, topInset,
                                                                         bottomInset, m_selection->menuMode);
    return {{QStringLiteral("menuWidth"), layout.menuWidth}, {QStringLiteral("above"), layout.above},
            {QStringLiteral("menuTop"), layout.menuTop},     {QStringLiteral("menuLeft"), layout.menuLeft},
            {QStringLiteral("arrowOffset"), layout.arrowOffset}};
}

QVariantMap ReaderViewModel::handlePoint(bool isStart, double globalX, double globalY, double originX, double originY) const
{
    const QPointF point = SelectionBubbleGeometry::draggedPoint(isStart, {globalX, globalY}, {originX, originY});
    return {{QStringLiteral("x"), point.x()}, {QStringLiteral("y"), point.y()}};
}

QString ReaderViewModel::noteTimestamp(const QDateTime &time) const
{
    // Takes "now" from the injected clock, so labels agree with the times this class writes.
    return formatNoteTimestamp(time, m_deps.clock->now());
}

// ---------------------------------------------------------------- options

void ReaderViewModel::applyOptions(ReaderOptions options)
{
    spawn(applyOptionsTask(std::move(options)));
}

// Applies options in the order the reader notices them: state and view, then the stored settings,
// then the page. The option set is a by-value parameter, so a later change to m_options does not
// alter what this run saves and sends.
QCoro::Task<> ReaderViewModel::applyOptionsTask(ReaderOptions options)
{
    QPointer<ReaderViewModel> self(this);
    // Both comparisons need the old options and therefore come before the assignment.
    const bool turnChanged = options.turnMode != m_options.turnMode;
    const bool brightnessChanged = options.skin.isDark != m_options.skin.isDark;
    m_options = options;
    // Before the page exists there is nothing to switch; prepare() applies the brightness of the
    // options then in force.
    if (brightnessChanged && m_page && m_deps.applyBrightness) {
        m_deps.applyBrightness(options.skin.isDark);
    }
    if (m_handler) {
        m_handler->setTurnMode(options.turnMode);
    }
    Q_EMIT changed();
    // The turn mode is kept in an app setting of its own, besides the saved options, and prepare()
    // reads it from there.
    if (turnChanged && m_deps.setScrollReadingMode) {
        co_await m_deps.setScrollReadingMode(options.turnMode == QLatin1String("scroll"));
        if (!self) {
            co_return;
        }
    }
    if (m_deps.saveOptions) {
        co_await m_deps.saveOptions(options);
        if (!self) {
            co_return;
        }
    }
    if (m_page) {
        QPointer<ReaderPageLink> page(m_page.get());
        co_await page->setBackgroundColor(options.skin.background);
        // The page can be released while the colour is being set, so it is tested again before the
        // script.
        if (page) {
            const QString script = ReaderPageCalls::applyReaderOptions(options.toJsObject());
            co_await page->run(script);
        }
    }
}

void ReaderViewModel::setSkin(const QString &skinId)
{
    ReaderOptions options = m_options;
    options.skin = ReaderSkin::byId(skinId);
    applyOptions(options);
}

void ReaderViewModel::changeFontSize(int delta)
{
    // At a limit the method returns without saving or restyling the page. Only the sign of `delta`
    // counts: 18 with a delta of 5 becomes 19, and 30 with any positive delta stays 30.
    if ((delta < 0 && m_options.fontSize <= ReaderLayout::kMinFontSize)
        || (delta > 0 && m_options.fontSize >= ReaderLayout::kMaxFontSize) || delta == 0) {
        return;
    }
    ReaderOptions options = m_options;
    options.fontSize += delta < 0 ? -1 : 1;
    applyOptions(options);
}

void ReaderViewModel::setLineHeight(double lineHeight)
{
    ReaderOptions options = m_options;
    options.lineHeight = lineHeight;
    applyOptions(options);
}

void ReaderViewModel::setFontFamily(const QString &family)
{
    ReaderOptions options = m_options;
    options.fontFamily = family;
    applyOptions(options);
}

void ReaderViewModel::setTurnMode(const QString &turnMode)
{
    ReaderOptions options = m_options;
    // Anything other than "scroll" becomes "slide", so no third mode can reach the page or the
    // stored options.
    options.turnMode = turnMode == QLatin1String("scroll") ? turnMode : QStringLiteral("slide");
    applyOptions(options);
}

void ReaderViewModel::setWidthMode(int mode)
{
    // The range matches the three enum values in their declared order: −1 gives focused, 7 gives
    // full.
    m_widthMode = DesktopReaderWidthMode(std::clamp(mode, 0, 2));
    Q_EMIT changed();
}

// ---------------------------------------------------------------- navigation

void ReaderViewModel::jumpTo(const QString &location)
{
    // Remembers where the reader was before sending the page elsewhere. No anchor is set when the
    // position is unknown or is the target itself, since returning would lead nowhere; a new jump
    // replaces an earlier anchor.
    const QString here = currentCfi();
    if (!here.isEmpty() && here != location && m_handler) {
        // The page number of the whole book is preferred; until it is known the page within the
        // chapter is used.
        const int page = m_handler->globalPage() >= 1 ? m_handler->globalPage() : m_handler->chapterCurrentPage();
        m_jumpAnchor = ReadingJumpAnchor{here, percentage(), page};
        // Restarting the handler's count: the arrival report is the first of three.
        m_handler->setJumpAnchorActive(false);
        m_handler->setJumpAnchorActive(true);
        Q_EMIT changed();
    }
    send(ReaderPageCalls::goToLocation(location));
}

void ReaderViewModel::returnToJumpAnchor()
{
    if (!m_jumpAnchor) {
        return;
    }
    // Sent directly and not through jumpTo(), which would set a fresh anchor at the place being
    // left.
    send(ReaderPageCalls::goToLocation(m_jumpAnchor->cfi));
    dropJumpAnchor();
    snack(QStringLiteral("已返回原阅读位置"), 900);
}

void ReaderViewModel::dropJumpAnchor()
{
    m_jumpAnchor.reset();
    // Anchor and handler flag have to go together, otherwise the handler would go on counting for
    // a pill no longer shown.
    if (m_handler) {
        m_handler->setJumpAnchorActive(false);
    }
    Q_EMIT changed();
}

QString ReaderViewModel::jumpBackLabel() const
{
    return m_jumpAnchor ? ReaderLayout::jumpBackLabel(m_jumpAnchor->page, m_jumpAnchor->percentage) : QString();
}

void ReaderViewModel::closeLinkPreview()
{
    if (!m_linkPreview) {
        return;
    }
    m_linkPreview.reset();
    Q_EMIT changed();
}

void ReaderViewModel::jumpToPreviewTarget()
{
    // Copied first, because closing the preview clears the member it comes from.
    const QString target = m_linkPreview ? m_linkPreview->target : QString();
    closeLinkPreview();
    if (!target.isEmpty()) {
        send(ReaderPageCalls::jumpToTarget(target));
    }
}

QVariantMap ReaderViewModel::linkPreviewForView() const
{
    if (!m_linkPreview) {
        return {};
    }
    QVariantList blocks;
    // The book's HTML is reduced to tagged blocks of plain text with bold and italic flags, so the
    // view needs no HTML rendering.
    for (const PreviewBlock &block : LinkPreviewParser::parse(m_linkPreview->html)) {
        QVariantList spans;
        for (const PreviewSpan &span : block.spans) {
            spans.append(QVariantMap{{QStringLiteral("text"), span.text},
                                     {QStringLiteral("bold"), span.bold},
                                     {QStringLiteral("italic"), span.italic}});
        }
        blocks.append(QVariantMap{{QStringLiteral("tag"), block.tag}, {QStringLiteral("spans"), spans}});
    }
    const QString title = m_linkPreview->title.trimmed();
    // A blank title is replaced by a general one, and `blank` lets the view tell an empty preview
    // from one that has content.
    return {{QStringLiteral("title"), title.isEmpty() ? QStringLiteral("引用内容") : title},
            {QStringLiteral("blank"), m_linkPreview->html.trimmed().isEmpty()},
            {QStringLiteral("truncated"), m_linkPreview->truncated},
            {QStringLiteral("blocks"), blocks}};
}

void ReaderViewModel::openSearch(const QString &query)
{
    // Stored before the signal, since the sheet takes the query as it opens. An empty query opens
    // it without starting a search.
    m_search.setInitialQuery(query);
    Q_EMIT searchRequested();
}

void ReaderViewModel::offerRemoteProgress(const Book &remote)
{
    // Refuses other books, missing or identical positions, and differences below half a percent:
    // 41.2% against 41.5% is not worth a banner, 41% against 42% is.
    if (remote.id != m_bookId || !remote.lastCfi || remote.lastCfi->isEmpty() || *remote.lastCfi == currentCfi()
        || std::abs(remote.lastPercentage - percentage()) < 0.005) {
        return;
    }
    m_remoteBook = remote;
    Q_EMIT changed();
}

QString ReaderViewModel::remoteProgressLabel() const
{
    // The label is withheld while the book loads, though an offer that came in meanwhile is kept
    // and appears afterwards.
    return m_remoteBook && !isLoading() ? ReaderLayout::remoteProgressLabel(m_remoteBook->lastPercentage) : QString();
}

void ReaderViewModel::jumpToRemoteProgress()
{
    if (!m_remoteBook) {
        return;
    }
    // Taken out before the offer is cleared. The jump goes through jumpTo(), so the reader can
    // return if the other device's place was not wanted.
    const QString cfi = m_remoteBook->lastCfi.value_or(QString());
    m_remoteBook.reset();
    Q_EMIT changed();
    if (!cfi.isEmpty()) {
        jumpTo(cfi);
    }
}

void ReaderViewModel::showImage(const QString &dataUrl)
{
    // Without a comma there is no payload, and nothing decodes to a picture.
    const qsizetype comma = dataUrl.indexOf(QLatin1Char(','));
    // Decoding starts after the first comma of the data URL. The strict option refuses malformed
    // input as a whole instead of skipping bad characters and producing a damaged picture.
    const auto decoded = QByteArray::fromBase64Encoding(dataUrl.mid(comma < 0 ? dataUrl.size() : comma + 1).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        morvik::UnifiedLog::warn(kTag, QStringLiteral("decode tapped image failed: invalid base64"));
        return;
    }
    QImage image;
    if (!image.loadFromData(*decoded)) {
        morvik::UnifiedLog::warn(kTag, QStringLiteral("decode tapped image failed: unknown image format"));
        return;
    }
    // Assigned only after both decoding steps have succeeded, so a bad picture leaves the current
    // view as it was.
    m_viewedImage = image;
    Q_EMIT changed();
}

void ReaderViewModel::closeImage()
{
    // A null image is the sign for "no picture open" that back(), escape() and runKey() test.
    m_viewedImage = QImage();
    Q_EMIT changed();
}

void ReaderViewModel::dismissRemoteProgress()
{
    m_remoteBook.reset();
    Q_EMIT changed();
}

QVariantList ReaderViewModel::tocForView() const
{
    return m_handler ? TocEntries::forView(m_handler->toc(), chapterTitle()) : QVariantList();
}

int ReaderViewModel::tocCount() const
{
    // Counts the flattened tree, so nested chapters are included.
    return m_handler ? int(TocEntries::flatten(m_handler->toc()).size()) : 0;
}

QVariantList ReaderViewModel::bookmarksForView() const
{
    QVariantList list;
    for (const Bookmark &bookmark : m_bookmarks) {
        // The detail line reads like "37.5% · 03-07 09:05"; a bookmark without a chapter title
        // gets a placeholder.
        list.append(QVariantMap{
            {QStringLiteral("id"), bookmark.id},
            {QStringLiteral("cfi"), bookmark.cfi},
            {QStringLiteral("title"), bookmark.chapterTitle.isEmpty() ? QStringLiteral("未命名章节") : bookmark.chapterTitle},
            {QStringLiteral("detail"), QString::number(bookmark.percentage * 100, 'f', 1) + QStringLiteral("% · ")
                                           + stamp(bookmark.createdAt)}});
    }
    return list;
}

QVariantList ReaderViewModel::highlightsForView() const
{
    QVariantList list;
    for (const Highlight &highlight : m_highlights) {
        QString detail = highlight.chapterTitle.isEmpty() ? QString() : highlight.chapterTitle + QStringLiteral(" · ");
        detail += QString::number(highlight.percentage * 100, 'f', 1) + QStringLiteral("% · ") + stamp(highlight.createdAt);
        // A chapter thought has no passage of its own, so its label from quoteFor() takes the
        // place of the text.
        list.append(QVariantMap{{QStringLiteral("id"), highlight.id},
                                {QStringLiteral("cfiRange"), highlight.cfiRange},
                                {QStringLiteral("text"), highlight.origin == HighlightOrigin::chapter
                                                             ? quoteFor(highlight)
                                                             : highlight.text},
                                {QStringLiteral("color"), highlightDisplayColor(highlight.color)},
                                {QStringLiteral("percentage"), highlight.percentage},
                                {QStringLiteral("notes"), noteList(highlight.notes)},
                                {QStringLiteral("detail"), detail}});
    }
    return list;
}

// ---------------------------------------------------------------- selection and highlights

QObject *ReaderViewModel::bridgeObject() const
{
    return m_page ? m_page->bridge() : nullptr;
}

void ReaderViewModel::setSelection(std::optional<SelectionData> selection)
{
    // An equal selection is not announced again, which spares the view from rebuilding the menu
    // for repeated page messages.
    if (m_selection == selection) {
        return;
    }
    m_selection = std::move(selection);
    Q_EMIT selectionChanged();
}

QVariantMap ReaderViewModel::selectionForView() const
{
    if (!m_selection) {
        return {};
    }
    const SelectionData &s = *m_selection;
    // Type and colour go out as enum numbers, the same form in which applyHighlight() takes them
    // back.
    return {{QStringLiteral("text"), s.text},
            {QStringLiteral("rect"), s.rect},
            {QStringLiteral("start"), pointMap(s.startPoint, s.startLineHeight, s.startVisible)},
            {QStringLiteral("end"), pointMap(s.endPoint, s.endLineHeight, s.endVisible)},
            {QStringLiteral("isHighlighted"), s.isHighlighted},
            {QStringLiteral("highlightId"), s.highlightId.value_or(QString())},
            {QStringLiteral("type"), int(s.highlightType)},
            {QStringLiteral("color"), int(s.highlightColor)},
            {QStringLiteral("styleMode"), s.menuMode == SelectionMenuMode::highlightStyle},
            {QStringLiteral("noteCount"), int(s.notes.size())}};
}

// Clears the selection in all three places that hold one: handler, this object and page.
void ReaderViewModel::dismissSelection()
{
    if (m_handler) {
        m_handler->clearSelection();
    }
    // Still needed after the handler was cleared, because a tapped highlight sets its selection
    // here without passing it to the handler.
    setSelection(std::nullopt);
    send(ReaderPageCalls::clearSelection());
}

std::optional<qsizetype> ReaderViewModel::indexOfHighlight(const QString &id) const
{
    for (qsizetype i = 0; i < m_highlights.size(); ++i) {
        if (m_highlights.at(i).id == id) {
            return i;
        }
    }
    return std::nullopt;
}

// Ids are built from the clock's milliseconds. If "hl-1000" is already in the list, the number is
// raised to "hl-1001" and on until a free one is found, so two highlights made in the same
// millisecond stay distinct.
QString ReaderViewModel::newHighlightId() const
{
    qint64 ms = m_deps.clock->nowMs();
    while (indexOfHighlight(QStringLiteral("hl-") + QString::number(ms))) {
        ++ms;
    }
    return QStringLiteral("hl-") + QString::number(ms);
}

// Answers a tap on a drawn highlight: with a note or an explanation it opens the note panel,
// otherwise it builds a selection from the stored entry so the style menu can show. Malformed
// messages are ignored.
void ReaderViewModel::handleHighlightClicked(const QByteArray &messageJson)
{
    const auto message = morvik::parseJson(messageJson);
    if (!message || !message->is_object()) {
        return;
    }
    const QString cfiRange = morvik::jsonText(*message, "cfiRange");
    const QString id = morvik::jsonText(*message, "id");
    std::optional<Highlight> found;
    // The id is the surer key; the range is a second try for drawings whose id is empty or not in
    // the list.
    if (!id.isEmpty()) {
        if (const auto index = indexOfHighlight(id)) {
            found = m_highlights.at(*index);
        }
    }
    if (!found) {
        for (const Highlight &highlight : m_highlights) {
            if (highlight.cfiRange == cfiRange) {
                found = highlight;
                break;
            }
        }
    }
    if (!found) {
        morvik::UnifiedLog::warn(kTag, QStringLiteral("_handleHighlightClicked: highlight not found in state, id=%1, cfi=%2")
                                           .arg(id.isEmpty() ? QStringLiteral("null") : id, cfiRange));
        return;
    }
    if (found->hasNote() || found->hasExplanation()) {
        openNotePanel(found->id);
        return;
    }
    // A missing key and a value of another type both count as absent, so the fallbacks below cover
    // every gap in the page's geometry.
    const auto number = [&](const morvik::OrderedJson &map, const char *key) -> std::optional<double> {
        const auto it = map.find(key);
        return it != map.end() && it->is_number() ? std::optional<double>(it->get<double>()) : std::nullopt;
    };
    SelectionData selection;
    selection.text = found->text;
    selection.cfiRange = found->cfiRange;
    selection.prefix = found->prefix;
    selection.suffix = found->suffix;
    const auto rect = message->find("rect");
    if (rect != message->end() && rect->is_object()) {
        // Each side falls back separately. With only `left` given as 90, the rectangle becomes 90,
        // 200, 400, 32.
        selection.rect = QRectF(number(*rect, "left").value_or(24), number(*rect, "top").value_or(200),
                                number(*rect, "width").value_or(400), number(*rect, "height").value_or(32));
    } else {
        selection.rect = QRectF(24, 200, 400, 32);
    }
    for (const auto &[key, isStart] : {std::pair{"startPoint", true}, std::pair{"endPoint", false}}) {
        const auto point = message->find(key);
        if (point == message->end() || !point->is_object()) {
            continue;
        }
        // A point without coordinates is placed at the lower corner of the rectangle, left for the
        // start and right for the end. A point missing altogether stays unset.
        const QPointF at(number(*point, "x").value_or(isStart ? selection.rect.left() : selection.rect.right()),
                         number(*point, "y").value_or(selection.rect.bottom()));
        const double lineHeight = number(*point, "lineHeight").value_or(SelectionData::kDefaultLineHeight);
        (isStart ? selection.startPoint : selection.endPoint) = at;
        (isStart ? selection.startLineHeight : selection.endLineHeight) = lineHeight;
    }
    // The drag handles stay hidden for a tapped highlight; applying a style with the menu kept
    // open turns them on.
    selection.startVisible = false;
    selection.endVisible = false;
    selection.highlightId = found->id;
    selection.isHighlighted = true;
    selection.highlightType = found->type;
    selection.highlightColor = found->color;
    selection.notes = found->notes;
    selection.menuMode = SelectionMenuMode::highlightStyle;
    setSelection(selection);
    // A panel open for another highlight must not stay beside this menu.
    setNotePanel(std::nullopt, false);
}

void ReaderViewModel::applyHighlight(int type, int color, bool closeMenu)
{
    spawn([](QPointer<ReaderViewModel> self, HighlightType type, HighlightColor color, bool keepMenu) -> QCoro::Task<> {
        // The numbers from the view are clamped to the enum ranges before the cast, so an
        // out-of-range value picks the nearest style instead of an invalid one.
        co_await self->applyHighlightFromSelection(type, color, keepMenu);
    }(this, HighlightType(std::clamp(type, 0, 2)), HighlightColor(std::clamp(color, 0, 4)), !closeMenu));
}

void ReaderViewModel::tapHighlightAction()
{
    if (m_selection) {
        applyHighlight(int(m_selection->highlightType), int(m_selection->highlightColor), true);
    }
}

// Turns the selection into a highlight, or restyles the one already there, and returns its id once
// it is stored. List, menu and page change before the write; nullopt means there was no selection
// or the write failed and was undone.
QCoro::Task<std::optional<QString>> ReaderViewModel::applyHighlightFromSelection(HighlightType type, HighlightColor color,
                                                                                 bool keepMenu)
{
    if (!m_selection) {
        co_return std::nullopt;
    }
    QPointer<ReaderViewModel> self(this);
    // A copy, because setSelection() further down replaces the member this method still reads
    // from.
    const SelectionData old = *m_selection;
    m_lastType = type;
    m_lastColor = color;
    if (m_handler) {
        m_handler->setLastStyle(type, color);
    }
    runStore(m_deps.store, [type, color](ReaderBookStore &store) { return store.setLastHighlightPreference(type, color); });

    // Looks for the highlight the selection stands for, by id and then by equal range, so marking
    // the same passage again does not add a second list entry.
    std::optional<Highlight> reused;
    if (old.highlightId) {
        if (const auto index = indexOfHighlight(*old.highlightId)) {
            reused = m_highlights.at(*index);
        }
    }
    if (!reused) {
        for (const Highlight &highlight : m_highlights) {
            if (highlight.cfiRange == old.cfiRange) {
                reused = highlight;
                break;
            }
        }
    }
    // A selection without an id gets a new one even when its range matches an old entry. If
    // "hl-100" covers the range, the new entry may be "hl-200" and takes the old one's place in
    // the list.
    const QString id = old.highlightId.value_or(newHighlightId());
    const QDateTime now = m_deps.clock->now();

    Highlight created;
    created.id = id;
    created.bookId = m_bookId;
    created.cfiRange = old.cfiRange;
    created.text = old.text;
    // The menu's selection loses its surrounding text after the first style choice (see below), so
    // later choices take it from the stored highlight.
    created.prefix = old.prefix ? old.prefix : (reused ? reused->prefix : std::nullopt);
    created.suffix = old.suffix ? old.suffix : (reused ? reused->suffix : std::nullopt);
    created.chapterTitle = chapterTitle();
    created.percentage = percentage();
    created.type = type;
    created.color = color;
    created.notes = reused ? reused->notes : old.notes;
    // Styling a passage makes it the reader's own highlight, even when it began as an anchor for
    // an AI thread. Notes, threads and creation time carry over.
    created.origin = HighlightOrigin::manual;
    created.aiThreads = reused ? reused->aiThreads : QList<AiThread>();
    created.createdAt = reused ? reused->createdAt : now;
    if (reused) {
        created.updatedAt = now;
    }

    // Kept beyond this step, because the undo in the catch block puts the old entry back at this
    // position.
    std::optional<qsizetype> reusedIndex = reused ? indexOfHighlight(reused->id) : std::nullopt;
    if (reusedIndex) {
        m_highlights[*reusedIndex] = created;
    } else {
        m_highlights.prepend(created);
    }
    // With the menu left open, the selection now stands for the saved highlight. Its id makes the
    // next style choice restyle this entry instead of creating another.
    if (keepMenu) {
        SelectionData kept = old;
        kept.prefix.reset();
        kept.suffix.reset();
        kept.startVisible = true;
        kept.endVisible = true;
        kept.highlightId = id;
        kept.isHighlighted = true;
        kept.highlightType = type;
        kept.highlightColor = color;
        kept.notes = created.notes;
        kept.menuMode = SelectionMenuMode::highlightStyle;
        setSelection(kept);
    } else {
        setSelection(std::nullopt);
    }
    Q_EMIT changed();
    // Only a fresh text selection is cleared on the page; restyling an existing highlight started
    // from a tap.
    if (!old.isHighlighted) {
        send(ReaderPageCalls::clearSelection());
    }
    // The old drawing has another id, so drawing the new one would not account for it; it is taken
    // off first.
    if (reused && reused->id != id) {
        send(ReaderPageCalls::removeHighlight(reused->cfiRange, reused->id));
    }
    drawHighlight(created);

    // Store and book are held in the frame, so the rest of the method works without the screen.
    auto store = m_deps.store;
    // The activity is recorded even when the reader closes during the write.
    const Book book = m_book;
    try {
        co_await store->addHighlight(m_bookId, created);
    } catch (const std::exception &error) {
        // Without a screen there is no list or drawing to restore, and the caller gets the same
        // answer as for any failure.
        if (!self) {
            co_return std::nullopt;
        }
        // Take the drawing and the list entry back to what is stored.
        const auto index = indexOfHighlight(id);
        if (index) {
            m_highlights.removeAt(*index);
        }
        send(ReaderPageCalls::removeHighlight(created.cfiRange, created.id));
        // When old and new share an id, the removal above took out that single entry, so the old
        // version is missing and returns here. The position is capped at the list's current size.
        if (reused && !indexOfHighlight(reused->id)) {
            m_highlights.insert(std::min<qsizetype>(reusedIndex.value_or(0), m_highlights.size()), *reused);
            drawHighlight(*reused);
        }
        // Closes the menu only if it still belongs to the failed highlight; the reader may have
        // selected something else meanwhile.
        if (m_selection && m_selection->highlightId == id) {
            setSelection(std::nullopt);
        }
        Q_EMIT changed();
        reportStoreFailure(QStringLiteral("划线保存"), error);
        co_return std::nullopt;
    }
    // A restyled highlight is not a new activity. The record is made after the write succeeded,
    // and the captured copies let it run without the screen.
    if (!reused) {
        runStore(store, [book, created](ReaderBookStore &store) {
            return store.recordHighlight(book, created.chapterTitle, created.id, created.percentage, created.text);
        });
    }
    co_return id;
}

// The shared path for changing a stored highlight: notes, styles and AI threads all pass through
// it. It shows the transformed entry, writes it, and restores the former one if the write throws.
// An unknown id ends it quietly.
QCoro::Task<> ReaderViewModel::mutateHighlight(QString id, std::function<Highlight(const Highlight &)> transform)
{
    const auto index = indexOfHighlight(id);
    if (!index) {
        co_return;
    }
    QPointer<ReaderViewModel> self(this);
    const Highlight before = m_highlights.at(*index);
    // The transform works on the entry as it is now and returns a new one. Returning it unchanged
    // is the way to say there is nothing to do, and then nothing is drawn or written.
    const Highlight after = transform(before);
    if (after == before) {
        co_return;
    }
    m_highlights[*index] = after;
    Q_EMIT changed();
    // The open note panel is built from this list, so it needs its own signal besides changed().
    Q_EMIT notePanelChanged();
    drawHighlight(after);
    auto store = m_deps.store;
    try {
        co_await store->addHighlight(m_bookId, after);
    } catch (const std::exception &error) {
        if (!self) {
            co_return;
        }
        // The entry may have moved or been deleted during the write; it is found again by id, and
        // a deleted one is not brought back.
        if (const auto now = indexOfHighlight(id)) {
            m_highlights[*now] = before;
            drawHighlight(before);
        }
        Q_EMIT changed();
        Q_EMIT notePanelChanged();
        reportStoreFailure(QStringLiteral("修改"), error);
    }
    if (self) {
        // Sent after success and after a restored entry alike, since the page's chapter entries
        // are derived from the list as it stands now.
        sendChapterEntries();
    }
}

void ReaderViewModel::updateStyleOf(const QString &id, int type, int color)
{
    const auto newType = HighlightType(std::clamp(type, 0, 2));
    const auto newColor = HighlightColor(std::clamp(color, 0, 4));
    // The chosen style also becomes the default for the next highlight, here, in the handler and
    // in the store.
    m_lastType = newType;
    m_lastColor = newColor;
    if (m_handler) {
        m_handler->setLastStyle(newType, newColor);
    }
    runStore(m_deps.store,
             [newType, newColor](ReaderBookStore &store) { return store.setLastHighlightPreference(newType, newColor); });
    spawn(mutateHighlight(id, [newType, newColor](const Highlight &highlight) {
        Highlight::Changes changes;
        changes.type = newType;
        changes.color = newColor;
        // An AI anchor whose style is changed becomes a manual highlight. deleteAiThread() then
        // keeps it when its last thread is removed.
        if (highlight.origin == HighlightOrigin::query) {
            changes.origin = HighlightOrigin::manual;
        }
        return highlight.copyWith(changes);
    }));
}

// Takes a highlight out of list, panel, page and store. If the store refuses, the entry returns
// and the exception goes on to the caller, which must not offer an undo.
QCoro::Task<> ReaderViewModel::removeHighlight(Highlight highlight)
{
    QPointer<ReaderViewModel> self(this);
    // The position is noted before the removal, for putting the entry back where it stood.
    const qsizetype oldIndex = indexOfHighlight(highlight.id).value_or(0);
    m_highlights.removeIf([&](const Highlight &entry) { return entry.id == highlight.id; });
    // The note panel of a highlight deleted elsewhere (the contents panel) goes with it.
    if (m_notePanelId == highlight.id) {
        setNotePanel(std::nullopt, false);
    }
    Q_EMIT changed();
    send(ReaderPageCalls::removeHighlight(highlight.cfiRange, highlight.id));
    send(ReaderPageCalls::clearSelection());
    auto store = m_deps.store;
    try {
        co_await store->removeHighlight(m_bookId, highlight.id);
    } catch (const std::exception &error) {
        if (self) {
            // The entry may have come back by another path during the write, and must not appear
            // twice. If the list became shorter than the old position, it goes to the end.
            if (!indexOfHighlight(highlight.id)) {
                m_highlights.insert(std::min(oldIndex, m_highlights.size()), highlight);
                drawHighlight(highlight);
                Q_EMIT changed();
            }
            reportStoreFailure(QStringLiteral("删除"), error);
        }
        // Rethrown even when the screen is gone, so the caller cannot take the deletion for done.
        throw;
    }
}

QCoro::Task<> ReaderViewModel::deleteHighlightWithUndo(Highlight highlight)
{
    QPointer<ReaderViewModel> self(this);
    try {
        co_await removeHighlight(highlight);
    } catch (const std::exception &) {
        // The failure was already reported by removeHighlight(); this only keeps the undo message
        // from appearing.
        co_return;
    }
    if (!self || m_disposed) {
        co_return;
    }
    const QString text = highlight.origin == HighlightOrigin::chapter ? QStringLiteral("已删除本章想法")
                         : !highlight.notes.isEmpty()                 ? QStringLiteral("已删除划线及想法")
                                                                      : QStringLiteral("已删除划线");
    // The undo closure owns a full copy of the highlight, since no other place holds it after the
    // deletion. It does nothing if the screen is gone or the id is in the list again.
    snackWithUndo(text, [self, highlight] {
        if (!self || self->indexOfHighlight(highlight.id)) {
            return;
        }
        // A restored highlight goes to the front of the list, not to its former place.
        self->m_highlights.prepend(highlight);
        Q_EMIT self->changed();
        self->drawHighlight(highlight);
        // Everything is passed as parameters, because the message may drop this closure while the
        // write is under way.
        self->spawn([](QPointer<ReaderViewModel> self, std::shared_ptr<ReaderBookStore> store, QString bookId,
                       Highlight highlight) -> QCoro::Task<> {
            try {
                co_await store->addHighlight(bookId, highlight);
            } catch (const std::exception &error) {
                // If the reader deleted the restored highlight in the meantime, there is nothing
                // left to take back or to report.
                if (self && self->indexOfHighlight(highlight.id)) {
                    self->m_highlights.removeIf([&](const Highlight &entry) { return entry.id == highlight.id; });
                    self->send(ReaderPageCalls::removeHighlight(highlight.cfiRange, highlight.id));
                    Q_EMIT self->changed();
                    self->reportStoreFailure(QStringLiteral("恢复"), error);
                }
            }
        }(self, self->m_deps.store, self->m_bookId, highlight));
    });
}

void ReaderViewModel::deleteCurrentHighlight()
{
    if (!m_selection) {
        return;
    }
    // Found before the selection is dismissed, because both search keys come from it. The first
    // entry matching either the id or the range is taken.
    std::optional<Highlight> found;
    for (const Highlight &highlight : m_highlights) {
        if ((m_selection->highlightId && highlight.id == *m_selection->highlightId)
            || highlight.cfiRange == m_selection->cfiRange) {
            found = highlight;
            break;
        }
    }
    dismissSelection();
    if (found) {
        spawn(deleteHighlightWithUndo(*found));
    }
}

void ReaderViewModel::deleteHighlightById(const QString &id)
{
    if (const auto index = indexOfHighlight(id)) {
        // The task receives a copy, as removing the entry invalidates references into the list.
        spawn(deleteHighlightWithUndo(m_highlights.at(*index)));
    }
}

void ReaderViewModel::deleteHighlightFromPanel(const QString &id)
{
    const auto index = indexOfHighlight(id);
    if (!index) {
        return;
    }
    // A copy that survives the wait below, during which the list may change.
    const Highlight highlight = m_highlights.at(*index);
    // Marks the panel as closing while its id stays, so the view still has content during the
    // slide. The deletion follows after kPanelCloseMs.
    setNotePanel(m_notePanelId, true);
    spawn([](QPointer<ReaderViewModel> self, Highlight highlight) -> QCoro::Task<> {
        co_await self->m_deps.clock->sleep(std::chrono::milliseconds(kPanelCloseMs));
        if (!self || self->m_disposed) {
            co_return;
        }
        self->setNotePanel(std::nullopt, false);
        co_await self->deleteHighlightWithUndo(highlight);
    }(this, highlight));
}

// Uses the same order as the style path: the id first, then an equal range. nullopt means the
// passage has no highlight yet.
std::optional<Highlight> ReaderViewModel::findAnchorForSelection(const SelectionData &selection) const
{
    if (selection.highlightId) {
        if (const auto index = indexOfHighlight(*selection.highlightId)) {
            return m_highlights.at(*index);
        }
    }
    for (const Highlight &highlight : m_highlights) {
        if (highlight.cfiRange == selection.cfiRange) {
            return highlight;
        }
    }
    return std::nullopt;
}

// Adds an anchor to list, page and store, and returns its id. An empty string means the write
// failed and the anchor was taken back, so callers test for empty before attaching anything to it.
QCoro::Task<QString> ReaderViewModel::insertAnchor(Highlight anchor)
{
    QPointer<ReaderViewModel> self(this);
    m_highlights.prepend(anchor);
    Q_EMIT changed();
    drawHighlight(anchor);
    auto store = m_deps.store;
    try {
        co_await store->addHighlight(m_bookId, anchor);
    } catch (const std::exception &error) {
        if (self) {
            m_highlights.removeIf([&](const Highlight &entry) { return entry.id == anchor.id; });
            send(ReaderPageCalls::removeHighlight(anchor.cfiRange, anchor.id));
            Q_EMIT changed();
            reportStoreFailure(QStringLiteral("保存"), error);
        }
        co_return QString();
    }
    // Returned even when the screen closed during the write, since the anchor is stored; callers
    // check their own guard.
    co_return anchor.id;
}

// Returns the id of a highlight an AI thread can hang on. An existing highlight of the passage is
// used as it is; otherwise one is made with the query origin, which marks it as existing for its
// thread.
QCoro::Task<QString> ReaderViewModel::ensureQueryAnchor(SelectionData selection)
{
    if (const auto anchor = findAnchorForSelection(selection)) {
        co_return anchor->id;
    }
    Highlight anchor;
    anchor.id = newHighlightId();
    anchor.bookId = m_bookId;
    anchor.cfiRange = selection.cfiRange;
    anchor.text = selection.text;
    anchor.prefix = selection.prefix;
    anchor.suffix = selection.suffix;
    anchor.chapterTitle = chapterTitle();
    anchor.percentage = percentage();
    anchor.type = HighlightType::straight;
    anchor.color = HighlightColor::red;
    anchor.origin = HighlightOrigin::query;
    anchor.createdAt = m_deps.clock->now();
    co_return co_await insertAnchor(anchor);
}

// Finds or makes the entry that carries the thoughts on a whole chapter. Its text stays empty
// because no passage belongs to it, and its range is the chapter's position, which serves as the
// key.
QCoro::Task<QString> ReaderViewModel::ensureChapterAnchor(QString cfi, QString chapterTitle)
{
    for (const Highlight &highlight : m_highlights) {
        if (highlight.origin == HighlightOrigin::chapter && highlight.cfiRange == cfi) {
            co_return highlight.id;
        }
    }
    Highlight anchor;
    anchor.id = newHighlightId();
    anchor.bookId = m_bookId;
    anchor.cfiRange = cfi;
    anchor.chapterTitle = chapterTitle;
    anchor.percentage = percentage();
    anchor.type = HighlightType::straight;
    anchor.color = HighlightColor::red;
    anchor.origin = HighlightOrigin::chapter;
    anchor.createdAt = m_deps.clock->now();
    co_return co_await insertAnchor(anchor);
}

void ReaderViewModel::handleDragStart(const QString &which)
{
    // Any value but "end" is treated as the start handle, so the page receives one of two known
    // words.
    send(ReaderPageCalls::startHandleDrag(which == QLatin1String("end") ? which : QStringLiteral("start")));
}

void ReaderViewModel::handleDragUpdate(double x, double y)
{
    // The page counts from its own corner. With the column beginning at x = 120, a pointer at 500
    // is sent as 380.
    send(ReaderPageCalls::updateHandleDrag(x - m_pageColumnOrigin.x(), y - m_pageColumnOrigin.y()));
}

void ReaderViewModel::handleDragEnd(double x, double y)
{
    send(ReaderPageCalls::endHandleDrag(x - m_pageColumnOrigin.x(), y - m_pageColumnOrigin.y()));
}

void ReaderViewModel::handleDragCancel()
{
    send(ReaderPageCalls::cancelHandleDrag());
}

void ReaderViewModel::setPageColumnOrigin(double x, double y)
{
    // The view has to report the column's position whenever it moves, or dragged handles land
    // beside the pointer.
    m_pageColumnOrigin = QPointF(x, y);
}

// ---------------------------------------------------------------- notes

void ReaderViewModel::setNotePanel(std::optional<QString> id, bool closing)
{
    // Id and closing flag change together under one signal, so the view does not see a
    // half-updated panel.
    if (m_notePanelId == id && m_notePanelClosing == closing) {
        return;
    }
    m_notePanelId = std::move(id);
    m_notePanelClosing = closing;
    Q_EMIT notePanelChanged();
}

QVariantMap ReaderViewModel::notePanelForView() const
{
    if (!m_notePanelId) {
        return {};
    }
    const auto index = indexOfHighlight(*m_notePanelId);
    // The highlight can vanish while its panel is still open; the view then gets the same empty
    // map as for no panel.
    if (!index) {
        return {};
    }
    const Highlight &highlight = m_highlights.at(*index);
    QVariantList threads;
    for (const AiThread &thread : highlight.aiThreads) {
        QVariantList messages;
        int questions = 0;
        for (const AiMessage &message : thread.messages) {
            const bool user = message.role == AiRole::user;
            // Counts the reader's messages, so the answers in a thread do not add to the number of
            // questions.
            questions += user ? 1 : 0;
            messages.append(QVariantMap{{QStringLiteral("user"), user}, {QStringLiteral("content"), message.content}});
        }
        threads.append(QVariantMap{{QStringLiteral("id"), thread.id},
                                   {QStringLiteral("explanation"), thread.explanation().value_or(QString())},
                                   {QStringLiteral("questions"), questions},
                                   {QStringLiteral("messages"), messages},
                                   {QStringLiteral("time"), thread.updatedAt.value_or(thread.createdAt)}});
    }
    const bool chapter = highlight.origin == HighlightOrigin::chapter;
    return {{QStringLiteral("id"), highlight.id},
            {QStringLiteral("chapter"), chapter},
            {QStringLiteral("title"), chapter ? QStringLiteral("本章想法") : QStringLiteral("划线与想法")},
            {QStringLiteral("headline"), chapter ? (highlight.chapterTitle.isEmpty() ? QStringLiteral("正文")
                                                                                     : highlight.chapterTitle)
                                                 : highlight.text},
            {QStringLiteral("type"), int(highlight.type)},
            {QStringLiteral("color"), int(highlight.color)},
            {QStringLiteral("notes"), noteList(highlight.notes)},
            {QStringLiteral("threads"), threads}};
}

void ReaderViewModel::openNotePanel(const QString &highlightId)
{
    // An unknown id returns before anything is touched, so the current selection and panel remain.
    if (!indexOfHighlight(highlightId)) {
        return;
    }
    noteActivity();
    if (m_handler) {
        m_handler->clearSelection();
    }
    setSelection(std::nullopt);
    setNotePanel(highlightId, false);
    send(ReaderPageCalls::clearSelection());
}

void ReaderViewModel::openNotesForSelection()
{
    if (m_selection && m_selection->highlightId) {
        openNotePanel(*m_selection->highlightId);
    }
}

// Closes in two steps: the flag starts the slide while the id keeps the content available, and
// after kPanelCloseMs the id is cleared. A second call during the slide is ignored.
void ReaderViewModel::closeNotePanel()
{
    if (!m_notePanelId || m_notePanelClosing) {
        return;
    }
    setNotePanel(m_notePanelId, true);
    spawn([](QPointer<ReaderViewModel> self) -> QCoro::Task<> {
        co_await self->m_deps.clock->sleep(std::chrono::milliseconds(kPanelCloseMs));
        // If another panel was opened during the wait, the flag is false again and that panel must
        // stay.
        if (self && self->m_notePanelClosing) {
            self->setNotePanel(std::nullopt, false);
        }
    }(this));
}

QString ReaderViewModel::quoteFor(const Highlight &highlight) const
{
    // An ordinary highlight quotes its passage; a chapter thought, having none, is named by its
    // chapter.
    if (highlight.origin != HighlightOrigin::chapter) {
        return highlight.text;
    }
    return QStringLiteral("本章想法 · ")
           + (highlight.chapterTitle.isEmpty() ? QStringLiteral("正文") : highlight.chapterTitle);
}

QCoro::Task<std::optional<QString>> ReaderViewModel::editNote(QString quote, QString initial)
{
    // Without a host there is no sheet to show, and callers treat the missing text as nothing to
    // save.
    if (!m_deps.ui) {
        co_return std::nullopt;
    }
    NoteInputOptions options;
    options.initialText = initial;
    options.backgroundColor = m_options.skin.background;
    options.foregroundColor = m_options.skin.foreground;
    co_return co_await showNoteInputSheet(*m_deps.ui, quote, options);
}

void ReaderViewModel::writeNoteOnSelection()
{
    spawn(writeNoteOnSelectionTask());
}

// Asks for the text first and marks the passage afterwards, so a cancelled or blank note leaves no
// highlight behind.
QCoro::Task<> ReaderViewModel::writeNoteOnSelectionTask()
{
    if (!m_selection) {
        co_return;
    }
    QPointer<ReaderViewModel> self(this);
    noteActivity();
    // Copied now, since the selection can change while the sheet is open.
    const QString quote = m_selection->text;
    const QString empty;
    const std::optional<QString> text = co_await editNote(quote, empty);
    if (!self || !text || text->trimmed().isEmpty()) {
        co_return;
    }
    // Uses the last chosen style and closes the menu. If the selection is gone by now or the write
    // fails, there is no id and the note is not added.
    const std::optional<QString> id = co_await applyHighlightFromSelection(m_lastType, m_lastColor, false);
    if (!self || !id) {
        co_return;
    }
    const QString content = text->trimmed();
    co_await addNoteTo(*id, content);
    if (self) {
        snack(QStringLiteral("已保存想法"), 1000);
    }
}

void ReaderViewModel::writeNoteFromPanel(const QString &highlightId)
{
    const auto index = indexOfHighlight(highlightId);
    if (!index) {
        return;
    }
    noteActivity();
    // Id and quote are copied into the task; the list may change while the reader types, and
    // addNoteTo() looks the highlight up again.
    spawn([](QPointer<ReaderViewModel> self, QString id, QString quote) -> QCoro::Task<> {
        const QString empty;
        const std::optional<QString> text = co_await self->editNote(quote, empty);
        const QString content = text ? text->trimmed() : QString();
        if (self && !content.isEmpty()) {
            co_await self->addNoteTo(id, content);
        }
    }(this, highlightId, quoteFor(m_highlights.at(*index))));
}

// Appends one note through mutateHighlight() and records the activity once the note has held.
QCoro::Task<> ReaderViewModel::addNoteTo(QString highlightId, QString content)
{
    QPointer<ReaderViewModel> self(this);
    noteActivity();
    const QDateTime now = m_deps.clock->now();
    // Id and creation time come from the same clock reading, and the note has no edit time yet.
    const HighlightNote note{HighlightNote::newId(now.toMSecsSinceEpoch()), content, now, std::nullopt};
    const std::function<Highlight(const Highlight &)> append = [note, now](const Highlight &highlight) {
        Highlight::Changes changes;
        changes.notes = highlight.notes + QList<HighlightNote>{note};
        changes.updatedAt = now;
        return highlight.copyWith(changes);
    };
    co_await mutateHighlight(highlightId, append);
    if (!self) {
        co_return;
    }
    const auto index = indexOfHighlight(highlightId);
    // A failed write restores the highlight without this note. Finding the note here shows that it
    // was kept, and only then does it enter the activity log.
    if (index && m_highlights.at(*index).notes.contains(note)) {
        const Highlight &highlight = m_highlights.at(*index);
        runStore(m_deps.store, [book = m_book, highlight, content](ReaderBookStore &store) {
            return store.recordNote(book, highlight.chapterTitle, highlight.id, content, highlight.text);
        });
    }
}

void ReaderViewModel::editNoteFromPanel(const QString &highlightId, const QString &noteId)
{
    const auto index = indexOfHighlight(highlightId);
    if (!index) {
        return;
    }
    const Highlight &highlight = m_highlights.at(*index);
    const auto note = std::find_if(highlight.notes.begin(), highlight.notes.end(),
                                   [&](const HighlightNote &entry) { return entry.id == noteId; });
    if (note == highlight.notes.end()) {
        return;
    }
    noteActivity();
    // Note and quote are passed as copies, because `note` and `highlight` refer into the list,
    // which can change while the sheet is open.
    spawn([](QPointer<ReaderViewModel> self, QString id, HighlightNote note, QString quote) -> QCoro::Task<> {
        const std::optional<QString> text = co_await self->editNote(quote, note.content);
        if (!self || !text) {
            co_return;
        }
        const QString trimmed = text->trimmed();
        // Emptied or unchanged text leaves the note alone; deleting a note has its own action.
        if (!trimmed.isEmpty() && trimmed != note.content) {
            co_await self->editNoteIn(id, note.id, trimmed);
        }
    }(this, highlightId, *note, quoteFor(highlight)));
}

QCoro::Task<> ReaderViewModel::editNoteIn(QString highlightId, QString noteId, QString content)
{
    noteActivity();
    const QDateTime now = m_deps.clock->now();
    const std::function<Highlight(const Highlight &)> edit = [noteId, content, now](const Highlight &highlight) {
        QList<HighlightNote> notes = highlight.notes;
        for (HighlightNote &note : notes) {
            if (note.id == noteId) {
                // Text and edit time change while the id stays, so later edits and deletions still
                // find this note.
                note = note.copyWith(content, now);
                Highlight::Changes changes;
                changes.notes = notes;
                changes.updatedAt = now;
                return highlight.copyWith(changes);
            }
        }
        // A note deleted in the meantime leaves the highlight unchanged, and mutateHighlight()
        // then writes nothing.
        return highlight;
    };
    co_await mutateHighlight(highlightId, edit);
}

void ReaderViewModel::deleteNote(const QString &highlightId, const QString &noteId)
{
    const auto index = indexOfHighlight(highlightId);
    if (!index) {
        return;
    }
    const Highlight highlight = m_highlights.at(*index);
    // A chapter thought has nothing to show without notes, so deleting its last one removes the
    // whole entry. A marked passage keeps its highlight.
    if (highlight.origin == HighlightOrigin::chapter && highlight.notes.size() == 1 && highlight.notes.first().id == noteId) {
        setNotePanel(std::nullopt, false);
        spawn(deleteHighlightWithUndo(highlight));
        return;
    }
    // The position is kept for the undo, while the removal itself goes by id.
    qsizetype position = -1;
    for (qsizetype i = 0; i < highlight.notes.size(); ++i) {
        if (highlight.notes.at(i).id == noteId) {
            position = i;
        }
    }
    if (position < 0) {
        return;
    }
    const HighlightNote removed = highlight.notes.at(position);
    const QDateTime now = m_deps.clock->now();
    spawn([](QPointer<ReaderViewModel> self, QString id, HighlightNote removed, qsizetype position,
             QDateTime now) -> QCoro::Task<> {
        const std::function<Highlight(const Highlight &)> drop = [removed, now](const Highlight &highlight) {
            QList<HighlightNote> notes = highlight.notes;
            notes.removeIf([&](const HighlightNote &note) { return note.id == removed.id; });
            Highlight::Changes changes;
            changes.notes = notes;
            changes.updatedAt = now;
            return highlight.copyWith(changes);
        };
        co_await self->mutateHighlight(id, drop);
        if (!self || self->m_disposed) {
            co_return;
        }
        self->snackWithUndo(QStringLiteral("已删除想法（原文划线保留）"), [self, id, removed, position] {
            if (!self) {
                return;
            }
            const QDateTime now = self->m_deps.clock->now();
            self->spawn(self->mutateHighlight(id, [removed, position, now](const Highlight &highlight) {
                QList<HighlightNote> notes = highlight.notes;
                // Undo works on the highlight as it is at that moment. A note from position 2 goes
                // to position 1 if only one note is left by then.
                notes.insert(std::min(position, notes.size()), removed);
                Highlight::Changes changes;
                changes.notes = notes;
                changes.updatedAt = now;
                return highlight.copyWith(changes);
            }));
        });
    }(this, highlightId, removed, position, now));
}

void ReaderViewModel::handleChapterNoteTap(const QByteArray &messageJson)
{
    const auto message = morvik::parseJson(messageJson);
    if (!message || !message->is_object()) {
        return;
    }
    const QString cfi = morvik::jsonText(*message, "cfi");
    if (cfi.isEmpty()) {
        return;
    }
    // A chapter that already has thoughts opens its panel, and the input sheet is for the first
    // one. An entry without notes is passed over here and reused later by ensureChapterAnchor().
    for (const Highlight &highlight : m_highlights) {
        if (highlight.origin == HighlightOrigin::chapter && highlight.cfiRange == cfi && !highlight.notes.isEmpty()) {
            openNotePanel(highlight.id);
            return;
        }
    }
    spawn(chapterNoteTask(cfi, morvik::jsonText(*message, "chapterTitle")));
}

QCoro::Task<> ReaderViewModel::chapterNoteTask(QString cfi, QString chapterTitle)
{
    QPointer<ReaderViewModel> self(this);
    const QString quote =
        QStringLiteral("本章想法 · ") + (chapterTitle.isEmpty() ? QStringLiteral("正文") : chapterTitle);
    const QString empty;
    const std::optional<QString> text = co_await editNote(quote, empty);
    // The anchor is made after this check, so cancelling or leaving the sheet blank creates no
    // empty chapter entry.
    if (!self || !text || text->trimmed().isEmpty()) {
        co_return;
    }
    const QString id = co_await ensureChapterAnchor(cfi, chapterTitle);
    // An empty id means the anchor could not be stored; that was already reported.
    if (!self || id.isEmpty()) {
        co_return;
    }
    const QString content = text->trimmed();
    co_await addNoteTo(id, content);
    if (self) {
        snack(QStringLiteral("已保存想法"), 1000);
    }
}

// ---------------------------------------------------------------- bookmarks, copying, quotes, AI

bool ReaderViewModel::isCurrentBookmarked() const
{
    const QString cfi = currentCfi();
    // Bookmarks match by exact position string, the same test toggleBookmark() uses, so the
    // button's look and its effect agree.
    return !cfi.isEmpty() && std::any_of(m_bookmarks.begin(), m_bookmarks.end(),
                                         [&](const Bookmark &bookmark) { return bookmark.cfi == cfi; });
}

// Removes the bookmark at the current position or adds one if there is none. The list and the
// message change at once; a failed write reverses the list and reports it.
void ReaderViewModel::toggleBookmark()
{
    const QString cfi = currentCfi();
    if (cfi.isEmpty()) {
        return;
    }
    for (qsizetype i = 0; i < m_bookmarks.size(); ++i) {
        if (m_bookmarks.at(i).cfi == cfi) {
            const Bookmark removed = m_bookmarks.takeAt(i);
            Q_EMIT changed();
            snack(QStringLiteral("已移除书签"), 1000);
            spawn([](QPointer<ReaderViewModel> self, std::shared_ptr<ReaderBookStore> store, QString bookId,
                     Bookmark removed, qsizetype index) -> QCoro::Task<> {
                try {
                    co_await store->removeBookmark(bookId, removed.id);
                } catch (const std::exception &error) {
                    if (self) {
                        // Goes back to its old place, or to the end if the list has become shorter
                        // since.
                        self->m_bookmarks.insert(std::min(index, self->m_bookmarks.size()), removed);
                        Q_EMIT self->changed();
                        self->reportStoreFailure(QStringLiteral("移除书签"), error);
                    }
                }
            }(this, m_deps.store, m_bookId, removed, i));
            // Ends the loop straight after takeAt(), which has shifted the indices it runs on.
            return;
        }
    }
    Bookmark bookmark;
    bookmark.id = QString::number(m_deps.clock->nowMs());
    bookmark.cfi = cfi;
    // A page outside any titled chapter is stored under a general name, so the list has something
    // to show.
    bookmark.chapterTitle = chapterTitle().isEmpty() ? QStringLiteral("当前页") : chapterTitle();
    bookmark.percentage = percentage();
    bookmark.createdAt = m_deps.clock->now();
    m_bookmarks.prepend(bookmark);
    Q_EMIT changed();
    snack(QStringLiteral("已添加书签"), 1000);
    spawn([](QPointer<ReaderViewModel> self, std::shared_ptr<ReaderBookStore> store, QString bookId,
             Bookmark bookmark) -> QCoro::Task<> {
        try {
            co_await store->addBookmark(bookId, bookmark);
        } catch (const std::exception &error) {
            if (self) {
                // Taken back by id, because another bookmark may have been added in front during
                // the write.
                self->m_bookmarks.removeIf([&](const Bookmark &entry) { return entry.id == bookmark.id; });
                Q_EMIT self->changed();
                self->reportStoreFailure(QStringLiteral("添加书签"), error);
            }
        }
    }(this, m_deps.store, m_bookId, bookmark));
}

void ReaderViewModel::deleteBookmark(const QString &id)
{
    m_bookmarks.removeIf([&](const Bookmark &bookmark) { return bookmark.id == id; });
    Q_EMIT changed();
    runStore(m_deps.store, [bookId = m_bookId, id](ReaderBookStore &store) { return store.removeBookmark(bookId, id); });
}

void ReaderViewModel::copySelection()
{
    if (!m_selection) {
        return;
    }
    if (m_deps.copyText) {
        // The text is read before dismissSelection(), which empties m_selection.
        m_deps.copyText(m_selection->text);
    }
    dismissSelection();
    snack(QStringLiteral("已复制到剪贴板"), 1000);
}

void ReaderViewModel::copyQuoteText(const QString &text)
{
    if (m_deps.copyText) {
        m_deps.copyText(text);
    }
    snack(QStringLiteral("已复制原文到剪贴板"), 1000);
}

void ReaderViewModel::shareSelection()
{
    if (!m_selection || !m_deps.companions.shareQuote) {
        return;
    }
    ReaderQuoteRequest request;
    request.text = m_selection->text;
    request.bookTitle = m_book.title;
    request.author = m_book.author;
    request.chapterTitle = chapterTitle().isEmpty() ? std::nullopt : std::optional<QString>(chapterTitle());
    request.time = m_deps.clock->now();
    // Thoughts that are blank after trimming are left out; the others go to the card untrimmed.
    for (const HighlightNote &note : m_selection->notes) {
        if (!note.content.trimmed().isEmpty()) {
            request.thoughts.append(note.content);
        }
    }
    // The request is complete by now, so the menu can close before the card opens.
    dismissSelection();
    m_deps.companions.shareQuote(request);
}

void ReaderViewModel::shareHighlight(const QString &highlightId)
{
    shareStoredHighlight(highlightId, QuoteSource::notePanel);
}

void ReaderViewModel::shareHighlightFromContents(const QString &highlightId)
{
    shareStoredHighlight(highlightId, QuoteSource::contents);
}

// Builds a quote card from a stored highlight; the source decides which time is used and whether
// the reader's thoughts go along.
void ReaderViewModel::shareStoredHighlight(const QString &highlightId, QuoteSource source)
{
    const auto index = indexOfHighlight(highlightId);
    if (!index || !m_deps.companions.shareQuote) {
        return;
    }
    const Highlight &highlight = m_highlights.at(*index);
    ReaderQuoteRequest request;
    request.text = highlight.text;
    request.bookTitle = m_book.title;
    request.author = m_book.author;
    request.chapterTitle = highlight.chapterTitle.isEmpty() ? chapterTitle() : highlight.chapterTitle;
    // The contents list shows the passage as last edited and without its thoughts.
    if (source == QuoteSource::contents) {
        request.time = highlight.updatedAt.value_or(highlight.createdAt);
    } else {
        request.time = highlight.createdAt;
        request.thoughts = highlight.noteContents();
    }
    m_deps.companions.shareQuote(request);
}

// Opens the AI sheet on the selected passage, continuing the latest thread if the passage has one.
// No highlight is created yet; that waits until there is a thread to save.
void ReaderViewModel::querySelection()
{
    if (!m_selection || !m_deps.companions.openQuery) {
        return;
    }
    noteActivity();
    // Selection and anchor are taken before the dismissal; the copy lives on in the save function
    // for as long as the sheet is open.
    const SelectionData selection = *m_selection;
    const std::optional<Highlight> anchor = findAnchorForSelection(selection);
    dismissSelection();
    ReaderQueryRequest request;
    request.passage = selection.text;
    request.bookTitle = m_book.title;
    request.chapterTitle = chapterTitle();
    request.options = m_options;
    request.thread = anchor ? anchor->latestThread() : std::nullopt;
    request.contextPrefix = selection.prefix;
    request.contextSuffix = selection.suffix;
    const std::optional<QString> anchorId = anchor ? std::optional<QString>(anchor->id) : std::nullopt;
    QPointer<ReaderViewModel> self(this);
    // Called for each new version of the thread. On a fresh passage the id stays empty, so the
    // first save creates an anchor and the later ones find it again by its range.
    auto save = [self, selection, anchorId](AiThread thread) -> QCoro::Task<> {
        if (self) {
            co_await self->persistAiThread(selection, anchorId, std::move(thread));
        }
    };
    auto search = [self](QString query) {
        if (self) {
            self->openSearch(query);
        }
    };
    spawn(m_deps.companions.openQuery(request, save, search));
}

void ReaderViewModel::queryHighlight(const QString &highlightId)
{
    const auto index = indexOfHighlight(highlightId);
    if (!index || !m_deps.companions.openQuery) {
        return;
    }
    closeNotePanel();
    const Highlight &highlight = m_highlights.at(*index);
    ReaderQueryRequest request;
    // The surrounding text is not passed on here, unlike for a selection.
    request.passage = highlight.text;
    request.bookTitle = m_book.title;
    request.chapterTitle = highlight.chapterTitle.isEmpty() ? chapterTitle() : highlight.chapterTitle;
    request.options = m_options;
    request.thread = highlight.latestThread();
    QPointer<ReaderViewModel> self(this);
    // The highlight exists already, so saving goes straight to its id and needs no selection to
    // create an anchor from.
    auto save = [self, highlightId](AiThread thread) -> QCoro::Task<> {
        if (self) {
            co_await self->persistAiThread(std::nullopt, highlightId, std::move(thread));
        }
    };
    auto search = [self](QString query) {
        if (self) {
            self->openSearch(query);
        }
    };
    spawn(m_deps.companions.openQuery(request, save, search));
}

void ReaderViewModel::exportHighlights()
{
    const QString markdown = NotebookMarkdown::forReader(m_book, m_highlights, m_deps.clock->now());
    // An empty export opens no dialog.
    if (markdown.isEmpty() || !m_deps.ui) {
        return;
    }
    spawn(exportHighlightsTask(markdown));
}

QCoro::Task<> ReaderViewModel::exportHighlightsTask(QString markdown)
{
    QPointer<ReaderViewModel> self(this);
    DesktopModalOptions options;
    options.page = QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/ReaderScreen/features/reader/screen/qml/MarkdownExportPage.qml"));
    options.pageProperties = {{QStringLiteral("text"), markdown}};
    options.title = QStringLiteral("划线笔记导出 (Markdown)");
    options.width = 720;
    options.height = 640;
    const std::optional<QVariant> answer = co_await showDesktopModal(*m_deps.ui, options);
    // Closing the dialog counts as no; the text is copied only after a clear yes.
    if (!self || !answer || !answer->toBool()) {
        co_return;
    }
    if (m_deps.copyText) {
        m_deps.copyText(markdown);
    }
    snack(QStringLiteral("已复制 Markdown 笔记到剪贴板"), 4000);
}

// Stores a thread on its highlight, creating the anchor first if there is none. It ends once the
// write is done, which the sheet waits for before it sends the next version.
QCoro::Task<> ReaderViewModel::persistAiThread(std::optional<SelectionData> selection, std::optional<QString> anchorId,
                                               AiThread thread)
{
    QPointer<ReaderViewModel> self(this);
    QString id = anchorId.value_or(QString());
    if (id.isEmpty()) {
        // Neither an id nor a selection leaves nothing to attach the thread to.
        if (!selection) {
            co_return;
        }
        id = co_await ensureQueryAnchor(*selection);
        if (!self || id.isEmpty()) {
            co_return;
        }
    }
    const QDateTime now = m_deps.clock->now();
    const std::function<Highlight(const Highlight &)> keep = [thread, now](const Highlight &highlight) {
        // Any older version with the same id is dropped and the new one goes to the end. Saving A
        // into A, B gives B, A, without a duplicate.
        QList<AiThread> threads;
        for (const AiThread &kept : highlight.aiThreads) {
            if (kept.id != thread.id) {
                threads.append(kept);
            }
        }
        threads.append(thread);
        Highlight::Changes changes;
        changes.aiThreads = threads;
        changes.updatedAt = now;
        return highlight.copyWith(changes);
    };
    co_await mutateHighlight(id, keep);
}

QString ReaderViewModel::threadClipboardText(const AiThread &thread)
{
    QStringList lines;
    for (const AiMessage &message : thread.messages) {
        // Questions carry a mark and answers stand plain, so the two can be told apart in pasted
        // text.
        lines.append(message.role == AiRole::user ? QStringLiteral("【问】") + message.content : message.content);
    }
    return lines.join(QLatin1Char('\n'));
}

void ReaderViewModel::copyAiThread(const QString &highlightId, const QString &threadId)
{
    const auto index = indexOfHighlight(highlightId);
    if (!index || !m_deps.copyText) {
        return;
    }
    for (const AiThread &thread : m_highlights.at(*index).aiThreads) {
        const QString text = threadClipboardText(thread);
        // A thread without any text leaves the clipboard as it is.
        if (thread.id == threadId && !text.trimmed().isEmpty()) {
            m_deps.copyText(text);
        }
    }
}

void ReaderViewModel::deleteAiThread(const QString &highlightId, const QString &threadId)
{
    const auto index = indexOfHighlight(highlightId);
    if (!index) {
        return;
    }
    const Highlight &highlight = m_highlights.at(*index);
    QList<AiThread> remaining;
    // Collects what remains first, because the decision below depends on whether this was the last
    // thread.
    for (const AiThread &thread : highlight.aiThreads) {
        if (thread.id != threadId) {
            remaining.append(thread);
        }
    }
    // The highlight stays if it has other threads, was made or restyled by the reader, or carries
    // notes. Then only its thread list is written.
    if (!remaining.isEmpty() || highlight.origin != HighlightOrigin::query || !highlight.notes.isEmpty()) {
        const QDateTime now = m_deps.clock->now();
        spawn(mutateHighlight(highlightId, [remaining, now](const Highlight &highlight) {
            Highlight::Changes changes;
            changes.aiThreads = remaining;
            changes.updatedAt = now;
            return highlight.copyWith(changes);
        }));
        return;
    }
    // An anchor that existed for this thread alone goes with it, through the panel's closing slide
    // and with the usual undo.
    deleteHighlightFromPanel(highlightId);
}

} // namespace wren
