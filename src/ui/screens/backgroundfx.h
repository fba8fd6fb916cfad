// Menu background effects: three faint vector figures (a grid and two line
// drawings) that turn and pulse behind the menus, each drawn twice one tick
// apart so that every stroke leaves a short trail.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

constexpr int32_t BACKGROUNDFX_FIGURES = 3;
// Segments of a circle: at most this many, at least three.
constexpr int32_t BACKGROUNDFX_MAX_CIRCLE_SEGMENTS = 40;
constexpr int32_t BACKGROUNDFX_MIN_CIRCLE_SEGMENTS = 3;

struct BackgroundFX {
    QTask tQTask;
    float vTime;  // ticks since creation
};

// One figure's place at a time: angle (radians), scale and translation.
struct BackgroundFXTransform {
    float vAngle;
    float vScale;
    float vX, vY;
};

void BackgroundFX_Open();
void BackgroundFX_Close();

QTaskType BackgroundFX_GetQTaskType();
QTask* BackgroundFX_New(QTask* parent);
void BackgroundFX_Delete(QTask* task);

// Where figure 0..2 is drawn at time t.
BackgroundFXTransform BackgroundFX_GetTransform(int32_t figure, float time);
// The segment count of a circle of that radius once scaled.
int32_t BackgroundFX_GetCircleSegments(float radius, float scale);
