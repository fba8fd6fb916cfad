#include "environment/forest.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Forest_Open() {}
void Forest_Close() {}
