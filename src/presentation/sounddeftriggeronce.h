// Sound definitions.
#pragma once
#include "foundation/qtask.h"
#include "script/symbol.h"

void SoundDefTriggerOnce_Open();
void SoundDefTriggerOnce_Close();

QTaskType SoundDefTriggerOnce_GetQTaskType();
// The type a definition file creates for this kind; an editor may derive its own.
QTaskType SoundDefTriggerOnce_GetCreateQTaskType();
// The "DefineTriggerOnce" script function.
ScriptValue SoundDefTriggerOnce_ScriptParseCB(ScriptContext context, ScriptArgs* args);
