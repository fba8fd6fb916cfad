#include "ui/menu/menuframe.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MenuFrame_Open() {}
void MenuFrame_Close() {}
