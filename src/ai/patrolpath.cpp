#include "ai/patrolpath.h"

// STAND-IN: the module's registrations replace these empty bodies.
void PatrolPath_Open() {}
void PatrolPath_Close() {}
