// Screen grabs, graphics-capabilities viewer and child sorting.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

void ScreenGrab_Open();
void ScreenGrab_Close();

QTaskType ScreenGrab_GetQTaskType();
// Nothing is grabbed on a dedicated server.
int32_t ScreenGrab_InProgress();
