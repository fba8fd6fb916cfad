// Computer level objects: highlights, limit and objectives.
#pragma once
#include <cstdint>

constexpr int32_t DEFINECOMPUTEROBJECTIVE_TEXT_SIZE = 32;

// One of the mission's objectives.
struct ComputerObjective {
    char zTextResource[DEFINECOMPUTEROBJECTIVE_TEXT_SIZE];  // empty: no objective
};

void DefineComputerObjective_Open();
void DefineComputerObjective_Close();
// Objective 0 to 7 of the valid objectives task; null when there is none.
const ComputerObjective* DefineComputerObjective_GetObjective(int32_t index);
// Objective 0 to 7 of the task that last found itself not valid; null when
// there is none.
const ComputerObjective* DefineComputerObjective_GetInactiveObjective(int32_t index);
