// Mipmap control: a level's texture filtering settings for the hardware back
// end (mipmap mode, level-of-detail blend and the two level-of-detail biases).
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct MipMapControl {
    QTask tQTask;
    float fStandardBias;   // LOD bias with standard mipmapping, -8..7.75
    float fTrilinearBias;  // with trilinear mipmapping
    int32_t eMipMapMode;   // 0..2
    uint8_t isLODBlend;
};

void MipMapTask_Open();
void MipMapTask_Close();
QTaskType MipMapTask_GetQTaskType();

void* MipMapTask_CreateHandler(QTask* task, void* context);
// Applies the settings when the hardware back end's mode is active.
void* MipMapTask_UpdateInternalDataHandler(QTask* task, void* context);
