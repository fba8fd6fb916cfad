// Wind: the level's horizontal wind along one direction, a constant part plus
// a main and a clamped gust oscillation, evaluated for two morph channels and
// travelling downwind. The first wind object is the process's current wind;
// every wind object advances the one shared wind clock each tick.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/random.h"
#include "foundation/real.h"

struct Wind {
    QTask tQTask;
    uint8_t isPreview;  // stored and saved only
    float fConstant;
    float fMainAmplitude;
    float fMainFrequency;  // cycles per second of the wind clock
    float fGustAmplitude;
    float fGustFrequency;
    float fGustLowerClamp;
    float fGustUpperClamp;
    float fPhaseShift;  // radians, between the channels
    float fPropagationSpeed;  // distance per second of the wind clock
    float fDirection;  // radians in the x-y plane
    float fMainFrequency2;  // drawn when 0
    float fGustFrequency2;
    float afGradient[2];  // per channel, of the prepared strip
    float fCos, fSin;  // of the direction
};

// The current wind, or null.
extern Wind* Wind_ptWindTask;
// The wind clock, seconds; never reset.
extern float Wind_vTime;
extern Random Wind_tRandomState;
// The along-wind coordinate of the prepared strip's near end and the channel
// strengths at its ends.
extern float Wind_vX1;
extern float Wind_avNearPoint[2];
extern float Wind_avFarPoint[2];

void Wind_Open();
void Wind_Close();
QTaskType Wind_GetQTaskType();

// Prepares the strip of half length h along the wind around (x, y); nothing
// without a current wind.
void Wind_Init(const Real32x2* position, float halfLength);
// The wind of channel 0 or 1 at (x, y) on the prepared strip: horizontal,
// along the wind; (0, 0, 0) without a current wind.
void Wind_GetWindVector(const Real32x2* position, Real32x3* out, int32_t channel);
// The strengths of channels 0 and 1 of the current wind at a phase (seconds).
void Wind_ComputeWind(float phase, float* out);

void* Wind_CreateHandler(QTask* task, void* context);
void* Wind_RegisterHandler(QTask* task, void* context);
void* Wind_DeleteHandler(QTask* task);
void* Wind_RemoveHandler(QTask* task, void* context);
void* Wind_RunHandler(QTask* task);
void* Wind_UpdateInternalDataHandler(QTask* task, void* context);
void* Wind_GetParameterListHandler(QTask* task, void* context);
