#include "ui/computer/definecomputerobjective.h"

DefineComputerObjective* DefineComputerObjective_ptQTask = nullptr;

// STAND-IN: the module's registrations replace these empty bodies.
void DefineComputerObjective_Open() {}
void DefineComputerObjective_Close() {}

// STAND-IN: the objectives task replaces this, which reads whatever task is in force (none until it exists).
DefineComputerObjectiveEntry* DefineComputerObjective_GetObjective(int32_t index) {
    if (!DefineComputerObjective_ptQTask || index < 0 || index >= DEFINECOMPUTEROBJECTIVE_OBJECTIVES) return nullptr;
    return &DefineComputerObjective_ptQTask->atObjective[index];
}
