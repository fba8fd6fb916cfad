#include "presentation/billboard.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Billboard_Open() {}
void Billboard_Close() {}
