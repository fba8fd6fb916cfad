// Mission score settings and ranks: the requirements a level sets for each of
// three ranks, the rating of a player's statistics against them, and the best
// result per mission kept in the player profile.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "level/missionstats.h"

constexpr int32_t MISSIONSCORESETTINGS_NUM_RANKS = 3;
constexpr int32_t MISSIONSCORESETTINGS_NUM_ITEMS = 5;
constexpr int32_t MISSIONSCORESETTINGS_NUM_REQUIREMENTS = MISSIONSCORESETTINGS_NUM_RANKS * MISSIONSCORESETTINGS_NUM_ITEMS;
constexpr int32_t MISSIONSCORESETTINGS_LABEL_SIZE = 100;
constexpr int32_t MISSIONSCORESETTINGS_NUM_RANK_DESCS = 10;

// Items of each rank.
constexpr int32_t MISSIONSCORESETTINGS_ITEM_TIME = 0;
constexpr int32_t MISSIONSCORESETTINGS_ITEM_SPOTTED = 1;
constexpr int32_t MISSIONSCORESETTINGS_ITEM_LOADS = 2;
constexpr int32_t MISSIONSCORESETTINGS_ITEM_HEALTH = 3;
constexpr int32_t MISSIONSCORESETTINGS_ITEM_ACCURACY = 4;

// The level's requirements of the three ranks, rank-major: rank r, item i at r x 5 + i.
struct MissionScoreSettings {
    QTask tQTask;
    float afRequirement[MISSIONSCORESETTINGS_NUM_REQUIREMENTS];
};

// Editor labels: item text, " (", rank name, ")"; filled by the open function.
extern char MissionScoreSettings_azItemRequirementDesc[MISSIONSCORESETTINGS_NUM_RANKS][MISSIONSCORESETTINGS_NUM_ITEMS]
                                                     [MISSIONSCORESETTINGS_LABEL_SIZE];
extern const char* const MissionScoreSettings_azRank[MISSIONSCORESETTINGS_NUM_RANK_DESCS];

void MissionScoreSettings_Open();
void MissionScoreSettings_Close();

QTaskType MissionScoreSettings_GetQTaskType();
// The first settings task under the level task, or null.
MissionScoreSettings* MissionScoreSettings_Get();
// The highest rank (0..2) whose tests all pass, else -1. When flags is given it
// receives, per item, whether the item passed at the rank returned (or at rank 0
// when none is reached).
int32_t MissionScoreSettings_GetRank(const MissionScoreSettings* settings, const MissionStats* stats,
                                     int32_t* flags);
// "Unranked" for a negative rank, else the rank's text at that difficulty
// ("Unranked" as well outside the table).
const char* MissionScoreSettings_GetRankDesc(int32_t rank, int32_t difficulty);
// Stores the statistics in the active profile when they beat the stored ones.
void MissionScoreSettings_UpdateMissionStats(MissionStats* stats);
