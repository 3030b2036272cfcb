/*
 * Checks how an AiThread is read from JSON, written back and summarised from its messages. The
 * tests build threads from literals or through message(), and pass kNow wherever the parser wants
 * a current time, so the results do not depend on the clock.
 */
#include "test_registry.h"

#include "core/json_fields.h"
#include "features/ai/models/ai_thread.h"

using namespace wren;
using morvik::OrderedJson;

namespace {
constexpr qint64 kNow = 1'700'000'000'000;

AiMessage message(AiRole role, QString content)
{
    return AiMessage{role, std::move(content), QDateTime::fromMSecsSinceEpoch(kNow), std::nullopt};
}
} // namespace

class AiThreadTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyObjectReadsWithDefaults()
    {
        // With no createdAt the passed time stands in, and the id is built from it: kNow gives
        // "ait-1700000000000".
        const AiThread thread = AiThread::fromJson(OrderedJson::object(), kNow);
        QCOMPARE(thread.id, QStringLiteral("ait-%1").arg(kNow));
        QCOMPARE(thread.createdAt.toMSecsSinceEpoch(), kNow);
        QVERIFY(!thread.updatedAt && !thread.model);
        QCOMPARE(thread.status, AiThreadStatus::complete);
        QVERIFY(thread.messages.isEmpty());
    }

    void lenientEnumsAndSkippedElements()
    {
        // The id follows the stored createdAt, so 12 gives "ait-12" and not one made from kNow.
        // Upper-case names match no enum value and fall back to complete and assistant. The
        // elements "x" and 3 are skipped, which leaves one message.
        const AiThread thread = AiThread::fromJson(
            *morvik::parseJson(std::string(R"({"createdAt":12,"status":"PARTIAL","messages":["x",3,{"role":"USER","content":"c"}]})")), kNow);
        QCOMPARE(thread.id, QStringLiteral("ait-12"));
        QCOMPARE(thread.status, AiThreadStatus::complete);
        QCOMPARE(thread.messages.size(), 1);
        QCOMPARE(thread.messages.front().role, AiRole::assistant);
        // Enums are read leniently, times are not: a string or an out-of-range number throws.
        QVERIFY_THROWS_EXCEPTION(FormatError, AiThread::fromJson(*morvik::parseJson(std::string(R"({"createdAt":"1"})")), kNow));
        QVERIFY_THROWS_EXCEPTION(FormatError, AiThread::fromJson(*morvik::parseJson(std::string(R"({"createdAt":8640000000000001})")), kNow));
    }

    void encodingRoundTripsAndFloorsNegativeTimes()
    {
        AiThread thread{QStringLiteral("ait-1"), QDateTime::fromMSecsSinceEpoch(-2), std::nullopt, std::nullopt,
                        AiThreadStatus::partial, {message(AiRole::assistant, QStringLiteral("答")), message(AiRole::user, QStringLiteral("问"))}};
        const OrderedJson json = thread.toJson();
        // An unset model is left out of the object, while an unset updatedAt is written as null.
        QVERIFY(!json.contains("model"));
        QVERIFY(json.at("updatedAt").is_null());
        QCOMPARE(json.at("createdAt").get<qint64>(), -2);
        QCOMPARE(AiThread::fromJson(json, kNow), thread);
    }

    void explanationAndFollowUps()
    {
        AiThread thread;
        thread.messages = {message(AiRole::user, QStringLiteral("q")), message(AiRole::assistant, QStringLiteral("   ")),
                           message(AiRole::assistant, QStringLiteral(" 词 ")), message(AiRole::user, QStringLiteral("q2"))};
        // The blank answer is passed over, and the chosen one keeps its surrounding spaces.
        QCOMPARE(thread.explanation(), std::optional<QString>(QStringLiteral(" 词 ")));
        QCOMPARE(thread.followUpCount(), 2);
        thread.messages = {message(AiRole::user, QStringLiteral("q"))};
        QVERIFY(!thread.explanation());
    }
};

WRENLY_TEST(AiThreadTest)
#include "ai_thread_test.moc"
