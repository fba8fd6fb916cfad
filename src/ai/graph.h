// Node graph.
#pragma once

void Graph_Open();
void Graph_Close();
