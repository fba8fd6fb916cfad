#include "ui/computer/definecomputerobjective.h"

// STAND-IN: the module's registrations replace these empty bodies.
void DefineComputerObjective_Open() {}
void DefineComputerObjective_Close() {}

// STAND-IN: the objectives object replaces these; no objective exists.
const ComputerObjective* DefineComputerObjective_GetObjective(int32_t) { return nullptr; }
const ComputerObjective* DefineComputerObjective_GetInactiveObjective(int32_t) { return nullptr; }
