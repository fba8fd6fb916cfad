// What the squad module's units share.
#pragma once
#include <cstdint>

#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "script/symbol.h"

// Script constants and functions, the default squad script and the voices.
void AISquad_RegisterScriptConstants();
void AISquad_RemoveScriptConstants();
void AISquad_OpenScripts();
void AISquad_CloseScripts();
void AISquad_RegisterScriptFunctions();
void AISquad_RemoveScriptFunctions();
// A squad script function by its name (tests call them as the console would).
ScriptFn AISquad_GetScriptFunction(const char* name);

// Where a task stands now: bodies and world objects; false for others.
bool AISquad_GetTaskPosition(QTask* task, Real64x3* out);
// Releases a weak reference and clears it.
void AISquad_ReleaseRef(QReference** ref);
