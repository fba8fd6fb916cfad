#include "presentation/palette.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Palette_Open() {}
void Palette_Close() {}
