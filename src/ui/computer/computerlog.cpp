#include "ui/computer/computerlog.h"

#include "foundation/calltrace.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ComputerLog_Open() {}
void ComputerLog_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void ComputerLog_ClearLog() { CallTrace_Add("ComputerLog_ClearLog"); }

// STAND-IN: the computer log replaces this report of the entry.
void ComputerLog_RegisterLog(const char* text) { CallTrace_Add("ComputerLog_RegisterLog %s", text ? text : ""); }

// STAND-IN: the page replaces this: no page is built.
QTask* ComputerLog_New(QTask* /*menu*/) { return nullptr; }
