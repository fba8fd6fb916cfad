// Sound definitions.
#pragma once
#include "foundation/qtask.h"
#include "script/symbol.h"

void SoundDefGraph_Open();
void SoundDefGraph_Close();

QTaskType SoundDefGraph_GetQTaskType();
// The type a definition file creates for this kind; an editor may derive its own.
QTaskType SoundDefGraph_GetCreateQTaskType();
// The "DefineGraph" script function.
ScriptValue SoundDefGraph_ScriptParseCB(ScriptContext context, ScriptArgs* args);
