#include "environment/forest.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Forest_Open() {}
void Forest_Close() {}

// STAND-IN: the forest type's allocated group replaces this; no forest group exists yet.
uint32_t Forest_GetQTaskGroup() { return 0; }
