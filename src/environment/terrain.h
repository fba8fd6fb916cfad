// Terrain type, materials and sub-maps.
#pragma once

void Terrain_Open();
void Terrain_Close();

void Terrain_SetDetailLevel(float detail);
