#include "presentation/viewport.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Viewport_Open() {}
void Viewport_Close() {}
