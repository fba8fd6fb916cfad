/*
 * Lets a level carry a settings task holding score requirements for each rank and item, and rates
 * a player's mission statistics against them. Open builds the editor labels, registers the task
 * type with a parameter list over all fifteen requirements, and installs the difficulty lookup
 * into the mission statistics; Close undoes all three. Get finds the settings task under the level
 * task, GetRank picks the highest rank passed, and UpdateMissionStats uses both to decide whether
 * new statistics replace the ones stored in the profile.
 */
#include "game/missionscoresettings.h"

#include <cstddef>
#include <cstdio>

#include "game/config.h"
#include "level/level.h"
#include "level/parameterlist.h"

char MissionScoreSettings_azItemRequirementDesc[MISSIONSCORESETTINGS_NUM_RANKS][MISSIONSCORESETTINGS_NUM_ITEMS]
                                              [MISSIONSCORESETTINGS_LABEL_SIZE];

const char* const MissionScoreSettings_azRank[MISSIONSCORESETTINGS_NUM_RANK_DESCS] = {
    "Unranked", "Rank1", "Rank2", "Rank3", "Rank4", "Rank5", "Rank6", "Rank7", "Rank8", "Rank9",
};

namespace {

constexpr const char* kItemText[MISSIONSCORESETTINGS_NUM_ITEMS] = {
    "Time Required (secs)", "Times Spotted Limit", "Number of Loads Allowed", "Health Required (%)",
    "Accuracy Required (%)",
};
constexpr const char* kRankName[MISSIONSCORESETTINGS_NUM_RANKS] = {"Bodyguard", "Secret Agent", "VAQ Operative"};
constexpr uint8_t MISSIONSCORESETTINGS_PARAMETER_FLAGS = 7;

struct MissionScoreSettingsModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};

// Shared by Open, Close, Get and the list handler. Close resets it to undefined and null, so Get
// returns null until Open runs again.
MissionScoreSettingsModule MissionScoreSettings_t;

void* Create(QTask* task, void*) {
    auto* s = reinterpret_cast<MissionScoreSettings*>(task);
    for (float& r : s->afRequirement) r = 0.0f;
    return nullptr;
}

void* GetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = MissionScoreSettings_t.ptParameterList;
    return nullptr;
}

// Truncation toward zero, as every real-to-integer conversion of the game;
// requirements outside the integer range saturate instead of overflowing.
int64_t Whole(float requirement) {
    // A NaN compares unequal to itself and reads as 0. The bounds sit inside the int64 range, so
    // the cast below is always defined. Example: 120.9 gives 120 and -0.5 gives 0.
    if (!(requirement == requirement)) return 0;
    if (requirement >= 9.0e18f) return INT64_MAX;
    if (requirement <= -9.0e18f) return INT64_MIN;
    return static_cast<int64_t>(requirement);
}

bool Passes(int32_t item, float requirement, const MissionStats* s) {
    const int64_t r = Whole(requirement);
    switch (item) {
        case MISSIONSCORESETTINGS_ITEM_TIME:
            // Integer division of the time: requirement 120.9 with nTime 3629 gives 120 >= 120, a
            // pass; nTime 3630 gives 121, a fail.
            return r >= s->nTime / 30;
        case MISSIONSCORESETTINGS_ITEM_SPOTTED:
            return r >= s->nSpotted;
        case MISSIONSCORESETTINGS_ITEM_HEALTH:
            return r <= s->nHealth;
        case MISSIONSCORESETTINGS_ITEM_ACCURACY: {
            // Taking no shots counts as a pass, which also keeps the division below from dividing
            // by zero. Otherwise 7 hits of 9 shots give 700 / 9 = 77, so a requirement of 78
            // fails.
            if (s->nShots == 0) return true;
            // Unsigned, as the counts are kept: hits x 100 over shots.
            const uint32_t accuracy =
                static_cast<uint32_t>(s->nHits) * 100u / static_cast<uint32_t>(s->nShots);
            return r <= static_cast<int64_t>(accuracy);
        }
        default:
            return false;
    }
}

// The loads allowed are kept and edited but have no test: such an item
// neither passes nor fails.
bool IsRated(int32_t item) { return item != MISSIONSCORESETTINGS_ITEM_LOADS; }

}  // namespace

void MissionScoreSettings_Open() {
    MissionScoreSettingsModule& t = MissionScoreSettings_t;
    // The labels must be filled before the parameter list below is built, because each parameter
    // gets a pointer into this global array.
    for (int32_t r = 0; r < MISSIONSCORESETTINGS_NUM_RANKS; ++r)
        for (int32_t i = 0; i < MISSIONSCORESETTINGS_NUM_ITEMS; ++i)
            std::snprintf(MissionScoreSettings_azItemRequirementDesc[r][i], MISSIONSCORESETTINGS_LABEL_SIZE,
                          "%s (%s)", kItemText[i], kRankName[r]);
    t.eType = QTask_NewQTaskType("MissionScoreSettings", sizeof(MissionScoreSettings), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t.eType, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(t.eType, QTASK_EVENT_DELETE, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerFn(t.eType, ParameterList_GetUpdateInternalDataQTaskEvent(), QTask_NullHandler);
    QTask_LinkQTaskEventHandlerFn(t.eType, ParameterList_GetGetParameterListQTaskEvent(), GetList);
    Level_SetQTaskTypeSaved(t.eType);
    // Close clears this first, so the statistics module stops calling into the configuration once
    // this module is closed.
    MissionStats_InstallDifficultyFn(Config_GetActiveDifficultyLevel);
    // Item by item, and within an item rank by rank.
    t.ptParameterList = ParameterList_New(MISSIONSCORESETTINGS_NUM_REQUIREMENTS);
    for (int32_t i = 0; i < MISSIONSCORESETTINGS_NUM_ITEMS; ++i)
        for (int32_t r = 0; r < MISSIONSCORESETTINGS_NUM_RANKS; ++r) {
            // Storage is rank-major while parameters are added item-major. Item 1 at rank 2 is
            // slot 2 x 5 + 1 = 11, at byte offsetof(afRequirement) + 44.
            const int32_t at = r * MISSIONSCORESETTINGS_NUM_ITEMS + i;
            t.ptParameterList = ParameterList_AddParameter(
                t.ptParameterList,
                static_cast<int32_t>(offsetof(MissionScoreSettings, afRequirement) + sizeof(float) * at),
                Level_GetParameterTypeReal32(), MissionScoreSettings_azItemRequirementDesc[r][i],
                MISSIONSCORESETTINGS_PARAMETER_FLAGS, nullptr);
        }
}

void MissionScoreSettings_Close() {
    MissionScoreSettingsModule& t = MissionScoreSettings_t;
    MissionStats_InstallDifficultyFn(nullptr);
    // These guards mean that a Close with no Open before it, or a second Close, deletes nothing.
    if (t.ptParameterList) ParameterList_Delete(t.ptParameterList);
    t.ptParameterList = nullptr;
    if (t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(t.eType);
    t.eType = QTASK_TYPE_UNDEFINED;
}

QTaskType MissionScoreSettings_GetQTaskType() { return MissionScoreSettings_t.eType; }

MissionScoreSettings* MissionScoreSettings_Get() {
    QTask* level = Level_GetLevelQTask();
    if (!level || MissionScoreSettings_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return reinterpret_cast<MissionScoreSettings*>(QTask_GetFirstChildOfType(level, MissionScoreSettings_t.eType));
}

int32_t MissionScoreSettings_GetRank(const MissionScoreSettings* settings, const MissionStats* stats,
                                     int32_t* flags) {
    // With zero time no result is rated: the rank is -1 and every flag is 0.
    if (!settings || !stats || stats->nTime == 0) {
        if (flags)
            for (int32_t i = 0; i < MISSIONSCORESETTINGS_NUM_ITEMS; ++i) flags[i] = 0;
        return -1;
    }
    if (flags)
        for (int32_t i = 0; i < MISSIONSCORESETTINGS_NUM_ITEMS; ++i) flags[i] = 1;
    // Tries the highest rank first, so the first rank with no failed item is the best one reached.
    // flags starts at all 1 and, after each failing rank, takes that rank's results, with skipped
    // items as 0. So it stays all 1 when rank 2 passes at once. Otherwise it holds the rank just
    // above the one returned, or rank 0 when -1 is returned.
    for (int32_t r = MISSIONSCORESETTINGS_NUM_RANKS - 1; r >= 0; --r) {
        bool isFailed = false;
        int32_t work[MISSIONSCORESETTINGS_NUM_ITEMS] = {};
        for (int32_t i = 0; i < MISSIONSCORESETTINGS_NUM_ITEMS; ++i) {
            // Rank 0's requirement switches the item off at every rank.
            if (settings->afRequirement[i] < 0.0f || !IsRated(i)) continue;
            if (Passes(i, settings->afRequirement[r * MISSIONSCORESETTINGS_NUM_ITEMS + i], stats))
                work[i] = 1;
            else
                isFailed = true;
        }
        if (!isFailed) return r;
        if (flags)
            for (int32_t i = 0; i < MISSIONSCORESETTINGS_NUM_ITEMS; ++i) flags[i] = work[i];
    }
    return -1;
}

const char* MissionScoreSettings_GetRankDesc(int32_t rank, int32_t difficulty) {
    if (rank < 0) return MissionScoreSettings_azRank[0];
    // The unranked entry sits at 0, then three entries per difficulty: rank 1 at difficulty 2
    // gives 1 + 6 + 1 = 8, "Rank8". The sum is done in 64 bits so it cannot overflow.
    const int64_t at = static_cast<int64_t>(rank) + 3 * static_cast<int64_t>(difficulty) + 1;
    // Ranks and difficulties come from profiles on disk: outside the table is unranked.
    if (at < 0 || at >= MISSIONSCORESETTINGS_NUM_RANK_DESCS) return MissionScoreSettings_azRank[0];
    return MissionScoreSettings_azRank[at];
}

void MissionScoreSettings_UpdateMissionStats(MissionStats* stats) {
    if (!stats) return;
    const MissionScoreSettings* settings = MissionScoreSettings_Get();
    if (!settings) return;
    // With no stored entry, the statistics are stored whatever their difficulty, time or rank.
    if (const MissionStatsEntry* stored = Config_GetMissionStats(stats->iMissionID)) {
        if (static_cast<uint32_t>(stats->eGameDifficulty) < static_cast<uint32_t>(stored->tStats.eGameDifficulty))
            return;
        if (stats->nTime == 0) return;
        // An equal rank replaces the stored result. Stored statistics with zero time rate -1, so
        // any rated result beats them.
        if (MissionScoreSettings_GetRank(settings, stats, nullptr) <
            MissionScoreSettings_GetRank(settings, &stored->tStats, nullptr))
            return;
    }
    Config_UpdateMissionStats(stats, settings);
}
