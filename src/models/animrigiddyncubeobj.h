// Animated rigid objects: rigid model objects that an animation task moves.
// Their channels are velocities, accelerations and turn rates, integrated by
// the object itself on every replay step, and a parent id that makes the
// object move in the frame of another rigid object.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/magicobj.h"
#include "models/rigiddyncubeobj.h"

// Channels that have a description: 0 to 21.
constexpr int32_t ANIMRIGID_DESCRIBED_CHANNELS = 22;
constexpr int32_t ANIMRIGID_PARENT_CHANNEL = 21;
// The object's part of a keyframe: world position, orientation and counter.
constexpr int32_t ANIMRIGID_KEYFRAME_SIZE = 64;

struct AnimRigidDynCubeObj {
    RigidDynCubeObj tRigid;
    Real64x3 vStartPosition;
    Real32x9 mStartOrientation;
    Real32x9 mAnimOrientation;  // with a parent: relative to the parent
    char zModel[MAGICOBJ_NAME_SIZE];  // the model a task file names
};

inline AnimRigidDynCubeObj* AnimRigidDynCubeObj_Get(QTask* task) {
    return reinterpret_cast<AnimRigidDynCubeObj*>(task);
}

void AnimRigidDynCubeObj_Open();
void AnimRigidDynCubeObj_Close();
QTaskType AnimRigidDynCubeObj_GetQTaskType();

void* AnimRigidDynCubeObj_UpdateAnimDataHandler(QTask* task, void* context);
void* AnimRigidDynCubeObj_GetChannelDescriptionHandler(QTask* task, void* context);
void* AnimRigidDynCubeObj_GetKeyframeSizeHandler(QTask* task, void* context);
void* AnimRigidDynCubeObj_SaveKeyframeHandler(QTask* task, void* context);
void* AnimRigidDynCubeObj_RestoreKeyframeHandler(QTask* task, void* context);
// Gives the object the model its task file names and puts it into the active
// world at its start pose (the type's only road into a level).
void* AnimRigidDynCubeObj_UpdateInternalDataHandler(QTask* task, void* context);
