/*
 * Prepares the PDF and EPUB readers on fakes and wraps the services they await in gates. The small
 * coroutines at the top wait on a gate and then give the plain result, and deps() and heldDeps()
 * put them into the reader's services. Opening passes through while no gate is armed; idle() later
 * releases the gates, so a closed reader's leftover work can run out.
 */
#include "reader_stages.h"

#include <QCoreApplication>

namespace wren::testing {

namespace {

Highlight notedHighlight(const QString &cfiRange)
{
    Highlight highlight;
    highlight.id = QStringLiteral("h1");
    highlight.bookId = QStringLiteral("b1");
    highlight.cfiRange = cfiRange;
    highlight.text = QStringLiteral("局部性");
    highlight.createdAt = QDateTime(QDate(2026, 3, 1), QTime(8, 0));
    highlight.notes = {HighlightNote{QStringLiteral("n1"), QStringLiteral("想法"), highlight.createdAt, std::nullopt}};
    return highlight;
}

void settle()
{
    // One handled event may post another, so several rounds run. Ten is a fixed bound, not a check
    // that the queue is empty.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The gate comes as a parameter because a coroutine copies its parameters into its frame; the
// captures of a lambda coroutine would stay in the lambda instead.
QCoro::Task<ReaderOptions> heldOptions(HeldGate *gate)
{
    co_await gate->pass();
    co_return ReaderOptions();
}

QCoro::Task<std::shared_ptr<PdfDocument>> heldDocument(HeldGate *gate, std::shared_ptr<PdfDocument> document)
{
    co_await gate->pass();
    co_return document;
}

QCoro::Task<> heldWrite(HeldGate *gate)
{
    co_await gate->pass();
}

// `prepare` is taken by value so that it lives through the wait, and it is called only after the
// gate lets go.
QCoro::Task<std::unique_ptr<ReaderPageLink>> heldPage(HeldGate *gate, std::function<QCoro::Task<std::unique_ptr<ReaderPageLink>>()> prepare)
{
    co_await gate->pass();
    co_return co_await prepare();
}

} // namespace

PdfStage::PdfStage()
{
    rig.store->book.highlights = {notedHighlight(QStringLiteral("pdf:p=1"))};
    rig.document = std::make_shared<FakePdfDocument>(rig.store->book.filePath, 20);
    rig.document->hold = &documentGate;
    layOut(*rig.document, 0, {QStringLiteral("缓存是小而快的存储。")});
}

PdfReaderDeps PdfStage::deps()
{
    PdfReaderDeps deps = rig.deps();
    deps.store = std::make_shared<HeldReaderBookStore>(storeGate, rig.store);
    HeldGate *startGate = &startup;
    HeldGate *settingsGate = &settings;
    std::shared_ptr<PdfDocument> document = rig.document;
    deps.prepareFonts = [startGate] { return startGate->pass(); };
    deps.loadOptions = [startGate] { return heldOptions(startGate); };
    // The reader gets the rig's own document, so the text laid out on it and its `documentGate`
    // hold also apply to what the reader opens.
    deps.openDocument = [startGate, document](QString) { return heldDocument(startGate, document); };
    deps.saveOptions = [settingsGate](ReaderOptions) { return heldWrite(settingsGate); };
    deps.setScrollReadingMode = [settingsGate](bool) { return heldWrite(settingsGate); };
    deps.setCropPreference = [settingsGate](QString, bool) { return heldWrite(settingsGate); };
    return deps;
}

bool PdfStage::idle()
{
    // A row may hold more than its one seam: after the close everything goes on.
    for (HeldGate *gate : {&storeGate, &startup, &documentGate, &settings}) {
        gate->release();
    }
    rig.clock.advance(kSettleStep);
    return views.closeLateViews();
}

void PdfStage::open()
{
    screen->open(deps(), rig.store->book);
    settle();
}

PdfOpened::PdfOpened()
{
    open();
    // The press is on page 1 while charPoint() counts that page as 0.
    QCoro::waitFor(screen->longPressTask(1, charPoint(0, 2)));
}

EpubStage::EpubStage(bool opened)
{
    Highlight asked = notedHighlight(QStringLiteral("epubcfi(/6/8!/4/2,/1:0,/1:3)"));
    AiThread thread;
    thread.id = QStringLiteral("ait-1");
    thread.messages = {AiMessage{AiRole::assistant, QStringLiteral("答"), asked.createdAt, std::nullopt}};
    asked.aiThreads = {thread};
    store->book.highlights = {asked};
    // With `opened` false `vm` stays null, and the caller makes and opens it.
    if (opened) {
        vm = std::make_unique<ReaderViewModel>();
        vm->open(heldDeps(), store->book.id);
        page->load();
        settle();
        // The location and selection are reported after settle(), when the page has loaded and the
        // reader can take them.
        location(QStringLiteral("epubcfi(/6/8!/4/2/1:0)"), 0.2);
        selection(QStringLiteral("向量时钟"), QStringLiteral("epubcfi(/6/8!/4/2,/1:4,/1:8)"));
    }
}

bool EpubStage::idle()
{
    for (HeldGate *gate : {&storeGate, &pageGate, &settings}) {
        gate->release();
    }
    clock.advance(kSettleStep);
    return views.closeLateViews();
}

ReaderScreenDeps EpubStage::heldDeps()
{
    ReaderScreenDeps held = deps();
    held.store = std::make_shared<HeldReaderBookStore>(storeGate, store);
    HeldGate *gate = &pageGate;
    HeldGate *settingsGate = &settings;
    // The capture copies the original preparePage before the assignment replaces it, so the
    // wrapper calls the rig's function and not itself.
    held.preparePage = [gate, prepare = held.preparePage] { return heldPage(gate, prepare); };
    held.saveOptions = [settingsGate](ReaderOptions) { return heldWrite(settingsGate); };
    held.setScrollReadingMode = [settingsGate](bool) { return heldWrite(settingsGate); };
    return held;
}

} // namespace wren::testing
