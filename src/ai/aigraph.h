// AI navigation graph.
#pragma once

void AIGraph_Open();
void AIGraph_Close();
