// A player's statistics of one mission, kept by every human and rated by the
// running game's mission score settings.
#pragma once
#include <cstdint>

struct MissionStats {
    int32_t eGameDifficulty;
    int32_t iMissionID;
    int32_t nSpotted;
    int32_t nShots;
    int32_t nKills;
    int32_t nHits;
    int32_t nGameLoads;
    int32_t nTime;  // logic ticks, 30 per second
    int32_t nTimesAlarmTriggered;
    int32_t nHealth;  // percent
};

// The active difficulty, installed by the mission score settings at open
// (the active player profile's); null restores the neutral one, which answers 0.
using MissionStats_DifficultyFn = int32_t (*)();
void MissionStats_InstallDifficultyFn(MissionStats_DifficultyFn fn);

// Difficulty and mission of the running game; every count 0.
void MissionScoreSettings_Init(MissionStats* stats);
