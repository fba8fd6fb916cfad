#include "ui/computer/computerlog.h"

#include "foundation/standin.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ComputerLog_Open() {}
void ComputerLog_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void ComputerLog_ClearLog() { StandIn_Call("ComputerLog_ClearLog"); }
