#pragma once

#include "library_stage.h"

#include "../ai/scripted_chat_client.h"

#include "features/ai/ai_settings_sheet.h"
#include "features/ai/reader_query_sheet.h"
#include "features/quote/quote_share_sheet.h"
#include "features/settings/cloud/cloud_sync_ops.h"
#include "features/settings/screens/agent_access_view_model.h"
#include "features/settings/screens/mine_screen_view_model.h"
#include "features/settings/screens/settings_screen_view_model.h"

#include <memory>

namespace wren::testing {

// What the settings pages and the cloud screens reach outside: every call
// waits for `gate` first, then answers as a configured WebDAV drive would.
SettingsScreenOps heldSettingsOps(HeldGate &gate);
MineScreenOps heldMineOps(HeldGate &gate);
AgentAccessOps heldAgentOps(HeldGate &gate);
// Without a drive, or with the WebDAV drive configured.
CloudSyncOps heldCloudOps(HeldGate &gate);
CloudSyncOps heldConfiguredCloudOps(HeldGate &gate);
// A complete WebDAV credential.
morvik::CloudCredential webdavCredential();

// A screen of `Screen` on the library stage with its outside calls held by `gate`.
template<typename Screen, auto MakeOps>
struct WithHeldOps : OnLibrary<Screen>
{
    WithHeldOps() { this->screen->setOps(MakeOps(opsGate)); }

    HeldGate opsGate;
};

// The AI sheets and the quote card on the stage's settings: a scripted chat
// client whose connection test waits for `gate`, and the sheets' outside calls
// (the AI settings, a conversation's store, the card's rendering and its save
// dialog) waiting for it too.
struct AiStage : LibraryStage, private SaveFileDialog
{
    AiStage();

    ReaderQuerySheetViewModel::Services queryServices();
    QuoteShareViewModel::Services quoteServices();

    ScriptedChatClient client;
    HeldGate gate;
    wrenly::testing::FirstAwait firstAwait;

private:
    QCoro::Task<std::optional<QString>> chooseSavePath(QString title, QString suggestedName) override;
};

// A sheet's view model made as its show function makes it.
struct AiSettingsScene : AiStage
{
    void close() { screen.reset(); }
    std::unique_ptr<AiSettingsForm> screen = std::make_unique<AiSettingsForm>(*settings, client, ui);
};

struct QuerySheetScene : AiStage
{
    QuerySheetScene();
    void close() { screen.reset(); }
    std::unique_ptr<ReaderQuerySheetViewModel> screen;
};

struct QuoteShareScene : AiStage
{
    QuoteShareScene();
    void close() { screen.reset(); }
    std::unique_ptr<QuoteShareViewModel> screen;
};

} // namespace wren::testing
