/*
 * Runs the shelf: it loads the book list, reacts to start-up, incoming files, sync and midnight,
 * and carries out what the user asks of a book. Public methods start detached coroutines, which
 * reach storage, reader and file gate through LibraryServices. Successful imports, edits and
 * deletions end in reload(), which replaces m_books and the shelf model and then starts a separate
 * check of the files. A library must be set before start(), which does nothing without one. View
 * model, library and services can go away during a co_await, so coroutines hold QPointers and test
 * them before going on.
 */
#include "library_view_model.h"

#include "book_format_check.h"
#include "book_scan_view_model.h"
#include "book_changes.h"
#include "screen_support.h"
#include "library_services.h"

#include "features/library/book_importer.h"
#include "features/library/books_storage.h"
#include "features/library/incoming_file_service.h"
#include "features/library/widgets/import_book_sheet.h"
#include "features/settings/services/settings_controller.h"
#include "ui/book_variant.h"
#include "ui/screen_services.h"

#include "log/unified_log.h"
#include "ui/host/ui_host.h"
#include "ui/widgets/boom_sheet.h"
#include "utils/detached_task.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QJsonDocument>

namespace wren {

namespace {

const QString kLibraryTag = QStringLiteral("Library");
const QString kScanPage = QStringLiteral("qrc:/qt/qml/Wrenly/Library/features/library/screens/BookScanPage.qml");
const QString kDetailPage = QStringLiteral("qrc:/qt/qml/Wrenly/Library/features/library/screens/BookDetailPage.qml");
constexpr std::chrono::milliseconds kSheetSettle(120);

QString baseName(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Builds the log input for a book. An empty source is left out, and progress is added for openings
// but not for imports.
morvik::OrderedJson titleInput(const Book &book, const QString &source, bool withProgress)
{
    morvik::OrderedJson input = morvik::OrderedJson::object();
    input["title"] = book.title.toStdString();
    if (withProgress) {
        input["progress"] = book.lastPercentage;
    }
    if (!source.isEmpty()) {
        input["source"] = source.toStdString();
    }
    return input;
}

morvik::OrderedJson fileInput(const QString &path, const QString &source)
{
    morvik::OrderedJson input = morvik::OrderedJson::object();
    input["file"] = baseName(path).toStdString();
    input["source"] = source.toStdString();
    return input;
}

} // namespace

const QList<LibraryViewModel::StarterBook> &LibraryViewModel::starterBooks()
{
    static const QList<StarterBook> books{
        {QStringLiteral(":/assets/books/caigentan.epub"), QStringLiteral("菜根谭")},
        {QStringLiteral(":/assets/books/yujian_weizhi_de_ziji.epub"), QStringLiteral("遇见未知的自己")},
    };
    return books;
}

LibraryViewModel::LibraryViewModel(QObject *parent)
    : QObject(parent)
{
    // The timer runs once and its handler sets it again, because the time to the next midnight is
    // worked out anew each day.
    m_midnightTimer.setSingleShot(true);
    connect(&m_midnightTimer, &QTimer::timeout, this, [this] {
        reloadBooks();
        scheduleMidnightReload();
    });
}

LibraryViewModel::~LibraryViewModel() = default;

void LibraryViewModel::setServices(ScreenServices *services)
{
    if (m_services != services) {
        m_services = services;
        Q_EMIT servicesChanged();
    }
}

void LibraryViewModel::setLibrary(LibraryServices *library)
{
    // Setting the same library again must not connect a second time, or each signal would reload
    // the shelf twice.
    if (m_library == library) {
        return;
    }
    // The old connections are cut while m_library still points to the old library, since its gate
    // and incoming service are reached through it.
    if (m_library) {
        disconnect(m_library, nullptr, this, nullptr);
        disconnect(&m_library->files(), nullptr, this, nullptr);
        if (m_library->incoming()) {
            disconnect(m_library->incoming(), nullptr, this, nullptr);
        }
    }
    m_library = library;
    if (m_library) {
        // The gate and the incoming service are connected as they are now. Install them in
        // LibraryServices before the library is set here; one installed later is not listened to.
        connect(&m_library->files(), &BookFileGate::downloadingChanged, this, &LibraryViewModel::downloadingChanged);
        connect(m_library, &LibraryServices::changedBySync, this, &LibraryViewModel::reloadBooks);
        if (IncomingFileService *incoming = m_library->incoming()) {
            // Files handed over while the app runs arrive like those of a return to the foreground.
            connect(incoming, &IncomingFileService::filesArrived, this, [this] {
                // Before the start the files stay pending, and startUp() takes them itself.
                if (m_started) {
                    // The wrapper drops the bool result for runDetached. The task is a parameter
                    // and not a capture, because a coroutine's parameters live in its frame while
                    // the lambda object is gone after the call.
                    morvik::runDetached([](QCoro::Task<bool> pass) -> QCoro::Task<> { co_await std::move(pass); }(
                                            handleIncomingFiles()),
                                        kLibraryTag);
                }
            });
        }
    }
    Q_EMIT servicesChanged();
}

QVariant LibraryViewModel::initialBook() const
{
    return m_initialBook ? QVariant(bookToVariant(*m_initialBook)) : QVariant();
}

void LibraryViewModel::setInitialBook(const QVariant &book)
{
    const QVariantMap map = book.toMap();
    // An empty map means no start-up book. One that can't be parsed is logged and treated the same
    // way, so start-up goes on to the plain shelf.
    if (map.isEmpty()) {
        m_initialBook.reset();
    } else {
        try {
            m_initialBook = Book::fromJson(morvik::OrderedJson::parse(QJsonDocument::fromVariant(map).toJson().toStdString()),
                                           QDateTime::currentMSecsSinceEpoch());
        } catch (const std::exception &error) {
            morvik::UnifiedLog::warn(kLibraryTag, QStringLiteral("start-up book not readable: ") + errorText(error));
            m_initialBook.reset();
        }
    }
    // The cover belongs to start-up; a book set later must not hide a shelf already in use.
    if (!m_started) {
        setStartupCoverVisible(m_initialBook.has_value());
    }
    Q_EMIT initialBookChanged();
}

QStringList LibraryViewModel::downloading() const
{
    return m_library ? QStringList(m_library->files().downloading().values()) : QStringList();
}

std::optional<BookFileAvailability> LibraryViewModel::availabilityOf(const QString &bookId) const
{
    return m_shelf.availabilityOf(bookId);
}

std::optional<Book> LibraryViewModel::findBook(const QString &bookId) const
{
    for (const Book &book : m_books) {
        if (book.id == bookId) {
            return book;
        }
    }
    return std::nullopt;
}

void LibraryViewModel::setStartupCoverVisible(bool visible)
{
    if (m_startupCoverVisible != visible) {
        m_startupCoverVisible = visible;
        Q_EMIT startupCoverVisibleChanged();
    }
}

void LibraryViewModel::setImportProgress(int done, int total)
{
    m_importProgress = QStringLiteral("%1/%2").arg(done).arg(total);
    Q_EMIT importingChanged();
}

void LibraryViewModel::setImporting(bool importing)
{
    // The text is cleared before the signal, so that a listener doesn't read the count of the
    // import that has ended.
    if (!importing) {
        m_importProgress.clear();
    }
    if (m_importing != importing) {
        m_importing = importing;
        Q_EMIT importingChanged();
    }
}

void LibraryViewModel::showMessage(const QString &text, std::chrono::milliseconds duration)
{
    showSnackBar(m_services, text, duration);
}

qint64 LibraryViewModel::msUntilNextMidnight(const QDateTime &now)
{
    const QDateTime local = now.toLocalTime();
    // One day is added to the date, not 24 hours to the time, so a day with a clock change also
    // ends at its own midnight. At 23:59:30 the result is 30000.
    const QDateTime midnight(local.date().addDays(1), QTime(0, 0), Qt::LocalTime);
    // At least 1 ms, so that the timer is not started with zero or a negative time.
    return std::max<qint64>(1, local.msecsTo(midnight));
}

void LibraryViewModel::scheduleMidnightReload()
{
    m_midnightTimer.stop();
    if (!m_library) {
        return;
    }
    m_midnightTimer.start(std::chrono::milliseconds(msUntilNextMidnight(m_library->context().clock.now())));
}

void LibraryViewModel::start()
{
    // m_started is set in startUp(), which tests it again: two calls before the timer fires queue
    // two runs, and the second ends at once.
    if (m_started || !m_library) {
        return;
    }
    // After the first frame, so the shelf (or the start-up cover) shows first.
    QTimer::singleShot(0, this, [this] { morvik::runDetached(startUp(), kLibraryTag); });
}

void LibraryViewModel::reloadBooks()
{
    morvik::runDetached(reload(), kLibraryTag);
}

void LibraryViewModel::openImportSheet()
{
    if (!m_services) {
        return;
    }
    // The sheet's callbacks can run after the shelf is gone, so they hold a QPointer instead of
    // this.
    QPointer<LibraryViewModel> self(this);
    std::function<void()> pick = [self] {
        if (self) {
            morvik::runDetached(self->pickAndImportBook(), kLibraryTag);
        }
    };
    std::function<void()> scan = [self] {
        if (self) {
            morvik::runDetached(self->openScanScreen(), kLibraryTag);
        }
    };
    morvik::runDetached(showImportBookSheet(m_services->ui(), std::move(pick), std::move(scan)), kLibraryTag);
}

void LibraryViewModel::openBook(const QString &bookId)
{
    // The coroutine gets its own copy of the book, as a reload may replace m_books while the
    // reader is open. An id no longer in the list does nothing.
    if (const std::optional<Book> book = findBook(bookId)) {
        morvik::runDetached(openReader(*book), kLibraryTag);
    }
}

void LibraryViewModel::showActions(const QString &bookId)
{
    if (const std::optional<Book> book = findBook(bookId)) {
        morvik::runDetached(onBookLongPress(*book), kLibraryTag);
    }
}

void LibraryViewModel::syncOnPull()
{
    morvik::runDetached(pullToSync(), kLibraryTag);
}

QCoro::Task<> LibraryViewModel::pullToSync()
{
    // m_refreshing blocks a second pull while the first still waits for its sync.
    if (!m_services || !m_services->sync().isActive() || m_refreshing) {
        co_return;
    }
    QPointer<LibraryViewModel> self(this);
    QPointer<SyncIndicator> sync(&m_services->sync());
    m_refreshing = true;
    Q_EMIT refreshingChanged();
    sync->syncNow();
    // The sync shows its spinner once it has started; it has ended when the
    // indicator shows anything else.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // A change of the indicator need not be the end of the sync, so the kind is read again after
    // each signal. If the spinner is not showing by now, the refresh ends without waiting.
    while (self && sync && sync->kind() == SyncIndicator::Kind::Spinner) {
        co_await qCoro(sync.data(), &SyncIndicator::changed);
    }
    if (self) {
        m_refreshing = false;
        Q_EMIT refreshingChanged();
    }
}

QCoro::Task<> LibraryViewModel::startUp()
{
    if (m_started || !m_library) {
        co_return;
    }
    // Set before the first co_await, so that a second call can't pass the test above.
    m_started = true;
    QPointer<LibraryViewModel> self(this);
    // Only the first shelf of the process reopens the start-up book.
    const bool resume = m_initialBook.has_value() && m_library->takeStartupResume();
    // With a resume the cover stays up until the reader has closed or the book turned out not to
    // be ready; without one it goes now.
    if (!resume) {
        setStartupCoverVisible(false);
    }
    // The view mode and the list load side by side and are not waited for, so neither delays the
    // incoming files.
    morvik::runDetached(loadViewMode(), kLibraryTag);
    morvik::runDetached(reload(), kLibraryTag);
    scheduleMidnightReload();
    const bool handled = co_await handleIncomingFiles();
    if (!self) {
        co_return;
    }
    // A file handed over by the user goes before the start-up book: when its reader was opened, or
    // another pass is at work, the resume is dropped and the normal start flow follows.
    if (!resume || handled) {
        setStartupCoverVisible(false);
        co_await initAppStartFlow();
    } else {
        co_await openStartupReader(*m_initialBook);
    }
}

QCoro::Task<> LibraryViewModel::loadViewMode()
{
    QPointer<LibraryViewModel> self(this);
    SettingsController *settings = m_services ? m_services->settings() : nullptr;
    if (!settings) {
        co_return;
    }
    // The state is read after loading has finished, and the signal is sent just when the mode
    // differs from the one shown.
    if (!settings->isLoaded()) {
        co_await qCoro(settings, &SettingsController::loadFinished);
    }
    if (self && m_gridView != settings->state().isGridView) {
        m_gridView = settings->state().isGridView;
        Q_EMIT gridViewChanged();
    }
}

QCoro::Task<> LibraryViewModel::reload()
{
    QPointer<LibraryViewModel> self(this);
    QPointer<LibraryServices> library = m_library;
    if (!library) {
        co_return;
    }
    // Reloads can overlap, and the newest one wins. If run 4 is waiting when run 5 starts, run 4
    // finds 4 != 5 and drops its list, whichever finishes first. A caller that awaited run 4 then
    // goes on before the newer list is in place.
    const quint64 generation = ++m_loadGeneration;
    BookRepository repository(library->context());
    QList<Book> books;
    try {
        books = co_await repository.loadBooks();
    } catch (const std::exception &error) {
        // The shelf shows empty; the storage has already said why in the log.
        morvik::UnifiedLog::warn(kLibraryTag, QStringLiteral("book list not loaded: ") + errorText(error));
    }
    if (!self || !library || generation != m_loadGeneration) {
        co_return;
    }
    BooksStorage &storage = library->context().storage;
    // This must be read after loadBooks(), which is what touches the stored list; an empty name
    // means the list was readable.
    m_unreadableCopy = storage.isUnreadable() ? QFileInfo(storage.unreadableCopyPath()).fileName() : QString();
    m_books = books;
    m_shelf.setBooks(m_books);
    m_loaded = true;
    Q_EMIT booksChanged();
    // Checking files can take long, so the list is published first and the file states follow on
    // their own.
    morvik::runDetached(refreshFileAvailability(std::move(books)), kLibraryTag);
}

QCoro::Task<> LibraryViewModel::refreshFileAvailability(QList<Book> books)
{
    QPointer<LibraryViewModel> self(this);
    QPointer<LibraryServices> library = m_library;
    if (!library) {
        co_return;
    }
    QHash<QString, BookFileAvailability> states;
    try {
        states = co_await library->files().inspectAvailability(std::move(books));
    } catch (const std::exception &) {
        // The indicators keep their last state.
        co_return;
    }
    if (self) {
        m_shelf.setAvailability(states);
    }
}

QCoro::Task<> LibraryViewModel::initAppStartFlow()
{
    QPointer<LibraryViewModel> self(this);
    QPointer<LibraryServices> library = m_library;
    if (!library || !library->beginStarterImport()) {
        co_return;
    }
    // The guard gives the import slot back on each way out, including an exception from
    // loadBooks(). Without it no later shelf in this process could add the starters.
    const auto done = qScopeGuard([library] {
        if (library) {
            library->endStarterImport();
        }
    });
    BookRepository repository(library->context());
    // The storage is asked directly, because the reload started by startUp() may not have filled
    // m_books yet.
    const QList<Book> books = co_await repository.loadBooks();
    // A list that could not be read is not an empty library: the starters
    // would be written over the copy the user may still want back.
    if (!self || !library || !books.isEmpty() || library->context().storage.isUnreadable()) {
        co_return;
    }
    try {
        BookImporter importer(repository);
        // The starters come in one after the other, and the first failure ends the loop with a
        // message.
        for (const StarterBook &starter : starterBooks()) {
            const Book book = co_await importer.importBundledBook(starter.assetPath, starter.title);
            logBehavior(QStringLiteral("book_import"), titleInput(book, QStringLiteral("bundled"), false));
        }
        if (self) {
            co_await reload();
        }
    } catch (const std::exception &error) {
        morvik::OrderedJson input = morvik::OrderedJson::object();
        input["source"] = "bundled";
        logBehavior(QStringLiteral("book_import"), std::move(input), morvik::LogError::from(error));
        if (self) {
            showMessage(errorText(error));
        }
    }
}

QCoro::Task<bool> LibraryViewModel::handleIncomingFiles()
{
    // One pass at a time. The answer is true because the running pass takes new files too, and
    // startUp() must then not open its own book over it.
    if (m_handlingIncoming) {
        co_return true;
    }
    QPointer<LibraryViewModel> self(this);
    QPointer<LibraryServices> library = m_library;
    QPointer<IncomingFileService> incoming = library ? library->incoming() : nullptr;
    if (!incoming) {
        co_return false;
    }
    m_handlingIncoming = true;
    bool opened = false;
    try {
        // The pending files are taken again after each round. Files that arrive during an import
        // or while the reader is open are refused by the test above when their signal comes, and
        // are picked up here.
        while (self && incoming) {
            const QStringList files = incoming->takePendingFiles();
            if (files.isEmpty()) {
                break;
            }
            setImporting(true);
            std::optional<Book> last;
            for (qsizetype i = 0; i < files.size(); ++i) {
                const QString path = files[i];
                if (!self || !library) {
                    // The copies are ours: none may stay behind.
                    for (qsizetype j = i; j < files.size(); ++j) {
                        discardTemporaryCopy(files[j]);
                    }
                    co_return opened;
                }
                const bool valid = co_await isSupportedBookFile(path);
                if (!valid) {
                    logBehavior(QStringLiteral("book_import"), fileInput(path, QStringLiteral("shared")),
                                morvik::LogError{QStringLiteral("FormatError"), QStringLiteral("not a valid epub/pdf file")});
                    if (self) {
                        showMessage(QStringLiteral("仅支持 EPUB / PDF 文件：") + baseName(path));
                    }
                    discardTemporaryCopy(path);
                    continue;
                }
                if (!self || !library) {
                    // The shelf closed during the check: this copy and the rest go.
                    discardTemporaryCopy(path);
                    continue;
                }
                try {
                    BookRepository repository(library->context());
                    BookImporter importer(repository);
                    const Book book = co_await importer.importBook(path);
                    logBehavior(QStringLiteral("book_import"), titleInput(book, QStringLiteral("shared"), false));
                    // Each good file is imported, but one book is opened: of three good files, the
                    // third.
                    last = book;
                } catch (const std::exception &error) {
                    logBehavior(QStringLiteral("book_import"), fileInput(path, QStringLiteral("shared")),
                                morvik::LogError::from(error));
                    if (self) {
                        showMessage(errorText(error));
                    }
                }
                discardTemporaryCopy(path);
            }
            if (last && self) {
                // The import display ends before the reader opens, and the list is reloaded first
                // so that the new book is on the shelf behind it.
                setImporting(false);
                co_await reload();
                if (self) {
                    // This waits until the reader closes, so the next round of files starts after
                    // that.
                    co_await openReader(*last);
                    opened = true;
                }
            }
        }
    } catch (...) {
        // The flag has to be cleared on failure as well. Left set, it would make each later call
        // return at once and incoming files would stay pending.
        if (self) {
            m_handlingIncoming = false;
            setImporting(false);
        }
        throw;
    }
    if (self) {
        m_handlingIncoming = false;
        setImporting(false);
    }
    co_return opened;
}

QCoro::Task<bool> LibraryViewModel::ensureBookFileReady(Book book)
{
    QPointer<LibraryViewModel> self(this);
    QPointer<LibraryServices> library = m_library;
    if (!library) {
        co_return false;
    }
    // Read before the wait, because the state may have changed by the time the file is there.
    const bool wasCloudOnly = availabilityOf(book.id) == BookFileAvailability::cloudOnly;
    const bool ok = co_await library->files().ensureLocalFile(book);
    // With the shelf gone there is nobody to tell, so the bare result goes back to the caller.
    if (!self) {
        co_return ok;
    }
    if (!ok) {
        showMessage(QStringLiteral("书籍文件还没同步到本机，请检查网络后重试"));
        co_return false;
    }
    // A book that was only in the cloud has just been fetched, so its mark is corrected here
    // without waiting for the next file check.
    if (wasCloudOnly) {
        m_shelf.setAvailability(book.id, BookFileAvailability::localReady);
    }
    co_return true;
}

QCoro::Task<> LibraryViewModel::openReader(Book book)
{
    QPointer<LibraryViewModel> self(this);
    const bool ready = co_await ensureBookFileReady(book);
    // A file that is not ready has already been reported by ensureBookFileReady, so this ends
    // without another message.
    if (!self || !ready || !m_library) {
        co_return;
    }
    logBehavior(QStringLiteral("book_open"), titleInput(book, {}, true));
    ReaderRequest request(book);
    co_await m_library->openReader(std::move(request));
    if (self) {
        // The opener resolves when the reader closes; the reload then brings in the progress made
        // while reading.
        co_await reload();
    }
}

QCoro::Task<> LibraryViewModel::openStartupReader(Book book)
{
    QPointer<LibraryViewModel> self(this);
    const bool ready = co_await ensureBookFileReady(book);
    if (!self) {
        co_return;
    }
    if (ready && m_library) {
        logBehavior(QStringLiteral("book_open"), titleInput(book, QStringLiteral("startup_resume"), true));
        ReaderRequest request(book, std::nullopt, true);
        co_await m_library->openReader(std::move(request));
        if (!self) {
            co_return;
        }
        // The cover stays behind the reader while it is open, and is taken away once the reader
        // has closed.
        setStartupCoverVisible(false);
        co_await reload();
        co_return;
    }
    // The book could not be opened: the shelf appears instead, with the message
    // ensureBookFileReady has shown.
    setStartupCoverVisible(false);
}

QCoro::Task<> LibraryViewModel::presentPage(QString file, QVariantMap properties)
{
    if (!m_services) {
        co_return;
    }
    morvik::UiView view(QUrl(file), std::move(properties), m_near, true);
    co_await m_services->ui().present(std::move(view));
}

QCoro::Task<> LibraryViewModel::onBookLongPress(Book book)
{
    QPointer<LibraryViewModel> self(this);
    QPointer<LibraryServices> library = m_library;
    if (!library || !m_services) {
        co_return;
    }
    const std::optional<BookFileAvailability> availability = availabilityOf(book.id);
    bool backup = false;
    try {
        backup = co_await library->files().hasCloudBackup(book.id);
    } catch (const std::exception &) {
        // A failed question counts as no backup, so the action sheet still opens.
        backup = false;
    }
    // The question may have taken a while, so the services are tested again before the sheet uses
    // them.
    if (!self || !m_services) {
        co_return;
    }
    const std::optional<BookAction> action = co_await showBookActionSheet(m_services->ui(), book, availability, backup);
    if (!self || !action) {
        co_return;
    }
    co_await runAction(std::move(book), *action);
}

QCoro::Task<> LibraryViewModel::runAction(Book book, BookAction action)
{
    QPointer<LibraryViewModel> self(this);
    QPointer<LibraryServices> library = m_library;
    if (!library) {
        co_return;
    }
    // Cases that break reach the reload at the end. The others return themselves, because they or
    // the method they call already reload when something has changed.
    switch (action) {
    case BookAction::detail: {
        QVariantMap properties{{QStringLiteral("book"), bookToVariant(book)}};
        co_await presentPage(kDetailPage, std::move(properties));
        break;
    }
    case BookAction::edit:
        // The action sheet closes first, so the edit sheet never meets it.
        co_await QCoro::sleepFor(kSheetSettle);
        if (self) {
            co_await editBookMetadata(std::move(book));
        }
        co_return;
    case BookAction::notes:
        co_await library->openNotebook(std::move(book));
        break;
    case BookAction::download: {
        const bool ok = co_await ensureBookFileReady(book);
        // The failure message has been shown by ensureBookFileReady.
        if (!self || !ok) {
            co_return;
        }
        co_await reload();
        if (self) {
            showMessage(QStringLiteral("《%1》已下载到本地").arg(book.title));
        }
        co_return;
    }
    case BookAction::evictCache: {
        const bool released = co_await library->files().evictLocalFile(book);
        if (!self) {
            co_return;
        }
        // The list is reloaded whether or not the copy was released; just the message differs.
        co_await reload();
        if (self) {
            showMessage(released ? QStringLiteral("已释放《%1》本机缓存").arg(book.title)
                                 : QStringLiteral("尚无云端备份，暂不可释放"));
        }
        co_return;
    }
    case BookAction::deleteBook:
        // The same wait as before editing, here for the confirmation that follows the action
        // sheet.
        co_await QCoro::sleepFor(kSheetSettle);
        if (self) {
            co_await deleteBook(std::move(book));
        }
        co_return;
    }
    if (self) {
        co_await reload();
    }
}

QCoro::Task<> LibraryViewModel::editBookMetadata(Book book)
{
    QPointer<LibraryViewModel> self(this);
    if (!m_services || !m_library) {
        co_return;
    }
    // The namespace is needed: inside the class the plain name finds this member, which hides the
    // free function.
    const BookEdit outcome = co_await wren::editBookMetadata(m_services->ui(), m_library->context(), std::move(book));
    if (!self) {
        co_return;
    }
    // Three ends are possible: saved, failed with a reason, or neither, which shows nothing and
    // leaves the list as it is.
    if (outcome.updated) {
        co_await reload();
        if (self) {
            showMessage(QStringLiteral("已保存"));
        }
    } else if (!outcome.failure.isEmpty()) {
        showMessage(QStringLiteral("保存失败：") + outcome.failure);
    }
}

QCoro::Task<> LibraryViewModel::deleteBook(Book book)
{
    QPointer<LibraryViewModel> self(this);
    if (!m_services || !m_library) {
        co_return;
    }
    const BookDeletion outcome = co_await confirmAndDeleteBook(m_services->ui(), m_library->context(), book);
    if (!self) {
        co_return;
    }
    // A deletion shows no message of its own; the reload takes the book off the shelf.
    if (outcome.deleted) {
        co_await reload();
    } else if (!outcome.failure.isEmpty()) {
        showMessage(QStringLiteral("删除失败：") + outcome.failure);
    }
}

QCoro::Task<> LibraryViewModel::pickAndImportBook()
{
    QPointer<LibraryViewModel> self(this);
    QPointer<LibraryServices> library = m_library;
    if (!library || !library->filePicker()) {
        co_return;
    }
    QStringList paths;
    try {
        paths = co_await library->filePicker()->pickBookFiles();
    } catch (const std::exception &error) {
        morvik::UnifiedLog::warn(QStringLiteral("BookImport"), QStringLiteral("pickFile failed: ") + errorText(error));
        if (self) {
            showMessage(QStringLiteral("文件选择器打开失败：") + errorText(error));
        }
        co_return;
    }
    if (!self || !library || paths.isEmpty()) {
        co_return;
    }
    // Two or more files go through the batch with its counter and summary; a single one is
    // imported directly and reports its own error.
    if (paths.size() > 1) {
        co_await importPickedBooks(std::move(paths));
        co_return;
    }
    const QString path = paths.first();
    // The same check as files handed over or scanned: the user's file is read
    // before anything is copied.
    const bool valid = co_await isSupportedBookFile(path);
    if (!self || !library) {
        co_return;
    }
    if (!valid) {
        logBehavior(QStringLiteral("book_import"), fileInput(path, QStringLiteral("picker")),
                    morvik::LogError{QStringLiteral("FormatError"), QStringLiteral("not a valid epub/pdf file")});
        showMessage(QStringLiteral("仅支持 EPUB / PDF 文件：") + baseName(path));
        co_return;
    }
    setImporting(true);
    try {
        BookRepository repository(library->context());
        BookImporter importer(repository);
        // This path is the user's own file and not a temporary copy, so it must not be passed to
        // discardTemporaryCopy as the incoming files are.
        const Book book = co_await importer.importBook(path);
        logBehavior(QStringLiteral("book_import"), titleInput(book, QStringLiteral("picker"), false));
        if (self) {
            // Cleared before the reload, so the shelf no longer shows an import while the list is
            // read.
            setImporting(false);
            co_await reload();
        }
    } catch (const std::exception &error) {
        logBehavior(QStringLiteral("book_import"), fileInput(path, QStringLiteral("picker")), morvik::LogError::from(error));
        if (self) {
            setImporting(false);
            showMessage(errorText(error));
        }
    }
}

QCoro::Task<> LibraryViewModel::importPickedBooks(QStringList paths)
{
    QPointer<LibraryViewModel> self(this);
    QPointer<LibraryServices> library = m_library;
    // Shown from the first check on, because reading many files takes time too. Each early return
    // that still has a view model must clear it.
    setImporting(true);
    QList<BatchImportRecord> records;
    QStringList refused;
    for (const QString &path : std::as_const(paths)) {
        // The same check as one picked file; the user's files are never moved.
        const bool valid = co_await isSupportedBookFile(path);
        if (!self) {
            co_return;
        }
        if (!library) {
            setImporting(false);
            co_return;
        }
        if (valid) {
            // The title is the name without its last suffix: "a.b.epub" becomes "a.b".
            records.append(BatchImportRecord{QFileInfo(path).completeBaseName(), path});
        } else {
            logBehavior(QStringLiteral("book_import"), fileInput(path, QStringLiteral("picker")),
                        morvik::LogError{QStringLiteral("FormatError"), QStringLiteral("not a valid epub/pdf file")});
            refused.append(baseName(path));
        }
    }
    const int total = int(paths.size());
    const int checked = int(refused.size());
    // Refused files count as done from the start. Of 5 files with 2 refused the text begins at
    // "2/5", and done = 3 in the batch makes it "5/5".
    setImportProgress(checked, total);
    std::optional<BatchImportResult> result;
    QString failure;
    try {
        BookRepository repository(library->context());
        BookImporter importer(repository);
        std::function<void(int, int)> onProgress = [self, checked, total](int done, int) {
            if (self) {
                self->setImportProgress(checked + done, total);
            }
        };
        // The batch runs even when each file was refused, so that there is a result for the
        // summary below whenever nothing is thrown.
        result = co_await importer.importBooks(records, std::move(onProgress));
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self) {
        co_return;
    }
    setImporting(false);
    // Reloaded after a failure too, as the batch may have stored some books before it stopped.
    co_await reload();
    if (!self) {
        co_return;
    }
    if (!failure.isEmpty()) {
        showMessage(QStringLiteral("导入失败：") + failure);
        co_return;
    }
    // Refused files are passed as the named failures: 2 refused and 1 failed in the batch give "3
    // 本失败" with two names.
    showMessage(BookScanViewModel::outcomeMessage(int(result->imported.size()), result->duplicates, refused,
                                                  int(result->failures.size())));
}

QCoro::Task<> LibraryViewModel::openScanScreen()
{
    QPointer<LibraryViewModel> self(this);
    co_await presentPage(kScanPage, {});
    if (self) {
        // The scan page imports through its own view model, so this shelf has to read the list
        // again, whether or not anything came in.
        co_await reload();
    }
}

} // namespace wren
