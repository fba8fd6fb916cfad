#include "ui/hud/statusmessage.h"

#include "foundation/calltrace.h"

namespace {

// STAND-IN: the module's own behaviour replaces this neutral answer.
QTask* New(QTask* /*parent*/, const char* text, const char* /*sprite*/, const char* /*sound*/, int32_t /*flag*/) {
    CallTrace_Add("StatusMessage_New %s", text ? text : "");
    return nullptr;
}

constexpr StatusMessageTable StatusMessage_tTable = {New};

}  // namespace

// STAND-IN: the module's registrations replace these bodies, which only link the messages.
void StatusMessage_Open() { StatusMessage_SetTable(&StatusMessage_tTable); }
void StatusMessage_Close() { StatusMessage_SetTable(nullptr); }

// STAND-IN: the module's own behaviour replaces this report of the call.
void StatusMessage_CleanUp() { CallTrace_Add("StatusMessage_CleanUp"); }
