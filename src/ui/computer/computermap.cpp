#include "ui/computer/computermap.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ComputerMap_Open() {}
void ComputerMap_Close() {}

// STAND-IN: the map computer's satellite map replaces this: none exists.
QTask* ComputerMap_GetComputerMap() { return nullptr; }

// STAND-IN: the map computer's satellite map replaces this: no page is built.
QTask* ComputerMap_New(QTask* /*menu*/) { return nullptr; }

// STAND-IN: the map computer's satellite map replaces this: nothing to centre on.
void ComputerMap_SetPositionTask(QTask* /*task*/) {}

// STAND-IN: the map computer's satellite map replaces this: its type is not registered.
QTaskType ComputerMap_GetQTaskType() { return QTASK_TYPE_UNDEFINED; }
