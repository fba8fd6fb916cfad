/*
 * Level timers count logic ticks. Create puts each new timer into the shared list while the list
 * holds fewer than LEVELTIMER_MAX_SYNCHRONISED, and marks it synchronised. UpdateInternalData
 * compiles the "On" and "Reset" expressions and warns once for a timer left out. Each Run first
 * runs the children, then lets "On" set isRun and "Reset" clear nTick before counting. The
 * serialize list saves isRun and nTick, and the symbol handlers publish the same two fields to
 * scripts.
 */
#include "levelobjects/leveltimer.h"

#include <cstddef>

#include "foundation/ldebug.h"
#include "level/level.h"
#include "levelobjects/editorrigidobj.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "script/script.h"

namespace {

struct LevelTimerModule {
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
};
LevelTimerModule LevelTimer_t;

LevelTimer* AsTimer(QTask* task) { return reinterpret_cast<LevelTimer*>(task); }

}  // namespace

// Outside the anonymous namespace; the list is shared by all timers and is created in Open, so it
// exists before any timer's Create reads it.
QTaskType LevelTimer_eQTaskType = QTASK_TYPE_UNDEFINED;
QTaskList* LevelTimer_ptQTaskList = nullptr;

namespace {

void* Create(QTask* task, void*) {
    LevelTimer* t = AsTimer(task);
    t->vPosition = Real64x3{0.0, 0.0, 0.0};
    // The identity orientation; isRun starts at 1, and the "Initial run" parameter addresses the
    // same field.
    t->tOrientation = Real32x9{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};
    t->isRun = 1;
    t->nTick = 0;
    t->isSymbolsRegistered = 0;
    t->isWarned = 0;
    t->isSynchronised = 0;
    // With 31 timers already listed the 32nd finds the count at the limit and stays
    // unsynchronised; Delete takes a listed timer off, which frees its place for a later one.
    if (QTaskList_GetCount(LevelTimer_ptQTaskList) < LEVELTIMER_MAX_SYNCHRONISED) {
        QTaskList_Register(LevelTimer_ptQTaskList, task);
        t->isSynchronised = 1;
    }
    Level_InitLevelExpression(&t->tOn);
    Level_InitLevelExpression(&t->tReset);
    return nullptr;
}

void* Run(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    LevelTimer* t = AsTimer(task);
    // The expression's value goes through Level_TruncateToInt32 and only its low byte is kept, so
    // a whole 256 gives 0 and stops the timer while 2 keeps it running.
    if (Level_LevelExpressionDefined(&t->tOn))
        t->isRun = static_cast<uint8_t>(Level_TruncateToInt32(Level_RunLevelExpression(&t->tOn, task)));
    // Reset comes before the count, so a running timer ends a reset tick at 1 and a stopped one at
    // 0.
    if (Level_LevelExpressionDefined(&t->tReset) && Level_RunLevelExpression(&t->tReset, task) != 0.0) t->nTick = 0;
    // Adding in unsigned arithmetic wraps the count past the int32 maximum instead of overflowing
    // a signed value.
    if (t->isRun) t->nTick = static_cast<int32_t>(static_cast<uint32_t>(t->nTick) + 1u);
    return nullptr;
}

void* Delete(QTask* task) {
    // The symbol removal event is sent only for a task that has a level ID; only a listed timer is
    // then taken off the list.
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0)
        QTask_TriggerQTaskEventNoContext(task, Level_GetRemoveLevelScriptSymbolsEvent());
    LevelTimer* t = AsTimer(task);
    Level_DeinitLevelExpression(&t->tOn);
    Level_DeinitLevelExpression(&t->tReset);
    if (t->isSynchronised) QTaskList_Remove(LevelTimer_ptQTaskList, task);
    return nullptr;
}

void* UpdateInternalData(QTask* task, void*) {
    QTask_TriggerQTaskEventChildren(task, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    LevelTimer* t = AsTimer(task);
    Level_CompileLevelExpression(&t->tOn, task);
    Level_CompileLevelExpression(&t->tReset, task);
    // isWarned limits the warning to once per timer, however often this handler runs.
    if (!t->isSynchronised && !t->isWarned) {
        t->isWarned = 1;
        char name[LEVEL_UNIQUE_NAME_SIZE];
        LDebug_Warning("More than %u level timers: %s is not kept in step with the clients.",
                       LEVELTIMER_MAX_SYNCHRONISED, Level_GetUniqueQTaskNameFromTask(name, task));
    }
    return nullptr;
}

void* RegisterSymbols(QTask* task) {
    LevelTimer* t = AsTimer(task);
    if (t->isSymbolsRegistered) return nullptr;
    const bool run = Level_RegisterLevelScriptVariable(task, "isRun", LEVEL_VARIABLE_INT8, &t->isRun);
    const bool tick = Level_RegisterLevelScriptVariable(task, "nTick", LEVEL_VARIABLE_INT32, &t->nTick);
    // Counts as registered if either name was accepted; RemoveSymbols then removes both names.
    t->isSymbolsRegistered = run || tick;
    return nullptr;
}

void* RemoveSymbols(QTask* task) {
    LevelTimer* t = AsTimer(task);
    if (!t->isSymbolsRegistered) return nullptr;
    t->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(task, "isRun", &t->isRun);
    Level_RemoveLevelScriptVariable(task, "nTick", &t->nTick);
    return nullptr;
}

// The level-object type this module registers.
const LevelObjectType LevelTimer_tType = {
    "LevelTimer", sizeof(LevelTimer), EditorRigidObj_GetQTaskType, LEVELOBJECT_SAVED,
    Create, Run, Delete, UpdateInternalData, RegisterSymbols, RemoveSymbols,
    &LevelTimer_t.ptParameterList, &LevelTimer_t.ptSerializeList,
};

}  // namespace

QTaskType LevelTimer_GetQTaskType() { return LevelTimer_eQTaskType; }
QTaskList* LevelTimer_GetQTaskList() { return LevelTimer_ptQTaskList; }
int32_t LevelTimer_GetTime(QTask* timer) { return AsTimer(timer)->nTick; }
void LevelTimer_SetTime(QTask* timer, int32_t ticks) { AsTimer(timer)->nTick = ticks; }

void LevelTimer_Open() {
    LevelTimerModule& m = LevelTimer_t;
    // The type comes first, then the timer list, then the parameter lists; each AddParameter
    // result is kept as the list to add the next entry to.
    const QTaskType type = LevelTimer_eQTaskType = LevelObject_NewType<LevelTimer_tType>();
    LevelTimer_ptQTaskList = QTaskList_New(LEVELTIMER_MAX_SYNCHRONISED);

    ParameterList* list = ParameterList_New(5);
    list = ParameterList_AddParameter(list, offsetof(LevelTimer, vPosition), Level_GetParameterTypeObjectPos(),
                                      "Position", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(LevelTimer, tOrientation), Level_GetParameterTypeReal32x9(),
                                      "Orientation", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(LevelTimer, tOn), Level_GetParameterTypeVarString(), "On", 7,
                                      nullptr);
    list = ParameterList_AddParameter(list, offsetof(LevelTimer, tReset), Level_GetParameterTypeVarString(), "Reset",
                                      7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(list, offsetof(LevelTimer, isRun), Level_GetParameterTypebool8(),
                                                   "Initial run", 7, nullptr);
    // The saved state is isRun and nTick; "Initial run" above and "isRun" here address the same
    // field, once as an editor parameter and once as saved state.
    ParameterList* save = ParameterList_New(2);
    save = ParameterList_AddParameter(save, offsetof(LevelTimer, isRun), Level_GetParameterTypebool8(), "isRun", 7,
                                      nullptr);
    m.ptSerializeList = ParameterList_AddParameter(save, offsetof(LevelTimer, nTick), Level_GetParameterTypeint32(),
                                                   "nTick", 7, nullptr);
    Script_RegisterConst("TASKTYPE_LEVELTIMER", type);
}

void LevelTimer_Close() {
    LevelTimerModule& m = LevelTimer_t;
    Symbol* symbol = nullptr;
    // The constant is removed only when its symbol is still found.
    if (Symbol_Find("TASKTYPE_LEVELTIMER", &symbol)) Script_RemoveSymbol("TASKTYPE_LEVELTIMER");
    ParameterList_Delete(m.ptParameterList);
    ParameterList_Delete(m.ptSerializeList);
    m.ptParameterList = m.ptSerializeList = nullptr;
    QTaskList_Delete(LevelTimer_ptQTaskList);
    LevelTimer_ptQTaskList = nullptr;
    QTask_DeleteQTaskType(LevelTimer_eQTaskType);
    LevelTimer_eQTaskType = QTASK_TYPE_UNDEFINED;
}
