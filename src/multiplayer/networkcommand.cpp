#include "multiplayer/networkcommand.h"

#include "foundation/standin.h"

// STAND-IN: the module's registrations replace these empty bodies.
void NetworkCommand_Open() {}
void NetworkCommand_Close() {}

// STAND-IN: the evaluation requests in LIST records replace this report of the call.
void NetworkCommand_RemoteEval(const char* text, int32_t networkID, int32_t selector) {
    StandIn_Call("NetworkCommand_RemoteEval %s %d %d", text ? text : "", networkID, selector);
}

// STAND-IN: the evaluation state of received requests replaces this answer
// (nothing is evaluated remotely yet).
int32_t NetworkCommand_isRemoteEval() { return 0; }

// STAND-IN: the stored answer sent back to the requester replaces this report.
void NetworkCommand_SetEvalResponse(const char* text) {
    StandIn_Call("NetworkCommand_SetEvalResponse %s", text ? text : "");
}

// STAND-IN: the command evaluator replaces this report of the line.
void NetworkCommand_ParseEvalCommandLine(const char* line) {
    StandIn_Call("NetworkCommand_ParseEvalCommandLine %s", line ? line : "");
}
