#include "ai/graph.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Graph_Open() {}
void Graph_Close() {}
