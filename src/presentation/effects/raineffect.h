// Rain effects: a level object holding the weather's settings (rain or snow,
// colour, alpha, density, trace distances) and the condition that switches
// it; on a system that draws it owns the render layer's rain particles. A
// dedicated server keeps the settings and compiles the condition only.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "level/levelexpression.h"

struct GameTextureItem;

struct RainEffect {
    QTask tQTask;
    QTask* ptRain;  // null on a system that does not draw
    uint8_t isRainBuilt;  // the "Is Rain" the particles were made with
    uint8_t isRain;  // "Is Rain": rain 1, snow 0
    float vTraceStart;  // "Traceline start", metres
    float vTraceEnd;  // "Traceline end", metres
    float vAlpha;  // "Rain Alpha"
    Real32x3 tColor;  // "Rain Colour"
    int32_t nDensity;  // "Density"
    LevelExpression tIsActive;  // "Is Active"
};

inline RainEffect* RainEffect_Get(QTask* task) { return reinterpret_cast<RainEffect*>(task); }

void RainEffect_Open();
void RainEffect_Close();
QTaskType RainEffect_GetQTaskType();
GameTextureItem* RainEffect_GetRainTexture();
GameTextureItem* RainEffect_GetSnowTexture();
