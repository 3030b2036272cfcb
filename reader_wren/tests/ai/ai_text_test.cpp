/*
 * Checks the text side of the AI feature without a network: cleaning and splitting answers,
 * reading event streams, and building endpoints, request bodies, passage context, prompts and
 * error details. Nearly every test is a table of inputs and exact outputs passed to a static
 * function. The event reader is the exception, as it keeps state between chunks; readAll() feeds
 * it and folds pieces, end and error into one string to compare.
 */
#include "test_registry.h"

#include "features/ai/ai_answer_text.h"
#include "features/ai/ai_prompts.h"
#include "features/ai/ai_service.h"
#include "features/ai/sse_event_reader.h"

using namespace wren;

namespace {

// Wraps the content without escaping it, in the UTF-8 bytes a server would send. Exactly 39 bytes
// come before the content, which the rows that cut a frame depend on.
QByteArray sseFrame(const QString &content)
{
    return QByteArrayLiteral("data: {\"choices\":[{\"delta\":{\"content\":") + '"' + content.toUtf8() + "\"}}]}\n\n";
}

// Every piece the reader gives for the chunks, then whether it was done and its error.
QString readAll(const QList<QByteArray> &chunks)
{
    // One reader serves all the chunks, since the unfinished part of a line or a character has to
    // survive from one feed() to the next.
    SseEventReader reader;
    QStringList pieces;
    QString end;
    // Feeding goes on after an end or an error, so pieces given too late would show up in the
    // result instead of being hidden.
    for (const QByteArray &chunk : chunks) {
        const SseEventReader::Feed feed = reader.feed(chunk);
        pieces += feed.pieces;
        if (feed.done) {
            end = QStringLiteral("|done");
        }
        if (feed.error) {
            end = QStringLiteral("|error:") + *feed.error;
        }
    }
    return pieces.join(QLatin1Char('+')) + end;
}

} // namespace

class AiAnswerTextTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stripsMarkers_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bold and italic") << "**重**与*轻*" << "重与轻";
        // Single underscores go even inside a word, so a_b_c loses them and becomes abc.
        QTest::newRow("underscores inside a word") << "a_b_c 与 __粗__" << "abc 与 粗";
        QTest::newRow("code and strike") << "`code` ~~删~~" << "code 删";
        // A hash counts as a heading only at the start of a line, followed by a blank or a tab;
        // the one in the middle of the last line stays.
        QTest::newRow("headings on every line") << "# 标题\n###\t小节\n正文 # 不是" << "标题\n小节\n正文 # 不是";
        // Stars with blanks on their inner side are no emphasis, which keeps a multiplication
        // intact.
        QTest::newRow("star with inner blank stays") << "2 * 3 * 4" << "2 * 3 * 4";
        QTest::newRow("ideographic space is a blank") << QString::fromUtf8("*\u3000x*") << QString::fromUtf8("*\u3000x*");
        // Markers pair up only within one line, so these two stay visible.
        QTest::newRow("no marks across lines") << "**a\nb**" << "**a\nb**";
    }
    void stripsMarkers()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(AiAnswerText::stripMarkdownMarkers(input), expected);
    }

    void splitsSuggestions_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QStringList>("suggestions");
        // Numbering in both styles, '1. ' and '2、', is removed, and the blank third question is
        // dropped.
        QTest::newRow("numbered, one empty")
            << "答案\n<<<SUGGESTIONS>>>1. 为何如此|2、出处在哪| <<<END>>>" << "答案" << QStringList{"为何如此", "出处在哪"};
        // While an answer is still streaming the marker may be half there. Until it is complete it
        // is treated as ordinary text.
        QTest::newRow("half marker still shown") << "答案<<<SUGG" << "答案<<<SUGG" << QStringList{};
        // Once the opening marker is complete, the text after it is hidden, but no question is
        // offered before the closing marker arrives.
        QTest::newRow("open marker hides the rest") << "答案\n<<<SUGGESTIONS>>>为" << "答案" << QStringList{};
        // Three questions at most are kept. The one of 26 characters is dropped before the
        // counting, so a and b still fit and c is the fourth.
        QTest::newRow("length 25 kept, 26 dropped, fourth dropped")
            << "x<<<SUGGESTIONS>>>" + QString(25, QChar(u'问')) + "|" + QString(26, QChar(u'长')) + "|a|b|c<<<END>>>"
            << "x" << QStringList{QString(25, QChar(u'问')), "a", "b"};
        // Both blocks are cut from the display, yet only the first supplies questions.
        QTest::newRow("two blocks: text between stays, first block counts")
            << "甲<<<SUGGESTIONS>>>一<<<END>>>乙<<<SUGGESTIONS>>>二<<<END>>>" << "甲乙" << QStringList{"一"};
        // Line breaks separate questions as the bar does; list dashes, emphasis markers and empty
        // lines are removed.
        QTest::newRow("questions over lines, markers stripped")
            << "**答**\n<<<SUGGESTIONS>>>\n- **谁**\n<<<END>>>" << "答" << QStringList{"谁"};
    }
    void splitsSuggestions()
    {
        QFETCH(QString, raw);
        QFETCH(QString, display);
        QFETCH(QStringList, suggestions);
        const AiAnswerText parsed = AiAnswerText::parseSuggestions(raw);
        QCOMPARE(parsed.display, display);
        QCOMPARE(parsed.suggestions, suggestions);
    }
};

class AiRequestTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsEventStreams_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QString>("expected");
        // Each data line is handled on its own as soon as its line feed arrives, without waiting
        // for the blank line that closes an event.
        QTest::newRow("with and without blank after data:")
            << QList<QByteArray>{"data: {\"choices\":[{\"delta\":{\"content\":\"甲\"}}]}\ndata:{\"choices\":[{\"delta\":{\"content\":\"乙\"}}]}\n"}
            << "甲+乙";
        QTest::newRow("CR line ends, comments and other fields")
            << QList<QByteArray>{": keep-alive\r\nevent: message\r\nid: 3\r\nretry: 10\r\n" + sseFrame("丙").replace("\n\n", "\r\n")}
            << "丙";
        QTest::newRow("line split across chunks") << QList<QByteArray>{sseFrame("丁").left(20), sseFrame("丁").mid(20)} << "丁";
        // The cut after 40 bytes falls one byte into the three-byte character, so the bytes must
        // be joined before they are decoded.
        QTest::newRow("character split across chunks")
            << QList<QByteArray>{sseFrame("戊").left(40), sseFrame("戊").mid(40)} << "戊";
        // What follows the end mark is ignored, even within the same chunk: b never appears.
        QTest::newRow("DONE ends even with more in the chunk") << QList<QByteArray>{sseFrame("a") + "data: [DONE]\n" + sseFrame("b")}
                                                                << "a|done";
        // None of these lines gives a piece, not even an empty one, and the broken JSON doesn't
        // stop the stream: the frame after them is still read.
        QTest::newRow("empty content, role only, finish, usage, not JSON")
            << QList<QByteArray>{sseFrame("") + "data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\n"
                                 "data: {\"choices\":[{\"finish_reason\":\"stop\",\"delta\":{}}]}\ndata: {\"usage\":{}}\n"
                                 "data: {\"choices\":[]}\ndata: [1]\ndata: {oops\n" + sseFrame("ok")}
            << "ok";
        // The last line has no line feed, so it isn't known to be complete and is not parsed.
        QTest::newRow("incomplete last line dropped") << QList<QByteArray>{sseFrame("a") + "data: {\"choices\":[{\"delta\":{\"content\":\"b\"}}]}"}
                                                     << "a";
        // Bytes that can't be UTF-8 are an error, not replacement characters. The piece given
        // before them stays.
        QTest::newRow("malformed UTF-8") << QList<QByteArray>{sseFrame("a"), QByteArray("data: \xff\xfe\n")}
                                         << "a|error:AI 返回的内容不是有效的 UTF-8 文本";
        // With its six-byte prefix the line passes the cap although no line feed has come. The
        // error must come at that point, or the buffer would grow as long as data arrives.
        QTest::newRow("overlong line without a line feed")
            << QList<QByteArray>{sseFrame("a"), QByteArray("data: ") + QByteArray(SseEventReader::kMaxLineUnits, 'x')}
            << "a|error:AI 返回的数据行过长（超过 64 KiB）";
        // The cap holds for finished lines too, here one unit over it. The frame before the line
        // is still delivered, the one after it is not.
        QTest::newRow("overlong complete line in one chunk")
            << QList<QByteArray>{sseFrame("a") + QByteArray(SseEventReader::kMaxLineUnits + 1, 'x') + "\n" + sseFrame("b")}
            << "a|error:AI 返回的数据行过长（超过 64 KiB）";
    }
    void readsEventStreams()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QString, expected);
        QCOMPARE(readAll(chunks), expected);
    }

    void normalisesEndpoints_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("plain") << "https://h/v1" << "https://h/v1/chat/completions";
        QTest::newRow("one slash") << " https://h/v1/ " << "https://h/v1/chat/completions";
        QTest::newRow("full endpoint") << "https://h/v1/chat/completions" << "https://h/v1/chat/completions";
        // Only a single trailing slash is removed, so the second remains and the path holds a
        // double slash.
        QTest::newRow("two slashes keep one") << "https://h/v1//" << "https://h/v1//chat/completions";
    }
    void normalisesEndpoints()
    {
        QFETCH(QString, base);
        QFETCH(QString, endpoint);
        QCOMPARE(AiService::normalizeEndpoint(base), endpoint);
    }

    void keyTravelsOnlyEncryptedOrToThisMachine_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://api.example.com/v1" << true;
        // A blank base is replaced by the default endpoint, which uses https and is therefore
        // allowed.
        QTest::newRow("blank takes the default") << "   " << true;
        QTest::newRow("http loopback v4") << "http://127.0.0.1:8080/v1" << true;
        QTest::newRow("http localhost") << "http://localhost:11434/v1" << true;
        QTest::newRow("http loopback v6") << "http://[::1]:9/v1" << true;
        QTest::newRow("http elsewhere") << "http://api.example.com/v1" << false;
        QTest::newRow("ftp") << "ftp://api.example.com/v1" << false;
        // Without a scheme the text is parsed as a relative path, so there is no host to send to.
        QTest::newRow("no host") << "api.example.com/v1" << false;
    }
    void keyTravelsOnlyEncryptedOrToThisMachine()
    {
        QFETCH(QString, base);
        QFETCH(bool, allowed);
        // A refusal is a text returned along with the target, and an empty one means allowed. A
        // base that can't be parsed at all throws instead, as the next check shows.
        QCOMPARE(AiService::resolveTarget(base).refusal.isEmpty(), allowed);
        QVERIFY_THROWS_EXCEPTION(AiBaseUrlError, AiService::resolveTarget(QStringLiteral("http://[::1/v1")));
        QCOMPARE(AiService::resolveTarget(QStringLiteral(" ")).endpoint.toString(),
                 QStringLiteral("https://api.deepseek.com/v1/chat/completions"));
    }

    void buildsBodiesInMemberOrder()
    {
        // Compares bytes because the order matters here: QJsonObject sorts its keys and would put
        // messages before model.
        QCOMPARE(AiService::chatBody(AiService::effectiveModel(QStringLiteral("  ")), {{"system", "s"}, {"user", "u"}}),
                 QByteArrayLiteral(R"({"model":"deepseek-flash","messages":[{"role":"system","content":"s"},)"
                                   R"({"role":"user","content":"u"}],"stream":true,"temperature":0.3})"));
        QCOMPARE(AiService::testBody(QStringLiteral("m")),
                 QByteArrayLiteral(R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"max_tokens":5,"stream":false})"));
    }

    void buildsPassageContext_data()
    {
        QTest::addColumn<QString>("book");
        QTest::addColumn<QString>("chapter");
        QTest::addColumn<std::optional<QString>>("before");
        QTest::addColumn<std::optional<QString>>("after");
        QTest::addColumn<QString>("expected");
        // Book, chapter and surroundings are trimmed, but the selected text keeps its blanks in
        // both places where it appears.
        QTest::newRow("everything") << " 围城 " << "第一章" << std::optional<QString>(" 前文 ") << std::optional<QString>("后文")
                                    << "书籍：《围城》\n章节：第一章\n正文前后语境：...前文【 选 】后文...\n选中文本：\n 选 \n";
        // A blank book or chapter loses its whole line. One side of the surroundings is enough for
        // the context line, and the missing side leaves only its dots.
        QTest::newRow("only after") << "" << " " << std::optional<QString>() << std::optional<QString>("后")
                                    << "正文前后语境：...【 选 】后...\n选中文本：\n 选 \n";
        // A blank text before counts like a missing one, so with nothing after it the context line
        // is left out.
        QTest::newRow("blank surroundings") << "书" << "" << std::optional<QString>(" ") << std::optional<QString>()
                                            << "书籍：《书》\n选中文本：\n 选 \n";
    }
    void buildsPassageContext()
    {
        QFETCH(QString, book);
        QFETCH(QString, chapter);
        QFETCH(std::optional<QString>, before);
        QFETCH(std::optional<QString>, after);
        QFETCH(QString, expected);
        QCOMPARE(AiPrompts::passageContext(book, chapter, before, after, QStringLiteral(" 选 ")), expected);
    }

    void picksThePromptByMode()
    {
        const QString explain = AiPrompts::systemPrompt(QStringLiteral("explain"));
        // An unknown mode is no error and gets the explain prompt.
        QCOMPARE(AiPrompts::systemPrompt(QStringLiteral("anything")), explain);
        QVERIFY(explain.startsWith(QStringLiteral("你是一个精通文学")));
        // Six line feeds and none at the end mean seven lines, which guards against a stray break
        // in the long literal.
        QCOMPARE(explain.count(QLatin1Char('\n')), 6);
        QVERIFY(!explain.endsWith(QLatin1Char('\n')));
        const QString explore = AiPrompts::systemPrompt(QStringLiteral("explore"));
        QVERIFY(explore.startsWith(QStringLiteral("你是一位与读者同行的读书伴读")));
        QCOMPARE(explore.count(QLatin1Char('\n')), 6);
    }

    void buildsErrorDetails_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("detail");
        QTest::newRow("error object message") << 401 << QByteArray(R"({"error":{"message":"Invalid key","type":"auth"}})") << "Invalid key";
        QTest::newRow("empty body") << 500 << QByteArray() << "HTTP 500";
        QTest::newRow("plain text") << 502 << QByteArray("Bad Gateway\n") << "Bad Gateway";
        QTest::newRow("object without error") << 404 << QByteArray("{}") << "HTTP 404";
        QTest::newRow("error string") << 429 << QByteArray(R"({"error":"slow down"})") << "slow down";
        // An error object without a message is shown whole, as compact JSON.
        QTest::newRow("error object without message") << 400 << QByteArray(R"({"error":{"code":7}})") << R"({"code":7})";
        // A null error counts as absent, so the status code is used.
        QTest::newRow("null error") << 400 << QByteArray(R"({"error":null})") << "HTTP 400";
        // The ellipsis comes on top of the cap, so the detail is one character longer than
        // kMaxDetailUnits.
        QTest::newRow("long body shortened") << 503 << QByteArray(1000, 'x')
                                             << QString(AiService::kMaxDetailUnits, QLatin1Char('x')) + QStringLiteral("…");
    }
    void buildsErrorDetails()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, detail);
        QCOMPARE(AiService::errorDetail(status, body), detail);
    }
};

WRENLY_TEST(AiAnswerTextTest)
WRENLY_TEST(AiRequestTest)
#include "ai_text_test.moc"
