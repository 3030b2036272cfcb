#include "settings_stage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace wren::testing {

namespace {

// The value is taken by copy, so it lives in the coroutine frame while the task is suspended. The
// lambdas below only call this helper and are not coroutines themselves, so a pending task depends
// on the gate pointer but not on the lambda that started it.
template<typename T>
QCoro::Task<T> passThen(HeldGate *gate, T value)
{
    co_await gate->pass();
    co_return value;
}

QCoro::Task<> pass(HeldGate *gate)
{
    co_await gate->pass();
}

} // namespace

morvik::CloudCredential webdavCredential()
{
    return morvik::CloudCredential(QStringLiteral("webdav"), morvik::OrderedJson{{"serverUrl", "https://dav.example.com/dav/"},
                                                                                 {"username", "alice@example.com"},
                                                                                 {"password", "secret"}});
}

SettingsScreenOps heldSettingsOps(HeldGate &gate)
{
    HeldGate *held = &gate;
    SettingsScreenOps ops;
    ops.loadAutoSync = [held] { return passThen(held, true); };
    ops.saveAutoSync = [held](bool) { return pass(held); };
    ops.loadBookFileBackup = [held] { return passThen(held, false); };
    ops.saveBookFileBackup = [held](bool) { return pass(held); };
    ops.sweepBookFiles = [held] { return pass(held); };
    ops.exportAllNotes = [held] { return passThen(held, QStringLiteral("已导出")); };
    ops.showAiSettings = [held] { return pass(held); };
    return ops;
}

MineScreenOps heldMineOps(HeldGate &gate)
{
    HeldGate *held = &gate;
    MineScreenOps ops;
    ops.loadStats = [held] { return passThen(held, MineStats()); };
    ops.version = [] { return QStringLiteral("0.3.7"); };
    return ops;
}

AgentAccessOps heldAgentOps(HeldGate &gate)
{
    HeldGate *held = &gate;
    AgentAccessOps ops;
    ops.currentCredential = [held] { return passThen(held, std::optional<morvik::CloudCredential>(webdavCredential())); };
    ops.lastSyncAt = [] { return std::optional<QDateTime>(); };
    ops.pushSnapshot = [held] { return passThen(held, true); };
    ops.copyText = [](const QString &) {};
    return ops;
}

CloudSyncOps heldCloudOps(HeldGate &gate)
{
    HeldGate *held = &gate;
    CloudSyncOps ops;
    ops.currentCredential = [held] { return passThen(held, std::optional<morvik::CloudCredential>()); };
    ops.saveCredential = [held](morvik::CloudCredential) { return passThen(held, true); };
    ops.clearCredential = [held] { return pass(held); };
    ops.hasSession = [] { return false; };
    // Both arguments go unused, so the suspended task keeps no reference to the adapter.
    ops.testConnection = [held](const morvik::CloudProviderAdapter &, morvik::CloudCredential) {
        return passThen(held, morvik::CloudTestResult{true, QStringLiteral("连接成功")});
    };
    ops.openUrl = [](const QString &, const QString &) {};
    return ops;
}

CloudSyncOps heldConfiguredCloudOps(HeldGate &gate)
{
    HeldGate *held = &gate;
    // Starts from the unconfigured set and replaces only the credential lookup, so hasSession
    // still answers false here.
    CloudSyncOps ops = heldCloudOps(gate);
    ops.currentCredential = [held] { return passThen(held, std::optional<morvik::CloudCredential>(webdavCredential())); };
    return ops;
}

AiStage::AiStage()
{
    client.hold = &gate;
    QDeadlineTimer loading(10'000);
    // Settings load through the event loop, so it is pumped in slices of up to 20 ms until they
    // are loaded or 10 seconds have passed.
    while (!settings->isLoaded() && !loading.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Copies the whole state after the wait, so the update changes the key and carries the other
    // settings along unchanged.
    AppSettings withKey = settings->state();
    withKey.aiApiKey = QStringLiteral("sk-test");
    QCoro::waitFor(settings->updateSettings(withKey));
}

ReaderQuerySheetViewModel::Services AiStage::queryServices()
{
    HeldGate *held = &gate;
    return ReaderQuerySheetViewModel::Services{client, *settings, ui, sandbox.clock, [held] { return pass(held); }};
}

QuoteShareViewModel::Services AiStage::quoteServices()
{
    HeldGate *held = &gate;
    QuoteShareViewModel::Services services{ui, sandbox.clock};
    // The stage itself answers the save dialog through chooseSavePath, so it must outlive these
    // services.
    services.saveDialog = this;
    services.renderCard = [held](QPointer<QQuickItem>) { return passThen(held, QByteArray("png")); };
    services.recordShare = [held](QString) { return pass(held); };
    return services;
}

QCoro::Task<std::optional<QString>> AiStage::chooseSavePath(QString, QString suggestedName)
{
    // Does not await the gate: the path is ready as soon as the task runs.
    co_return sandbox.sourcePath(suggestedName);
}

QuerySheetScene::QuerySheetScene()
{
    ReaderQueryInputs inputs;
    inputs.text = QStringLiteral("人生如逆旅");
    HeldGate *held = &gate;
    inputs.onThreadChanged = [held](AiThread) { return pass(held); };
    // The base constructor has already finished its settings update, so the view model is created
    // with the key in place.
    screen = std::make_unique<ReaderQuerySheetViewModel>(queryServices(), std::move(inputs));
}

QuoteShareScene::QuoteShareScene()
{
    QuoteShareInputs inputs;
    inputs.quote = QStringLiteral("人生如逆旅");
    inputs.bookTitle = QStringLiteral("东坡词");
    screen = std::make_unique<QuoteShareViewModel>(quoteServices(), std::move(inputs));
}

} // namespace wren::testing
