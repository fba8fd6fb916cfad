/*
 * Runs chains of SequenceCommand siblings. Only the first SequenceCommand child of a parent drives
 * a chain: it keeps a reference to the current step and, each tick, triggers that step's
 * RunSequenceCommand event, which evaluates the step's IsRun, Run, IsNext and Next expressions.
 * While that event runs, the driver is published in ptDriver. SequenceCommand_SetCommand then
 * moves the driver's current step to the next sibling of the type, jumps to a step by level task
 * ID, or stops the chain. The current reference and the stopped flag are saved through a separate
 * serialize list.
 */
#include "levelobjects/sequencecommand.h"

#include <cstddef>
#include <initializer_list>

#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "level/serializeqtaskref.h"
#include "script/script.h"

namespace {

struct SequenceCommandModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eRunSequenceCommand = QTASK_EVENT_NULL;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
    // The driver whose step runs now; "SequenceCommand_SetCommand" acts on it only.
    SequenceCommand* ptDriver = nullptr;
};
SequenceCommandModule SequenceCommand_t;

SequenceCommand* AsCommand(QTask* task) { return reinterpret_cast<SequenceCommand*>(task); }

QTask* Current(const SequenceCommand* c) { return QReference_GetQTask(c->ptCurrent); }

// The reference is kept and pointed elsewhere, so stepping allocates nothing.
void SetCurrent(SequenceCommand* c, QTask* task) {
    if (c->ptCurrent) QTask_SetQTaskRef(c->ptCurrent, task);
    else if (task) c->ptCurrent = QTask_NewQTaskRef(task);
}

// An undefined expression counts as false, and the result is truncated first: 0.7 reads as 0 and
// so as false.
bool Holds(LevelExpression* e, QTask* owner) {
    return Level_LevelExpressionDefined(e) && Level_TruncateToInt32(Level_RunLevelExpression(e, owner)) != 0;
}

void* Create(QTask* task, void*) {
    SequenceCommand* c = AsCommand(task);
    for (LevelExpression* e : {&c->tIsRun, &c->tRun, &c->tIsNext, &c->tNext}) Level_InitLevelExpression(e);
    c->ptCurrent = nullptr;
    c->isStopped = 0;
    return nullptr;
}

void* Run(QTask* task) {
    SequenceCommandModule& t = SequenceCommand_t;
    // Only the first SequenceCommand under a parent drives. The others return at once, and their
    // expressions run only while they are the current step.
    if (!task->ptParent) return nullptr;
    if (QTask_GetFirstChildOfType(task->ptParent, t.eQTaskType) != task) return nullptr;
    SequenceCommand* driver = AsCommand(task);
    // A stopped driver stays stopped: UpdateInternalData resets the current step but not this
    // flag.
    if (static_cast<uint8_t>(driver->isStopped)) return nullptr;
    // When the current step reads null, as after UpdateInternalData, the driver itself becomes the
    // step, so a chain moved past its last step starts again from the driver.
    if (!Current(driver)) SetCurrent(driver, task);
    // The outer driver is saved and restored, so a chain run from inside another step's expression
    // hands control back afterwards.
    SequenceCommand* outer = t.ptDriver;
    t.ptDriver = driver;
    QTask_TriggerQTaskEventNoContext(Current(driver), t.eRunSequenceCommand);
    t.ptDriver = outer;
    return nullptr;
}

void* RunSequenceCommand(QTask* task) {
    SequenceCommand* c = AsCommand(task);
    // Run executes whenever IsRun holds. Next executes only when IsNext also holds.
    if (!Holds(&c->tIsRun, task)) return nullptr;
    if (Level_LevelExpressionDefined(&c->tRun)) Level_RunLevelExpression(&c->tRun, task);
    if (Holds(&c->tIsNext, task) && Level_LevelExpressionDefined(&c->tNext)) Level_RunLevelExpression(&c->tNext, task);
    return nullptr;
}

void* Delete(QTask* task) {
    SequenceCommand* c = AsCommand(task);
    if (c->ptCurrent) QTask_DeleteQTaskRef(c->ptCurrent);
    c->ptCurrent = nullptr;
    for (LevelExpression* e : {&c->tIsRun, &c->tRun, &c->tIsNext, &c->tNext}) Level_DeinitLevelExpression(e);
    // A driver deleted during its own step is unpublished, so SetCommand finds no driver.
    if (SequenceCommand_t.ptDriver == c) SequenceCommand_t.ptDriver = nullptr;
    return nullptr;
}

void* UpdateInternalData(QTask* task, void*) {
    SequenceCommand* c = AsCommand(task);
    // Points the current step at nothing, so the next Run restarts the chain at the driver. Then
    // the four expressions are compiled.
    SetCurrent(c, nullptr);
    for (LevelExpression* e : {&c->tIsRun, &c->tRun, &c->tIsNext, &c->tNext}) Level_CompileLevelExpression(e, task);
    return nullptr;
}

// The level-object type this module registers.
const LevelObjectType SequenceCommand_tType = {
    "SequenceCommand", sizeof(SequenceCommand), QTask_GetBaseQTaskType, LEVELOBJECT_SAVED,
    Create, Run, Delete, UpdateInternalData, nullptr, nullptr,
    &SequenceCommand_t.ptParameterList, &SequenceCommand_t.ptSerializeList,
};

}  // namespace

ScriptValue SequenceCommand_SetCommand(ScriptContext, ScriptArgs* args) {
    SequenceCommandModule& t = SequenceCommand_t;
    SequenceCommand* driver = t.ptDriver;
    if (!driver) return ScriptValue_Int(0);
    // With no argument the command is NEXT. Evaluating an argument can run script that ends the
    // step, which the next line checks.
    const int32_t command = Script_GetNumArguments(args) > 0 ? Script_EvalArgInt(args, 0) : SEQUENCECOMMAND_NEXT;
    if (t.ptDriver != driver) return ScriptValue_Int(0);  // the argument ended the run
    if (command == SEQUENCECOMMAND_NEXT) {
        QTask* current = Current(driver);
        // After the last step of the type the current step becomes null, and the chain restarts at
        // the driver on the next tick.
        SetCurrent(driver, current ? QTask_GetNextSiblingOfType(current, t.eQTaskType) : nullptr);
    } else if (command >= 0) {
        QTask* task = Level_GetQTaskFromLevelQTaskID(command);
        if (task && QTask_IsQTaskTypeDerived(task->nType, t.eQTaskType)) SetCurrent(driver, task);
        else driver->isStopped = 1;
    } else {
        driver->isStopped = 1;
    }
    return ScriptValue_Int(0);
}

QTaskType SequenceCommand_GetQTaskType() { return SequenceCommand_t.eQTaskType; }
QTaskEvent SequenceCommand_GetRunSequenceCommandQTaskEvent() { return SequenceCommand_t.eRunSequenceCommand; }

void SequenceCommand_Open() {
    SequenceCommandModule& t = SequenceCommand_t;
    const QTaskType type = t.eQTaskType = LevelObject_NewType<SequenceCommand_tType>();
    // The step event is created for this type and linked to RunSequenceCommand, which the driver
    // triggers on its current step.
    t.eRunSequenceCommand = QTask_NewQTaskEventNoContextFn(type, "RunSequenceCommand");
    QTask_LinkQTaskEventHandlerNoContextFn(type, t.eRunSequenceCommand, RunSequenceCommand);

    const int32_t text = Level_GetParameterTypeVarString();
    // The four expressions are edited as variable strings, in the order IsRun, Run, IsNext, Next.
    ParameterList* list = ParameterList_New(4);
    list = ParameterList_AddParameter(list, offsetof(SequenceCommand, tIsRun), text, "IsRun Expression", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(SequenceCommand, tRun), text, "Run Expression", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(SequenceCommand, tIsNext), text, "IsNext Expression", 7, nullptr);
    t.ptParameterList =
        ParameterList_AddParameter(list, offsetof(SequenceCommand, tNext), text, "Next Expression", 7, nullptr);
    // Only the current reference and the stopped flag are serialized, apart from the editor
    // parameters.
    ParameterList* save = ParameterList_New(2);
    save = ParameterList_AddParameter(save, offsetof(SequenceCommand, ptCurrent),
                                      SerializeQTaskRef_GetParameterType(), "ptQTaskRef", 7, nullptr);
    t.ptSerializeList = ParameterList_AddParameter(save, offsetof(SequenceCommand, isStopped),
                                                   Level_GetParameterTypebool8(), "isExploded", 7, nullptr);

    Script_RegisterConst("SEQUENCECOMMAND_NEXT", SEQUENCECOMMAND_NEXT);
    Script_RegisterConst("SEQUENCECOMMAND_STOP", SEQUENCECOMMAND_STOP);
    Script_RegisterFunction("SequenceCommand_SetCommand", SequenceCommand_SetCommand, 0, -1);
    t.ptDriver = nullptr;
}

void SequenceCommand_Close() {
    SequenceCommandModule& t = SequenceCommand_t;
    // Each symbol is removed only if it is still found.
    for (const char* name : {"SequenceCommand_SetCommand", "SEQUENCECOMMAND_STOP", "SEQUENCECOMMAND_NEXT"}) {
        Symbol* symbol = nullptr;
        if (Symbol_Find(name, &symbol)) Script_RemoveSymbol(name);
    }
    // The lists are deleted first, then the event, then the type, and every handle is reset so a
    // later open starts clean.
    ParameterList_Delete(t.ptParameterList);
    ParameterList_Delete(t.ptSerializeList);
    t.ptParameterList = t.ptSerializeList = nullptr;
    QTask_DeleteQTaskEventNoContext(t.eRunSequenceCommand);
    t.eRunSequenceCommand = QTASK_EVENT_NULL;
    QTask_DeleteQTaskType(t.eQTaskType);
    t.eQTaskType = QTASK_TYPE_UNDEFINED;
    t.ptDriver = nullptr;
}
