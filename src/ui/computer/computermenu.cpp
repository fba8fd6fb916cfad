#include "ui/computer/computermenu.h"

// STAND-IN: the module's registrations and its door table replace these empty
// bodies; until then the door's neutral entries answer for the module.
void ComputerMenu_Open() {}
void ComputerMenu_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void ComputerMenu_LoadComputerMenuResource() {}
void ComputerMenu_FreeComputerMenuResource() {}
