#pragma once

namespace wren {

class ShotStage;

// The screenshots of the notebooks, the statistics and the reading trail, on
// demo marks, 200 days of reading sessions and today's activities added to
// the demo library once per run.
void stageBookNotebookShot(ShotStage &stage);
void stageNotebookTimelineShot(ShotStage &stage);
void stageReadingStatsShot(ShotStage &stage);
void stageTrailBannerShot(ShotStage &stage);

} // namespace wren
