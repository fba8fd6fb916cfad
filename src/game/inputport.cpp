#include "game/inputport.h"

// STAND-IN: the module's registrations replace these empty bodies.
void InputPort_Open() {}
void InputPort_Close() {}

// STAND-IN: the input ports replace these; no port task exists yet.
QTask* InputPort_New(QTask* /*parent*/) { return nullptr; }
void InputPort_Update(QTask* /*task*/) {}
