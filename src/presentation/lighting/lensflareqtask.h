// Lens flares.
#pragma once
#include <cstdint>

void LensflareQTask_Open();
void LensflareQTask_Close();

void LensflareItemQTask_DeinitResources();
void LensflareQTask_EnableLensflares(int32_t flag);
