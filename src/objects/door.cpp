#include "objects/door.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Door_Open() {}
void Door_Close() {}
