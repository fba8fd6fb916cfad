#include "ui/hud/statusscreen.h"

// STAND-IN: the module's registrations replace these empty bodies.
void StatusScreen_Open() {}
void StatusScreen_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTask* StatusScreen_GetStatusScreen() { return nullptr; }
