#include "game/levelobjects/editvariable.h"

// STAND-IN: the module's registrations replace these empty bodies.
void EditVariable_Open() {}
void EditVariable_Close() {}
