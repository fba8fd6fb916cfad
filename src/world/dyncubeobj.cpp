/*
 * Registers the DynCubeObj task type, derived from QObj's, along with its register and remove
 * events. It links the handlers that put an object subtree into a world or take it out, and
 * installs a delete hook. Open must run before the getters return usable handles; Close undoes it
 * in reverse, leaving every handle null or undefined.
 */
#include "world/dyncubeobj.h"

#include "foundation/warninglog.h"
#include "level/level.h"
#include "world/world.h"

namespace {

struct DynCubeObjModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eInGameEval = QTASK_EVENT_NULL;
    QTaskEvent eRegister = QTASK_EVENT_NULL;
    QTaskEvent eRemove = QTASK_EVENT_NULL;
};

DynCubeObjModule DynCubeObj_t;

// Skips the delete for an unset event and clears it afterwards, so Close is harmless when Open
// never ran or when Close runs twice.
void DeleteEvent(QTaskEvent& event) {
    if (event != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(event);
    event = QTASK_EVENT_NULL;
}

}  // namespace

void DynCubeObj_Open() {
    DynCubeObj_t.eQTaskType = QTask_NewQTaskType("DynCubeObj", sizeof(DynCubeObj), QObj_GetQTaskType(), 0);
    // No handler is linked to eInGameEval here.
    DynCubeObj_t.eInGameEval = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "DynCubeObjInGameEval");
    DynCubeObj_t.eRegister = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "DynCubeObjRegister");
    DynCubeObj_t.eRemove = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "DynCubeObjRemove");
    QTask_LinkQTaskEventHandlerFn(DynCubeObj_t.eQTaskType, DynCubeObj_t.eRemove, DynCubeObj_RemoveHandler);
    QTask_LinkQTaskEventHandlerFn(DynCubeObj_t.eQTaskType, DynCubeObj_t.eRegister, DynCubeObj_RegisterHandler);
    QTask_SetDeleteHook(DynCubeObj_AssertRemovedBeforeDelete);
    Level_SetStaticBranchEvents(DynCubeObj_t.eRegister, DynCubeObj_t.eRemove);
}

void DynCubeObj_Close() {
    // The hook and the level's events are dropped before the events are deleted, so neither can
    // hand out a deleted handle.
    QTask_SetDeleteHook(nullptr);
    Level_SetStaticBranchEvents(QTASK_EVENT_NULL, QTASK_EVENT_NULL);
    DeleteEvent(DynCubeObj_t.eInGameEval);
    DeleteEvent(DynCubeObj_t.eRegister);
    DeleteEvent(DynCubeObj_t.eRemove);
    if (DynCubeObj_t.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(DynCubeObj_t.eQTaskType);
    DynCubeObj_t.eQTaskType = QTASK_TYPE_UNDEFINED;
}

QTaskType DynCubeObj_GetQTaskType() { return DynCubeObj_t.eQTaskType; }
QTaskEvent DynCubeObj_GetRegisterQTaskEvent() { return DynCubeObj_t.eRegister; }
QTaskEvent DynCubeObj_GetRemoveQTaskEvent() { return DynCubeObj_t.eRemove; }
QTaskEvent DynCube_GetDynCubeObjInGameEvalQTaskEvent() { return DynCubeObj_t.eInGameEval; }

// Reads ptCube through a cast, so the object must be a DynCubeObj.
int32_t DynCubeObj_IsRegistered(const QTask* object) { return DynCubeObj_Get(object)->ptCube ? 1 : 0; }

void* DynCubeObj_RegisterHandler(QTask* object, void* request) {
    auto* r = static_cast<DynCubeObjRegisterRequest*>(request);
    const QObj* o = QObj_Get(object);
    // Uses the QObj position and radius; the request goes on to the children unchanged.
    World_RegisterDynCubeObjFirstTimeRadius(r->ptWorld, object, &o->vPosition, o->fRadius, r->nRegistrationClass);
    QTask_TriggerQTaskEventChildren(object, DynCubeObj_t.eRegister, request);
    return nullptr;
}

void* DynCubeObj_RemoveHandler(QTask* object, void* request) {
    QTask_TriggerQTaskEventChildren(object, DynCubeObj_t.eRemove, request);
    World_RemoveDynCubeObj(static_cast<DynCubeObjRemoveRequest*>(request)->ptWorld, object);
    return nullptr;
}

void DynCubeObj_AssertRemovedBeforeDelete(QTask* task) {
    // Returns early while the module is closed or for other types; only a DynCubeObj that still
    // has a cube is taken out.
    if (DynCubeObj_t.eQTaskType == QTASK_TYPE_UNDEFINED ||
        !QTask_IsQTaskTypeDerived(task->nType, DynCubeObj_t.eQTaskType))
        return;
    DynCube* cube = DynCubeObj_Get(task)->ptCube;
    if (!cube) return;
    WarningLog_Warning("A %s was deleted while still in the world; it has been taken out.",
                       QTask_GetQTaskTypeName(task->nType));
    World_RemoveDynCubeObj(cube->ptWorld, task);
}
