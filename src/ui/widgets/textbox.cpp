#include "ui/widgets/textbox.h"

// STAND-IN: the module's registrations replace these empty bodies.
void TextBox_Open() {}
void TextBox_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void TextBox_AddItem(const char* /*text*/, int32_t /*key*/) {}
