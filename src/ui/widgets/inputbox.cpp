#include "ui/widgets/inputbox.h"

// STAND-IN: the module's registrations replace these empty bodies.
void InputBox_Open() {}
void InputBox_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void InputBox_SetString(const char* /*text*/) {}
