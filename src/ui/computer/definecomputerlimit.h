// Computer level objects: the square of the level that the map camera may not
// leave. The last limit created is the one in force.
#pragma once

#include "foundation/qtask.h"
#include "foundation/real.h"

struct DefineComputerLimitArea {
    Real64x3 tPos;        // the centre of the square
    float vQuadrantSize;  // side of the square, metres
};

struct DefineComputerLimit {
    QTask tQTask;
    DefineComputerLimitArea tArea;
};

void DefineComputerLimit_Open();
void DefineComputerLimit_Close();

QTaskType DefineComputerLimit_GetQTaskType();
// The limit in force, null when there is none.
const DefineComputerLimitArea* DefineComputerLimit_GetLimit();
