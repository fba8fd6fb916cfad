#include "ui/computer/computerhilight.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ComputerHilight_Open() {}
void ComputerHilight_Close() {}
