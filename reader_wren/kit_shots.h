#pragma once

namespace wren {

class ShotStage;

// The account kit's screens as the screenshots show them, with real-shaped
// content: an offer with a long changelog, announcements with benefits, a
// reader signed in on the shots' maker server.
void stageLoginPage(ShotStage &stage);
void stagePasswordReset(ShotStage &stage);
void stageUpdatePrompt(ShotStage &stage);
void stageChangelog(ShotStage &stage);
void stageCampaignSheet(ShotStage &stage);
void stageCampaignCenter(ShotStage &stage);
void stageFeedback(ShotStage &stage);
void stageAccount(ShotStage &stage);
void stageAccountDetails(ShotStage &stage);
void stageAbout(ShotStage &stage);

} // namespace wren
