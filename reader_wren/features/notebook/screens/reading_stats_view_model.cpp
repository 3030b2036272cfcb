/*
 * Loads the reading statistics and turns them into ready-made texts, metric cards, a heat map and
 * book rows. start() runs load() once, and until it delivers data the getters that need it return
 * empty values. The daily goal lives in the settings, so its card is refreshed both after a load
 * and on each settings change. The number of days that met the goal comes from a separate query,
 * tied to the goal it was asked for. Services and library should be set before start(), because a
 * load without a library ends in the empty state and start() does not try again.
 */
#include "reading_stats_view_model.h"

#include "notebook_screen_support.h"

#include "features/library/book_repository.h"
#include "features/library/screens/screen_support.h"
#include "features/notebook/reading_stats_texts.h"
#include "features/settings/services/settings_controller.h"
#include "features/settings/ui/widgets/settings_select.h"
#include "features/stats/reading_stats_repository.h"
#include "ui/book_variant.h"
#include "ui/host/ui_host.h"
#include "utils/detached_task.h"

#include <QTextBoundaryFinder>

#include <utility>

namespace wren {

namespace {

const QString kReadingStatsTag = QStringLiteral("ReadingStats");

QVariantMap metric(const QString &value, const QString &unit, const QString &label, int tab, bool primary = false)
{
    return QVariantMap{{QStringLiteral("value"), value},
                       {QStringLiteral("unit"), unit},
                       {QStringLiteral("label"), label},
                       {QStringLiteral("tab"), tab},
                       {QStringLiteral("primary"), primary}};
}

// The first user-perceived character of a title, "书" for none.
QString initialOf(const QString &title)
{
    // Going by graphemes keeps an emoji or a letter with a combining mark whole, where left(1)
    // could cut a surrogate pair in half.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, title);
    const qsizetype end = finder.toNextBoundary();
    // An empty title has no next boundary and gives -1, which leads to the fallback.
    return end > 0 ? title.left(end) : QStringLiteral("书");
}

} // namespace

ReadingStatsViewModel::ReadingStatsViewModel(QObject *parent)
    : QObject(parent)
{
}

ReadingStatsViewModel::~ReadingStatsViewModel() = default;

void ReadingStatsViewModel::setServices(ScreenServices *services)
{
    if (m_services == services) {
        return;
    }
    // Without this, settings of the former services would keep refreshing the goal. On the first
    // call the handle is still empty and disconnecting it does nothing.
    disconnect(m_settingsConnection);
    m_services = services;
    if (m_services && m_services->settings()) {
        m_settingsConnection = connect(m_services->settings(), &SettingsController::settingsChanged, this, [this] {
            // Every settings change arrives here, not just a new goal; requestHitDays() sorts out
            // those that leave the goal alone. It runs before the signal, so the card is redrawn
            // with the query state already updated.
            requestHitDays();
            Q_EMIT goalChanged();
        });
    }
    Q_EMIT servicesChanged();
    Q_EMIT goalChanged();
}

void ReadingStatsViewModel::setLibrary(LibraryServices *library)
{
    if (m_library != library) {
        m_library = library;
        Q_EMIT servicesChanged();
    }
}

QString ReadingStatsViewModel::notebookPageUrl()
{
    return NotebookScreens::pageUrl(QStringLiteral("NotebookPage.qml"));
}

void ReadingStatsViewModel::start()
{
    // exchange() returns the former value: false on the first call, which loads, and true on later
    // ones, which do nothing.
    if (!std::exchange(m_started, true)) {
        morvik::runDetached(load(), kReadingStatsTag);
    }
}

QCoro::Task<> ReadingStatsViewModel::load()
{
    QPointer<ReadingStatsViewModel> self(this);
    QPointer<LibraryServices> library = m_library;
    if (!library || !library->context().stats) {
        // Missing statistics are shown as an empty page and not as an error, and `loaded` is still
        // emitted so that the page stops waiting.
        m_status = Empty;
        Q_EMIT loaded();
        co_return;
    }
    std::optional<ReadingStatsPageData> data;
    try {
        BookRepository books(library->context());
        // The local date of the library's clock fixes what counts as today for this entire set of
        // data.
        const QDate today = library->context().clock.now().toLocalTime().date();
        data = co_await ReadingStatsPageData::load(*library->context().stats, books, today);
    } catch (const std::exception &) {
        // A failed load shows the empty state.
    }
    if (!self) {
        co_return;
    }
    m_data = std::move(data);
    // Data that reports itself empty is still kept in m_data; only the status tells the page to
    // show the empty state.
    m_status = m_data && !m_data->isEmpty() ? Ready : Empty;
    Q_EMIT loaded();
    // Has to follow the status above, since no query is started unless the page is Ready.
    requestHitDays();
    // The goal line also uses today's reading time from the new data, so it changes even when the
    // goal does not.
    Q_EMIT goalChanged();
}

QString ReadingStatsViewModel::totalValue() const
{
    // totalUnit() splits the same number of seconds, which keeps the figure and its unit matched.
    return m_data ? ReadingStatsTexts::splitDuration(m_data->allTime.totalSeconds).value : QString();
}

QString ReadingStatsViewModel::totalUnit() const
{
    return m_data ? ReadingStatsTexts::splitDuration(m_data->allTime.totalSeconds).unit : QString();
}

QVariantList ReadingStatsViewModel::metrics() const
{
    if (!m_data) {
        return {};
    }
    // The streak is the only primary figure and has tab -1, while the others carry 0 or 1.
    return {metric(QString::number(m_data->streakDays), QStringLiteral("天"), QStringLiteral("连续阅读"), -1, true),
            metric(QString::number(m_data->allTime.bookCount), QStringLiteral("本"), QStringLiteral("读过"), 1),
            metric(ReadingStatsTexts::groupThousands(m_data->manualHighlightCount), QStringLiteral("条"),
                   QStringLiteral("划线"), 0),
            metric(ReadingStatsTexts::groupThousands(m_data->noteCount), QStringLiteral("则"), QStringLiteral("想法"), 0)};
}

// Lays the list of days out as columns of seven cells, one column for each week counted from the
// first day.
QVariantList ReadingStatsViewModel::heatColumns() const
{
    if (!m_data || m_data->heatDays.isEmpty()) {
        return {};
    }
    const QList<DailyReadingSeconds> &days = m_data->heatDays;
    const QDate first = days.first().day;
    QVariantList columns;
    // Rounds up so that a partial week gets its own column: 8 days give 14 / 7 = 2 columns, and
    // 365 give 371 / 7 = 53.
    const qsizetype weeks = (days.size() + 6) / 7;
    for (qsizetype week = 0; week < weeks; ++week) {
        QVariantList cells;
        for (qsizetype row = 0; row < 7; ++row) {
            const qsizetype index = week * 7 + row;
            if (index >= days.size()) {
                // Fills the last column up to seven cells. With 8 days, the second column has one
                // real cell and six of these.
                cells.append(QVariantMap{{QStringLiteral("exists"), false}});
                continue;
            }
            cells.append(QVariantMap{{QStringLiteral("exists"), true},
                                     {QStringLiteral("level"), ReadingStatsTexts::heatLevel(days.at(index).seconds)},
                                     {QStringLiteral("today"), days.at(index).day == m_data->today}});
        }
        // The label comes from the date on which the column starts. If the first day is 1 January,
        // column 5 starts 35 days later, on 5 February. This counts on the days following each
        // other without gaps.
        columns.append(QVariantMap{{QStringLiteral("month"), ReadingStatsTexts::heatMonthLabel(first.addDays(7 * week))},
                                   {QStringLiteral("cells"), cells}});
    }
    return columns;
}

QString ReadingStatsViewModel::longestDay() const
{
    if (!m_data) {
        return {};
    }
    qint64 longest = 0;
    for (const DailyReadingSeconds &day : m_data->heatDays) {
        longest = std::max(longest, day.seconds);
    }
    // With no reading at all the line is left out instead of showing a zero. Only the days of the
    // heat map are compared.
    return longest > 0 ? QStringLiteral("最长一日 ") + ReadingStatsTexts::formatDuration(longest) : QString();
}

QString ReadingStatsViewModel::recentWeek() const
{
    return m_data ? ReadingStatsTexts::formatDuration(m_data->recentWeekSeconds) : QString();
}

QString ReadingStatsViewModel::weekChange() const
{
    if (!m_data) {
        return {};
    }
    const QString line = ReadingStatsTexts::weekComparison(m_data->recentWeekSeconds, m_data->previousWeekSeconds);
    // Keeps the part from the separator on, since recentWeek() already gives the duration: "A · B"
    // becomes " · B". If there is no separator, indexOf() returns -1 and mid() returns the entire
    // line.
    return line.mid(line.indexOf(QStringLiteral(" · ")));
}

QVariantList ReadingStatsViewModel::bookRows() const
{
    if (!m_data) {
        return {};
    }
    QVariantList rows;
    for (const BookTimeEntry &entry : m_data->perBook) {
        // Reading time can belong to a book that is not in the library map. Such a row still has
        // its title and duration from the entry, but carries an invalid `book` value, and
        // openBook() ignores it.
        const auto book = m_data->booksById.constFind(entry.bookId);
        const bool inLibrary = book != m_data->booksById.cend();
        rows.append(QVariantMap{{QStringLiteral("bookId"), entry.bookId},
                                {QStringLiteral("title"), entry.bookTitle},
                                {QStringLiteral("detail"), m_data->bookRowDetail(entry)},
                                {QStringLiteral("duration"), ReadingStatsTexts::formatDuration(entry.seconds)},
                                {QStringLiteral("inLibrary"), inLibrary},
                                {QStringLiteral("book"), inLibrary ? QVariant(bookToVariant(*book)) : QVariant()},
                                {QStringLiteral("initial"), initialOf(entry.bookTitle)}});
    }
    return rows;
}

QString ReadingStatsViewModel::footer() const
{
    return m_data ? m_data->footer() : QString();
}

int ReadingStatsViewModel::goalMinutes() const
{
    // 0 stands for no goal and is also the answer while there are no settings; callers test for
    // less than 1.
    return m_services && m_services->settings() ? int(m_services->settings()->state().dailyGoalMinutes) : 0;
}

QString ReadingStatsViewModel::goalLine() const
{
    const int goal = goalMinutes();
    if (goal < 1) {
        return QStringLiteral("达成当天，印记条会为你盖一枚小红印");
    }
    // Relies on the heat map ending with today. Before any data is there, today counts as 0
    // seconds.
    const qint64 today = m_data && !m_data->heatDays.isEmpty() ? m_data->heatDays.last().seconds : 0;
    return ReadingStatsTexts::todayGoalLine(goal, today);
}

QString ReadingStatsViewModel::goalTrailing() const
{
    const int goal = goalMinutes();
    // A count is shown only with the goal it was made for. After a change from 30 to 45 minutes,
    // the count for 30 is withheld until the one for 45 arrives.
    return ReadingStatsTexts::goalTrailing(goal, goal == m_hitDaysGoal ? m_hitDays : std::nullopt);
}

void ReadingStatsViewModel::requestHitDays()
{
    const int goal = goalMinutes();
    // One query per goal value: rebuilding with the same goal reuses the count.
    if (goal < 1 || goal == m_hitDaysGoal || m_status != Ready) {
        return;
    }
    // Set before the query starts, because it both blocks a second query for this goal and lets
    // countHitDays() tell whether its answer is still wanted. It also stays set if the query
    // fails, so the same goal is not asked for again.
    m_hitDaysGoal = goal;
    m_hitDays.reset();
    morvik::runDetached(countHitDays(goal), kReadingStatsTag);
}

QCoro::Task<> ReadingStatsViewModel::countHitDays(int goal)
{
    QPointer<ReadingStatsViewModel> self(this);
    QPointer<LibraryServices> library = m_library;
    if (!library || !library->context().stats) {
        co_return;
    }
    std::optional<int> count;
    try {
        count = co_await library->context().stats->countGoalHitDays(goal);
    } catch (const std::exception &) {
        // The card keeps the goal alone.
    }
    // If the goal went from 30 to 45 while the query ran, the answer for 30 meets 45 here and is
    // dropped. A failed query passes this test with no count.
    if (self && goal == m_hitDaysGoal) {
        m_hitDays = count;
        Q_EMIT goalChanged();
    }
}

void ReadingStatsViewModel::openGoalSheet()
{
    morvik::runDetached(runGoalSheet(), kReadingStatsTag);
}

QCoro::Task<> ReadingStatsViewModel::runGoalSheet()
{
    QPointer<ReadingStatsViewModel> self(this);
    if (!m_services || !m_services->settings()) {
        co_return;
    }
    const int goal = goalMinutes();
    QList<SettingsSelectItem> items;
    for (const ReadingStatsTexts::GoalOption &option : ReadingStatsTexts::goalOptions(goal)) {
        // The value -1 marks the entry for a goal of one's own, and only that entry shows its
        // subtitle.
        items.append(SettingsSelectItem{option.value, option.title,
                                        option.value == -1 ? std::optional<QString>(option.subtitle) : std::nullopt});
    }
    const QVariant selected(goal);
    const QString title = QStringLiteral("每日目标");
    const std::optional<QVariant> answer = co_await showSettingsSelectSheet(m_services->ui(), items, selected, title);
    // The services are tested again because they can have been replaced or cleared while the sheet
    // was open.
    if (!self || !answer || !m_services) {
        co_return;
    }
    int minutes = answer->toInt();
    if (minutes == -1) {
        // The dialog starts from the current goal, or from 30 when none is set.
        const QVariantMap properties{{QStringLiteral("initialMinutes"), goal > 0 ? goal : 30}};
        morvik::UiView view(QUrl(NotebookScreens::pageUrl(QStringLiteral("CustomGoalDialog.qml"))), properties);
        const std::optional<QVariant> custom = co_await m_services->ui().present(std::move(view));
        if (!self || !custom || !m_services) {
            co_return;
        }
        minutes = custom->toInt();
    }
    // The settings are fetched again instead of being kept across the sheets. Nothing on the page
    // is updated here; it follows the settingsChanged signal.
    if (SettingsController *settings = m_services->settings()) {
        morvik::runDetached(settings->setDailyGoalMinutes(minutes), kReadingStatsTag);
    }
}

void ReadingStatsViewModel::openNotebook(int tab)
{
    if (!m_services) {
        return;
    }
    morvik::UiView view(QUrl(notebookPageUrl()), QVariantMap{{QStringLiteral("initialTab"), tab}}, this->parent(), true);
    // The lambda captures nothing and takes its values as parameters, which are moved into the
    // coroutine frame. Captures would be lost, as the lambda object itself is gone at the end of
    // this statement while the task may still be waiting.
    morvik::runDetached([](QPointer<ScreenServices> services, morvik::UiView view) -> QCoro::Task<> {
        if (services) {
            co_await services->ui().present(std::move(view));
        }
    }(m_services, std::move(view)), kReadingStatsTag);
}

void ReadingStatsViewModel::openBook(const QString &bookId)
{
    if (!m_data || !m_library) {
        return;
    }
    // Only books known to the loaded data can be opened, so a row for a book outside the library
    // does nothing.
    if (m_data->booksById.contains(bookId)) {
        morvik::runDetached(runOpenBook(bookId), kReadingStatsTag);
    }
}

QCoro::Task<> ReadingStatsViewModel::runOpenBook(QString bookId)
{
    QPointer<ReadingStatsViewModel> self(this);
    QPointer<LibraryServices> library = m_library;
    if (!library) {
        co_return;
    }
    // The page counted the book's highlights; its notebook shows them.
    BookRepository books(library->context());
    // Reads the book anew instead of using the copy in booksById, which dates from the last load.
    const std::optional<Book> book = co_await books.loadBook(std::move(bookId));
    // The book may no longer be found, and the page or the library may have gone during the read;
    // in each case nothing opens.
    if (book && self && library) {
        co_await library->openNotebook(*book);
    }
}

} // namespace wren
