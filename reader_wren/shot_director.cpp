/*
 * Takes a list of named screenshots of the running window and saves each as a PNG.
 * ShotDirector::run imports the demo books, gets past the consent page, then for each shot resets
 * the window, calls its stage function, waits and grabs the picture. Stage functions drive the
 * real interface through ShotStage, which finds items by object name, starts tasks detached and
 * can wait in a nested event loop. The shots share one library, one set of settings and one
 * session, so both the reset and the list order matter.
 */
#include "shot_director.h"

#include "app_services.h"
#include "shot_ai_stages.h"
#include "features/agent/sync/reader_sync_controller.h"
#include "features/agent/sync/sync_indicator_feed.h"
#include "shot_notebook_stages.h"
#include "features/desktop/desktop_settings_hub.h"
#include "features/desktop/desktop_workspace_view_model.h"
#include "features/library/book_importer.h"
#include "features/library/desktop_file_dialogs.h"
#include "features/library/screens/book_scan_view_model.h"
#include "features/library/widgets/book_action_sheet.h"
#include "features/library/widgets/edit_book_sheet.h"
#include "features/library/widgets/import_book_sheet.h"
#include "features/library/widgets/note_input_sheet.h"
#include "features/settings/cloud/cloud_confirm_gate_model.h"
#include "features/settings/cloud/cloud_sync_entry_tile_model.h"
#include "features/settings/cloud/cloud_sync_settings_view_model.h"
#include "features/settings/screens/agent_access_view_model.h"
#include "features/reader/reader_page_calls.h"
#include "features/reader/reader_web_view_bridge.h"
#include "features/reader/screen/reader_view_model.h"
#include "features/reader/pdf_screen/pdf_reader_view_model.h"
#include "features/reader/pdf_text_geometry.h"
#include "features/settings/ui/widgets/settings_select.h"
#include "kit_shots.h"
#include "log/unified_log.h"
#include "ui/book_variant.h"
#include "ui/host/ui_host.h"
#include "ui/widgets/boom_sheet.h"
#include "utils/detached_task.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDirIterator>
#include <QFileDialog>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QCoro/QCoroTimer>
#include <QEventLoop>
#include <QTimer>

namespace wren {

namespace {
const QString kShotsTag = QStringLiteral("Shots");
// Long enough for the views' entrances (160 ms) and for images to load.
constexpr std::chrono::milliseconds kSettle(700);
// The generated technical book sorts last among the demo books.
constexpr int readerBook = -1;

// Suspends the calling coroutine for 700 ms while the event loop goes on, so animations and
// loading continue. Plain stage functions cannot await and use ShotStage::wait instead.
QCoro::Task<> settle()
{
    co_await QCoro::sleepFor(kSettle);
}

// Follows QObject parents, not the visual tree, and returns the first match whether or not it is
// shown. An item that has only a visual parent in the window is not found this way.
QQuickItem *findItem(QQuickWindow &window, const QString &name)
{
    return window.contentItem()->findChild<QQuickItem *>(name);
}

// Closes every sheet and dialog the window shows, and every page pushed over the home.
void closeViews(QQuickWindow &window)
{
    if (QQuickItem *navigator = findItem(window, QStringLiteral("appNavigator"))) {
        // pop(null) takes a stack view back to its first page. The depth test leaves a navigator
        // that is already at its home page alone.
        QQmlExpression unwind(qmlContext(navigator), navigator, QStringLiteral("depth > 1 ? pop(null) : null"));
        unwind.evaluate();
    }
    if (QQuickItem *host = findItem(window, QStringLiteral("dialogHost"))) {
        for (QObject *child : host->children()) {
            // The popup class is tested by name because its C++ type is in Qt's private headers.
            if (child->inherits("QQuickPopup")) {
                QMetaObject::invokeMethod(child, "close");
            }
        }
    }
}

// Searches `word`, goes to its first hit and selects it as a reader's drag would.
bool selectWord(ShotStage &stage, ReaderViewModel &vm, const QString &word)
{
    // The search runs on after this call. The loop checks it every 100 ms for at most 30 s; when
    // the time runs out, whatever hits have come in by then are used.
    vm.searchModel()->search(word);
    for (int waited = 0; vm.searchModel()->searching() && waited < 30000; waited += 100) {
        stage.wait(100);
    }
    if (vm.searchModel()->results().isEmpty()) {
        return false;
    }
    const QString hit = vm.searchModel()->results().first().cfi;
    vm.jumpTo(hit);
    // The jump needs time to render its chapter: the script below takes the first rendered content
    // document and resolves the hit inside it.
    stage.wait(1500);
    auto *bridge = qobject_cast<ReaderWebViewBridge *>(vm.bridgeObject());
    if (!bridge) {
        return false;
    }
    // Builds a DOM range from the hit's position and makes it the page's sole selection. jsValue
    // turns the position into a JavaScript literal, so it goes into the script without quotes
    // around %1.
    morvik::runDetached(bridge->runJavaScript(
                            QStringLiteral("const c = window.wrenlyReader.rendition.getContents()[0];"
                                           "const r = c.range(%1, 'wrenly-ignore');"
                                           "const s = c.window.getSelection(); s.removeAllRanges(); s.addRange(r);")
                                .arg(ReaderPageCalls::jsValue(hit.toStdString()))),
                        kShotsTag);
    // The selection made in the page reaches the view model some time later, so its arrival is
    // polled for up to 10 s. The result tells callers whether there is something to highlight.
    for (int waited = 0; !vm.hasSelection() && waited < 10000; waited += 100) {
        stage.wait(100);
    }
    return vm.hasSelection();
}

// Highlights the word 琉璃盏 in red with two notes; its id, or empty when nothing could be selected.
QString notedWord(ShotStage &stage, ReaderViewModel &vm)
{
    if (!selectWord(stage, vm, QStringLiteral("琉璃盏"))) {
        return {};
    }
    vm.applyHighlight(int(HighlightType::straight), int(HighlightColor::red), true);
    stage.wait(500);
    if (vm.highlights().isEmpty()) {
        return {};
    }
    const Highlight highlight = vm.highlights().first();
    // The shots share one library: a word highlighted by an earlier shot keeps its notes.
    if (highlight.notes.isEmpty()) {
        stage.open(vm.addNoteTo(highlight.id, QStringLiteral("琉璃盏在三章里各出现一次，像一条暗线，把器物和人物的命运串在一起。")));
        stage.open(vm.addNoteTo(highlight.id, QStringLiteral("再读时留意表格里的年份。")));
        stage.wait(300);
    }
    return highlight.id;
}

// Changes the by-value copy and leaves the library's book untouched. The first `notes` of the
// `marks` highlights get a note: with 3 and 2, demo-0 and demo-1 have one and demo-2 has none. A
// note count above the mark count adds nothing more.
Book withProgress(Book book, double progress, int marks, int notes)
{
    book.lastPercentage = progress;
    // A book read this far was opened: it has a last read time.
    if (progress > 0) {
        book.lastReadAt = book.addedAt;
    }
    for (int i = 0; i < marks; ++i) {
        Highlight highlight;
        highlight.id = QStringLiteral("demo-%1").arg(i);
        if (i < notes) {
            highlight.notes.append(HighlightNote{QStringLiteral("note-%1").arg(i), QStringLiteral("想法"), {}, {}});
        }
        book.highlights.append(highlight);
    }
    return book;
}
} // namespace

ShotStage::ShotStage(AppServices &services, QQuickWindow &window, QList<Book> books)
    : m_services(services)
    , m_window(window)
    , m_books(std::move(books))
{
}

morvik::UiHost &ShotStage::ui()
{
    return m_services.screens().ui();
}

// Past the end of the imported books a built-in one is returned, so sheets have a title even
// without a library. Its id "demo" also tells openPdfReader that the list has ended. The index
// must not be negative here; openReader turns its negative index into a position first.
Book ShotStage::book(int index) const
{
    if (index < m_books.size()) {
        return m_books[index];
    }
    Book book;
    book.id = QStringLiteral("demo");
    book.title = QStringLiteral("平凡的世界");
    book.author = QStringLiteral("路遥");
    return book;
}

void ShotStage::setDark(bool dark)
{
    // The change is started and not awaited, so the new theme may appear after this returns. The
    // waits in run() before the picture is taken cover that.
    startDetached(m_services.settings().setThemeMode(dark ? ThemeModePreference::dark : ThemeModePreference::light));
}

void ShotStage::setWindowSize(int width, int height)
{
    m_window.resize(width, height);
}

QQuickItem *ShotStage::find(const QString &objectName) const
{
    return findItem(m_window, objectName);
}

// Walks the item tree breadth first and checks the QObject children of each visible item, which is
// where a page holds its view model. Subclasses of `type` match too. Null means that no visible
// item holds one.
QObject *ShotStage::findHeld(const QMetaObject &type) const
{
    // Pages pushed on a navigator are items of the window without being its
    // QObject children: walk the item tree.
    // Pages of earlier shots stay on the navigator, hidden: the last shown one counts.
    QObject *found = nullptr;
    QList<QQuickItem *> pending{m_window.contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        for (QObject *child : item->children()) {
            // isVisible() is also false for an item whose ancestor is hidden, so the contents of a
            // hidden page do not count although they are still walked.
            if (item->isVisible() && child->metaObject()->inherits(&type)) {
                found = child;
            }
        }
        pending.append(item->childItems());
    }
    return found;
}

// The wide and the rail layout each have a shell with the workspace view model. With neither
// present, as in a narrow window, the result is null and callers must check it.
QObject *ShotStage::workspace() const
{
    QQuickItem *shell = findItem(m_window, QStringLiteral("desktopExpanded"));
    if (!shell) {
        shell = findItem(m_window, QStringLiteral("desktopRail"));
    }
    return shell ? shell->property("viewModel").value<QObject *>() : nullptr;
}

// Asks the wide shell to open the book, then polls until the reader has loaded and knows its
// total, for up to 30 s. Null means no wide shell or no loaded reader in time, and callers skip
// their steps then. This pumps events, so other tasks move on during the call.
ReaderViewModel *ShotStage::openReader(int index)
{
    QQuickItem *shell = findItem(m_window, QStringLiteral("desktopExpanded"));
    if (!shell) {
        return nullptr;
    }
    // A negative index stands for the last book: with five books imported, -1 becomes 4.
    const Book shown = book(index < 0 ? int(m_books.size()) - 1 : index);
    QMetaObject::invokeMethod(shell, "openReader", Q_ARG(QVariant, QVariant(shown.id)));
    ReaderViewModel *vm = nullptr;
    for (int waited = 0; waited < 30000; waited += 100) {
        auto *screen = findItem(m_window, QStringLiteral("ReaderScreen"));
        vm = screen ? screen->property("viewModel").value<ReaderViewModel *>() : nullptr;
        // A total above zero is asked for as well, since a view model that is not loading may
        // still have no page count. The extra 1200 ms gives the first page time to be drawn.
        if (vm && !vm->isLoading() && vm->globalTotal() > 0) {
            wait(1200);
            return vm;
        }
        wait(100);
    }
    return nullptr;
}

void ShotStage::closeReader()
{
    // The shell shows the reader for the book id in this property, so clearing it closes the
    // reader. Without the wide shell nothing happens.
    if (QQuickItem *shell = findItem(m_window, QStringLiteral("desktopExpanded"))) {
        shell->setProperty("readingBookId", QString());
    }
}

// Runs a nested event loop, so timers, network replies and suspended coroutines go on while the
// caller stands still. Pointers to items fetched before a wait may be stale after it and are
// better looked up again.
void ShotStage::wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void ShotStage::startDetached(QCoro::Task<> task)
{
    morvik::runDetached(std::move(task), kShotsTag);
}

namespace {

// The view model of type T that a view opened just now holds, once the
// window's view host has made the view (within a second); null otherwise.
template<typename T>
QCoro::Task<QPointer<T>> heldSoon(ShotStage &stage)
{
    // 40 tries of 25 ms make up the second. A guarded pointer is returned because the page can
    // close while the caller is suspended; it then reads as null.
    QPointer<T> model;
    for (int tries = 0; !model && tries < 40; ++tries) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(25));
        model = stage.find<T>();
    }
    co_return model;
}

// Opens the cloud drive page on a made-up credential slot (never the
// keyring) and lets `prepare` fill its form.
void openCloudPage(ShotStage &stage, std::optional<morvik::CloudCredential> stored,
                   std::function<void(CloudSyncSettingsViewModel &)> prepare)
{
    stage.open(stage.ui().present(morvik::UiView(
        QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Ui/features/settings/cloud/CloudSyncSettingsPage.qml")), {}, nullptr, true)));
    // The page is already being opened when this task starts to look for its model. The lambda
    // holds `stage` by reference, which works because the stage is a local of run() and outlives
    // the single shot.
    morvik::spawnDetached(kShotsTag, [&stage, stored, prepare]() -> QCoro::Task<> {
        const QPointer<CloudSyncSettingsViewModel> model = co_await heldSoon<CloudSyncSettingsViewModel>(stage);
        if (!model) {
            co_return;
        }
        CloudSyncOps ops;
        ops.currentCredential = [stored]() -> QCoro::Task<std::optional<morvik::CloudCredential>> { co_return stored; };
        model->setOps(std::move(ops));
        // The replaced operations must be in place before the reload, as it is the reload that
        // reads the credential and rebuilds the page from it.
        co_await model->reloadNow();
        // The page may have closed during the reload, so the guarded pointer is tested again
        // before `prepare` touches the form.
        if (model && prepare) {
            prepare(*model);
        }
    });
}

// The WebDAV server tools/shots.sh starts on this machine, as the reader's
// credential; nullopt without the server.
std::optional<morvik::CloudCredential> shotsDrive()
{
    // An unset variable and an empty one are treated alike: no drive, and syncOnce then leaves the
    // sync untouched.
    const QString server = qEnvironmentVariable("WRENLY_SHOTS_WEBDAV");
    if (server.isEmpty()) {
        return std::nullopt;
    }
    return morvik::CloudCredential(QStringLiteral("webdav"), morvik::OrderedJson{{"serverUrl", morvik::toStd(server)},
                                                                               {"username", "shots"},
                                                                               {"password", "shots"}});
}

// Runs `pass` on the reader's sync and waits, within 20 s, for its end.
void awaitPass(ShotStage &stage, ReaderSyncController &sync, QCoro::Task<> pass)
{
    bool ended = false;
    // Connected before the pass starts, so an end that comes at once is not missed.
    const QMetaObject::Connection done =
        QObject::connect(&sync, &ReaderSyncController::passFinished, &sync, [&ended] { ended = true; });
    stage.open(std::move(pass));
    for (int waited = 0; !ended && waited < 20000; waited += 100) {
        stage.wait(100);
    }
    // The slot writes to a local variable, so the connection has to go before this function
    // returns, also after a timeout with the pass still running.
    QObject::disconnect(done);
}

// Applies the shots' drive to the reader's sync (not through the kit, whose
// keyring the shots run without) and runs a manual pass that uploads a
// change of the first demo book, so the sync screens show a finished pass
// with something in it.
void syncOnce(ShotStage &stage)
{
    ReaderSyncController *sync = ReaderSyncController::instance();
    const std::optional<morvik::CloudCredential> drive = shotsDrive();
    if (!sync || !drive) {
        return;
    }
    // On a sync that an earlier shot has activated the credential is not applied again, and just
    // the manual pass runs. The first time, the pass that follows the credential is waited for, so
    // that the two do not overlap.
    if (!sync->isActive()) {
        awaitPass(stage, *sync, sync->applyCredential(*drive));
    }
    // Marks the book as changed before syncNow(), which gives the manual pass something to upload.
    sync->onBookProgressChanged(stage.book().id);
    awaitPass(stage, *sync, sync->syncNow());
}

// The settings row of the drive reads the kit's credential: it is shown the
// shots' drive instead.
// Scrolls the page holding the named item so the item sits `above` pixels
// below the page's top: rows far down a settings page are out of sight.
void scrollToItem(ShotStage &stage, const QString &name, qreal above)
{
    QQuickItem *item = stage.find(name);
    QQuickItem *flickable = item ? item->parentItem() : nullptr;
    // Climbs from the item to the nearest scrolling ancestor, tested by class name as its C++ type
    // is private to Qt. When the item or such an ancestor is missing, the page is not scrolled.
    while (flickable && !flickable->inherits("QQuickFlickable")) {
        flickable = flickable->parentItem();
    }
    auto *content = flickable ? flickable->property("contentItem").value<QQuickItem *>() : nullptr;
    if (!content) {
        return;
    }
    // The item's position is taken relative to the scrolled content, so the current scroll offset
    // does not matter. An item 900 px down with `above` 160 gives 740; one 100 px down gives -60,
    // which is raised to 0.
    const qreal y = item->mapToItem(content, QPointF(0, 0)).y() - above;
    flickable->setProperty("contentY", std::max<qreal>(0, y));
    stage.wait(400);
}

// The settings centre on `tab`, with the kit's page `file` pushed inside it
// (the way its rows open the login, account and feedback pages).
void openInSettingsCentre(ShotStage &stage, DesktopSettingsTab tab, const QString &file)
{
    stage.open(showDesktopSettingsHub(stage.ui(), tab));
    // The navigator comes into being with the hub, so it is looked up after a pause. If it is
    // still missing, the shot shows the hub on its tab.
    stage.wait(600);
    if (QQuickItem *navigator = stage.find(QStringLiteral("settingsHubNavigator"))) {
        // Evaluated with the navigator as scope object, so push() is the navigator's own and the
        // page opens inside the hub instead of over the whole window.
        QQmlExpression push(qmlContext(navigator), navigator,
                            QStringLiteral("push(\"qrc:/qt/qml/Morvik/Ui/src/ui/screens/%1\")").arg(file));
        push.evaluate();
    }
}

void aboutScrolledTo(ShotStage &stage, const QString &name, qreal above)
{
    // The size is set before the page opens and the offset is worked out, because the layout
    // depends on it. In this height of 1080 px an `above` of 900 puts the named item near the
    // bottom edge and 24 puts it near the top.
    stage.setWindowSize(1280, 1080);
    stageAbout(stage);
    stage.wait(600);
    scrollToItem(stage, name, above);
}

// Qt's own open dialog of the shelf's import, drawn by itself: it is a window
// of its own, beside the app's.
void openFileDialog(ShotStage &stage)
{
    // Static, since the picking task is still suspended in this object's method after the function
    // has returned.
    static DesktopBookFilePicker picker;
    stage.open(picker.pickBookFiles());
    // Grabbing the app's window would miss a dialog that is a window of its own. The capture set
    // here replaces that grab, and run() calls it after the usual waits.
    stage.setCapture([] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible()) {
                const QImage image = dialog->grab().toImage();
                // Rejecting the dialog once it is drawn ends the pending pick, so the dialog does
                // not stay open over the shots that follow.
                dialog->reject();
                return image;
            }
        }
        // An empty image cannot be saved, so a dialog that did not appear is counted by run() as a
        // failed shot.
        return QImage();
    });
}

// The agent access page on a made-up WebDAV drive, so it shows its prompt.
void openAgentAccess(ShotStage &stage)
{
    stage.open(stage.ui().present(morvik::UiView(
        QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Settings/features/settings/screens/AgentAccessPage.qml")), {}, nullptr, true)));
    morvik::spawnDetached(kShotsTag, [&stage]() -> QCoro::Task<> {
        const QPointer<AgentAccessViewModel> model = co_await heldSoon<AgentAccessViewModel>(stage);
        if (!model) {
            co_return;
        }
        // Starts from the app's own operations and replaces two of them, the credential and the
        // last sync time. The rest of the page works as it does in the app.
        AgentAccessOps ops = AgentAccessOps::forApp();
        ops.currentCredential = []() -> QCoro::Task<std::optional<morvik::CloudCredential>> {
            co_return morvik::CloudCredential(QStringLiteral("webdav"),
                                              morvik::OrderedJson{{"serverUrl", "https://dav.jianguoyun.com/dav/"},
                                                                  {"username", "reader@example.com"},
                                                                  {"password", "abcd efgh 'ijkl'"},
                                                                  {"workDir", "/Books/Agent/"}});
        };
        // A fixed time keeps the text on the page the same from run to run.
        ops.lastSyncAt = [] { return std::optional(QDateTime(QDate(2026, 3, 7), QTime(9, 5))); };
        model->setOps(std::move(ops));
        co_await model->reload();
    });
}

// The mine tab of a narrow window.
void openMineTab(ShotStage &stage)
{
    stage.setWindowSize(600, 820);
    // The resize swaps the shell, and the narrow one can be looked up only after it has been made.
    // Without it the tab is not changed.
    stage.wait(300);
    if (QQuickItem *narrow = stage.find(QStringLiteral("narrowShell"))) {
        if (QObject *tabs = narrow->property("viewModel").value<QObject *>()) {
            QMetaObject::invokeMethod(tabs, "selectTab", Q_ARG(int, 2));
        }
    }
}

void openSyncHistory(ShotStage &stage)
{
    // The sync runs before the page opens, so the history already holds the finished pass.
    syncOnce(stage);
    stage.open(stage.ui().present(morvik::UiView(QUrl(SyncIndicatorFeed::kHistoryPage), {}, nullptr, true)));
}

} // namespace

namespace {

// Opens the first PDF book of the demo library in the PDF reader, in paged
// mode on the day skin, and waits for its first page.
PdfReaderViewModel *openPdfReader(ShotStage &s, int page)
{
    QQuickItem *shell = s.find(QStringLiteral("desktopExpanded"));
    std::optional<Book> pdf;
    // Takes the first PDF in list order. The built-in "demo" book marks the end of the imported
    // ones and stops the search; 64 is a further bound on it.
    for (int i = 0; i < 64 && !pdf; ++i) {
        const Book candidate = s.book(i);
        if (candidate.id == QStringLiteral("demo")) {
            break;
        }
        if (candidate.format == BookFormat::pdf) {
            pdf = candidate;
        }
    }
    if (!shell || !pdf) {
        return nullptr;
    }
    QMetaObject::invokeMethod(shell, "openReader", Q_ARG(QVariant, QVariant(pdf->id)));
    for (int waited = 0; waited < 30000; waited += 100) {
        QQuickItem *screen = s.find(QStringLiteral("PdfReaderScreen"));
        auto *vm = screen ? screen->property("viewModel").value<PdfReaderViewModel *>() : nullptr;
        if (vm && vm->pageCount() > 0) {
            // Scroll mode, cropping and skin are set each time, so a PDF shot starts from the same
            // look whatever the one before it chose. Shots that want cropping, the night skin or
            // scrolling switch them on after this returns.
            vm->switchScrollMode(false);
            vm->toggleAutoCrop(false);
            vm->updateSkin(QStringLiteral("day"));
            // The page is chosen after the mode has changed, and the wait gives it time to render
            // before callers select text on it.
            vm->goToPage(page);
            s.wait(1500);
            return vm;
        }
        s.wait(100);
    }
    return nullptr;
}

// Selects the characters `from`..`to` of a page's text with the reader's own drag.
void selectPdfText(PdfReaderViewModel &vm, int page, qsizetype from, qsizetype to)
{
    // Pages count from 1 in the view model and from 0 in the document. waitFor blocks here in an
    // event loop until the text has been read.
    const PdfPageText text = QCoro::waitFor(vm.document()->pageText(page - 1));
    // A page with too few characters is left without a selection. `from` is not checked and has to
    // be at most `to`.
    if (to >= qsizetype(text.charBoxes.size())) {
        return;
    }
    // Gives the middle of a character's box in coordinates normalized by the page size, the form
    // dragSelect works with. Aiming at the middle keeps the drag's ends inside the two characters,
    // where an edge could fall to a neighbour.
    auto centre = [&](qsizetype index) {
        const PdfRect box = PdfTextGeometry::normalizePdfRect(text.charBoxes[std::size_t(index)], text.pageSize.width(),
                                                              text.pageSize.height());
        return QPointF((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    };
    const QPointF a = centre(from);
    const QPointF b = centre(to);
    vm.dragSelect(page, a.x(), a.y(), b.x(), b.y());
}

} // namespace

namespace {

// Every page of the settings centre and of the about page again in the dark
// theme, right after its light shot ("settings-agent-dark").
QList<ShotDirector::Shot> withDarkTwins(QList<ShotDirector::Shot> shots)
{
    QList<ShotDirector::Shot> all;
    for (const ShotDirector::Shot &shot : shots) {
        all.append(shot);
        // The prefix decides: "settings-agent" and "about-end" get a twin, "ai-settings" does not.
        // A twin is a shot with a name of its own, so a filter that names the light shot does not
        // bring the dark one along.
        if (shot.name.startsWith(QLatin1String("settings-")) || shot.name.startsWith(QLatin1String("about"))) {
            // The twin keeps a copy of the light stage function and sets the theme before calling
            // it, so the page is opened in the dark. run() turns the theme back to light before
            // the next shot.
            all.append({shot.name + QStringLiteral("-dark"), [light = shot.stage](ShotStage &stage) {
                            stage.setDark(true);
                            light(stage);
                        }});
        }
    }
    return all;
}

} // namespace

// The list is built on the first call and then shared. Its order is the order of the run and some
// entries build on earlier ones: the signed-in shots at the end rely on the login of the account
// shots. When a filter leaves the account shots out, nothing else in the list signs the demo
// reader in.
const QList<ShotDirector::Shot> &ShotDirector::shots()
{
    // Flips the sidebar, which is a fold only because run() has opened it before each shot.
    // Entries that combine it with the dark theme capture it by copy, as the static list outlives
    // this local.
    const auto fold = [](ShotStage &stage) {
        if (auto *model = qobject_cast<DesktopWorkspaceViewModel *>(stage.workspace())) {
            model->toggleSidebar();
        }
    };
    static const QList<Shot> list = withDarkTwins({
        {QStringLiteral("workspace-light"), [](ShotStage &) {}},
        {QStringLiteral("cloud-chooser"), [](ShotStage &s) { openCloudPage(s, std::nullopt, nullptr); }},
        {QStringLiteral("cloud-webdav-form"),
         [](ShotStage &s) {
             openCloudPage(s, std::nullopt, [](CloudSyncSettingsViewModel &m) {
                 m.selectAdapter(QStringLiteral("webdav"));
                 m.applyPreset(0);
                 m.fillField(QStringLiteral("username"), QStringLiteral("reader@example.com"));
                 m.fillField(QStringLiteral("password"), QStringLiteral("abcd efgh ijkl"));
             });
         }},
        {QStringLiteral("cloud-s3-form"),
         [](ShotStage &s) {
             openCloudPage(s, std::nullopt, [](CloudSyncSettingsViewModel &m) {
                 m.selectAdapter(QStringLiteral("s3"));
                 m.fillField(QStringLiteral("endpoint"), QStringLiteral("https://oss-cn-hangzhou.aliyuncs.com"));
                 m.fillField(QStringLiteral("bucket"), QStringLiteral("wrenly-books"));
             });
         }},
        {QStringLiteral("cloud-configured"),
         [](ShotStage &s) {
             openCloudPage(s,
                           morvik::CloudCredential(QStringLiteral("webdav"),
                                                   morvik::OrderedJson{{"serverUrl", "https://dav.jianguoyun.com/dav/"},
                                                                       {"username", "reader@example.com"},
                                                                       {"password", "x"}}),
                           nullptr);
         }},
        {QStringLiteral("cloud-confirm-gate"),
         [](ShotStage &s) {
             s.open(showCloudConfirmDialog(s.ui(), QStringLiteral("WebDAV · dav.jianguoyun.com · re***@example.com"),
                                           QStringLiteral("Wrenly")));
         }},
        {QStringLiteral("workspace-light-folded"), fold},
        {QStringLiteral("workspace-dark"), [](ShotStage &s) { s.setDark(true); }},
        {QStringLiteral("workspace-dark-folded"), [fold](ShotStage &s) { s.setDark(true); fold(s); }},
        {QStringLiteral("workspace-rail"), [](ShotStage &s) { s.setWindowSize(900, 820); }},
        {QStringLiteral("narrow-shell"), [](ShotStage &s) { s.setWindowSize(600, 820); }},
        {QStringLiteral("import-sheet"), [](ShotStage &s) { s.open(showImportBookSheet(s.ui(), {}, {})); }},
        {QStringLiteral("edit-sheet"),
         [](ShotStage &s) { s.open(showEditBookSheet(s.ui(), s.book().title, s.book().author)); }},
        {QStringLiteral("edit-sheet-dark"),
         [](ShotStage &s) {
             s.setDark(true);
             s.open(showEditBookSheet(s.ui(), s.book(1).title, s.book(1).author));
         }},
        {QStringLiteral("note-dialog"),
         [](ShotStage &s) {
             NoteInputOptions options;
             options.initialText = QStringLiteral("宁受一时之寂寞，毋取万古之凄凉。😀");
             s.open(showNoteInputSheet(s.ui(),
                                       QStringLiteral("栖守道德者，寂寞一时；依阿权势者，凄凉万古。达人观物外之物，思身后之身，"
                                                      "宁受一时之寂寞，毋取万古之凄凉。涉世浅，点染亦浅；历事深，机械亦深。"),
                                       options));
         }},
        {QStringLiteral("note-dialog-dark"),
         [](ShotStage &s) {
             s.setDark(true);
             s.open(showNoteInputSheet(s.ui(), QStringLiteral("本章想法 · 修省")));
         }},
        {QStringLiteral("book-action-sheet"),
         [](ShotStage &s) {
             // Shows a book read to 12.5 percent with three highlights, two of which carry a note.
             s.open(showBookActionSheet(s.ui(), withProgress(s.book(), 0.125, 3, 2), BookFileAvailability::localReady,
                                        true));
         }},
        {QStringLiteral("book-action-sheet-cloud"),
         [](ShotStage &s) {
             // A copy is turned into a PDF without progress or cover whose path leads nowhere, to
             // match the cloud-only state passed below. The book in the library keeps its own
             // format and path.
             Book pdf = withProgress(s.book(2), 0, 0, 0);
             pdf.format = BookFormat::pdf;
             pdf.filePath = QStringLiteral("/nonexistent/book.pdf");
             pdf.coverPath.reset();
             s.open(showBookActionSheet(s.ui(), pdf, BookFileAvailability::cloudOnly, true));
         }},
        {QStringLiteral("select-sheet"),
         [](ShotStage &s) {
             s.open(showSettingsSelectSheet(s.ui(),
                                            {{int(ThemeModePreference::system), QStringLiteral("跟随系统"), std::nullopt},
                                             {int(ThemeModePreference::light), QStringLiteral("浅色素纸"),
                                              QStringLiteral("白底黑字，适合白天阅读")},
                                             {int(ThemeModePreference::dark), QStringLiteral("深色夜墨"),
                                              QStringLiteral("深色背景，夜间更护眼")}},
                                            int(ThemeModePreference::light), QStringLiteral("主题")));
         }},
        {QStringLiteral("message-sheet"),
         [](ShotStage &s) {
             morvik::BoomSheetOptions options;
             options.title = QStringLiteral("关闭云同步");
             options.message = QStringLiteral("关闭后本地数据不会被删除，但不再同步到云端。\n\n凭据只保存在本机，不影响其他设备或其他 App。");
             options.closable = morvik::BoomClosable::Prompted;
             options.actions = {{QStringLiteral("关闭云同步"), morvik::BoomActionStyle::DangerFilled, true, {}},
                                {QStringLiteral("取消"), morvik::BoomActionStyle::Secondary, false, {}}};
             s.open(morvik::showBoomSheet(s.ui(), options));
         }},
        {QStringLiteral("snack-bar"),
         [](ShotStage &s) {
             s.ui().showSnackBar({QStringLiteral("已删除 1 条划线"), std::chrono::seconds(4), QStringLiteral("撤销"), [] {}, {}});
         }},
        {QStringLiteral("library-grid"), [](ShotStage &) {}},
        {QStringLiteral("library-list"),
         [](ShotStage &s) {
             // The shelf reads its view once, when it is made: a narrow window
             // and back makes it anew.
             s.open([](ShotStage *s) -> QCoro::Task<> {
                 // Each step waits for the shell to be rebuilt. The two pauses add up to 600 ms,
                 // which fits into the 1400 ms that run() waits before it grabs the window.
                 auto *settings = ScreenServices::instance()->settings();
                 co_await settings->setIsGridView(false);
                 s->setWindowSize(600, 820);
                 co_await QCoro::sleepFor(std::chrono::milliseconds(300));
                 s->setWindowSize(1280, 820);
                 co_await QCoro::sleepFor(std::chrono::milliseconds(300));
                 // Puts the grid back for the shots that follow. The shelf on screen stays a list,
                 // as it has already read the setting.
                 co_await settings->setIsGridView(true);
             }(&s));
         }},
        {QStringLiteral("book-scan"),
         [](ShotStage &s) {
             // The stage comes in as a parameter and not as a capture: the lambda object is gone
             // after this statement, while the coroutine's parameters live on in its frame.
             s.open([](ShotStage *s) -> QCoro::Task<> {
                 morvik::UiView page(QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Library/features/library/screens/BookScanPage.qml")),
                                     {}, nullptr, true);
                 // Presented in a task of its own, so that the steps below can run while the page
                 // is open. The inner lambda takes the page by value, which moves it into that
                 // task's frame.
                 morvik::runDetached([](morvik::UiHost &ui, morvik::UiView page) -> QCoro::Task<> {
                     co_await ui.present(std::move(page));
                 }(s->ui(), std::move(page)), kShotsTag);
                 co_await QCoro::sleepFor(std::chrono::milliseconds(300));
                 QQuickItem *scanPage = s->find(QStringLiteral("BookScanPage"));
                 auto *scan = scanPage ? scanPage->property("viewModel").value<BookScanViewModel *>() : nullptr;
                 // Without a library folder the page is shown as it opens, with no scan started.
                 if (scan && !s->libraryFolder().isEmpty()) {
                     ScannedFolder folder{QStringLiteral("demo"), s->libraryFolder()};
                     co_await scan->scan(std::move(folder));
                 }
             }(&s));
         }},
        {QStringLiteral("book-detail"),
         [](ShotStage &s) {
             QVariantMap properties{{QStringLiteral("book"), bookToVariant(withProgress(s.book(), 0.42, 3, 2))}};
             morvik::UiView page(QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Library/features/library/screens/BookDetailPage.qml")),
                                 std::move(properties), nullptr, true);
             s.open(s.ui().present(std::move(page)));
         }},
        {QStringLiteral("storage"),
         [](ShotStage &s) {
             morvik::UiView page(
                 QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Library/features/library/screens/StorageManagementPage.qml")), {},
                 nullptr, true);
             s.open(s.ui().present(std::move(page)));
         }},
        {QStringLiteral("settings-centre"),
         [](ShotStage &s) { s.open(showDesktopSettingsHub(s.ui(), DesktopSettingsTab::AccountAndCloud)); }},
        {QStringLiteral("settings-preferences"),
         [](ShotStage &s) { s.open(showDesktopSettingsHub(s.ui(), DesktopSettingsTab::Preferences)); }},
        {QStringLiteral("settings-agent"),
         [](ShotStage &s) { s.open(showDesktopSettingsHub(s.ui(), DesktopSettingsTab::Agent)); }},
        {QStringLiteral("settings-storage"),
         [](ShotStage &s) { s.open(showDesktopSettingsHub(s.ui(), DesktopSettingsTab::Storage)); }},
        {QStringLiteral("settings-about"),
         [](ShotStage &s) { s.open(showDesktopSettingsHub(s.ui(), DesktopSettingsTab::About)); }},
        {QStringLiteral("settings-login"),
         [](ShotStage &s) { openInSettingsCentre(s, DesktopSettingsTab::AccountAndCloud, QStringLiteral("LoginPage.qml")); }},
        {QStringLiteral("settings-feedback"),
         [](ShotStage &s) { openInSettingsCentre(s, DesktopSettingsTab::About, QStringLiteral("FeedbackPage.qml")); }},
        {QStringLiteral("mine-tab"), openMineTab},
        {QStringLiteral("mine-tab-dark"),
         [](ShotStage &s) {
             s.setDark(true);
             openMineTab(s);
         }},
        {QStringLiteral("agent-access"), openAgentAccess},
        // The shelf shows its badge in the narrow layout; the wide one has the sidebar's capsule.
        {QStringLiteral("sync-shelf-badge"),
         [](ShotStage &s) {
             s.setWindowSize(600, 820);
             // The sync starts after the narrow layout has been built, so the shelf with the badge
             // is there while the pass runs.
             s.wait(300);
             syncOnce(s);
         }},
        {QStringLiteral("sync-row"),
         [](ShotStage &s) {
             // The pass ends before the settings open, so the row has a finished sync to show. The
             // later wait is for the row itself: scrollToItem does nothing when it cannot find it.
             syncOnce(s);
             s.open(showDesktopSettingsHub(s.ui(), DesktopSettingsTab::Preferences));
             s.wait(800);
             scrollToItem(s, QStringLiteral("autoSyncRow"), 160);
         }},
        {QStringLiteral("sync-history"), openSyncHistory},
        {QStringLiteral("sync-history-dark"),
         [](ShotStage &s) {
             s.setDark(true);
             openSyncHistory(s);
         }},
        {QStringLiteral("ai-settings"), stageAiSettingsShot},
        {QStringLiteral("ai-query"), stageAiQueryShot},
        {QStringLiteral("quote-share"), [](ShotStage &s) { stageQuoteShareShot(s, false); }},
        {QStringLiteral("quote-share-template"), [](ShotStage &s) { stageQuoteShareShot(s, true); }},
        {QStringLiteral("book-notebook"), stageBookNotebookShot},
        {QStringLiteral("notebook-timeline"), stageNotebookTimelineShot},
        {QStringLiteral("reading-stats"), stageReadingStatsShot},
        {QStringLiteral("trail-banner"), stageTrailBannerShot},
        {QStringLiteral("reader-day"),
         [](ShotStage &s) {
             if (ReaderViewModel *vm = s.openReader(readerBook)) {
                 vm->setSkin(QStringLiteral("day"));
                 vm->nextPage();
                 s.wait(1500);
             }
         }},
        {QStringLiteral("reader-night"),
         [](ShotStage &s) {
             if (ReaderViewModel *vm = s.openReader(readerBook)) {
                 vm->setSkin(QStringLiteral("night"));
                 s.wait(1500);
             }
         }},
        {QStringLiteral("reader-selection"),
         [](ShotStage &s) {
             ReaderViewModel *vm = s.openReader(readerBook);
             // The highlight needs a live selection. When the reader does not load or the word is
             // not found, the picture is still taken, of whatever the window shows.
             if (vm && selectWord(s, *vm, QStringLiteral("琉璃盏"))) {
                 vm->applyHighlight(int(HighlightType::marker), int(HighlightColor::green), false);
                 s.wait(800);
             }
         }},
        {QStringLiteral("reader-note-panel"),
         [](ShotStage &s) {
             ReaderViewModel *vm = s.openReader(readerBook);
             // An empty id covers both a reader that did not open and a word that could not be
             // highlighted, so a single test guards the panel.
             const QString id = vm ? notedWord(s, *vm) : QString();
             if (!id.isEmpty()) {
                 vm->openNotePanel(id);
                 s.wait(800);
             }
         }},
        // The night skin's own buttons in the note panel's delete confirmation.
        {QStringLiteral("reader-delete-confirm-night"),
         [](ShotStage &s) {
             ReaderViewModel *vm = s.openReader(readerBook);
             const QString id = vm ? notedWord(s, *vm) : QString();
             if (!id.isEmpty()) {
                 vm->setSkin(QStringLiteral("night"));
                 // The confirmation belongs to the note panel, so the panel is opened and given
                 // time before the dialog is asked to show itself.
                 vm->openNotePanel(id);
                 s.wait(800);
                 QMetaObject::invokeMethod(s.find(QStringLiteral("noteConfirm")), "ask", Q_ARG(QVariant, QStringLiteral("删除划线")),
                                           Q_ARG(QVariant, QStringLiteral("确定要删除整条划线及所有想法吗？")),
                                           Q_ARG(QVariant, QVariant()));
                 s.wait(500);
             }
         }},
        {QStringLiteral("reader-contents-highlights"),
         [](ShotStage &s) {
             ReaderViewModel *vm = s.openReader(readerBook);
             if (vm && !notedWord(s, *vm).isEmpty()) {
                 vm->toggleContentsPanel();
                 // The sheet is made by opening the panel, so it is looked up after a pause; its
                 // tab can be set only then.
                 s.wait(500);
                 if (QQuickItem *sheet = s.find(QStringLiteral("tocSheet"))) {
                     sheet->setProperty("currentTab", 2);
                 }
                 s.wait(800);
             }
         }},
        {QStringLiteral("reader-link-preview"),
         [](ShotStage &s) {
             ReaderViewModel *vm = s.openReader(readerBook);
             auto *bridge = vm ? qobject_cast<ReaderWebViewBridge *>(vm->bridgeObject()) : nullptr;
             if (bridge) {
                 // Clicks the link from inside the page, so the preview comes about through the
                 // reader's own link handling. The link has to be in the first rendered content
                 // document.
                 morvik::runDetached(bridge->runJavaScript(QStringLiteral(
                                         "const c = window.wrenlyReader.rendition.getContents()[0];"
                                         "c.document.querySelector('a[href*=\"notes.xhtml\"]').click();")),
                                     kShotsTag);
                 s.wait(1500);
             }
         }},
        {QStringLiteral("reader-chrome"),
         [](ShotStage &s) {
             if (ReaderViewModel *vm = s.openReader(readerBook)) {
                 vm->toggleControls();
                 vm->backgroundTap();
             }
         }},
        {QStringLiteral("reader-typography"),
         [](ShotStage &s) {
             if (ReaderViewModel *vm = s.openReader(readerBook)) {
                 vm->setSkin(QStringLiteral("rice"));
                 vm->toggleControls();
                 vm->settingsTap();
             }
         }},
        {QStringLiteral("reader-contents"),
         [](ShotStage &s) {
             if (ReaderViewModel *vm = s.openReader(readerBook)) {
                 vm->setSkin(QStringLiteral("parchment"));
                 vm->toggleContentsPanel();
                 vm->toggleNotesDrawer();
             }
         }},
        {QStringLiteral("reader-search"),
         [](ShotStage &s) {
             if (ReaderViewModel *vm = s.openReader(readerBook)) {
                 vm->openSearch(QStringLiteral("琉璃盏"));
                 s.wait(3000);
             }
         }},
        // More hits than the list keeps: the sheet says where the search stopped.
        {QStringLiteral("reader-search-cut"),
         [](ShotStage &s) {
             if (ReaderViewModel *vm = s.openReader(readerBook)) {
                 vm->openSearch(QStringLiteral("的"));
                 // A very common character has far more hits than the word in the shot before, so
                 // the wait is 6 s instead of 3.
                 s.wait(6000);
             }
         }},
        {QStringLiteral("reader-export"),
         [](ShotStage &s) {
             ReaderViewModel *vm = s.openReader(readerBook);
             if (vm && selectWord(s, *vm, QStringLiteral("琉璃盏"))) {
                 vm->applyHighlight(int(HighlightType::straight), int(HighlightColor::yellow), false);
                 s.wait(500);
                 // The highlight is stored some time after it is applied, hence the pause before
                 // and the test here. The note is added to the first highlight in the list, and
                 // the export follows with the contents panel open.
                 if (!vm->highlights().isEmpty()) {
                     s.open(vm->addNoteTo(vm->highlights().first().id, QStringLiteral("表格里的器物名，和第三章的叙述对照着读。")));
                 }
                 vm->toggleContentsPanel();
                 vm->exportHighlights();
             }
         }},
        {QStringLiteral("reader-image"),
         [](ShotStage &s) {
             ReaderViewModel *vm = s.openReader(readerBook);
             auto *bridge = vm ? qobject_cast<ReaderWebViewBridge *>(vm->bridgeObject()) : nullptr;
             if (bridge) {
                 // Goes to the section with the picture first: the script takes the first image of
                 // the first rendered document, and that must be this chapter.
                 vm->jumpTo(QStringLiteral("c1.xhtml#s1-1"));
                 s.wait(2000);
                 morvik::runDetached(bridge->runJavaScript(QStringLiteral(
                                         "const c = window.wrenlyReader.rendition.getContents()[0];"
                                         "window.wrenlyReader.postImage(c.document.querySelector('img'));")),
                                     kShotsTag);
                 s.wait(1000);
             }
         }},
        {QStringLiteral("pdf-paged"),
         [](ShotStage &s) { openPdfReader(s, 2); }},
        {QStringLiteral("pdf-cropped"),
         [](ShotStage &s) {
             if (PdfReaderViewModel *vm = openPdfReader(s, 2)) {
                 // openPdfReader has just switched cropping off, so this turns it on from a known
                 // state. The wait leaves time for the page to be drawn again.
                 vm->toggleAutoCrop(true);
                 s.wait(2000);
             }
         }},
        {QStringLiteral("pdf-scroll-night"),
         [](ShotStage &s) {
             if (PdfReaderViewModel *vm = openPdfReader(s, 11)) {
                 // The text is selected and highlighted while the page is still in paged mode. The
                 // skin and the scroll mode change afterwards, so the picture shows a stored
                 // highlight in the new look.
                 selectPdfText(*vm, 11, 40, 60);
                 vm->highlightSelection();
                 vm->updateSkin(QStringLiteral("night"));
                 vm->switchScrollMode(true);
                 s.wait(2500);
             }
         }},
        {QStringLiteral("pdf-selection"),
         [](ShotStage &s) {
             if (PdfReaderViewModel *vm = openPdfReader(s, 3)) {
                 selectPdfText(*vm, 3, 30, 52);
                 s.wait(300);
                 vm->highlightSelection();
                 s.wait(300);
                 // The second drag covers other characters, 0 to 21 against 30 to 52, so the
                 // picture has a stored highlight and a live selection side by side.
                 selectPdfText(*vm, 3, 0, 21);
                 s.wait(1000);
             }
         }},
        {QStringLiteral("pdf-chrome"),
         [](ShotStage &s) {
             if (PdfReaderViewModel *vm = openPdfReader(s, 12)) {
                 vm->setControlsVisible(true);
                 vm->toggleBottomPanel(PdfReaderViewModel::PanelReading);
                 s.wait(800);
             }
         }},
        {QStringLiteral("pdf-search"),
         [](ShotStage &s) {
             if (PdfReaderViewModel *vm = openPdfReader(s, 2)) {
                 QQuickItem *screen = s.find(QStringLiteral("PdfReaderScreen"));
                 // A popup is a QObject but not an item, so stage.find() would not return it; it
                 // is searched for among the screen's children instead.
                 if (QObject *popup = screen ? screen->findChild<QObject *>(QStringLiteral("pdfSearchPopup")) : nullptr) {
                     QMetaObject::invokeMethod(popup, "open");
                 }
                 s.wait(500);
                 vm->searchModel()->search(QStringLiteral("局部性"));
                 s.wait(3000);
             }
         }},
        // Taken before the demo user agrees, by run() itself.
        {QStringLiteral("privacy-consent"), {}},
        {QStringLiteral("login"), stageLoginPage},
        {QStringLiteral("password-reset"), stagePasswordReset},
        {QStringLiteral("update-prompt"), stageUpdatePrompt},
        {QStringLiteral("changelog"), stageChangelog},
        {QStringLiteral("campaign-sheet"), stageCampaignSheet},
        {QStringLiteral("campaign-center"), stageCampaignCenter},
        {QStringLiteral("feedback"), stageFeedback},
        {QStringLiteral("account"), stageAccount},
        {QStringLiteral("account-details"), stageAccountDetails},
        {QStringLiteral("about"), stageAbout},
        // The rest of the about page, in a window as tall as the screen.
        {QStringLiteral("about-follow"), [](ShotStage &s) { aboutScrolledTo(s, QStringLiteral("aboutFollowCard"), 24); }},
        {QStringLiteral("about-end"), [](ShotStage &s) { aboutScrolledTo(s, QStringLiteral("aboutFooter"), 900); }},
        {QStringLiteral("file-dialog"), openFileDialog},
        // After the account shots: the demo reader is signed in.
        {QStringLiteral("mine-tab-signed-in"), openMineTab},
        {QStringLiteral("settings-account"),
         [](ShotStage &s) { openInSettingsCentre(s, DesktopSettingsTab::AccountAndCloud, QStringLiteral("AccountPage.qml")); }},
    });
    return list;
}

// Returns null when no output folder is set, which is how a normal start goes without screenshots.
std::unique_ptr<ShotDirector> ShotDirector::fromEnvironment()
{
    const QString output = qEnvironmentVariable("WRENLY_SHOTS_DIR");
    if (output.isEmpty()) {
        return nullptr;
    }
    auto director = std::make_unique<ShotDirector>();
    QDir().mkpath(output);
    director->m_output = QDir(output);
    // A comma list such as "about,login" limits the run to those names. Unset or empty, it gives
    // an empty list, which run() takes as no limit.
    director->m_only = qEnvironmentVariable("WRENLY_SHOTS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    director->m_library = qEnvironmentVariable("WRENLY_SHOTS_LIBRARY");
    return director;
}

// Runs the whole session as one coroutine and ends the application itself. `services` and `window`
// are references, so they must stay alive until then. Without a library folder no books are
// imported and the stages fall back on the built-in one.
QCoro::Task<> ShotDirector::run(AppServices &services, QQuickWindow &window)
{
    QList<Book> books;
    if (!m_library.isEmpty()) {
        BookRepository repository(services.libraryContext());
        BookImporter importer(repository);
        QDirIterator files(m_library, {QStringLiteral("*.epub"), QStringLiteral("*.pdf")}, QDir::Files);
        QStringList paths;
        while (files.hasNext()) {
            paths.append(files.next());
        }
        // Directory order is not fixed, so the paths are sorted to make the book positions the
        // shots use the same on each run.
        paths.sort();
        for (const QString &path : paths) {
            // A book that fails is logged and left out, and the others still come in. The books
            // after it move up by one position, so an indexed shot may then show a different book.
            try {
                books.append(co_await importer.importBook(path));
            } catch (const std::exception &error) {
                morvik::UnifiedLog::warn(kShotsTag, QStringLiteral("demo book not imported: ") + path + QStringLiteral(": ")
                                                   + QString::fromUtf8(error.what()));
            }
        }
    }
    co_await settle();

    // Lives in this coroutine's frame until the end of the run. The detached tasks of the shots
    // refer to it by reference and depend on that.
    ShotStage stage(services, window, books);
    stage.setLibraryFolder(m_library);
    // A fresh data folder has no consent yet: its page first, then the demo user agrees.
    if (QObject *consent = window.contentItem()->findChild<QObject *>(QStringLiteral("privacyConsentModel"))) {
        // This picture is taken here because the page is gone for good once consent is given. The
        // demo user agrees even when the filter leaves the picture out, as the other shots need
        // the shell behind it.
        if (m_only.isEmpty() || m_only.contains(QStringLiteral("privacy-consent"))) {
            window.grabWindow().save(m_output.filePath(QStringLiteral("privacy-consent.png")));
        }
        QMetaObject::invokeMethod(consent, "agree");
        // The first start's changelog opens once the shell is up.
        co_await settle();
        co_await settle();
        closeViews(window);
    }
    int failures = 0;
    for (const Shot &shot : shots()) {
        // An entry without a stage function is passed over here, as are names missing from a
        // filter that is set.
        if (!shot.stage || (!m_only.isEmpty() && !m_only.contains(shot.name))) {
            continue;
        }
        // The reset starts by closing what the last shot opened, over the home page and in the
        // reader. The pause lets the closing finish before theme and size change under it.
        closeViews(window);
        stage.closeReader();
        co_await settle();
        stage.setDark(false);
        stage.setWindowSize(1280, 820);
        // A narrow shot has replaced the wide shell, and it comes back only after the resize has
        // been processed. Without this pause workspace() could return null and the sidebar would
        // not be reset.
        co_await settle();
        if (auto *model = qobject_cast<DesktopWorkspaceViewModel *>(stage.workspace())) {
            // toggleSidebar() flips the state, so it is called only for a folded sidebar;
            // otherwise it would fold an open one.
            if (model->workspace()->sidebarCollapsed()) {
                model->toggleSidebar();
            }
            model->workspace()->selectSection(DesktopNavSection::Library);
        }
        // The pointer rests in a corner, so no row shows its hover look.
        QCursor::setPos(window.mapToGlobal(QPoint(window.width() - 2, window.height() - 2)));
        // Many stage functions return before their view is up, and others wait in a nested event
        // loop on the way. The two settles after this call give the detached tasks 1400 ms to
        // finish.
        shot.stage(stage);
        co_await settle();
        // Pages slide in over a loaded machine for longer than a sheet takes.
        co_await settle();
        const QString file = m_output.filePath(shot.name + QStringLiteral(".png"));
        // A shot that set its own capture is drawn by that function; otherwise the app's window is
        // grabbed.
        const std::function<QImage()> capture = stage.takeCapture();
        // save() is false for an empty image as well as for a file that cannot be written. The
        // failure is counted and logged, and the run goes on with the next shot.
        if (!(capture ? capture() : window.grabWindow()).save(file)) {
            ++failures;
            morvik::UnifiedLog::error(kShotsTag, QStringLiteral("screenshot not saved: ") + file);
        }
    }
    closeViews(window);
    co_await settle();
    // The exit code reflects pictures that could not be saved from the list. A demo book that was
    // not imported, or a view that did not open, does not change it.
    QCoreApplication::exit(failures == 0 ? 0 : 1);
}

} // namespace wren
