#include "ai/aisquad.h"

// STAND-IN: the module's registrations replace these empty bodies.
void AISquad_Open() {}
void AISquad_Close() {}
