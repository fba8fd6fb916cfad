#include "ui/computer/computerplanmenu.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ComputerPlanMenu_Open() {}
void ComputerPlanMenu_Close() {}
