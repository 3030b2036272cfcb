/*
 * Drives the desktop workspace shell in a real window, on services started by the app-under-test
 * harness. A generated book is imported once, and the slots then open it by id, act on it through
 * the view model, the web page or simulated input, and close it again. The view model is looked up
 * from the QML tree after opening, so a pointer to it belongs to one opening of the book. Page
 * state is read by running script in the web view and waiting for a posted message. The slots
 * share the window, the services and the library, so a highlight or position left by one is there
 * for the next.
 */
#include "test_registry.h"

#include "app_services.h"
#include "core/theme/app_theme.h"
#include "features/library/book_importer.h"
#include "features/reader/reader_page_calls.h"
#include "features/reader/reader_web_view_bridge.h"
#include "features/reader/screen/reader_view_model.h"
#include "platform/fake_platform.h"
#include "app_under_test.h"
#include "reader_page_harness.h"
#include "ui/host/qml_ui_host.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

using namespace wren;
using wren::testing::findItem;

namespace {

// Qt WebEngine has to be initialised before the application object is constructed, so this is
// registered as a pre-app hook instead of being called from initTestCase.
void initializeWebEngine()
{
    wren::testing::initializeWebEngine();
}
WRENLY_TEST_PRE_APP(initializeWebEngine)

const QString kWord = QStringLiteral("琉璃盏");

} // namespace

// The reader in the real workspace on the real services: a generated technical
// book opened the way the bookshelf opens it, read with the keyboard, searched,
// highlighted, closed and opened again.
class ReaderAppTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<morvik::FakeColorScheme> m_scheme;
    std::unique_ptr<AppTheme> m_theme;
    // Declared after the services, colour scheme and theme, so it is destroyed before them even if
    // cleanupTestCase does not get to reset it.
    std::unique_ptr<QQuickView> m_view;
    QString m_bookId;

    QQuickItem *shell() const { return m_view->rootObject(); }

    // Searches the tree afresh on each call and gives null while no reader screen exists. openBook
    // polls it for the screen to appear, closeBook for it to go.
    ReaderViewModel *reader() const
    {
        auto *screen = m_view->rootObject()->findChild<QQuickItem *>(QStringLiteral("ReaderScreen"));
        return screen ? screen->property("viewModel").value<ReaderViewModel *>() : nullptr;
    }

    // Opens the book as the shelf does and waits for its first page.
    ReaderViewModel *openBook()
    {
        // The shell's function is called by name with its argument as a QVariant, the type QML
        // functions take. The result is not checked, so a call that fails shows up as the timeout
        // below.
        QMetaObject::invokeMethod(shell(), "openReader", Q_ARG(QVariant, QVariant(m_bookId)));
        ReaderViewModel *vm = nullptr;
        const bool shown = wren::testing::waitUntil(
            [&] {
                // Looked up again on each poll, because the screen may not exist yet on the first
                // ones. The null test comes first in the condition and guards the rest.
                vm = reader();
                // Loading can end before the page has reported a position or the pages have been
                // counted. The slots compare both values, so all of them must be present before
                // the book counts as open.
                return vm && !vm->isLoading() && !vm->currentCfi().isEmpty() && vm->globalTotal() > 0;
            },
            60000);
        // After a timeout the view model may still exist and hold the reason, so its error is
        // logged before null is returned.
        if (vm && !vm->errorMessage().isEmpty()) {
            qWarning("reader error: %s", qPrintable(vm->errorMessage()));
        }
        return shown ? vm : nullptr;
    }

    // Waits for the screen itself to disappear. The view model must not be used after this; a
    // caller that goes on takes a new pointer from openBook.
    void closeBook(ReaderViewModel *vm)
    {
        vm->back();
        wren::testing::waitUntil([&] { return reader() == nullptr; }, 10000);
    }

    // Runs `expression` in the page and hands back what it posted as a "log" message.
    QString probe(ReaderViewModel *vm, const QString &expression)
    {
        // The script's result arrives later as a web message, so the listener is connected before
        // the script is sent, and waitUntil then polls the flag that the listener sets.
        auto *bridge = qobject_cast<ReaderWebViewBridge *>(vm->bridgeObject());
        QString answer;
        bool done = false;
        const auto connection = connect(bridge, &ReaderWebViewBridge::webMessage, this, [&](const QString &message) {
            const auto json = morvik::parseJson(message.toUtf8());
            // The page's other messages come through the same signal. Text that does not parse and
            // messages with another tag are passed over.
            if (json && json->value("tag", "") == "AppProbe") {
                answer = QString::fromStdString(json->value("message", ""));
                done = true;
            }
        });
        // Wrapping the expression in a promise lets it be a plain value or a promise itself. If it
        // throws or rejects, nothing is posted and probe returns an empty string after the full
        // wait. String(v) means that a boolean comes back as the text "true" or "false".
        bridge->runJavaScript(QStringLiteral("Promise.resolve().then(() => (%1)).then((v) => window.tessel.postMessage("
                                             "JSON.stringify({type: 'log', tag: 'AppProbe', message: String(v)})));")
                                  .arg(expression));
        wren::testing::waitUntil([&] { return done; }, 20000);
        // The listener writes to locals of this call through references, so it must be gone before
        // the function returns.
        disconnect(connection);
        return answer;
    }

    // Selects the range at `cfi` on the shown page, as a reader's drag does; hands back the selected text.
    QString select(ReaderViewModel *vm, const QString &cfi)
    {
        // Looks the range up in the first of the contents now displayed, so the caller has to jump
        // to the place beforehand. The returned text only shows that the page made the selection;
        // the view model hears of it separately, and callers wait for hasSelection().
        return probe(vm, QStringLiteral(R"JS((() => {
  const contents = window.wrenlyReader.rendition.getContents()[0];
  const range = contents.range(%1, 'wrenly-ignore');
  const selection = contents.window.getSelection();
  selection.removeAllRanges();
  selection.addRange(range);
  return range.toString();
})())JS").arg(ReaderPageCalls::jsValue(cfi.toStdString())));
    }

    // Clicks the selection bubble's action once the bubble has settled by the selection.
    bool pressBubbleAction(const QString &key)
    {
        // The bubble's buttons are found by object name, so the key must match the suffix used in
        // QML, such as "highlight" for bubbleAction_highlight.
        const QString name = QStringLiteral("bubbleAction_") + key;
        QQuickItem *action = nullptr;
        if (!wren::testing::waitUntil(
                [&] {
                    action = findItem(m_view->rootObject(), name);
                    return action && action->isVisible() && action->width() > 0;
                },
                5000)) {
            return false;
        }
        // The condition never holds, so this is a fixed pause. A click aimed while the bubble is
        // still moving could land beside the button.
        wren::testing::waitUntil([] { return false; }, 600);
        // Looked up a second time because the bubble may have rebuilt its buttons during the
        // pause, which would leave the earlier pointer dangling.
        action = findItem(m_view->rootObject(), name);
        if (!action) {
            return false;
        }
        // The view takes mouse positions in window coordinates, so the button's centre is mapped
        // to the scene first.
        const QPointF centre = action->mapToScene(QPointF(action->width() / 2, action->height() / 2));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centre.toPoint());
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        wren::testing::startAppUnderTest(m_services, m_scheme, m_theme);

        const QString path = QDir::temp().filePath(QStringLiteral("wrenly-reader-app-book.epub"));
        QVERIFY(wren::testing::makeReaderBook(path, QStringLiteral("test")));
        BookRepository repository(m_services->libraryContext());
        BookImporter importer(repository);
        // The import is a coroutine; waitFor runs an event loop until it finishes, so the id is
        // known before the shell is loaded.
        const Book book = QCoro::waitFor(importer.importBook(path));
        m_bookId = book.id;

        m_view = std::make_unique<QQuickView>();
        // Must be set before setSource, which resolves the shell's QML imports.
        m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->setInitialProperties({});
        m_view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Shell/features/desktop/DesktopWorkspaceShell.qml")));
        // The status can differ from Ready with no error recorded, so the list is checked before
        // first() is called on it.
        QVERIFY2(m_view->status() == QQuickView::Ready, qPrintable(m_view->errors().isEmpty() ? QString() : m_view->errors().first().toString()));
        // The app's root hosts the sheets; here the workspace stands alone.
        QQmlComponent dialogHost(m_view->engine());
        dialogHost.setData("import Morvik.Ui\nDialogHost { objectName: \"dialogHost\" }", QUrl());
        auto *host = qobject_cast<QQuickItem *>(dialogHost.create());
        QVERIFY2(host, qPrintable(dialogHost.errorString()));
        // Two parents are needed. The QObject parent owns the host and puts it within reach of
        // findChild from the root; the parent item places it in the window's scene.
        host->setParent(m_view->rootObject());
        host->setParentItem(m_view->rootObject());
        m_view->resize(1280, 820);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        // The slots send key and mouse events and move the focus, so they start only once the
        // window is exposed and active.
        m_view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    }

    void cleanupTestCase()
    {
        // The view goes first, while the services its QML works on still exist. Draining then
        // gives work already under way a chance to finish.
        m_view.reset();
        m_services->drain(5000);
    }

    void readSearchHighlightAndFindItAgain()
    {
        ReaderViewModel *vm = openBook();
        QVERIFY(vm);
        QVERIFY(vm->errorMessage().isEmpty());

        // The web view has the focus; the arrow key still turns the page.
        auto *webView = findItem(m_view->rootObject(), QStringLiteral("readerWebView"));
        QVERIFY(webView);
        webView->forceActiveFocus();
        const QString firstPage = vm->currentCfi();
        // The key is sent to the window, not to the view model, so the changed position shows that
        // the shortcut works with the focus inside the web view.
        QTest::keyClick(m_view.get(), Qt::Key_Right);
        QVERIFY(wren::testing::waitUntil([&] { return vm->currentCfi() != firstPage; }, 15000));

        // Whole-book search streams its hits into the sheet's model.
        vm->searchModel()->search(kWord);
        QVERIFY(wren::testing::waitUntil([&] { return !vm->searchModel()->searching(); }, 60000));
        const QList<SearchMatchResult> hits = vm->searchModel()->results();
        // The generated book has to contain the word at least three times; the first hit is the
        // one used from here on.
        QVERIFY(hits.size() >= 3);
        const QString hit = hits.first().cfi;
        vm->jumpTo(hit);
        // The position already differs from firstPage after the key press, so the jump-back label
        // is the part that marks the jump.
        QVERIFY(wren::testing::waitUntil([&] { return vm->currentCfi() != firstPage && !vm->jumpBackLabel().isEmpty(); }, 15000));
        wren::testing::waitUntil([] { return false; }, 800);

        // A reader's drag selects the word on the shown page.
        QCOMPARE(select(vm, hit), kWord);
        QVERIFY(wren::testing::waitUntil([&] { return vm->hasSelection(); }, 15000));
        QCOMPARE(vm->selection()->text, kWord);

        // 划线 in the bubble.
        QVERIFY(pressBubbleAction(QStringLiteral("highlight")));
        // Expects exactly one, so the book must have no highlights when this slot starts.
        QVERIFY(wren::testing::waitUntil([&] { return vm->highlights().size() == 1; }, 5000));
        const QString highlightId = vm->highlights().first().id;
        QVERIFY(!vm->hasSelection());
        // Taken before the pause and compared after reopening, so the page must stay where it is
        // in between.
        const QString position = vm->currentCfi();
        wren::testing::waitUntil([] { return false; }, 1500);
        closeBook(vm);

        vm = openBook();
        QVERIFY(vm);
        QCOMPARE(vm->highlights().size(), 1);
        // The same id shows that the stored highlight came back, and not a new one made for the
        // same range.
        QCOMPARE(vm->highlights().first().id, highlightId);
        QCOMPARE(vm->currentCfi(), position);
        // Asks the page's own table as well, since the view model could have loaded the highlight
        // without passing it on.
        QCOMPARE(probe(vm, QStringLiteral("window.wrenlyReader.highlights.byId.has(%1)")
                               .arg(ReaderPageCalls::jsValue(highlightId.toStdString()))),
                 QStringLiteral("true"));
        closeBook(vm);
    }

    // 查询 and 书摘 in the bubble open the AI sheet and the quote card over the reader.
    void selectionOpensTheQuerySheetAndTheQuoteCard()
    {
        ReaderViewModel *vm = openBook();
        QVERIFY(vm);
        QVERIFY(vm->queryAvailable());
        QVERIFY(vm->quoteAvailable());
        vm->searchModel()->search(kWord);
        QVERIFY(wren::testing::waitUntil([&] { return !vm->searchModel()->searching(); }, 60000));
        const QString hit = vm->searchModel()->results().first().cfi;
        vm->jumpTo(hit);
        wren::testing::waitUntil([] { return false; }, 800);

        // A request may be deleted once its sheet has closed. QPointer then turns null, which the
        // wait after closing accepts as done.
        QList<QPointer<morvik::DialogRequest>> requests;
        const auto connection = connect(morvik::QmlUiHost::instance(), &morvik::QmlUiHost::viewRequested, this,
                                        [&](morvik::DialogRequest *request) { requests.append(request); });
        const QList<std::pair<QString, QString>> actions{{QStringLiteral("query"), QStringLiteral("ReaderQuerySheet.qml")},
                                                         {QStringLiteral("quote"), QStringLiteral("QuoteScreen.qml")}};
        for (const auto &[key, sheet] : actions) {
            // Each action clears the selection, which is checked below, so the word is selected
            // anew in every round.
            QCOMPARE(select(vm, hit), kWord);
            QVERIFY(wren::testing::waitUntil([&] { return vm->hasSelection(); }, 15000));
            // Emptied right before the click, so that first() is the request this action caused.
            requests.clear();
            QVERIFY(pressBubbleAction(key));
            // The message notes whether the selection is still there, which tells a click without
            // effect from an action that ran but opened nothing.
            QVERIFY2(wren::testing::waitUntil([&] { return !requests.isEmpty(); }, 5000),
                     qPrintable(key + (vm->hasSelection() ? QStringLiteral(" (still selected)") : QString())));
            const QPointer<morvik::DialogRequest> request = requests.first();
            // The expected file may be the request's source or only its "page" property, so both
            // are joined into one text and searched together.
            const QString shown = request->source().toString() + QLatin1Char(' ')
                                  + request->properties().value(QStringLiteral("page")).toString();
            QVERIFY2(shown.contains(sheet), qPrintable(shown));
            QVERIFY(!vm->hasSelection());
            wren::testing::waitUntil([] { return false; }, 500);
            // Closed as a reader closes it.
            QObject *view = m_view->rootObject()->findChild<QObject *>(request->kind());
            QVERIFY2(view, qPrintable(request->kind()));
            QMetaObject::invokeMethod(view, "close");
            QVERIFY(wren::testing::waitUntil([&] { return !request || request->isDone(); }, 5000));
            wren::testing::waitUntil([] { return false; }, 500);
        }
        // The recorder appends to a local list by reference and has to be disconnected before the
        // slot returns.
        disconnect(connection);
        closeBook(vm);
    }

    void contentsJumpAndRelayout()
    {
        ReaderViewModel *vm = openBook();
        QVERIFY(vm);
        // openBook does not wait for the table of contents, which may arrive after the first page.
        QVERIFY(wren::testing::waitUntil([&] { return vm->tocCount() > 0; }, 15000));
        const QVariantList toc = vm->tocForView();
        bool nested = false;
        for (const QVariant &row : toc) {
            // Stays true once one row below the top level is found, so the generated book needs at
            // least one sub-entry.
            nested = nested || row.toMap().value(QStringLiteral("depth")).toInt() > 0;
        }
        QVERIFY(nested);
        vm->toggleContentsPanel();
        const QString last = toc.last().toMap().value(QStringLiteral("href")).toString();
        const QString before = vm->chapterTitle();
        vm->jumpTo(last);
        // The title can change only if the book did not open in the chapter of the last entry.
        QVERIFY(wren::testing::waitUntil([&] { return vm->chapterTitle() != before; }, 15000));

        // A new skin and a larger type lay the book out again.
        const int pages = vm->globalTotal();
        vm->setSkin(QStringLiteral("day"));
        // Six steps make the type large enough to raise the page count, which is compared with the
        // count taken before. The long wait allows for counting the whole book again.
        for (int i = 0; i < 6; ++i) {
            vm->changeFontSize(1);
        }
        QVERIFY(wren::testing::waitUntil([&] { return vm->globalTotal() > pages; }, 60000));
        QCOMPARE(vm->options().skin.id, QStringLiteral("day"));
        closeBook(vm);
    }
};

WRENLY_TEST(ReaderAppTest)

#include "reader_app_test.moc"
