#include "ui/computer/definecomputerlimit.h"

// STAND-IN: the module's registrations replace these empty bodies.
void DefineComputerLimit_Open() {}
void DefineComputerLimit_Close() {}
