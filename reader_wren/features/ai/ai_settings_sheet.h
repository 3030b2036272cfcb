#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace morvik {
class UiHost;
}

namespace wren {

class AiChatClient;
class SettingsController;

// The AI configuration form (AiSettingsSheet.qml): the key, and folded away
// the base URL and the model, read once when it opens; a connection test;
// "保存配置" stores the three trimmed values in one step. The key goes to the
// credential store with the settings, never into the preferences; a save that
// fails says so in the form and stores nothing in clear.
class AiSettingsForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by showAiSettingsSheet")

    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY changed)
    Q_PROPERTY(QString baseUrl READ baseUrl WRITE setBaseUrl NOTIFY changed)
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY changed)
    Q_PROPERTY(bool obscureKey READ obscureKey NOTIFY changed)
    Q_PROPERTY(bool showAdvanced READ showAdvanced NOTIFY changed)
    Q_PROPERTY(bool testing READ testing NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QString testMessage READ testMessage NOTIFY changed)
    Q_PROPERTY(bool testSuccess READ testSuccess NOTIFY changed)
    Q_PROPERTY(QString defaultBaseUrl READ defaultBaseUrl CONSTANT)
    Q_PROPERTY(QString defaultModel READ defaultModel CONSTANT)

public:
    AiSettingsForm(SettingsController &settings, AiChatClient &client, morvik::UiHost &ui, QObject *parent = nullptr);

    QString apiKey() const { return m_apiKey; }
    void setApiKey(const QString &value);
    QString baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const QString &value);
    QString model() const { return m_model; }
    void setModel(const QString &value);
    bool obscureKey() const { return m_obscureKey; }
    bool showAdvanced() const { return m_showAdvanced; }
    bool testing() const { return m_testing; }
    bool saving() const { return m_saving; }
    QString testMessage() const { return m_testMessage; }
    bool testSuccess() const { return m_testSuccess; }
    QString defaultBaseUrl() const;
    QString defaultModel() const;

    Q_INVOKABLE void toggleObscure();
    Q_INVOKABLE void toggleAdvanced();
    // The clipboard's text, trimmed, replaces the key unless it is blank.
    Q_INVOKABLE void pasteKey();
    Q_INVOKABLE void testConnection();
    Q_INVOKABLE void save();
    // The sheet closed: results arriving later are dropped.
    Q_INVOKABLE void close() { m_closed = true; }

Q_SIGNALS:
    void changed();
    // Saved: the sheet closes.
    void saved();

private:
    QCoro::Task<> runTest();
    QCoro::Task<> runSave();
    void setResult(const QString &message, bool success);

    SettingsController &m_settings;
    AiChatClient &m_client;
    morvik::UiHost &m_ui;
    QString m_apiKey;
    QString m_baseUrl;
    QString m_model;
    bool m_obscureKey = true;
    bool m_showAdvanced = false;
    bool m_testing = false;
    bool m_saving = false;
    QString m_testMessage;
    bool m_testSuccess = false;
    bool m_closed = false;
};

// Opens the form in the kit's modal frame; resolves when it closes, saved or not.
QCoro::Task<> showAiSettingsSheet(morvik::UiHost &host, SettingsController &settings);
QCoro::Task<> showAiSettingsSheet(morvik::UiHost &host, SettingsController &settings, AiChatClient &client);

} // namespace wren
