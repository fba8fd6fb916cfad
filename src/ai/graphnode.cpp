#include "ai/graphnode.h"

// STAND-IN: the module's registrations replace these empty bodies.
void GraphNode_Open() {}
void GraphNode_Close() {}
