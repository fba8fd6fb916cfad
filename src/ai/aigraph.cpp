#include "ai/aigraph.h"

// STAND-IN: the module's registrations replace these empty bodies.
void AIGraph_Open() {}
void AIGraph_Close() {}
