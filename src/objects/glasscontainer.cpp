#include "objects/glasscontainer.h"

// STAND-IN: the module's registrations replace these empty bodies.
void GlassContainer_Open() {}
void GlassContainer_Close() {}
