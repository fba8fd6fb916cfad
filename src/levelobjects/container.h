// Containers: saved grouping tasks that run their children and pass the
// world's registration and removal, attachment updates and magic-object entry
// on to them.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct ParameterList;

struct Container {
    QTask tQTask;
    int32_t isExcludeFromLightmaps;  // stored and saved for lightmap tools
};

QTaskType Container_GetQTaskType();
QTask* Container_New(QTask* parent);
ParameterList* Container_GetParameterList();

// Links a handler when the event exists (events of modules not built yet are null).
void Container_LinkIfEvent(QTaskType type, QTaskEvent event, QTaskEventFn handler);
void Container_LinkIfEventNoContext(QTaskType type, QTaskEvent event, QTaskEventNoContextFn handler);

void Container_Open();
void Container_Close();
