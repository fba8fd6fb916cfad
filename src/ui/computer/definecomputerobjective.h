// Computer level objects: the mission's objectives. Up to eight, each a text
// key, the level id of a task to centre the map on, and expressions deciding
// "complete" and "failed"; a validity expression covers the whole set. The
// last valid objectives task to run is the one in force.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "level/levelexpression.h"

constexpr int32_t DEFINECOMPUTEROBJECTIVE_OBJECTIVES = 8;
constexpr int32_t DEFINECOMPUTEROBJECTIVE_TEXT_SIZE = 32;

struct ComputerObjective {
    char zTextResource[DEFINECOMPUTEROBJECTIVE_TEXT_SIZE];  // empty: no objective
    int32_t nLinkID;                                         // -1 none
    LevelExpression tCompleteExpression;
    LevelExpression tFailedExpression;
    uint8_t isComplete;  // the last values of the expressions
    uint8_t isFailed;
};

struct DefineComputerObjective {
    QTask tQTask;
    LevelExpression tValidExpression;
    ComputerObjective atObjective[DEFINECOMPUTEROBJECTIVE_OBJECTIVES];
};

void DefineComputerObjective_Open();
void DefineComputerObjective_Close();

QTaskType DefineComputerObjective_GetQTaskType();
// Objective 0 to 7 of the valid objectives task; null when there is none.
const ComputerObjective* DefineComputerObjective_GetObjective(int32_t index);
// Objective 0 to 7 of the task that last found itself not valid; null when
// there is none.
const ComputerObjective* DefineComputerObjective_GetInactiveObjective(int32_t index);
