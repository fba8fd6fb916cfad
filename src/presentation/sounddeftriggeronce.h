// The trigger once: a sound that starts when a channel of its owner becomes
// set and plays at least a minimum time or to its end.
#pragma once
#include "foundation/qtask.h"
#include "script/symbol.h"

void SoundDefTriggerOnce_Open();
void SoundDefTriggerOnce_Close();

QTaskType SoundDefTriggerOnce_GetQTaskType();
// The type a definition file creates for this kind; an editor may derive its own.
QTaskType SoundDefTriggerOnce_GetCreateQTaskType();
void SoundDefTriggerOnce_SetCreateQTaskType(QTaskType type);
// Places the sound by its owner, applies the channels and moves between
// inactive and active.
void SoundDefTriggerOnce_Move(QTask* sound);
// "SaveSounds": the definition's line of "sounds.qsc".
void* SoundDefTriggerOnce_SaveHandler(QTask* sound, void* context);
// The "DefineTriggerOnce" script function.
ScriptValue SoundDefTriggerOnce_ScriptParseCB(ScriptContext context, ScriptArgs* args);
