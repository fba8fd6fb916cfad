// Human animation: the animation part of the human record.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

// STAND-IN: the human's animation record (controllers, blenders, layers and
// bone indexes) replaces this, the part the body's create and delete touch.
struct HumanAnim {
    QTask* ptActiveLowerController;
    QTask* ptActiveUpperController;
    QTask* aptLowerController[2];
    QTask* aptUpperController[2];
    QTask* ptLowerBlender;
    QTask* ptUpperBlender;
    QTask* ptBlender;
    int32_t isUpperLayer;
    int32_t nLowerLayerState;
    int32_t nUpperLayerState;
    int32_t nHeadBone, nCenterBone, nLowerBodyBone, nUpperBodyBone, nShouldersBone;
};

// Sets the body's animation part up for its model; upper-layer 1 gives it an upper-body layer.
void HumanAnim_Init(QTask* human, int32_t isUpperLayer);
// Releases what the animation part built.
void HumanAnim_DeInit(QTask* human);
