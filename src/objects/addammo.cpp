#include "objects/addammo.h"

// STAND-IN: the module's registrations replace these empty bodies.
void AddAmmo_Open() {}
void AddAmmo_Close() {}
