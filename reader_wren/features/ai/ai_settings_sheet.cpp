/*
 * Backs the AI settings sheet: it edits copies of the stored key, address and model, and tests or
 * saves them on request. Both run as detached coroutines that may outlast the sheet, so after
 * waiting they check that the form still exists before touching it. A flag for each keeps a second
 * run from starting beside the first. The function that shows the sheet owns the form and closes
 * it once the view is done.
 */
#include "ai_settings_sheet.h"

#include "ai_service.h"

#include "features/settings/services/settings_controller.h"
#include "ui/host/ui_host.h"
#include "utils/detached_task.h"
#include "utils/text_cut.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace wren {

namespace {
const QString kAiSettingsSheetTag = QStringLiteral("AiSettingsSheet");
}

AiSettingsForm::AiSettingsForm(SettingsController &settings, AiChatClient &client, morvik::UiHost &ui, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_client(client)
    , m_ui(ui)
{
    const AppSettings &state = settings.state();
    m_apiKey = state.aiApiKey;
    m_baseUrl = state.aiBaseUrl;
    m_model = state.aiModel;
    // One value that differs from its default is enough to open the advanced part, so a custom
    // setting is visible at once.
    m_showAdvanced = state.aiBaseUrl != AppSettings::kDefaultAiBaseUrl || state.aiModel != AppSettings::kDefaultAiModel;
}

void AiSettingsForm::setApiKey(const QString &value)
{
    // An unchanged value emits nothing, so a view that writes back what it has just read causes no
    // further update.
    if (value != m_apiKey) {
        m_apiKey = value;
        Q_EMIT changed();
    }
}

void AiSettingsForm::setBaseUrl(const QString &value)
{
    if (value != m_baseUrl) {
        m_baseUrl = value;
        Q_EMIT changed();
    }
}

void AiSettingsForm::setModel(const QString &value)
{
    if (value != m_model) {
        m_model = value;
        Q_EMIT changed();
    }
}

QString AiSettingsForm::defaultBaseUrl() const
{
    return AppSettings::kDefaultAiBaseUrl;
}

QString AiSettingsForm::defaultModel() const
{
    return AppSettings::kDefaultAiModel;
}

void AiSettingsForm::toggleObscure()
{
    m_obscureKey = !m_obscureKey;
    Q_EMIT changed();
}

void AiSettingsForm::toggleAdvanced()
{
    m_showAdvanced = !m_showAdvanced;
    Q_EMIT changed();
}

void AiSettingsForm::pasteKey()
{
    const QString pasted = morvik::trimUnicode(QGuiApplication::clipboard()->text());
    // A blank clipboard leaves the key already entered as it is.
    if (!pasted.isEmpty()) {
        setApiKey(pasted);
    }
}

void AiSettingsForm::setResult(const QString &message, bool success)
{
    m_testMessage = message;
    m_testSuccess = success;
    Q_EMIT changed();
}

void AiSettingsForm::testConnection()
{
    // runTest() sets the flag before it first waits, so a second call finds it set.
    if (m_testing) {
        return;
    }
    morvik::runDetached(runTest(), kAiSettingsSheetTag);
}

QCoro::Task<> AiSettingsForm::runTest()
{
    QPointer<AiSettingsForm> self(this);
    const QString key = morvik::trimUnicode(m_apiKey);
    if (key.isEmpty()) {
        setResult(QStringLiteral("请先输入 API Key"), false);
        co_return;
    }
    m_testing = true;
    m_testMessage.clear();
    Q_EMIT changed();
    QString message;
    bool success = false;
    try {
        // Trimmed in the same way as in runSave(), so the test tries the values that would be
        // stored.
        success = co_await m_client.testConnection(key, morvik::trimUnicode(m_baseUrl), morvik::trimUnicode(m_model));
        message = success ? QStringLiteral("连接成功，模型响应正常！") : QStringLiteral("连接失败，请检查 Key 或网络");
    } catch (const std::exception &error) {
        // Reached, for example, when AiService cannot parse the base URL.
        message = QStringLiteral("连接异常：") + QString::fromUtf8(error.what());
    }
    // The pointer is tested first, because m_closed cannot be read from a deleted form. A closed
    // form has nobody left to show the result to.
    if (!self || m_closed) {
        co_return;
    }
    m_testing = false;
    setResult(message, success);
}

void AiSettingsForm::save()
{
    if (m_saving) {
        return;
    }
    morvik::runDetached(runSave(), kAiSettingsSheetTag);
}

QCoro::Task<> AiSettingsForm::runSave()
{
    QPointer<AiSettingsForm> self(this);
    m_saving = true;
    Q_EMIT changed();
    std::optional<QString> failure;
    try {
        co_await m_settings.setAiConfig(morvik::trimUnicode(m_apiKey), morvik::trimUnicode(m_baseUrl),
                                        morvik::trimUnicode(m_model));
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self) {
        co_return;
    }
    // Cleared on success and failure alike, so that saving can be tried again.
    m_saving = false;
    if (failure) {
        setResult(QStringLiteral("保存失败：") + *failure, false);
        co_return;
    }
    Q_EMIT changed();
    // A save that finishes after the sheet has closed still counts, but is not announced.
    if (!m_closed) {
        Q_EMIT saved();
        morvik::SnackBar message;
        message.text = QStringLiteral("AI 配置已保存");
        message.duration = std::chrono::seconds(1);
        m_ui.showSnackBar(message);
    }
}

// The host, settings and client are held by reference and must outlive the task.
QCoro::Task<> showAiSettingsSheet(morvik::UiHost &host, SettingsController &settings, AiChatClient &client)
{
    auto form = std::make_unique<AiSettingsForm>(settings, client, host);
    morvik::UiView view;
    view.source = QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Ai/features/ai/AiSettingsSheet.qml"));
    // Passed as a plain QObject pointer, so the variant has a type QML knows without registering
    // the form's class.
    view.properties = {{QStringLiteral("form"), QVariant::fromValue(static_cast<QObject *>(form.get()))}};
    co_await host.present(std::move(view));
    form->close();
    // A running save or test still holds the form; it is deleted once they
    // are done or on the next turn of the event loop, after the sheet's view.
    form.release()->deleteLater();
}

QCoro::Task<> showAiSettingsSheet(morvik::UiHost &host, SettingsController &settings)
{
    return showAiSettingsSheet(host, settings, AiService::instance());
}

} // namespace wren
