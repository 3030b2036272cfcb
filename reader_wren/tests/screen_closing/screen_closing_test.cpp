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

const std::vector<ScreenClosingRow> &closingTable()
{
    static const std::vector<ScreenClosingRow> rows{
        // The bookshelf.
        row<Shelf>("library_ui", "LibraryViewModel", "start", on(&LibraryStage::database), [](Shelf &s) { detach(s.screen->startUp()); }),
        row<Shelf>("library_ui", "LibraryViewModel", "reloadBooks", on(&LibraryStage::database), [](Shelf &s) { s.screen->reloadBooks(); }),
        row<Shelf>("library_ui", "LibraryViewModel", "openImportSheet", on(&LibraryStage::views), [](Shelf &s) { s.screen->openImportSheet(); }),
        row<Shelf>("library_ui", "LibraryViewModel", "pickAndImportBook", on(&LibraryStage::gate), [](Shelf &s) { detach(s.screen->pickAndImportBook()); }),
        row<Shelf>("library_ui", "LibraryViewModel", "openScanScreen", on(&LibraryStage::views), [](Shelf &s) { detach(s.screen->openScanScreen()); }),
        row<Shelf>("library_ui", "LibraryViewModel", "openBook", on(&LibraryStage::gate), [](Shelf &s) { detach(s.screen->openReader(s.book)); }),
        row<Shelf>("library_ui", "LibraryViewModel", "showActions", on(&LibraryStage::gate), [](Shelf &s) { detach(s.screen->onBookLongPress(s.book)); }),
        row<Shelf>("library_ui", "LibraryViewModel", "incomingFiles", on(&LibraryStage::workers), [](Shelf &s) {
            s.waitingForWorkers = [&s] { return true; };
            s.incoming.receive({s.importable});
            detach([](QCoro::Task<bool> pass) -> QCoro::Task<> { co_await std::move(pass); }(s.screen->handleIncomingFiles()));
        }),
        // The folder scan.
        row<Scan>("library_ui", "BookScanViewModel", "start", on(&LibraryStage::database), [](Scan &s) { s.screen->start(); }),
        row<Scan>("library_ui", "BookScanViewModel", "pickFolderAndScan", on(&LibraryStage::gate), [](Scan &s) { s.screen->pickFolderAndScan(); }),
        // Book detail.
        row<Detail>("library_ui", "BookDetailViewModel", "start", on(&LibraryStage::database), [](Detail &s) {
            s.screen->setBook(s.book);
            s.screen->start();
        }),
        // Storage.
        row<Storage>("library_ui", "StorageManagementViewModel", "start", on(&LibraryStage::workers), [](Storage &s) {
            s.waitingForWorkers = [&s] { return s.screen->sizeLabel() == QStringLiteral("计算中..."); };
            s.screen->start();
        }),
    };
    return rows;
}

} // namespace

static const wrenly::testing::TestRegistration libraryScreensClosing("LibraryScreensClosingTest", [] {
    return std::make_unique<wrenly::testing::ScreenClosingTest>(QStringLiteral("library_ui"), closingTable());
});
