#include "ui/menu/menutext.h"

#include "foundation/calltrace.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MenuText_Open() {}
void MenuText_Close() {}

// STAND-IN: the menu text element replaces this, which only reports the call.
void MenuText_SetText(int32_t id, const char* text) { CallTrace_Add("MenuText_SetText %d %s", id, text ? text : ""); }
