// Graph node editor object and node criteria.
#pragma once

void GraphNode_Open();
void GraphNode_Close();
