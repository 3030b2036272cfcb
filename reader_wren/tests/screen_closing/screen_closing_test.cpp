// Every screen's awaited actions, each closed while it waits on a held fake.
//
// To add a row: pick the scene of the screen (or write one: a struct with the
// screen, `close()` that destroys it with whatever its page owns, and
// `idle()`), then add
//     row<Scene>("area", "Screen", "action", on(&Scene::hold), [](Scene &s) { ...start the action... }),
// to the table below, where `area` is the CTest label of the screen's area and
// the hold is the seam the action comes to wait on. A new area also needs its
// registration at the end of this file and its test in screen_closing.cmake.
#include "library_stage.h"
#include "test_registry.h"

#include "features/library/screens/book_detail_view_model.h"
#include "features/library/screens/book_scan_view_model.h"
#include "features/library/screens/library_view_model.h"
#include "features/library/screens/storage_management_view_model.h"
#include "features/notebook/screens/book_notebook_view_model.h"
#include "features/notebook/screens/notebook_view_model.h"
#include "features/notebook/screens/reading_stats_view_model.h"
#include "features/notebook/screens/reading_trail_view_model.h"
#include "ui/book_variant.h"
#include "utils/detached_task.h"

using namespace wren;
using namespace wren::testing;
using wrenly::testing::ScreenClosingRow;

namespace {

// The row of `Scene`'s screen closed while `start` waits on the hold `holdOf` picks.
template<typename Scene, typename HoldOf, typename Start>
ScreenClosingRow row(const char *area, const char *screen, const char *action, HoldOf holdOf, Start start)
{
    return {QString::fromUtf8(area), QString::fromUtf8(screen), QString::fromUtf8(action), [holdOf, start] {
                Scene scene;
                wrenly::testing::ScreenClosing closing;
                closing.start = [&scene, &start] { start(scene); };
                closing.close = [&scene] { scene.close(); };
                closing.idle = [&scene] { return scene.idle(); };
                wrenly::testing::closeWhileHeld(holdOf(scene), closing);
            }};
}

// Picks the hold `member` of a scene.
template<typename Member>
auto on(Member member)
{
    return [member](auto &scene) -> wrenly::testing::Hold & { return scene.*member; };
}

void detach(QCoro::Task<> task)
{
    morvik::runDetached(std::move(task), QStringLiteral("ScreenClosingTest"));
}

using Shelf = OnLibrary<LibraryViewModel>;
using Scan = OnLibrary<BookScanViewModel>;
using Detail = OnLibrary<BookDetailViewModel>;
using Storage = OnLibrary<StorageManagementViewModel>;
using BookNotebook = OnLibrary<BookNotebookViewModel>;
using Stats = OnLibrary<ReadingStatsViewModel>;

// The screens whose actions work on what they loaded first.
struct Notebook : OnLibrary<NotebookViewModel>
{
    Notebook() { QCoro::waitFor(screen->load()); }
};

struct Trail : OnLibrary<ReadingTrailViewModel>
{
    Trail() { QCoro::waitFor(screen->load()); }
};

// The scan has found the scanner's folder.
struct ScanDone : Scan
{
    ScanDone()
    {
        const ScannedFolder folder{QStringLiteral("扫描"), sandbox.sourcePath(QStringLiteral("扫描"))};
        QCoro::waitFor(screen->scan(folder));
    }
};

const QVariant kNote = QStringLiteral("新的想法");
const QVariantMap kDraft{{QStringLiteral("title"), QStringLiteral("新书名")}, {QStringLiteral("author"), QStringLiteral("新作者")}};

const std::vector<ScreenClosingRow> &closingTable()
{
    static const std::vector<ScreenClosingRow> rows{
        // The bookshelf.
        row<Shelf>("library_ui", "LibraryViewModel", "start", on(&LibraryStage::database), [](Shelf &s) { detach(s.screen->startUp()); }),
        row<Shelf>("library_ui", "LibraryViewModel", "reloadBooks", on(&LibraryStage::database), [](Shelf &s) { s.screen->reloadBooks(); }),
        row<Shelf>("library_ui", "LibraryViewModel", "openImportSheet", on(&LibraryStage::views), [](Shelf &s) { s.screen->openImportSheet(); }),
        row<Shelf>("library_ui", "LibraryViewModel", "pickAndImportBook", on(&LibraryStage::dialogs), [](Shelf &s) { detach(s.screen->pickAndImportBook()); }),
        row<Shelf>("library_ui", "LibraryViewModel", "pickAndImportBook/check", on(&LibraryStage::workers), [](Shelf &s) { detach(s.screen->pickAndImportBook()); }),
        row<Shelf>("library_ui", "LibraryViewModel", "openScanScreen", on(&LibraryStage::views), [](Shelf &s) { detach(s.screen->openScanScreen()); }),
        row<Shelf>("library_ui", "LibraryViewModel", "openBook", on(&LibraryStage::fileGate), [](Shelf &s) { detach(s.screen->openReader(s.book)); }),
        row<Shelf>("library_ui", "LibraryViewModel", "openBook/reader", on(&LibraryStage::openers), [](Shelf &s) { detach(s.screen->openReader(s.book)); }),
        row<Shelf>("library_ui", "LibraryViewModel", "showActions", on(&LibraryStage::fileGate), [](Shelf &s) { detach(s.screen->onBookLongPress(s.book)); }),
        row<Shelf>("library_ui", "LibraryViewModel", "showActions/sheet", on(&LibraryStage::views), [](Shelf &s) {
            s.views.answer = int(BookAction::detail);
            detach(s.screen->onBookLongPress(s.book));
        }),
        row<Shelf>("library_ui", "LibraryViewModel", "runAction/detail", on(&LibraryStage::views), [](Shelf &s) { detach(s.screen->runAction(s.book, BookAction::detail)); }),
        row<Shelf>("library_ui", "LibraryViewModel", "runAction/edit", on(&LibraryStage::views), [](Shelf &s) {
            s.views.answer = kDraft;
            detach(s.screen->runAction(s.book, BookAction::edit));
        }),
        row<Shelf>("library_ui", "LibraryViewModel", "runAction/notes", on(&LibraryStage::openers), [](Shelf &s) { detach(s.screen->runAction(s.book, BookAction::notes)); }),
        row<Shelf>("library_ui", "LibraryViewModel", "runAction/download", on(&LibraryStage::fileGate), [](Shelf &s) { detach(s.screen->runAction(s.book, BookAction::download)); }),
        row<Shelf>("library_ui", "LibraryViewModel", "runAction/evictCache", on(&LibraryStage::fileGate), [](Shelf &s) { detach(s.screen->runAction(s.book, BookAction::evictCache)); }),
        row<Shelf>("library_ui", "LibraryViewModel", "runAction/delete", on(&LibraryStage::views), [](Shelf &s) {
            s.views.answer = true;
            detach(s.screen->runAction(s.book, BookAction::deleteBook));
        }),
        row<Shelf>("library_ui", "LibraryViewModel", "syncOnPull", on(&LibraryStage::syncRun), [](Shelf &s) { s.screen->syncOnPull(); }),
        row<Shelf>("library_ui", "LibraryViewModel", "incomingFiles", on(&LibraryStage::workers), [](Shelf &s) {
            s.incoming.receive({s.importable});
            detach([](QCoro::Task<bool> pass) -> QCoro::Task<> { co_await std::move(pass); }(s.screen->handleIncomingFiles()));
        }),
        // The folder scan.
        row<Scan>("library_ui", "BookScanViewModel", "start", on(&LibraryStage::database), [](Scan &s) { s.screen->start(); }),
        row<Scan>("library_ui", "BookScanViewModel", "start/lastFolder", on(&LibraryStage::dialogs), [](Scan &s) { s.screen->start(); }),
        row<Scan>("library_ui", "BookScanViewModel", "pickFolderAndScan", on(&LibraryStage::dialogs), [](Scan &s) { s.screen->pickFolderAndScan(); }),
        row<ScanDone>("library_ui", "BookScanViewModel", "rescanLastFolder", on(&LibraryStage::dialogs), [](ScanDone &s) { s.screen->rescanLastFolder(); }),
        row<ScanDone>("library_ui", "BookScanViewModel", "cancelScan", on(&LibraryStage::dialogs), [](ScanDone &s) {
            s.screen->rescanLastFolder();
            s.screen->cancelScan();
        }),
        row<ScanDone>("library_ui", "BookScanViewModel", "importSelected", on(&LibraryStage::dialogs), [](ScanDone &s) { s.screen->importSelected(); }),
        row<ScanDone>("library_ui", "BookScanViewModel", "importSelected/batch", on(&LibraryStage::database), [](ScanDone &s) { s.screen->importSelected(); }),
        // Book detail.
        row<Detail>("library_ui", "BookDetailViewModel", "start", on(&LibraryStage::database), [](Detail &s) {
            s.screen->setBook(s.book);
            s.screen->start();
        }),
        row<Detail>("library_ui", "BookDetailViewModel", "openReader", on(&LibraryStage::fileGate), [](Detail &s) {
            s.screen->setBook(s.book);
            s.screen->openReader();
        }),
        row<Detail>("library_ui", "BookDetailViewModel", "openNotebook", on(&LibraryStage::openers), [](Detail &s) {
            s.screen->setBook(s.book);
            s.screen->openNotebook();
        }),
        row<Detail>("library_ui", "BookDetailViewModel", "exportNotes", on(&LibraryStage::shareGate), [](Detail &s) {
            s.screen->setBook(s.book);
            s.screen->exportNotes();
        }),
        row<Detail>("library_ui", "BookDetailViewModel", "editMetadata", on(&LibraryStage::views), [](Detail &s) {
            s.views.answer = kDraft;
            s.screen->setBook(s.book);
            s.screen->editMetadata();
        }),
        row<Detail>("library_ui", "BookDetailViewModel", "confirmDelete", on(&LibraryStage::views), [](Detail &s) {
            s.views.answer = true;
            s.screen->setBook(s.book);
            s.screen->confirmDelete();
        }),
        // Storage.
        row<Storage>("library_ui", "StorageManagementViewModel", "start", on(&LibraryStage::workers), [](Storage &s) {
            s.waitingForWorkers = [&s] { return s.screen->sizeLabel() == QStringLiteral("计算中..."); };
            s.screen->start();
        }),
        row<Storage>("library_ui", "StorageManagementViewModel", "cleanReaderTempCache", on(&LibraryStage::workers), [](Storage &s) {
            s.waitingForWorkers = [&s] { return s.screen->isCleaning(); };
            s.screen->cleanReaderTempCache();
        }),

        // One book's notebook: a note written, changed or removed while the write runs.
        row<BookNotebook>("notebook", "BookNotebookViewModel", "openCard", on(&LibraryStage::fileGate), [](BookNotebook &s) {
            s.screen->setBook(s.book);
            s.screen->openCard(QStringLiteral("h1"));
        }),
        row<BookNotebook>("notebook", "BookNotebookViewModel", "addNote", on(&LibraryStage::views), [](BookNotebook &s) {
            s.views.answer = kNote;
            s.screen->setBook(s.book);
            s.screen->addNote(QStringLiteral("h1"));
        }),
        row<BookNotebook>("notebook", "BookNotebookViewModel", "addNote/write", on(&LibraryStage::database), [](BookNotebook &s) {
            s.ui.answer(QStringLiteral("NoteInputSheet"), kNote);
            s.screen->setBook(s.book);
            s.screen->addNote(QStringLiteral("h1"));
        }),
        row<BookNotebook>("notebook", "BookNotebookViewModel", "editNote", on(&LibraryStage::views), [](BookNotebook &s) {
            s.views.answer = kNote;
            s.screen->setBook(s.book);
            s.screen->editNote(QStringLiteral("h1"), QStringLiteral("n1"));
        }),
        row<BookNotebook>("notebook", "BookNotebookViewModel", "editNote/write", on(&LibraryStage::database), [](BookNotebook &s) {
            s.ui.answer(QStringLiteral("NoteInputSheet"), kNote);
            s.screen->setBook(s.book);
            s.screen->editNote(QStringLiteral("h1"), QStringLiteral("n1"));
        }),
        row<BookNotebook>("notebook", "BookNotebookViewModel", "deleteNote", on(&LibraryStage::database), [](BookNotebook &s) {
            s.screen->setBook(s.book);
            s.screen->deleteNote(QStringLiteral("h1"), QStringLiteral("n1"));
        }),
        row<BookNotebook>("notebook", "BookNotebookViewModel", "deleteHighlight", on(&LibraryStage::database), [](BookNotebook &s) {
            s.screen->setBook(s.book);
            s.screen->deleteHighlight(QStringLiteral("h1"));
        }),
        row<BookNotebook>("notebook", "BookNotebookViewModel", "exportMarkdown", on(&LibraryStage::views), [](BookNotebook &s) {
            s.views.answer = true;
            s.screen->setBook(s.book);
            s.screen->exportMarkdown();
        }),
        // The notebook of all books.
        row<Notebook>("notebook", "NotebookViewModel", "refresh", on(&LibraryStage::database), [](Notebook &s) { s.screen->refresh(); }),
        row<Notebook>("notebook", "NotebookViewModel", "openSpark", on(&LibraryStage::fileGate), [](Notebook &s) { s.screen->openSpark(0); }),
        row<Notebook>("notebook", "NotebookViewModel", "addNoteToSpark", on(&LibraryStage::views), [](Notebook &s) {
            s.views.answer = kNote;
            s.screen->addNoteToSpark(0);
        }),
        row<Notebook>("notebook", "NotebookViewModel", "addNoteToSpark/write", on(&LibraryStage::database), [](Notebook &s) {
            s.ui.answer(QStringLiteral("NoteInputSheet"), kNote);
            s.screen->addNoteToSpark(0);
        }),
        row<Notebook>("notebook", "NotebookViewModel", "editSparkNote", on(&LibraryStage::views), [](Notebook &s) {
            s.views.answer = kNote;
            s.screen->editSparkNote(0);
        }),
        row<Notebook>("notebook", "NotebookViewModel", "deleteSparkNote", on(&LibraryStage::database), [](Notebook &s) { s.screen->deleteSparkNote(0); }),
        row<Notebook>("notebook", "NotebookViewModel", "openBookNotebook", on(&LibraryStage::openers), [](Notebook &s) { s.screen->openBookNotebook(QStringLiteral("b1")); }),
        row<Notebook>("notebook", "NotebookViewModel", "exportAll", on(&LibraryStage::views), [](Notebook &s) {
            s.views.answer = true;
            s.screen->exportAll();
        }),
        // The reading statistics.
        row<Stats>("notebook", "ReadingStatsViewModel", "start", on(&LibraryStage::database), [](Stats &s) { s.screen->start(); }),
        row<Stats>("notebook", "ReadingStatsViewModel", "openGoalSheet", on(&LibraryStage::views), [](Stats &s) {
            s.views.answer = 30;
            s.screen->openGoalSheet();
        }),
        row<Stats>("notebook", "ReadingStatsViewModel", "openNotebook", on(&LibraryStage::views), [](Stats &s) { s.screen->openNotebook(0); }),
        row<Stats>("notebook", "ReadingStatsViewModel", "openBook", on(&LibraryStage::openers), [](Stats &s) {
            QCoro::waitFor(s.screen->load());
            s.screen->openBook(QStringLiteral("b1"));
        }),
        // The reading trail on the shelf.
        row<Trail>("notebook", "ReadingTrailViewModel", "reload", on(&LibraryStage::database), [](Trail &s) { s.screen->reload(); }),
        row<Trail>("notebook", "ReadingTrailViewModel", "openStats", on(&LibraryStage::views), [](Trail &s) { s.screen->openStats(); }),
        row<Trail>("notebook", "ReadingTrailViewModel", "viewAll", on(&LibraryStage::views), [](Trail &s) { s.screen->viewAll(); }),
        row<Trail>("notebook", "ReadingTrailViewModel", "runItem", on(&LibraryStage::fileGate), [](Trail &s) { s.screen->runItem(0); }),
    };
    return rows;
}

} // namespace

// One test per area, each over its rows of the table.
#define WRENLY_CLOSING_TEST(name, area)                                                                               \
    static const wrenly::testing::TestRegistration name##Registration(#name, [] {                                    \
        return std::make_unique<wrenly::testing::ScreenClosingTest>(QStringLiteral(area), closingTable());          \
    });

WRENLY_CLOSING_TEST(LibraryScreensClosingTest, "library_ui")
WRENLY_CLOSING_TEST(NotebookScreensClosingTest, "notebook")
