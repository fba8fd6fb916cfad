// Damage parts and flesh effects.
#pragma once
#include "foundation/qtask.h"
#include "foundation/real.h"

// STAND-IN: the damage record of the 17 body parts replaces this, its total
// and the maximum at which the body dies.
struct HumanDamage {
    float vDamage;
    float vMaxDamage;
};

void HumanDamage_Open();
void HumanDamage_Close();

// Sets the maximum and clears the damage.
void HumanDamage_Init(HumanDamage* damage, float maximum);
void HumanDamage_DeInit(HumanDamage* damage);
// No damage taken.
void HumanDamage_ClearDamage(QTask* human);
// The hit effect of a bullet entering the body at the position.
void HumanDamage_CreateFleshEnterEffect(float damage, const Real32x3* direction, const Real64x3* position, QTask* human);
