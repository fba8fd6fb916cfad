#include "ui/computer/computerhilight.h"

// STAND-IN: the module's registrations and its door table replace these empty
// bodies; until then the door's neutral entries answer for the module.
void ComputerHilight_Open() {}
void ComputerHilight_Close() {}
