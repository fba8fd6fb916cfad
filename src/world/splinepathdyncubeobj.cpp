#include "world/splinepathdyncubeobj.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SplinePathDynCubeObj_Open() {}
void SplinePathDynCubeObj_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void SplinePath_SetFlowFrequency(double /*ticksPerSecond*/) {}
