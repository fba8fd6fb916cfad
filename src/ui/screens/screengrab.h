// Screen grabs, graphics-capabilities viewer and child sorting.
#pragma once

#include "foundation/qtask.h"
// ScreenGrab_InProgress, which the world asks.
#include "presentation/uilink.h"

// Installs the module's entry of the link; closing restores the neutral one.
void ScreenGrab_Open();
void ScreenGrab_Close();

QTaskType ScreenGrab_GetQTaskType();
