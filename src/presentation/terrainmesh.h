// The terrain mesh renderer's entry points; no renderer is attached here.
#pragma once

void TerrainMesh_Open();
void TerrainMesh_Close();
void TerrainMesh_InitRender();
void TerrainMesh_Render();
