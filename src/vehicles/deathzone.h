// Death zones: parts that ask every human whether the moving zone ran into
// it, in single-player games only.
#pragma once
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/rigidmagicobj.h"

struct DeathZone {
    RigidMagicObj tMagicObj;
    Real32x3 vMovement;  // summed position changes since the last run
};

// Context of the hit test a death zone sends to every human.
struct DeathZoneHitTest {
    QTask* ptDeathZone;
    // The zone's movement, 3 floats: the owner vehicle's velocity (a train's
    // signed speed in x) or the zone's own movement; the first is its speed.
    const float* pfSpeed;
};

inline DeathZone* DeathZone_Get(QTask* task) { return reinterpret_cast<DeathZone*>(task); }

void DeathZone_Open();
void DeathZone_Close();
QTaskType DeathZone_GetQTaskType();
QTaskEvent DeathZone_GetDeathZoneHitTestEvent();

void* DeathZone_RunHandler(QTask* zone);
void* DeathZone_UpdateAttachmentHandler(QTask* zone);
