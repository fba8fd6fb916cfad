#include "ai/aidetection.h"

// STAND-IN: the module's registrations replace these empty bodies.
void AIDetection_Open() {}
void AIDetection_Close() {}
