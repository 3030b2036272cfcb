/*
 * Runs the real desktop app inside a test process: it loads the QML root into a QQuickView, sends
 * that window synthetic mouse, wheel and key events, and reads back what it shows. Items are found
 * by name, text or predicate among those really visible, and clicks on items pass through
 * clickFound(), which waits for rest and checks what lies on top before it presses. A step that
 * fails stores its reason in m_why through fail() and returns false or null. JourneyTest keeps one
 * JourneyApp for its whole table, so stored books and a started kit carry over from one journey to
 * the next; reset() brings back only the window.
 */
#include "journey_app.h"

#include "app_under_test.h"
#include "reader_page_harness.h"

#include "app_config.h"
#include "app_services.h"
#include "morvik_account.h"
#include "services/changelog_service.h"
#include "ui/screens/kit_screens.h"
#include "core/theme/app_theme.h"
#include "features/library/book_importer.h"
#include "features/library/book_repository.h"
#include "features/reader/pdf_screen/pdf_reader_view_model.h"
#include "features/reader/reader_page_calls.h"
#include "features/reader/reader_web_view_bridge.h"
#include "features/reader/screen/reader_view_model.h"
#include "platform/clock.h"
#include "platform/fake_platform.h"
#include "ui/app_fonts.h"
#include "utils/detached_task.h"
#include "utils/ordered_json.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickStyle>
#include <QTest>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>

namespace wren::testing {

namespace {

// Qt WebEngine must be set up before the application object exists, so this is registered as a
// pre-application hook instead of being called from the JourneyApp constructor.
void initializeJourneyWebEngine()
{
    initializeWebEngine();
}
WRENLY_TEST_PRE_APP(initializeJourneyWebEngine)

const QUrl kRoot(QStringLiteral("qrc:/qt/qml/Wrenly/Shell/ui/qml/ReaderWrenApp.qml"));

// An item's own opacity() ignores its ancestors, while Qt Quick multiplies them when painting: an
// item at 0.5 inside a parent at 0.1 is seen at 0.05.
double effectiveOpacity(const QQuickItem *item)
{
    double opacity = 1;
    for (const QQuickItem *at = item; at; at = at->parentItem()) {
        opacity *= at->opacity();
    }
    return opacity;
}

// Whether the overlay holds a popup that blocks what is under it: a modal one,
// or something of the overlay's own (a dimmer). A tool tip, shown while the
// pointer rests on a button, blocks nothing.
bool overlayBlocks(const QQuickItem *overlay)
{
    const QList<QQuickItem *> children = overlay->childItems();
    return std::any_of(children.begin(), children.end(), [](const QQuickItem *child) {
        // parent() is the QObject owner, not the visual parent, which here is the overlay itself.
        // For a popup's item that owner is the popup, and there the modal flag is read.
        const QObject *popup = child->parent();
        if (!child->isVisible()) {
            return false;
        }
        return !popup || !popup->inherits("QQuickPopup") || popup->property("modal").toBool();
    });
}

// What takes a press: an item that accepts mouse buttons, one with a pointer
// handler (a TapHandler, a DragHandler), or the overlay while a modal popup is up.
bool takesInput(const QQuickItem *item)
{
    // The overlay accepts presses while any popup is open, to close those that
    // close on a press outside; it passes the rest on.
    if (item->inherits("QQuickOverlay")) {
        return overlayBlocks(item);
    }
    if (item->acceptedMouseButtons() != Qt::NoButton) {
        return true;
    }
    // Pointer handlers are not items, so childItems() would miss them; they are found among the
    // QObject children. Hover and wheel handlers share the base class but take no press.
    const QObjectList children = item->children();
    const bool handled = std::any_of(children.begin(), children.end(), [](const QObject *child) {
        return child->inherits("QQuickPointerHandler") && !child->inherits("QQuickHoverHandler")
               && !child->inherits("QQuickWheelHandler");
    });
    return handled;
}

// Walks the tree from front to back and returns the first item that would take a press at the
// point, or null. A hidden or disabled item rules out its whole subtree.
QQuickItem *topAt(QQuickItem *item, QPointF scenePoint)
{
    if (!item->isVisible() || !item->isEnabled()) {
        return nullptr;
    }
    const QPointF local = item->mapFromScene(scenePoint);
    // Only a clipping item may be skipped by its bounds: without clip, children can be painted,
    // and pressed, outside their parent.
    if (item->clip() && !item->contains(local)) {
        return nullptr;
    }
    // The web view takes what reaches it; its inside is QtWebEngine's (see findItem).
    if (item->inherits("QQuickWebEngineView")) {
        return item->contains(local) ? item : nullptr;
    }
    // Painted last is on top: by z, then by order among siblings.
    QList<QQuickItem *> children = item->childItems();
    // The sort must be stable, since siblings of equal z stack in their list order. Children A, B,
    // C with z 0, 1, 0 sort to A, C, B and are then tried from the back: B, C, A.
    std::stable_sort(children.begin(), children.end(), [](QQuickItem *a, QQuickItem *b) { return a->z() < b->z(); });
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (QQuickItem *hit = topAt(*it, scenePoint)) {
            return hit;
        }
    }
    // The item itself comes last, because its children are painted over it.
    return item->contains(local) && takesInput(item) ? item : nullptr;
}

// Names an item for failure messages by class and objectName, followed by up to three ancestors,
// since many items have no objectName of their own. Accepts null.
QString describe(const QQuickItem *item)
{
    if (!item) {
        return QStringLiteral("nothing");
    }
    QStringList path;
    for (const QQuickItem *at = item; at && path.size() < 4; at = at->parentItem()) {
        path.append(QStringLiteral("%1(%2)").arg(QString::fromUtf8(at->metaObject()->className()), at->objectName()));
    }
    return path.join(QStringLiteral(" < "));
}

} // namespace

// The order matters: services, theme, fonts and style are in place before setSource() creates the
// QML that uses them. Failures here end the process with qFatal, as no journey could run without
// the window.
JourneyApp::JourneyApp()
{
    wren::testing::startAppUnderTest(m_services, m_scheme, m_theme);
    installAppFonts();
    // Qt Quick Controls takes its style when its QML is first loaded; a later call would have no
    // effect.
    QQuickStyle::setStyle(QStringLiteral("Material"));

    m_view = std::make_unique<QQuickView>();
    m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->resize(1280, 820);
    m_view->setSource(kRoot);
    // A qrc source loads synchronously, so the status is already final at this point.
    if (m_view->status() != QQuickView::Ready) {
        qFatal("journeys: the app's root did not load: %s",
               qPrintable(m_view->errors().isEmpty() ? QString() : m_view->errors().first().toString()));
    }
    m_view->show();
    m_view->requestActivate();
    // A machine busy with other tests activates and shows late.
    if (!QTest::qWaitForWindowActive(m_view.get(), 60000)) {
        qFatal("journeys: the window did not become active");
    }
    // The result is not checked here; initTestCase() verifies that the library is shown.
    waitUntil([this] { return shown(QStringLiteral("LibraryScreen")) != nullptr; }, 60000);
}

// Tears down from the window inwards: readers and popups, then the window, then the kit, then the
// services that all of them use.
JourneyApp::~JourneyApp()
{
    reset();
    // Qt Quick drops, and leaks, the notices its render thread posts to a
    // window destroyed before they arrive: let them arrive first.
    m_view->hide();
    // The condition is never true, so this just lets events run for 50 ms.
    waitUntil([] { return false; }, 50);
    // Destroying the root object also destroys the KitScreens parented to it, and with them the
    // ChangelogService, while the preferences it was given still exist.
    m_view.reset();
    // The kit, when a journey started it, holds the services' stores.
    morvik::MorvikAccount::reset();
    m_services->drain(5000);
    AppTheme::setInstance(nullptr);
}

// Imports straight through BookImporter, without the app's import screens, and blocks until the
// book is stored. An empty title keeps the one the import found. The shelf must be told to reload,
// since the change did not come from the screen.
Book JourneyApp::importBook(const QString &path, const QString &title)
{
    BookRepository repository(m_services->libraryContext());
    BookImporter importer(repository);
    Book book = QCoro::waitFor(importer.importBook(path));
    if (!title.isEmpty()) {
        QCoro::waitFor(repository.updateBookMetadata(book.id, title, QString()));
        // The copy in hand was made before the update, so its title is brought in line by hand.
        book.title = title;
    }
    reloadShelf();
    return book;
}

// Reads the books afresh from the repository, so it shows what was saved, not what a screen holds.
// An unknown id gives a default-constructed Book.
Book JourneyApp::stored(const QString &bookId)
{
    BookRepository repository(m_services->libraryContext());
    const QList<Book> books = QCoro::waitFor(repository.loadBooks());
    const auto found = std::find_if(books.begin(), books.end(), [&](const Book &book) { return book.id == bookId; });
    return found != books.end() ? *found : Book();
}

// Does nothing when no LibraryScreen exists. It does not wait for the new rows to appear; a
// click() that follows does.
void JourneyApp::reloadShelf()
{
    if (QQuickItem *shelf = m_view->rootObject()->findChild<QQuickItem *>(QStringLiteral("LibraryScreen"))) {
        QMetaObject::invokeMethod(shelf, "reloadBooks");
    }
}

// Partly visible is enough: in a window 1280 wide, an item starting at x 1279 counts and one at
// 1280 does not. Neither clipping by a scrolling ancestor nor cover by other items is considered,
// so scrollTo() and clickFound() check those themselves.
bool JourneyApp::isShown(const QQuickItem *item) const
{
    if (!item || item->window() != m_view.get() || !item->isVisible() || item->width() <= 0 || item->height() <= 0
        || effectiveOpacity(item) < 0.05) {
        return false;
    }
    const QRectF inWindow = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return inWindow.intersects(QRectF(0, 0, m_view->width(), m_view->height()));
}

// Visibility is part of the predicate, so a hidden match does not end the search before a visible
// one is reached.
QQuickItem *JourneyApp::shown(const std::function<bool(QQuickItem *)> &match) const
{
    return findItem(m_view->contentItem(), [&](QQuickItem *item) { return match(item) && isShown(item); });
}

QQuickItem *JourneyApp::shown(const QString &objectName) const
{
    return shown([&](QQuickItem *item) { return item->objectName() == objectName; });
}

// Matches the whole text exactly, on any item type with a "text" property. Items without that
// property read as empty, so an empty search text would match them too.
QQuickItem *JourneyApp::shownText(const QString &text, QQuickItem *within) const
{
    QQuickItem *root = within ? within : m_view->contentItem();
    return findItem(root, [&](QQuickItem *item) {
        return isShown(item) && item->property("text").toString() == text;
    });
}

// Returns a plain pointer that is good only while the scene keeps the item: fetch it again after
// steps that may rebuild rows.
QQuickItem *JourneyApp::waitShown(const QString &objectName, int timeoutMs)
{
    QQuickItem *item = nullptr;
    if (!waitUntil([&] { return (item = shown(objectName)) != nullptr; }, timeoutMs)) {
        fail(QStringLiteral("\"%1\" is not shown").arg(objectName));
        return nullptr;
    }
    return item;
}

QQuickItem *JourneyApp::waitShownText(const QString &text, int timeoutMs)
{
    QQuickItem *item = nullptr;
    if (!waitUntil([&] { return (item = shownText(text)) != nullptr; }, timeoutMs)) {
        fail(QStringLiteral("no text \"%1\" is shown").arg(text));
        return nullptr;
    }
    return item;
}

// Succeeds at once if the item was never shown, so wait for it to appear first where that matters.
bool JourneyApp::waitGone(const QString &objectName, int timeoutMs)
{
    return waitUntil([&] { return shown(objectName) == nullptr; }, timeoutMs)
           || fail(QStringLiteral("\"%1\" is still shown").arg(objectName));
}

// Returns false so that callers can write "return ok || fail(...)". Only the latest reason is
// kept.
bool JourneyApp::fail(const QString &why)
{
    m_why = why;
    return false;
}

QQuickItem *JourneyApp::topInputItemAt(QPointF scenePoint) const
{
    return topAt(m_view->contentItem(), scenePoint);
}

bool JourneyApp::click(const QString &objectName)
{
    return click([&](QQuickItem *item) { return item->objectName() == objectName; });
}

// Here "at" is in the item's own coordinates, and a negative x stands for its centre. The item may
// be destroyed while clickFound() waits; the QPointer then turns null and the click fails instead
// of touching a dead item.
bool JourneyApp::click(QQuickItem *item, QPointF at)
{
    QPointer<QQuickItem> target(item);
    return clickFound([target] { return target.data(); }, at);
}

// The search runs again on each poll, so a row that is made anew during the wait is picked up in
// its new form.
bool JourneyApp::click(const std::function<bool(QQuickItem *)> &match)
{
    return clickFound([&] { return shown(match); }, QPointF(-1, -1));
}

// Polls find() until the item has kept its place, size and opacity for 80 ms, giving up after 15
// seconds, and then clicks once if nothing unrelated lies on top.
bool JourneyApp::clickFound(const std::function<QQuickItem *()> &find, QPointF at)
{
    // A reader clicks what has come to rest: a sheet still sliding in moves
    // under the pointer, a list being refilled makes its rows anew.
    QElapsedTimer still;
    QRectF last;
    double lastOpacity = -1;
    QQuickItem *item = nullptr;
    const bool settled = waitUntil(
        [&] {
            item = find();
            if (!item || !isShown(item)) {
                // A shown item has a positive size and so never equals this empty rectangle: when
                // it comes back, its time at rest starts from zero.
                last = QRectF();
                return false;
            }
            const QRectF now = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            const double opacity = effectiveOpacity(item);
            // Rest is judged by geometry and opacity, not by identity, so a row replaced by
            // another at the same spot does not restart the clock.
            if (now != last || opacity != lastOpacity || !still.isValid()) {
                last = now;
                lastOpacity = opacity;
                still.start();
            }
            return still.elapsed() >= 80;
        },
        15000);
    if (!settled) {
        return fail(item ? QStringLiteral("%1 never came to rest").arg(describe(item))
                         : QStringLiteral("nothing to click is shown"));
    }
    const QPointF local = at.x() < 0 ? QPointF(item->width() / 2, item->height() / 2) : at;
    const QPointF point = item->mapToScene(local);
    QQuickItem *top = topInputItemAt(point);
    // The item on top may be the target, something inside it (a MouseArea in a button), or
    // something around it (the button around a label found by its text). Anything else covers it.
    if (!top || !(top == item || item->isAncestorOf(top) || top->isAncestorOf(item))) {
        return fail(QStringLiteral("%1 is covered by %2").arg(describe(item), describe(top)));
    }
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, point.toPoint());
    return true;
}

// If "within" is destroyed during the wait, the search yields nothing; passing the null on to
// shownText() would widen it to the whole window. The message built on failure includes the reason
// clickFound() has just left in m_why.
bool JourneyApp::clickText(const QString &text, QQuickItem *within)
{
    QPointer<QQuickItem> scope(within);
    return clickFound([&]() -> QQuickItem * { return within && !scope ? nullptr : shownText(text, scope); },
                      QPointF(-1, -1))
           || fail(QStringLiteral("no text \"%1\" to click: %2").arg(text, m_why));
}

// Presses a bare point, with no wait for rest and no check of what is on top. It suits places that
// have no item of their own, such as those pageElementRect() finds inside the web page.
bool JourneyApp::clickAt(QPointF scenePoint)
{
    if (!QRectF(0, 0, m_view->width(), m_view->height()).contains(scenePoint)) {
        return fail(QStringLiteral("(%1, %2) is outside the window").arg(scenePoint.x()).arg(scenePoint.y()));
    }
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, scenePoint.toPoint());
    return true;
}

// The event goes to the window, which hands it to whichever item has the focus.
void JourneyApp::key(int key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(m_view.get(), Qt::Key(key), modifiers);
}

void JourneyApp::type(const QString &text)
{
    // As an input method commits them: one key event per character, with its text.
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(m_view.get(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(m_view.get(), &release);
    }
}

// Positive steps turn the wheel up, negative ones down, one event per notch; zero sends nothing
// and succeeds. It returns without waiting for the scroll to end.
bool JourneyApp::wheel(QQuickItem *item, int steps, Qt::KeyboardModifiers modifiers)
{
    if (!isShown(item)) {
        return fail(QStringLiteral("%1 is not shown").arg(describe(item)));
    }
    const QPointF point = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    for (int i = 0; i < std::abs(steps); ++i) {
        QWheelEvent event(point, m_view->mapToGlobal(point), QPoint(), QPoint(0, steps > 0 ? 120 : -120),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        // A wheel turns in time: a view that scrolls by the wheel's speed ignores notches without one.
        static QElapsedTimer clock;
        if (!clock.isValid()) {
            clock.start();
        }
        // Notches lie at least 40 ms apart, or follow the real clock once it is ahead. From 1000
        // with the clock at 900, two notches get 1040 and 1080; after a pause, with the clock at
        // 2000, the next gets 2000.
        m_wheelTime = std::max(m_wheelTime + 40, quint64(clock.elapsed()));
        event.setTimestamp(m_wheelTime);
        QCoreApplication::sendEvent(m_view.get(), &event);
    }
    return true;
}

// Turns the wheel down, up to 40 notches, until a match lies within the view's full height. It
// never scrolls up, so the match must be at or below the current position.
QQuickItem *JourneyApp::scrollTo(const QString &scrollable, const std::function<bool(QQuickItem *)> &match)
{
    QQuickItem *view = waitShown(scrollable);
    if (!view) {
        return nullptr;
    }
    const QRectF area = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
    QQuickItem *found = nullptr;
    const auto inView = [&] {
        found = shown(match);
        const QRectF at = found ? found->mapRectToScene(QRectF(0, 0, found->width(), found->height())) : QRectF();
        // Half a pixel of slack absorbs fractional positions: in an area from 100 to 700, a row
        // ending at 700.3 is in view and one ending at 701 is not. A row taller than the area
        // never is.
        return found && at.top() >= area.top() - 0.5 && at.bottom() <= area.bottom() + 0.5;
    };
    for (int turn = 0; turn < 40 && !inView(); ++turn) {
        wheel(view, -1);
        waitUntil(inView, 150);
    }
    // The wheel's scroll runs on for a moment: the view comes to rest first.
    waitUntil([&] { return !view->property("moving").toBool(); }, 5000);
    // Checked again after coming to rest: the scroll may have carried the row past the edge, and
    // this also refreshes "found" in case the row was remade.
    if (!inView()) {
        fail(QStringLiteral("nothing sought came into %1").arg(scrollable));
        return nullptr;
    }
    return found;
}

// Keeps the button down until the expected effect shows, for at most 5 seconds, instead of for a
// fixed time.
bool JourneyApp::longPress(QQuickItem *item, const std::function<bool()> &until)
{
    if (!isShown(item)) {
        return fail(QStringLiteral("%1 is not shown").arg(describe(item)));
    }
    const QPoint point = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mousePress(m_view.get(), Qt::LeftButton, {}, point);
    const bool held = waitUntil(until, 5000);
    // Released whether or not the effect came, so that no pressed button is left over for the next
    // step.
    QTest::mouseRelease(m_view.get(), Qt::LeftButton, {}, point);
    return held || fail(QStringLiteral("nothing came of a long press on %1").arg(describe(item)));
}

// Starts the kit inside the window that is already open, with the same services the app uses. The
// container is read only after runMorvikApp() has finished.
void JourneyApp::startKit(const QUrl &makerApi)
{
    // Static, because the hooks must outlast this call.
    static morvik::MorvikLifecycle hooks;
    qputenv("WRENLY_MAKER_API", makerApi.toString().toUtf8());
    morvik::MorvikAppHost host;
    host.engine = m_view->engine();
    host.window = m_view.get();
    host.preferences = &m_services->preferences();
    host.credentials = &m_services->credentials();
    host.clock = &morvik::Clock::system();
    // The root is up already.
    host.showRoot = [] { return true; };
    // Build 50 fits the desktop journeys, which record 50 as the last version run and whose server
    // offers version code 60.
    QCoro::waitFor(morvik::runMorvikApp(host, readerAccountConfig(QStringLiteral("0.3.7"), 50), hooks));
    // As the app publishes them, less its file dialogs: the journeys open none from the kit.
    auto *changelogs = new morvik::ChangelogService(m_services->preferences());
    morvik::KitScreens::Parts parts;
    parts.ui = &m_services->screens().ui();
    parts.kit = morvik::MorvikAccount::container();
    parts.changelogs = changelogs;
    // Leaving the app from the kit must not end the test process.
    parts.exit = [](int) {};
    auto *screens = new morvik::KitScreens(std::move(parts), m_view->rootObject());
    // The root object owns the screens, but nothing owns the changelog service, so it is deleted
    // once the screens are gone.
    QObject::connect(screens, &QObject::destroyed, [changelogs] { delete changelogs; });
    morvik::KitScreens::setInstance(screens);
}

// Null when no reader is shown, so callers that poll can use it before the reader opens.
ReaderViewModel *JourneyApp::reader() const
{
    QQuickItem *screen = shown(QStringLiteral("ReaderScreen"));
    return screen ? screen->property("viewModel").value<ReaderViewModel *>() : nullptr;
}

PdfReaderViewModel *JourneyApp::pdfReader() const
{
    QQuickItem *screen = shown(QStringLiteral("PdfReaderScreen"));
    return screen ? screen->property("viewModel").value<PdfReaderViewModel *>() : nullptr;
}

// A page counts as ready when loading is over, a position is known and the total is above zero. An
// error also ends the wait, so a failed book is reported at once and not after the full timeout.
bool JourneyApp::waitForPage(int timeoutMs)
{
    ReaderViewModel *vm = nullptr;
    const bool page = waitUntil(
        [&] {
            vm = reader();
            return vm && (!vm->errorMessage().isEmpty()
                          || (!vm->isLoading() && !vm->currentCfi().isEmpty() && vm->globalTotal() > 0));
        },
        timeoutMs);
    if (!page) {
        return fail(vm ? QStringLiteral("the reader shows no page") : QStringLiteral("no reader is shown"));
    }
    return vm->errorMessage().isEmpty() || fail(QStringLiteral("the reader failed: ") + vm->errorMessage());
}

// Evaluates a JavaScript expression in the reader's page and returns its value as text: "1 + 1"
// gives "2". The promise wrapper lets the expression be a plain value or a promise. The answer
// travels back as a tagged log message on the page's message channel. If the expression throws, no
// message comes, and the result is empty after 20 seconds.
QString JourneyApp::probe(const QString &expression)
{
    ReaderViewModel *vm = reader();
    auto *bridge = vm ? qobject_cast<ReaderWebViewBridge *>(vm->bridgeObject()) : nullptr;
    if (!bridge) {
        return QString();
    }
    QString answer;
    bool done = false;
    // Connected before the script runs, so the answer cannot slip by. Other messages on the
    // channel are told apart by their tag.
    const auto connection = QObject::connect(bridge, &ReaderWebViewBridge::webMessage, bridge, [&](const QString &message) {
        const auto json = morvik::parseJson(message.toUtf8());
        if (json && json->value("tag", "") == "JourneyProbe") {
            answer = QString::fromStdString(json->value("message", ""));
            done = true;
        }
    });
    morvik::runDetached(bridge->runJavaScript(
                            QStringLiteral("Promise.resolve().then(() => (%1)).then((v) => window.tessel.postMessage("
                                           "JSON.stringify({type: 'log', tag: 'JourneyProbe', message: String(v)})));")
                                .arg(expression)),
                        QStringLiteral("Journey"));
    waitUntil([&] { return done; }, 20000);
    // The handler refers to local variables, so it must be gone before this returns, above all
    // after a timeout, when an answer may still arrive.
    QObject::disconnect(connection);
    return answer;
}

// Gives an element's rectangle in scene coordinates, from the first displayed book document that
// contains it, or an empty one if there is none. Book documents sit in frames and measure from
// their frame's corner, so the frame's offset is added: a frame at x 40 with the element at 10
// gives 50. The web view's own position in the window comes on top.
QRectF JourneyApp::pageElementRect(const QString &selector)
{
    const QString json = probe(QStringLiteral(R"JS((() => {
  for (const contents of window.wrenlyReader.rendition.getContents()) {
    const element = contents.document.querySelector(%1);
    if (!element) continue;
    const frame = contents.document.defaultView.frameElement.getBoundingClientRect();
    const rect = element.getBoundingClientRect();
    return JSON.stringify({x: frame.left + rect.left, y: frame.top + rect.top, w: rect.width, h: rect.height});
  }
  return '';
})())JS")
                                    .arg(ReaderPageCalls::jsValue(selector.toStdString())));
    const auto rect = morvik::parseJson(json.toUtf8());
    QQuickItem *page = shown(QStringLiteral("readerWebView"));
    if (!rect || !rect->is_object() || !page) {
        return {};
    }
    const QPointF topLeft = page->mapToScene(QPointF(rect->value("x", 0.0), rect->value("y", 0.0)));
    return {topLeft, QSizeF(rect->value("w", 0.0), rect->value("h", 0.0))};
}

// Works from the outermost layer inwards: popups, readers, pushed pages, then the workspace's
// section. Stored books, preferences and a running kit are left as they are.
void JourneyApp::reset()
{
    // Sheets and dialogs over the window.
    for (QObject *view : m_view->rootObject()->findChildren<QObject *>()) {
        if (view->inherits("QQuickPopup") && view->property("opened").toBool()) {
            QMetaObject::invokeMethod(view, "close");
        }
    }
    // Waits on "visible" and not "opened", since a closing popup stays visible while its exit
    // transition plays.
    waitUntil(
        [this] {
            const QList<QObject *> all = m_view->rootObject()->findChildren<QObject *>();
            return std::none_of(all.begin(), all.end(), [](QObject *view) {
                return view->inherits("QQuickPopup") && view->property("visible").toBool();
            });
        },
        5000);
    // Readers, in the workspace or as pages.
    for (int i = 0; i < 3; ++i) {
        // Uses findItem() and not shown(), so that a reader hidden behind something else is closed
        // too.
        QQuickItem *screen = findItem(m_view->contentItem(), [](QQuickItem *item) {
            return item->objectName() == QLatin1String("ReaderScreen") || item->objectName() == QLatin1String("PdfReaderScreen");
        });
        if (!screen) {
            break;
        }
        QMetaObject::invokeMethod(screen, "closed");
        // The old pointer is only compared, never followed, as the screen may already be
        // destroyed.
        waitUntil([&] { return !findItem(m_view->contentItem(), [&](QQuickItem *item) { return item == screen; }); },
                  10000);
    }
    // Pages pushed over the workspace.
    if (QQuickItem *navigator = m_view->rootObject()->findChild<QQuickItem *>(QStringLiteral("appNavigator"))) {
        // In a StackView, pop(null) goes back to the bottom page, and Immediate skips the
        // transition. The navigator's own QML context is needed for the names to resolve.
        QQmlExpression popAll(qmlContext(navigator), navigator, QStringLiteral("pop(null, StackView.Immediate)"));
        popAll.evaluate();
    }
    if (QQuickItem *workspace = shown(QStringLiteral("desktopExpanded"))) {
        QQmlExpression library(qmlContext(workspace), workspace, QStringLiteral("viewModel.selectSection(0)"));
        library.evaluate();
    }
    waitUntil([this] { return shown(QStringLiteral("LibraryScreen")) != nullptr; }, 10000);
    // Cleared last, because the steps above could leave a reason that the next journey would
    // report as its own.
    m_why.clear();
}

// The table is built once, here, and the rows later refer to it by index, so m_journeys must not
// change afterwards.
JourneyTest::JourneyTest(std::function<std::vector<Journey>()> table)
    : m_journeys(table())
{
}

JourneyTest::~JourneyTest() = default;

// The window is built here and not in the constructor, once the test is running. If this check
// fails, Qt Test runs none of the journeys.
void JourneyTest::initTestCase()
{
    m_app = std::make_unique<JourneyApp>();
    QVERIFY(m_app->shown(QStringLiteral("LibraryScreen")));
}

// Makes one row per journey, so each is reported, and can be run, under its own name.
void JourneyTest::journey_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(m_journeys.size()); ++i) {
        QTest::newRow(qPrintable(m_journeys.at(i).name)) << i;
    }
}

void JourneyTest::journey()
{
    QFETCH(int, index);
    m_journeys.at(index).run(*m_app);
}

// Qt Test calls this after each row, failed ones included, so a journey that stops halfway does
// not leave its screens to the next.
void JourneyTest::cleanup()
{
    m_app->reset();
}

// Destroys the app explicitly at the end of the run, because ~JourneyApp() still needs a working
// event loop for its waits.
void JourneyTest::cleanupTestCase()
{
    m_app.reset();
}

} // namespace wren::testing
