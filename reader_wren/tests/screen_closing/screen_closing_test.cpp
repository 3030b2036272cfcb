// Every screen's awaited actions, each closed while it waits on a held fake.
//
// To add a row: pick the scene of the screen (the stages in this folder), or
// write one: a struct that makes the screen on fakes with held seams, with
// `close()` destroying the screen and whatever its page owns, and `idle()`;
// then add
//     row<Scene>("area", "Screen", "action", on(&Scene::hold), [](Scene &s) { ...start the action... }),
// to the table below, where `area` is the CTest label of the screen's area and
// the hold is the seam the action comes to wait on. A new area also needs its
// registration at the end of this file and its test in screen_closing.cmake.
#include "kit_stage.h"
#include "library_stage.h"
#include "reader_stages.h"
#include "settings_stage.h"
#include "test_registry.h"

#include "cloud/baidu/baidu_pan_provider_adapter.h"
#include "cloud/cloud_provider_registry.h"
#include "features/desktop/desktop_workspace_view_model.h"
#include "features/library/screens/book_detail_view_model.h"
#include "features/library/screens/book_scan_view_model.h"
#include "features/library/screens/library_view_model.h"
#include "features/library/screens/storage_management_view_model.h"
#include "features/notebook/screens/book_notebook_view_model.h"
#include "features/notebook/screens/notebook_view_model.h"
#include "features/notebook/screens/reading_stats_view_model.h"
#include "features/notebook/screens/reading_trail_view_model.h"
#include "features/settings/cloud/cloud_confirm_gate_model.h"
#include "features/settings/cloud/cloud_sync_entry_tile_model.h"
#include "features/settings/cloud/cloud_sync_settings_view_model.h"
#include "lifecycle/cloud_config_sync.h"
#include "lifecycle/morvik_lifecycle.h"
#include "ui/screens/about_screen.h"
#include "ui/screens/account_info_screen.h"
#include "ui/screens/account_screen.h"
#include "ui/screens/account_startup_gate.h"
#include "ui/screens/campaign_center.h"
#include "ui/screens/changelog_sheet.h"
#include "ui/screens/feedback_screen.h"
#include "ui/screens/forgot_password_screen.h"
#include "ui/screens/login_screen.h"
#include "ui/screens/privacy_consent_gate.h"
#include "ui/screens/update_prompt.h"
#include "utils/detached_task.h"

using namespace wren;
using namespace wren::testing;
using wrenly::testing::ScreenClosingRow;
using wrenly::testing::on;
using wrenly::testing::row;

namespace {

// Starts an action that returns a task and comes back without waiting for its end, so the row can
// go on to close the screen while the action is parked. Actions that return nothing are called
// directly in the table. QCoro::waitFor would not do here: it would block on the very hold the row
// has armed.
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
    // The base has already made the screen and given it its services when this runs. The holds are
    // members of the scene, so a row can arm one only after this constructor has ended, and the
    // load runs through the database unheld. The rows that use spark 0 rely on it: the seeded
    // highlight must be loaded before an index means anything.
    Notebook() { QCoro::waitFor(screen->load()); }
};

// Loads for the same reason as the notebook above: the row that runs item 0 needs a filled trail,
// and a load started inside the row would have to pass the armed hold first.
struct Trail : OnLibrary<ReadingTrailViewModel>
{
    Trail() { QCoro::waitFor(screen->load()); }
};

// The scan has found the scanner's folder.
struct ScanDone : Scan
{
    // Scans the folder in which LibraryStage wrote its EPUB and waits for the end, so a last
    // folder is known and a book has been found. The rescan and import rows start from there;
    // without it they would have no folder to go back to and nothing to import.
    ScanDone()
    {
        const ScannedFolder folder{QStringLiteral("扫描"), sandbox.sourcePath(QStringLiteral("扫描"))};
        QCoro::waitFor(screen->scan(folder));
    }
};

// The text the note rows give to the input sheet. They pass it in one of two ways: as
// `views.answer`, where the sheet stays open until the release, or through `ui.answer`, where the
// sheet is answered at once and the action goes on to the write.
const QVariant kNote = QStringLiteral("新的想法");

using Feedback = OnKit<morvik::FeedbackViewModel>;
using FeedbackHistory = OnKit<morvik::FeedbackHistoryViewModel>;
using About = OnKit<morvik::AboutViewModel>;
using SignedInAbout = SignedInKit<morvik::AboutViewModel>;
using Nickname = SignedInKit<morvik::NicknameForm>;
using AccountInfo = SignedInKit<morvik::AccountInfoViewModel>;
using Account = OnKit<morvik::AccountViewModel>;
using StartupGate = OnKit<morvik::AccountStartupGateModel>;
using CampaignCenter = OnKit<morvik::CampaignCenterViewModel>;
using CampaignIcon = OnKit<morvik::CampaignCenterIconModel>;
using ChangelogShare = OnKit<morvik::ChangelogShareModel>;
using ForgotPassword = OnKit<morvik::ForgotPasswordViewModel>;
using Login = OnKit<morvik::LoginViewModel>;
using Consent = OnKit<morvik::PrivacyConsentGateModel>;

// A feedback form filled in, with a screenshot picked.
struct FeedbackFilled : Feedback
{
    // Leaves the form ready to send, so the submit row goes straight to the server. With a picture
    // attached, the submission has an upload to make first, which meets the replies KitStage
    // queued: the upload address, the PUT and then the feedback itself.
    FeedbackFilled()
    {
        // The picked file has to be in place before the flow asks for it, and the flow has to end
        // before the row submits, or the form would be sent without its picture.
        files.picked = {screenshot};
        QCoro::waitFor(screen->pickFlow());
        screen->setProperty("title", QStringLiteral("打不开"));
        screen->setProperty("content", QStringLiteral("点了没反应"));
    }
};

// The start-up gate has run once: the update bar and the notice show.
struct StartupShown : StartupGate
{
    // Runs the gate to its end against KitStage's configuration, which offers version code 51
    // without forcing it and one notice. The rows on openNotice, closeNotice and openUpdate act on
    // these two; on a gate that has not run there would be nothing to open or close.
    StartupShown() { finish(screen->run()); }
};

using SettingsPage = WithHeldOps<SettingsScreenViewModel, &heldSettingsOps>;
using Mine = WithHeldOps<MineScreenViewModel, &heldMineOps>;

// The settings page with its two sync switches read (automatic push on, backup off).
struct SettingsLoaded : SettingsPage
{
    // The rows on this scene turn each switch to its other value: automatic push from on to off,
    // the backup from off to on. The values must be loaded first, so that each call is a real
    // change.
    SettingsLoaded() { QCoro::waitFor(screen->loadNow()); }
};
using AgentAccess = WithHeldOps<AgentAccessViewModel, &heldAgentOps>;
using CloudTile = WithHeldOps<CloudSyncEntryTileModel, &heldCloudOps>;
using Workspace = OnLibrary<DesktopWorkspaceViewModel>;

// The cloud drive page with the WebDAV form filled in.
struct CloudForm : WithHeldOps<CloudSyncSettingsViewModel, &heldCloudOps>
{
    // The form is filled after reloadNow() has ended, so the load cannot come in over the typed
    // values. The adapter is chosen before the preset and the fields, because both belong to the
    // chosen drive; the scene types the user name and password itself and leaves the rest to
    // preset 0.
    CloudForm()
    {
        screen->setHost(&ui);
        QCoro::waitFor(screen->reloadNow());
        screen->selectAdapter(QStringLiteral("webdav"));
        screen->applyPreset(0);
        screen->setFieldText(QStringLiteral("username"), QStringLiteral("alice@example.com"));
        screen->setFieldText(QStringLiteral("password"), QStringLiteral("secret"));
    }
};

// The cloud drive page showing the configured drive.
struct CloudConfigured : WithHeldOps<CloudSyncSettingsViewModel, &heldConfiguredCloudOps>
{
    // Uses the same screen as CloudForm but other operations, heldConfiguredCloudOps, so the
    // reload finds a drive already set up. Closing the sync needs that state, and no form has to
    // be filled in.
    CloudConfigured()
    {
        screen->setHost(&ui);
        QCoro::waitFor(screen->reloadNow());
    }
};

// The cloud drive page choosing Baidu Pan, a ticket pasted; the token comes from a fake server.
struct CloudOAuth : WithHeldOps<CloudSyncSettingsViewModel, &heldCloudOps>
{
    // The order matters: the token handler and the adapter come first, since selecting "baidu"
    // looks for an adapter that must be registered by then. The adapter is given the fake server's
    // address, so exchanging the ticket ends at `server`, where `answers` can hold it. The ticket
    // is set last, on the drive it belongs to.
    CloudOAuth()
    {
        server.setHandler("GET", "/oauth/baidu/token", [](const wrenly::testing::FakeHttpServer::Request &) {
            return wrenly::testing::FakeHttpServer::Response::json(
                R"({"success":true,"access_token":"a","refresh_token":"r","expires_in":"100"})");
        });
        morvik::CloudProviderRegistry::registerAdapter(std::make_shared<morvik::BaiduPanProviderAdapter>(
            morvik::BaiduPanProviderAdapter::Settings{QStringLiteral("id"), server.baseUrl(), QStringLiteral("reader"),
                                                      QStringLiteral("/apps/Wrenly")}));
        screen->setHost(&ui);
        QCoro::waitFor(screen->reloadNow());
        screen->selectAdapter(QStringLiteral("baidu"));
        screen->setTicketText(QStringLiteral("5f0c2a1e-77aa-4b1e-9c55-3d0e8a7b6c21"));
    }
    // The registry is static and would carry this adapter into later scenes. A destructor's body
    // runs before the members go, so the adapter is taken out while the server it points to still
    // exists.
    ~CloudOAuth() { morvik::CloudProviderRegistry::reset(); }

    // `answers` is bound to `server`, so the server has to be declared first: members are made in
    // the order of declaration and destroyed in reverse. Both exist before the constructor's body
    // sets the handler.
    wrenly::testing::FakeHttpServer server;
    wrenly::testing::HeldAnswers answers{server};
};

// A kit's cloud configuration that another app of the maker filled: it waits for the user.
class OfferingConfigSync final : public morvik::CloudConfigSync
{
public:
    using CloudConfigSync::CloudConfigSync;
    // Puts a credential in the waiting state directly, through the base's setPending(), so a row
    // can raise the question without playing a configuration's whole way from the server.
    void offer(morvik::CloudCredential credential) { setPending(std::move(credential)); }
};

// The member order carries the lifetimes: `sync` is built from `hooks` and the fixture's kit, and
// the screen keeps to `sync` and `ui` once attached. Destruction runs backwards, so the screen
// goes first, even if close() was not called.
struct CloudConfirm : KitStage
{
    CloudConfirm() { screen->attach(&sync, &ui); }
    void close() { screen.reset(); }

    morvik::MorvikLifecycle hooks;
    OfferingConfigSync sync{config, hooks, *kit};
    std::unique_ptr<CloudConfirmGateModel> screen = std::make_unique<CloudConfirmGateModel>();
};

// The highlights of the book `id` as `store` reads them.
QCoro::Task<QList<Highlight>> highlightsOf(std::shared_ptr<ReaderBookStore> store, QString id)
{
    // Reads through the store it is given, so with a held store the highlights wait at the same
    // gate as the book. The shared pointer and the id are parameters by value and stay alive in
    // the coroutine during that wait. A book that is not found gives an empty list, not an error.
    const std::optional<Book> book = co_await store->loadBook(std::move(id));
    co_return book ? book->highlights : QList<Highlight>();
}

// The announcement centre after a start that brought a notice.
struct CampaignCenterLoaded : CampaignCenter
{
    // A separate start-up gate runs first, because the notice comes with its configuration
    // request; the centre then loads what that start brought. The gate is local and gone before
    // the row begins. The row that opens row 0 needs the notice to be in the list.
    CampaignCenterLoaded()
    {
        morvik::AccountStartupGateModel startup;
        finish(startup.run());
        QCoro::waitFor(screen->load());
    }
};

// A book's notebook whose highlight was just removed: "撤销" is offered.
struct BookNotebookRemoved : BookNotebook
{
    // The book must be set before a highlight can be removed from it. Waiting for the removal
    // means that the snack bar with its undo action is there when the row reaches for the last
    // one.
    BookNotebookRemoved()
    {
        screen->setBook(book);
        QCoro::waitFor(screen->runDeleteHighlight(QStringLiteral("h1")));
    }
};

// The EPUB reader with a bookmark where it is.
struct EpubBookmarked : EpubStage
{
    // The base constructor has opened the reader and reported a location, so there is a place to
    // mark. The row then reads the new bookmark's id from the store.
    EpubBookmarked() { vm->toggleBookmark(); }
};

// The PDF reader with a bookmark on its page.
struct PdfBookmarked : PdfOpened
{
    // Waits for the whole task, so the bookmark is in the store when the row looks up its id
    // there. The plain toggleBookmark() of the other row returns nothing that could be waited for.
    PdfBookmarked() { QCoro::waitFor(screen->toggleBookmarkTask()); }
};

// The AI sheet of the reader: one version of a new conversation stored.
QCoro::Task<> askOnce(std::function<QCoro::Task<>(AiThread)> save)
{
    // Plays the sheet without a view: a conversation with one assistant message is handed to the
    // reader's `save` straight away. The reader's own write is what then meets the store gate.
    // `save` is a parameter by value, so it lives until the awaited write has ended.
    AiThread thread;
    thread.id = QStringLiteral("ait-1");
    thread.messages = {AiMessage{AiRole::assistant, QStringLiteral("答"), QDateTime(QDate(2026, 3, 1), QTime(8, 0)), std::nullopt}};
    co_await save(std::move(thread));
}

// The EPUB reader with the AI sheet lent to it.
struct EpubWithQuery : EpubStage
{
    // The base is told not to open the reader, because `openQuery` has to be in the services
    // before open() takes them. The body then repeats the base's opening steps with the same
    // location and selection; settle() is local to the stages' source file, so advance() with zero
    // milliseconds takes its place here.
    EpubWithQuery()
        : EpubStage(false)
    {
        ReaderScreenDeps held = heldDeps();
        // The request and the last callback are not used: whatever is asked, the same conversation
        // is saved. The lambda is no coroutine itself; it only starts one and moves `save` into
        // it.
        held.companions.openQuery = [](ReaderQueryRequest, std::function<QCoro::Task<>(AiThread)> save,
                                       std::function<void(QString)>) { return askOnce(std::move(save)); };
        vm = std::make_unique<ReaderViewModel>();
        vm->open(std::move(held), store->book.id);
        page->load();
        advance(std::chrono::milliseconds(0));
        location(QStringLiteral("epubcfi(/6/8!/4/2/1:0)"), 0.2);
        selection(QStringLiteral("向量时钟"), QStringLiteral("epubcfi(/6/8!/4/2,/1:4,/1:8)"));
    }
};
// What the metadata sheet returns when it is accepted, under the keys "title" and "author". Both
// differ from the seeded book, so accepting it is a real edit.
const QVariantMap kDraft{{QStringLiteral("title"), QStringLiteral("新书名")}, {QStringLiteral("author"), QStringLiteral("新作者")}};

// The table is a local static: it is built on the first call and then shared by reference among
// the registrations at the end. The actions capture nothing and work on the scene they are handed,
// so rows share no state through them. Where one action appears twice, the part after the slash
// names the later or other seam at which it is stopped.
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
            // The release accepts the sheet with this value, so the action resumes, after the
            // close, with a choice made and goes on towards the detail page. Without an answer the
            // sheet would be rejected and the action would simply end. The enum travels as an int
            // inside the QVariant.
            s.views.answer = int(BookAction::detail);
            detach(s.screen->onBookLongPress(s.book));
        }),
        row<Shelf>("library_ui", "LibraryViewModel", "runAction/detail", on(&LibraryStage::views), [](Shelf &s) { detach(s.screen->runAction(s.book, BookAction::detail)); }),
        row<Shelf>("library_ui", "LibraryViewModel", "runAction/edit", on(&LibraryStage::views), [](Shelf &s) {
            // With the draft as the answer, the edit that resumes after the close has new values
            // to deal with; a rejected sheet would leave it nothing to write.
            s.views.answer = kDraft;
            detach(s.screen->runAction(s.book, BookAction::edit));
        }),
        row<Shelf>("library_ui", "LibraryViewModel", "runAction/notes", on(&LibraryStage::openers), [](Shelf &s) { detach(s.screen->runAction(s.book, BookAction::notes)); }),
        row<Shelf>("library_ui", "LibraryViewModel", "runAction/download", on(&LibraryStage::fileGate), [](Shelf &s) { detach(s.screen->runAction(s.book, BookAction::download)); }),
        row<Shelf>("library_ui", "LibraryViewModel", "runAction/evictCache", on(&LibraryStage::fileGate), [](Shelf &s) { detach(s.screen->runAction(s.book, BookAction::evictCache)); }),
        row<Shelf>("library_ui", "LibraryViewModel", "runAction/delete", on(&LibraryStage::views), [](Shelf &s) {
            // Stands for a yes to the question. The release then sends the deletion on past its
            // confirmation while the screen is already gone, which is the harder path; a no would
            // end it there.
            s.views.answer = true;
            detach(s.screen->runAction(s.book, BookAction::deleteBook));
        }),
        row<Shelf>("library_ui", "LibraryViewModel", "syncOnPull", on(&LibraryStage::syncRun), [](Shelf &s) { s.screen->syncOnPull(); }),
        row<Shelf>("library_ui", "LibraryViewModel", "incomingFiles", on(&LibraryStage::workers), [](Shelf &s) {
            // The file has to be received before the screen is asked to handle incoming files, or
            // there would be none to check and the worker pool would not be reached.
            s.incoming.receive({s.importable});
            // handleIncomingFiles() gives a Task<bool>, while detach() takes one without a value,
            // so a small coroutine awaits it and drops the result. The task is a parameter and
            // moves into the coroutine's frame; the lambda captures nothing, so it does not matter
            // that the lambda itself is a temporary.
            detach([](QCoro::Task<bool> pass) -> QCoro::Task<> { co_await std::move(pass); }(s.screen->handleIncomingFiles()));
        }),
        // The folder scan.
        row<Scan>("library_ui", "BookScanViewModel", "start", on(&LibraryStage::database), [](Scan &s) { s.screen->start(); }),
        row<Scan>("library_ui", "BookScanViewModel", "start/lastFolder", on(&LibraryStage::dialogs), [](Scan &s) { s.screen->start(); }),
        row<Scan>("library_ui", "BookScanViewModel", "pickFolderAndScan", on(&LibraryStage::dialogs), [](Scan &s) { s.screen->pickFolderAndScan(); }),
        row<ScanDone>("library_ui", "BookScanViewModel", "rescanLastFolder", on(&LibraryStage::dialogs), [](ScanDone &s) { s.screen->rescanLastFolder(); }),
        row<ScanDone>("library_ui", "BookScanViewModel", "cancelScan", on(&LibraryStage::dialogs), [](ScanDone &s) {
            // The rescan is started so that there is something to cancel: it waits at the scanner
            // when cancelScan() comes. The screen is then closed with a cancelled scan that has
            // not yet returned, and the release lets that late result arrive.
            s.screen->rescanLastFolder();
            s.screen->cancelScan();
        }),
        row<ScanDone>("library_ui", "BookScanViewModel", "importSelected", on(&LibraryStage::dialogs), [](ScanDone &s) { s.screen->importSelected(); }),
        row<ScanDone>("library_ui", "BookScanViewModel", "importSelected/batch", on(&LibraryStage::database), [](ScanDone &s) { s.screen->importSelected(); }),
        // Book detail.
        row<Detail>("library_ui", "BookDetailViewModel", "start", on(&LibraryStage::database), [](Detail &s) {
            // The scene makes the screen without a book, so this row and the other detail rows set
            // one before they call anything.
            s.screen->setBook(s.book);
            s.screen->start();
        }),
        row<Detail>("library_ui", "BookDetailViewModel", "openReader", on(&LibraryStage::fileGate), [](Detail &s) {
            s.screen->setBook(s.book);
            s.screen->openReader();
        }),
        row<Detail>("library_ui", "BookDetailViewModel", "openReader/reader", on(&LibraryStage::openers), [](Detail &s) {
            // The calls are the same as in the row before, but that one stops at the book's file
            // and this one at the reader's opener, which comes after it. With `fileGate` not
            // armed, the file step passes and the action gets this far.
            s.screen->setBook(s.book);
            s.screen->openReader();
        }),
        row<Detail>("library_ui", "BookDetailViewModel", "openNotebook", on(&LibraryStage::openers), [](Detail &s) {
            s.screen->setBook(s.book);
            s.screen->openNotebook();
        }),
        row<Detail>("library_ui", "BookDetailViewModel", "exportNotes", on(&LibraryStage::shareGate), [](Detail &s) {
            // The seeded book has a highlight with a note, so there is something to export and the
            // action comes as far as the share sheet.
            s.screen->setBook(s.book);
            s.screen->exportNotes();
        }),
        row<Detail>("library_ui", "BookDetailViewModel", "editMetadata", on(&LibraryStage::views), [](Detail &s) {
            // The answer is set before the sheet is opened, though it is read only at the release;
            // the sheet itself stays open in between.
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
            // A busy worker pool does not show by itself that this screen is waiting for it, so
            // the row names a sign: the size label still reads as being calculated. The condition
            // is set before start(), replacing the stage's default, which returns true at once. It
            // reads `s.screen`, which close() resets, so it holds only while the screen exists.
            s.waitingForWorkers = [&s] { return s.screen->sizeLabel() == QStringLiteral("计算中..."); };
            s.screen->start();
        }),
        row<Storage>("library_ui", "StorageManagementViewModel", "cleanReaderTempCache", on(&LibraryStage::workers), [](Storage &s) {
            // Here the sign is the cleaning flag, as the size label says nothing about a running
            // clean-up.
            s.waitingForWorkers = [&s] { return s.screen->isCleaning(); };
            s.screen->cleanReaderTempCache();
        }),

        // One book's notebook: a note written, changed or removed while the write runs.
        row<BookNotebook>("notebook", "BookNotebookViewModel", "openCard", on(&LibraryStage::fileGate), [](BookNotebook &s) {
            // The card is found by its highlight's id in the book just set, and opening it needs
            // the book's file, which is where it is held.
            s.screen->setBook(s.book);
            s.screen->openCard(QStringLiteral("h1"));
        }),
        row<BookNotebook>("notebook", "BookNotebookViewModel", "addNote", on(&LibraryStage::views), [](BookNotebook &s) {
            // Held at the sheet: the screen closes while the user would still be typing. The
            // release then accepts the sheet with the text, so the note comes back to a screen
            // that is gone.
            s.views.answer = kNote;
            s.screen->setBook(s.book);
            s.screen->addNote(QStringLiteral("h1"));
        }),
        row<BookNotebook>("notebook", "BookNotebookViewModel", "addNote/write", on(&LibraryStage::database), [](BookNotebook &s) {
            // Answered through the fake host instead of `views`, the sheet does not stop the
            // action, which goes on to store the note. That write is what the busy database worker
            // keeps waiting, so this row covers the step after the one above.
            s.ui.answer(QStringLiteral("NoteInputSheet"), kNote);
            s.screen->setBook(s.book);
            s.screen->addNote(QStringLiteral("h1"));
        }),
        row<BookNotebook>("notebook", "BookNotebookViewModel", "editNote", on(&LibraryStage::views), [](BookNotebook &s) {
            // "n1" is the note seeded on "h1"; an id that is not in the book would leave the
            // action nothing to edit and the hold unreached.
            s.views.answer = kNote;
            s.screen->setBook(s.book);
            s.screen->editNote(QStringLiteral("h1"), QStringLiteral("n1"));
        }),
        row<BookNotebook>("notebook", "BookNotebookViewModel", "editNote/write", on(&LibraryStage::database), [](BookNotebook &s) {
            // The sheet is again answered at once, so what is left waiting is the changed note's
            // write.
            s.ui.answer(QStringLiteral("NoteInputSheet"), kNote);
            s.screen->setBook(s.book);
            s.screen->editNote(QStringLiteral("h1"), QStringLiteral("n1"));
        }),
        row<BookNotebook>("notebook", "BookNotebookViewModel", "deleteNote", on(&LibraryStage::database), [](BookNotebook &s) {
            // No answer is prepared: removing a note comes to the database without a view in
            // between, and so does removing a highlight below.
            s.screen->setBook(s.book);
            s.screen->deleteNote(QStringLiteral("h1"), QStringLiteral("n1"));
        }),
        row<BookNotebook>("notebook", "BookNotebookViewModel", "deleteHighlight", on(&LibraryStage::database), [](BookNotebook &s) {
            s.screen->setBook(s.book);
            s.screen->deleteHighlight(QStringLiteral("h1"));
        }),
        row<BookNotebookRemoved>("notebook", "BookNotebookViewModel", "undo", on(&LibraryStage::database), [](BookNotebookRemoved &s) {
            // Undo is no method of the screen but the callback kept in the last snack bar, so the
            // row calls it as a tap would. last() needs a list that is not empty, which the
            // scene's finished removal provides.
            s.ui.snackBars.last().onAction();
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
            // Index 0 is the first spark that the scene's load brought. The sheet is held here and
            // answered at the release.
            s.views.answer = kNote;
            s.screen->addNoteToSpark(0);
        }),
        row<Notebook>("notebook", "NotebookViewModel", "addNoteToSpark/write", on(&LibraryStage::database), [](Notebook &s) {
            // The same action one step later: the sheet is answered at once and the note's write
            // waits for the database.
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
            // The answer is the goal chosen in the sheet, a plain number; a closed sheet without
            // one would leave the goal as it was.
            s.views.answer = 30;
            s.screen->openGoalSheet();
        }),
        row<Stats>("notebook", "ReadingStatsViewModel", "openNotebook", on(&LibraryStage::views), [](Stats &s) { s.screen->openNotebook(0); }),
        row<Stats>("notebook", "ReadingStatsViewModel", "openBook", on(&LibraryStage::openers), [](Stats &s) {
            // This row needs loaded statistics, while the others start from an empty screen, so it
            // loads here and not in the scene. Waiting inside an action works because the row
            // holds the openers and not the database: with the database held, waitFor() would
            // never return.
            QCoro::waitFor(s.screen->load());
            s.screen->openBook(QStringLiteral("b1"));
        }),
        // The account kit: the feedback page closed during an upload, and the rest.
        row<Feedback>("kit_ui", "FeedbackViewModel", "prefillContact", on(&KitStage::firstAwait), [](Feedback &s) { s.screen->prefillContact(); }),
        row<Feedback>("kit_ui", "FeedbackViewModel", "pickImages", on(&KitStage::gate), [](Feedback &s) {
            // The file dialog gets its result beforehand; KitStage has put `gate` into the fake
            // files, so the dialog hands it over only when the gate is released.
            s.files.picked = {s.screenshot};
            s.screen->pickImages();
        }),
        row<FeedbackFilled>("kit_ui", "FeedbackViewModel", "submit", on(&KitStage::answers), [](FeedbackFilled &s) { s.screen->submit(); }),
        row<Feedback>("kit_ui", "FeedbackViewModel", "showWechat", on(&KitStage::views), [](Feedback &s) {
            s.views.answer = true;
            s.screen->showWechat();
        }),
        row<Feedback>("kit_ui", "FeedbackViewModel", "exportLog", on(&KitStage::gate), [](Feedback &s) {
            // The log goes to a path below the fixture's own root, so what the release may still
            // write after the close stays within the test's files.
            s.files.savePath = s.root.filePath(QStringLiteral("log.txt"));
            s.screen->exportLog();
        }),
        row<Feedback>("kit_ui", "FeedbackViewModel", "openHistory", on(&KitStage::views), [](Feedback &s) { s.screen->openHistory(); }),
        row<About>("kit_ui", "AboutViewModel", "recommend", on(&KitStage::firstAwait), [](About &s) { s.screen->recommend(); }),
        row<About>("kit_ui", "AboutViewModel", "openFeedback", on(&KitStage::views), [](About &s) { s.screen->openFeedback(); }),
        row<FeedbackHistory>("kit_ui", "FeedbackHistoryViewModel", "load", on(&KitStage::answers), [](FeedbackHistory &s) { s.screen->load(); }),
        row<About>("kit_ui", "AboutViewModel", "checkUpdate", on(&KitStage::answers), [](About &s) { s.screen->checkUpdate(); }),
        row<About>("kit_ui", "AboutViewModel", "showChangelog", on(&KitStage::views), [](About &s) {
            // Writes a changelog with one entry before it is shown, so the sheet has content to
            // open with. It must come first, as the screen looks for it during the call.
            s.writeChangelog(s.config.appVersion, R"({"version":"0.3.7","date":"2025-06-01","changes":[{"type":"feature","title":"新功能","items":["书架"]}]})");
            s.screen->showChangelog();
        }),
        row<SignedInAbout>("kit_ui", "AboutViewModel", "deleteAccount", on(&KitStage::views), [](SignedInAbout &s) {
            // The account must be signed in to be deleted, which is why this row does not use the
            // plain About scene. The yes lets the deletion go on after the close.
            s.views.answer = true;
            s.screen->deleteAccount();
        }),
        row<Nickname>("kit_ui", "NicknameForm", "save", on(&KitStage::answers), [](Nickname &s) {
            // The new name differs from the nickname in signIn()'s reply, so saving has a change
            // to send and reaches the held server.
            s.screen->setText(QStringLiteral("书虫"));
            s.screen->save();
        }),
        row<AccountInfo>("kit_ui", "AccountInfoViewModel", "editNickname", on(&KitStage::views), [](AccountInfo &s) { s.screen->editNickname(); }),
        row<AccountInfo>("kit_ui", "AccountInfoViewModel", "logout", on(&KitStage::views), [](AccountInfo &s) {
            // With a yes as the answer, the logout itself runs after the screen has closed, and
            // not just the question's end.
            s.views.answer = true;
            s.screen->logout();
        }),
        row<Account>("kit_ui", "AccountViewModel", "refresh", on(&KitStage::answers), [](Account &s) { s.screen->refresh(); }),
        row<Account>("kit_ui", "AccountViewModel", "retry", on(&KitStage::answers), [](Account &s) { s.screen->retry(); }),
        row<Account>("kit_ui", "AccountViewModel", "openDetails", on(&KitStage::views), [](Account &s) { s.screen->openDetails(); }),
        row<AccountInfo>("kit_ui", "AccountInfoViewModel", "changePassword", on(&KitStage::views), [](AccountInfo &s) { s.screen->changePassword(); }),
        row<Account>("kit_ui", "AccountViewModel", "login", on(&KitStage::views), [](Account &s) { s.screen->login(); }),
        row<StartupGate>("kit_ui", "AccountStartupGateModel", "start", on(&KitStage::answers), [](StartupGate &s) { s.screen->start(); }),
        row<StartupShown>("kit_ui", "AccountStartupGateModel", "openNotice", on(&KitStage::views), [](StartupShown &s) { s.screen->openNotice(); }),
        row<StartupShown>("kit_ui", "AccountStartupGateModel", "closeNotice", on(&KitStage::firstAwait), [](StartupShown &s) { s.screen->closeNotice(); }),
        row<StartupShown>("kit_ui", "AccountStartupGateModel", "openUpdate", on(&KitStage::views), [](StartupShown &s) {
            // The sheet returns its choice as an int. Choosing to ignore gives the gate something
            // left to do once the sheet closes, so the release takes it past the view.
            s.views.answer = int(morvik::UpdateSheetAction::Ignore);
            s.screen->openUpdate();
        }),
        row<CampaignCenter>("kit_ui", "CampaignCenterViewModel", "open", on(&KitStage::firstAwait), [](CampaignCenter &s) { s.screen->open(); }),
        row<CampaignCenterLoaded>("kit_ui", "CampaignCenterViewModel", "openRow", on(&KitStage::views), [](CampaignCenterLoaded &s) { s.screen->openRow(0); }),
        row<CampaignCenter>("kit_ui", "CampaignCenterViewModel", "markAllRead", on(&KitStage::firstAwait), [](CampaignCenter &s) { s.screen->markAllRead(); }),
        row<CampaignIcon>("kit_ui", "CampaignCenterIconModel", "load", on(&KitStage::firstAwait), [](CampaignIcon &s) { s.screen->load(); }),
        row<CampaignIcon>("kit_ui", "CampaignCenterIconModel", "openCenter", on(&KitStage::views), [](CampaignIcon &s) { s.screen->openCenter(); }),
        row<ChangelogShare>("kit_ui", "ChangelogShareModel", "copyShareText", on(&KitStage::answers), [](ChangelogShare &s) { s.screen->copyShareText(); }),
        row<ForgotPassword>("kit_ui", "ForgotPasswordViewModel", "sendCaptcha", on(&KitStage::answers), [](ForgotPassword &s) {
            // The address is entered first: without one there would be nowhere to send a code, and
            // the request would not come to the server.
            s.screen->setEmail(QStringLiteral("a@x.com"));
            s.screen->sendCaptcha();
        }),
        row<ForgotPassword>("kit_ui", "ForgotPasswordViewModel", "resetPassword", on(&KitStage::answers), [](ForgotPassword &s) {
            // All the fields are filled, and the new password and its confirmation are the same,
            // so nothing in the form itself stops the action before the server. The code is made
            // up; the reply is held, so its worth is not tested here.
            s.screen->setEmail(QStringLiteral("a@x.com"));
            s.screen->setProperty("captcha", QStringLiteral("123456"));
            s.screen->setProperty("newPassword", QStringLiteral("secret-123"));
            s.screen->setProperty("confirmation", QStringLiteral("secret-123"));
            s.screen->resetPassword();
        }),
        row<Login>("kit_ui", "LoginViewModel", "submit", on(&KitStage::views), [](Login &s) {
            // The terms are not agreed to in this row, so submitting stops at a view that asks;
            // the answer true agrees, and the login goes on after the close.
            s.views.answer = true;
            s.screen->setEmail(QStringLiteral("a@x.com"));
            s.screen->submit();
        }),
        row<Login>("kit_ui", "LoginViewModel", "submit/checkEmail", on(&KitStage::answers), [](Login &s) {
            // Agreed beforehand, the same submit passes the question and comes to its first
            // request, which is held at the server instead.
            s.screen->setAgreed(true);
            s.screen->setEmail(QStringLiteral("a@x.com"));
            s.screen->submit();
        }),
        row<Login>("kit_ui", "LoginViewModel", "forgotPassword", on(&KitStage::views), [](Login &s) { s.screen->forgotPassword(); }),
        row<Consent>("kit_ui", "PrivacyConsentGateModel", "check", on(&KitStage::firstAwait), [](Consent &s) { s.screen->check(); }),
        row<Consent>("kit_ui", "PrivacyConsentGateModel", "agree", on(&KitStage::firstAwait), [](Consent &s) { s.screen->agree(); }),
        row<Consent>("kit_ui", "PrivacyConsentGateModel", "refuse", on(&KitStage::views), [](Consent &s) { s.screen->refuse(); }),

        // The PDF reader, left during its first start-up and during each write.
        row<PdfStage>("pdf_ui", "PdfReaderViewModel", "open/fonts", on(&PdfStage::startup), [](PdfStage &s) { s.screen->open(s.deps(), s.rig.store->book); }),
        row<PdfStage>("pdf_ui", "PdfReaderViewModel", "open/highlights", on(&PdfStage::storeGate), [](PdfStage &s) {
            // Replaces the loader of the highlights with one that reads them through the held
            // store, so the opening waits at `storeGate` for them. The lambda takes its own share
            // of the store before `deps` is moved away on the next line but one; afterwards `deps`
            // must not be used.
            PdfReaderDeps deps = s.deps();
            deps.loadHighlights = [store = deps.store](QString id) { return highlightsOf(store, std::move(id)); };
            s.screen->open(std::move(deps), s.rig.store->book);
        }),
        row<PdfStage>("pdf_ui", "PdfReaderViewModel", "open/outline", on(&PdfStage::documentGate), [](PdfStage &s) { s.screen->open(s.deps(), s.rig.store->book); }),
        row<PdfOpened>("pdf_ui", "PdfReaderViewModel", "longPress", on(&PdfStage::documentGate), [](PdfOpened &s) {
            // The scene opens with text on page 1 selected. The selection is cleared and the press
            // made on page 2, whose text the scene has not pressed before, so the reader has to
            // ask the document and meets its gate.
            s.screen->clearSelection();
            s.screen->longPress(2, 0.1, 0.1);
        }),
        row<PdfOpened>("pdf_ui", "PdfReaderViewModel", "pageAspect", on(&PdfStage::documentGate), [](PdfOpened &s) { s.screen->pageAspect(5); }),
        row<PdfOpened>("pdf_ui", "PdfReaderViewModel", "highlightSelection", on(&PdfStage::storeGate), [](PdfOpened &s) { s.screen->highlightSelection(); }),
        row<PdfOpened>("pdf_ui", "PdfReaderViewModel", "writeNoteOnSelection", on(&PdfStage::views), [](PdfOpened &s) {
            // The text selected by the scene is what the note is written on. The sheet is held,
            // and its text comes in after the close.
            s.views.answer = kNote;
            s.screen->writeNoteOnSelection();
        }),
        row<PdfOpened>("pdf_ui", "PdfReaderViewModel", "writeNoteOnSelection/write", on(&PdfStage::storeGate), [](PdfOpened &s) {
            // The rig's own host answers the sheet at once here, so the action goes on to the
            // store, where the new note is held.
            s.rig.ui.answer(QStringLiteral("NoteInputSheet"), kNote);
            s.screen->writeNoteOnSelection();
        }),
        row<PdfOpened>("pdf_ui", "PdfReaderViewModel", "pageThoughtTap", on(&PdfStage::views), [](PdfOpened &s) {
            s.views.answer = kNote;
            // The seeded highlight sits on page 1, so the row turns to page 2, where the tap meets
            // a page without one and asks for a new thought.
            s.screen->goToPage(2);
            s.screen->pageThoughtTap();
        }),
        row<PdfOpened>("pdf_ui", "PdfReaderViewModel", "toggleBookmark", on(&PdfStage::storeGate), [](PdfOpened &s) { s.screen->toggleBookmark(); }),
        row<PdfBookmarked>("pdf_ui", "PdfReaderViewModel", "deleteBookmark", on(&PdfStage::storeGate), [](PdfBookmarked &s) {
            // The id is made when the bookmark is set, so the row takes it from the store.
            // value(0) gives an empty bookmark if there were none, not a crash; the scene's wait
            // makes sure that there is one.
            s.screen->deleteBookmark(s.rig.store->book.bookmarks.value(0).id);
        }),
        row<PdfOpened>("pdf_ui", "PdfReaderViewModel", "deleteHighlight", on(&PdfStage::storeGate), [](PdfOpened &s) { s.screen->deleteHighlight(QStringLiteral("h1")); }),
        row<PdfOpened>("pdf_ui", "PdfReaderViewModel", "writeNoteFromPanel", on(&PdfStage::views), [](PdfOpened &s) {
            // The panel works on a highlight by its id and needs no selection; the note sheet it
            // opens is what waits.
            s.views.answer = kNote;
            s.screen->writeNoteFromPanel(QStringLiteral("h1"));
        }),
        row<PdfOpened>("pdf_ui", "PdfReaderViewModel", "editNoteFromPanel", on(&PdfStage::views), [](PdfOpened &s) {
            // Both ids are needed, the highlight's and that of its note; they are the ones
            // notedHighlight() gives.
            s.views.answer = kNote;
            s.screen->editNoteFromPanel(QStringLiteral("h1"), QStringLiteral("n1"));
        }),
        row<PdfOpened>("pdf_ui", "PdfReaderViewModel", "deleteNoteFromPanel", on(&PdfStage::storeGate), [](PdfOpened &s) {
            s.screen->deleteNoteFromPanel(QStringLiteral("h1"), QStringLiteral("n1"));
        }),
        row<PdfOpened>("pdf_ui", "PdfReaderViewModel", "changeStyle", on(&PdfStage::storeGate), [](PdfOpened &s) { s.screen->changeStyle(QStringLiteral("h1"), 1, 2); }),
        row<PdfOpened>("pdf_ui", "PdfReaderViewModel", "updateSkin", on(&PdfStage::settings), [](PdfOpened &s) { s.screen->updateSkin(QStringLiteral("night")); }),
        row<PdfOpened>("pdf_ui", "PdfReaderViewModel", "switchScrollMode", on(&PdfStage::settings), [](PdfOpened &s) { s.screen->switchScrollMode(true); }),
        row<PdfOpened>("pdf_ui", "PdfReaderViewModel", "toggleAutoCrop", on(&PdfStage::settings), [](PdfOpened &s) { s.screen->toggleAutoCrop(true); }),
        row<PdfOpened>("pdf_ui", "PdfReaderViewModel", "nextPage/progress", on(&PdfStage::storeGate), [](PdfOpened &s) {
            // Turning the page alone does not write: the progress save waits for a debounce on the
            // clock. Moving the fake clock five seconds on brings it due, and the write stops at
            // the store.
            s.screen->nextPage();
            s.rig.clock.advance(std::chrono::seconds(5));
        }),
        row<PdfOpened>("pdf_ui", "PdfReaderViewModel", "applicationHidden", on(&PdfStage::storeGate), [](PdfOpened &s) {
            // Here the clock is left alone. Hiding the application has to save the turned page
            // without waiting for the debounce, and so comes to the store by itself.
            s.screen->nextPage();
            s.screen->applicationHidden();
        }),
        row<PdfOpened>("pdf_ui", "PdfReaderViewModel", "exitReader", on(&PdfStage::storeGate), [](PdfOpened &s) { s.screen->exitReader(); }),
        row<PdfStage>("pdf_ui", "PdfReaderViewModel", "open/activeBook", on(&PdfStage::storeGate), [](PdfStage &s) { s.screen->open(s.deps(), s.rig.store->book); }),
        // The save still waiting for its debounce goes to the store as the screen closes.
        row<PdfOpened>("pdf_ui", "PdfReaderViewModel", "close/pendingProgress", on(&PdfStage::firstAwait), [](PdfOpened &s) {
            // The store gate is armed by hand because it is not what the action waits on: the
            // turned page's save is sent only by the close, after the row's own hold has been
            // seen. idle() releases `storeGate` along with the other gates, so the late write can
            // still end.
            s.storeGate.arm();
            s.screen->nextPage();
        }),

        // The EPUB reader, left while the book opens and during each write.
        row<EpubClosedStage>("reader_ui", "ReaderViewModel", "open", on(&EpubStage::storeGate), [](EpubClosedStage &s) {
            // The scene leaves `vm` null, so the row makes and opens the reader itself; that way
            // the opening happens with the store already held.
            s.vm = std::make_unique<ReaderViewModel>();
            s.vm->open(s.heldDeps(), s.store->book.id);
        }),
        row<EpubClosedStage>("reader_ui", "ReaderViewModel", "open/page", on(&EpubStage::pageGate), [](EpubClosedStage &s) {
            // Starts just as the row before, but with the store let through the opening comes to
            // the page, whose preparation waits at `pageGate`.
            s.vm = std::make_unique<ReaderViewModel>();
            s.vm->open(s.heldDeps(), s.store->book.id);
        }),
        row<EpubStage>("reader_ui", "ReaderViewModel", "applyHighlight", on(&EpubStage::storeGate), [](EpubStage &s) { s.vm->applyHighlight(1, 2, true); }),
        row<EpubStage>("reader_ui", "ReaderViewModel", "writeNoteOnSelection", on(&EpubStage::views), [](EpubStage &s) {
            // The scene has a selection, which the note needs. The view host holds the sheet and
            // answers it at the release.
            s.views.answer = kNote;
            s.vm->writeNoteOnSelection();
        }),
        row<EpubStage>("reader_ui", "ReaderViewModel", "writeNoteOnSelection/write", on(&EpubStage::storeGate), [](EpubStage &s) {
            // The sheet is answered directly, which moves the waiting point to the store's write
            // of the note.
            s.ui.answer(QStringLiteral("NoteInputSheet"), kNote);
            s.vm->writeNoteOnSelection();
        }),
        row<EpubStage>("reader_ui", "ReaderViewModel", "writeNoteFromPanel", on(&EpubStage::views), [](EpubStage &s) {
            // "h1" is the stage's seeded highlight, so no selection is involved; the row ends at
            // the open sheet.
            s.views.answer = kNote;
            s.vm->writeNoteFromPanel(QStringLiteral("h1"));
        }),
        row<EpubStage>("reader_ui", "ReaderViewModel", "editNoteFromPanel", on(&EpubStage::views), [](EpubStage &s) {
            s.views.answer = kNote;
            s.vm->editNoteFromPanel(QStringLiteral("h1"), QStringLiteral("n1"));
        }),
        row<EpubStage>("reader_ui", "ReaderViewModel", "chapterNote", on(&EpubStage::views), [](EpubStage &s) {
            // The tap comes from the page and not from a button, so the row posts the page's
            // message and lets the reader handle it. Its place, /6/10, is another chapter than the
            // /6/8 where the scene stands, so the chapter has to come from the message.
            s.views.answer = kNote;
            s.page->post(R"json({"type":"chapterNoteTap","cfi":"epubcfi(/6/10!/4/2)","chapterTitle":"第二章"})json");
        }),
        row<EpubStage>("reader_ui", "ReaderViewModel", "deleteNote", on(&EpubStage::storeGate), [](EpubStage &s) { s.vm->deleteNote(QStringLiteral("h1"), QStringLiteral("n1")); }),
        row<EpubStage>("reader_ui", "ReaderViewModel", "deleteHighlightById", on(&EpubStage::storeGate), [](EpubStage &s) { s.vm->deleteHighlightById(QStringLiteral("h1")); }),
        row<EpubStage>("reader_ui", "ReaderViewModel", "updateStyleOf", on(&EpubStage::storeGate), [](EpubStage &s) { s.vm->updateStyleOf(QStringLiteral("h1"), 1, 2); }),
        row<EpubStage>("reader_ui", "ReaderViewModel", "deleteHighlightFromPanel", on(&EpubStage::storeGate), [](EpubStage &s) {
            // Unlike deleteHighlightById above, this one gets a second on the fake clock after the
            // call, so that a deletion put off by a timer comes due and reaches the held store.
            s.vm->deleteHighlightFromPanel(QStringLiteral("h1"));
            s.clock.advance(std::chrono::seconds(1));
        }),
        row<EpubStage>("reader_ui", "ReaderViewModel", "toggleBookmark", on(&EpubStage::storeGate), [](EpubStage &s) { s.vm->toggleBookmark(); }),
        row<EpubBookmarked>("reader_ui", "ReaderViewModel", "deleteBookmark", on(&EpubStage::storeGate), [](EpubBookmarked &s) {
            // As in the PDF row, the id comes from the store, where the scene's bookmark was put
            // before the gate was armed.
            s.vm->deleteBookmark(s.store->book.bookmarks.value(0).id);
        }),
        row<EpubStage>("reader_ui", "ReaderViewModel", "saveProgress", on(&EpubStage::storeGate), [](EpubStage &s) {
            // The position moves from the scene's 0.2 to 0.4, so there is progress to save, and
            // the five seconds let the delayed save come due. The new location must come before
            // the clock moves.
            s.location(QStringLiteral("epubcfi(/6/10!/4/2/1:0)"), 0.4);
            s.clock.advance(std::chrono::seconds(5));
        }),
        row<EpubStage>("reader_ui", "ReaderViewModel", "deleteAiThread", on(&EpubStage::storeGate), [](EpubStage &s) { s.vm->deleteAiThread(QStringLiteral("h1"), QStringLiteral("ait-1")); }),
        row<EpubStage>("reader_ui", "ReaderViewModel", "exportHighlights", on(&EpubStage::views), [](EpubStage &s) {
            s.views.answer = true;
            s.vm->exportHighlights();
        }),
        row<EpubWithQuery>("reader_ui", "ReaderViewModel", "querySelection", on(&EpubStage::storeGate), [](EpubWithQuery &s) { s.vm->querySelection(); }),
        row<EpubWithQuery>("reader_ui", "ReaderViewModel", "queryHighlight", on(&EpubStage::storeGate), [](EpubWithQuery &s) { s.vm->queryHighlight(QStringLiteral("h1")); }),
        row<EpubStage>("reader_ui", "ReaderViewModel", "setSkin", on(&EpubStage::settings), [](EpubStage &s) { s.vm->setSkin(QStringLiteral("night")); }),
        row<EpubStage>("reader_ui", "ReaderViewModel", "setTurnMode", on(&EpubStage::settings), [](EpubStage &s) { s.vm->setTurnMode(QStringLiteral("scroll")); }),
        row<EpubStage>("reader_ui", "ReaderViewModel", "back", on(&EpubStage::storeGate), [](EpubStage &s) {
            // The scene leaves text selected. Dropping the selection first makes sure that back()
            // is about leaving the reader, whose last save is what the store holds, and not about
            // the selection.
            s.vm->dismissSelection();
            s.vm->back();
        }),

        // The settings pages, the cloud drive screens and the desktop workspace.
        row<SettingsPage>("settings", "SettingsScreenViewModel", "load", on(&SettingsPage::opsGate), [](SettingsPage &s) { s.screen->load(); }),
        row<SettingsPage>("settings", "SettingsScreenViewModel", "setScrollReadingMode", on(&LibraryStage::firstAwait), [](SettingsPage &s) { s.screen->setScrollReadingMode(true); }),
        row<SettingsPage>("settings", "SettingsScreenViewModel", "setKeepScreenAwake", on(&LibraryStage::firstAwait), [](SettingsPage &s) { s.screen->setKeepScreenAwake(true); }),
        row<SettingsPage>("settings", "SettingsScreenViewModel", "setThemeMode", on(&LibraryStage::firstAwait), [](SettingsPage &s) { s.screen->setThemeMode(2); }),
        row<SettingsPage>("settings", "SettingsScreenViewModel", "setGridView", on(&LibraryStage::firstAwait), [](SettingsPage &s) { s.screen->setGridView(false); }),
        row<SettingsLoaded>("settings", "SettingsScreenViewModel", "setAutoSync", on(&SettingsPage::opsGate), [](SettingsLoaded &s) { s.screen->setAutoSync(false); }),
        row<SettingsLoaded>("settings", "SettingsScreenViewModel", "setBookFileBackup", on(&SettingsPage::opsGate), [](SettingsLoaded &s) { s.screen->setBookFileBackup(true); }),
        row<SettingsPage>("settings", "SettingsScreenViewModel", "openAiSettings", on(&SettingsPage::opsGate), [](SettingsPage &s) { s.screen->openAiSettings(); }),
        row<SettingsPage>("settings", "SettingsScreenViewModel", "exportAllNotes", on(&SettingsPage::opsGate), [](SettingsPage &s) { s.screen->exportAllNotes(); }),
        row<Mine>("settings", "MineScreenViewModel", "refresh", on(&Mine::opsGate), [](Mine &s) { s.screen->refresh(); }),
        row<Mine>("settings", "MineScreenViewModel", "openAndRefresh", on(&LibraryStage::views), [](Mine &s) {
            // The refresh comes after the opened page has closed, so the release, which rejects
            // the view for want of an answer, is what sends the action on. No parent item is
            // passed, as there is no window.
            s.screen->openAndRefresh(QUrl(QStringLiteral("qrc:/about.qml")), nullptr);
        }),
        row<AgentAccess>("settings", "AgentAccessViewModel", "open", on(&AgentAccess::opsGate), [](AgentAccess &s) { s.screen->open(); }),
        row<AgentAccess>("settings", "AgentAccessViewModel", "pushNow", on(&AgentAccess::opsGate), [](AgentAccess &s) { s.screen->pushNow(); }),
        row<CloudForm>("settings", "CloudSyncSettingsViewModel", "reload", on(&CloudForm::opsGate), [](CloudForm &s) { s.screen->reload(); }),
        row<CloudForm>("settings", "CloudSyncSettingsViewModel", "test", on(&CloudForm::opsGate), [](CloudForm &s) { s.screen->test(); }),
        row<CloudForm>("settings", "CloudSyncSettingsViewModel", "save", on(&CloudForm::opsGate), [](CloudForm &s) { s.screen->save(); }),
        row<CloudOAuth>("settings", "CloudSyncSettingsViewModel", "completeOAuth", on(&CloudOAuth::answers), [](CloudOAuth &s) { s.screen->completeOAuth(); }),
        row<CloudConfigured>("settings", "CloudSyncSettingsViewModel", "closeSync", on(&LibraryStage::views), [](CloudConfigured &s) {
            // Confirms the question, so the closing of the sync goes on after the screen has gone;
            // this needs the configured drive of the scene.
            s.views.answer = true;
            s.screen->closeSync();
        }),
        row<CloudTile>("settings", "CloudSyncEntryTileModel", "load", on(&CloudTile::opsGate), [](CloudTile &s) { s.screen->load(); }),
        row<CloudTile>("settings", "CloudSyncEntryTileModel", "open", on(&LibraryStage::views), [](CloudTile &s) { s.screen->open(nullptr); }),
        row<CloudConfirm>("settings", "CloudConfirmGateModel", "check", on(&KitStage::views), [](CloudConfirm &s) {
            // The screen is not called at all: it was attached to `sync`, and the offered
            // credential makes it ask. The answer is a no, so after the close the refusal still
            // has to be carried back, and it must be set before the offer that opens the view.
            s.views.answer = false;
            s.sync.offer(webdavCredential());
        }),
        row<Workspace>("ui", "DesktopWorkspaceViewModel", "openFeedback", on(&LibraryStage::views), [](Workspace &s) { s.screen->openFeedback(); }),
        row<Workspace>("ui", "DesktopWorkspaceViewModel", "openSettings", on(&LibraryStage::views), [](Workspace &s) { s.screen->openSettings(0); }),

        // The AI sheets and the quote card.
        row<AiSettingsScene>("ai", "AiSettingsForm", "testConnection", on(&AiStage::gate), [](AiSettingsScene &s) {
            // A key is entered first, so the form has something to test with; the connection
            // itself is held at the stage's gate.
            s.screen->setApiKey(QStringLiteral("sk-new"));
            s.screen->testConnection();
        }),
        row<AiSettingsScene>("ai", "AiSettingsForm", "save", on(&AiStage::firstAwait), [](AiSettingsScene &s) {
            // Saving stops at its first await instead of at `gate`, just as the preference writes
            // elsewhere in the table do, because no gate stands in their way.
            s.screen->setApiKey(QStringLiteral("sk-new"));
            s.screen->save();
        }),
        row<QuerySheetScene>("ai", "ReaderQuerySheetViewModel", "openSettings", on(&AiStage::gate), [](QuerySheetScene &s) { s.screen->openSettings(); }),
        row<QuerySheetScene>("ai", "ReaderQuerySheetViewModel", "begin/store", on(&AiStage::gate), [](QuerySheetScene &s) {
            // The conversation is stored once the answer is complete, so the row plays the whole
            // reply: begin() sends the request, and last() then finds it, gives it a text and ends
            // it. Before begin() there would be no request to answer. The action is then left at
            // the store's gate.
            s.screen->begin();
            s.client.last().say(QStringLiteral("出自苏轼。"));
            s.client.last().end();
        }),
        row<QuoteShareScene>("ai", "QuoteShareViewModel", "saveImage", on(&AiStage::gate), [](QuoteShareScene &s) { s.screen->saveImage(nullptr); }),
        row<QuoteShareScene>("ai", "QuoteShareViewModel", "copyText", on(&AiStage::gate), [](QuoteShareScene &s) { s.screen->copyText(); }),

        // The reading trail on the shelf.
        row<Trail>("notebook", "ReadingTrailViewModel", "reload", on(&LibraryStage::database), [](Trail &s) { s.screen->reload(); }),
        row<Trail>("notebook", "ReadingTrailViewModel", "openStats", on(&LibraryStage::views), [](Trail &s) { s.screen->openStats(); }),
        row<Trail>("notebook", "ReadingTrailViewModel", "viewAll", on(&LibraryStage::views), [](Trail &s) { s.screen->viewAll(); }),
        row<Trail>("notebook", "ReadingTrailViewModel", "runItem", on(&LibraryStage::fileGate), [](Trail &s) { s.screen->runItem(0); }),
    };
    // Returning a reference is sound because the rows are static and live until the program ends.
    return rows;
}

} // namespace

// One test per area, all on the same table: the string has to match the first argument of the rows
// meant for it, letter for letter. The table is passed as a function and not as a finished list,
// so it need not be built while these registrations are set up.
WRENLY_SCREEN_CLOSING_TEST(LibraryScreensClosingTest, "library_ui", closingTable)
WRENLY_SCREEN_CLOSING_TEST(NotebookScreensClosingTest, "notebook", closingTable)
WRENLY_SCREEN_CLOSING_TEST(PdfReaderClosingTest, "pdf_ui", closingTable)
WRENLY_SCREEN_CLOSING_TEST(ReaderClosingTest, "reader_ui", closingTable)
WRENLY_SCREEN_CLOSING_TEST(KitScreensClosingTest, "kit_ui", closingTable)
WRENLY_SCREEN_CLOSING_TEST(SettingsScreensClosingTest, "settings", closingTable)
WRENLY_SCREEN_CLOSING_TEST(WorkspaceClosingTest, "ui", closingTable)
WRENLY_SCREEN_CLOSING_TEST(AiSheetsClosingTest, "ai", closingTable)
