/*
 * Runs the conversation about one passage: it asks the AI client, shows the answer as it streams
 * in and hands new versions to the host's store. Each round goes from `executeFirstRound` or
 * `sendFollowUp` through `listen` to `onPiece` and finally `onEnded`. `m_conversation` is what the
 * reader sees, including empty or failed answers, while `m_thread` is what gets stored. One stream
 * runs at a time, and after `close` no new round starts. `showReaderQuerySheet` owns the view
 * model for as long as the sheet is presented.
 */
#include "reader_query_sheet.h"

#include "ai_answer_text.h"
#include "ai_service.h"
#include "ai_settings_sheet.h"

#include "features/settings/services/settings_controller.h"
#include "platform/clock.h"
#include "ui/host/ui_host.h"
#include "utils/detached_task.h"
#include "utils/task_chain.h"
#include "utils/text_cut.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QPointer>

namespace wren {

namespace {
const QString kReaderQuerySheetTag = QStringLiteral("ReaderQuerySheet");

bool isBlank(const QString &text)
{
    return morvik::trimUnicode(text).isEmpty();
}
} // namespace

// Hands the versions of the conversation to the host one after another, so
// an older version never lands after a newer one. It outlives the sheet: the
// last versions are still stored after it closed.
struct ReaderQuerySheetViewModel::Persister
{
    morvik::TaskChain chain;
    std::function<QCoro::Task<>(AiThread)> store;
};

ReaderQuerySheetViewModel::ReaderQuerySheetViewModel(Services services, ReaderQueryInputs inputs, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_inputs(std::move(inputs))
    , m_persister(std::make_shared<Persister>())
{
    m_persister->store = m_inputs.onThreadChanged;
    // A stored thread without messages counts as none: `m_thread` stays empty, so `begin` asks
    // about the passage.
    if (m_inputs.initialThread && !m_inputs.initialThread->messages.isEmpty()) {
        m_thread = m_inputs.initialThread;
        for (const AiMessage &message : m_thread->messages) {
            m_conversation.append({aiRoleName(message.role), message.content, message.mode});
        }
    }
    connect(&m_services.settings, &SettingsController::settingsChanged, this, &ReaderQuerySheetViewModel::refresh);
    refresh();
}

ReaderQuerySheetViewModel::~ReaderQuerySheetViewModel()
{
    close();
}

bool ReaderQuerySheetViewModel::hasKey() const
{
    return !isBlank(m_services.settings.state().aiApiKey);
}

// The last entry decides. A trailing user entry is accepted because a question is stored before
// its answer, so a stored conversation may end with one. A blank assistant entry is an answer that
// has not arrived.
bool ReaderQuerySheetViewModel::canSend() const
{
    const QList<AiConversationEntry> &items = entries();
    if (m_loading || m_error || items.isEmpty()) {
        return false;
    }
    return items.last().role == QLatin1String("user") || !isBlank(items.last().content);
}

bool ReaderQuerySheetViewModel::showSuggestions() const
{
    const QList<AiConversationEntry> &items = entries();
    return !m_loading && !m_error && !items.isEmpty() && items.last().role == QLatin1String("assistant")
           && !isBlank(items.last().content) && !m_suggestions.isEmpty();
}

bool ReaderQuerySheetViewModel::showInputBar() const
{
    return hasKey() && !entries().isEmpty() && m_conversationReady;
}

QString ReaderQuerySheetViewModel::modeCode() const
{
    return aiQueryModeCode(m_services.settings.state().aiQueryMode);
}

QString ReaderQuerySheetViewModel::modeLabel() const
{
    return aiQueryModeLabel(m_services.settings.state().aiQueryMode);
}

// The flag is set before the signal, so bindings that read `showInputBar` on `stateChanged`
// already see it. `canSend` is false while an answer loads; without the flag the bar would vanish
// during each follow-up.
void ReaderQuerySheetViewModel::refresh()
{
    // Once the conversation could take a follow-up, the input bar stays.
    if (canSend()) {
        m_conversationReady = true;
    }
    Q_EMIT stateChanged();
}

void ReaderQuerySheetViewModel::begin()
{
    if (!m_thread && hasKey()) {
        executeFirstRound();
    }
}

void ReaderQuerySheetViewModel::cancelStream()
{
    if (m_stream) {
        // Disconnected before cancelling, so nothing the stream still emits can reach `onEnded`
        // and be taken for the end of a round. `release` empties the pointer, which makes a second
        // call harmless and leaves the deletion to the event loop.
        m_stream->disconnect(this);
        m_stream->cancel();
        m_stream.release()->deleteLater();
    }
}

// Starts over with an empty list, also when a first answer is retried. `m_thread` is left alone
// until the new answer lands, so a failed attempt does not cost the stored conversation.
void ReaderQuerySheetViewModel::executeFirstRound()
{
    const AppSettings settings = m_services.settings.state();
    if (isBlank(settings.aiApiKey) || m_closed) {
        return;
    }
    cancelStream();
    m_conversation.clear();
    m_answerBuffer.clear();
    m_loading = true;
    m_error.reset();
    m_suggestions.clear();
    const QString mode = aiQueryModeCode(settings.aiQueryMode);
    // The empty entry is the place the answer streams into: `onPiece` and `onEnded` write to the
    // last entry. It also records the mode in force when the question was asked.
    m_conversation.append({QStringLiteral("assistant"), QString(), mode});
    refresh();
    listen(m_services.client.streamExplainText(settings.aiApiKey, settings.aiBaseUrl, m_inputs.bookTitle,
                                               m_inputs.chapterTitle, m_inputs.contextPrefix, m_inputs.contextSuffix, mode,
                                               settings.aiModel, m_inputs.text),
           Round::First);
}

void ReaderQuerySheetViewModel::sendFollowUp(const QString &text)
{
    const QString question = morvik::trimUnicode(text);
    const AppSettings settings = m_services.settings.state();
    if (question.isEmpty() || m_loading || isBlank(settings.aiApiKey) || m_closed) {
        return;
    }
    cancelStream();
    Q_EMIT inputCleared();
    const QString mode = aiQueryModeCode(settings.aiQueryMode);
    m_conversation.append({QStringLiteral("user"), question, std::nullopt});
    m_conversation.append({QStringLiteral("assistant"), QString(), mode});
    m_answerBuffer.clear();
    m_loading = true;
    m_error.reset();
    m_suggestions.clear();
    // The question is stored before its answer, with the status partial; the answer's arrival sets
    // it to complete. If the stream fails, the question remains stored as partial.
    appendThreadMessage(AiRole::user, question, false, std::nullopt);
    refresh();
    Q_EMIT scrollToBottom(true);

    // Each request carries the whole conversation: the opening messages are rebuilt for the
    // current mode, then the shown turns follow.
    QList<AiChatMessage> conversation = AiChatClient::openingMessages(
        mode, m_inputs.bookTitle, m_inputs.chapterTitle, m_inputs.contextPrefix, m_inputs.contextSuffix, m_inputs.text);
    const QList<AiConversationEntry> &items = entries();
    // Stops before the last entry, the empty place for the coming answer. With entries A0, Q1 and
    // the empty one, A0 and Q1 are sent.
    for (qsizetype i = 0; i + 1 < items.size(); ++i) {
        const QString content = morvik::trimUnicode(items[i].content);
        if (!content.isEmpty()) {
            conversation.append({items[i].role, content});
        }
    }
    listen(m_services.client.streamChat(settings.aiApiKey, settings.aiBaseUrl, conversation, settings.aiModel),
           Round::FollowUp);
}

// Callers cancel the previous stream first. The signals are connected before `start`, so nothing
// emitted during the start is lost.
void ReaderQuerySheetViewModel::listen(std::unique_ptr<AiChatStream> stream, Round round)
{
    m_stream = std::move(stream);
    connect(m_stream.get(), &AiChatStream::piece, this, &ReaderQuerySheetViewModel::onPiece);
    connect(m_stream.get(), &AiChatStream::ended, this, [this, round](const QString &message) { onEnded(round, message); });
    m_stream->start();
}

void ReaderQuerySheetViewModel::onPiece(const QString &text)
{
    if (m_closed) {
        return;
    }
    m_answerBuffer += text;
    // The whole buffer is parsed again for each piece, since a piece may break off anywhere. The
    // entry's text is therefore replaced, not appended to.
    const AiAnswerText parsed = AiAnswerText::parseSuggestions(m_answerBuffer);
    m_conversation.setLastContent(parsed.display);
    // While streaming, a parse without suggestions keeps those already found; `onEnded` sets the
    // final list, even if it is empty.
    if (!parsed.suggestions.isEmpty()) {
        m_suggestions = parsed.suggestions;
    }
    refresh();
    Q_EMIT scrollToBottom(false);
}

void ReaderQuerySheetViewModel::onEnded(Round round, const QString &errorMessage)
{
    if (m_closed) {
        return;
    }
    if (m_stream) {
        m_stream->disconnect(this);
        // This runs inside a signal of the stream itself, so the stream must not be deleted before
        // control has returned to it.
        m_stream.release()->deleteLater();
    }
    if (!errorMessage.isEmpty()) {
        m_error = errorMessage;
    }
    m_loading = false;
    const AiAnswerText parsed = AiAnswerText::parseSuggestions(m_answerBuffer);
    m_conversation.setLastContent(parsed.display);
    m_suggestions = parsed.suggestions;
    // A stream that ended without an error but left nothing to display counts as failed, so no
    // blank answer is stored.
    if (!m_error && isBlank(parsed.display)) {
        m_error = QStringLiteral("AI 未返回内容");
    }
    // An answer cut off by an error is shown with it and its retry, but never
    // stored as the answer: the stored conversation keeps what it had.
    if (!m_error) {
        // Taken from the entry, not the settings: the reader may have switched the mode while the
        // answer was streaming.
        const std::optional<QString> mode = entries().isEmpty() ? std::nullopt : entries().last().mode;
        if (round == Round::First) {
            landFirstExplanation(parsed.display, mode);
        } else {
            appendThreadMessage(AiRole::assistant, parsed.display, true, mode);
        }
    }
    refresh();
    Q_EMIT scrollToBottom(false);
}

// Replaces the whole thread with this single answer, so earlier follow-ups are dropped. Id and
// creation time are kept if there was a thread, so the host receives a new version of the same
// conversation. A new thread takes its id from the clock: 1700000000000 ms gives
// "ait-1700000000000".
void ReaderQuerySheetViewModel::landFirstExplanation(const QString &text, const std::optional<QString> &mode)
{
    if (isBlank(text)) {
        return;
    }
    const QDateTime now = m_services.clock.now();
    AiThread thread;
    thread.id = m_thread ? m_thread->id : QStringLiteral("ait-%1").arg(now.toMSecsSinceEpoch());
    thread.createdAt = m_thread ? m_thread->createdAt : now;
    if (m_thread && m_thread->model) {
        thread.model = m_thread->model;
    } else if (const QString model = morvik::trimUnicode(m_services.settings.state().aiModel); !model.isEmpty()) {
        thread.model = model;
    }
    thread.status = AiThreadStatus::complete;
    thread.messages = {AiMessage{AiRole::assistant, text, now, mode}};
    m_thread = thread;
    persistCurrentThread();
}

// Does nothing without a thread: follow-ups are stored only once a first answer has landed.
void ReaderQuerySheetViewModel::appendThreadMessage(AiRole role, const QString &text, bool complete,
                                                    const std::optional<QString> &mode)
{
    if (!m_thread || isBlank(text)) {
        return;
    }
    const QDateTime now = m_services.clock.now();
    QList<AiMessage> messages = m_thread->messages;
    messages.append(AiMessage{role, text, now, mode});
    m_thread = m_thread->copyWith(messages, complete ? AiThreadStatus::complete : AiThreadStatus::partial, now);
    persistCurrentThread();
}

void ReaderQuerySheetViewModel::persistCurrentThread()
{
    if (!m_thread || !m_persister->store) {
        return;
    }
    // Persister and thread are copied into the task, which never touches `this`, so a queued
    // version is still stored after the view model is gone.
    std::shared_ptr<Persister> persister = m_persister;
    AiThread thread = *m_thread;
    morvik::spawnDetached(kReaderQuerySheetTag, [persister, thread]() -> QCoro::Task<> {
        auto step = [persister, thread]() -> morvik::StepTask<> {
            // A failed store is only logged: the reader is not told, and `m_thread` keeps the
            // version that was not stored.
            try {
                co_await persister->store(thread);
            } catch (const std::exception &error) {
                qDebug().noquote() << QStringLiteral("[ReaderQuerySheet] persist ai thread failed: ")
                                          + QString::fromUtf8(error.what());
            }
        };
        co_await persister->chain.run(std::move(step));
    });
}

// `index` is the answer to repeat. For entries A0, Q1, A1, `retry(2)` keeps Q1's text, cuts both
// lists back to A0 and sends Q1 again, which appends it anew. Index 0 has no question before it
// and restarts the first round, even while an answer is loading.
void ReaderQuerySheetViewModel::retry(int index)
{
    if (index < 0 || index >= entries().size() || m_closed) {
        return;
    }
    if (index == 0) {
        executeFirstRound();
        return;
    }
    if (m_loading || entries().at(index - 1).role != QLatin1String("user")) {
        return;
    }
    const QString question = entries().at(index - 1).content;
    m_conversation.truncate(index - 1);
    // Cutting at the question, not after it, keeps it from being stored twice. The shared index
    // relies on both lists holding the same turns up to there.
    if (m_thread && m_thread->messages.size() > index - 1) {
        m_thread = m_thread->copyWith(m_thread->messages.mid(0, index - 1));
        persistCurrentThread();
    }
    sendFollowUp(question);
}

void ReaderQuerySheetViewModel::copyAnswer(int index)
{
    if (index < 0 || index >= entries().size()) {
        return;
    }
    const QString text = morvik::trimUnicode(entries().at(index).content);
    if (text.isEmpty()) {
        return;
    }
    QGuiApplication::clipboard()->setText(text);
    morvik::SnackBar message;
    message.text = QStringLiteral("已复制内容到剪贴板");
    message.duration = std::chrono::seconds(1);
    m_services.ui.showSnackBar(message);
}

// A new mode applies from the next question on; existing answers keep the mode they were asked
// with.
void ReaderQuerySheetViewModel::chooseMode(const QString &code)
{
    const AiQueryModePreference mode = aiQueryModeFromCode(code);
    if (mode == m_services.settings.state().aiQueryMode) {
        return;
    }
    morvik::runDetached(m_services.settings.setAiQueryMode(mode), kReaderQuerySheetTag);
}

QCoro::Task<> ReaderQuerySheetViewModel::runSettings()
{
    // The view model may be deleted while the settings are open, so `self` is tested before any
    // member is read after the wait.
    QPointer<ReaderQuerySheetViewModel> self(this);
    if (m_services.openAiSettings) {
        co_await m_services.openAiSettings();
    }
    // A stored conversation stays as it is: only a passage not yet asked
    // about is asked now.
    if (self && !m_closed && !m_thread && hasKey()) {
        executeFirstRound();
    }
}

void ReaderQuerySheetViewModel::openSettings()
{
    morvik::runDetached(runSettings(), kReaderQuerySheetTag);
}

// Only notes the wish and asks the sheet to close; `showReaderQuerySheet` runs the search
// afterwards.
void ReaderQuerySheetViewModel::searchInBook()
{
    m_searchRequested = true;
    Q_EMIT closeRequested();
}

// May run several times: from the sheet, from `showReaderQuerySheet` and from the destructor.
// Versions already queued for storing are not cancelled.
void ReaderQuerySheetViewModel::close()
{
    m_closed = true;
    cancelStream();
}

QCoro::Task<> showReaderQuerySheet(morvik::UiHost &host, SettingsController &settings, ReaderQueryInputs inputs)
{
    return showReaderQuerySheet(host, settings, std::move(inputs), AiService::instance());
}

QCoro::Task<> showReaderQuerySheet(morvik::UiHost &host, SettingsController &settings, ReaderQueryInputs inputs,
                                   AiChatClient &client)
{
    // Copied now because `inputs` is moved into the view model below, while both are needed after
    // the sheet has closed.
    const std::function<void(QString)> onSearch = inputs.onSearchInBook;
    const QString text = inputs.text;
    morvik::UiHost *ui = &host;
    SettingsController *controller = &settings;
    AiChatClient *ai = &client;
    // Holds references and pointers only, so client, settings and host must outlive the sheet.
    ReaderQuerySheetViewModel::Services services{client, settings, host, morvik::Clock::system(),
                                                 [ui, controller, ai]() { return showAiSettingsSheet(*ui, *controller, *ai); }};
    auto model = std::make_unique<ReaderQuerySheetViewModel>(std::move(services), std::move(inputs));
    morvik::UiView view;
    view.source = QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Ai/features/ai/ReaderQuerySheet.qml"));
    view.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject *>(model.get()))}};
    co_await host.present(std::move(view));
    model->close();
    const bool search = model->searchRequested();
    // The sheet's view goes on the next turn of the event loop; its bindings
    // read the view model until then.
    model.release()->deleteLater();
    if (search && onSearch) {
        onSearch(text);
    }
}

} // namespace wren
