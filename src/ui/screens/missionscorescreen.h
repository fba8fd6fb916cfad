// Mission score screen: the table that compares a player's results in one
// mission with the requirements of the mission's ranks.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "presentation/rendercontext.h"

struct MissionStats;
struct QSprite;
struct Text;

constexpr int32_t MISSIONSCORESCREEN_COLUMNS = 3;
constexpr int32_t MISSIONSCORESCREEN_ROWS = 6;
constexpr int32_t MISSIONSCORESCREEN_ITEMS = 5;  // requirements of each rank
constexpr int32_t MISSIONSCORESCREEN_RANKS = 3;

// Flag bits of MissionScoreScreen_New: a set bit switches the feature off,
// except USE_RECT, which takes the rectangle given.
constexpr int32_t MISSIONSCORESCREEN_FLAG_NO_CONTEXT = 1;
constexpr int32_t MISSIONSCORESCREEN_FLAG_NO_BOX = 2;
constexpr int32_t MISSIONSCORESCREEN_FLAG_USE_RECT = 4;
constexpr int32_t MISSIONSCORESCREEN_FLAG_NO_TITLE = 8;

struct MissionScoreScreen {
    QTask tQTask;
    QSprite* ptTitleFont;
    QSprite* ptTableFont;
    RenderContext tRenderContext;
    int32_t isDrawTitle;
    int32_t isOwnRenderContext;
    int32_t isDrawBox;
    int32_t anLineX[2], anLineY[2], anLineWidth[2];  // under the header and the accuracy rows
    float fX, fY;                                    // centre, or the given top-left
    float fLeft, fTop, fExtentWidth, fExtentHeight;  // what was laid out
    float fWidth, fHeight;
    Text* ptTitle;
    Text* aaptTable[MISSIONSCORESCREEN_COLUMNS][MISSIONSCORESCREEN_ROWS];
};

// What the table needs of the running game's rank rules and the active
// profile's stored results, which live above the user interface: the game
// installs it when it opens. Settings stay opaque here. Until installed the
// neutral entries answer: unranked, every requirement off, nothing stored.
using MissionScore_StatsFn = void (*)(const MissionStats* stats, void* user);
struct MissionScoreLink {
    // Rank -1..2; met receives per item whether the rank above is met.
    int32_t (*pfGetRank)(const void* settings, const MissionStats* stats, int32_t* met);
    const char* (*pfGetRankDesc)(int32_t rank, int32_t difficulty);
    // Rank 0..2, item 0..4 (time, spotted, loads, health, accuracy); negative: off.
    float (*pfGetRequirement)(const void* settings, int32_t rank, int32_t item);
    // Each stored result of the active profile.
    void (*pfEnumerateStoredStats)(MissionScore_StatsFn fn, void* user);
    // The stored statistics and settings of a mission; 0 when none are kept.
    int32_t (*pfGetStoredStats)(int32_t missionID, const MissionStats** stats, const void** settings);
};
// Null restores the neutral link. The table is kept, not copied.
void MissionScoreScreen_InstallLink(const MissionScoreLink* link);
const MissionScoreLink* MissionScoreScreen_GetLink();

void MissionScoreScreen_Open();
void MissionScoreScreen_Close();

QTaskType MissionScoreScreen_GetQTaskType();
// Null when the statistics or the settings are missing. The rectangle is used
// only with MISSIONSCORESCREEN_FLAG_USE_RECT.
QTask* MissionScoreScreen_New(QTask* parent, const MissionStats* statistics, const void* settings, int32_t flags,
                              int32_t x, int32_t y, int32_t width, int32_t height, const char* titleFont,
                              const char* tableFont);
// Laid-out width and height, and left and top; nothing written for a task
// that is not a score screen.
void MissionScoreScreen_GetSize(QTask* screen, float* width, float* height);
void MissionScoreScreen_GetPos(QTask* screen, float* x, float* y);
