#include "ui/menu/dialogwindow.h"

// STAND-IN: the module's registrations replace these empty bodies.
void DialogWindow_Open() {}
void DialogWindow_Close() {}
