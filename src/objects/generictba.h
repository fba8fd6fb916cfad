// Timed activation objects: objectives a player finishes by standing at them
// for the activate time ("isFinished", pulsed "isFinishedThisTick"). Unless
// marked explodable, finishing one shows its destroyed model and takes it out
// of use. The explosive placement point is one offered within a radius, and
// only when no ordinary object is.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "objects/explodeobject.h"

struct ParameterList;

constexpr int32_t GENERICTBA_TEXT_SIZE = 32;
constexpr int32_t GENERICTBA_ICONS = 21;

struct GenericTBA {
    ExplodeObject tExplodeObject;
    double afActivateOffset[3];  // metres in the object's frame, from magic vertex 1
    uint8_t isExplodable;
    char zActivateAnim[GENERICTBA_TEXT_SIZE];
    char zActivateSound[GENERICTBA_TEXT_SIZE];
    float fActivateTime;  // seconds
    char* zSprite;  // "Click to select sprite" (Mem_Alloc), null when none
    int32_t nSprite;  // the action icon it names, -1 none
    LevelExpression tActive;
    uint8_t isSymbolsRegistered;
    uint8_t isInUse;
    uint8_t isLastInUse;
    int32_t nLastInUseTick;
    int32_t nFinishRequest;  // applied on the next run
    uint8_t isActive;
    uint8_t isFinished;
    uint8_t isFinishedThisTick;
    int32_t nFinishedThisFrameTick;
    int32_t nClientID;
};

struct PlaceExplosiveTBA {
    GenericTBA tGenericTBA;
    float fActivateRadius;  // metres
    int32_t nQTaskIDToPlace;
};

inline GenericTBA* GenericTBA_Get(QTask* task) { return reinterpret_cast<GenericTBA*>(task); }
inline PlaceExplosiveTBA* PlaceExplosiveTBA_Get(QTask* task) { return reinterpret_cast<PlaceExplosiveTBA*>(task); }

void GenericTBA_Open();
void GenericTBA_Close();
QTaskType GenericTBA_GetQTaskType();
ParameterList* GenericTBA_GetParameterList();

// A finished activation by the client with that network id (0 in single
// player), applied at the object's next run.
void GenericTBA_SetFinished(QTask* object, int32_t networkID);
// Where the activating human stands (magic vertex 1, without the offset).
void GenericTBA_GetActivatePosAndOrientation(QTask* object, Real64x3* position, Real32x9* orientation);
float GenericTBA_GetActivateTime(QTask* object);
const char* GenericTBA_GetActivateAnim(QTask* object);
const char* GenericTBA_GetActivateSound(QTask* object);
// The point offered for activation: magic vertex 1 moved by the offset.
void GenericTBA_GetOfferedPoint(QTask* object, Real64x3* point);

void* GenericTBA_CreateHandler(QTask* task, void* context);
void* GenericTBA_RunHandler(QTask* task);
void* GenericTBA_DeleteHandler(QTask* task);
void* GenericTBA_GetParameterListHandler(QTask* task, void* context);
void* GenericTBA_UpdateInternalDataHandler(QTask* task, void* context);
void* GenericTBA_RegisterScriptSymbolsHandler(QTask* task);
void* GenericTBA_RemoveScriptSymbolsHandler(QTask* task);
void* GenericTBA_EvaluateActivateHandler(QTask* task, void* context);
void* GenericTBA_GetActivateHandler(QTask* task, void* context);
void* GenericTBA_ActivateHandler(QTask* task, void* context);
void* GenericTBA_DrawActionItemHandler(QTask* task, void* context);
void* GenericTBA_GetSerializeParameterListHandler(QTask* task, void* context);
void* GenericTBA_DeSerializeHandler(QTask* task, void* context);
