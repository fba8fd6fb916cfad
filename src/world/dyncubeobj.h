// Positioned-object base type DynCubeObj: the objects the world's cube tree
// keeps, and the events that put a whole object subtree into the world or take
// it out.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "world/qobj.h"

struct DynCube;
struct World;
struct WorldCellBucket;

// What the world's walks read of every object they pass comes first, next to
// the position and radius: a crowded cube's walk costs a cache line or two an
// object instead of three or four.
struct DynCubeObj {
    QObj tQObj;
    DynCube* ptCube;  // the cube holding the object; null while not registered
    DynCubeObj* ptNext;  // links of the cube's object list or the manual-object list
    // The large cubes' position index (world.h): the cell and its bucket
    // links, and the list stamp (a cube's list runs from the highest stamp down).
    DynCubeObj* ptCellNext;
    int32_t anCell[3];
    uint64_t nStamp;
    DynCubeObj* ptPrev;
    DynCubeObj* ptCellPrev;
    WorldCellBucket* ptCellBucket;  // null while not in the index
    int32_t isInterior;  // registered as the interior object of a room
    QTask* ptSector;  // the room whose interior the object belongs to
    int32_t nDrawCallQueue;
};

inline DynCubeObj* DynCubeObj_Get(QTask* task) { return reinterpret_cast<DynCubeObj*>(task); }
inline const DynCubeObj* DynCubeObj_Get(const QTask* task) { return reinterpret_cast<const DynCubeObj*>(task); }

// The draw queue of a freshly prepared object.
constexpr int32_t DYNCUBEOBJ_DRAW_CALL_QUEUE = 5;
// The registration class every sender passes.
constexpr int32_t DYNCUBEOBJ_REGISTRATION_CLASS = 2;

// The context of "DynCubeObjRegister".
struct DynCubeObjRegisterRequest {
    int32_t nWord;  // 0 from every sender
    World* ptWorld;
    int32_t nRegistrationClass;
};

// The context of "DynCubeObjRemove".
struct DynCubeObjRemoveRequest {
    World* ptWorld;
};

void DynCubeObj_Open();
void DynCubeObj_Close();

QTaskType DynCubeObj_GetQTaskType();
QTaskEvent DynCubeObj_GetRegisterQTaskEvent();
QTaskEvent DynCubeObj_GetRemoveQTaskEvent();
QTaskEvent DynCube_GetDynCubeObjInGameEvalQTaskEvent();
int32_t DynCubeObj_IsRegistered(const QTask* object);

// Registers the object in the request's world, then passes the request on to
// each child: a subtree enters parent first.
void* DynCubeObj_RegisterHandler(QTask* object, void* request);
// Passes the request on to each child, then removes the object: a subtree
// leaves children first.
void* DynCubeObj_RemoveHandler(QTask* object, void* request);

// Called by the task system for every task it deletes. A DynCubeObj still in a
// cube would leave freed memory in the cube's list: it is taken out of the
// tree with a warning naming its type.
void DynCubeObj_AssertRemovedBeforeDelete(QTask* task);
