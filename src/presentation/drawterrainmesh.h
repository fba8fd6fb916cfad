// Viewport ids and depth classes.
#pragma once

void DrawTerrainMesh_Open();
void DrawTerrainMesh_Close();
// Computes the cube terrain's lighting; the world calls it once after a load.
void DrawTerrainMesh_CalculateLightning();
