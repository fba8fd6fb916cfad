// Lens flares.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

void LensflareQTask_Open();
void LensflareQTask_Close();
// The lens-flare type; undefined while lens flares are not built.
QTaskType LensflareQTask_GetQTaskType();

void LensflareItemQTask_DeinitResources();
void LensflareQTask_EnableLensflares(int32_t flag);
