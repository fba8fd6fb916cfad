#include "ui/widgets/listbox.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ListBox_Open() {}
void ListBox_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void ListBox_AddItem(const char* /*text*/, int32_t /*key*/) {}
