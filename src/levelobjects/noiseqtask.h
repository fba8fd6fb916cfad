// Noise value tasks: a value that steps toward the value of an expression like
// a smoothing task, kept apart from its quantised and clamped output
// ("%s.vValue"), with a random offset redrawn at random intervals.
#pragma once
#include <cstdint>

#include "foundation/random.h"
#include "foundation/real.h"
#include "level/levelexpression.h"

struct NoiseQTask {
    QTask tQTask;  // the editor-object base adds no fields
    Real64x3 vPosition;
    Real32x9 tOrientation;
    double vIdealValue;
    double vOutput;
    double vRealValue;
    double vRandomOffset;
    int32_t nSwitchCountdown;
    double vInitialIdealValue;
    double vInitialRealValue;
    double vIncrementValue;
    double vDecrementValue;
    double vMinimumRandomValue;
    double vMaximumRandomValue;
    int32_t nMinimumSwitchTime;
    int32_t nMaximumSwitchTime;
    double vMinimumFinalValue;
    double vMaximumFinalValue;
    double vStepValue;
    LevelExpression tValue;
    uint8_t isSymbolsRegistered;
};

// One generator for every noise task.
extern Random NoiseQTask_tRandomState;

QTaskType NoiseQTask_GetQTaskType();

void NoiseQTask_Open();
void NoiseQTask_Close();
