#include "world/world.h"

#include "world/qobj.h"

namespace {

constexpr QObjSystemEvent World_atSystemEvent[] = {
    {QTASK_EVENT_LINE_OF_SIGHT, "LineOfSight"},
    {QTASK_EVENT_TRACE_LINES, "TraceLines"},
    {QTASK_EVENT_GET_NEXT_Z, "GetNextZ"},
    {QTASK_EVENT_GET_MATERIAL, "GetMaterial"},
    {QTASK_EVENT_COLLISION_EVAL, "CollisionEval"},
    {QTASK_EVENT_MODIFY_GROUND_MATERIAL, "ModifyGroundMaterial"},
};

}  // namespace

// STAND-IN: the world module also registers its script symbols and console
// commands here; until then only the system events and the group bit it owns.
void World_Open() {
    QObj_NewSystemEvents(World_atSystemEvent);
    QTask_AllocateSystemGroup(WORLD_GROUP_RESERVED);
}

void World_Close() {
    QTask_FreeGroup(WORLD_GROUP_RESERVED);
    QObj_DeleteSystemEvents(World_atSystemEvent);
}

World* World_ptActiveWorld = nullptr;

// STAND-IN: the module's own behaviour replaces these neutral answers.
World* World_New(int32_t /*cubeNodes*/) { return nullptr; }
void World_Delete(World* /*world*/) {}
void World_DefineMaterial(World* /*world*/, int32_t /*slot*/, GameMaterial* /*material*/) {}
void World_TraceLines(World* /*world*/, TraceLinesResult* /*results*/, const Real64x3* /*from*/, const Real64x3* /*to*/,
                      int32_t /*count*/, QTaskEvent /*filterEvent*/, void* /*filterArgument*/, uint32_t /*groupMask*/) {
}
void World_GetNextZNoMaterial(World* /*world*/, TraceLinesResult* /*results*/, const Real64x3* /*points*/,
                              int32_t /*count*/, const double* /*depths*/, QTaskEvent /*filterEvent*/,
                              void* /*filterArgument*/, uint32_t /*groupMask*/) {}
void World_MoveDynCubeObjRadius(World* /*world*/, QTask* /*object*/, const Real64x3* /*position*/, float /*radius*/) {}
QTask* World_RegisterDynCubeObjFirstTimeRadius(World* /*world*/, QTask* object, const Real64x3* /*position*/,
                                               float /*radius*/, int32_t /*registrationClass*/) {
    return object;
}
QTask* World_RemoveDynCubeObj(World* /*world*/, QTask* object) { return object; }
void World_TriggerQTaskEventSphere(World* /*world*/, QTaskEvent /*event*/, void* /*context*/,
                                   const Real64x3* /*centre*/, float /*radius*/, uint32_t /*groupMask*/) {}
