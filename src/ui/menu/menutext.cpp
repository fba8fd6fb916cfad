#include "ui/menu/menutext.h"

#include "foundation/calltrace.h"

namespace {

// STAND-IN: the menu text element replaces this, which only reports the call.
void SetText(int32_t id, const char* text) { CallTrace_Add("MenuText_SetText %d %s", id, text ? text : ""); }

constexpr MenuTextTable MenuText_tTable = {SetText};

}  // namespace

// STAND-IN: the module's registrations replace these bodies, which only link the element.
void MenuText_Open() { MenuText_SetTable(&MenuText_tTable); }
void MenuText_Close() { MenuText_SetTable(nullptr); }
