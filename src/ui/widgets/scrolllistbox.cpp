#include "ui/widgets/scrolllistbox.h"

#include "foundation/calltrace.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ScrollListBox_Open() {}
void ScrollListBox_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void ScrollListBox_AddItemEx(const char* text, int32_t value, int32_t flag) {
    CallTrace_Add("ScrollListBox_AddItemEx %s|%d|%d", text ? text : "", value, flag);
}
void ScrollListBox_AddItem(const char* /*text*/, int32_t /*key*/) {}
