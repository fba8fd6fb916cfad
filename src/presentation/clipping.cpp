#include "presentation/clipping.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Clipping_Open() {}
void Clipping_Close() {}
