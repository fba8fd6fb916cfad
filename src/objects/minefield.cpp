#include "objects/minefield.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MineField_Open() {}
void MineField_Close() {}
