#pragma once

#include "ai_chat_client.h"
#include "ai_conversation_model.h"
#include "features/ai/models/ai_thread.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace morvik {
class Clock;
class UiHost;
} // namespace morvik

namespace wren {

class SettingsController;

// What the reader hands the query sheet. No aggregate, like every value
// handed to a coroutine here (see UiView).
struct ReaderQueryInputs
{
    ReaderQueryInputs() = default;

    // The selected passage, shown and sent unchanged.
    QString text;
    QString bookTitle;
    QString chapterTitle;
    std::optional<QString> contextPrefix;
    std::optional<QString> contextSuffix;
    // The stored conversation to show instead of asking again.
    std::optional<AiThread> initialThread;
    // Stores each new version of the conversation on the highlight. The
    // versions arrive one after another, in the order of the changes.
    std::function<QCoro::Task<>(AiThread)> onThreadChanged;
    // Opens the book's full-text search for the passage, after the sheet closed.
    std::function<void(QString)> onSearchInBook;
    // The reader skin's colours.
    QColor background = QColor(0xFF, 0xFF, 0xFF);
    QColor foreground = QColor(0x22, 0x22, 0x22);
    bool isDark = false;
};

// The conversation about one passage (ReaderQuerySheet.qml): the first answer
// streams in at once unless a stored conversation is shown; follow-up
// questions, suggested questions, retries and the query mode go through here.
// Every change of the conversation goes to `onThreadChanged`; the sheet stores
// nothing itself.
class ReaderQuerySheetViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by showReaderQuerySheet")

    Q_PROPERTY(QAbstractListModel *conversation READ conversation CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString chapterTitle READ chapterTitle CONSTANT)
    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor foreground READ foreground CONSTANT)
    Q_PROPERTY(bool isDark READ isDark CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY stateChanged)
    Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY stateChanged)
    Q_PROPERTY(bool hasKey READ hasKey NOTIFY stateChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY stateChanged)
    Q_PROPERTY(bool showSuggestions READ showSuggestions NOTIFY stateChanged)
    Q_PROPERTY(bool showInputBar READ showInputBar NOTIFY stateChanged)
    Q_PROPERTY(QString modeCode READ modeCode NOTIFY stateChanged)
    Q_PROPERTY(QString modeLabel READ modeLabel NOTIFY stateChanged)

public:
    struct Services
    {
        AiChatClient &client;
        SettingsController &settings;
        morvik::UiHost &ui;
        morvik::Clock &clock;
        // Opens the AI settings and resolves when they close.
        std::function<QCoro::Task<>()> openAiSettings;
    };

    ReaderQuerySheetViewModel(Services services, ReaderQueryInputs inputs, QObject *parent = nullptr);
    ~ReaderQuerySheetViewModel() override;

    QAbstractListModel *conversation() { return &m_conversation; }
    const QList<AiConversationEntry> &entries() const { return m_conversation.entries(); }
    QString text() const { return m_inputs.text; }
    QString chapterTitle() const { return m_inputs.chapterTitle; }
    QColor background() const { return m_inputs.background; }
    QColor foreground() const { return m_inputs.foreground; }
    bool isDark() const { return m_inputs.isDark; }
    bool loading() const { return m_loading; }
    QString errorText() const { return m_error.value_or(QString()); }
    QStringList suggestions() const { return m_suggestions; }
    bool hasKey() const;
    bool canSend() const;
    bool showSuggestions() const;
    bool showInputBar() const;
    QString modeCode() const;
    QString modeLabel() const;
    // The conversation as last handed to the host.
    const std::optional<AiThread> &thread() const { return m_thread; }
    bool searchRequested() const { return m_searchRequested; }

    // After the sheet's first frame: asks about the passage unless a stored
    // conversation is shown or no key is set.
    Q_INVOKABLE void begin();
    Q_INVOKABLE void sendFollowUp(const QString &question);
    // The "重试" of entry `index`.
    Q_INVOKABLE void retry(int index);
    Q_INVOKABLE void copyAnswer(int index);
    Q_INVOKABLE void chooseMode(const QString &code);
    // The no-key guide: the AI settings, then the first question once a key is there.
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void searchInBook();
    // The sheet is gone: the running answer is dropped and nothing more is stored.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void stateChanged();
    // The list should show its end: at once when the reader is near it, or
    // animated when forced.
    void scrollToBottom(bool force);
    void inputCleared();
    void closeRequested();

private:
    enum class Round { First, FollowUp };
    struct Persister;

    void executeFirstRound();
    void listen(std::unique_ptr<AiChatStream> stream, Round round);
    void onPiece(const QString &text);
    void onEnded(Round round, const QString &errorMessage);
    void landFirstExplanation(const QString &text, const std::optional<QString> &mode);
    void appendThreadMessage(AiRole role, const QString &text, bool complete, const std::optional<QString> &mode);
    void persistCurrentThread();
    void cancelStream();
    void refresh();
    QCoro::Task<> runSettings();

    Services m_services;
    ReaderQueryInputs m_inputs;
    AiConversationModel m_conversation;
    QString m_answerBuffer;
    std::optional<AiThread> m_thread;
    bool m_loading = false;
    std::optional<QString> m_error;
    QStringList m_suggestions;
    std::unique_ptr<AiChatStream> m_stream;
    bool m_conversationReady = false;
    bool m_closed = false;
    bool m_searchRequested = false;
    std::shared_ptr<Persister> m_persister;
};

// Opens the query sheet over the reader and resolves when it closes; a search
// asked for in the sheet runs after that.
QCoro::Task<> showReaderQuerySheet(morvik::UiHost &host, SettingsController &settings, ReaderQueryInputs inputs);
QCoro::Task<> showReaderQuerySheet(morvik::UiHost &host, SettingsController &settings, ReaderQueryInputs inputs,
                                   AiChatClient &client);

} // namespace wren
