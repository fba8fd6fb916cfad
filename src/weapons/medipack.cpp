#include "weapons/medipack.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Medipack_Open() {}
void Medipack_Close() {}
