// Lightmap information and resources.
#pragma once

void LightmapInfo_Open();
void LightmapInfo_Close();

void LightmapInfo_LoadResource();
void LightmapInfo_FreeResource();

#include <cstdint>

// A hemicube for lightmap baking: its resolution.
struct LightmapHemicube {
    int32_t nResolution;
};
LightmapHemicube* LightmapInfo_NewHemicube(int32_t resolution);
void LightmapInfo_DeleteHemicube(LightmapHemicube* hemicube);
