#include "objects/glass.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Glass_Open() {}
void Glass_Close() {}
