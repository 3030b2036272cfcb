/*
 * Checks the JSON helpers by turning values into text and back and comparing exact bytes, then
 * checks the text helpers that cut and trim strings. The JSON cases cover key order, number forms,
 * broken input and nesting depth.
 */
#include "test_registry.h"

#include "utils/ordered_json.h"
#include "utils/text_cut.h"

using namespace morvik;

class OrderedJsonTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keepsInsertionOrderAndNumberForms()
    {
        OrderedJson value;
        value["zeta"] = 1;
        // A whole-number double must keep its ".0", or it would come back as an integer.
        value["alpha"] = 1.0;
        value["mid"] = 0.25;
        value["text"] = "汉字 \"q\"";
        QCOMPARE(dumpJson(value), QByteArray("{\"zeta\":1,\"alpha\":1.0,\"mid\":0.25,\"text\":\"汉字 \\\"q\\\"\"}"));

        auto parsed = parseJson(QByteArray(R"({"b":2.0,"a":[1,2.5],"c":null})"));
        QVERIFY(parsed);
        QCOMPARE(dumpJson(*parsed), QByteArray(R"({"b":2.0,"a":[1,2.5],"c":null})"));
        QVERIFY(parsed->at("b").is_number_float());
    }

    void rejectsBrokenTextAndReplacesBadUtf8()
    {
        QVERIFY(!parseJson(QByteArray("{\"a\":")));
        QVERIFY(!parseJson(QByteArray("")));
        // The byte FF can never occur in UTF-8; the dump has U+FFFD (EF BF BD) in its place
        // instead of failing.
        OrderedJson value = std::string("ok\xff");
        QCOMPARE(dumpJson(value), QByteArray("\"ok\xef\xbf\xbd\""));
    }

    void refusesNestingThatWouldExhaustTheStack()
    {
        // Wraps the inner text in depth pairs of brackets: depth 2 around 1 gives [[1]].
        const auto nested = [](int depth, const QByteArray &inner) {
            return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
        };
        QVERIFY(!parseJson(nested(200000, {})));
        QVERIFY(!parseJson(nested(kMaxJsonDepth + 1, {}).toStdString()));
        // Exactly the permitted depth must pass. The brackets inside the string are text, and the
        // escaped quote does not end it, so neither may count towards the depth.
        const auto deepest = parseJson(nested(kMaxJsonDepth, "\"]]]\\\"[[\""));
        QVERIFY(deepest);
        QCOMPARE(dumpJson(*deepest), nested(kMaxJsonDepth, "\"]]]\\\"[[\""));
    }

    void textHelpers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("expected");
        // In UTF-16 units a is 0, b is 1, the face is 2 and 3, c is 4 and d is 5.
        const QString face = QString::fromUtf8("ab\xF0\x9F\x98\x80" "cd"); // a b 😀 c d: 😀 is two units
        QTest::newRow("fits") << face << 10 << face;
        QTest::newRow("before pair") << face << 2 << QStringLiteral("ab");
        // Cutting after three units would leave half a surrogate pair, so the cut moves back to
        // two.
        QTest::newRow("inside pair") << face << 3 << QStringLiteral("ab");
        QTest::newRow("after pair") << face << 4 << QString::fromUtf8("ab\xF0\x9F\x98\x80");
        QTest::newRow("zero") << face << 0 << QString();
    }
    void textHelpers()
    {
        QFETCH(QString, text);
        QFETCH(int, max);
        QFETCH(QString, expected);
        QCOMPARE(cutAtCodePoint(text, max), expected);
    }

    void trimsUnicodeSpaceAndBom()
    {
        // E3 80 80 is the ideographic space U+3000, here mixed with a plain space and a tab.
        QCOMPARE(trimUnicode(QString::fromUtf8("\xEF\xBB\xBF\xE3\x80\x80 书名\t\xE3\x80\x80")), QStringLiteral("书名"));
        QCOMPARE(trimUnicode(QStringLiteral("   ")), QString());
    }
};

WRENLY_TEST(OrderedJsonTest)
#include "ordered_json_test.moc"
