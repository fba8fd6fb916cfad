// Animation blender: cross-fades a skinned object from one animation source
// (a controller or another blender, both its children) to another.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "models/animcontroller.h"

constexpr int32_t ANIMBLENDER_CLEAR_WHEN_FINISHED = 0x01;
constexpr int32_t ANIMBLENDER_FINISHED = 0x04;
// Blend ticks a run advances; the frame rate does not change it.
constexpr int32_t ANIMBLENDER_STEP = 160;

struct AnimBlender {
    AnimSource tSource;  // same leading fields as a controller
    int32_t nBones;
    QTask* ptA;  // blended from
    QTask* ptB;  // blended to
    int32_t nElapsed;
    int32_t nBlendTime;
    int32_t nStep;
    int32_t isRegistered;
};

struct AnimBlenderCreateRecord {
    QTask* ptObject;
    QTask* ptA;
    QTask* ptB;
    int32_t nBlendTime;
};

inline AnimBlender* AnimBlender_Get(QTask* task) { return reinterpret_cast<AnimBlender*>(task); }

void AnimBlender_Open();
void AnimBlender_Close();
QTaskType AnimBlender_GetQTaskType();

// A finished blender showing sourceB; both sources become its children.
QTask* AnimBlender_New(QTask* owner, QTask* sourceA, QTask* sourceB);
void AnimBlender_Blend(QTask* blender, QTask* from, QTask* to, int32_t ticks);
void AnimBlender_SetClearWhenFinished(QTask* blender, int32_t flag);
// The caller keeps the mask alive.
void AnimBlender_SetAnimated(QTask* blender, const uint8_t* mask);
