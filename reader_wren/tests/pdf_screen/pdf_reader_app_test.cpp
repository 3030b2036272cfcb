/*
 * Runs one long reading session through the real shell window, with synthetic keys and mouse
 * events. initTestCase starts the services, imports a generated book and shows the window; the
 * single test then works on that book, and its steps depend on the ones before. Items are looked
 * up by object name in the QML tree, and changes are awaited with waitUntil because the screen
 * answers later. Pages count from 1 in the view model and the item names, but from 0 in the
 * document.
 */
#include "test_registry.h"

#include "app_services.h"
#include "core/theme/app_theme.h"
#include "features/library/book_importer.h"
#include "features/reader/pdf_screen/pdf_page_item.h"
#include "features/reader/pdf_screen/pdf_reader_view_model.h"
#include "features/reader/pdf_text_geometry.h"
#include "pdf_book_fixture.h"
#include "platform/fake_platform.h"
#include "app_under_test.h"
#include "reader_page_harness.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

using namespace wren;
using namespace wren::testing;

namespace {

// Qt WebEngine has to be set up before the application object exists, hence the separate
// registration. The call inside needs its full name: unqualified, it would call this function
// again without end.
void initializeWebEngine()
{
    wren::testing::initializeWebEngine();
}
WRENLY_TEST_PRE_APP(initializeWebEngine)

void pause(int ms)
{
    // The condition never holds, so the wait lasts its full time. Used where there is no state to
    // wait for.
    wren::testing::waitUntil([] { return false; }, ms);
}

} // namespace

// The PDF reader in the real workspace on the real services and engine: a
// generated Chinese book opened the way the shelf opens it, read with the
// keyboard, a sentence selected with the mouse and highlighted, the mode
// switched both ways, then closed and opened again where it was left.
class PdfReaderAppTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<morvik::FakeColorScheme> m_scheme;
    std::unique_ptr<AppTheme> m_theme;
    // Declared after the services and the theme, so it is destroyed before them even if
    // cleanupTestCase doesn't get to reset it.
    std::unique_ptr<QQuickView> m_view;
    QString m_bookId;

    QQuickItem *shell() const { return m_view->rootObject(); }

    PdfReaderViewModel *reader() const
    {
        // Looked up anew at each call, so it also tells when the reader has closed: without the
        // screen the result is null.
        QQuickItem *screen = findItem(m_view->rootObject(), QStringLiteral("PdfReaderScreen"));
        return screen ? screen->property("viewModel").value<PdfReaderViewModel *>() : nullptr;
    }

    PdfPageItem *renderedPage(int page) const
    {
        auto *item = qobject_cast<PdfPageItem *>(findItem(m_view->rootObject(), QStringLiteral("pdfPage%1").arg(page)));
        // An item alone is not enough: it must have its picture and be visible, or the result is
        // null. Callers use this both to wait for a page and to measure it.
        return item && item->rendered() && item->isVisible() ? item : nullptr;
    }

    PdfReaderViewModel *openBook(int expectedPage)
    {
        // The shell is a QML object, so its function is called by name with a QVariant argument.
        QMetaObject::invokeMethod(shell(), "openReader", Q_ARG(QVariant, QVariant(m_bookId)));
        PdfReaderViewModel *vm = nullptr;
        const bool shown = wren::testing::waitUntil(
            [&] {
                vm = reader();
                // Waiting for the expected page also checks where the book opens: if it shows
                // another page, the wait runs out and openBook returns null.
                return vm && vm->pageCount() > 0 && renderedPage(expectedPage);
            },
            30000);
        return shown ? vm : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        wren::testing::startAppUnderTest(m_services, m_scheme, m_theme);

        // A fixed name in the temporary directory, written anew on each run.
        const QString path = QDir::temp().filePath(QStringLiteral("wrenly-pdf-reader-app-book.pdf"));
        QVERIFY(PdfBookFixture::write(path, 30));
        BookRepository repository(m_services->libraryContext());
        BookImporter importer(repository);
        const Book book = QCoro::waitFor(importer.importBook(path));
        QCOMPARE(book.format, BookFormat::pdf);
        m_bookId = book.id;

        m_view = std::make_unique<QQuickView>();
        // Must come before setSource, which resolves the imports while loading.
        m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Shell/features/desktop/DesktopWorkspaceShell.qml")));
        QVERIFY2(m_view->status() == QQuickView::Ready,
                 qPrintable(m_view->errors().isEmpty() ? QString() : m_view->errors().first().toString()));
        m_view->resize(1280, 820);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_view->requestActivate();
        // Key events need an active window, so the test must not start before this holds.
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    }

    void cleanupTestCase()
    {
        // The view goes first, so no QML is left using the services while they drain.
        m_view.reset();
        m_services->drain(5000);
    }

    void readSelectHighlightAndComeBack()
    {
        PdfReaderViewModel *vm = openBook(1);
        QVERIFY(vm);
        QCOMPARE(vm->pageCount(), 30);

        // Two presses lead from page 1 to page 3. Below, Shift and Space go back one page and the
        // right arrow goes forward again.
        QTest::keyClick(m_view.get(), Qt::Key_Space);
        QTest::keyClick(m_view.get(), Qt::Key_Space);
        QVERIFY(wren::testing::waitUntil([&] { return vm->currentPage() == 3 && renderedPage(3); }, 10000));
        QTest::keyClick(m_view.get(), Qt::Key_Space, Qt::ShiftModifier);
        QTest::keyClick(m_view.get(), Qt::Key_Right);
        QVERIFY(wren::testing::waitUntil([&] { return vm->currentPage() == 3; }, 5000));
        // The points for the drag are measured on the page item next, so it has to be at rest.
        pause(400);

        // Drag from the first to the last character of the page's opening sentence.
        const QString sentence = PdfBookFixture::openingSentence(3);
        // Index 2 is page 3.
        const PdfPageText text = QCoro::waitFor(vm->document()->pageText(2));
        const qsizetype at = text.text.indexOf(sentence);
        QVERIFY2(at >= 0, qPrintable(text.text.left(80)));
        auto centreOf = [&](qsizetype index) {
            // Character boxes share their index with the text. They are turned into fractions of
            // the page, scaled to the item's size and mapped to the window, so the point fits
            // whatever size the page is shown at.
            const PdfRect box = PdfTextGeometry::normalizePdfRect(text.charBoxes[std::size_t(index)],
                                                                  text.pageSize.width(), text.pageSize.height());
            PdfPageItem *page = renderedPage(3);
            return page->mapToScene(QPointF((box.left + box.right) / 2 * page->width(),
                                            (box.top + box.bottom) / 2 * page->height()))
                .toPoint();
        };
        const QPoint from = centreOf(at);
        // The last character itself, not the position after it: the selection includes the
        // characters under both ends.
        const QPoint to = centreOf(at + sentence.size() - 1);
        QTest::mousePress(m_view.get(), Qt::LeftButton, {}, from);
        // Moves in eight steps, so that the page sees a drag and not a jump. Step 8 lands exactly
        // on the end point.
        for (int step = 1; step <= 8; ++step) {
            QTest::mouseMove(m_view.get(), from + (to - from) * step / 8, 20);
        }
        QTest::mouseRelease(m_view.get(), Qt::LeftButton, {}, to, 20);
        QVERIFY(wren::testing::waitUntil([&] { return vm->hasSelection(); }, 5000));
        QCOMPARE(vm->selection()->text, sentence);

        QQuickItem *action = findItem(m_view->rootObject(), QStringLiteral("pdfHighlight"));
        QVERIFY(action && action->isVisible());
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {},
                          action->mapToScene(QPointF(action->width() / 2, action->height() / 2)).toPoint());
        QVERIFY(wren::testing::waitUntil([&] { return vm->highlightsForPage(3).size() == 1; }, 5000));
        // Highlighting uses up the selection.
        QVERIFY(!vm->hasSelection());
        // Kept to show after reopening that the same highlight was loaded, not a new one made.
        const QString highlightId = vm->highlightsForPage(3).first().id;

        vm->switchScrollMode(true);
        QVERIFY(wren::testing::waitUntil(
            [&] { return findItem(m_view->rootObject(), QStringLiteral("pdfScrollPage3")) != nullptr; }, 10000));
        // Gives the list time to settle: the page must still be 3 after any scrolling the switch
        // causes.
        pause(500);
        QCOMPARE(vm->currentPage(), 3);
        vm->switchScrollMode(false);
        QVERIFY(wren::testing::waitUntil([&] { return renderedPage(3) != nullptr; }, 10000));
        QCOMPARE(vm->currentPage(), 3);

        vm->exitReader();
        // The screen is gone from here on, so the old view model must not be used; openBook
        // supplies the one for the second visit.
        QVERIFY(wren::testing::waitUntil([&] { return reader() == nullptr; }, 10000));

        vm = openBook(3);
        QVERIFY(vm);
        QCOMPARE(vm->currentPage(), 3);
        QCOMPARE(vm->highlightsForPage(3).size(), 1);
        QCOMPARE(vm->highlightsForPage(3).first().id, highlightId);
        // The highlight is drawn: a red underline below the sentence's middle character.
        const PdfRect box = PdfTextGeometry::normalizePdfRect(text.charBoxes[std::size_t(at + sentence.size() / 2)],
                                                              text.pageSize.width(), text.pageSize.height());
        PdfPageItem *page = renderedPage(3);
        QVERIFY(page);
        pause(500);
        const QImage shot = m_view->grabWindow();
        // The grabbed image is in device pixels and the item positions are not. An image 2560 wide
        // for a window of 1280 gives a scale of 2.
        const double scale = shot.width() / double(m_view->width());
        const QPointF below = page->mapToScene(QPointF((box.left + box.right) / 2 * page->width(), box.bottom * page->height()));
        bool underlined = false;
        // Looks from 2 units above the character's lower edge to 8 below it, as the line's exact
        // place depends on the page's size.
        for (int dy = -2; dy <= 8 && !underlined; ++dy) {
            const QColor pixel = shot.pixelColor(int(below.x() * scale), int((below.y() + dy) * scale));
            // Paper, grey and black have about equal red and green, so a lead of more than 60
            // means a red line and not text.
            underlined = pixel.red() > pixel.green() + 60;
        }
        QVERIFY(underlined);
        // Closes the reader before cleanupTestCase takes the window down.
        vm->exitReader();
        QVERIFY(wren::testing::waitUntil([&] { return reader() == nullptr; }, 10000));
    }
};

WRENLY_TEST(PdfReaderAppTest)

#include "pdf_reader_app_test.moc"
