#include "world/dyncubeobj.h"

// STAND-IN: the module's registrations replace these empty bodies.
void DynCubeObj_Open() {}
void DynCubeObj_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTaskEvent DynCubeObj_GetRegisterQTaskEvent() { return QTASK_EVENT_NULL; }
QTaskEvent DynCubeObj_GetRemoveQTaskEvent() { return QTASK_EVENT_NULL; }
int32_t DynCubeObj_IsRegistered(const QTask* /*object*/) { return 0; }
