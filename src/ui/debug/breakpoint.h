// Break points: editor objects naming a task event and a level task on which
// execution would stop for debugging, with a keyboard switch (key 1) that
// turns them all on or off. The task system's event hook is empty in this
// program, so a break point stops nothing: it keeps its settings, resolves its
// event name and toggles the switch.
#pragma once
#include <cstdint>

#include "foundation/node.h"
#include "foundation/qtask.h"

constexpr int32_t BREAKPOINT_EVENT_NAME_SIZE = 256;
constexpr char BREAKPOINT_UNKNOWN_EVENT[] = "(unknown)";

struct BreakPoint {
    QTask tQTask;
    Node tLink;  // in the module's list, creation order
    QTask* ptOwner;  // the break point itself
    uint8_t isEnabled;
    uint8_t isOnce;
    int32_t nEventID;  // -1: no event has the name
    int32_t nTaskID;  // level task id, -1 none
    char zEventName[BREAKPOINT_EVENT_NAME_SIZE];
};

void BreakPoint_Open();
void BreakPoint_Close();
QTaskType BreakPoint_GetQTaskType();
// Sets the switch and prints "BreakPoints enabled." or "disabled." into the
// active debug console.
void BreakPoint_Enable(int32_t flag);
int32_t BreakPoint_IsEnabled();
// The break points alive, in creation order.
const List* BreakPoint_GetList();
// The task system's event hook; it does nothing.
void BreakPoint_QTaskEventCallback(QTask* task, QTaskEvent event, void* context);

void* BreakPoint_CreateHandler(QTask* task, void* context);
void* BreakPoint_DeleteHandler(QTask* task);
// The keyboard switch, run by every break point each tick.
void* BreakPoint_RunHandler(QTask* task);
// Resolves the event name and checks the task id.
void* BreakPoint_UpdateInternalDataHandler(QTask* task, void* context);
void* BreakPoint_GetParameterListHandler(QTask* task, void* context);
