#include "objects/terminal.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Terminal_Open() {}
void Terminal_Close() {}
