#include "ui/hud/actionmenuscreen.h"

// STAND-IN: the module's registrations and its door table replace these empty
// bodies; until then the door's neutral entries answer for the screen.
void ActionMenuScreen_Open() {}
void ActionMenuScreen_Close() { ActionMenuScreen_ClearHistory(nullptr); }
