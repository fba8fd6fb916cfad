#include "ui/widgets/scrolllistbox.h"

// STAND-IN: the module's registrations and its door table replace these empty
// bodies; until then the door's neutral entries answer for the widget.
void ScrollListBox_Open() {}
void ScrollListBox_Close() {}

// STAND-IN: the module's own behaviour replaces this neutral answer.
void ScrollListBox_AddItem(const char* /*text*/, int32_t /*key*/) {}
