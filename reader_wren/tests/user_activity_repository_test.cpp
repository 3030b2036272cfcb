/*
 * Exercises the activity log on a database opened in a sandbox, with a fake clock that fixes ids,
 * days and order. Every test starts with a fresh sandbox, database and repository, while a static
 * callback counts recorded activities in m_pushes. Record calls are tasks that errorOf reduces to
 * an error text, empty on success. The rows are then read back through the queries and compared by
 * summary, payload and day.
 */
#include "test_registry.h"

#include "data_test_support.h"
#include "features/activities/user_activity_repository.h"

using namespace wren;
using namespace wren::testing;
using morvik::OrderedJson;
using namespace std::chrono_literals;

namespace {

Book sampleBook()
{
    Book book;
    book.id = QStringLiteral("b1");
    book.title = QStringLiteral("长安");
    book.author = QStringLiteral("作者");
    book.filePath = QStringLiteral("/data/books/b1.epub");
    book.addedAt = QDateTime::fromMSecsSinceEpoch(1);
    return book;
}

} // namespace

class UserActivityRepositoryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_sandbox = std::make_unique<DataSandbox>();
        m_database = m_sandbox->openDatabase();
        // 2024-03-09 10:00 in Asia/Shanghai.
        m_clock.setNow(QDateTime(QDate(2024, 3, 9), QTime(10, 0)));
        m_repository = std::make_unique<UserActivityRepository>(*m_database, m_clock);
        m_pushes = 0;
        // The callback is static and captures this test object, so it outlives the repository and
        // has to be cleared in cleanup().
        UserActivityRepository::onActivityRecorded = [this] { ++m_pushes; };
    }

    void cleanup()
    {
        UserActivityRepository::onActivityRecorded = nullptr;
        // Torn down in the reverse of init(): the repository was built on the database, and the
        // database was opened in the sandbox.
        m_repository.reset();
        m_database.reset();
        m_sandbox.reset();
    }

    void typeKeys()
    {
        QCOMPARE(userActivityTypeFromKey(QStringLiteral("book_added")), UserActivityType::bookAdded);
        // Keys are case-sensitive, and an unknown or empty key falls back to sparkHighlight
        // instead of failing.
        QCOMPARE(userActivityTypeFromKey(QStringLiteral("BOOK_ADDED")), UserActivityType::sparkHighlight);
        QCOMPARE(userActivityTypeFromKey(QString()), UserActivityType::sparkHighlight);
    }

    void previewsCutLongTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("preview");
        // The limit counts characters, not UTF-8 bytes: these 30 characters take 90 bytes and must
        // still pass whole.
        const QString thirty = QString(30, QChar(0x5b57));
        QTest::newRow("30 whole") << thirty << 30 << thirty;
        // The dots come on top of the limit, so 31 characters become 30 plus three dots, 33 in
        // all.
        QTest::newRow("31 cut") << thirty + QStringLiteral("末") << 30 << thirty + QStringLiteral("...");
        QTest::newRow("quote 26 cut at 25") << QString(26, QChar(0x5b57)) << 25 << QString(25, QChar(0x5b57)) + QStringLiteral("...");
        QTest::newRow("blanks") << QStringLiteral("   ") << 30 << QString();
    }

    void previewsCutLongTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, preview);
        QCOMPARE(UserActivityRepository::preview(text, limit), preview);
    }

    void rowsCarrySummaryPayloadAndLocalDay()
    {
        QCOMPARE(errorOf(m_repository->recordHighlight(sampleBook(), QStringLiteral("第一章"), QStringLiteral("hl-1"), 0.25,
                                                       QStringLiteral("  一句话  "))),
                 QString());
        // A later time for the second row settles the order: the queries return the newest first,
        // so the share is today[0] and the highlight today[1].
        m_clock.advance(1ms);
        QCOMPARE(errorOf(m_repository->recordQuoteShared(QStringLiteral("作者"), QStringLiteral("别的书"), QStringLiteral("image"),
                                                         std::nullopt, QStringLiteral("摘"))),
                 QString());
        const std::vector<UserActivity> today = *runToEnd(m_repository->getTodayActivities()).value;
        QCOMPARE(today.size(), std::size_t(2));
        const UserActivity &shared = today[0];
        QCOMPARE(shared.summary, QStringLiteral("分享了《别的书》的书摘：“摘”"));
        // A shared quote is recorded with an author and a title but no Book, so there is no id to
        // store.
        QVERIFY(!shared.bookId);
        // The payload is compared as text, so the order of its keys counts too. The missing
        // chapter is written as an empty string, not left out.
        QCOMPARE(shared.payloadJson, std::optional<QString>(QStringLiteral(R"({"author":"作者","quoteText":"摘","chapterTitle":"","channel":"image"})")));
        const UserActivity &highlight = today[1];
        // The id joins the recording time in milliseconds and the type key. The clock has moved 1
        // ms since the highlight was recorded, hence the minus 1.
        QCOMPARE(highlight.id, QStringLiteral("act_%1_spark_highlight").arg(m_clock.nowMs() - 1));
        QCOMPARE(highlight.date, QStringLiteral("2024-03-09"));
        QCOMPARE(highlight.summary, QStringLiteral("在《长安》划下金句：“一句话”"));
        QCOMPARE(highlight.payloadJson,
                 std::optional<QString>(QStringLiteral(R"({"highlightId":"hl-1","quoteText":"一句话","chapterTitle":"第一章","percentage":0.25})")));
        QCOMPARE(m_pushes, 2);
        QVERIFY(runToEnd(m_repository->getActivitiesByDate(QStringLiteral("2024-03-08"))).value->empty());

        // The same type in the same millisecond is kept as well, and pushed.
        QCOMPARE(errorOf(m_repository->recordQuoteShared(QString(), QString(), QString(), std::nullopt, QString())), QString());
        QCOMPARE(m_pushes, 3);
    }

    void noteSummaryTrimsAndKeepsQuote()
    {
        QCOMPARE(errorOf(m_repository->recordNote(sampleBook(), QStringLiteral("章"), QStringLiteral("hl-1"), QStringLiteral("   "),
                                                  QStringLiteral(" 原文 "))),
                 QString());
        // Copied by value, because the list it comes from is a temporary that ends with this
        // statement.
        const UserActivity row = runToEnd(m_repository->getAllActivities()).value->front();
        QCOMPARE(row.summary, QStringLiteral("在《长安》留下想法：“”"));
        // The blank note is trimmed to nothing here and in the summary, but the quote keeps its
        // outer spaces, unlike the highlight's quote, which is stored trimmed.
        QCOMPARE(row.payloadJson, std::optional<QString>(QStringLiteral(R"({"highlightId":"hl-1","quoteText":" 原文 ","noteContent":"","chapterTitle":"章"})")));
    }

    // The reader calls this without waiting at every progress save near the end.
    void racingBookCompletedCallsWriteOneRow()
    {
        // QCoro tasks start when called, so all four calls can be under way before the first is
        // awaited.
        std::vector<QCoro::Task<>> calls;
        for (int i = 0; i < 4; ++i) {
            calls.push_back(m_repository->recordBookCompleted(sampleBook()));
            // Each call gets its own millisecond, so the single row cannot be explained by equal
            // time-based ids.
            m_clock.advance(1ms);
        }
        for (auto &call : calls) {
            // The calls that write nothing must also end without an error, since a repeated
            // completion is not a failure.
            QCOMPARE(errorOf(std::move(call)), QString());
        }
        const std::vector<UserActivity> rows = *runToEnd(m_repository->getAllActivities()).value;
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows.front().summary, QStringLiteral("读完了《长安》· 达成通读里程碑"));
        QVERIFY(*runToEnd(m_repository->hasCompletedBook(QStringLiteral("b1"))).value);
        // Only the call that wrote the row pushes; the other three stay silent.
        QCOMPARE(m_pushes, 1);
    }

private:
    morvik::FakeClock m_clock;
    std::unique_ptr<DataSandbox> m_sandbox;
    std::shared_ptr<AppDatabase> m_database;
    std::unique_ptr<UserActivityRepository> m_repository;
    int m_pushes = 0;
};

WRENLY_TEST(UserActivityRepositoryTest)
#include "user_activity_repository_test.moc"
