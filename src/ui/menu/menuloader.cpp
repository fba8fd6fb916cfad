#include "ui/menu/menuloader.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MenuLoader_Open() {}
void MenuLoader_Close() {}
