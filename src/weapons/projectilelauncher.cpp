#include "weapons/projectilelauncher.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ProjectileLauncher_Open() {}
void ProjectileLauncher_Close() {}
