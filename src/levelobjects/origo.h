// Level origin marker: its position, reduced to even integers the first time
// it is set up, becomes the integer origin of the world; moving it later only
// shifts how object positions are printed.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "level/level.h"  // Origo_tDelta, nOrigoAddress
#include "models/rigiddyncubeobj.h"

struct World;

// The marker's bounding radius in the world (one metre).
constexpr float ORIGO_RADIUS = 4096.0f;
constexpr char ORIGO_MODEL[] = "vexor";

struct Origo {
    RigidDynCubeObj tRigid;
    World* ptWorld;        // the world it was created in
    Real64x3 vPosition;    // "Position"
    Int32x3 tCurrent;      // the position reduced
    Int32x3 tOrigin;       // the reduced position of the first set-up
    int32_t isOriginSet;
};

void Origo_Open();
void Origo_Close();
QTaskType Origo_GetQTaskType();

// One coordinate as the marker keeps it: truncated toward zero, then made
// even by clearing the lowest bit. Outside the 32-bit range it is clamped and
// a non-finite value counts as 0, each with a warning.
int32_t Origo_Reduce(double value);
