// Damage parts and flesh effects.
#pragma once
#include "foundation/qtask.h"
#include "foundation/real.h"

void HumanDamage_Open();
void HumanDamage_Close();

// No damage taken.
void HumanDamage_ClearDamage(QTask* human);
// The hit effect of a bullet entering the body at the position.
void HumanDamage_CreateFleshEnterEffect(float damage, const Real32x3* direction, const Real64x3* position, QTask* human);
