// Mission score settings and ranks.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

constexpr int32_t MISSIONSCORESETTINGS_NUM_RANKS = 3;
constexpr int32_t MISSIONSCORESETTINGS_NUM_ITEMS = 5;
constexpr int32_t MISSIONSCORESETTINGS_NUM_REQUIREMENTS = MISSIONSCORESETTINGS_NUM_RANKS * MISSIONSCORESETTINGS_NUM_ITEMS;

// A player's statistics of one mission.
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

// The level's requirements of the three ranks, rank-major: rank r, item i at r x 5 + i.
struct MissionScoreSettings {
    QTask tQTask;
    float afRequirement[MISSIONSCORESETTINGS_NUM_REQUIREMENTS];
};

void MissionScoreSettings_Open();
void MissionScoreSettings_Close();

// Stores the statistics in the active profile when they beat the stored ones.
void MissionScoreSettings_UpdateMissionStats(MissionStats* stats);
