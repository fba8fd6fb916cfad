// Sound definitions.
#pragma once
#include "foundation/qtask.h"
#include "script/symbol.h"

void SoundDefGroup_Open();
void SoundDefGroup_Close();

QTaskType SoundDefGroup_GetQTaskType();
// The type a definition file creates for this kind; an editor may derive its own.
QTaskType SoundDefGroup_GetCreateQTaskType();
// The "DefineGroup" script function.
ScriptValue SoundDefGroup_ScriptParseCB(ScriptContext context, ScriptArgs* args);
