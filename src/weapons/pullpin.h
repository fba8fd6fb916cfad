// Pull-pin: starts a grenade's fuse while it is still in the hand (cooking).
#pragma once
#include "foundation/qtask.h"

struct PullPin {
    QTask tQTask;
    char z1stFireAnim[32];
    char z3rdFireAnim[32];
    float fExplodeTime;  // seconds
};

void PullPin_Open();
void PullPin_Close();
QTaskType PullPin_GetQTaskType();
