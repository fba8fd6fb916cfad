#include "ui/menu/menutext.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MenuText_Open() {}
void MenuText_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void MenuText_SetText(int32_t /*id*/, const char* /*text*/) {}
