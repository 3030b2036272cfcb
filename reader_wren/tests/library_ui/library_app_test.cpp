/*
 * Loads the app shell's QML in a window and walks one long scenario through it. initTestCase
 * starts the services, the test imports two books and marks one as being read, and the view is
 * then created with that book as its initial one. Each later stage closes the reader first,
 * because the next wait recognises a newly opened book by the reader on screen. Screens are looked
 * up by name in the item tree and polled with time limits, since the QML reacts through the event
 * loop.
 */
#include "test_registry.h"

#include "app_services.h"
#include "core/theme/app_theme.h"
#include "features/library/book_importer.h"
#include "features/library/book_repository.h"
#include "features/library/incoming_file_service.h"
#include "platform/fake_platform.h"
#include "app_under_test.h"
#include "reader_page_harness.h"

#include <QJsonDocument>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

using namespace wren;
using wren::testing::findItem;

namespace {

// Qt WebEngine has to be initialised before the application object is made. initTestCase runs too
// late for that, so this is registered as a hook that runs earlier.
void initializeWebEngine()
{
    wren::testing::initializeWebEngine();
}
WRENLY_TEST_PRE_APP(initializeWebEngine)

} // namespace

// The bookshelf in the real app shell on the real services: the book read
// last reopens at start-up, a click on the shelf opens that book, a file
// handed to the running app opens once imported, and closing the reader
// always lands back on the shelf.
class LibraryAppTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<morvik::FakeColorScheme> m_scheme;
    std::unique_ptr<AppTheme> m_theme;
    // Declared after the services, the scheme and the theme: members are destroyed in reverse
    // order, so the window would go before them even without cleanupTestCase.
    std::unique_ptr<QQuickView> m_view;

    // Null means that no reader is open; closeReader waits for exactly that.
    QQuickItem *readerScreen() const
    {
        return findItem(m_view->rootObject(), QStringLiteral("ReaderScreen"));
    }

    // Empty while no reader is open, so a polling condition can compare it with a book id without
    // a null check.
    QString shownBookId() const
    {
        QQuickItem *screen = readerScreen();
        return screen ? screen->property("bookId").toString() : QString();
    }

    QObject *shelf() const
    {
        QQuickItem *page = findItem(m_view->rootObject(), QStringLiteral("LibraryScreen"));
        return page ? page->property("viewModel").value<QObject *>() : nullptr;
    }

    // Invokes "closed" on the screen by name in place of a user's click, then waits until the
    // screen has left the item tree. False means that no reader was open or that it did not go
    // away in time.
    bool closeReader()
    {
        QQuickItem *screen = readerScreen();
        if (!screen) {
            return false;
        }
        QMetaObject::invokeMethod(screen, "closed");
        return wren::testing::waitUntil([&] { return readerScreen() == nullptr; }, 10000);
    }

    // The EPUB is made without a title of the test's choosing, so the title is set afterwards
    // through the repository. The Book in hand predates that update, hence the same title is
    // assigned to it by hand.
    Book importBook(const QString &name, const QString &title)
    {
        const QString path = QDir::temp().filePath(name);
        wren::testing::makeEpub(path, 2, 4);
        BookRepository repository(m_services->libraryContext());
        BookImporter importer(repository);
        Book book = QCoro::waitFor(importer.importBook(path));
        QCoro::waitFor(repository.updateBookMetadata(book.id, title, QString()));
        book.title = title;
        return book;
    }

private Q_SLOTS:
    void initTestCase()
    {
        wren::testing::startAppUnderTest(m_services, m_scheme, m_theme);
    }

    void cleanupTestCase()
    {
        // The view goes first, so that no QML still uses the services while they finish their
        // remaining work.
        m_view.reset();
        m_services->drain(5000);
    }

    void booksOpenFromTheShelfAtStartUpAndFromOutside()
    {
        const Book resumed = importBook(QStringLiteral("resumed.epub"), QStringLiteral("上次读到这里"));
        const Book other = importBook(QStringLiteral("other.epub"), QStringLiteral("Another Book"));
        BookRepository repository(m_services->libraryContext());
        // The book imported first is marked, so a start-up that merely took the newest import
        // would fail the test.
        QCoro::waitFor(repository.setActiveReadingBookId(resumed.id));

        // Start-up as the app makes it: the book read last, in its stored form.
        const std::optional<Book> initialBook = QCoro::waitFor(repository.resolveStartupResumeBook());
        QVERIFY(initialBook);
        // Dumping and parsing again turns the Book into plain variant data, which is what the QML
        // property is given.
        const QVariant stored = QJsonDocument::fromJson(morvik::dumpJson(initialBook->toJson())).toVariant();
        m_view = std::make_unique<QQuickView>();
        m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        // Initial properties apply when the root object is created, so they must be set before
        // setSource.
        m_view->setInitialProperties({{QStringLiteral("initialBook"), stored}});
        m_view->resize(1280, 820);
        m_view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Shell/ui/qml/AppShell.qml")));
        // The error list may be empty when the view is not ready, and first() needs an element,
        // hence the check in the message.
        QVERIFY2(m_view->status() == QQuickView::Ready,
                 qPrintable(m_view->errors().isEmpty() ? QString() : m_view->errors().first().toString()));
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));

        QVERIFY(wren::testing::waitUntil([&] { return shownBookId() == resumed.id; }, 10000));
        QVERIFY(shelf()->property("startupCoverVisible").toBool());
        QVERIFY(closeReader());
        QVERIFY(wren::testing::waitUntil([&] { return !shelf()->property("startupCoverVisible").toBool(); }, 5000));

        // A click on the other book's cover.
        QQuickItem *cell = nullptr;
        // The shelf builds and lays out its cells over time. The search therefore repeats until a
        // visible cell holds the other book's id and has a width; without a size the click below
        // would have no sensible target.
        QVERIFY(wren::testing::waitUntil(
            [&] {
                cell = findItem(m_view->rootObject(), [&](QQuickItem *item) {
                    return item->objectName().startsWith(QLatin1String("shelfBook_")) && item->isVisible()
                           && item->property("book").toMap().value(QStringLiteral("id")).toString() == other.id;
                });
                return cell && cell->width() > 0;
            },
            5000));
        // mouseClick takes a position in the window, so the point, a third of the way down the
        // cell, is mapped from the cell to the scene.
        const QPointF centre = cell->mapToScene(QPointF(cell->width() / 2, cell->height() / 3));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centre.toPoint());
        QVERIFY(wren::testing::waitUntil([&] { return shownBookId() == other.id; }, 10000));
        QVERIFY(closeReader());

        // A file handed over by a second launch is imported from a copy and opened.
        const QString handed = QDir::temp().filePath(QStringLiteral("handed-over.epub"));
        QVERIFY(wren::testing::makeEpub(handed, 2, 4));
        m_services->incomingFiles().receive({QStringLiteral("wrenly"), handed});
        QString openedId;
        // The new book's id is not known beforehand, so any open reader ends the wait. That works
        // because closeReader has just confirmed that the previous one is gone.
        QVERIFY(wren::testing::waitUntil(
            [&] {
                openedId = shownBookId();
                return !openedId.isEmpty();
            },
            15000));
        QVERIFY(openedId != resumed.id && openedId != other.id);
        QVERIFY(QFileInfo::exists(handed));
        QVERIFY(closeReader());
    }
};

WRENLY_TEST(LibraryAppTest)
#include "library_app_test.moc"
