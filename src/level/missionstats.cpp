/*
 * Resets a player's mission statistics, filling in the difficulty from the installed callback (0
 * when none is installed) and the running game's mission id.
 */
#include "level/missionstats.h"

#include "level/gamestate.h"

namespace {

int32_t NoDifficulty() { return 0; }

MissionStats_DifficultyFn MissionStats_pfDifficulty = NoDifficulty;

}  // namespace

void MissionStats_InstallDifficultyFn(MissionStats_DifficultyFn fn) {
    MissionStats_pfDifficulty = fn ? fn : NoDifficulty;
}

void MissionScoreSettings_Init(MissionStats* stats) {
    if (!stats) return;
    *stats = MissionStats{};
    stats->eGameDifficulty = MissionStats_pfDifficulty();
    stats->iMissionID = GameState_GetGameMission();
}
