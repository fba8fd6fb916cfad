#include "ui/menu/menubutton.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MenuButton_Open() {}
void MenuButton_Close() {}
