#pragma once

#include "screen_closing.h"

#include "features/ai/ai_chat_client.h"
#include "features/settings/services/settings_controller.h"
#include "features/settings/services/settings_repository.h"

#include "platform/memory_credential_store.h"
#include "platform/preferences.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <vector>

namespace wren::testing {

// A stream the test drives by hand.
class ScriptedStream final : public AiChatStream
{
    Q_OBJECT
public:
    void start() override { started = true; }
    void cancel() override { cancelled = true; }

    void say(const QString &text) { Q_EMIT piece(text); }
    void end(const QString &error = {}) { Q_EMIT ended(error); }

    bool started = false;
    bool cancelled = false;
};

// A chat client whose every call is recorded and answered by a stream the
// test drives; connection tests answer from a queue.
class ScriptedChatClient final : public AiChatClient
{
public:
    struct Call
    {
        QString apiKey;
        QString baseUrl;
        QList<AiChatMessage> conversation;
        QString model;
    };

    std::unique_ptr<AiChatStream> streamChat(QString apiKey, QString baseUrl, QList<AiChatMessage> conversation,
                                             QString model) override
    {
        calls.push_back({apiKey, baseUrl, conversation, model});
        auto stream = std::make_unique<ScriptedStream>();
        streams.push_back(stream.get());
        return stream;
    }

    QCoro::Task<bool> testConnection(QString apiKey, QString baseUrl, QString model) override
    {
        tests.push_back({apiKey, baseUrl, {}, model});
        if (hold) {
            co_await hold->pass();
        }
        if (testError) {
            throw std::runtime_error(testError->toStdString());
        }
        co_return testAnswer;
    }

    ScriptedStream &last() { return *streams.back(); }

    std::vector<Call> calls;
    std::vector<QPointer<ScriptedStream>> streams;
    std::vector<Call> tests;
    bool testAnswer = true;
    std::optional<QString> testError;
    // When set, a connection test answers once it lets go.
    wrenly::testing::HeldGate *hold = nullptr;
};

// Real settings over a temporary preferences file and an in-memory keyring.
struct TestSettings
{
    TestSettings()
        : preferences(dir.filePath(QStringLiteral("prefs.json")))
        , repository(preferences, credentials)
        , controller(repository)
    {
        QTRY_VERIFY(controller.isLoaded());
    }

    // A change nobody awaits (the sheet's mode picker) may still be saving:
    // its write resumes in the repository and the keyring, so it has to end
    // before they are destroyed, not in the preferences' own destructor.
    ~TestSettings() { preferences.flushBlocking(10000); }

    void setKey(const QString &key)
    {
        AppSettings settings = controller.state();
        settings.aiApiKey = key;
        QCoro::waitFor(controller.updateSettings(settings));
    }

    QTemporaryDir dir;
    morvik::Preferences preferences;
    morvik::MemoryCredentialStore credentials;
    SettingsRepository repository;
    SettingsController controller;
};

} // namespace wren::testing
