/*
 * Drives the query sheet's view model with a chat client whose answers the tests speak themselves.
 * A question leaves through begin, sendFollowUp or retry and is noted in the client's calls; say
 * and end on the newest stream then feed the answer. Each change of the thread comes back through
 * onThreadChanged into m_stored. The tests compare these three views: the conversation sent, the
 * entries shown and the versions stored. The key has to be set before begin, or no question is
 * sent.
 */
#include "test_gate.h"
#include "test_registry.h"

#include "scripted_chat_client.h"

#include "features/ai/reader_query_sheet.h"

#include "platform/fake_clock.h"
#include "ui/host/fake_ui_host.h"

#include <QClipboard>
#include <QCoro/QCoroSignal>
#include <QGuiApplication>

using namespace wren;
using namespace wren::testing;

namespace {

using Gate = wren::testing::TestGate;

// Flattens a thread into one string per message with the status last, so a failed comparison
// prints the whole talk: "user:问", then "partial".
QStringList shape(const AiThread &thread)
{
    QStringList turns;
    for (const AiMessage &message : thread.messages) {
        turns.append(aiRoleName(message.role) + QLatin1Char(':') + message.content);
    }
    turns.append(aiThreadStatusName(thread.status));
    return turns;
}

// Entries have no status, so the list holds turns alone. An answer that is still running or has
// failed shows as "assistant:" with nothing after it.
QStringList shape(const QList<AiConversationEntry> &entries)
{
    QStringList turns;
    for (const AiConversationEntry &entry : entries) {
        turns.append(entry.role + QLatin1Char(':') + entry.content);
    }
    return turns;
}

} // namespace

class ReaderQuerySheetTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ReaderQuerySheetViewModel> makeSheet(std::optional<AiThread> initial = std::nullopt)
    {
        ReaderQueryInputs inputs;
        inputs.text = QStringLiteral("人生如逆旅");
        inputs.bookTitle = QStringLiteral("东坡词");
        inputs.chapterTitle = QStringLiteral("临江仙");
        inputs.contextPrefix = QStringLiteral("前文");
        inputs.initialThread = std::move(initial);
        // Keeps every version instead of the newest one, so tests can check how many were handed
        // over and in which order.
        inputs.onThreadChanged = [this](AiThread thread) -> QCoro::Task<> {
            m_stored.push_back(thread);
            co_return;
        };
        ReaderQuerySheetViewModel::Services services{m_client, m_settings->controller, m_ui, m_clock,
                                                     [this]() -> QCoro::Task<> {
                                                         ++m_settingsOpened;
                                                         // The key is saved before this task ends, so the
                                                         // sheet finds it when it resumes after the settings
                                                         // page.
                                                         if (m_keyFromSettings) {
                                                             m_settings->setKey(*m_keyFromSettings);
                                                         }
                                                         co_return;
                                                     }};
        return std::make_unique<ReaderQuerySheetViewModel>(std::move(services), std::move(inputs));
    }

    QList<AiChatMessage> opening(const QString &mode) const
    {
        // Built by the client's own function from the same texts as makeSheet, and the two must be
        // changed together. The tests thus check what follows the opening, not its wording.
        return AiChatClient::openingMessages(mode, QStringLiteral("东坡词"), QStringLiteral("临江仙"), QStringLiteral("前文"),
                                             std::nullopt, QStringLiteral("人生如逆旅"));
    }

    // A sheet whose first answer has landed.
    std::unique_ptr<ReaderQuerySheetViewModel> answeredSheet()
    {
        auto sheet = makeSheet();
        sheet->begin();
        // The raw answer carries bold marks and a block of suggestions. The entry must become
        // 出自苏轼。 alone, while the block is split at the bar and loses its numbering, both "1. " and
        // "2、".
        m_client.last().say(QStringLiteral("出自**苏轼**。\n<<<SUGGESTIONS>>>1. 何时所作|2、为何<<<END>>>"));
        m_client.last().end();
        return sheet;
    }

private Q_SLOTS:
    void init()
    {
        m_settings = std::make_unique<TestSettings>();
        m_settings->setKey(QStringLiteral("sk-1"));
        // A fresh client empties the calls, which matters because tests address them by absolute
        // index.
        m_client = ScriptedChatClient();
        m_stored.clear();
        m_settingsOpened = 0;
        m_keyFromSettings.reset();
    }

    void followUpConversationIsExact()
    {
        auto sheet = answeredSheet();
        QCOMPARE(m_client.calls.size(), size_t(1));
        QCOMPARE(m_client.calls[0].conversation, opening(QStringLiteral("explain")));
        QCOMPARE(m_client.calls[0].apiKey, QStringLiteral("sk-1"));
        QCOMPARE(shape(sheet->entries()), QStringList{"assistant:出自苏轼。"});
        QCOMPARE(sheet->suggestions(), (QStringList{"何时所作", "为何"}));
        QVERIFY(sheet->showSuggestions() && sheet->canSend() && sheet->showInputBar());
        QCOMPARE(m_stored.size(), size_t(1));
        // The id of a new thread is made from the clock at hand.
        QCOMPARE(m_stored[0].id, QStringLiteral("ait-%1").arg(m_clock.nowMs()));
        QCOMPARE(m_stored[0].model, std::optional<QString>(QStringLiteral("deepseek-flash")));
        QCOMPARE(shape(m_stored[0]), (QStringList{"assistant:出自苏轼。", "complete"}));

        // The mode changes for the next question only; a suggestion is sent like a typed one.
        sheet->chooseMode(QStringLiteral("explore"));
        // The mode is waited for, as a follow-up sent before the change lands would still go out
        // in the old one.
        QTRY_COMPARE(sheet->modeCode(), QStringLiteral("explore"));
        sheet->sendFollowUp(sheet->suggestions().first());
        QVERIFY(sheet->loading() && !sheet->canSend() && !sheet->showSuggestions());
        QList<AiChatMessage> expected = opening(QStringLiteral("explore"));
        // The opening is rebuilt in the new mode, and the talk so far follows it. The old answer
        // is sent as shown, without its marks and suggestions.
        expected += {{"assistant", "出自苏轼。"}, {"user", "何时所作"}};
        QCOMPARE(m_client.calls[1].conversation, expected);
        // The question is stored at once, before any answer. The thread counts as partial as long
        // as its last question is open.
        QCOMPARE(shape(m_stored.back()), (QStringList{"assistant:出自苏轼。", "user:何时所作", "partial"}));

        m_client.last().say(QStringLiteral("元丰五年"));
        m_client.last().end();
        QCOMPARE(shape(sheet->entries()), (QStringList{"assistant:出自苏轼。", "user:何时所作", "assistant:元丰五年"}));
        // Each answer keeps the mode it was asked in, so the later change does not touch the first
        // one.
        QCOMPARE(sheet->entries().last().mode, std::optional<QString>(QStringLiteral("explore")));
        QCOMPARE(sheet->entries().first().mode, std::optional<QString>(QStringLiteral("explain")));
        // Three versions: the first answer, the follow-up question and its answer.
        QTRY_COMPARE(m_stored.size(), size_t(3));
        QCOMPARE(shape(m_stored.back()), (QStringList{"assistant:出自苏轼。", "user:何时所作", "assistant:元丰五年", "complete"}));
        QCOMPARE(m_stored.back().messages.last().mode, std::optional<QString>(QStringLiteral("explore")));
        // The id stays the same across versions, so the host can tell that they belong to one
        // thread.
        QCOMPARE(m_stored.back().id, m_stored.front().id);
    }

    void retryOfTheLastAnswerCutsTheThread()
    {
        auto sheet = answeredSheet();
        for (const QString &question : {QStringLiteral("问一"), QStringLiteral("问二")}) {
            sheet->sendFollowUp(question);
            m_client.last().say(QStringLiteral("答") + question);
            m_client.last().end();
        }
        // One first answer and two pairs of question and answer make five entries, so index 4
        // below is the last answer.
        QCOMPARE(sheet->entries().size(), 5);
        const size_t callsBefore = m_client.calls.size();
        sheet->retry(4);
        QCOMPARE(m_client.calls.size(), callsBefore + 1);
        QCOMPARE(m_client.calls.back().conversation.last(), (AiChatMessage{"user", "问二"}));
        // Four messages follow the opening: the first answer, 问一, its answer and 问二. The answer
        // being retried is not sent along.
        QCOMPARE(m_client.calls.back().conversation.size(), opening(QStringLiteral("explain")).size() + 4);
        QCOMPARE(shape(sheet->entries()),
                 (QStringList{"assistant:出自苏轼。", "user:问一", "assistant:答问一", "user:问二", "assistant:"}));
        // The cut version goes first, then the question asked again.
        QTRY_VERIFY(m_stored.size() >= 2);
        // The cut version ends on an answer, so it is complete again; asking 问二 once more turns
        // the next version partial.
        QCOMPARE(shape(m_stored[m_stored.size() - 2]), (QStringList{"assistant:出自苏轼。", "user:问一", "assistant:答问一", "complete"}));
        QCOMPARE(shape(m_stored.back()),
                 (QStringList{"assistant:出自苏轼。", "user:问一", "assistant:答问一", "user:问二", "partial"}));
    }

    void storedThreadWithoutKeyIsNeverOverwritten()
    {
        m_settings->setKey(QString());
        AiThread stored;
        stored.id = QStringLiteral("ait-1");
        stored.createdAt = QDateTime::fromMSecsSinceEpoch(1);
        stored.messages = {AiMessage{AiRole::assistant, QStringLiteral("旧答"), stored.createdAt, QStringLiteral("explain")},
                           AiMessage{AiRole::user, QStringLiteral("旧问"), stored.createdAt, std::nullopt}};
        // The stored thread ends on a question without an answer, as it would after a sheet closed
        // too early.
        stored.status = AiThreadStatus::partial;
        auto sheet = makeSheet(stored);
        sheet->begin();
        QVERIFY(!sheet->hasKey() && !sheet->showInputBar());
        m_keyFromSettings = QStringLiteral("sk-new");
        sheet->openSettings();
        QTRY_COMPARE(m_settingsOpened, 1);
        QTRY_VERIFY(sheet->hasKey());
        // Gives an unwanted request or store time to appear. With a stored thread the new key
        // alone must neither ask again nor write a version.
        QTest::qWait(20);
        QVERIFY(m_client.calls.empty());
        QVERIFY(m_stored.empty());
        QCOMPARE(shape(sheet->entries()), (QStringList{"assistant:旧答", "user:旧问"}));
        // The stored question has no answer: the reader may ask again.
        QVERIFY(sheet->canSend() && sheet->showInputBar());

        // A passage not yet asked about is asked once the key is saved.
        m_settings->setKey(QString());
        // This sheet has no stored thread, so begin leaves the question waiting for a key.
        // m_keyFromSettings is still set, and opening the settings saves that key again.
        auto fresh = makeSheet();
        fresh->begin();
        QVERIFY(m_client.calls.empty());
        fresh->openSettings();
        QTRY_COMPARE(m_client.calls.size(), size_t(1));
        QCOMPARE(m_client.calls[0].apiKey, QStringLiteral("sk-new"));
    }

    void blankOrFailedAnswersAreErrorsWithRetry()
    {
        auto sheet = makeSheet();
        sheet->begin();
        // Blanks alone count as no answer. The sheet reports an error although the stream ended
        // without one.
        m_client.last().say(QStringLiteral("  "));
        m_client.last().end();
        QCOMPARE(sheet->errorText(), QStringLiteral("AI 未返回内容"));
        QVERIFY(!sheet->canSend() && m_stored.empty());

        // Index 0 is the first answer, with no typed question before it, so its retry sends the
        // opening again and clears the error at once.
        sheet->retry(0);
        QCOMPARE(m_client.calls.size(), size_t(2));
        QVERIFY(sheet->errorText().isEmpty() && sheet->loading());
        m_client.last().end(QStringLiteral("AI 请求失败 (HTTP 500)"));
        QCOMPARE(sheet->errorText(), QStringLiteral("AI 请求失败 (HTTP 500)"));
        // The failed answer keeps its empty entry, which gives retry a place to fill, but no
        // version is stored.
        QCOMPARE(shape(sheet->entries()), QStringList{"assistant:"});
        QVERIFY(m_stored.empty());
    }

    void answerCutByAnErrorIsNotStoredAsComplete()
    {
        auto sheet = answeredSheet();
        sheet->sendFollowUp(QStringLiteral("再问"));
        m_client.last().say(QStringLiteral("说到一半"));
        m_client.last().end(QStringLiteral("AI 回答中断：服务器提前关闭了连接"));
        // The text received before the break stays on screen, while the stored thread below still
        // ends on the question.
        QCOMPARE(sheet->entries().last().content, QStringLiteral("说到一半"));
        QCOMPARE(sheet->errorText(), QStringLiteral("AI 回答中断：服务器提前关闭了连接"));
        QVERIFY(!sheet->canSend() && !sheet->showSuggestions());
        QTest::qWait(20);
        QCOMPARE(shape(m_stored.back()), (QStringList{"assistant:出自苏轼。", "user:再问", "partial"}));

        // Its retry asks the same question again in its place.
        sheet->retry(2);
        QCOMPARE(m_client.calls.back().conversation.last(), (AiChatMessage{"user", "再问"}));
        m_client.last().say(QStringLiteral("完整的答"));
        m_client.last().end();
        QTRY_COMPARE(shape(m_stored.back()), (QStringList{"assistant:出自苏轼。", "user:再问", "assistant:完整的答", "complete"}));
    }

    void versionsReachTheHostInOrder()
    {
        Gate gate;
        bool firstHeld = true;
        QStringList landed;
        ReaderQueryInputs inputs;
        inputs.text = QStringLiteral("句");
        inputs.onThreadChanged = [&](AiThread thread) -> QCoro::Task<> {
            // Holds the first version back until the gate opens, like a host that is slow to
            // store.
            if (landed.isEmpty() && firstHeld) {
                co_await qCoro(&gate, &Gate::opened);
            }
            // The number of messages identifies a version: 1 after the first answer, 2 with the
            // question, 3 with the second answer.
            landed.append(QString::number(thread.messages.size()));
        };
        ReaderQuerySheetViewModel sheet({m_client, m_settings->controller, m_ui, m_clock, {}}, inputs);
        sheet.begin();
        m_client.last().say(QStringLiteral("答"));
        m_client.last().end();
        sheet.sendFollowUp(QStringLiteral("问"));
        m_client.last().say(QStringLiteral("又答"));
        m_client.last().end();
        QTest::qWait(20);
        // The sheet has gone through all three changes by now, yet nothing may land ahead of the
        // held version.
        QVERIFY(landed.isEmpty());
        // Cleared before the signal, so that no later version stops to wait for a second one.
        firstHeld = false;
        Q_EMIT gate.opened();
        QTRY_COMPARE(landed, (QStringList{"1", "2", "3"}));
    }

    void closingDropsTheRunningAnswer()
    {
        auto sheet = answeredSheet();
        sheet->sendFollowUp(QStringLiteral("问"));
        // A guarded pointer, because closing the sheet could delete the stream; the test needs it
        // alive to send a late answer.
        QPointer<ScriptedStream> running = m_client.streams.back();
        sheet->close();
        QVERIFY(running && running->cancelled);
        // Text and end arriving after the close must change neither the entry nor the stored
        // thread, which stays partial.
        running->say(QStringLiteral("迟到"));
        running->end();
        QCOMPARE(sheet->entries().last().content, QString());
        QTest::qWait(20);
        QCOMPARE(shape(m_stored.back()), (QStringList{"assistant:出自苏轼。", "user:问", "partial"}));
        sheet->sendFollowUp(QStringLiteral("再问"));
        // The two calls are the first question and the follow-up. A closed sheet sends nothing
        // more.
        QCOMPARE(m_client.calls.size(), size_t(2));
    }

    void copiesAnAnswer()
    {
        auto sheet = answeredSheet();
        sheet->copyAnswer(0);
        // The clipboard gets the text as shown, without bold marks or the block of suggestions.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("出自苏轼。"));
        QCOMPARE(m_ui.snackBars.size(), 1);
        QCOMPARE(m_ui.snackBars.last().text, QStringLiteral("已复制内容到剪贴板"));
        QCOMPARE(m_ui.snackBars.last().duration, std::chrono::milliseconds(1000));
    }

private:
    // Sheets use this object's controller, so init may replace it only after the sheets of the
    // last test are gone. They are local to each test, which ensures that.
    std::unique_ptr<TestSettings> m_settings;
    ScriptedChatClient m_client;
    morvik::FakeUiHost m_ui;
    morvik::FakeClock m_clock;
    std::vector<AiThread> m_stored;
    int m_settingsOpened = 0;
    // While empty, opening the settings counts as a visit in which no key was saved.
    std::optional<QString> m_keyFromSettings;
};

WRENLY_TEST(ReaderQuerySheetTest)
#include "reader_query_sheet_test.moc"
