#include "presentation/sounddefgraph.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SoundDefGraph_Open() {}
void SoundDefGraph_Close() {}

// STAND-IN: the graph kind of the sound definitions replaces these; until then it has no type.
QTaskType SoundDefGraph_GetQTaskType() { return QTASK_TYPE_UNDEFINED; }
QTaskType SoundDefGraph_GetCreateQTaskType() { return QTASK_TYPE_UNDEFINED; }

// Reading a definition file creates no definition: the call answers 0 and
// evaluates none of its arguments, so nested calls do not run either.
ScriptValue SoundDefGraph_ScriptParseCB(ScriptContext /*context*/, ScriptArgs* /*args*/) {
    return ScriptValue{0, 0.0, ""};
}
