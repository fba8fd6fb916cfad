#include "presentation/tga.h"

// STAND-IN: the module's registrations replace these empty bodies.
void TGA_Open() {}
void TGA_Close() {}
