#include "game/levelobjects/container.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Container_Open() {}
void Container_Close() {}
