// Computer level objects: highlights, limit and objectives.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "level/levelexpression.h"

void DefineComputerObjective_Open();
void DefineComputerObjective_Close();

constexpr int32_t DEFINECOMPUTEROBJECTIVE_OBJECTIVES = 8;

// One of the mission's objectives; an empty text key means none.
struct DefineComputerObjectiveEntry {
    char zTextResource[32];
    int32_t nLinkID;  // level id the map centres on, -1 none
    LevelExpression tCompleteExpression;
    LevelExpression tFailedExpression;
    int32_t isComplete;  // 8-bit flags in 32-bit slots
    int32_t isFailed;
};

// The mission's objectives task.
struct DefineComputerObjective {
    QTask tQTask;
    LevelExpression tValidExpression;
    DefineComputerObjectiveEntry atObjective[DEFINECOMPUTEROBJECTIVE_OBJECTIVES];
};
// The objectives task that is valid, or null; GetObjective reads its entries.
extern DefineComputerObjective* DefineComputerObjective_ptQTask;

// Entry 0 to 7 of the valid objectives task; null when there is none.
DefineComputerObjectiveEntry* DefineComputerObjective_GetObjective(int32_t index);
