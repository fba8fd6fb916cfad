// The graph: a looped sound whose volume and pitch follow two envelopes
// driven by its owner's channels (engines, rotors, turbines).
#pragma once
#include "foundation/qtask.h"
#include "script/symbol.h"

void SoundDefGraph_Open();
void SoundDefGraph_Close();

QTaskType SoundDefGraph_GetQTaskType();
// The type a definition file creates for this kind; an editor may derive its own.
QTaskType SoundDefGraph_GetCreateQTaskType();
void SoundDefGraph_SetCreateQTaskType(QTaskType type);
// Places the sound by its owner and applies the owner's channels.
void SoundDefGraph_Move(QTask* graph);
// "SaveSounds": the definition's line of "sounds.qsc".
void* SoundDefGraph_SaveHandler(QTask* graph, void* context);
// The "DefineGraph" script function.
ScriptValue SoundDefGraph_ScriptParseCB(ScriptContext context, ScriptArgs* args);
