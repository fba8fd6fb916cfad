#include "ui/computer/computerplan.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ComputerPlan_Open() {}
void ComputerPlan_Close() {}
