#include "objects/minefield.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MineField_Open() {}
void MineField_Close() {}

// STAND-IN: the mine field's type replaces this: there is none.
QTaskType MineField_GetQTaskType() { return QTASK_TYPE_UNDEFINED; }
