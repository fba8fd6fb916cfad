// Hit zones: invisible parts marking damageable regions of a vehicle. They
// keep a maximum damage and a smoke damage level, refuse hits, traces and
// registration, and report no hit to the vehicle's "TraceHitZone".
#pragma once
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/rigidmagicobj.h"

struct HitZoneParameters {
    float fMaxDamage;
    float fSmokeDamageLevel;
};

struct HitZone {
    RigidMagicObj tMagicObj;
    HitZoneParameters* ptParameters;
    float fDamage;
    QTask* ptSmoke;
};

void HitZone_Open();
void HitZone_Close();
QTaskType HitZone_GetQTaskType();

// Damage smoke of the zone: one emitter under the zone, made once; its
// intensity follows the zone's share of its maximum damage.
void HitZone_CreateSmoke(QTask* zone, const Real64x3* position);
void HitZone_AddSmoke(QTask* zone, const Real64x3* position);

