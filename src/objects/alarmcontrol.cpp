/*
 * Registers AlarmControl as a type derived from Terminal; each handler first passes the event to
 * the terminal's own handler, then does the alarm's part. Every run copies the alarm flag into
 * isLastAlarm, evaluates the trigger and alarm expressions, and on a rising or falling alarm sends
 * an event to the human AI; a rise also counts in the mission statistics of the task with level ID
 * 0 when it derives from Human. Three fields are exposed to level scripts, registered and removed
 * behind a flag so each happens once. The module remembers the control created last until that
 * control is deleted.
 */
#include "objects/alarmcontrol.h"

#include <cstddef>
#include <cstdint>

#include "ai/humanai.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "humans/human.h"

namespace {

// Same order as Field, which the register and remove loops pair by index.
constexpr const char* kSymbols[] = {"isTrigger", "isAlarm", "nTriggerLastTick"};

struct AlarmControlModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
    QTask* ptCurrent = nullptr;  // created last
};
AlarmControlModule AlarmControl_t;

void* Base(QTask* task, QTaskEvent event, void* context) {
    return QTask_TriggerBaseHandler(task, AlarmControl_t.eType, event, context);
}
void* Base(QTask* task, QTaskEvent event) {
    return QTask_TriggerBaseHandlerNoContext(task, AlarmControl_t.eType, event);
}

int32_t* Field(AlarmControl* a, int32_t i) {
    int32_t* fields[] = {&a->isTrigger, &a->isAlarm, &a->nTriggerLastTick};
    return fields[i];
}

// Truncated, kept to a signed byte, widened again.
int32_t AsSignedByte(double value) { return static_cast<int8_t>(static_cast<uint8_t>(Level_TruncateToInt32(value))); }

void SendEvent(int32_t kind) {
    HumanAIEventInfo info{};
    info.eType = kind;
    info.iTeam = -1;
    HumanAI_SendEvent(&info);
}

}  // namespace

void* AlarmControl_CreateHandler(QTask* task, void* context) {
    Base(task, QTASK_EVENT_CREATE, context);
    AlarmControl* a = AlarmControl_Get(task);
    a->isTrigger = a->isAlarm = a->isLastAlarm = 0;
    a->nTriggerLastTick = -10000;
    a->isSymbolsRegistered = 0;
    Level_InitLevelExpression(&a->tTrigger);
    Level_InitLevelExpression(&a->tAlarm);
    // Each new control replaces the remembered one; the Delete handler clears it only if it is
    // still this task.
    AlarmControl_t.ptCurrent = task;
    return nullptr;
}

void* AlarmControl_RunHandler(QTask* task) {
    Base(task, QTASK_EVENT_RUN);
    AlarmControl* a = AlarmControl_Get(task);
    a->isLastAlarm = a->isAlarm;
    // A destroyed or inactive panel zeroes both flags without sending the cleared event, while
    // isLastAlarm keeps the previous run's value, so a reader comparing the two sees the drop.
    if (a->tTerminal.tExplodeObject.isExploded || !a->tTerminal.isActive) {
        a->isTrigger = a->isAlarm = 0;
        return nullptr;
    }
    const int32_t wasAlarm = a->isAlarm;
    // With no trigger expression, isTrigger and its tick stay as they were; likewise an undefined
    // alarm expression leaves isAlarm unchanged, so no edge fires.
    if (Level_LevelExpressionDefined(&a->tTrigger)) {
        // Results pass through a signed byte: 255.9 truncates to 255 and reads -1, still true,
        // while 256 reads 0 and counts as off.
        a->isTrigger = AsSignedByte(Level_RunLevelExpression(&a->tTrigger, task));
        if (a->isTrigger) a->nTriggerLastTick = Level_GetTicks();
    }
    if (Level_LevelExpressionDefined(&a->tAlarm)) a->isAlarm = AsSignedByte(Level_RunLevelExpression(&a->tAlarm, task));
    if (!wasAlarm && a->isAlarm) {
        SendEvent(ALARMCONTROL_EVENT_RAISED);
        // Only a task with level ID 0 that derives from Human gets the count; any other, or none,
        // is skipped.
        QTask* player = Level_GetQTaskFromLevelQTaskID(0);
        if (player && QTask_IsQTaskTypeDerived(player->nType, Human_GetQTaskType()))
            ++Human_Get(player)->tMissionStats.nTimesAlarmTriggered;
    } else if (wasAlarm && !a->isAlarm) {
        SendEvent(ALARMCONTROL_EVENT_CLEARED);
    }
    return nullptr;
}

void* AlarmControl_DeleteHandler(QTask* task) {
    Base(task, QTASK_EVENT_DELETE);
    // Script symbols are removed through the event only for a task that has a level ID; the remove
    // handler's flag makes a repeat harmless.
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0)
        QTask_TriggerQTaskEventNoContext(task, Level_GetRemoveLevelScriptSymbolsEvent());
    AlarmControl* a = AlarmControl_Get(task);
    Level_DeinitLevelExpression(&a->tTrigger);
    Level_DeinitLevelExpression(&a->tAlarm);
    if (AlarmControl_t.ptCurrent == task) AlarmControl_t.ptCurrent = nullptr;
    return nullptr;
}

void* AlarmControl_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = AlarmControl_t.ptParameterList;
    return nullptr;
}

void* AlarmControl_GetSerializeParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = AlarmControl_t.ptSerializeList;
    return nullptr;
}

void* AlarmControl_UpdateInternalDataHandler(QTask* task, void* context) {
    Base(task, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
    AlarmControl* a = AlarmControl_Get(task);
    Level_CompileLevelExpression(&a->tTrigger, task);
    Level_CompileLevelExpression(&a->tAlarm, task);
    return nullptr;
}

void* AlarmControl_RegisterScriptSymbolsHandler(QTask* task) {
    Base(task, Level_GetRegisterLevelScriptSymbolsEvent());
    AlarmControl* a = AlarmControl_Get(task);
    // The flag keeps a second register event from adding the variables twice; Create clears it so
    // the first one goes through.
    if (a->isSymbolsRegistered) return nullptr;
    a->isSymbolsRegistered = 1;
    for (int32_t i = 0; i < 3; ++i) Level_RegisterLevelScriptVariable(task, kSymbols[i], LEVEL_VARIABLE_INT32, Field(a, i));
    return nullptr;
}

void* AlarmControl_RemoveScriptSymbolsHandler(QTask* task) {
    Base(task, Level_GetRemoveLevelScriptSymbolsEvent());
    AlarmControl* a = AlarmControl_Get(task);
    if (!a->isSymbolsRegistered) return nullptr;
    a->isSymbolsRegistered = 0;
    for (int32_t i = 0; i < 3; ++i) Level_RemoveLevelScriptVariable(task, kSymbols[i], Field(a, i));
    return nullptr;
}

int32_t AlarmControl_GetAlarm(QTask* control) { return AlarmControl_Get(control)->isAlarm; }
int32_t AlarmControl_GetLastAlarm(QTask* control) { return AlarmControl_Get(control)->isLastAlarm; }
QTask* AlarmControl_GetAlarmControl() { return AlarmControl_t.ptCurrent; }
QTaskType AlarmControl_GetQTaskType() { return AlarmControl_t.eType; }

void AlarmControl_Open() {
    AlarmControlModule& m = AlarmControl_t;
    const int32_t text = Level_GetParameterTypeVarString();
    const int32_t int32 = Level_GetParameterTypeint32();
    // Derived from the terminal's list with room for two more entries, so the list holds the
    // terminal's parameters plus the two expressions.
    ParameterList* l = ParameterList_Derive(Terminal_GetParameterList(), 2);
    l = ParameterList_AddParameter(l, offsetof(AlarmControl, tTrigger), text, "Trigger Expression", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(l, offsetof(AlarmControl, tAlarm), text, "Alarm Expression", 7,
                                                   nullptr);
    // The serialize list extends the terminal's with four ints, isLastAlarm among them, which is
    // not registered as a script variable.
    ParameterList* s = ParameterList_Derive(Terminal_GetSerializeParameterList(), 4);
    s = ParameterList_AddParameter(s, offsetof(AlarmControl, isTrigger), int32, "isTrigger", 7, nullptr);
    s = ParameterList_AddParameter(s, offsetof(AlarmControl, isAlarm), int32, "isAlarm", 7, nullptr);
    s = ParameterList_AddParameter(s, offsetof(AlarmControl, isLastAlarm), int32, "isLastAlarm", 7, nullptr);
    m.ptSerializeList =
        ParameterList_AddParameter(s, offsetof(AlarmControl, nTriggerLastTick), int32, "nTriggerLastTick", 7, nullptr);
    const QTaskType t = m.eType =
        QTask_NewQTaskType("AlarmControl", sizeof(AlarmControl), Terminal_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, AlarmControl_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, AlarmControl_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, AlarmControl_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), AlarmControl_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  AlarmControl_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRegisterLevelScriptSymbolsEvent(),
                                           AlarmControl_RegisterScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRemoveLevelScriptSymbolsEvent(),
                                           AlarmControl_RemoveScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetGetSerializeParameterList(),
                                  AlarmControl_GetSerializeParameterListHandler);
    Level_SetQTaskTypeSaved(t);
}

void AlarmControl_Close() {
    AlarmControlModule& m = AlarmControl_t;
    // Both lists and the type are released, then the module resets, which also drops the
    // remembered control.
    ParameterList_Delete(m.ptSerializeList);
    ParameterList_Delete(m.ptParameterList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = AlarmControlModule{};
}
