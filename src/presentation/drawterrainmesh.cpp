#include "presentation/drawterrainmesh.h"

#include <algorithm>

Real32x3 DrawTerrainMesh_tFogColor = {0.0f, 0.0f, 0.0f};
float DrawTerrainMesh_vFogDensity = 0.0f;
uint32_t DrawTerrainMesh_tAmbientColor[3] = {0, 0, 0};

namespace {

constexpr float kMaxFogDensity = 16384.0f;

// NaN counts as the low end, so a stored setting is always in range.
float Clamp(float v, float hi) { return v > 0.0f ? std::min(v, hi) : 0.0f; }

}  // namespace

// No terrain mesh renderer is attached: there is nothing to set up or light.
void DrawTerrainMesh_Open() {}
void DrawTerrainMesh_Close() {}
void DrawTerrainMesh_Init() {}
void DrawTerrainMesh_CalculateLightning() {}

void DrawTerrainMesh_SetFog(const Real32x3* colour, float density) {
    DrawTerrainMesh_tFogColor = Real32x3{Clamp(colour->x, 1.0f), Clamp(colour->y, 1.0f), Clamp(colour->z, 1.0f)};
    DrawTerrainMesh_vFogDensity = Clamp(density, kMaxFogDensity);
}

void DrawTerrainMesh_SetAmbientColor(const uint32_t colour[3]) {
    for (int32_t i = 0; i < 3; ++i) DrawTerrainMesh_tAmbientColor[i] = colour[i];
}
