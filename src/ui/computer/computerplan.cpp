#include "ui/computer/computerplan.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ComputerPlan_Open() {}
void ComputerPlan_Close() {}

// STAND-IN: the plans replace this: the level defines none.
int32_t ComputerPlan_GetNumberOfQTasks() { return 0; }
