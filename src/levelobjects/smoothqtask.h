// Smoothing value tasks: a real value that steps toward the value of an
// expression by at most an increment or decrement per tick, quantised and
// clamped, published as "%s.vRealValue" (and "%s.vIdealValue", the same value).
#pragma once
#include <cstdint>

#include "foundation/real.h"
#include "level/levelexpression.h"

struct SmoothQTask {
    QTask tQTask;  // the editor-object base adds no fields
    Real64x3 vPosition;
    Real32x9 tOrientation;
    double vIdealValue;
    double vRealValue;
    double vInitialIdealValue;
    double vInitialRealValue;
    double vIncrementValue;
    double vDecrementValue;
    double vMinimumFinalValue;
    double vMaximumFinalValue;
    double vStepValue;  // 0: no quantising
    LevelExpression tValue;
    uint8_t isSymbolsRegistered;
};

QTaskType SmoothQTask_GetQTaskType();

// Shared with the noise task: steps the real value toward the ideal value.
void SmoothQTask_Step(double* realValue, double idealValue, double increment, double decrement);
// The value as a whole number of steps, the quotient truncated as a real
// (never through a 32-bit integer); a step of 0 leaves it.
double SmoothQTask_Quantise(double value, double step);
double SmoothQTask_Clamp(double value, double minimum, double maximum);

void SmoothQTask_Open();
void SmoothQTask_Close();
