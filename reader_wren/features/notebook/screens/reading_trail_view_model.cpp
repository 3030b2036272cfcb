/*
 * Loads the day's summary, activities and books in one coroutine, keeps them as members and
 * computes the display properties from them on reading. A goal change therefore needs no new load:
 * applyGoal() emits changed() and the getters use the new goal. Shelf changes pass through a zero
 * timer into reload(), and returning from a page or book asks the shelf to reload. The coroutines
 * run detached and can outlive this object, so they hold guarded pointers and test them after
 * suspending.
 */
#include "reading_trail_view_model.h"

#include "notebook_screen_support.h"

#include "features/activities/user_activity_repository.h"
#include "features/library/book_repository.h"
#include "features/library/screens/screen_support.h"
#include "features/notebook/reading_trail_texts.h"
#include "features/settings/services/settings_controller.h"
#include "features/stats/reading_stats_repository.h"
#include "ui/host/ui_host.h"
#include "utils/detached_task.h"

namespace wren {

namespace {

const QString kReadingTrailTag = QStringLiteral("ReadingTrail");
// Indexed by QDate::dayOfWeek() - 1, so Monday has to stay first.
const QStringList kWeekdays{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"),
                            QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("日")};

} // namespace

ReadingTrailViewModel::ReadingTrailViewModel(QObject *parent)
    : QObject(parent)
{
    // The shelf announces a reload in several steps (books, then file states).
    m_reloadSoon.setSingleShot(true);
    // A zero timer fires when control returns to the event loop, and starting it again only
    // restarts it, so several signals in one turn end in one reload.
    m_reloadSoon.setInterval(0);
    connect(&m_reloadSoon, &QTimer::timeout, this, &ReadingTrailViewModel::reload);
}

ReadingTrailViewModel::~ReadingTrailViewModel() = default;

void ReadingTrailViewModel::setServices(ScreenServices *services)
{
    if (m_services == services) {
        return;
    }
    // Without this the previous settings object would keep calling applyGoal(). On the first call
    // the connection is empty and disconnecting does nothing.
    disconnect(m_settingsConnection);
    m_services = services;
    if (m_services && m_services->settings()) {
        m_settingsConnection =
            connect(m_services->settings(), &SettingsController::settingsChanged, this, &ReadingTrailViewModel::applyGoal);
    }
    Q_EMIT servicesChanged();
}

// Setting the library loads nothing; that waits for reload() or the shelf's next signal.
void ReadingTrailViewModel::setLibrary(LibraryServices *library)
{
    if (m_library != library) {
        m_library = library;
        Q_EMIT servicesChanged();
    }
}

void ReadingTrailViewModel::setShelf(LibraryViewModel *shelf)
{
    if (m_shelf == shelf) {
        return;
    }
    disconnect(m_shelfConnection);
    m_shelf = shelf;
    if (m_shelf) {
        // The signal starts the timer instead of calling reload() directly. qOverload picks the
        // start() without arguments, which keeps the interval set in the constructor.
        m_shelfConnection = connect(m_shelf.data(), &LibraryViewModel::booksChanged, &m_reloadSoon, qOverload<>(&QTimer::start));
    }
    Q_EMIT servicesChanged();
}

int ReadingTrailViewModel::goalMinutes() const
{
    // Zero stands for a goal that cannot be read because services or settings are absent.
    return m_services && m_services->settings() ? int(m_services->settings()->state().dailyGoalMinutes) : 0;
}

// Runs after a successful load and on any settings change. Before the first load there is no
// reading time to compare, so it leaves the last state unset.
void ReadingTrailViewModel::applyGoal()
{
    if (!m_summary) {
        return;
    }
    const bool achieved = ReadingTrailTexts::goalMet(m_summary->todaySeconds, goalMinutes());
    // The seal plays only on the change from unmet to met, never on the first showing.
    if (achieved && m_lastAchieved.has_value() && !*m_lastAchieved) {
        Q_EMIT sealRequested();
    }
    // Stored in both directions: if a raised goal makes the state unmet, a later change back to
    // met requests the seal again.
    m_lastAchieved = achieved;
    Q_EMIT changed();
}

void ReadingTrailViewModel::reload()
{
    morvik::runDetached(load(), kReadingTrailTag);
}

QCoro::Task<> ReadingTrailViewModel::load()
{
    QPointer<ReadingTrailViewModel> self(this);
    QPointer<LibraryServices> library = m_library;
    if (!library || !library->context().stats) {
        co_return;
    }
    // Marks this load as the newest. If load 5 is still suspended when load 6 starts, load 5 later
    // finds 6 in the member and drops its results, so older data cannot replace newer.
    const quint64 generation = ++m_loadGeneration;
    DailyReadingSummary summary;
    std::vector<UserActivity> activities;
    QList<Book> books;
    try {
        summary = co_await library->context().stats->dailySummary();
        if (library && library->context().activities) {
            activities = co_await library->context().activities->getTodayActivities();
        }
        // The shelf's list in memory is preferred; the database is read only when the shelf is
        // absent or not loaded yet. self is tested first because m_shelf is a member and may be
        // gone after the awaits.
        if (self && m_shelf && m_shelf->isLoaded()) {
            books = m_shelf->bookList();
        } else if (library) {
            BookRepository repository(library->context());
            books = co_await repository.loadBooks();
        }
    } catch (const std::exception &error) {
        // The banner keeps what it showed; the shelf itself stays usable.
        morvik::UnifiedLog::warn(kReadingTrailTag, QStringLiteral("trail not read: ") + errorText(error));
        co_return;
    }
    // The order matters: self must be known to be alive before m_loadGeneration is read.
    if (!self || generation != m_loadGeneration || !library) {
        co_return;
    }
    QList<ReadingTrailActivityItem> items;
    for (const UserActivity &activity : activities) {
        items.append(ReadingTrailActivityItem::fromActivity(activity, books));
    }
    // Sparks fill in only when nothing was logged today. The day comes from the library's clock in
    // local time.
    if (items.isEmpty()) {
        const QDate today = library->context().clock.now().toLocalTime().date();
        for (const ReadingSpark &spark : ReadingSpark::filterToday(ReadingSpark::fromBooks(books), today)) {
            items.append(ReadingTrailActivityItem::fromSpark(spark));
        }
    }
    // Nothing suspends from the check above to the end, so cards and summary change together. The
    // summary has to be set before applyGoal(), which returns early without it and otherwise
    // announces both with one changed().
    m_items = std::move(items);
    m_summary = std::move(summary);
    applyGoal();
}

// This and the next three getters rebuild the same line and take one part of it, so the parts
// agree on the goal. Before the first load they are empty.
QString ReadingTrailViewModel::todaySentence() const
{
    return m_summary ? ReadingTrailTexts::todayLine(m_summary->todaySeconds, goalMinutes(), m_summary->hasAnyRecord).sentence
                     : QString();
}

QString ReadingTrailViewModel::todayPrefix() const
{
    return m_summary ? ReadingTrailTexts::todayLine(m_summary->todaySeconds, goalMinutes(), m_summary->hasAnyRecord).prefix
                     : QString();
}

QString ReadingTrailViewModel::todayValue() const
{
    return m_summary ? ReadingTrailTexts::todayLine(m_summary->todaySeconds, goalMinutes(), m_summary->hasAnyRecord).value
                     : QString();
}

QString ReadingTrailViewModel::todayUnit() const
{
    return m_summary ? ReadingTrailTexts::todayLine(m_summary->todaySeconds, goalMinutes(), m_summary->hasAnyRecord).unit
                     : QString();
}

QString ReadingTrailViewModel::streakLine() const
{
    return m_summary ? ReadingTrailTexts::streakLine(m_summary->streakDays, m_summary->todaySeconds, goalMinutes(),
                                                     m_summary->hasAnyRecord)
                     : QString();
}

QVariantList ReadingTrailViewModel::footprints() const
{
    if (!m_summary || m_summary->footprints.isEmpty()) {
        return {};
    }
    // Today is the last footprint, not the clock's date, so the dots still fit their summary if
    // read after midnight. The list must run oldest first.
    const QDate today = m_summary->footprints.last().day;
    const bool achieved = ReadingTrailTexts::goalMet(m_summary->todaySeconds, goalMinutes());
    QVariantList dots;
    for (const DayFootprint &footprint : m_summary->footprints) {
        const bool isToday = footprint.day == today;
        QString mark;
        if (isToday) {
            // Zero seconds gives "ring" even if the goal counts as met. With 600 seconds the mark
            // is "seal" or "today", depending on the goal. Earlier days show only whether there
            // was any reading.
            mark = footprint.seconds == 0 ? QStringLiteral("ring") : achieved ? QStringLiteral("seal") : QStringLiteral("today");
        } else {
            mark = footprint.seconds > 0 ? QStringLiteral("read") : QStringLiteral("none");
        }
        // A valid date gives 1 to 7, so Wednesday's 3 picks index 2. An invalid date would give 0
        // and an index of -1.
        dots.append(QVariantMap{{QStringLiteral("weekday"), kWeekdays.at(footprint.day.dayOfWeek() - 1)},
                                {QStringLiteral("mark"), mark},
                                {QStringLiteral("today"), isToday}});
    }
    return dots;
}

QVariantList ReadingTrailViewModel::items() const
{
    const QDateTime now = m_library ? m_library->context().clock.now() : QDateTime::currentDateTime();
    QVariantList items;
    for (const ReadingTrailActivityItem &item : m_items) {
        items.append(QVariantMap{{QStringLiteral("type"), userActivityTypeKey(item.type)},
                                 {QStringLiteral("bookTitle"), item.bookTitle},
                                 {QStringLiteral("time"), ReadingTrailTexts::activityTime(item.time, now)},
                                 {QStringLiteral("headline"), item.headline},
                                 {QStringLiteral("subline"), item.subline.value_or(QString())},
                                 {QStringLiteral("footer"), item.footer()},
                                 {QStringLiteral("actionLabel"), item.actionLabel},
                                 {QStringLiteral("hasAction"), item.action.kind != TrailAction::none}});
    }
    return items;
}

// The arguments are taken by value because the coroutine may still need them after the caller's
// temporaries are gone.
QCoro::Task<> ReadingTrailViewModel::pushPage(QString url, QVariantMap properties)
{
    QPointer<ReadingTrailViewModel> self(this);
    if (!m_services) {
        co_return;
    }
    morvik::UiView view{QUrl(url), std::move(properties), m_near, true};
    co_await m_services->ui().present(std::move(view));
    // Reloading the shelf once present() completes lets changes made meanwhile reach the trail.
    if (self && m_shelf) {
        m_shelf->reloadBooks();
    }
}

void ReadingTrailViewModel::openStats()
{
    morvik::runDetached(pushPage(NotebookScreens::pageUrl(QStringLiteral("ReadingStatsPage.qml")), {}), kReadingTrailTag);
}

void ReadingTrailViewModel::viewAll()
{
    morvik::runDetached(pushPage(NotebookScreens::pageUrl(QStringLiteral("NotebookPage.qml")),
                                 QVariantMap{{QStringLiteral("initialTab"), 0}}),
                        kReadingTrailTag);
}

// The index may come from a list that has since been replaced, hence the range check. The action
// is copied into the coroutine, so a reload that swaps m_items cannot take it away.
void ReadingTrailViewModel::runItem(int index)
{
    if (index >= 0 && index < m_items.size()) {
        morvik::runDetached(runAction(m_items.at(index).action), kReadingTrailTag);
    }
}

QCoro::Task<> ReadingTrailViewModel::runAction(TrailAction action)
{
    QPointer<ReadingTrailViewModel> self(this);
    QPointer<LibraryServices> library = m_library;
    if (action.kind == TrailAction::none || !library) {
        co_return;
    }
    if (action.kind == TrailAction::openNotes) {
        co_await library->openNotebook(action.book);
    } else {
        morvik::OrderedJson input = morvik::OrderedJson::object();
        input["title"] = action.book.title.toStdString();
        input["source"] = action.source.toStdString();
        // Logged before the attempt, so an opening that fails is recorded too.
        logBehavior(QStringLiteral("book_open"), input);
        const bool opened = co_await NotebookScreens::openBookAt(library, m_services, action.book, action.locator);
        // A failed opening changes nothing here and skips the shelf reload below.
        if (!opened) {
            co_return;
        }
    }
    if (self && m_shelf) {
        m_shelf->reloadBooks();
    }
}

} // namespace wren
