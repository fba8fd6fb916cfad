// The fire-mode switch: a fire type whose shot steps the weapon's fire mode.
#pragma once

#include "foundation/qtask.h"

void FireMode_Open();
void FireMode_Close();
QTaskType FireMode_GetQTaskType();
