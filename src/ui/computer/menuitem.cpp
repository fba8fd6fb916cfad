#include "ui/computer/menuitem.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MenuItem_Open() {}
void MenuItem_Close() {}
