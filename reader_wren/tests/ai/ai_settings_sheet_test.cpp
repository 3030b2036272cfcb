/*
 * Drives AiSettingsForm without a window, with a scripted chat client, a fake UI host and settings
 * whose keyring and preferences file the tests can read. The tests fill in the fields, trigger an
 * action and wait for the message or signal that reports its result. They hold the form to
 * trimming its input and to keeping the API key out of the preferences file, even when the keyring
 * fails.
 */
#include "test_registry.h"

#include "scripted_chat_client.h"

#include "features/ai/ai_settings_sheet.h"

#include "ui/host/fake_ui_host.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>

using namespace wren;
using namespace wren::testing;

class AiSettingsSheetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The client and the UI host are members that live through all tests, so their recorded calls
    // and messages are cleared here, while the settings are built anew.
    void init()
    {
        m_settings = std::make_unique<TestSettings>();
        m_client = ScriptedChatClient();
        m_ui.snackBars.clear();
    }

    void providerFieldsFoldOnlyForTheDefaults()
    {
        QVERIFY(!AiSettingsForm(m_settings->controller, m_client, m_ui).showAdvanced());
        AppSettings changed = m_settings->controller.state();
        changed.aiModel = QStringLiteral("deepseek-reasoner");
        QCoro::waitFor(m_settings->controller.updateSettings(changed));
        // A second form is built after the change because the first was a temporary. Any provider
        // value other than the default, here the model, has to open the section.
        QVERIFY(AiSettingsForm(m_settings->controller, m_client, m_ui).showAdvanced());
    }

    void testsTheConnectionWithTheTrimmedFields()
    {
        AiSettingsForm form(m_settings->controller, m_client, m_ui);
        form.setApiKey(QStringLiteral(" \u3000"));
        form.testConnection();
        QTRY_COMPARE(form.testMessage(), QStringLiteral("请先输入 API Key"));
        // A blank key is caught in the form itself, so the client sees no call.
        QVERIFY(!form.testSuccess() && m_client.tests.empty());

        form.setApiKey(QStringLiteral(" sk-1 "));
        form.setBaseUrl(QStringLiteral(" https://h/v1 "));
        form.setModel(QStringLiteral(" m "));
        struct Case
        {
            bool answer;
            std::optional<QString> error;
            QString message;
        };
        // Each expected message differs from the one before, so the polling can't succeed on a
        // text left over from the previous round. In the last case the client fails with an error,
        // whose text is passed on.
        for (const Case &c : {Case{true, std::nullopt, QStringLiteral("连接成功，模型响应正常！")},
                              Case{false, std::nullopt, QStringLiteral("连接失败，请检查 Key 或网络")},
                              Case{false, QStringLiteral("Base URL 格式不正确，无法解析"),
                                   QStringLiteral("连接异常：Base URL 格式不正确，无法解析")}}) {
            m_client.testAnswer = c.answer;
            m_client.testError = c.error;
            form.testConnection();
            QTRY_COMPARE(form.testMessage(), c.message);
            QCOMPARE(form.testSuccess(), c.answer && !c.error);
            QVERIFY(!form.testing());
        }
        QCOMPARE(m_client.tests.back().apiKey, QStringLiteral("sk-1"));
        QCOMPARE(m_client.tests.back().baseUrl, QStringLiteral("https://h/v1"));
        QCOMPARE(m_client.tests.back().model, QStringLiteral("m"));
    }

    void pastesOnlyText()
    {
        AiSettingsForm form(m_settings->controller, m_client, m_ui);
        QGuiApplication::clipboard()->setText(QStringLiteral("  sk-pasted  "));
        form.pasteKey();
        QCOMPARE(form.apiKey(), QStringLiteral("sk-pasted"));
        // A clipboard with nothing but blanks leaves the earlier key in place.
        QGuiApplication::clipboard()->setText(QStringLiteral("   "));
        form.pasteKey();
        QCOMPARE(form.apiKey(), QStringLiteral("sk-pasted"));
    }

    void savesTheKeyOnlyInTheKeyring()
    {
        AiSettingsForm form(m_settings->controller, m_client, m_ui);
        QSignalSpy saved(&form, &AiSettingsForm::saved);
        form.setApiKey(QStringLiteral("  sk-secret-42  "));
        form.save();
        QTRY_COMPARE(saved.size(), 1);
        QCOMPARE(m_settings->controller.state().aiApiKey, QStringLiteral("sk-secret-42"));
        QCOMPARE(m_settings->controller.state().aiBaseUrl, AppSettings::kDefaultAiBaseUrl);
        QCOMPARE(m_settings->credentials.values().value(SettingsRepository::kAiKeyEntry), QStringLiteral("sk-secret-42"));
        // Preferences are written with a delay. Without this flush the file could be older than
        // the save, and the search for the key would prove nothing.
        QVERIFY(m_settings->preferences.flushBlocking(2000));
        QFile stored(m_settings->dir.filePath(QStringLiteral("prefs.json")));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QVERIFY(!stored.readAll().contains("sk-secret-42"));
        QCOMPARE(m_ui.snackBars.last().text, QStringLiteral("AI 配置已保存"));
        QCOMPARE(m_ui.snackBars.last().duration, std::chrono::milliseconds(1000));
    }

    void aFailedSaveSaysSoAndStoresNothingInClear()
    {
        // With the keyring refusing to store, the form must report the failure, send no saved
        // signal and show no snack bar. The key must not fall back to the preferences file either.
        m_settings->credentials.setFailing(true);
        AiSettingsForm form(m_settings->controller, m_client, m_ui);
        QSignalSpy saved(&form, &AiSettingsForm::saved);
        form.setApiKey(QStringLiteral("sk-locked-7"));
        form.save();
        QTRY_VERIFY(form.testMessage().startsWith(QStringLiteral("保存失败：")));
        QVERIFY(!form.testSuccess() && !form.saving());
        QCOMPARE(saved.size(), 0);
        QVERIFY(m_ui.snackBars.isEmpty());
        QVERIFY(m_settings->preferences.flushBlocking(2000));
        QFile stored(m_settings->dir.filePath(QStringLiteral("prefs.json")));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QVERIFY(!stored.readAll().contains("sk-locked-7"));
    }

private:
    std::unique_ptr<TestSettings> m_settings;
    ScriptedChatClient m_client;
    morvik::FakeUiHost m_ui;
};

WRENLY_TEST(AiSettingsSheetTest)
#include "ai_settings_sheet_test.moc"
