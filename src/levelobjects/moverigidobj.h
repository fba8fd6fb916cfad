// Pose-morphing objects: a rigid model shown between two placed poses, the
// point between them chosen each tick by a level expression ("Morph value")
// and published to scripts as "%s.vValue".
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "level/levelexpression.h"
#include "models/rigiddyncubeobj.h"

constexpr int32_t MOVERIGIDOBJ_MODEL_SIZE = 16;
constexpr int32_t MOVERIGIDOBJ_POSES = 2;
// What the editor preview adds to the value each step.
constexpr double MOVERIGIDOBJ_PREVIEW_STEP = 0.005;

struct MoveRigidObj {
    RigidDynCubeObj tRigid;
    Real64x3 avPosition[MOVERIGIDOBJ_POSES];         // "Position 0", "Position 1"
    Real64x3 avAppliedPosition[MOVERIGIDOBJ_POSES];  // as last taken over, to see edits
    float afAlpha[MOVERIGIDOBJ_POSES];
    float afBeta[MOVERIGIDOBJ_POSES];
    float afGamma[MOVERIGIDOBJ_POSES];
    float afAppliedAlpha[MOVERIGIDOBJ_POSES];
    float afAppliedBeta[MOVERIGIDOBJ_POSES];
    float afAppliedGamma[MOVERIGIDOBJ_POSES];
    char zModel[MOVERIGIDOBJ_MODEL_SIZE];  // "Model"
    double vValue;          // "Value": 0 pose 0, 1 pose 1
    double vAppliedValue;   // at the last pose update; -1 at creation
    uint8_t isAnimate;      // "Animate": editor preview
    LevelExpression tMorph; // "Morph value"
    int32_t isSymbolsRegistered;
};

void MoveRigidObj_Open();
void MoveRigidObj_Close();
QTaskType MoveRigidObj_GetQTaskType();

// Handlers, linked at open.
void* MoveRigidObj_CreateHandler(QTask* task, void* context);
void* MoveRigidObj_RunHandler(QTask* task);
void* MoveRigidObj_DeleteHandler(QTask* task);
void* MoveRigidObj_GetParameterListHandler(QTask* task, void* context);
void* MoveRigidObj_UpdateInternalDataHandler(QTask* task, void* context);
void* MoveRigidObj_RegisterScriptSymbolsHandler(QTask* task);
void* MoveRigidObj_RemoveScriptSymbolsHandler(QTask* task);
// The editor's preview step; no event calls it.
void* MoveRigidObj_EditorRunHandler(QTask* task);

// Places the object at its value's point between the poses; unless forced,
// only when the value changed since the last update.
void MoveRigidObj_UpdatePositionAndOrientation(QTask* task, int32_t isForced);
// The value brought into [0, 1]: below 0 raised by 2 until it is not, then
// above 1 lowered by 1 until it is not (1.5 -> 0.5, -0.25 -> 0.75, -1 -> 1).
// A value that is not finite becomes 0.
double MoveRigidObj_WrapValue(double value);
