// Viewport ids and depth classes.
#pragma once

void DrawTerrainMesh_Open();
void DrawTerrainMesh_Close();
