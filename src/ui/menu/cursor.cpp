#include "ui/menu/cursor.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Cursor_Open() {}
void Cursor_Close() {}
