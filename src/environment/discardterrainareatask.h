// Discarded terrain cubes.
#pragma once

void DiscardTerrainAreaTask_Open();
void DiscardTerrainAreaTask_Close();
