// Mission score screen and menu stats screen.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct MissionStats;
struct QSprite;

void MissionScoreScreen_Open();
void MissionScoreScreen_Close();

QTask* MissionScoreScreen_New(QTask* parent, MissionStats* statistics, void* settings, int32_t flags, int32_t zero0,
                              int32_t zero1, int32_t zero2, int32_t zero3, QSprite* font, QSprite* smallFont);
