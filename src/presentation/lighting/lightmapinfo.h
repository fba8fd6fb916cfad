// Lightmap information and resources.
#pragma once

void LightmapInfo_Open();
void LightmapInfo_Close();

void LightmapInfo_LoadResource();
void LightmapInfo_FreeResource();
