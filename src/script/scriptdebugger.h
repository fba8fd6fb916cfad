// Script debugger commands.
#pragma once

void ScriptDebugger_Open();
void ScriptDebugger_Close();
