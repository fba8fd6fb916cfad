// Ladders: climbable objects, placed alone in a level or carried at a model's
// attach point. A ladder offers itself to a human standing at its foot or at
// its top and looking at it, and gives the climbing states its rungs and its
// magic vertices (1 where a human gets on or off at the top, 2 the first rung,
// 3 the last). Its place in the ladder list names it in network messages.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/rigidmagicobj.h"

constexpr int32_t LADDER_NAME_SIZE = 16;
constexpr double LADDER_RUNG = 1228.8;  // 0.3 m
constexpr int32_t LADDER_LIST_STEP = 32;

struct Ladder {
    RigidMagicObj tMagicObj;
    int32_t nSteps;        // whole rungs between magic vertices 2 and 3
    int32_t nLadderIndex;  // its place in the ladder list
    int32_t isAttached;    // made as a model's attach object
    Real64x3 vPosition;    // "Position"
    Real32x9 mOrientation;  // "Orientation"
    char zModel[LADDER_NAME_SIZE];  // "Model"
};

inline Ladder* Ladder_Get(QTask* task) { return reinterpret_cast<Ladder*>(task); }

void Ladder_Open();
void Ladder_Close();
QTaskType Ladder_GetQTaskType();

// The ladder of that index in the ladder list; null outside it.
QTask* Ladder_GetLadder(int32_t index);
int32_t Ladder_GetLadderCount();
// Recounts the rungs from magic vertices 2 and 3.
void Ladder_UpdateSteps(QTask* ladder);

void* Ladder_CreateHandler(QTask* task, void* context);
void* Ladder_DeleteHandler(QTask* task);
void* Ladder_UpdateInternalDataHandler(QTask* task, void* context);
void* Ladder_EvaluateActivateHandler(QTask* task, void* context);
void* Ladder_GetActivateHandler(QTask* task, void* context);
void* Ladder_ActivateHandler(QTask* task, void* context);
void* Ladder_GetParameterListHandler(QTask* task, void* context);
void* Ladder_AIDetectionLineOfSightHandler(QTask* task, void* context);
void* Ladder_EnterHandler(QTask* task, void* context);
