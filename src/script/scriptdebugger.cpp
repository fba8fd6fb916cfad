#include "script/scriptdebugger.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ScriptDebugger_Open() {}
void ScriptDebugger_Close() {}
