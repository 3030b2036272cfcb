/*
 * Runs a ReaderViewModel against a ReaderScreenRig, whose fakes record page scripts, store writes,
 * visit calls, snack bars and copied text, and checks what each side received. A typical test
 * seeds the fake store, calls openAndLoad, feeds in page events through location, selection or raw
 * JSON posts, moves the rig's clock by hand and compares the records. Seeding has to come before
 * opening, because the view model works from what it got then. Tests that replace a dependency
 * skip openAndLoad: they change a copy of rig.deps(), create the view model, open it and load the
 * page themselves. Calling forget() on the page drops earlier scripts, so later checks see just
 * the step under test.
 */
#include "test_registry.h"

#include "reader_screen_fakes.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>

using namespace wren;
using namespace wren::testing;

namespace {

// Builds a highlight as a past session would have left it. Tests lean on its fixed values: blue is
// the colour a failed restyle must return to, and createdAt must survive reuse. updatedAt stays
// unset, so a value there shows that the view model changed the highlight.
Highlight storedHighlight(const QString &id, const QString &cfiRange, HighlightOrigin origin = HighlightOrigin::manual,
                          int notes = 0)
{
    Highlight highlight;
    highlight.id = id;
    highlight.bookId = QStringLiteral("1700000000000");
    highlight.cfiRange = cfiRange;
    highlight.text = QStringLiteral("一致性哈希");
    highlight.prefix = QStringLiteral("前文");
    highlight.origin = origin;
    highlight.type = HighlightType::wavy;
    highlight.color = HighlightColor::blue;
    highlight.createdAt = QDateTime::fromMSecsSinceEpoch(1'600'000'000'000);
    // Note ids and texts count from 0: notes = 3 gives note-0, note-1 and note-2, with texts 想法0
    // to 想法2. With the default of 0 the list stays empty, which also decides whether a click opens
    // the style bubble or the note panel.
    for (int i = 0; i < notes; ++i) {
        highlight.notes.append(HighlightNote{QStringLiteral("note-%1").arg(i), QStringLiteral("想法%1").arg(i),
                                             highlight.createdAt, std::nullopt});
    }
    return highlight;
}

// Keeps the order of the list, so comparing its result checks both which highlights are there and
// where each one stands.
QStringList ids(const QList<Highlight> &highlights)
{
    QStringList list;
    for (const Highlight &highlight : highlights) {
        list.append(highlight.id);
    }
    return list;
}

// The AI sheet's side of a new conversation: each version goes to the reader
// once the one before is stored.
QCoro::Task<> storeTwoVersions(std::function<QCoro::Task<>(AiThread)> save)
{
    // The thread lives in the coroutine's frame and so survives both waits. save takes it by
    // value, so the message appended later cannot change the version handed over first.
    AiThread thread;
    thread.id = QStringLiteral("ait-1");
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'600'000'000'000);
    // The first version holds one message and the second holds two, so a message count is enough
    // to tell which version was kept.
    thread.messages = {AiMessage{AiRole::assistant, QStringLiteral("答"), at, std::nullopt}};
    co_await save(thread);
    thread.messages.append(AiMessage{AiRole::user, QStringLiteral("问"), at, std::nullopt});
    co_await save(thread);
}

// The messages of the conversation kept on the query anchor of `highlights`; -1 without one.
qsizetype storedMessages(const QList<Highlight> &highlights)
{
    // Takes the first highlight of query origin that has a conversation, and that highlight's
    // first thread. The result -1 differs from 0, which would mean a stored conversation without
    // messages.
    for (const Highlight &highlight : highlights) {
        if (highlight.origin == HighlightOrigin::query && !highlight.aiThreads.isEmpty()) {
            return highlight.aiThreads.first().messages.size();
        }
    }
    return -1;
}

// Presses the action of the newest snack bar, so call it before anything else shows one. QVERIFY
// returns from this helper when it fails, which keeps last() from being called on an empty list.
void pressUndo(morvik::FakeUiHost &ui)
{
    QVERIFY(!ui.snackBars.isEmpty());
    QCOMPARE(ui.snackBars.last().actionLabel, QStringLiteral("撤销"));
    ui.snackBars.last().onAction();
}

} // namespace

// Opening, the watchdog, progress saving and tear-down.
class ReaderOpenTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void openSequenceHandsTheBookOverOnceAndStartsTheVisit()
    {
        ReaderScreenRig rig;
        // The book gets a highlight and a last position before opening, so that both can be
        // followed to the page: the highlight through loadHighlights, the position through
        // finishBookBytes.
        rig.store->book.highlights = {storedHighlight(QStringLiteral("hl-1"), QStringLiteral("epubcfi(/6/4!/4/2,/1:0,/1:5)"))};
        rig.store->book.lastCfi = QStringLiteral("epubcfi(/6/8!/4/2/1:0)");
        rig.openAndLoad();
        QVERIFY(!rig.vm->isLoading());
        QCOMPARE(rig.page->calls(QStringLiteral("beginBookBytes")).size(), 1);
        QVERIFY(rig.page->calls(QStringLiteral("finishBookBytes")).first().contains(QStringLiteral("/6/8!/4/2/1:0")));
        QCOMPARE(rig.page->calls(QStringLiteral("loadHighlights")).size(), 1);
        QCOMPARE(rig.visit->starts, 1);
        QCOMPARE(rig.store->activeBookId, rig.store->book.id);

        // A reload of the page does not hand the book over again.
        rig.page->load();
        // The page's record was not cleared in between, so the count of 1 spans both loads.
        // Compare the retry test below, where the second load does raise it to 2.
        QCOMPARE(rig.page->calls(QStringLiteral("beginBookBytes")).size(), 1);
    }

    void watchdogFiresOnlyWhilePreparing()
    {
        // Preparation takes 25 s here. For these steps to work, kWatchdogMs must be below 25 s, so
        // that it fires first, and at least 15 s, so that the further 10 s reach the moment the
        // page is ready. Keep this range in mind when changing either value.
        ReaderScreenRig slow;
        slow.prepareDelay = std::chrono::seconds(25);
        slow.openAndLoad();
        slow.advance(std::chrono::milliseconds(ReaderViewModel::kWatchdogMs));
        QCOMPARE(slow.vm->errorMessage(), QStringLiteral("打开超时：阅读器初始化未完成，请返回书架重试"));
        QVERIFY(!slow.vm->isLoading());
        // The page that arrives late is released and does not clear the message.
        slow.advance(std::chrono::seconds(10));
        QVERIFY(slow.pageDisposed);
        QVERIFY(!slow.vm->errorMessage().isEmpty());

        ReaderScreenRig quick;
        quick.openAndLoad();
        // The location report is the sign that the book is showing. After it, a whole minute may
        // pass without a timeout message.
        quick.location(QStringLiteral("epubcfi(/6/4!/4/2/1:0)"), 0.1);
        quick.advance(std::chrono::seconds(60));
        QVERIFY(quick.vm->errorMessage().isEmpty());
    }

    // A page that never shows the book (it cannot read the book's files) ends
    // in an error with a retry that carries what the page last reported; the
    // retry loads the page, which gets the book again. A fatal page error
    // ends the same way at once.
    void bookThatDoesNotShowEndsInARetry()
    {
        ReaderScreenRig rig;
        rig.openAndLoad();
        // An error that is not fatal shows nothing by itself. It is kept and turns up in
        // errorDetail once the deadline passes, so the user sees why the book did not appear.
        rig.page->post(R"({"type":"jsError","message":"OEBPS/cover.jpg: invalid distance too far back","fatal":false})");
        // Stopping one millisecond short and then adding it pins the deadline exactly: no message
        // before it, the message on it.
        rig.advance(ReaderPageState::kOpenDeadline - std::chrono::milliseconds(1));
        QVERIFY(rig.vm->errorMessage().isEmpty());
        rig.advance(std::chrono::milliseconds(1));
        QCOMPARE(rig.vm->errorMessage(), QStringLiteral("打开超时：这本书没能显示出来，请重试"));
        QVERIFY(rig.vm->errorDetail().contains(QStringLiteral("invalid distance")));
        QVERIFY(rig.vm->canRetry());

        rig.vm->retry();
        // retry() asks the page to reload, clears the message and goes back to loading. The fake
        // just counts the request, so the load() call below plays the part of the reloaded page
        // reporting in.
        QCOMPARE(rig.page->reloads, 1);
        QVERIFY(rig.vm->isLoading());
        QVERIFY(rig.vm->errorMessage().isEmpty());
        rig.page->load();
        QCOMPARE(rig.page->calls(QStringLiteral("beginBookBytes")).size(), 2);
        // This location completes the second attempt. Waiting out another full deadline then shows
        // that the retry left no timer behind that could still report a timeout.
        rig.location(QStringLiteral("epubcfi(/6/4!/4/2/1:0)"), 0.1);
        rig.advance(ReaderPageState::kOpenDeadline);
        QVERIFY(rig.vm->errorMessage().isEmpty());

        // A fatal error is shown although the book is already on screen, and without the clock
        // moving. It has its own message, and a retry is offered here too.
        rig.page->post(R"({"type":"jsError","message":"open book failed: OEBPS/c1.xhtml too large","fatal":true})");
        QCOMPARE(rig.vm->errorMessage(), QStringLiteral("无法打开这本书：文件已损坏或不是有效的 EPUB"));
        QVERIFY(rig.vm->errorDetail().contains(QStringLiteral("too large")));
        QVERIFY(rig.vm->canRetry());
    }

    void fiveLocationsInOneSecondSaveOnce()
    {
        ReaderScreenRig rig;
        rig.openAndLoad();
        // Locations arrive at 0, 150, 300, 450 and 600 ms, and the loop ends at 750 ms with
        // nothing saved yet. The further second brings one save, which carries the last report: i
        // = 5 gives /6/10. The earlier four positions are not written.
        for (int i = 1; i <= 5; ++i) {
            rig.location(QStringLiteral("epubcfi(/6/%1!/4/2/1:0)").arg(2 * i), 0.1 * i);
            rig.advance(std::chrono::milliseconds(150));
        }
        QVERIFY(rig.store->progressSaves.isEmpty());
        rig.advance(std::chrono::milliseconds(1000));
        QCOMPARE(rig.store->progressSaves.size(), 1);
        QCOMPARE(rig.store->progressSaves.first().first, QStringLiteral("epubcfi(/6/10!/4/2/1:0)"));
    }

    void completionFromNinetyNinePercent_data()
    {
        // The rows sit on both sides of the limit. 0.989 would become 99 if it were rounded to a
        // whole percent, so the row with 0 completions demands that the raw fraction is compared.
        QTest::addColumn<double>("percentage");
        QTest::addColumn<int>("completions");
        QTest::newRow("0.99 completes") << 0.99 << 1;
        QTest::newRow("0.989 does not") << 0.989 << 0;
        QTest::newRow("the end") << 1.0 << 1;
    }

    void completionFromNinetyNinePercent()
    {
        QFETCH(double, percentage);
        QFETCH(int, completions);
        ReaderScreenRig rig;
        rig.openAndLoad();
        rig.location(QStringLiteral("epubcfi(/6/40!/4/2/1:0)"), percentage);
        rig.advance(std::chrono::seconds(1));
        QCOMPARE(rig.store->completions, completions);
    }

    void disposingDuringPreparationLeavesNothingBehind()
    {
        ReaderScreenRig rig;
        // With a delay of 5 s, the reset below destroys the view model while the page is still
        // being made. The clock then runs for 30 s, so the page does arrive after its owner has
        // gone.
        rig.prepareDelay = std::chrono::seconds(5);
        rig.openAndLoad();
        rig.vm.reset();
        // The page made after the screen went away is released, and no timer of the screen fires.
        rig.advance(std::chrono::seconds(30));
        QVERIFY(rig.pageDisposed);
        // A timer still active here would belong to a view model that no longer exists, and its
        // callback would run on freed memory.
        QCOMPARE(rig.clock.activeTimerCount(), 0);
    }

    void closingWithAPendingSaveWritesIt()
    {
        ReaderScreenRig rig;
        rig.openAndLoad();
        rig.location(QStringLiteral("epubcfi(/6/12!/4/2/1:0)"), 0.42);
        // The clock does not move between the location and the reset, so the delayed save cannot
        // have run. The one save must come from tear-down itself, which also closes the session
        // once and releases the page.
        rig.vm.reset();
        QCOMPARE(rig.store->progressSaves.size(), 1);
        QCOMPARE(rig.store->progressSaves.first().second, 0.42);
        QCOMPARE(rig.sessionCloses, 1);
        QVERIFY(rig.pageDisposed);
    }

    void backWithALayerOpenKeepsTheVisit()
    {
        ReaderScreenRig rig;
        rig.openAndLoad();
        rig.location(QStringLiteral("epubcfi(/6/12!/4/2/1:0)"), 0.42);
        // The selection is the open layer. The first back() takes only that away: no close
        // request, no session end and no early write of the pending progress. The second back()
        // ends the visit, writes the progress and clears the active book.
        rig.selection(QStringLiteral("副本"), QStringLiteral("epubcfi(/6/12!/4/2,/1:0,/1:2)"));
        QSignalSpy closed(rig.vm.get(), &ReaderViewModel::closeRequested);

        rig.vm->back();
        QVERIFY(!rig.vm->hasSelection());
        QCOMPARE(closed.size(), 0);
        QCOMPARE(rig.sessionCloses, 0);
        QVERIFY(rig.store->progressSaves.isEmpty());

        rig.vm->back();
        QCOMPARE(closed.size(), 1);
        QCOMPARE(rig.sessionCloses, 1);
        QCOMPARE(rig.store->progressSaves.size(), 1);
        QCOMPARE(rig.store->activeBookId, std::nullopt);
    }

    void windowBlurSavesAndCheckpoints()
    {
        ReaderScreenRig rig;
        std::function<void()> flush;
        ReaderScreenDeps deps = rig.deps();
        // The hooks are caught in a local variable so that the test can play a window losing
        // focus. They have to be set before open(), which is why the view model is made by hand
        // here.
        deps.registerBlurFlush = [&](const void *, std::function<void()> callback) { flush = std::move(callback); };
        deps.unregisterBlurFlush = [&](const void *) { flush = nullptr; };
        rig.vm = std::make_unique<ReaderViewModel>();
        rig.vm->open(deps, rig.store->book.id);
        rig.page->load();
        rig.location(QStringLiteral("epubcfi(/6/14!/4/2/1:0)"), 0.5);
        QVERIFY(flush);
        // No time has passed since the location, so the single save comes from the blur callback
        // and not from the save timer. The same callback also makes one checkpoint of the visit.
        flush();
        QCOMPARE(rig.store->progressSaves.size(), 1);
        QCOMPARE(rig.visit->checkpoints, 1);
        rig.vm.reset();
        // Tear-down has to unregister the callback. If the host kept it, the next blur would call
        // into a destroyed view model.
        QVERIFY(!flush);
    }

    // The window follows the skin while the book is open; on close the progress
    // is saved before the cloud copy is asked to catch up.
    void windowAndSyncFollowTheVisit()
    {
        ReaderScreenRig rig;
        // Brightness, restore and push events share one list, so the final comparison checks their
        // order across the different hooks as well as their number.
        QStringList events;
        std::function<void(const Book &)> offer;
        ReaderScreenDeps deps = rig.deps();
        deps.applyBrightness = [&](bool dark) { events.append(dark ? QStringLiteral("dark") : QStringLiteral("light")); };
        deps.restoreBrightness = [&] { events.append(QStringLiteral("restore")); };
        // The watch hook returns the function that ends the watch. Here it empties offer, so the
        // last check of the test shows that tear-down really called it.
        deps.watchRemoteBooks = [&](std::function<void(const Book &)> callback) -> std::function<void()> {
            offer = std::move(callback);
            return [&] { offer = nullptr; };
        };
        // The number of saves is read when the hook runs, not when it is set. "push after 1 save"
        // can therefore appear only if the progress was written first; the reverse order would
        // give 0.
        deps.afterClose = [&] { events.append(QStringLiteral("push after %1 save").arg(rig.store->progressSaves.size())); };
        rig.vm = std::make_unique<ReaderViewModel>();
        rig.vm->open(deps, rig.store->book.id);
        rig.page->load();
        rig.location(QStringLiteral("epubcfi(/6/14!/4/2/1:0)"), 0.5);
        // Opening plus two skin changes leave one dark and one light entry, so a skin change does
        // not always reach the window.
        rig.vm->setSkin(QStringLiteral("day"));
        rig.vm->setSkin(QStringLiteral("rice"));
        QVERIFY(offer);
        rig.vm.reset();
        QCOMPARE(events, (QStringList{"dark", "light", "restore", "push after 1 save"}));
        QVERIFY(!offer);
    }

    void remoteProgressIsOfferedOnlyWhenItIsElsewhere_data()
    {
        QTest::addColumn<QString>("bookId");
        QTest::addColumn<QString>("cfi");
        QTest::addColumn<double>("percentage");
        QTest::addColumn<bool>("offered");
        const QString here = QStringLiteral("epubcfi(/6/14!/4/2/1:0)");
        const QString there = QStringLiteral("epubcfi(/6/30!/4/2/1:0)");
        // Direction does not matter: 0.8 and 0.2 are both offered to a reader at 0.5. The refused
        // rows break one condition each. "same place" is refused although its percentage is 0.8,
        // and 0.504 is refused although its position differs, since it is only 0.004 away.
        QTest::newRow("further on") << "1700000000000" << there << 0.8 << true;
        QTest::newRow("further back") << "1700000000000" << there << 0.2 << true;
        QTest::newRow("another book") << "1700000000001" << there << 0.8 << false;
        QTest::newRow("same place") << "1700000000000" << here << 0.8 << false;
        QTest::newRow("no place") << "1700000000000" << QString() << 0.8 << false;
        QTest::newRow("under half a percent away") << "1700000000000" << there << 0.504 << false;
    }
    void remoteProgressIsOfferedOnlyWhenItIsElsewhere()
    {
        QFETCH(QString, bookId);
        QFETCH(QString, cfi);
        QFETCH(double, percentage);
        QFETCH(bool, offered);
        ReaderScreenRig rig;
        std::function<void(const Book &)> offer;
        ReaderScreenDeps deps = rig.deps();
        // The returned function does nothing because this test does not look at how the watch
        // ends. It still has to be there, as the hook's type asks for one.
        deps.watchRemoteBooks = [&](std::function<void(const Book &)> callback) -> std::function<void()> {
            offer = std::move(callback);
            return [] {};
        };
        rig.vm = std::make_unique<ReaderViewModel>();
        rig.vm->open(deps, rig.store->book.id);
        rig.page->load();
        rig.location(QStringLiteral("epubcfi(/6/14!/4/2/1:0)"), 0.5);
        Book remote = rig.store->book;
        remote.id = bookId;
        // The table uses an empty string for "no place", while the book uses an unset optional, so
        // one is turned into the other here.
        remote.lastCfi = cfi.isEmpty() ? std::nullopt : std::optional<QString>(cfi);
        remote.lastPercentage = percentage;
        // Plays the arrival of a remote copy. It starts as a copy of the local book with three
        // fields changed, so id, position and percentage alone decide whether it is offered.
        offer(remote);
        QCOMPARE(!rig.vm->remoteProgressLabel().isEmpty(), offered);
        if (offered) {
            rig.page->forget();
            // Jumping uses the offer up: the label goes away and the remote position is sent to
            // the page. The record was cleared just before, so the position found in the scripts
            // comes from this jump.
            rig.vm->jumpToRemoteProgress();
            QVERIFY(rig.vm->remoteProgressLabel().isEmpty());
            QVERIFY(rig.page->scripts.join(QLatin1Char('\n')).contains(cfi));
        }
    }
};

// Highlights: creation, reuse by range, restyling, deletion with undo, anchors, failures.
class ReaderHighlightTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freshSelectionBecomesAManualHighlightInTheLastStyle()
    {
        ReaderScreenRig rig;
        // The style is set in the store before opening, because the new highlight must pick it up
        // from there. Marker and green differ from what storedHighlight gives.
        rig.store->lastStyle = {HighlightType::marker, HighlightColor::green};
        rig.openAndLoad();
        // The chapter title of the new highlight comes from the latest location report, since the
        // selection itself carries none here.
        rig.location(QStringLiteral("epubcfi(/6/12!/4/2/1:0)"), 0.3, QStringLiteral("第三章 复制"));
        rig.selection(QStringLiteral("副本一致性"), QStringLiteral("epubcfi(/6/12!/4/2,/1:0,/1:5)"));
        QVERIFY(rig.vm->hasSelection());
        rig.page->forget();

        // The checks follow directly, with no clock step or event loop in between. With this fake
        // store the whole chain of list, page and store is done by the time the call returns.
        rig.vm->tapHighlightAction();
        QVERIFY(!rig.vm->hasSelection());
        QCOMPARE(rig.vm->highlights().size(), 1);
        const Highlight made = rig.vm->highlights().first();
        QCOMPARE(made.type, HighlightType::marker);
        QCOMPARE(made.color, HighlightColor::green);
        QCOMPARE(made.chapterTitle, QStringLiteral("第三章 复制"));
        QCOMPARE(made.origin, HighlightOrigin::manual);
        // List, then page, then store.
        QCOMPARE(rig.page->calls(QStringLiteral("clearSelection")).size(), 1);
        QCOMPARE(rig.page->calls(QStringLiteral("addHighlight")).size(), 1);
        QCOMPARE(ids(rig.store->book.highlights), QStringList{made.id});
        QCOMPARE(rig.store->activities, QStringList{QStringLiteral("highlight:") + made.id});
    }

    void reuseByRangeGetsANewIdAndKeepsItsPlace()
    {
        ReaderScreenRig rig;
        const QString range = QStringLiteral("epubcfi(/6/12!/4/2,/1:0,/1:5)");
        Highlight old = storedHighlight(QStringLiteral("hl-old"), range, HighlightOrigin::query, 1);
        // The reused highlight is placed second on purpose. If reuse moved it to the head, index 1
        // would hold hl-new and the checks below would fail.
        rig.store->book.highlights = {storedHighlight(QStringLiteral("hl-new"), QStringLiteral("epubcfi(/6/2!/4/2,/1:0,/1:1)")),
                                      old};
        rig.openAndLoad();
        rig.selection(QStringLiteral("一致性哈希"), range);
        // The selection covers the stored range exactly, so no second highlight is made. The old
        // one gives its notes, creation date and prefix to a version with a new id, and its origin
        // changes from query to manual. No activity is logged, because nothing was added to the
        // book.
        QVERIFY(QCoro::waitFor(rig.vm->applyHighlightFromSelection(HighlightType::straight, HighlightColor::yellow, false)));

        const Highlight reused = rig.vm->highlights().at(1);
        QVERIFY(reused.id != old.id);
        QVERIFY(reused.id.startsWith(QStringLiteral("hl-")));
        QCOMPARE(reused.notes, old.notes);
        QCOMPARE(reused.createdAt, old.createdAt);
        QCOMPARE(reused.prefix, old.prefix);
        QCOMPARE(reused.origin, HighlightOrigin::manual);
        QVERIFY(reused.updatedAt.has_value());
        QVERIFY(rig.store->activities.isEmpty());
        // The old drawing goes, the new one replaces it.
        QCOMPARE(rig.page->calls(QStringLiteral("removeHighlight")).size(), 1);
    }

    void restyleOfAClickedHighlightKeepsItsIdAndTheBubble()
    {
        ReaderScreenRig rig;
        rig.store->book.highlights = {storedHighlight(QStringLiteral("hl-1"), QStringLiteral("epubcfi(/6/4!/4/2,/1:0,/1:5)"))};
        rig.openAndLoad();
        // This highlight has no notes, so the click opens the style bubble. A click on one with
        // notes opens the note panel, as the last notes test shows.
        rig.page->post("{\"type\":\"highlightClicked\",\"id\":\"hl-1\",\"cfiRange\":\"epubcfi(/6/4!/4/2,/1:0,/1:5)\",\"rect\":{\"left\":10,\"top\":50,\"width\":80,\"height\":20}}");
        QVERIFY(rig.vm->hasSelection());
        QCOMPARE(rig.vm->selection()->menuMode, SelectionMenuMode::highlightStyle);
        QVERIFY(!rig.vm->selection()->startVisible);
        rig.page->forget();

        // Restyling from the bubble edits the highlight in place. Unlike reuse from a fresh
        // selection, it keeps the id, the bubble stays open for another choice, and the page is
        // not told to clear its selection.
        rig.vm->applyHighlight(int(HighlightType::wavy), int(HighlightColor::purple), false);
        QCOMPARE(rig.vm->highlights().first().id, QStringLiteral("hl-1"));
        QCOMPARE(rig.vm->highlights().first().color, HighlightColor::purple);
        QVERIFY(rig.vm->hasSelection());
        QCOMPARE(rig.vm->selection()->menuMode, SelectionMenuMode::highlightStyle);
        QVERIFY(rig.page->calls(QStringLiteral("clearSelection")).isEmpty());
    }

    void deleteWithUndoPutsItBackAtTheHead()
    {
        ReaderScreenRig rig;
        // The highlight to delete sits in the middle, so its old place and the head can be told
        // apart: undo must give b, a, c and not a, b, c. Its one note is what makes the snack bar
        // mention the thoughts as well.
        rig.store->book.highlights = {storedHighlight(QStringLiteral("hl-a"), QStringLiteral("a")),
                                      storedHighlight(QStringLiteral("hl-b"), QStringLiteral("b"), HighlightOrigin::manual, 1),
                                      storedHighlight(QStringLiteral("hl-c"), QStringLiteral("c"))};
        rig.openAndLoad();
        rig.vm->deleteHighlightById(QStringLiteral("hl-b"));
        QCOMPARE(ids(rig.vm->highlights()), (QStringList{QStringLiteral("hl-a"), QStringLiteral("hl-c")}));
        QCOMPARE(rig.ui.snackBars.last().text, QStringLiteral("已删除划线及想法"));
        pressUndo(rig.ui);
        QCOMPARE(ids(rig.vm->highlights()),
                 (QStringList{QStringLiteral("hl-b"), QStringLiteral("hl-a"), QStringLiteral("hl-c")}));
        QVERIFY(ids(rig.store->book.highlights).contains(QStringLiteral("hl-b")));
    }

    void anchorsAreFoundAgain()
    {
        ReaderScreenRig rig;
        rig.openAndLoad();
        rig.selection(QStringLiteral("共识算法"), QStringLiteral("epubcfi(/6/8!/4/2,/1:0,/1:4)"));
        // A copy, so that both calls below get the same data even if the first one changes the
        // current selection.
        const SelectionData selection = *rig.vm->selection();
        const QString first = QCoro::waitFor(rig.vm->ensureQueryAnchor(selection));
        const QString second = QCoro::waitFor(rig.vm->ensureQueryAnchor(selection));
        QCOMPARE(second, first);
        QCOMPARE(rig.vm->highlights().first().origin, HighlightOrigin::query);

        const QString chapter = QCoro::waitFor(rig.vm->ensureChapterAnchor(QStringLiteral("epubcfi(/6/8!)"), QStringLiteral("第四章")));
        // The second call passes no title and still gets the first id, so the position identifies
        // a chapter anchor, not its title. The count of 2 below is one query anchor and one
        // chapter anchor.
        QCOMPARE(QCoro::waitFor(rig.vm->ensureChapterAnchor(QStringLiteral("epubcfi(/6/8!)"), QString())), chapter);
        QCOMPARE(rig.vm->highlights().size(), 2);
    }

    void aFailingStoreTakesTheChangeBackAndSaysSo()
    {
        ReaderScreenRig rig;
        rig.store->book.highlights = {storedHighlight(QStringLiteral("hl-1"), QStringLiteral("a"))};
        rig.openAndLoad();
        // Switched on after opening, so the book loads normally and only later writes fail. From
        // here on, each change has to be undone in the list when its write fails.
        rig.store->failWrites = true;

        // A new highlight.
        rig.selection(QStringLiteral("租约"), QStringLiteral("epubcfi(/6/8!/4/2,/1:0,/1:2)"));
        rig.vm->tapHighlightAction();
        QCOMPARE(ids(rig.vm->highlights()), QStringList{QStringLiteral("hl-1")});
        QVERIFY(rig.ui.snackBars.last().text.contains(QStringLiteral("失败")));
        // The new highlight had already been drawn when the write failed. Without this call the
        // page would keep showing a mark that is in neither the list nor the store.
        QCOMPARE(rig.page->calls(QStringLiteral("removeHighlight")).size(), 1);

        // A restyle.
        rig.vm->updateStyleOf(QStringLiteral("hl-1"), int(HighlightType::marker), int(HighlightColor::red));
        // Blue is the colour storedHighlight gave it, so the red from the failed restyle is gone
        // again.
        QCOMPARE(rig.vm->highlights().first().color, HighlightColor::blue);

        // A deletion: the highlight stays and no undo is offered.
        const int snacks = int(rig.ui.snackBars.size());
        rig.vm->deleteHighlightById(QStringLiteral("hl-1"));
        QCOMPARE(ids(rig.vm->highlights()), QStringList{QStringLiteral("hl-1")});
        QCOMPARE(rig.ui.snackBars.size(), snacks + 1);
        QVERIFY(rig.ui.snackBars.last().actionLabel.isEmpty());

        // A bookmark.
        rig.location(QStringLiteral("epubcfi(/6/8!/4/2/1:0)"), 0.2);
        rig.vm->toggleBookmark();
        QVERIFY(rig.vm->bookmarks().isEmpty());
        QVERIFY(!rig.vm->isCurrentBookmarked());
    }

    // The first version of a new conversation waits for its anchor to be
    // written; the second must be the one kept, on screen and in the store.
    void aNewConversationKeepsItsNewestVersion()
    {
        ReaderScreenRig rig;
        wrenly::testing::HeldGate writes;
        ReaderScreenDeps deps = rig.deps();
        // Wraps the rig's store so that a write can be stopped at the gate and let go later. The
        // checks still read rig.store, where the writes end up.
        deps.store = std::make_shared<HeldReaderBookStore>(writes, rig.store);
        // In place of the AI sheet, the save callback goes straight to storeTwoVersions. The
        // request and the third callback are not needed for that.
        deps.companions.openQuery = [](ReaderQueryRequest, std::function<QCoro::Task<>(AiThread)> save,
                                       std::function<void(QString)>) { return storeTwoVersions(std::move(save)); };
        rig.vm = std::make_unique<ReaderViewModel>();
        rig.vm->open(std::move(deps), rig.store->book.id);
        rig.page->load();
        rig.selection(QStringLiteral("一致性哈希"), QStringLiteral("epubcfi(/6/8!/4/2,/1:0,/1:5)"));
        // Armed only now, so that writes made while opening are not held. It must come before
        // querySelection(), whose anchor write is the one to catch.
        writes.arm();
        rig.vm->querySelection();
        // Waits until a write is really held at the gate. Releasing earlier would let it pass
        // straight through, and the overlap this test is about would not happen.
        QTRY_VERIFY(writes.reached());
        writes.release();
        QTRY_COMPARE(storedMessages(rig.store->book.highlights), 2);
        // Lets work that is due at the current time run, then counts again. An older version
        // written late would bring the stored count back from 2 to 1.
        rig.advance(std::chrono::milliseconds(0));
        QCOMPARE(storedMessages(rig.store->book.highlights), 2);
        QCOMPARE(storedMessages(rig.vm->highlights()), 2);
    }

    void handlesDriveThePageDragCalls()
    {
        ReaderScreenRig rig;
        rig.openAndLoad();
        rig.page->forget();
        rig.vm->handleDragStart(QStringLiteral("end"));
        rig.vm->handleDragUpdate(120.5, 300);
        rig.vm->handleDragEnd(130, 310.25);
        rig.vm->handleDragCancel();
        // The full list is compared, so an extra or missing script fails as well. Fractions must
        // be kept and whole numbers written without a decimal point: 120.5 stays 120.5 and 300
        // does not become 300.0.
        QCOMPARE(rig.page->scripts, (QStringList{QStringLiteral("window.startHandleDrag(\"end\");"),
                                                 QStringLiteral("window.updateHandleDrag(120.5, 300);"),
                                                 QStringLiteral("window.endHandleDrag(130, 310.25);"),
                                                 QStringLiteral("window.cancelHandleDrag();")}));
    }
};

// Notes, chapter thoughts, bookmarks and copying.
class ReaderNotesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noteOnAFreshSelectionMakesAHighlightWithTheNote()
    {
        ReaderScreenRig rig;
        rig.openAndLoad();
        rig.selection(QStringLiteral("向量时钟"), QStringLiteral("epubcfi(/6/8!/4/2,/1:0,/1:4)"));
        // The sheet's answer is set up in advance, because the sheet opens inside
        // writeNoteOnSelection(). The blanks around the text must be trimmed before it is stored.
        rig.ui.answer(QStringLiteral("NoteInputSheet"), QVariant(QStringLiteral("  要再读一遍  ")));
        rig.vm->writeNoteOnSelection();
        QCOMPARE(rig.vm->highlights().size(), 1);
        QCOMPARE(rig.vm->highlights().first().notes.size(), 1);
        QCOMPARE(rig.vm->highlights().first().notes.first().content, QStringLiteral("要再读一遍"));
        QCOMPARE(rig.ui.snackBars.last().text, QStringLiteral("已保存想法"));
        // A new highlight alone logs one activity, as the fresh selection test shows, so the note
        // accounts for the second.
        QCOMPARE(rig.store->activities.size(), 2);
    }

    void deletingTheSecondNoteAndUndoRestoresItsPlace()
    {
        ReaderScreenRig rig;
        rig.store->book.highlights = {storedHighlight(QStringLiteral("hl-1"), QStringLiteral("a"), HighlightOrigin::manual, 3)};
        rig.openAndLoad();
        // With note-0, note-1 and note-2, this removes the middle one. Undo must put it back at
        // index 1; at either end it would fail the check. A whole highlight, by contrast, returns
        // to the head of its list.
        rig.vm->deleteNote(QStringLiteral("hl-1"), QStringLiteral("note-1"));
        QCOMPARE(rig.vm->highlights().first().notes.size(), 2);
        QCOMPARE(rig.ui.snackBars.last().text, QStringLiteral("已删除想法（原文划线保留）"));
        pressUndo(rig.ui);
        QCOMPARE(rig.vm->highlights().first().notes.at(1).id, QStringLiteral("note-1"));
        QCOMPARE(rig.store->book.highlights.first().notes.size(), 3);
    }

    void deletingTheOnlyNoteOfAChapterThoughtDeletesIt()
    {
        ReaderScreenRig rig;
        rig.store->book.highlights = {storedHighlight(QStringLiteral("hl-a"), QStringLiteral("a")),
                                      storedHighlight(QStringLiteral("hl-ch"), QStringLiteral("epubcfi(/6/8!)"), HighlightOrigin::chapter, 1)};
        rig.openAndLoad();
        // Ordinary highlights outlive their last note, but a chapter thought is removed together
        // with it. The snack bar text differs for this case, and undo brings back the highlight
        // with its note, at the head of the list.
        rig.vm->deleteNote(QStringLiteral("hl-ch"), QStringLiteral("note-0"));
        QCOMPARE(ids(rig.vm->highlights()), QStringList{QStringLiteral("hl-a")});
        QCOMPARE(rig.ui.snackBars.last().text, QStringLiteral("已删除本章想法"));
        pressUndo(rig.ui);
        QCOMPARE(ids(rig.vm->highlights()), (QStringList{QStringLiteral("hl-ch"), QStringLiteral("hl-a")}));
        QCOMPARE(rig.vm->highlights().first().notes.size(), 1);
    }

    void chapterNoteTapGoesToTheExistingAnchor()
    {
        ReaderScreenRig rig;
        rig.store->book.highlights = {storedHighlight(QStringLiteral("hl-ch"), QStringLiteral("epubcfi(/6/8!)"), HighlightOrigin::chapter)};
        rig.openAndLoad();
        rig.ui.answer(QStringLiteral("NoteInputSheet"), QVariant(QStringLiteral("本章讲租约")));
        // The stored anchor has the tapped position but no note, so the tap asks for one and adds
        // it there. The count of one highlight shows that no second anchor was made.
        rig.page->post("{\"type\":\"chapterNoteTap\",\"cfi\":\"epubcfi(/6/8!)\",\"chapterTitle\":\"第四章\"}");
        QCOMPARE(rig.vm->highlights().size(), 1);
        QCOMPARE(rig.vm->highlights().first().notes.size(), 1);

        // With a note, the tap opens the panel instead.
        rig.page->post("{\"type\":\"chapterNoteTap\",\"cfi\":\"epubcfi(/6/8!)\",\"chapterTitle\":\"第四章\"}");
        QCOMPARE(rig.vm->notePanelHighlightId(), QStringLiteral("hl-ch"));
    }

    void editingToTheSameTextOrBlanksChangesNothing_data()
    {
        QTest::addColumn<QString>("answer");
        // 想法0 is the text storedHighlight gives note-0, so this row answers with the unchanged
        // text. The other row is empty once trimmed.
        QTest::newRow("same") << QStringLiteral("想法0");
        QTest::newRow("blanks") << QStringLiteral("   ");
    }

    void editingToTheSameTextOrBlanksChangesNothing()
    {
        QFETCH(QString, answer);
        ReaderScreenRig rig;
        rig.store->book.highlights = {storedHighlight(QStringLiteral("hl-1"), QStringLiteral("a"), HighlightOrigin::manual, 1)};
        rig.openAndLoad();
        // Opening sends scripts of its own. Clearing them lets the check below demand that the
        // edit sent nothing.
        rig.page->forget();
        rig.ui.answer(QStringLiteral("NoteInputSheet"), QVariant(answer));
        rig.vm->editNoteFromPanel(QStringLiteral("hl-1"), QStringLiteral("note-0"));
        QVERIFY(!rig.vm->highlights().first().updatedAt);
        QVERIFY(rig.page->scripts.isEmpty());
    }

    void bookmarkToggles()
    {
        ReaderScreenRig rig;
        rig.openAndLoad();
        // The location carries no chapter title, so the bookmark has to fall back on 当前页. The
        // second toggle happens at the same location and therefore removes the bookmark instead of
        // adding another.
        rig.location(QStringLiteral("epubcfi(/6/8!/4/2/1:0)"), 0.2, QString());
        rig.vm->toggleBookmark();
        QVERIFY(rig.vm->isCurrentBookmarked());
        QCOMPARE(rig.vm->bookmarks().first().chapterTitle, QStringLiteral("当前页"));
        QCOMPARE(rig.store->book.bookmarks.size(), 1);
        QCOMPARE(rig.ui.snackBars.last().text, QStringLiteral("已添加书签"));
        rig.vm->toggleBookmark();
        QVERIFY(!rig.vm->isCurrentBookmarked());
        QVERIFY(rig.store->book.bookmarks.isEmpty());
        QCOMPARE(rig.ui.snackBars.last().text, QStringLiteral("已移除书签"));
    }

    void copyDismissesTheSelection()
    {
        ReaderScreenRig rig;
        rig.openAndLoad();
        rig.selection(QStringLiteral("幂等"), QStringLiteral("epubcfi(/6/8!/4/2,/1:0,/1:2)"));
        rig.vm->copySelection();
        QCOMPARE(rig.copied, QStringList{QStringLiteral("幂等")});
        QVERIFY(!rig.vm->hasSelection());
        QCOMPARE(rig.ui.snackBars.last().text, QStringLiteral("已复制到剪贴板"));
    }

    void markdownExportIsCopiedOnlyFromItsDialog()
    {
        ReaderScreenRig unmarked;
        unmarked.openAndLoad();
        unmarked.vm->exportHighlights();
        // A book without highlights has nothing to export, so not even the dialog opens.
        QVERIFY(unmarked.ui.shown.isEmpty());

        ReaderScreenRig rig;
        rig.store->book.highlights = {storedHighlight(QStringLiteral("hl-1"), QStringLiteral("a"), HighlightOrigin::manual, 1)};
        rig.openAndLoad();
        // An unset answer is a dialog closed without agreeing. The text was shown but must not
        // reach the clipboard.
        rig.ui.answer(QStringLiteral("DesktopModalFrame"), std::nullopt);
        rig.vm->exportHighlights();
        QCOMPARE(rig.ui.shownKinds(), QStringList{QStringLiteral("DesktopModalFrame")});
        // The text sits two levels down: the frame's properties hold a map for the page inside it,
        // and that map holds the text.
        const QString shown = rig.ui.shown.last().properties.value(QStringLiteral("pageProperties")).toMap()
                                  .value(QStringLiteral("text")).toString();
        QVERIFY(shown.startsWith(QStringLiteral("# 《深入理解分布式系统》读书笔记\n")));
        QVERIFY(shown.contains(QStringLiteral("> 一致性哈希\n\n💡 **想法**：想法0\n")));
        QVERIFY(rig.copied.isEmpty());

        rig.ui.answer(QStringLiteral("DesktopModalFrame"), QVariant(true));
        rig.vm->exportHighlights();
        // The copied text must equal the one shown in the first dialog, so what the user sees is
        // what is copied.
        QCOMPARE(rig.copied, QStringList{shown});
        QCOMPARE(rig.ui.snackBars.last().text, QStringLiteral("已复制 Markdown 笔记到剪贴板"));
    }

    // The note panel's card carries the thoughts and the first date; the contents list's, the passage as last edited.
    void quoteCardsOfAStoredHighlight()
    {
        ReaderScreenRig rig;
        Highlight stored = storedHighlight(QStringLiteral("hl-1"), QStringLiteral("a"), HighlightOrigin::manual, 2);
        // An edit date three days after creation makes it visible which of the two dates a card
        // uses. If they were equal, a mix-up would pass unnoticed.
        stored.updatedAt = stored.createdAt.addDays(3);
        rig.store->book.highlights = {stored};
        QList<ReaderQuoteRequest> cards;
        ReaderScreenDeps deps = rig.deps();
        deps.companions.shareQuote = [&](ReaderQuoteRequest request) { cards.append(request); };
        rig.vm = std::make_unique<ReaderViewModel>();
        rig.vm->open(deps, rig.store->book.id);
        rig.page->load();
        QVERIFY(rig.vm->quoteAvailable());

        rig.vm->shareHighlight(QStringLiteral("hl-1"));
        // Both calls share the same highlight, and cards keeps the call order: index 0 is the
        // panel's card, index 1 the one from the contents list.
        rig.vm->shareHighlightFromContents(QStringLiteral("hl-1"));
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards[0].text, stored.text);
        QCOMPARE(cards[0].time, stored.createdAt);
        QCOMPARE(cards[0].thoughts, (QStringList{QStringLiteral("想法0"), QStringLiteral("想法1")}));
        QCOMPARE(cards[1].time, *stored.updatedAt);
        QVERIFY(cards[1].thoughts.isEmpty());
        QCOMPARE(cards[1].bookTitle, QStringLiteral("深入理解分布式系统"));
        QCOMPARE(cards[1].author, QStringLiteral("林远"));
    }

    void notePanelClosesAfterItsAnimation()
    {
        ReaderScreenRig rig;
        rig.store->book.highlights = {storedHighlight(QStringLiteral("hl-1"), QStringLiteral("a"), HighlightOrigin::manual, 1)};
        rig.openAndLoad();
        rig.page->post("{\"type\":\"highlightClicked\",\"id\":\"hl-1\",\"cfiRange\":\"a\"}");
        QCOMPARE(rig.vm->notePanelHighlightId(), QStringLiteral("hl-1"));
        // Closing has two stages. notePanelClosing turns true at once, so the view can animate,
        // and the highlight id is gone once kPanelCloseMs have passed.
        rig.vm->closeNotePanel();
        QVERIFY(rig.vm->notePanelClosing());
        rig.advance(std::chrono::milliseconds(ReaderViewModel::kPanelCloseMs));
        QCOMPARE(rig.vm->notePanelHighlightId(), std::nullopt);
    }
};

// Layout state, keys, Esc, jumps and search.
class ReaderLayoutTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void escapeClosesOneThingAtATime()
    {
        ReaderScreenRig rig;
        rig.openAndLoad();
        QSignalSpy closed(rig.vm.get(), &ReaderViewModel::closeRequested);
        // Several layers are opened so that Esc has to choose. The order it must keep is link
        // preview, selection, controls, focus mode, contents panel and last the reader itself.
        rig.vm->toggleContentsPanel();
        rig.vm->toggleFocusMode();
        rig.vm->toggleControls();
        rig.vm->settingsTap();
        rig.page->post("{\"type\":\"linkPreview\",\"target\":\"notes.xhtml#n1\",\"title\":\"注1\",\"html\":\"<p>x</p>\"}");
        // The selection is made after the link preview, yet the preview closes first. The order
        // follows the kind of layer, not the time it was opened.
        rig.selection(QStringLiteral("分区"), QStringLiteral("epubcfi(/6/8!/4/2,/1:0,/1:2)"));

        rig.vm->escape();
        QVERIFY(!rig.vm->linkPreview());
        rig.vm->escape();
        QVERIFY(!rig.vm->hasSelection());
        rig.vm->escape();
        QVERIFY(!rig.vm->controlsVisible());
        // The expanded panel comes back with the chrome.
        QCOMPARE(rig.vm->bottomPanelMode(), int(ReaderViewModel::BottomPanelMode::typography));
        rig.vm->escape();
        QVERIFY(!rig.vm->focusMode());
        QVERIFY(!rig.vm->contentsPanelOpen());
        // Leaving focus mode does not bring the contents panel back, so it is opened again to give
        // the next Esc something to close. The close request must still not have been sent at that
        // point.
        rig.vm->toggleContentsPanel();
        rig.vm->escape();
        QVERIFY(!rig.vm->contentsPanelOpen());
        QCOMPARE(closed.size(), 0);
        rig.vm->escape();
        QCOMPARE(closed.size(), 1);
    }

    void tappedPictureIsShownUntilEscape_data()
    {
        QImage picture(4, 3, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        // The buffer writes into png, so the picture has to be saved before its bytes are turned
        // into base64 for the first row.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        QTest::addColumn<QString>("dataUrl");
        QTest::addColumn<bool>("shown");
        QTest::newRow("png") << QString::fromLatin1("data:image/png;base64," + png.toBase64()) << true;
        // These rows fail at different stages: a payload that is not base64, a payload that does
        // not load as a picture, and an address with no payload at all. In each case no viewer may
        // open.
        QTest::newRow("broken base64") << QStringLiteral("data:image/png;base64,@@@@") << false;
        QTest::newRow("not a picture") << QStringLiteral("data:image/png;base64,aGVsbG8=") << false;
        QTest::newRow("no payload") << QStringLiteral("data:image/png") << false;
    }
    void tappedPictureIsShownUntilEscape()
    {
        QFETCH(QString, dataUrl);
        QFETCH(bool, shown);
        ReaderScreenRig rig;
        rig.openAndLoad();
        // The contents panel is opened beneath the picture. It is still open at the end, which
        // shows that one Esc closed the picture and nothing else.
        rig.vm->toggleContentsPanel();
        // The data goes into the JSON text unescaped. That works because the rows contain no
        // quotes or backslashes.
        rig.page->post(QStringLiteral("{\"type\":\"imageTap\",\"dataUrl\":\"%1\"}").arg(dataUrl).toUtf8());
        QCOMPARE(rig.vm->imageShown(), shown);
        if (!shown) {
            return;
        }
        // The size must match the 4 by 3 picture made for the table, so the view model holds the
        // decoded image and not just a flag.
        QCOMPARE(rig.vm->viewedImage().size(), QSize(4, 3));
        // Over the page, only Esc counts.
        rig.page->forget();
        rig.vm->runKey(QStringLiteral("next"));
        QVERIFY(rig.page->scripts.isEmpty());
        rig.vm->runKey(QStringLiteral("escape"));
        QVERIFY(!rig.vm->imageShown());
        QVERIFY(rig.vm->contentsPanelOpen());
    }

    void keyGuardsWhileEditingText_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("allowedWhileEditing");
        QTest::newRow("next") << QStringLiteral("next") << false;
        QTest::newRow("prev") << QStringLiteral("prev") << false;
        QTest::newRow("focus") << QStringLiteral("focus") << false;
        QTest::newRow("bookmark") << QStringLiteral("bookmark") << true;
        QTest::newRow("escape") << QStringLiteral("escape") << true;
        QTest::newRow("search") << QStringLiteral("search") << true;
    }

    void keyGuardsWhileEditingText()
    {
        QFETCH(QString, action);
        QFETCH(bool, allowedWhileEditing);
        // No book is opened: the rules for keys depend only on the action and on whether text is
        // being edited. Outside editing each listed action is allowed, and each has at least one
        // key assigned.
        ReaderViewModel vm;
        QVERIFY(vm.keyAllowed(action, false));
        QCOMPARE(vm.keyAllowed(action, true), allowedWhileEditing);
        QVERIFY(!vm.keysOf(action).isEmpty());
    }

    void keysTurnPagesInBothModes()
    {
        ReaderScreenRig rig;
        rig.openAndLoad();
        rig.vm->setTurnMode(QStringLiteral("scroll"));
        rig.page->forget();
        rig.vm->runKey(QStringLiteral("next"));
        rig.vm->runKey(QStringLiteral("prev"));
        // Keys the focused web view keeps come back from the page.
        rig.page->post("{\"type\":\"key\",\"turn\":\"next\"}");
        // A turn that is neither next nor prev is dropped. The expected list therefore holds three
        // scripts for four inputs.
        rig.page->post("{\"type\":\"key\",\"turn\":\"sideways\"}");
        QCOMPARE(rig.page->scripts, (QStringList{QStringLiteral("window.nextPage();"), QStringLiteral("window.prevPage();"),
                                                 QStringLiteral("window.nextPage();")}));
        QVERIFY(!rig.vm->edgeButtonsFor(1200));
    }

    void jumpAnchorExpiresAtTheThirdLocation()
    {
        ReaderScreenRig rig;
        rig.openAndLoad();
        rig.location(QStringLiteral("epubcfi(/6/4!/4/2/1:0)"), 0.375);
        // A jump to the place the reader is already at leaves no way back, since there would be
        // nowhere to return to.
        rig.vm->jumpTo(QStringLiteral("epubcfi(/6/4!/4/2/1:0)"));
        QVERIFY(!rig.vm->jumpAnchor());
        rig.vm->jumpTo(QStringLiteral("chapter7.xhtml"));
        // 0.375 is 37.5 percent and the label says 37, so the value is cut off and not rounded up.
        QCOMPARE(rig.vm->jumpBackLabel(), QStringLiteral("返回原处 (37%)"));
        // The anchor outlasts two location reports after the jump and goes with the third. By then
        // the reader has moved on in the new place, and the offer to return is dropped.
        rig.location(QStringLiteral("epubcfi(/6/16!/4/2/1:0)"), 0.6);
        rig.location(QStringLiteral("epubcfi(/6/16!/4/2/3:0)"), 0.61);
        QVERIFY(rig.vm->jumpAnchor());
        rig.location(QStringLiteral("epubcfi(/6/16!/4/2/5:0)"), 0.62);
        QVERIFY(!rig.vm->jumpAnchor());
    }

    void fontSizeStaysWithinBounds_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<int>("delta");
        QTest::addColumn<double>("expected");
        // The size moves by one step and stays within 14 and 30. The last row starts between whole
        // numbers: 17.6 must become 16.6, so the step does not round the value.
        QTest::newRow("14 cannot shrink") << 14.0 << -1 << 14.0;
        QTest::newRow("14 grows to 15") << 14.0 << 1 << 15.0;
        QTest::newRow("30 cannot grow") << 30.0 << 1 << 30.0;
        QTest::newRow("17.6 shrinks to 16.6") << 17.6 << -1 << 16.6;
    }

    void fontSizeStaysWithinBounds()
    {
        QFETCH(double, size);
        QFETCH(int, delta);
        QFETCH(double, expected);
        ReaderScreenRig rig;
        ReaderScreenDeps deps = rig.deps();
        // The starting size comes in through the loaded options, so this hook has to be replaced
        // before open().
        deps.loadOptions = [size]() -> QCoro::Task<ReaderOptions> {
            ReaderOptions options;
            options.fontSize = size;
            co_return options;
        };
        rig.vm = std::make_unique<ReaderViewModel>();
        rig.vm->open(deps, rig.store->book.id);
        rig.page->load();
        rig.page->forget();
        rig.vm->changeFontSize(delta);
        QCOMPARE(rig.vm->options().fontSize, expected);
        // At a limit the size does not change, and then the page must not be given the options
        // again. A real change sends them once.
        QCOMPARE(rig.page->calls(QStringLiteral("applyReaderOptions")).size(), expected == size ? 0 : 1);
    }

    void counterDashesUntilThePageReportsIt()
    {
        ReaderScreenRig rig;
        rig.openAndLoad();
        QCOMPARE(rig.vm->pageCounter(), QStringLiteral("– / –"));
        // A total of 0 means the page has not counted yet. The counter keeps its dashes even
        // though the current page is already given as 3.
        rig.page->post("{\"type\":\"pageChange\",\"globalPage\":3,\"globalTotal\":0}");
        QCOMPARE(rig.vm->pageCounter(), QStringLiteral("– / –"));
        rig.page->post("{\"type\":\"pageChange\",\"globalPage\":3,\"globalTotal\":120}");
        QCOMPARE(rig.vm->pageCounter(), QStringLiteral("3 / 120"));
    }

    void searchResultsOfAnEarlierQueryNeverShow()
    {
        ReaderScreenRig rig;
        rig.openAndLoad();
        ReaderSearchModel *search = rig.vm->searchModel();
        search->search(QStringLiteral("租约"));
        search->search(QStringLiteral("共识"));
        QCOMPARE(rig.page->calls(QStringLiteral("searchBook")).size(), 2);
        // Replies are matched by their query text. This one belongs to the first search, so its
        // results are dropped and its done flag must not end the second search, which is still
        // waiting.
        rig.page->post("{\"type\":\"searchResults\",\"query\":\"租约\",\"done\":true,\"results\":[{\"cfi\":\"a\",\"excerpt\":\"租约一\"}]}");
        QVERIFY(search->results().isEmpty());
        QVERIFY(search->searching());
        // A reply that is not done shows its results at once, while the search goes on.
        rig.page->post("{\"type\":\"searchResults\",\"query\":\"共识\",\"done\":false,\"results\":[{\"cfi\":\"b\",\"excerpt\":\"共识一\"}]}");
        QCOMPARE(search->results().size(), 1);
        QVERIFY(search->searching());
        // The final reply repeats the earlier hit. A count of 2 and not 3 shows that each reply
        // replaces the list instead of being added to it.
        rig.page->post("{\"type\":\"searchResults\",\"query\":\"共识\",\"done\":true,\"results\":[{\"cfi\":\"b\",\"excerpt\":\"共识一\"},{\"cfi\":\"c\",\"excerpt\":\"共识二\"}]}");
        QCOMPARE(search->results().size(), 2);
        QVERIFY(!search->searching());
    }

    // A list the page cut at its cap says where the search stopped, until the
    // next search; a search handed over from elsewhere (the AI sheet) starts
    // only the next opening of the sheet, not every later one.
    void aCutSearchSaysSoAndAHandedQueryRunsOnce()
    {
        ReaderScreenRig rig;
        rig.openAndLoad();
        ReaderSearchModel *search = rig.vm->searchModel();
        search->search(QStringLiteral("的"));
        // The notice is built from this reply: one result gives 前 1 条, and the chapter title under
        // cut names where the search stopped.
        rig.page->post("{\"type\":\"searchResults\",\"query\":\"的\",\"done\":true,\"cut\":{\"href\":\"c3.xhtml\","
                       "\"chapterTitle\":\"第三章\"},\"results\":[{\"cfi\":\"a\",\"excerpt\":\"的一\"}]}");
        QCOMPARE(search->cutNotice(), QStringLiteral("结果过多，只列出前 1 条，检索止于「第三章」"));
        search->search(QStringLiteral("琉璃盏"));
        // The old notice goes as soon as a new search starts, before any reply. The reply that
        // follows has no cut entry, so the notice stays empty.
        QVERIFY(search->cutNotice().isEmpty());
        rig.page->post("{\"type\":\"searchResults\",\"query\":\"琉璃盏\",\"done\":true,\"results\":[]}");
        QVERIFY(search->cutNotice().isEmpty());

        rig.vm->openSearch(QStringLiteral("琉璃盏"));
        // Reading the query also clears it, so the second call returns an empty string and a later
        // opening of the sheet starts without a search.
        QCOMPARE(search->takeInitialQuery(), QStringLiteral("琉璃盏"));
        QVERIFY(search->takeInitialQuery().isEmpty());
    }

    void externalLinksNeedConfirmationAndTheWeb_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("opened");
        // The last two rows answer yes on purpose: the link must still not open, so the refusal
        // depends on the address and not on the user. The http row has an allowed address and
        // fails only because the user declines.
        QTest::newRow("https confirmed") << QStringLiteral("https://example.org/a") << true << true;
        QTest::newRow("http declined") << QStringLiteral("http://example.org/a") << false << false;
        QTest::newRow("file never") << QStringLiteral("file:///etc/passwd") << true << false;
        QTest::newRow("javascript never") << QStringLiteral("javascript:alert(1)") << true << false;
    }

    void externalLinksNeedConfirmationAndTheWeb()
    {
        QFETCH(QString, url);
        QFETCH(bool, confirm);
        QFETCH(bool, opened);
        ReaderScreenRig rig;
        QStringList asked;
        QStringList opens;
        ReaderScreenDeps deps = rig.deps();
        deps.confirmExternalLink = [&](QString target) -> QCoro::Task<bool> {
            // Each question is recorded, so the test can tell a link the user declined from one
            // that was refused without asking.
            asked.append(target);
            co_return confirm;
        };
        deps.openExternalLink = [&](QString target) { opens.append(target); };
        rig.vm = std::make_unique<ReaderViewModel>();
        rig.vm->open(deps, rig.store->book.id);
        rig.page->load();
        rig.page->post(QStringLiteral("{\"type\":\"externalLink\",\"url\":\"%1\"}").arg(url).toUtf8());
        QCOMPARE(opens.size(), opened ? 1 : 0);
        // The prefix covers both http and https. Those links ask exactly once, whatever the
        // answer, while other kinds are turned away before a question appears.
        if (url.startsWith(QStringLiteral("http"))) {
            QCOMPARE(asked.size(), 1);
        } else {
            QVERIFY(asked.isEmpty());
        }
    }
};

// Each test class above has its line here; a new class needs one too. The moc include at the end
// is required because classes with Q_OBJECT are defined in this source file and not in a header.
WRENLY_TEST(ReaderOpenTest)
WRENLY_TEST(ReaderHighlightTest)
WRENLY_TEST(ReaderNotesTest)
WRENLY_TEST(ReaderLayoutTest)

#include "reader_view_model_test.moc"
