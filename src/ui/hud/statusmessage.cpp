#include "ui/hud/statusmessage.h"

#include "foundation/calltrace.h"

// STAND-IN: the module's registrations and its door table replace these empty
// bodies; until then the door's neutral entries answer for the messages.
void StatusMessage_Open() {}
void StatusMessage_Close() {}

// STAND-IN: the module's own behaviour replaces this report of the call.
void StatusMessage_CleanUp() { CallTrace_Add("StatusMessage_CleanUp"); }
