#include "presentation/sounddefgroup.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SoundDefGroup_Open() {}
void SoundDefGroup_Close() {}

// STAND-IN: the group kind of the sound definitions replaces these; until then it has no type.
QTaskType SoundDefGroup_GetQTaskType() { return QTASK_TYPE_UNDEFINED; }
QTaskType SoundDefGroup_GetCreateQTaskType() { return QTASK_TYPE_UNDEFINED; }

// Reading a definition file creates no definition: the call answers 0 and
// evaluates none of its arguments, so nested calls do not run either.
ScriptValue SoundDefGroup_ScriptParseCB(ScriptContext /*context*/, ScriptArgs* /*args*/) {
    return ScriptValue{0, 0.0, ""};
}
