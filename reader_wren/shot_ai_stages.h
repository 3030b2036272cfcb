#pragma once

namespace wren {

class ShotStage;

// The screenshots of the AI explanation and quote card sheets.
void stageAiSettingsShot(ShotStage &stage);
// The query sheet with an answer streamed from a loopback endpoint.
void stageAiQueryShot(ShotStage &stage);
// The quote share sheet with the default card; with `templatePanel` the
// panel is open on a drafted ink-on-black card.
void stageQuoteShareShot(ShotStage &stage, bool templatePanel);

} // namespace wren
