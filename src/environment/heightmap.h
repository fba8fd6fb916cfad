// Height-map patches.
#pragma once

void HeightMap_Open();
void HeightMap_Close();
