// Discarded terrain cubes.
#pragma once

void DiscardTerrainTask_Open();
void DiscardTerrainTask_Close();
