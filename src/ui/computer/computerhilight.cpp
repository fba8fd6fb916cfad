#include "ui/computer/computerhilight.h"

// STAND-IN: the module's registrations and its door table replace these empty
// bodies; until then the door's neutral entries answer for the module.
void ComputerHilight_Open() {}
void ComputerHilight_Close() {}

// STAND-IN: the highlight object replaces this; no marker has a position.
const Real64x3* ComputerHilight_GetObjectivePos(QTask*) { return nullptr; }
