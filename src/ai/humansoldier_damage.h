// Soldier damage: the per-AI-type damage tables (a multiplier and the hit
// reaction states per body part), the hit handlers of bullets, knives,
// explosions, close combat and flash-bangs, the weapons a dead soldier drops
// and the marks of the squads that have seen it dead.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "humans/humandamage.h"

// One table per AI type (HUMANAI_TYPE_C1_NORMAL_SOLDIER .. C3_TOUGH_SOLDIER).
constexpr int32_t HUMANSOLDIER_DAMAGE_TABLES = 6;

// The state words of a row the soldier reads.
constexpr int32_t HUMANSOLDIER_DAMAGE_HEAVY = 0;  // anState[0]: heavy reaction
constexpr int32_t HUMANSOLDIER_DAMAGE_LIGHT = 1;  // anState[1..3]: light reactions
constexpr int32_t HUMANSOLDIER_DAMAGE_KNEEL_HEAVY = 10;  // anState[10]: heavy reaction while kneeling

extern HumanDamagePartData HumanSoldier_aatDamagePartData[HUMANSOLDIER_DAMAGE_TABLES][HUMANDAMAGE_NUM_PARTS];

// The 17-row table of the AI type; a type outside 0..5 gets type 0's table
// and a warning.
HumanDamagePartData* HumanSoldier_GetDamagePartTable(int32_t aiType);

// Handlers of the body's hit events.
void* HumanSoldier_WeaponHitHandler(QTask* soldier, void* hit);
void* HumanSoldier_ExplosionHitHandler(QTask* soldier, void* explosion);
void* HumanSoldier_CloseCombatDamageHandler(QTask* soldier, void* damage);
void* HumanSoldier_FlashBangHandler(QTask* soldier, void* flash);

// Drops the current gun (and sometimes the grenade) as pickups.
void HumanSoldier_CreateGunPickups(QTask* soldier);
// Turns the body so that a push along the direction comes from its front (0)
// or its back (1); 1 for the null vector.
int32_t HumanSoldier_FindCollisionDirectionAndTurn(QTask* soldier, const Real32x3* direction);
