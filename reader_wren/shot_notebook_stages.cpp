/*
 * Fills the demo library with fixed marks, reading sessions, activities and a daily goal, then
 * brings up the screen a screenshot needs. The stage functions go through seedAndWait(), which
 * starts the seeding coroutine detached and waits in short steps until its flag is set. seedOnce()
 * writes through the repositories and the database and leaves the re-read first book in
 * markedBook(), where the book notebook stage picks it up. Ids and amounts come from fixed lists
 * and formulas, while dates count back from the current day.
 */
#include "shot_notebook_stages.h"

#include "shot_director.h"

#include "core/database/app_database.h"
#include "core/database/database_rows.h"
#include "core/day_key.h"
#include "features/activities/user_activity_repository.h"
#include "features/library/book_repository.h"
#include "features/library/screens/library_services.h"
#include "features/settings/services/settings_controller.h"
#include "ui/book_variant.h"
#include "ui/host/ui_host.h"
#include "ui/screen_services.h"
#include "utils/detached_task.h"

#include <QQuickItem>

namespace wren {

namespace {

const QString kPages = QStringLiteral("qrc:/qt/qml/Wrenly/Notebook/features/notebook/screens/");

// The pair daysAgo and minute places a mark on a day and at a minute after midnight: {1, 200} is
// yesterday at 03:20. Chapter and text may be empty, as for the chapter mark that has only notes.
struct Mark
{
    int daysAgo;
    int minute;
    HighlightOrigin origin;
    HighlightColor color;
    const char *chapter;
    const char *text;
    QStringList notes;
};

const QList<Mark> &demoMarks()
{
    static const QList<Mark> marks{
        {0, 35, HighlightOrigin::manual, HighlightColor::yellow, "第一章 少年",
         "人生在世，不如意事常八九，可与人言无二三。能在喧嚣里守住一盏灯，已是难得。",
         {QStringLiteral("这一句读了三遍。把它抄在了笔记本的扉页上，提醒自己慢一点。")}},
        {0, 90, HighlightOrigin::manual, HighlightColor::blue, "第一章 少年", "山不在高，有仙则名。", {}},
        {1, 200, HighlightOrigin::chapter, HighlightColor::purple, "第二章 远行", "",
         {QStringLiteral("这一章写离别写得克制，没有一句哭，却处处是不舍。"),
          QStringLiteral("Memory is a way of holding onto the things you love.")}},
        {1, 320, HighlightOrigin::manual, HighlightColor::green, "第二章 远行",
         "The river flows on, and the boat moves with it; so does the reader, page after page, into the night.",
         {}},
        {2, 60, HighlightOrigin::manual, HighlightColor::red, "", "路漫漫其修远兮，吾将上下而求索。", {QStringLiteral("求索")}},
        {40, 600, HighlightOrigin::manual, HighlightColor::yellow, "第三章 归来", "归来仍是少年。", {}},
    };
    return marks;
}

// The book that holds most of the demo marks, as stored after seeding.
Book &markedBook()
{
    // Stays a default-constructed book until seedOnce() has re-read the library, so read it only
    // after seedAndWait().
    static Book book;
    return book;
}

// Adds the demo marks, the sessions and today's activities.
QCoro::Task<> seedOnce()
{
    LibraryServices *library = LibraryServices::instance();
    if (!library) {
        co_return;
    }
    BookRepository repository(library->context());
    const QList<Book> books = co_await repository.loadBooks();
    if (books.isEmpty()) {
        co_return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QDate today = now.date();
    int index = 0;
    for (const Mark &mark : demoMarks()) {
        // Marks alternate between the first two books, or all go to the only one. The index is
        // still zero-based here and is raised below, so demo-mark-1 belongs to the first book.
        const Book &book = books.at(index % std::min<qsizetype>(2, books.size()));
        Highlight highlight;
        highlight.id = QStringLiteral("demo-mark-%1").arg(++index);
        highlight.bookId = book.id;
        highlight.cfiRange = QStringLiteral("epubcfi(/6/4!/4/%1)").arg(index * 2);
        highlight.text = QString::fromUtf8(mark.text);
        highlight.chapterTitle = QString::fromUtf8(mark.chapter);
        highlight.percentage = 0.07 * index + 0.031;
        highlight.origin = mark.origin;
        highlight.color = mark.color;
        highlight.createdAt = QDateTime(today.addDays(-mark.daysAgo), QTime(0, 0)).addSecs(qint64(mark.minute) * 60);
        // Shortly after midnight today's marks would lie in the future. They are moved back by one
        // minute per index, so mark 1 lands one minute ago and mark 2 two minutes ago.
        if (highlight.createdAt > now) {
            highlight.createdAt = now.addSecs(-60 * index);
        }
        for (int n = 0; n < mark.notes.size(); ++n) {
            highlight.notes.append(HighlightNote{QStringLiteral("demo-note-%1-%2").arg(index).arg(n), mark.notes.at(n),
                                                 highlight.createdAt.addSecs(60 * (n + 1)), std::nullopt});
        }
        co_await repository.addHighlight(book.id, highlight);
    }

    // 200 days of reading, with rests, and a good day today.
    AppDatabase &database = sharedDatabase();
    for (int daysAgo = 199; daysAgo >= 0; --daysAgo) {
        // The remainder runs from 0 to 96, so minutes run from -20 to 76 and days at zero or below
        // become rests. One day ago gives 48 - 20 = 28 minutes; 199 days ago gives 2 - 20 = -18
        // and no session.
        const int minutes = daysAgo == 0 ? 42 : (daysAgo * 37 + 11) % 97 - 20;
        if (minutes <= 0) {
            continue;
        }
        const Book &book = books.at(daysAgo % books.size());
        const QDate day = today.addDays(-daysAgo);
        const qint64 start = QDateTime(day, QTime(7, 30)).toMSecsSinceEpoch();
        ReadingSessionsCompanion row;
        row.id = QStringLiteral("demo-session-%1").arg(daysAgo);
        row.bookId = book.id;
        row.bookTitle = book.title;
        row.date = dayKey(day);
        row.startMs = start;
        row.endMs = start + qint64(minutes) * 60'000;
        row.durationSeconds = minutes * 60;
        row.pagesTurned = minutes * 2;
        co_await database.insert(row);
    }
    if (UserActivityRepository *activities = library->context().activities) {
        // The first mark went to this same book, so the note's id, chapter and text below agree
        // with a stored highlight.
        const Book &book = books.first();
        co_await activities->recordBookAdded(books.last());
        co_await activities->recordNote(book, QStringLiteral("第一章 少年"), QStringLiteral("demo-mark-1"),
                                        QStringLiteral("这一句读了三遍。把它抄在了笔记本的扉页上，提醒自己慢一点。"),
                                        QString::fromUtf8(demoMarks().first().text));
        co_await activities->recordBookCompleted(book);
    }
    if (ScreenServices *screens = ScreenServices::instance(); screens && screens->settings()) {
        co_await screens->settings()->setDailyGoalMinutes(30);
    }
    // The copies loaded at the start predate the highlights, so the books are read again and the
    // first one is found by its id.
    const QList<Book> marked = co_await repository.loadBooks();
    for (const Book &book : marked) {
        if (book.id == books.first().id) {
            markedBook() = book;
        }
    }
}

// The marks, sessions and activities are in place before a page is shown:
// a page reads its figures once, when it is made.
void seedAndWait(ShotStage &stage)
{
    static bool done = false;
    if (!done) {
        // The flag is static, so the lambda needs no capture that could die with the temporary
        // while the coroutine is suspended. An early return from seedOnce(), as for an empty
        // library, sets the flag too.
        morvik::runDetached([]() -> QCoro::Task<> {
            co_await seedOnce();
            done = true;
        }(),
                            QStringLiteral("Shots"));
    }
    for (int waited = 0; !done && waited < 60000; waited += 100) {
        stage.wait(100);
    }
}

void pushPage(ShotStage &stage, const QString &file, QVariantMap properties)
{
    seedAndWait(stage);
    morvik::UiView page(QUrl(kPages + file), std::move(properties), nullptr, true);
    stage.open(stage.ui().present(std::move(page)));
}

} // namespace

void stageBookNotebookShot(ShotStage &stage)
{
    // Not redundant with the call in pushPage(): markedBook() is converted while the arguments are
    // built, before pushPage() runs, and would still be the blank book without this wait.
    seedAndWait(stage);
    pushPage(stage, QStringLiteral("BookNotebookPage.qml"), QVariantMap{{QStringLiteral("book"), bookToVariant(markedBook())}});
}

void stageNotebookTimelineShot(ShotStage &stage)
{
    pushPage(stage, QStringLiteral("NotebookPage.qml"), {});
}

void stageReadingStatsShot(ShotStage &stage)
{
    pushPage(stage, QStringLiteral("ReadingStatsPage.qml"), {});
}

void stageTrailBannerShot(ShotStage &stage)
{
    seedAndWait(stage);
    // No page is pushed for this shot. The shelf already on screen is told by method name to
    // reload, so that it takes in the seeded data; nothing happens if it isn't found.
    if (QQuickItem *shelf = stage.find(QStringLiteral("LibraryScreen"))) {
        QMetaObject::invokeMethod(shelf, "reloadBooks");
    }
}

} // namespace wren
