#include "ui/computer/computerobject.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ComputerObject_Open() {}
void ComputerObject_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTaskEvent ComputerObject_GetDrawComputerObjectQTaskEvent() { return QTASK_EVENT_NULL; }
QTaskEvent ComputerObject_GetDrawCameraConeQTaskEvent() { return QTASK_EVENT_NULL; }
// STAND-IN: the map computer's marker drawing replaces this; a dedicated
// server draws nothing.
void ComputerObject_DrawMarker(ComputerObjectInfo* /*info*/) {}
