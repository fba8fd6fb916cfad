// The terrain renderer's entry points and its fog and ambient settings.
#pragma once
#include <cstdint>

#include "foundation/real.h"

// Read by the flat water's draw.
extern Real32x3 DrawTerrainMesh_tFogColor;  // each 0..1
extern float DrawTerrainMesh_vFogDensity;   // 0..16384
extern uint32_t DrawTerrainMesh_tAmbientColor[3];

void DrawTerrainMesh_Open();
void DrawTerrainMesh_Close();
void DrawTerrainMesh_Init();
// Computes the cube terrain's lighting; the world calls it once after a load.
void DrawTerrainMesh_CalculateLightning();
// Stores the fog clamped to its ranges.
void DrawTerrainMesh_SetFog(const Real32x3* colour, float density);
void DrawTerrainMesh_SetAmbientColor(const uint32_t colour[3]);
