#include "ai/aidetection.h"

// STAND-IN: the module's registrations replace these empty bodies.
void AIDetection_Open() {}
void AIDetection_Close() {}
// STAND-IN: the detection engine creates the "LineOfSight" filter event; until
// then there is none and nothing links a handler to it.
QTaskEvent AIDetection_GetLineOfSightQTaskEvent() { return QTASK_EVENT_NULL; }
// STAND-IN: the detection engine creates the "GetDetectionInfo" event; until
// then there is none and nothing asks it.
QTaskEvent AIDetection_GetGetDetectionInfoQTaskEvent() { return QTASK_EVENT_NULL; }
