#include "ai/graph.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Graph_Open() {}
void Graph_Close() {}

// STAND-IN: the graph module's handlers (three arguments "%d, %d, %d", graph
// files "MISSION:graphs/graph%d.dat") replace these once the parameter-type
// registry exists; until then they read and write nothing.
int32_t Graph_GetNumberOfArgumentsGraphHandler(void*, void*) { return 0; }
int32_t Graph_ParseGraphHandler(void*, void*) { return 0; }
int32_t Graph_PrintGraphHandler(void*, void*) { return 0; }
