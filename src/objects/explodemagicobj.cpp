#include "objects/explodemagicobj.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ExplodeMagicObj_Open() {}
void ExplodeMagicObj_Close() {}
