// The group: a named set of definitions created together; it passes the
// setters and queries on to its members and places them by its position.
#pragma once
#include "foundation/qtask.h"
#include "script/symbol.h"

void SoundDefGroup_Open();
void SoundDefGroup_Close();

QTaskType SoundDefGroup_GetQTaskType();
// The type a definition file creates for this kind; an editor may derive its own.
QTaskType SoundDefGroup_GetCreateQTaskType();
void SoundDefGroup_SetCreateQTaskType(QTaskType type);
// "SaveSounds": the group's call with its members' lines nested in it.
void* SoundDefGroup_SaveHandler(QTask* group, void* context);
// The "DefineGroup" script function: its members are the further arguments.
ScriptValue SoundDefGroup_ScriptParseCB(ScriptContext context, ScriptArgs* args);
