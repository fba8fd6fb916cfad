#include "objects/glassshatter.h"

// STAND-IN: the module's registrations replace these empty bodies.
void GlassShatter_Open() {}
void GlassShatter_Close() {}
