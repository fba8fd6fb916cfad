/*
 * Runs a level countdown timer task. A start expression starts it; after that it loses one tick
 * per run unless the pause expression holds it, and it expires after reaching zero. While running,
 * it keeps a display task under the screen task, which receives the remaining ticks and formats
 * them as minutes and seconds. Open registers both task types with an editor list and a save list,
 * and Close removes them. Editing resets the countdown from the seconds value, while save and load
 * carry the ticks and status.
 */
#include "game/missiontimer.h"

#include <cstddef>
#include <cstdio>

#include "game/flow.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "presentation/screen.h"
#include "world/dyncubeobj.h"

namespace {

// Open creates all four members and Close releases them. The editor list holds the two expressions
// and the seconds; the save list holds the tick count and the status.
struct MissionTimerModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    QTaskType eDrawQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
};
MissionTimerModule MissionTimer_t;

MissionTimer* AsTimer(QTask* task) { return reinterpret_cast<MissionTimer*>(task); }
MissionTimerDrawTask* AsDraw(QTask* task) { return reinterpret_cast<MissionTimerDrawTask*>(task); }

// Reuses the existing reference when there is one, so a display made again after deletion is
// reached through the same reference.
void NewDrawTask(MissionTimer* t) {
    QTask* draw = QTask_NewFn(Flow_GetScreenQTask(), MissionTimer_t.eDrawQTaskType, nullptr);
    if (t->ptDrawTask) QTask_SetQTaskRef(t->ptDrawTask, draw);
    else t->ptDrawTask = QTask_NewQTaskRef(draw);
}

void DeleteDrawTask(MissionTimer* t) { QTask_DeleteQTaskAndQTaskRefSafe(&t->ptDrawTask); }

void* Create(QTask* task, void*) {
    MissionTimer* t = AsTimer(task);
    Level_InitLevelExpression(&t->tStart);
    Level_InitLevelExpression(&t->tPause);
    t->eStatus = MISSIONTIMER_WAITING;
    t->fTimeInSeconds = 0.0f;
    t->nTicksLeft = 0;
    t->ptDrawTask = nullptr;
    return nullptr;
}

void* Run(QTask* task) {
    MissionTimer* t = AsTimer(task);
    if (t->eStatus == MISSIONTIMER_WAITING) {
        // An undefined start expression leaves the timer waiting forever; any nonzero result
        // starts it.
        if (Level_LevelExpressionDefined(&t->tStart) && Level_RunLevelExpression(&t->tStart, task) != 0.0) {
            t->eStatus = MISSIONTIMER_RUNNING;
            NewDrawTask(t);
        }
    } else if (t->eStatus == MISSIONTIMER_RUNNING) {
        // Makes the display again when it is gone, as after the remove event or a load.
        if (!QReference_GetQTask(t->ptDrawTask)) NewDrawTask(t);
        if (!Level_LevelExpressionDefined(&t->tPause) || Level_RunLevelExpression(&t->tPause, task) == 0.0) {
            // Counts down only on runs the pause expression does not stop. A timer at 0 expires on
            // its next unpaused run, so nTicksLeft 2 takes three runs: 1, then 0, then expired.
            if (t->nTicksLeft > 0) --t->nTicksLeft;
            else t->eStatus = MISSIONTIMER_EXPIRED;
        }
    }
    // Expired is final, since no branch above leaves it. The display gets its last tick count
    // before it is deleted.
    if (t->ptDrawTask) {
        if (QTask* draw = QReference_GetQTask(t->ptDrawTask)) AsDraw(draw)->nTicks = t->nTicksLeft;
        if (t->eStatus == MISSIONTIMER_EXPIRED) DeleteDrawTask(t);
    }
    return nullptr;
}

void* Delete(QTask* task) {
    MissionTimer* t = AsTimer(task);
    Level_DeinitLevelExpression(&t->tStart);
    Level_DeinitLevelExpression(&t->tPause);
    DeleteDrawTask(t);
    return nullptr;
}

void* UpdateInternalData(QTask* task, void*) {
    MissionTimer* t = AsTimer(task);
    Level_CompileLevelExpression(&t->tStart, task);
    Level_CompileLevelExpression(&t->tPause, task);
    // Each edit restarts the countdown from the seconds value, truncated to whole ticks.
    t->nTicksLeft = Level_TruncateToInt32(static_cast<double>(t->fTimeInSeconds) * MISSIONTIMER_TICKS_PER_SECOND);
    return nullptr;
}

void* Remove(QTask* task, void*) {
    // Only the display is deleted. The timer keeps its state, and a running timer makes the
    // display again on its next run.
    DeleteDrawTask(AsTimer(task));
    return nullptr;
}

// A running timer makes its display again on its next run.
void* DeSerialize(QTask* task, void* reader) {
    DeleteDrawTask(AsTimer(task));
    return Serialize_DeSerializeHandler(task, reader);
}

void* GetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = MissionTimer_t.ptParameterList;
    return nullptr;
}
void* GetSerializeList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = MissionTimer_t.ptSerializeList;
    return nullptr;
}

void* DrawCreate(QTask* task, void*) {
    AsDraw(task)->nTicks = 0;
    AsDraw(task)->zText[0] = 0;
    return nullptr;
}
// Nothing is drawn in this build: the screen's draw pass only makes the text.
void* Draw(QTask* task, void*) {
    MissionTimer_FormatTime(AsDraw(task)->zText, MISSIONTIMER_TEXT_SIZE, AsDraw(task)->nTicks);
    return nullptr;
}

}  // namespace

void MissionTimer_FormatTime(char* buffer, int32_t size, int32_t ticks) {
    // Minutes, then seconds within the minute: with T ticks per second, 75 x T ticks print as "01
    // : 15".
    constexpr int32_t perMinute = 60 * MISSIONTIMER_TICKS_PER_SECOND;
    std::snprintf(buffer, static_cast<size_t>(size), "%02d : %02d", ticks / perMinute,
                  (ticks % perMinute) / MISSIONTIMER_TICKS_PER_SECOND);
}

QTaskType MissionTimer_GetQTaskType() { return MissionTimer_t.eQTaskType; }
QTaskType MissionTimer_GetDrawQTaskType() { return MissionTimer_t.eDrawQTaskType; }

void MissionTimer_Open() {
    MissionTimerModule& m = MissionTimer_t;
    const QTaskType base = QTask_GetBaseQTaskType();
    const QTaskType type = m.eQTaskType = QTask_NewQTaskType("MissionTimer", sizeof(MissionTimer), base, 0);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, Delete);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, Run);
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetUpdateInternalDataQTaskEvent(), UpdateInternalData);
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetGetParameterListQTaskEvent(), GetList);
    // Each optional event is linked only when the module that owns it defines it.
    if (DynCubeObj_GetRemoveQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(type, DynCubeObj_GetRemoveQTaskEvent(), Remove);
    QTask_LinkQTaskEventHandlerFn(type, Serialize_GetGetSerializeParameterList(), GetSerializeList);
    QTask_LinkQTaskEventHandlerFn(type, Serialize_GetDeSerializeQTaskEvent(), DeSerialize);
    Level_SetQTaskTypeSaved(type);

    const QTaskType draw = m.eDrawQTaskType =
        QTask_NewQTaskType("MissionTimerDrawTask", sizeof(MissionTimerDrawTask), base, 0);
    QTask_LinkQTaskEventHandlerFn(draw, QTASK_EVENT_CREATE, DrawCreate);
    QTask_LinkQTaskEventHandlerNoContextFn(draw, QTASK_EVENT_DELETE, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerFn(draw, ParameterList_GetUpdateInternalDataQTaskEvent(), QTask_NullHandler);
    if (Screen_GetDrawQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(draw, Screen_GetDrawQTaskEvent(), Draw);

    // Each list is sized to the parameters added to it: three edited and two saved.
    ParameterList* list = ParameterList_New(3);
    list = ParameterList_AddParameter(list, offsetof(MissionTimer, tStart), Level_GetParameterTypeVarString(),
                                      "Start Timer Expression", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(MissionTimer, tPause), Level_GetParameterTypeVarString(),
                                      "Pause Timer Expression", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(list, offsetof(MissionTimer, fTimeInSeconds),
                                                   Level_GetParameterTypeReal32(), "Time In Seconds", 7, nullptr);
    ParameterList* save = ParameterList_New(2);
    save = ParameterList_AddParameter(save, offsetof(MissionTimer, nTicksLeft), Level_GetParameterTypeint32(),
                                      "nTicksLeft", 7, nullptr);
    m.ptSerializeList = ParameterList_AddParameter(save, offsetof(MissionTimer, eStatus),
                                                   Level_GetParameterTypeint32(), "eStatus", 7, nullptr);
}

void MissionTimer_Close() {
    MissionTimerModule& m = MissionTimer_t;
    ParameterList_Delete(m.ptParameterList);
    ParameterList_Delete(m.ptSerializeList);
    m.ptParameterList = m.ptSerializeList = nullptr;
    QTask_DeleteQTaskType(m.eDrawQTaskType);
    QTask_DeleteQTaskType(m.eQTaskType);
    m.eDrawQTaskType = m.eQTaskType = QTASK_TYPE_UNDEFINED;
}
