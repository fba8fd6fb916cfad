#include "ui/hud/statusmessage.h"

#include "foundation/calltrace.h"

// STAND-IN: the module's registrations replace these empty bodies.
void StatusMessage_Open() {}
void StatusMessage_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTask* StatusMessage_New(QTask* /*parent*/, const char* text, const char* /*sprite*/, const char* /*sound*/,
                         int32_t /*flag*/) {
    CallTrace_Add("StatusMessage_New %s", text ? text : "");
    return nullptr;
}
void StatusMessage_CleanUp() { CallTrace_Add("StatusMessage_CleanUp"); }
