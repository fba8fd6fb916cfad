// The laser-dot switch: a fire type that flips the current weapon's laser dot
// when its button is let go, once per press.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct LaserDotSwitch {
    QTask tQTask;
    int32_t nWord;
};

void LaserDotSwitch_Open();
void LaserDotSwitch_Close();
QTaskType LaserDotSwitch_GetQTaskType();
