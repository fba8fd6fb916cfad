#include "ui/computer/computerobject.h"

namespace {

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTaskEvent GetDrawComputerObjectQTaskEvent() { return QTASK_EVENT_NULL; }
QTaskEvent GetDrawCameraConeQTaskEvent() { return QTASK_EVENT_NULL; }
// STAND-IN: the map computer's marker drawing replaces this; a dedicated
// server draws nothing.
void DrawMarker(ComputerObjectInfo* /*info*/) {}

constexpr ComputerObjectTable ComputerObject_tTable = {GetDrawComputerObjectQTaskEvent, GetDrawCameraConeQTaskEvent,
                                                       DrawMarker};

}  // namespace

// STAND-IN: the module's registrations replace these bodies, which only link the module.
void ComputerObject_Open() { ComputerObject_SetTable(&ComputerObject_tTable); }
void ComputerObject_Close() { ComputerObject_SetTable(nullptr); }
