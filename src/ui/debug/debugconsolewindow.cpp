#include "ui/debug/debugconsolewindow.h"

// STAND-IN: the module's registrations replace these empty bodies.
void DebugConsoleWindow_Open() {}
void DebugConsoleWindow_Close() {}
