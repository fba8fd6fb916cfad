// The player's damage: weapon, explosion, close-combat, electric-fence,
// flash-bang, smoke and network hits turned into damage on its body parts,
// screen shake, red edge flashes, the white flash-bang flash, hit sounds and a
// small push; on a hosting machine the damage and kill messages of its own
// player.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

// A hit's push, units per tick (4.3 km/h), added to the impact speed.
constexpr float HUMANPLAYER_PUSH_SPEED = 163.08148f;
// The view shake at full strength: 5 cm and 0.75 degrees.
constexpr float HUMANPLAYER_SHAKE_RANGE = 204.8f;
constexpr float HUMANPLAYER_SHAKE_ANGLE = 0.01308997f;
constexpr int32_t HUMANPLAYER_SHAKE_TICKS = 15;
// Ticks during which further electric-fence damage is ignored.
constexpr int32_t HUMANPLAYER_ELECTRIC_TIMEOUT = 45;
// A flash-bang is seen from this far above its centre (10 cm).
constexpr double HUMANPLAYER_FLASHBANG_RAISE = 409.6;

// Links the damage handlers to the player's type.
void HumanPlayer_LinkDamageHandlers(QTaskType type);

// The common step of every hit: the damage to the part, the hit signal, sound,
// shake, edge flashes and push. A null or zero direction lights all four edges
// and does not push.
void HumanPlayer_HandleDamage(QTask* player, int32_t part, float damage, const Real32x3* direction);
// The four edge flashes of a hit whose direction, in the view's axes, is
// local, with the flash base.
void HumanPlayer_GetDamageFlashes(float out[4], const Real32x3* local, float base);
// The damage factor of the active profile's difficulty: 0.75, 1 or 1.25.
float HumanPlayer_GetDifficultyFactor();

// Handlers.
void* HumanPlayer_WeaponHitHandler(QTask* player, void* context);
void* HumanPlayer_ExplosionHitHandler(QTask* player, void* context);
void* HumanPlayer_CloseCombatDamageHandler(QTask* player, void* context);
void* HumanPlayer_ElectricDamageHandler(QTask* player, void* context);
void* HumanPlayer_FlashBangHandler(QTask* player, void* context);
void* HumanPlayer_SmokeDamageHandler(QTask* player, void* context);
// Applies a received damage message whose victim is this machine's client.
void* HumanPlayer_NetworkDamageHandler(QTask* player, void* context);
