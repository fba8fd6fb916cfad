// Hints screen: the block of level tips (a heading and up to three tips from
// the localised texts) the loading screen shows while a level loads.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct QSprite;
struct Text;

constexpr int32_t HINTSSCREEN_TIPS = 3;

struct HintsScreen {
    QTask tQTask;
    Text* ptHeading;
    Text* aptTip[HINTSSCREEN_TIPS];  // null for a tip the level lacks
    QSprite* ptFont;
    float fX, fY, fWidth, fHeight;
};

void HintsScreen_Open();
void HintsScreen_Close();

QTaskType HintsScreen_GetQTaskType();
// Null when the font cannot be loaded or the mission has no tip heading.
QTask* HintsScreen_New(QTask* parent, float x, float y, int32_t missionID, const char* font);
// The live hints screen (the newest made), or null.
QTask* HintsScreen_GetQTask();
// 1 and the two values; 0 and nothing written without a hints screen.
int32_t HintsScreen_GetSize(float* width, float* height);
int32_t HintsScreen_GetPos(float* x, float* y);
void HintsScreen_SetPos(float x, float y);
