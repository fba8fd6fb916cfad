#include "ui/debug/debugconsoletask.h"

// STAND-IN: the module's registrations replace these empty bodies.
void DebugConsoleTask_Open() {}
void DebugConsoleTask_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void DebugConsoleTask_LoadQTask(QTask* /*parent*/) {}
void DebugConsoleTask_Unload() {}
