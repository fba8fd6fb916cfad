#include "ui/debug/breakpoint.h"

// STAND-IN: the module's registrations replace these empty bodies.
void BreakPoint_Open() {}
void BreakPoint_Close() {}
