// Medipack: the fire type of the medical kit; each applied shot heals the
// owner by a share of its maximum damage.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct Medipack {
    QTask tQTask;
    float fFactor;  // of the human's maximum damage, per round
    int32_t nRoundsPerMinute;
    int32_t iAmmoType;  // -1: none
    char azAnim[6][32];  // 1st fire, hold, release, then the 3rd-person ones
    char azSound[3][32];  // fire, hold, release; stored, not played here
};

void Medipack_Open();
void Medipack_Close();
QTaskType Medipack_GetQTaskType();
