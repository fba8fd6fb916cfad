#include "game/levelobjects/conditionalcontainer.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ConditionalContainer_Open() {}
void ConditionalContainer_Close() {}
