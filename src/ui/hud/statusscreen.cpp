#include "ui/hud/statusscreen.h"

// STAND-IN: the module's registrations and its door table replace these empty
// bodies; until then the door's neutral entries answer for the screen.
void StatusScreen_Open() {}
void StatusScreen_Close() {}
