#include "world/spline/splineobjsegment.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SplineObjSegment_Open() {}
void SplineObjSegment_Close() {}
