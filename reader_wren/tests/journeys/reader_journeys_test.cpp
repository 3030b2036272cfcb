#include "journey_app.h"
#include "journey_books.h"

#include "reader_page_harness.h"

#include "features/reader/screen/reader_view_model.h"

#include <QQuickItem>

using namespace wren;
using namespace wren::testing;

namespace {

// The footnote reference of the first chapter.
const QString kNoteLink = QStringLiteral("a[href*=\"notes.xhtml\"]");

// Turns pages with the arrow key until the note link is on the shown page.
QRectF turnToNoteLink(JourneyApp &app)
{
    for (int turn = 0; turn < 8; ++turn) {
        const QRectF link = app.pageElementRect(kNoteLink);
        QQuickItem *page = app.shown(QStringLiteral("readerWebView"));
        if (!link.isEmpty() && page
            && page->mapRectToScene(QRectF(0, 0, page->width(), page->height())).contains(link.center())) {
            return link;
        }
        const QString before = app.reader()->currentCfi();
        app.key(Qt::Key_Right);
        waitUntil([&] { return app.reader()->currentCfi() != before; }, 15000);
    }
    return {};
}

void linkPreviewAndBack(JourneyApp &app)
{
    const Book book = journeyBook(app, QStringLiteral("链接之书"));
    JOURNEY(app, app.click(shelfCell(book.id)));
    JOURNEY(app, app.waitForPage());
    ReaderViewModel *vm = app.reader();

    // The link shows its note on the sheet; Esc closes the sheet and the reader stays.
    const QRectF link = turnToNoteLink(app);
    QVERIFY2(!link.isEmpty(), "the note link never came up");
    JOURNEY(app, app.clickAt(link.center()));
    JOURNEY(app, app.waitShownText(QStringLiteral("阅读此处")));
    QVERIFY(waitUntil([&] { return app.shown([](QQuickItem *item) {
        return item->property("text").toString().contains(QStringLiteral("这是一条脚注"));
    }) != nullptr; }, 5000));
    app.key(Qt::Key_Escape);
    JOURNEY(app, app.waitGone(QStringLiteral("linkPreview")));
    QCOMPARE(app.reader(), vm);

    // Again, and 阅读此处 goes to the note.
    JOURNEY(app, app.clickAt(link.center()));
    JOURNEY(app, app.waitShownText(QStringLiteral("阅读此处")));
    JOURNEY(app, app.click(QStringLiteral("previewJump")));
    JOURNEY(app, app.waitGone(QStringLiteral("linkPreview")));
    QVERIFY(waitUntil([&] { return vm->chapterTitle().contains(QStringLiteral("注释")); }, 15000));

    // The first back leaves for the shelf.
    JOURNEY(app, app.click(QStringLiteral("readerBack")));
    JOURNEY(app, app.waitGone(QStringLiteral("ReaderScreen")));
    JOURNEY(app, app.waitShown(QStringLiteral("LibraryScreen")));
}

std::vector<Journey> readerJourneys()
{
    return {
        {QStringLiteral("shelf, book, link, back"), linkPreviewAndBack},
    };
}

} // namespace

WRENLY_JOURNEY_TEST(ReaderJourneyTest, readerJourneys)
