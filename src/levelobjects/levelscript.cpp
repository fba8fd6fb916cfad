/*
 * Level scripts run their child tasks as steps, one after another. Each Run asks the current
 * step's "RunScript" handler whether it is done, moves on to the next sibling while steps report
 * done, and stops at the first that is not, to resume there next tick. After the last step the
 * reference yields no task, so the next Run starts again at the first child and first refreshes
 * the children's internal data.
 */
#include "levelobjects/levelscript.h"

#include <cstddef>

#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "level/level.h"

namespace {

struct LevelScriptModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eRunScript = QTASK_EVENT_NULL;
    ParameterList* ptParameterList = nullptr;
};
LevelScriptModule LevelScript_t;

LevelScript* AsScript(QTask* task) { return reinterpret_cast<LevelScript*>(task); }

// Reuses the one reference the script owns; a new one is made only when a step exists and none was
// made yet, so ptCurrent stays null until a first child is found.
void SetCurrent(LevelScript* s, QTask* step) {
    if (s->ptCurrent) QTask_SetQTaskRef(s->ptCurrent, step);
    else if (step) s->ptCurrent = QTask_NewQTaskRef(step);
}

void* Create(QTask* task, void*) {
    AsScript(task)->nID = 0;
    AsScript(task)->ptCurrent = nullptr;
    return nullptr;
}

void* Run(QTask* task) {
    LevelScript* s = AsScript(task);
    if (!QReference_GetQTask(s->ptCurrent)) {
        SetCurrent(s, QTask_GetFirstChild(task));
        QTask_TriggerQTaskEventChildren(task, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    }
    while (QTask* step = QReference_GetQTask(s->ptCurrent)) {
        RunScriptState state{s->nID, 0};
        // A step that cannot run a script has nothing to wait for: it counts as done.
        const QTaskHandler handler = QTask_GetHandler(LevelScript_t.eRunScript, step->nType);
        if (handler.pfContext) handler.pfContext(step, &state);
        else state.isDone = 1;
        if (!state.isDone) break;
        // The step may have gone while it ran: the sequence then ends this tick.
        QTask* stillThere = QReference_GetQTask(s->ptCurrent);
        SetCurrent(s, stillThere ? QTask_GetNextSibling(stillThere) : nullptr);
    }
    return nullptr;
}

// Frees the step reference; Create leaves it null, so a script whose Run never found a child has
// nothing to free.
void* Delete(QTask* task) {
    LevelScript* s = AsScript(task);
    if (s->ptCurrent) QTask_DeleteQTaskRef(s->ptCurrent);
    s->ptCurrent = nullptr;
    return nullptr;
}

// The level-object type this module registers.
const LevelObjectType LevelScript_tType = {
    "LevelScript", sizeof(LevelScript), QTask_GetBaseQTaskType, LEVELOBJECT_NOT_SAVED,
    Create, Run, Delete, nullptr, nullptr, nullptr,
    &LevelScript_t.ptParameterList, nullptr,
};

}  // namespace

QTaskType LevelScript_GetQTaskType() { return LevelScript_t.eQTaskType; }
QTaskEvent LevelScript_GetRunScriptEvent() { return LevelScript_t.eRunScript; }

void LevelScript_Open() {
    LevelScriptModule& t = LevelScript_t;
    const QTaskType base = QTask_GetBaseQTaskType();
    // The event is made on the base type before the level-object type is registered, and Run looks
    // its handler up by each step's own type.
    t.eRunScript = QTask_NewQTaskEventFn(base, "RunScript");
    t.eQTaskType = LevelObject_NewType<LevelScript_tType>();
    // A single parameter, "ID", which Run hands to every step in RunScriptState.
    t.ptParameterList = ParameterList_New(1);
    t.ptParameterList = ParameterList_AddParameter(t.ptParameterList, offsetof(LevelScript, nID),
                                                   Level_GetParameterTypeint32(), "ID", 7, nullptr);
}

void LevelScript_Close() {
    LevelScriptModule& t = LevelScript_t;
    ParameterList_Delete(t.ptParameterList);
    t.ptParameterList = nullptr;
    QTask_DeleteQTaskType(t.eQTaskType);
    t.eQTaskType = QTASK_TYPE_UNDEFINED;
    QTask_DeleteQTaskEvent(t.eRunScript);
    t.eRunScript = QTASK_EVENT_NULL;
}
