#pragma once

#include "test_registry.h"

#include "features/library/models/book.h"

#include <QPointF>
#include <QQuickView>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace morvik {
class FakeColorScheme;
}

namespace wren {
class AppServices;
class AppTheme;
class PdfReaderViewModel;
class ReaderViewModel;
} // namespace wren

namespace wren::testing {

// The real app on the test's private data folder: the real services, the
// app's root QML with its navigator, sheets and snack bar, the real reader
// page in QtWebEngine, in a window under Xvfb. Journeys drive it only as a
// reader does: clicks on items found by object name (each checked shown and
// on top where it is clicked), keys, the wheel; then they wait for what the
// reader would see and check the store.
class JourneyApp
{
public:
    JourneyApp();
    ~JourneyApp();
    JourneyApp(const JourneyApp &) = delete;
    JourneyApp &operator=(const JourneyApp &) = delete;

    AppServices &services() { return *m_services; }
    QQuickView &window() { return *m_view; }

    // Puts a book on the shelf as an import does; `title` renames it.
    Book importBook(const QString &path, const QString &title = {});
    // The book as the store holds it now.
    Book stored(const QString &bookId);
    // The shelf reads its books again (as after an import).
    void reloadShelf();

    // The first item of the window with this name that a reader can see, or nullptr.
    QQuickItem *shown(const QString &objectName) const;
    QQuickItem *shown(const std::function<bool(QQuickItem *)> &match) const;
    // The first shown item under `within` whose text is `text`.
    QQuickItem *shownText(const QString &text, QQuickItem *within = nullptr) const;
    QQuickItem *waitShown(const QString &objectName, int timeoutMs = 15000);
    QQuickItem *waitShownText(const QString &text, int timeoutMs = 15000);
    bool waitGone(const QString &objectName, int timeoutMs = 15000);
    // Visible, not faded out, of some size and inside the window.
    bool isShown(const QQuickItem *item) const;

    // Gestures. Each fails, saying why in why(), when its item is not shown or
    // something else would take the click at that point.
    bool click(const QString &objectName);
    bool click(QQuickItem *item, QPointF at = QPointF(-1, -1));
    // The first shown item `match` accepts, found again until it comes to rest.
    bool click(const std::function<bool(QQuickItem *)> &match);
    bool clickText(const QString &text, QQuickItem *within = nullptr);
    // A click at a point of the window (in the reader's page, say).
    bool clickAt(QPointF scenePoint);
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void type(const QString &text);
    bool wheel(QQuickItem *item, int steps, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Turns the wheel down over the shown item `scrollable` until an item
    // `match` accepts lies wholly within its height and the view has come to
    // rest; that item, or nullptr.
    QQuickItem *scrollTo(const QString &scrollable, const std::function<bool(QQuickItem *)> &match);
    QString why() const { return m_why; }
    // Holds the left button down on `item` until `until` holds (a long press
    // shows its effect while held), then lets go.
    bool longPress(QQuickItem *item, const std::function<bool()> &until);

    // Starts the account kit over this window as the app's start does, its
    // maker server at `makerApi`, and publishes the kit's screens (feedback,
    // about, changelog). Once per app.
    void startKit(const QUrl &makerApi);

    // The EPUB reader on screen (as a workspace reader or a page), or nullptr.
    ReaderViewModel *reader() const;
    // The PDF reader on screen (as a workspace reader or a page), or nullptr.
    PdfReaderViewModel *pdfReader() const;
    // Waits until the reader shows the book: a place reported and the pages counted.
    bool waitForPage(int timeoutMs = 90000);
    // Evaluates `expression` in the reader's page (it may be a promise); its value as text.
    QString probe(const QString &expression);
    // Where the first element of the shown chapter matching `selector` is, in the window.
    QRectF pageElementRect(const QString &selector);

    // Back on the shelf with nothing open over it; between journeys.
    void reset();

private:
    bool clickFound(const std::function<QQuickItem *()> &find, QPointF at);
    QQuickItem *topInputItemAt(QPointF scenePoint) const;
    bool fail(const QString &why);

    std::unique_ptr<morvik::FakeColorScheme> m_scheme;
    std::unique_ptr<AppTheme> m_theme;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<QQuickView> m_view;
    QString m_why;
    quint64 m_wheelTime = 0;
};

// One journey: a reader's way through the screens, from the shelf on.
struct Journey
{
    QString name;
    std::function<void(JourneyApp &)> run;
};

// The journeys of one kind in one app started once; each starts on the shelf
// with nothing open, so they stay independent of each other.
class JourneyTest : public QObject
{
    Q_OBJECT
public:
    explicit JourneyTest(std::function<std::vector<Journey>()> table);
    ~JourneyTest() override;

private Q_SLOTS:
    void initTestCase();
    void journey_data();
    void journey();
    void cleanup();
    void cleanupTestCase();

private:
    std::vector<Journey> m_journeys;
    std::unique_ptr<JourneyApp> m_app;
};

// Runs `expression` (a gesture or a wait) and fails the journey with the harness's reason.
#define JOURNEY(app, expression) QVERIFY2((expression), qPrintable((app).why()))

} // namespace wren::testing

// Registers the test `Name` over the journeys `table()` gives.
#define WRENLY_JOURNEY_TEST(Name, table)                                                                               \
    static const ::wrenly::testing::TestRegistration wrenlyJourneyRegistration_##Name(                                 \
        #Name, [] { return std::make_unique<::wren::testing::JourneyTest>(table); });
