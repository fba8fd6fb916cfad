#include "ui/computer/computermenu.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ComputerMenu_Open() {}
void ComputerMenu_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void ComputerMenu_LoadComputerMenuResource() {}
void ComputerMenu_FreeComputerMenuResource() {}

// STAND-IN: the map computer's resource replaces this empty sprite name.
const char* ComputerMenu_GetBombTargetSprite() { return ""; }

// STAND-IN: the map computer's loaded resource replaces this: none is loaded.
const ComputerMenuResource* ComputerMenu_GetComputerMenuResource() { return nullptr; }
// STAND-IN: the map computer's pages replace this: the page is always the one shown.
int32_t ComputerMenu_GotoMenu(int32_t /*page*/) { return 1; }
