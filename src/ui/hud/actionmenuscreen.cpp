#include "ui/hud/actionmenuscreen.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ActionMenuScreen_Open() {}
void ActionMenuScreen_Close() {}
