#include "ui/widgets/scrolllistbox.h"

#include "foundation/calltrace.h"

namespace {

// STAND-IN: the module's own behaviour replaces this report of the call.
void AddItemEx(const char* text, int32_t value, int32_t flag) {
    CallTrace_Add("ScrollListBox_AddItemEx %s|%d|%d", text ? text : "", value, flag);
}

constexpr ScrollListBoxTable ScrollListBox_tTable = {AddItemEx};

}  // namespace

// STAND-IN: the module's registrations replace these bodies, which only link the widget.
void ScrollListBox_Open() { ScrollListBox_SetTable(&ScrollListBox_tTable); }
void ScrollListBox_Close() { ScrollListBox_SetTable(nullptr); }

// STAND-IN: the module's own behaviour replaces this neutral answer.
void ScrollListBox_AddItem(const char* /*text*/, int32_t /*key*/) {}
