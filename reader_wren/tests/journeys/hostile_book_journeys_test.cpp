#include "journey_app.h"
#include "journey_books.h"

#include "reader_page_harness.h"

#include "features/reader/reader_page_state.h"
#include "features/reader/screen/reader_view_model.h"

#include <QDir>
#include <QProcess>
#include <QQuickItem>

using namespace wren;
using namespace wren::testing;

namespace {

// The books of make_unreadable_books.py, written once per run.
QString unreadableBook(const QString &file)
{
    static const QString folder = [] {
        const QString path = QDir::temp().filePath(QStringLiteral("wrenly-unreadable-%1").arg(QCoreApplication::applicationPid()));
        const int status = QProcess::execute(QStringLiteral("python3"),
                                             {QStringLiteral(WRENLY_JOURNEYS_DIR "/make_unreadable_books.py"), path});
        if (status != 0) {
            qFatal("journeys: the unreadable books could not be written");
        }
        return path;
    }();
    return QDir(folder).filePath(file);
}

// The reader either shows the book or, by its deadline, says it cannot, with 重试.
enum class Outcome { shows, fails };

// Opening a book that passes intake ends, by the reader's deadline, in its
// page or in a Chinese error with 重试; the shelf then opens other books.
void openWithinTheDeadline(JourneyApp &app, const QString &file, Outcome outcome)
{
    const Book book = app.importBook(unreadableBook(file));
    JOURNEY(app, app.click(shelfCell(book.id)));
    const int deadline = int(ReaderPageState::kOpenDeadline.count()) + 20000;
    if (outcome == Outcome::shows) {
        JOURNEY(app, app.waitForPage(deadline));
        QVERIFY(!app.reader()->chapterTitle().isEmpty() || app.reader()->globalTotal() > 0);
        JOURNEY(app, app.click(QStringLiteral("readerBack")));
    } else {
        JOURNEY(app, app.waitShown(QStringLiteral("readerErrorView"), deadline));
        JOURNEY(app, app.waitShown(QStringLiteral("readerRetry")));
        QVERIFY(app.reader()->errorMessage().contains(QStringLiteral("请重试")));
        JOURNEY(app, app.click(QStringLiteral("readerErrorBack")));
    }
    JOURNEY(app, app.waitGone(QStringLiteral("ReaderScreen")));

    const Book sound = journeyBook(app, QStringLiteral("寻常之书"));
    JOURNEY(app, app.click(shelfCell(sound.id)));
    JOURNEY(app, app.waitForPage());
}

std::vector<Journey> hostileBookJourneys()
{
    return {
        {QStringLiteral("billion laughs"), [](JourneyApp &app) { openWithinTheDeadline(app, QStringLiteral("laughs.epub"), Outcome::fails); }},
        {QStringLiteral("chapter bomb"),
         [](JourneyApp &app) { openWithinTheDeadline(app, QStringLiteral("chapter-bomb.epub"), Outcome::fails); }},
        {QStringLiteral("damaged cover"),
         [](JourneyApp &app) { openWithinTheDeadline(app, QStringLiteral("damaged-cover.epub"), Outcome::shows); }},
    };
}

} // namespace

WRENLY_JOURNEY_TEST(HostileBookJourneyTest, hostileBookJourneys)
