// Zip wires: cables stretched between two points of a level. A human looking
// at one close enough is offered the point of the wire level with it; a
// sloping wire is slid down, a level one climbed along hand over hand. Level
// scripts read whether a human is on it, and an expression can make it
// unusable. The wire model is one metre long along its own Y axis.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "level/levelexpression.h"
#include "models/rigiddyncubeobj.h"

constexpr int32_t WIRE_NAME_SIZE = 16;
constexpr double WIRE_SLIDE_SLOPE = 0.034906585;  // 2 degrees

struct Wire {
    RigidDynCubeObj tRigid;
    Real64x3 vStart;  // "Start position"
    Real64x3 vStop;   // "Stop position"
    char zModel[WIRE_NAME_SIZE];  // "Model"
    uint8_t isInUse;      // a human is on the wire
    uint8_t isLastInUse;  // isInUse as the last run found it
    uint8_t isSymbolsRegistered;
    LevelExpression tUseable;  // "Useable expression"; empty: always
};

inline Wire* Wire_Get(QTask* task) { return reinterpret_cast<Wire*>(task); }

void Wire_Open();
void Wire_Close();
QTaskType Wire_GetQTaskType();

// The wire's frame: its forward axis runs from magic vertex 0 to magic vertex
// 1 in the world; the identity when the two coincide.
void Wire_GetOrientation(Real32x9* out, QTask* wire);
// 1 when the wire slopes by more than 2 degrees (it is slid down, not climbed).
int32_t Wire_IsSliding(QTask* wire);
// A sloping wire of the level whose line from magic vertex 0 to 1 passes
// within reach (world units) of the point, and of the other point too when
// one is given; null when none does.
QTask* Wire_FindSlidingNear(const Real64x3* point, const Real64x3* other, double reach);
// The human's states set and clear whether it is on the wire.
void Wire_SetInUse(QTask* wire, int32_t flag);

void* Wire_CreateHandler(QTask* task, void* context);
void* Wire_RunHandler(QTask* task);
void* Wire_DeleteHandler(QTask* task);
void* Wire_GetParameterListHandler(QTask* task, void* context);
void* Wire_UpdateInternalDataHandler(QTask* task, void* context);
void* Wire_EvaluateActivateHandler(QTask* task, void* context);
void* Wire_GetActivateHandler(QTask* task, void* context);
void* Wire_ActivateHandler(QTask* task, void* context);
void* Wire_RegisterScriptSymbolsHandler(QTask* task);
void* Wire_RemoveScriptSymbolsHandler(QTask* task);
void* Wire_GetSerializeParameterListHandler(QTask* task, void* context);
