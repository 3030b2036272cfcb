/*
 * Stores notable reading moments as rows of user_activities and reads them back, newest first.
 * Four of the record calls build a payload and a summary and hand them to recordActivity. A
 * finished book takes its own path, because its insert depends on a condition. On both paths
 * rowFor builds the row on the caller's side, withFreeId settles the id inside the database task,
 * and announce runs once the insert is through. Lists are read through select.
 */
#include "user_activity_repository.h"

#include "core/day_key.h"
#include "log/unified_log.h"
#include "utils/text_cut.h"

namespace wren {

using morvik::OrderedJson;
using morvik::toStd;

namespace {

// For 1700000000000 and "book_added" this gives "act_1700000000000_book_added", so activities of
// different types in one millisecond do not clash.
QString activityId(qint64 ms, const QString &key)
{
    return QStringLiteral("act_%1_%2").arg(ms).arg(key);
}

// Activities of one type in one millisecond (highlights saved together)
// would share an id: a later one takes the id of the next free millisecond,
// in the same form, and keeps its own time. Runs on the database worker,
// which runs one statement at a time, so the id is still free at the insert.
ColumnValues withFreeId(SqliteSession &session, ColumnValues row, qint64 ms, const QString &key)
{
    QString id = activityId(ms, key);
    // With act_1000_spark_note and act_1001_spark_note taken, the loop stops at
    // act_1002_spark_note. Only the local copy of ms moves on; the row's timestamp column stays at
    // 1000.
    while (!session.query(QStringLiteral("SELECT 1 FROM user_activities WHERE id = ?"), {id}).empty()) {
        id = activityId(++ms, key);
    }
    // Replaces the value in place, so the column order stays as toColumns gave it.
    for (auto &[name, value] : row) {
        if (name == QLatin1String("id")) {
            value = id;
        }
    }
    return row;
}

} // namespace

UserActivityRepository::UserActivityRepository(AppDatabase &database, morvik::Clock &clock)
    : m_database(database)
    , m_clock(clock)
{
}

QString UserActivityRepository::preview(const QString &text, int limit)
{
    // Trimming comes first, so blanks around the text do not use up the limit.
    const QString trimmed = morvik::trimUnicode(text);
    if (trimmed.size() <= limit) {
        return trimmed;
    }
    // The dots come on top of the limit: with 30, a text of 30 units is returned whole, while one
    // of 31 is cut and may end up 33 units long.
    return morvik::cutAtCodePoint(trimmed, limit) + QStringLiteral("...");
}

void UserActivityRepository::announce()
{
    // Calling an empty std::function throws, so an unset hook is skipped here.
    if (!onActivityRecorded) {
        return;
    }
    // The row is already stored at this point. An exception from the hook is logged and goes no
    // further, or the caller would take a saved activity for a failed one.
    try {
        onActivityRecorded();
    } catch (...) {
        const morvik::LogError error = morvik::LogError::fromCurrentException();
        morvik::UnifiedLog::error(QStringLiteral("UserActivityRepository"), QStringLiteral("snapshot hook failed: ") + error.message, error);
    }
}

UserActivitiesCompanion UserActivityRepository::rowFor(UserActivityType type, const std::optional<QString> &bookId,
                                                       const std::optional<QString> &bookTitle, const QString &summary,
                                                       const OrderedJson &payload) const
{
    // One clock reading serves id, date and timestamp. With separate readings, a call around
    // midnight could pair a timestamp with the wrong day.
    const qint64 nowMs = m_clock.nowMs();
    const QString key = userActivityTypeKey(type);
    UserActivitiesCompanion row;
    row.id = activityId(nowMs, key);
    row.type = key;
    row.bookId = bookId;
    row.bookTitle = bookTitle;
    // The local day, in the same form that getTodayActivities searches for; the two must change
    // together.
    row.date = dayKey(localDayOfMs(nowMs));
    row.timestampMs = nowMs;
    row.summary = summary;
    row.payloadJson = QString::fromUtf8(morvik::dumpJson(payload));
    return row;
}

QCoro::Task<> UserActivityRepository::recordActivity(std::optional<QString> bookTitle, OrderedJson payload, QString summary,
                                                     UserActivityType type, std::optional<QString> bookId)
{
    // The parameters are taken by value because the coroutine outlives the call expression;
    // references could dangle once it is suspended.
    const UserActivitiesCompanion row = rowFor(type, bookId, bookTitle, summary, payload);
    ColumnValues columns = row.toColumns();
    validateIntegrity(Schema::userActivities(), columns, true);
    // The task gets its own copies, as it runs on the database worker. rowFor always sets
    // timestampMs and type, so both dereferences find a value.
    auto task = m_database.run([columns, ms = *row.timestampMs, key = *row.type](SqliteSession &session) {
        insertRow(session, Schema::userActivities(), withFreeId(session, columns, ms, key), InsertMode::Plain);
    });
    co_await std::move(task);
    // Reached only when the insert succeeded: a database error leaves through the co_await above
    // and skips the hook.
    announce();
}

QCoro::Task<> UserActivityRepository::recordBookAdded(Book book)
{
    OrderedJson payload = OrderedJson::object();
    payload["author"] = toStd(book.author);
    payload["filePath"] = toStd(book.filePath);
    // The key is present even without a cover, then with null.
    payload["coverPath"] = book.coverPath ? OrderedJson(toStd(*book.coverPath)) : OrderedJson(nullptr);
    co_await recordActivity(book.title, payload, QStringLiteral("把《%1》收录到了书架").arg(book.title),
                            UserActivityType::bookAdded, book.id);
}

QCoro::Task<> UserActivityRepository::recordHighlight(Book book, QString chapterTitle, QString highlightId, double percentage,
                                                      QString quoteText)
{
    OrderedJson payload = OrderedJson::object();
    payload["highlightId"] = toStd(highlightId);
    // The payload keeps the whole trimmed quote; only the summary below is shortened, to 30 units.
    payload["quoteText"] = toStd(morvik::trimUnicode(quoteText));
    payload["chapterTitle"] = toStd(chapterTitle);
    payload["percentage"] = percentage;
    // The two-argument arg fills both places in one pass, so a title that itself contains "%2"
    // stays as it is. Chained calls would put the quote into the title.
    co_await recordActivity(book.title, payload,
                            QStringLiteral("在《%1》划下金句：“%2”").arg(book.title, preview(quoteText, 30)),
                            UserActivityType::sparkHighlight, book.id);
}

QCoro::Task<> UserActivityRepository::recordNote(Book book, QString chapterTitle, QString highlightId, QString noteContent,
                                                 QString quoteText)
{
    OrderedJson payload = OrderedJson::object();
    payload["highlightId"] = toStd(highlightId);
    // The quote is stored as given here, while the note is trimmed. The summary previews the note,
    // not the quote.
    payload["quoteText"] = toStd(quoteText);
    payload["noteContent"] = toStd(morvik::trimUnicode(noteContent));
    payload["chapterTitle"] = toStd(chapterTitle);
    co_await recordActivity(book.title, payload,
                            QStringLiteral("在《%1》留下想法：“%2”").arg(book.title, preview(noteContent, 30)),
                            UserActivityType::sparkNote, book.id);
}

QCoro::Task<> UserActivityRepository::recordBookCompleted(Book book)
{
    OrderedJson payload = OrderedJson::object();
    payload["author"] = toStd(book.author);
    // Counts the highlights held by the passed Book; the database is not asked.
    payload["totalHighlights"] = book.highlights.size();
    const UserActivitiesCompanion companion =
        rowFor(UserActivityType::bookCompleted, book.id, book.title,
               QStringLiteral("读完了《%1》· 达成通读里程碑").arg(book.title), payload);
    const ColumnValues row = companion.toColumns();
    validateIntegrity(Schema::userActivities(), row, true);
    // The check and the write are one statement, so two overlapping calls
    // (the reader calls this at every progress save near the end) write one row.
    auto task = m_database.run([row, bookId = book.id, ms = *companion.timestampMs, key = *companion.type](SqliteSession &session) {
        QStringList names;
        std::vector<SqlValue> params;
        // Names and values are collected in the same pass, so each placeholder gets the value of
        // the column at its position.
        for (const auto &[name, value] : withFreeId(session, row, ms, key)) {
            names.append(name);
            params.push_back(value);
        }
        // These two bind to the question marks in the subquery, so they must come after all column
        // values: a row of n columns needs n + 2 parameters in total.
        params.push_back(bookId);
        params.push_back(userActivityTypeKey(UserActivityType::bookCompleted));
        // INSERT with SELECT ... WHERE NOT EXISTS selects no row once this book has a completed
        // entry, and then nothing is inserted.
        return session.execute(QStringLiteral("INSERT INTO user_activities (%1) SELECT %2 WHERE NOT EXISTS "
                                              "(SELECT 1 FROM user_activities WHERE book_id = ? AND type = ?)")
                                   .arg(names.join(QStringLiteral(", ")), sqlPlaceholders(row.size())),
                               params);
    });
    // A repeated completion writes nothing, so it does not fire the hook either.
    if (co_await std::move(task) > 0) {
        announce();
    }
}

QCoro::Task<> UserActivityRepository::recordQuoteShared(QString author, QString bookTitle, QString channel,
                                                        std::optional<QString> chapterTitle, QString quoteText)
{
    OrderedJson payload = OrderedJson::object();
    payload["author"] = toStd(author);
    payload["quoteText"] = toStd(morvik::trimUnicode(quoteText));
    // A missing chapter is stored as empty text, not as null.
    payload["chapterTitle"] = toStd(chapterTitle.value_or(QString()));
    payload["channel"] = toStd(channel);
    // No book id is passed, so the row carries only the title, and a search by book_id does not
    // find it.
    co_await recordActivity(bookTitle, payload,
                            QStringLiteral("分享了《%1》的书摘：“%2”").arg(bookTitle, preview(quoteText, 25)),
                            UserActivityType::quoteShared, std::nullopt);
}

QCoro::Task<bool> UserActivityRepository::hasCompletedBook(QString bookId)
{
    auto task = m_database.run([bookId](SqliteSession &session) {
        // One matching row settles the answer, so the search stops at the first.
        return !session.query(QStringLiteral("SELECT 1 FROM user_activities WHERE book_id = ? AND type = ? LIMIT 1"),
                              {bookId, userActivityTypeKey(UserActivityType::bookCompleted)})
                    .empty();
    });
    co_return co_await std::move(task);
}

QCoro::Task<std::vector<UserActivity>> UserActivityRepository::select(QString where, std::vector<SqlValue> params)
{
    // The condition becomes part of the SQL text, while values are bound through params. Callers
    // therefore pass fixed conditions and keep their data in params, one value per question mark.
    auto task = m_database.run([where, params](SqliteSession &session) {
        std::vector<UserActivity> rows;
        // Rows are mapped inside the task, so the caller gets finished objects. Activities with
        // equal timestamps have no fixed order among themselves.
        for (const SqlRow &row : session.query(
                 QStringLiteral("SELECT %1 FROM user_activities WHERE %2 ORDER BY timestamp_ms DESC")
                     .arg(Schema::userActivities().columnList(), where),
                 params)) {
            rows.push_back(UserActivity::map(row));
        }
        return rows;
    });
    co_return co_await std::move(task);
}

QCoro::Task<std::vector<UserActivity>> UserActivityRepository::getTodayActivities()
{
    // Not a coroutine itself: the day is fixed at the moment of the call, and the task of the
    // query is passed on.
    return getActivitiesByDate(dayKey(localDayOfMs(m_clock.nowMs())));
}

QCoro::Task<std::vector<UserActivity>> UserActivityRepository::getActivitiesByDate(QString date)
{
    return select(QStringLiteral("date = ?"), {date});
}

QCoro::Task<std::vector<UserActivity>> UserActivityRepository::getAllActivities()
{
    // The condition "1" is true for every row and needs no parameters.
    return select(QStringLiteral("1"), {});
}

} // namespace wren
