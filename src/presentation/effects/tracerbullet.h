// Tracer bullets: a glowing streak flying from the muzzle to where a bullet stopped.
#pragma once

#include "foundation/qtask.h"
#include "foundation/real.h"

struct GameTextureItem;

void Tracerbullet_Open();
void Tracerbullet_Close();

// A tracer under the parent from one point to the other at the speed (metres
// per second); null when none is made.
QTask* Tracerbullet_New(QTask* parent, GameTextureItem* texture, int32_t flags, const Real64x3* from,
                        const Real64x3* to, float speed);
