#include "presentation/effects/birdflock.h"

// STAND-IN: the module's registrations replace these empty bodies.
void BirdFlock_Open() {}
void BirdFlock_Close() {}
