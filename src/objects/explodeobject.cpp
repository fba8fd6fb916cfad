#include "objects/explodeobject.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ExplodeObject_Open() {}
void ExplodeObject_Close() {}
