// Knife: the fire type of melee weapons. One press fans a few short traces
// in front of the attacker and stabs the first thing hit, with the same
// "WeaponHit" bullets use. It uses no ammunition.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

constexpr int32_t KNIFE_FIRST_PERSON_ANIMS = 3;
// A stab reaches 2 m.
constexpr double KNIFE_REACH = 8192.0;

struct Knife {
    QTask tQTask;
    int32_t nTraces;
    float fTraceFOV;  // degrees
    float fDamageFactor;
    float fDelay;  // seconds
    int32_t nUsableAnims;  // the leading non-empty 1st-person names
    char azFirstPersonAnim[KNIFE_FIRST_PERSON_ANIMS][32];
    char zThirdPersonAnim[32];
    char zFireSound[32];
};

void Knife_Open();
void Knife_Close();
QTaskType Knife_GetQTaskType();
