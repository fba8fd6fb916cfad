/*
 * Registers the "SkyTask" task type, whose tasks are world objects that draw the sky on their
 * enter event. Creation sets up the world-object part, zeroes the rotation and displacement, and
 * puts the task on the manual-object list of the world that is active at that moment. Deletion
 * takes it off that same world's list. Open must run before any sky task is created: it links the
 * handlers and builds a two-entry parameter list (displacement and rotation), which the
 * get-parameter-list event hands out to callers. Close frees the list and the type and resets the
 * module.
 */
#include "presentation/lighting/skyqtask.h"

#include <cstddef>

#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/sky.h"
#include "world/world.h"

namespace {

struct SkyQTaskModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};

SkyQTaskModule SkyQTask_t;

// The cast holds because the type is registered with sizeof(SkyTask), so every task of this type
// has a SkyTask's memory.
SkyTask* AsSky(QTask* task) { return reinterpret_cast<SkyTask*>(task); }

// The caller passes a ParameterList** as the context and receives the one list that all sky tasks
// share.
void* GetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = SkyQTask_t.ptParameterList;
    return nullptr;
}

}  // namespace

QTaskType SkyQTask_GetQTaskType() { return SkyQTask_t.eType; }

void* SkyQTask_CreateHandler(QTask* task, void*) {
    SkyTask* s = AsSky(task);
    World_InitDynCubeObj(task);
    // The world is remembered here so that deletion unregisters from this same world. With no
    // active world the task is never registered, and deletion then does nothing.
    s->ptWorld = World_ptActiveWorld;
    s->fGammaRotation = 0.0f;
    s->fZDisplacement = 0.0f;
    if (s->ptWorld) World_RegisterManualObj(s->ptWorld, task, 0);
    return nullptr;
}

void* SkyQTask_DeleteHandler(QTask* task) {
    // Its own world, even when another has become active since.
    SkyTask* s = AsSky(task);
    if (s->ptWorld) World_RemoveManualObj(s->ptWorld, task);
    return nullptr;
}

void* SkyQTask_EnterHandler(QTask*, void*) {
    // The sky's draw step takes neither the rotation nor the displacement here.
    Sky_Draw();
    return nullptr;
}

void SkyQTask_Open() {
    SkyQTaskModule& m = SkyQTask_t;
    // Resetting first means a reopen starts from an undefined type and no list.
    m = SkyQTaskModule{};
    m.eType = QTask_NewQTaskType("SkyTask", sizeof(SkyTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_ENTER, SkyQTask_EnterHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_CREATE, SkyQTask_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_DELETE, SkyQTask_DeleteHandler);
    // Nothing is derived from the parameters, so a parameter update only needs a do-nothing
    // handler.
    QTask_LinkQTaskEventHandlerFn(m.eType, ParameterList_GetUpdateInternalDataQTaskEvent(), QTask_NullHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, ParameterList_GetGetParameterListQTaskEvent(), GetList);
    // The capacity matches the two parameters added below. The pointer returned by each add is
    // kept as the list.
    ParameterList* l = ParameterList_New(2);
    l = ParameterList_AddParameter(l, offsetof(SkyTask, fZDisplacement), Level_GetParameterTypeReal32(),
                                   "Z Displacement", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SkyTask, fGammaRotation), Level_GetParameterTypeAngle(),
                                   "Gamma Rotation", 7, nullptr);
    m.ptParameterList = l;
}

void SkyQTask_Close() {
    SkyQTaskModule& m = SkyQTask_t;
    ParameterList_Delete(m.ptParameterList);
    // The type is deleted only if Open created one, so calling Close without Open leaves the type
    // table alone.
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = SkyQTaskModule{};
}
