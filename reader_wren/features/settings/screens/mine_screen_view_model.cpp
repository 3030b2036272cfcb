/*
 * Supplies a page with reading figures and the app version, and loads them again once a page
 * opened from it is done. refresh() builds the app's ops around the library unless setOps() came
 * first, so the library must be set before the first refresh(). reload() then updates the version
 * at once and the figures when their loading ends. The two fail separately: an error in one is
 * logged and does not hold up the other.
 */
#include "mine_screen_view_model.h"

#include "features/library/book_repository.h"
#include "features/library/screens/library_services.h"
#include "features/library/screens/screen_support.h"
#include "features/stats/reading_stats_repository.h"
#include "ui/host/ui_host.h"
#include "ui/screen_services.h"
#include "ui/screens/kit_screens.h"
#include "config/account_config.h"
#include "utils/detached_task.h"

#include <stdexcept>

namespace wren {

namespace {
const QString kMineScreenTag = QStringLiteral("MineScreen");
}

// Starts from zero, so counting again replaces the old numbers; the other figures are left alone.
// Two books with 3 and 2 highlights, one of which has 2 notes, give 5 highlights and 2 notes.
void MineStats::countMarks(const QList<Book> &books)
{
    highlightCount = 0;
    noteCount = 0;
    for (const Book &book : books) {
        highlightCount += int(book.highlights.size());
        for (const Highlight &highlight : book.highlights) {
            noteCount += int(highlight.notes.size());
        }
    }
}

QString mineVersionText(const QString &version)
{
    // An empty version gives an empty text, not a lone "v".
    return version.isEmpty() ? QString() : QStringLiteral("v") + version;
}

QString mineHoursText(double hours)
{
    // One decimal below ten hours, none from ten on: 9.5 reads "9.5" and 12.4 reads "12". The
    // unrounded value decides, so 9.96 reads "10.0".
    return QString::number(hours, 'f', hours < 10 ? 1 : 0);
}

MineScreenOps MineScreenOps::forApp(LibraryServices *library)
{
    MineScreenOps ops;
    // Held as a QPointer because the ops can be kept longer than the library lives; once it is
    // gone the figures keep their defaults.
    ops.loadStats = [library = QPointer<LibraryServices>(library)]() -> QCoro::Task<MineStats> {
        MineStats stats;
        if (!library) {
            co_return stats;
        }
        const LibraryContext context = library->context();
        // Without a statistics repository the streak and the hours keep their defaults, but the
        // marks are still counted.
        if (ReadingStatsRepository *repository = context.stats) {
            const DailyReadingSummary daily = co_await repository->dailySummary();
            stats.streakDays = daily.streakDays;
            const AllTimeReadingSummary allTime = co_await repository->allTimeSummary();
            // Divided as doubles to keep part hours: 5400 seconds give 1.5.
            stats.totalHours = double(allTime.totalSeconds) / 3600.0;
        }
        BookRepository books(context);
        stats.countMarks(co_await books.loadBooks());
        co_return stats;
    };
    ops.version = []() -> QString {
        morvik::KitScreens *kit = morvik::KitScreens::instance();
        if (!kit) {
            // Caught in loadVersion(), which then leaves the earlier version text in place.
            throw std::runtime_error("the account kit has not started");
        }
        return kit->config().appVersion;
    };
    return ops;
}

MineScreenViewModel::MineScreenViewModel(QObject *parent)
    : QObject(parent)
{
}

QObject *MineScreenViewModel::services() const
{
    return m_services;
}

void MineScreenViewModel::setServices(QObject *services)
{
    m_services = qobject_cast<ScreenServices *>(services);
    Q_EMIT servicesChanged();
}

QObject *MineScreenViewModel::library() const
{
    return m_library;
}

void MineScreenViewModel::setLibrary(QObject *library)
{
    m_library = qobject_cast<LibraryServices *>(library);
    Q_EMIT servicesChanged();
}

void MineScreenViewModel::setOps(MineScreenOps ops)
{
    m_ops = std::move(ops);
    m_customOps = true;
}

void MineScreenViewModel::refresh()
{
    if (!m_customOps) {
        setOps(MineScreenOps::forApp(m_library));
    }
    morvik::runDetached(reload(), kMineScreenTag);
}

QCoro::Task<> MineScreenViewModel::reload()
{
    loadVersion();
    // Copied into this frame, so that the closure lives until its coroutine ends even if setOps()
    // replaces the ops meanwhile.
    const auto load = m_ops.loadStats;
    if (!load) {
        co_return;
    }
    QPointer self(this);
    // A reload that an older one overtakes must not overwrite its figures.
    const int generation = ++m_generation;
    MineStats stats;
    try {
        stats = co_await load();
    } catch (const std::exception &error) {
        morvik::UnifiedLog::warn(kMineScreenTag, QStringLiteral("load stats failed: ") + errorText(error));
        // A failed load shows default figures in place of the earlier ones.
        stats = MineStats();
    }
    // With reloads 1 and 2 both running, only 2 passes, whichever ends first. self is tested first
    // because m_generation is a member.
    if (!self || generation != m_generation) {
        co_return;
    }
    m_stats = stats;
    Q_EMIT changed();
}

void MineScreenViewModel::loadVersion()
{
    if (!m_ops.version) {
        return;
    }
    try {
        m_versionText = mineVersionText(m_ops.version());
        Q_EMIT changed();
    } catch (const std::exception &error) {
        morvik::UnifiedLog::warn(kMineScreenTag, QStringLiteral("load version failed: ") + errorText(error));
    }
}

void MineScreenViewModel::openAndRefresh(const QUrl &page, QObject *near)
{
    if (!m_services) {
        return;
    }
    morvik::UiView view(page, {}, near, true);
    // The view model may be gone when present() finishes, hence the QPointer. The host is held by
    // plain reference and must outlive the wait.
    morvik::spawnDetached(kMineScreenTag, [self = QPointer(this), &host = m_services->ui(), view]() -> QCoro::Task<> {
        co_await host.present(view);
        if (self) {
            self->refresh();
        }
    });
}

void MineScreenViewModel::syncNow()
{
    // A request made while the indicator shows its spinner is dropped, not queued.
    if (m_services && m_services->sync().kind() != SyncIndicator::Kind::Spinner) {
        m_services->sync().syncNow();
    }
}

} // namespace wren
