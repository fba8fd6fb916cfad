// Conveyor belt.
#pragma once

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "world/worldquery.h"

// "PushObject": what a belt gives a body standing on it.
struct ConveyorBeltPushRequest {
    Real32x3 vPush;  // out: world units per tick
    TraceLinesResult tGround;  // the body's last ground trace; its material says where it stands
};

void ConveyorBelt_Open();
void ConveyorBelt_Close();

QTaskEvent ConveyorBelt_GetPushObjectQTaskEvent();
