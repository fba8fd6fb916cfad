#include "objects/cabinet.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Cabinet_Open() {}
void Cabinet_Close() {}
