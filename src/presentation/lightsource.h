// Light sources and dynamic lights.
#pragma once
#include <cstdint>

void Lightsource_Open();
void Lightsource_Close();
// -1 while closed.
int32_t Lightsource_GetAddLightsourceRenderModeMethod();
int32_t Lightsource_GetRemoveLightsourceRenderModeMethod();
