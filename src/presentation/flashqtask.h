// Light flashes: a point light whose colour and radius run through a table of
// keyframes, one step a logic tick, then start again or end.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

struct World;

// One key of a creator-owned table.
struct FlashKeyframe {
    float fRed, fGreen, fBlue;
    // Ticks from this key to the next. On the last key -1 starts the table
    // again; any other value ends the flash.
    int32_t nDuration;
    float fRadius;
};

struct FlashTask {
    QTask tQTask;
    QTask* ptLight;  // the point light, deleted with the flash
    World* ptWorld;
    Real64x3 vPosition;
    const FlashKeyframe* ptKeys;
    int32_t nKeys;
    int32_t nNextKey;  // the key the running segment heads for
    int32_t nTick;  // ticks done in the running segment
    uint8_t isAdvance;  // the next run starts a segment
    Real32x3 vColour;
    Real32x3 vColourStep;
    Real32x3 vColourSum;
    float fRadiusStep;
    float fRadius;
    QTask* ptSelf;
};

inline FlashTask* FlashQTask_Get(QTask* task) { return reinterpret_cast<FlashTask*>(task); }

// The pool of flash records; more come from the heap.
constexpr uint32_t FLASHQTASK_POOL = 2;

void FlashQTask_Open();
void FlashQTask_Close();
QTaskType FlashQTask_GetQTaskType();
// A flash under the parent with its light in the world at the position, in the
// colour and radius of key 0. The table must hold at least one key and outlive
// the flash.
QTask* FlashQTask_New(QTask* parent, World* world, const Real64x3* position, const FlashKeyframe* keys,
                      int32_t count);
// The light follows at the next run.
void FlashQTask_SetPos(QTask* flash, const Real64x3* position);
void* FlashQTask_RunHandler(QTask* task);
void* FlashQTask_DeleteHandler(QTask* task);
