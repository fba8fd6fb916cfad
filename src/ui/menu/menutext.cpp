#include "ui/menu/menutext.h"

// STAND-IN: the module's registrations and its door table replace these empty
// bodies; until then the door's neutral entries answer for the element.
void MenuText_Open() {}
void MenuText_Close() {}
