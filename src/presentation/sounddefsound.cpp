#include "presentation/sounddefsound.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SoundDefSound_Open() {}
void SoundDefSound_Close() {}

// STAND-IN: the plain sound kind of the sound definitions replaces these; until then it has no type.
QTaskType SoundDefSound_GetQTaskType() { return QTASK_TYPE_UNDEFINED; }
QTaskType SoundDefSound_GetCreateQTaskType() { return QTASK_TYPE_UNDEFINED; }

// Reading a definition file creates no definition: the call answers 0 and
// evaluates none of its arguments, so nested calls do not run either.
ScriptValue SoundDefSound_ScriptParseCB(ScriptContext /*context*/, ScriptArgs* /*args*/) {
    return ScriptValue{0, 0.0, ""};
}
