#include "game/gfxoptions.h"

// STAND-IN: the module's registrations replace these empty bodies.
void GfxOptions_Open() {}
void GfxOptions_Close() {}
