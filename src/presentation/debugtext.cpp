#include "presentation/debugtext.h"

// STAND-IN: the module's registrations replace these empty bodies.
void DebugText_Open() {}
void DebugText_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void DebugText_printf(const char* /*format*/, ...) {}
