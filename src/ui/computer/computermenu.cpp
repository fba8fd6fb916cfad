#include "ui/computer/computermenu.h"

namespace {

// STAND-IN: the map computer's resource replaces this empty sprite name.
const char* GetBombTargetSprite() { return ""; }

// STAND-IN: the map computer's loaded resource replaces this: none is loaded.
const ComputerMenuResource* GetComputerMenuResource() { return nullptr; }
// STAND-IN: the map computer's pages replace this: the page is always the one shown.
int32_t GotoMenu(int32_t /*page*/) { return 1; }

constexpr ComputerMenuTable ComputerMenu_tTable = {GetBombTargetSprite, GetComputerMenuResource, GotoMenu};

}  // namespace

// STAND-IN: the module's registrations replace these bodies, which only link the module.
void ComputerMenu_Open() { ComputerMenu_SetTable(&ComputerMenu_tTable); }
void ComputerMenu_Close() { ComputerMenu_SetTable(nullptr); }

// STAND-IN: the module's own behaviour replaces these neutral answers.
void ComputerMenu_LoadComputerMenuResource() {}
void ComputerMenu_FreeComputerMenuResource() {}
