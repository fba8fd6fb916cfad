// Hit zones and death zones.
#pragma once

void DeathZone_Open();
void DeathZone_Close();

#include "foundation/qtask.h"

// Context of the hit test a death zone sends to the objects near it.
struct DeathZoneHitTest {
    QTask* ptDeathZone;
    const float* pfSpeed;  // the zone's speed, world units per tick
};
QTaskEvent DeathZone_GetDeathZoneHitTestEvent();
