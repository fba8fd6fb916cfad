#include "ui/computer/computerobject.h"

// STAND-IN: the module's registrations and its door table replace these empty
// bodies; until then the door's neutral entries answer for the module.
void ComputerObject_Open() {}
void ComputerObject_Close() {}

// STAND-IN: the object drawing replaces these: no drawing task exists.
QTask* ComputerObject_New(QTask* /*parent*/) { return nullptr; }
void ComputerObject_SetDrawFlags(QTask* /*task*/, int32_t /*flags*/) {}
