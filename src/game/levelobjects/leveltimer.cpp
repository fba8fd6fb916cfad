#include "game/levelobjects/leveltimer.h"

namespace {

// STAND-IN: the level timer's record; the timer type's own record replaces it.
struct LevelTimerStandIn {
    QTask tQTask;
    int32_t nTick;
};

QTaskType LevelTimer_eQTaskType = QTASK_TYPE_UNDEFINED;
QTaskList* LevelTimer_ptQTaskList = nullptr;

void* CreateHandler(QTask* task, void*) {
    reinterpret_cast<LevelTimerStandIn*>(task)->nTick = 0;
    if (LevelTimer_ptQTaskList) QTaskList_RegisterSafe(LevelTimer_ptQTaskList, task);
    return nullptr;
}

void* DeleteHandler(QTask* task) {
    if (LevelTimer_ptQTaskList) QTaskList_RemoveSafe(LevelTimer_ptQTaskList, task);
    return nullptr;
}

}  // namespace

QTaskType LevelTimer_GetQTaskType() { return LevelTimer_eQTaskType; }
QTaskList* LevelTimer_GetQTaskList() { return LevelTimer_ptQTaskList; }
int32_t LevelTimer_GetTime(QTask* timer) { return reinterpret_cast<LevelTimerStandIn*>(timer)->nTick; }
void LevelTimer_SetTime(QTask* timer, int32_t ticks) { reinterpret_cast<LevelTimerStandIn*>(timer)->nTick = ticks; }

// STAND-IN: the level-timer type (its expressions, run, parameters and script
// symbols) replaces this bare type, which only keeps a count in its list.
void LevelTimer_Open() {
    LevelTimer_eQTaskType = QTask_NewQTaskType("LevelTimer", sizeof(LevelTimerStandIn), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(LevelTimer_eQTaskType, QTASK_EVENT_CREATE, CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(LevelTimer_eQTaskType, QTASK_EVENT_DELETE, DeleteHandler);
    LevelTimer_ptQTaskList = QTaskList_New(32);
}

void LevelTimer_Close() {
    if (LevelTimer_ptQTaskList) QTaskList_Delete(LevelTimer_ptQTaskList);
    LevelTimer_ptQTaskList = nullptr;
    if (LevelTimer_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(LevelTimer_eQTaskType);
    LevelTimer_eQTaskType = QTASK_TYPE_UNDEFINED;
}
