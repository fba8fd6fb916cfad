#include "ui/computer/definecomputerobjective.h"

// STAND-IN: the module's registrations replace these empty bodies.
void DefineComputerObjective_Open() {}
void DefineComputerObjective_Close() {}
