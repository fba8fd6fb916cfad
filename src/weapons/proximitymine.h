// The mine weapons' fire types: a proximity mine is laid on the surface
// in front of its layer; a remote mine only in a single-player game.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

constexpr int32_t PROXIMITYMINE_NAME_SIZE = 32;

// The parameter task of a mine weapon's fire slot.
struct ProximityMine {
    QTask tQTask;
    int32_t iAmmoType;  // "AmmoType", -1 none
    int32_t nRoundsPerMinute;
    float fEffectiveRange;  // metres: the reach of the placing trace
    float fTimeBeforeArming;  // seconds
    float fCountdownTime;  // seconds from trigger to explosion
    float fActivateRadius;  // metres
    float fExplosionRadius;  // metres
    char zFireAnim1st[PROXIMITYMINE_NAME_SIZE];
    char zFireAnim3rd[PROXIMITYMINE_NAME_SIZE];
    char zFireSound[PROXIMITYMINE_NAME_SIZE];
};

void ProximityMine_Open();
void ProximityMine_Close();
QTaskType ProximityMine_GetQTaskType();
QTaskType RemoteMine_GetQTaskType();
// The primary fire slot's parameters of the weapon "WEAPON_ID_PROXIMITYMINE", or none.
ProximityMine* ProximityMine_GetParameters();
