// Soldier damage: the per-AI-type damage tables (a multiplier and the hit
// reaction states per body part), the hit handlers of bullets, knives,
// explosions, close combat and flash-bangs, the hit and death states, the
// weapons a dead soldier drops and the marks of the squads that have seen it
// dead.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "foundation/state.h"
#include "humans/humandamage.h"

// One table per AI type (HUMANAI_TYPE_C1_NORMAL_SOLDIER .. C3_TOUGH_SOLDIER).
constexpr int32_t HUMANSOLDIER_DAMAGE_TABLES = 6;

// The state words of a row the soldier reads.
constexpr int32_t HUMANSOLDIER_DAMAGE_HEAVY = 0;  // anState[0]: heavy reaction
constexpr int32_t HUMANSOLDIER_DAMAGE_LIGHT = 1;  // anState[1..3]: light reactions
constexpr int32_t HUMANSOLDIER_DAMAGE_KNEEL_HEAVY = 10;  // anState[10]: heavy reaction while kneeling

// Death causes.
constexpr int32_t HUMANSOLDIER_DEATH_EXPLOSION = 0;
constexpr int32_t HUMANSOLDIER_DEATH_SHOTGUN = 1;
constexpr int32_t HUMANSOLDIER_DEATH_GUN = 2;
constexpr int32_t HUMANSOLDIER_DEATH_PISTOL = 3;
constexpr int32_t HUMANSOLDIER_DEATH_OTHER = 4;  // knife, close combat, any other weapon

// The standing deaths taken in turn by all soldiers.
constexpr int32_t HUMANSOLDIER_DEATH_CYCLE = 11;
// Ticks a lie-down hit ignores further hits.
constexpr int32_t HUMANSOLDIER_LIE_DOWN_HIT_TICKS = 20;

extern HumanDamagePartData HumanSoldier_aatDamagePartData[HUMANSOLDIER_DAMAGE_TABLES][HUMANDAMAGE_NUM_PARTS];
// The next standing death's place in the cycle, 0..10.
extern int32_t HumanSoldier_iDeathAnimCycle;

// The 17-row table of the AI type; a type outside 0..5 gets type 0's table
// and a warning.
HumanDamagePartData* HumanSoldier_GetDamagePartTable(int32_t aiType);

// Handlers of the body's hit events.
void* HumanSoldier_WeaponHitHandler(QTask* soldier, void* hit);
void* HumanSoldier_ExplosionHitHandler(QTask* soldier, void* explosion);
void* HumanSoldier_CloseCombatDamageHandler(QTask* soldier, void* damage);
void* HumanSoldier_FlashBangHandler(QTask* soldier, void* flash);
// Links the four above to the type; events not opened are skipped.
void HumanSoldier_LinkDamageHandlers(QTaskType type);
// The explosion's view shake: 1 within three inner radii, falling to 0 over
// six more.
float HumanSoldier_GetExplosionShakeFactor(float distance, float innerRadius);

// Drops the current gun (and sometimes the grenade) as pickups.
void HumanSoldier_CreateGunPickups(QTask* soldier);
// A dying body lets go of the trigger (always, or only while firing) and drops its weapons.
void HumanSoldier_DropWeapons(QTask* soldier, int32_t isOnlyWhenFiring);
// Turns the body so that a push along the direction comes from its front (0)
// or its back (1); 1 for the null vector.
int32_t HumanSoldier_FindCollisionDirectionAndTurn(QTask* soldier, const Real32x3* direction);

// Seen-dead marks by squad list index (0..63; any other index is never seen
// and not marked) and by squad.
int32_t HumanSoldier_IsSeenDeadBySquadIndex(const QTask* soldier, int32_t index);
void HumanSoldier_MarkSeenDeadBySquadIndex(QTask* soldier, int32_t index);
int32_t HumanSoldier_IsSeenDeadBySquad(QTask* soldier, QTask* squad);
void HumanSoldier_MarkSeenDeadBySquad(QTask* soldier, QTask* squad);

// Run functions of the hit and death states.
int32_t HumanSoldier_RunStateHitUpperBody(State* state, void* soldier);
int32_t HumanSoldier_RunStateHitLowerBody(State* state, void* soldier);
int32_t HumanSoldier_RunStateLieDownHit(State* state, void* soldier);
int32_t HumanSoldier_RunStateDying(State* state, void* soldier);
int32_t HumanSoldier_RunStateDead(State* state, void* soldier);
