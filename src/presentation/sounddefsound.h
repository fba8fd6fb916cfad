// The plain sound: a sample at a position, optionally looped, following the
// model it is attached to.
#pragma once
#include "foundation/qtask.h"
#include "script/symbol.h"

void SoundDefSound_Open();
void SoundDefSound_Close();

QTaskType SoundDefSound_GetQTaskType();
// The type a definition file creates for this kind; an editor may derive its own.
QTaskType SoundDefSound_GetCreateQTaskType();
void SoundDefSound_SetCreateQTaskType(QTaskType type);
// Applies the owner's channels and the factors to the request's parameters.
void SoundDefSound_Modify(QTask* sound);
// "SaveSounds": the definition's line of "sounds.qsc".
void* SoundDefSound_SaveHandler(QTask* sound, void* context);
// The "DefineSound" script function.
ScriptValue SoundDefSound_ScriptParseCB(ScriptContext context, ScriptArgs* args);
