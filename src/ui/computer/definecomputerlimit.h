// Computer level objects: highlights, limit and objectives.
#pragma once
#include "foundation/qtask.h"
#include "foundation/real.h"

void DefineComputerLimit_Open();
void DefineComputerLimit_Close();

// The square the map camera may not leave.
struct DefineComputerLimitArea {
    Real64x3 tPos;  // centre
    float vQuadrantSize;  // side, metres
};
struct DefineComputerLimit {
    QTask tQTask;
    DefineComputerLimitArea tLimit;
};
// The limit in force (the last created), or null.
extern DefineComputerLimit* DefineComputerLimit_ptQTask;

const DefineComputerLimitArea* DefineComputerLimit_GetLimit();
