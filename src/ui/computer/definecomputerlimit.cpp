#include "ui/computer/definecomputerlimit.h"

DefineComputerLimit* DefineComputerLimit_ptQTask = nullptr;

// STAND-IN: the module's registrations replace these empty bodies.
void DefineComputerLimit_Open() {}
void DefineComputerLimit_Close() {}

// STAND-IN: the limit task replaces this, which reads whatever limit is in force (none until it exists).
const DefineComputerLimitArea* DefineComputerLimit_GetLimit() {
    return DefineComputerLimit_ptQTask ? &DefineComputerLimit_ptQTask->tLimit : nullptr;
}
