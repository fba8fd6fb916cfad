// Cut-scenes.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct QCamera;

void CutScene_Open();
void CutScene_Close();

void CutScene_SetDefaultQCamera(QCamera* camera);
void CutScene_SetFrequency(double ticksPerSecond);
void CutScene_SetDefaultQViewportQTask(QTask* viewport);
void CutScene_SetRunning(int32_t flag);
