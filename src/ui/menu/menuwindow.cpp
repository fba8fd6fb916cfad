#include "ui/menu/menuwindow.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MenuWindow_Open() {}
void MenuWindow_Close() {}
