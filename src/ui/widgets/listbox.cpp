#include "ui/widgets/listbox.h"

namespace {

// STAND-IN: the module's own behaviour replaces this neutral answer.
void AddItem(const char* /*text*/, int32_t /*key*/) {}

constexpr ListBoxTable ListBox_tTable = {AddItem};

}  // namespace

// STAND-IN: the module's registrations replace these bodies, which only link the widget.
void ListBox_Open() { ListBox_SetTable(&ListBox_tTable); }
void ListBox_Close() { ListBox_SetTable(nullptr); }
