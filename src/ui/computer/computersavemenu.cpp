#include "ui/computer/computersavemenu.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ComputerSaveMenu_Open() {}
void ComputerSaveMenu_Close() {}
