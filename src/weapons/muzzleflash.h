// Muzzle flashes: the flash at a gun's muzzle on machines that draw.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct GameTextureItem;
struct WeaponHandler;

void MuzzleFlash_Open();
void MuzzleFlash_Close();

// A flash under the handler on the weapon part of the variant (0 or 1); null
// when both textures are none.
QTask* MuzzleFlash_New(WeaponHandler* handler, GameTextureItem* front, GameTextureItem* side, float size,
                       int32_t variant);
