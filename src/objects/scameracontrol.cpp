/*
 * Defines a terminal type that turns a level expression into the script variable "isDetection".
 * The task type derives from Terminal, and each handler first runs the base type's handler for the
 * same event. At create the expression is initialised, at update-internal-data it is compiled
 * against the task, and at each run it is evaluated into isDetection. Script symbols are
 * registered and removed in pairs, guarded by isSymbolsRegistered. Open builds the parameter lists
 * before creating the type, and Close deletes them and resets the module.
 */
#include "objects/scameracontrol.h"

#include <cstddef>

#include "level/level.h"
#include "level/parameterlist.h"
#include "level/serialize.h"

namespace {

struct SCameraControlModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
};
SCameraControlModule SCameraControl_t;

void* Base(QTask* task, QTaskEvent event, void* context) {
    return QTask_TriggerBaseHandler(task, SCameraControl_t.eType, event, context);
}
void* Base(QTask* task, QTaskEvent event) {
    return QTask_TriggerBaseHandlerNoContext(task, SCameraControl_t.eType, event);
}

}  // namespace

void* SCameraControl_CreateHandler(QTask* task, void* context) {
    Base(task, QTASK_EVENT_CREATE, context);
    SCameraControl* c = SCameraControl_Get(task);
    // Clearing the flag lets the first register-symbols event go through, so register and remove
    // stay paired.
    c->isDetection = c->isSymbolsRegistered = 0;
    // The expression must be initialised before it is compiled at update, run, or deinitialised at
    // delete.
    Level_InitLevelExpression(&c->tDetection);
    return nullptr;
}

// The terminal's "Active" is not asked: only destruction stops detection.
void* SCameraControl_RunHandler(QTask* task) {
    Base(task, QTASK_EVENT_RUN);
    SCameraControl* c = SCameraControl_Get(task);
    // An exploded terminal forces 0 on every run, whatever the expression says. An undefined
    // expression leaves the last value, such as a loaded one, untouched. The int32 result is cast
    // to uint8_t, so only its low byte survives: 2.7 becomes 2, and 300 becomes 44.
    if (c->tTerminal.tExplodeObject.isExploded)
        c->isDetection = 0;
    else if (Level_LevelExpressionDefined(&c->tDetection))
        c->isDetection = static_cast<uint8_t>(Level_TruncateToInt32(Level_RunLevelExpression(&c->tDetection, task)));
    return nullptr;
}

void* SCameraControl_DeleteHandler(QTask* task) {
    Base(task, QTASK_EVENT_DELETE);
    // Only tasks with a level ID (0 or more) fire the remove-symbols event, so the script variable
    // goes before its storage does.
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0)
        QTask_TriggerQTaskEventNoContext(task, Level_GetRemoveLevelScriptSymbolsEvent());
    // This comes after symbol removal and releases the compiled expression.
    Level_DeinitLevelExpression(&SCameraControl_Get(task)->tDetection);
    return nullptr;
}

// Context is a ParameterList** out-parameter. Every instance gets the same module-wide list.
void* SCameraControl_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = SCameraControl_t.ptParameterList;
    return nullptr;
}

void* SCameraControl_GetSerializeParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = SCameraControl_t.ptSerializeList;
    return nullptr;
}

void* SCameraControl_UpdateInternalDataHandler(QTask* task, void* context) {
    Base(task, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
    // The base update writes the parameters first, so the newly written expression text is what
    // gets compiled.
    Level_CompileLevelExpression(&SCameraControl_Get(task)->tDetection, task);
    return nullptr;
}

void* SCameraControl_RegisterScriptSymbolsHandler(QTask* task) {
    Base(task, Level_GetRegisterLevelScriptSymbolsEvent());
    SCameraControl* c = SCameraControl_Get(task);
    // A second registration would add the variable twice, so it is a no-op.
    if (c->isSymbolsRegistered) return nullptr;
    c->isSymbolsRegistered = 1;
    // The script reads the field through its address, so values written by the run handler show up
    // without registering again.
    Level_RegisterLevelScriptVariable(task, "isDetection", LEVEL_VARIABLE_INT8, &c->isDetection);
    return nullptr;
}

void* SCameraControl_RemoveScriptSymbolsHandler(QTask* task) {
    Base(task, Level_GetRemoveLevelScriptSymbolsEvent());
    SCameraControl* c = SCameraControl_Get(task);
    if (!c->isSymbolsRegistered) return nullptr;
    c->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(task, "isDetection", &c->isDetection);
    return nullptr;
}

QTaskType SCameraControl_GetQTaskType() { return SCameraControl_t.eType; }

void SCameraControl_Open() {
    SCameraControlModule& m = SCameraControl_t;
    // Derives from the terminal's list with room for one more entry, then appends the expression
    // as a variable string.
    m.ptParameterList =
        ParameterList_AddParameter(ParameterList_Derive(Terminal_GetParameterList(), 1),
                                   offsetof(SCameraControl, tDetection), Level_GetParameterTypeVarString(),
                                   "Detection Expression", 7, nullptr);
    // The saved state is the terminal's plus isDetection as a bool8, so a loaded value holds until
    // the next run evaluates the expression.
    m.ptSerializeList = ParameterList_AddParameter(ParameterList_Derive(Terminal_GetSerializeParameterList(), 1),
                                                   offsetof(SCameraControl, isDetection), Level_GetParameterTypebool8(),
                                                   "isDetection", 7, nullptr);
    // Created after both lists and sized for the whole struct, with Terminal as its base.
    const QTaskType t = m.eType =
        QTask_NewQTaskType("SCameraControl", sizeof(SCameraControl), Terminal_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, SCameraControl_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, SCameraControl_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, SCameraControl_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(),
                                  SCameraControl_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  SCameraControl_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRegisterLevelScriptSymbolsEvent(),
                                           SCameraControl_RegisterScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRemoveLevelScriptSymbolsEvent(),
                                           SCameraControl_RemoveScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetGetSerializeParameterList(),
                                  SCameraControl_GetSerializeParameterListHandler);
    Level_SetQTaskTypeSaved(t);
}

void SCameraControl_Close() {
    SCameraControlModule& m = SCameraControl_t;
    ParameterList_Delete(m.ptSerializeList);
    ParameterList_Delete(m.ptParameterList);
    // The type is deleted only if Open created one.
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    // Back to defaults: undefined type and null lists.
    m = SCameraControlModule{};
}
