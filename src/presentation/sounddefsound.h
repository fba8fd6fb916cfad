// Sound definitions.
#pragma once
#include "foundation/qtask.h"
#include "script/symbol.h"

void SoundDefSound_Open();
void SoundDefSound_Close();

QTaskType SoundDefSound_GetQTaskType();
// The type a definition file creates for this kind; an editor may derive its own.
QTaskType SoundDefSound_GetCreateQTaskType();
// The "DefineSound" script function.
ScriptValue SoundDefSound_ScriptParseCB(ScriptContext context, ScriptArgs* args);
