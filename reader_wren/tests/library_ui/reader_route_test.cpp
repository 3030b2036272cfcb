#include "test_registry.h"

#include "../library/library_fixtures.h"

#include "features/library/screens/reader_route.h"
#include "utils/detached_task.h"

#include <QTest>

using namespace wren;
using namespace wren::testing;

namespace {

// Stands for the shell: shows one book at a time, records the books it was
// asked to show, and tells the route when its reader closes.
class FakeShell : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString readingBookId READ readingBookId WRITE setReadingBookId)
public:
    explicit FakeShell(ReaderRoute &route)
        : route(route)
    {
    }
    Q_INVOKABLE void openReaderAt(const QVariant &bookId, const QVariant &locator)
    {
        shown.append(bookId.toString());
        locators.append(locator.toString());
        setReadingBookId(bookId.toString());
    }
    QString readingBookId() const { return reading; }
    void setReadingBookId(const QString &id)
    {
        reading = id;
        if (id.isEmpty()) {
            route.readerClosed();
        }
    }
    ReaderRoute &route;
    QStringList shown;
    QStringList locators;
    QString reading;
};

struct Opening
{
    bool done = false;
};

QCoro::Task<> openAndNote(ReaderRoute &route, Book book, std::optional<QString> locator, std::shared_ptr<Opening> opening)
{
    ReaderRequest request(std::move(book), std::move(locator));
    co_await route.open(std::move(request));
    opening->done = true;
}

std::shared_ptr<Opening> startOpening(ReaderRoute &route, const QString &id, std::optional<QString> locator = std::nullopt)
{
    auto opening = std::make_shared<Opening>();
    morvik::runDetached(openAndNote(route, storedBook(id, QDateTime::currentDateTime()), std::move(locator), opening),
                        QStringLiteral("test"));
    return opening;
}

} // namespace

class ReaderRouteTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // An opening lasts as long as the shell's reader: it ends when the reader
    // closes or the shell goes away, and at once when there is no shell.
    void openingLastsAsLongAsTheReader()
    {
        ReaderRoute route(nullptr);
        const auto unshown = startOpening(route, QStringLiteral("a"));
        QTRY_VERIFY(unshown->done);

        // A shell registering right after the shelf asked still shows the book, at the place asked for.
        auto shell = std::make_unique<FakeShell>(route);
        const auto first = startOpening(route, QStringLiteral("b"), QStringLiteral("epubcfi(/6/4!/4/2/1:0)"));
        route.setHost(shell.get());
        QTRY_COMPARE(shell->shown, QStringList{QStringLiteral("b")});
        QCOMPARE(shell->locators, QStringList{QStringLiteral("epubcfi(/6/4!/4/2/1:0)")});
        QTest::qWait(20);
        QVERIFY(!first->done);
        shell->setReadingBookId(QString());
        QTRY_VERIFY(first->done);

        // A book handed over while another is read takes its place.
        const auto second = startOpening(route, QStringLiteral("c"));
        const auto third = startOpening(route, QStringLiteral("d"));
        QTRY_VERIFY(second->done);
        QVERIFY(!third->done);
        QCOMPARE(shell->shown, (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
        QCOMPARE(shell->reading, QStringLiteral("d"));
        shell.reset();
        QTRY_VERIFY(third->done);
        QCOMPARE(route.host(), nullptr);
    }

    // The app closing with a reader open: the route goes before the shell, and
    // the opening waiting on it ends instead of waiting forever.
    void openingEndsWhenTheRouteGoes()
    {
        auto route = std::make_unique<ReaderRoute>(nullptr);
        FakeShell shell(*route);
        route->setHost(&shell);
        const auto opening = startOpening(*route, QStringLiteral("a"));
        QTRY_COMPARE(shell.reading, QStringLiteral("a"));
        QVERIFY(!opening->done);
        route.reset();
        QTRY_VERIFY(opening->done);
    }
};

WRENLY_TEST(ReaderRouteTest)
#include "reader_route_test.moc"
