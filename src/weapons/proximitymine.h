// Mines.
#pragma once

void ProximityMine_Open();
void ProximityMine_Close();
