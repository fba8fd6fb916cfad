#include "ui/screens/controlsmenu.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ControlsMenu_Open() {}
void ControlsMenu_Close() {}
