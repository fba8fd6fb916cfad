// Doors: models that swing about their own vertical axis, slide along their
// own horizontal axes, or both, between a closed and a fully open pose.
// Humans toggle them, AI holds them open, level expressions steer and lock
// them, a pickable lock opens for good once picked, and in a network game the
// server's lock and open state reach every client as a game item. A door
// standing in a room portal keeps the rooms on either side connected while
// it is not closed, and holds still when it swings into a human.
#pragma once
#include <cstdint>

#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "level/levelexpression.h"
#include "models/rigiddyncubeobj.h"

struct ParameterList;

constexpr int32_t DOOR_NAME_SIZE = 16;
constexpr int32_t DOOR_ACTIVATE_SOUND_SIZE = 32;
constexpr int32_t DOOR_SOUNDS = 5;  // open, close, move, begin open, begin close
constexpr uint16_t DOOR_NO_PORTAL = 0xFFFF;
constexpr int32_t DOOR_HOLD_TICKS = 15;     // a collision with a human
constexpr int32_t DOOR_AI_HOLD_TICKS = 300;  // an AI keeping a door open
constexpr float DOOR_MIN_OPEN_TIME = 0.05f;

enum DoorStatus : int32_t {
    DOOR_STATUS_OPEN = 0,
    DOOR_STATUS_CLOSED = 1,
    DOOR_STATUS_OPENING = 2,
    DOOR_STATUS_CLOSING = 3,
};

enum DoorSound : int32_t {
    DOOR_SOUND_OPEN,
    DOOR_SOUND_CLOSE,
    DOOR_SOUND_MOVE,
    DOOR_SOUND_BEGIN_OPEN,
    DOOR_SOUND_BEGIN_CLOSE,
};

struct Door {
    RigidDynCubeObj tRigid;
    Real64x3 vPositionStart;  // "Position start": the closed pose's place (the hinge)
    Real64x3 vStartInUse;     // the placed position or the portal-aligned one
    float fStopX, fStopY;     // metres, along the door's own x and y
    Real32x9 mOrientation;    // "Orientation": the closed pose's orientation
    float fSlider;            // "Position slider": 0 closed, 1 fully open
    uint8_t isOpenBothWays;
    uint8_t isPickable;
    float fConfiguredAngle;  // "Max angle" as the level gave it
    float fMaxAngle;         // degrees; a two-way door's signed swing of this opening
    float fOpenTime;         // seconds from closed to fully open
    char zModel[DOOR_NAME_SIZE];
    char azSound[DOOR_SOUNDS][DOOR_NAME_SIZE];
    char zActivateSound[DOOR_ACTIVATE_SOUND_SIZE];
    float fIdealAngle, fRealAngle;  // kept for save games only
    float fIdealPos;                // the slider's target this tick
    float fDistance;                // length of the sliding offset; save games only
    LevelExpression tOpenExpression;
    LevelExpression tCloseExpression;
    LevelExpression tLockedExpression;
    float fPickTime;  // "Pick lock time (s)"
    int32_t nOpenTicks;
    Real32x9 mLastOrientation;
    Real64x3 vAlignedPosition;
    Real64x3 vLastPosition;
    QReference* ptMoveSound;
    int32_t nGameItemID;
    int32_t nHoldTimer;
    uint8_t isLoading;
    uint8_t isLinkToPortal;
    uint8_t isLocked, isOpen, isClosed, isLastOpen, isLastClosed, isPicked;
    uint8_t isStopOnCollision;
    uint8_t isOpenDoorChanged;
    uint8_t isOpenDoor;  // the command: 1 open
    uint8_t isSymbolsRegistered;
    int32_t nLastDoorStatus;
    int32_t isAligned;
    QReference* aptRoom[2];
    uint16_t anPortal[2];
    float fDeltaScale;  // share of the way to the portal centre the aligned position goes
};

inline Door* Door_Get(QTask* task) { return reinterpret_cast<Door*>(task); }
inline const Door* Door_Get(const QTask* task) { return reinterpret_cast<const Door*>(task); }

// The context of "Door_OpenClose".
struct DoorOpenCloseRequest {
    int32_t isOpen;
    int32_t isSide;  // a two-way door swings positive when set
};

void Door_Open();
void Door_Close();
QTaskType Door_GetQTaskType();
QTaskEvent Door_GetOpenCloseDoorQTaskEvent();
ParameterList* Door_GetParameterList();
ParameterList* Door_GetSerializeParameterList();

int32_t Door_IsLocked(QTask* door);
// 1 for a closed door whose lock can be picked.
int32_t Door_IsPickable(QTask* door);
void Door_SetPicked(QTask* door, int32_t isPicked);
int32_t Door_GetDoorStatus(QTask* door);
void Door_ToggleOpenDoor(QTask* door);
// A toggle from a position: a two-way door opened swings away from it.
void Door_ToggleOpenDoorEx(QTask* door, const Real64x3* position);
void Door_SetHoldTimer(QTask* door, int32_t ticks);
// 1 while a collision holds a door that is not open.
int32_t Door_IsBlocked(QTask* door);
// Where a picking human stands (magic vertex 0) and which way he faces.
void Door_GetActivatePosAndOrientation(QTask* door, Real64x3* position, Real32x9* orientation);
float Door_GetActivateTime(QTask* door);
const char* Door_GetActivateSound(QTask* door);
// Two pointers: the door's position, then its orientation.
void Door_FillMoveEvent(void* record, QTask* door);

// Pose from the slider; follows a parent; portal link.
void Door_SetPosition(QTask* door);
void Door_AttachToParent(QTask* door);
void Door_AttachToPortal(QTask* door);
// One portal trace: the outputs are set only when a room's portal face or
// another rigid object was hit.
void Door_TraceForPortals(QTask* door, const Real64x3* from, const Real64x3* to, uint16_t* portal,
                          QReference** room, Real64x3* hitPoint);

void* Door_CreateHandler(QTask* task, void* context);
void* Door_RunHandler(QTask* task);
void* Door_DeleteHandler(QTask* task);
void* Door_UpdateAttachmentHandler(QTask* task);
void* Door_GetParameterListHandler(QTask* task, void* context);
void* Door_UpdateInternalDataHandler(QTask* task, void* context);
void* Door_EvaluateActivateHandler(QTask* task, void* context);
void* Door_GetActivateHandler(QTask* task, void* context);
void* Door_ActivateHandler(QTask* task, void* context);
void* Door_UpdateInternalDataAfterLoadHandler(QTask* task);
void* Door_RegisterScriptSymbolsHandler(QTask* task);
void* Door_RemoveScriptSymbolsHandler(QTask* task);
void* Door_HumanAIFindActivateHandler(QTask* task, void* context);
void* Door_DrawActionItemHandler(QTask* task, void* context);
void* Door_TraceLinesHandler(QTask* task, void* context);
void* Door_OpenCloseHandler(QTask* task, void* context);
void* Door_ObjectRemoveHandler(QTask* task, void* context);
void* Door_EnterHandler(QTask* task, void* context);
void* Door_GetItemDataHandler(QTask* task, void* context);
void* Door_GameItemUpdateHandler(QTask* task, void* context);
void* Door_GetSerializeParameterListHandler(QTask* task, void* context);
void* Door_DeSerializeHandler(QTask* task, void* context);
void* Door_SerializeHandler(QTask* task, void* context);
