// Viewport ids and depth classes.
#pragma once

void TerrainMesh_Open();
void TerrainMesh_Close();
