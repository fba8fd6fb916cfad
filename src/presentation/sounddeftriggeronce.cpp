#include "presentation/sounddeftriggeronce.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SoundDefTriggerOnce_Open() {}
void SoundDefTriggerOnce_Close() {}

// STAND-IN: the trigger-once kind of the sound definitions replaces these; until then it has no type.
QTaskType SoundDefTriggerOnce_GetQTaskType() { return QTASK_TYPE_UNDEFINED; }
QTaskType SoundDefTriggerOnce_GetCreateQTaskType() { return QTASK_TYPE_UNDEFINED; }

// Reading a definition file creates no definition: the call answers 0 and
// evaluates none of its arguments, so nested calls do not run either.
ScriptValue SoundDefTriggerOnce_ScriptParseCB(ScriptContext /*context*/, ScriptArgs* /*args*/) {
    return ScriptValue{0, 0.0, ""};
}
