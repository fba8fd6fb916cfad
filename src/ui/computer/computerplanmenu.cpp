#include "ui/computer/computerplanmenu.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ComputerPlanMenu_Open() {}
void ComputerPlanMenu_Close() {}

// STAND-IN: the page replaces this: no page is built.
QTask* ComputerPlanMenu_New(QTask* /*menu*/) { return nullptr; }
