// The base type of the fire-type plug-ins: the defaults every fire type
// answers unless it links its own.
#pragma once

#include "foundation/qtask.h"

struct ParameterList;

// The handlers a concrete fire type links on top of the base; a null one is
// not linked (release).
struct FireTypeHandlers {
    QTaskEventFn pfCreate;
    QTaskEventFn pfGetList;
    QTaskEventFn pfUpdateInternalData;
    QTaskEventFn pfCreateParameters;
    QTaskEventFn pfGetAnim;
    QTaskEventFn pfGetAmmoInfo;
    QTaskEventFn pfFire;
    QTaskEventFn pfRelease;
};
// A saved fire type of the name and record size with those handlers, its
// script constant registered.
QTaskType FireType_NewType(const char* name, uint32_t size, const char* constant, const FireTypeHandlers& handlers);
// Removes what FireType_NewType made, with the type's parameter list; either may be none.
void FireType_DeleteType(QTaskType type, const char* constant, ParameterList* list);

void FireType_Open();
void FireType_Close();
QTaskType FireType_GetQTaskType();
