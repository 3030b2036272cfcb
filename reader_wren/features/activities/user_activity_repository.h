#pragma once

#include "user_activity_type.h"

#include "core/database/app_database.h"
#include "features/library/models/book.h"

#include "platform/clock.h"
#include "utils/ordered_json.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace wren {

// The reading trail: one `user_activities` row per notable moment, with a
// one-line Chinese summary and a small JSON payload. Database errors reach the caller.
class UserActivityRepository
{
public:
    UserActivityRepository(AppDatabase &database, morvik::Clock &clock = morvik::Clock::system());

    // Filled by cloud sync to push a fresh reading snapshot after every new
    // row; called after the insert, never awaited.
    static inline std::function<void()> onActivityRecorded;

    QCoro::Task<> recordActivity(std::optional<QString> bookTitle, morvik::OrderedJson payload, QString summary,
                                 UserActivityType type, std::optional<QString> bookId = std::nullopt);
    QCoro::Task<> recordBookAdded(Book book);
    QCoro::Task<> recordHighlight(Book book, QString chapterTitle, QString highlightId, double percentage, QString quoteText);
    QCoro::Task<> recordNote(Book book, QString chapterTitle, QString highlightId, QString noteContent, QString quoteText);
    // At most one row per book, even when two calls overlap.
    QCoro::Task<> recordBookCompleted(Book book);
    QCoro::Task<> recordQuoteShared(QString author, QString bookTitle, QString channel, std::optional<QString> chapterTitle,
                                    QString quoteText);

    QCoro::Task<bool> hasCompletedBook(QString bookId);
    QCoro::Task<std::vector<UserActivity>> getTodayActivities();
    QCoro::Task<std::vector<UserActivity>> getActivitiesByDate(QString date);
    QCoro::Task<std::vector<UserActivity>> getAllActivities();

    // The trimmed text, cut to `limit` UTF-16 units plus "..." when longer.
    static QString preview(const QString &text, int limit);

private:
    UserActivitiesCompanion rowFor(UserActivityType type, const std::optional<QString> &bookId,
                                   const std::optional<QString> &bookTitle, const QString &summary,
                                   const morvik::OrderedJson &payload) const;
    QCoro::Task<std::vector<UserActivity>> select(QString where, std::vector<SqlValue> params);
    static void announce();

    AppDatabase &m_database;
    morvik::Clock &m_clock;
};

} // namespace wren
