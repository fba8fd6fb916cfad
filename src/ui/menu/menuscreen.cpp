#include "ui/menu/menuscreen.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MenuScreen_Open() {}
void MenuScreen_Close() {}
