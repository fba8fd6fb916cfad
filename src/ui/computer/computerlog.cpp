#include "ui/computer/computerlog.h"

#include "foundation/calltrace.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ComputerLog_Open() {}
void ComputerLog_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void ComputerLog_ClearLog() { CallTrace_Add("ComputerLog_ClearLog"); }
