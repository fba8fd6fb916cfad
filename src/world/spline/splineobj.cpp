#include "world/spline/splineobj.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SplineObj_Open() {}
void SplineObj_Close() {}
