// Node graph.
#pragma once
#include <cstdint>

void Graph_Open();
void Graph_Close();

// Parameter-event handlers of the built-in parameter type "Graph": each gets the
// field's value and the event's context record.
int32_t Graph_GetNumberOfArgumentsGraphHandler(void* value, void* context);
int32_t Graph_ParseGraphHandler(void* value, void* context);
int32_t Graph_PrintGraphHandler(void* value, void* context);
