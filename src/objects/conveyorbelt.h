// Conveyor belt: a placed model that pushes whoever walks on its belt surface.
#pragma once

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "levelobjects/editrigidobj.h"
#include "world/worldquery.h"

// The belt's surface material: only there does it push.
constexpr char CONVEYORBELT_MATERIAL[] = "ConveyorBelt";
constexpr float CONVEYORBELT_MAX_SPEED = 20.0f;  // metres per second, either way

struct ConveyorBelt {
    EditRigidObj tEditRigidObj;
    float vXSpeed;  // metres per second along the belt's own x axis
    float vYSpeed;  // along its own y axis
};

// "PushObject": what a belt gives a body standing on it.
struct ConveyorBeltPushRequest {
    Real32x3 vPush;  // out: world units per tick
    TraceLinesResult tGround;  // the body's last ground trace; its material says where it stands
};

void ConveyorBelt_Open();
void ConveyorBelt_Close();

QTaskType ConveyorBelt_GetQTaskType();
QTaskEvent ConveyorBelt_GetPushObjectQTaskEvent();
