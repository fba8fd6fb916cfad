// Alarm panels: terminals that evaluate a trigger expression (something sets
// the alarm off now) and an alarm expression (the alarm is on) every run. The
// AI hears the alarm's edges, and each raised alarm counts in the player's
// mission statistics. A destroyed or inactive panel silences both.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "objects/terminal.h"

constexpr int32_t ALARMCONTROL_EVENT_RAISED = 7;
constexpr int32_t ALARMCONTROL_EVENT_CLEARED = 8;

struct AlarmControl {
    Terminal tTerminal;
    int32_t isTrigger;  // "%s.isTrigger"
    int32_t isAlarm;  // "%s.isAlarm"
    int32_t isLastAlarm;
    int32_t nTriggerLastTick;  // "%s.nTriggerLastTick"; -10000 before the first trigger
    int32_t isSymbolsRegistered;
    LevelExpression tTrigger;  // "Trigger Expression"
    LevelExpression tAlarm;  // "Alarm Expression"
};

inline AlarmControl* AlarmControl_Get(QTask* task) { return reinterpret_cast<AlarmControl*>(task); }

void AlarmControl_Open();
void AlarmControl_Close();
QTaskType AlarmControl_GetQTaskType();
int32_t AlarmControl_GetAlarm(QTask* control);
int32_t AlarmControl_GetLastAlarm(QTask* control);
// The control created last, or null.
QTask* AlarmControl_GetAlarmControl();

void* AlarmControl_CreateHandler(QTask* task, void* context);
void* AlarmControl_RunHandler(QTask* task);
void* AlarmControl_DeleteHandler(QTask* task);
void* AlarmControl_GetParameterListHandler(QTask* task, void* context);
void* AlarmControl_UpdateInternalDataHandler(QTask* task, void* context);
void* AlarmControl_RegisterScriptSymbolsHandler(QTask* task);
void* AlarmControl_RemoveScriptSymbolsHandler(QTask* task);
void* AlarmControl_GetSerializeParameterListHandler(QTask* task, void* context);
