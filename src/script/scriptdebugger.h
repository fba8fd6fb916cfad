// Script debugger: console commands to list, inspect and set live script
// symbols, evaluate expressions and keep a watch list shown in its own console.
#pragma once
#include <cstdint>

constexpr int32_t SCRIPTDEBUGGER_TEXT_SIZE = 256;  // room for a text value shown

void ScriptDebugger_Open();
void ScriptDebugger_Close();

// Evaluates the text as one script expression, as a real, with warnings off.
// Returns 1 and sets *result when the text parses; else 0, *result untouched.
int32_t ScriptDebugger_EvaluateExpression(const char* text, double* result);
// Redraws the watch console from the watch list.
void ScriptDebugger_UpdateWatchConsole();
int32_t ScriptDebugger_GetConsoleID();
int32_t ScriptDebugger_GetWatchConsoleID();
// Walks the symbols whose names match the file wildcard: with isSet assigns the
// value word of argv (as the "set" command reads it) to matching variables;
// with isInspect prints variables and constants with their values; else names.
void ScriptDebugger_InspectScriptSymbols(const char* pattern, int32_t isInspect, int32_t isSet, int32_t argc,
                                         char** argv);
