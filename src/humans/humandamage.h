// Damage parts and flesh effects: the damage record every human carries (a
// total and 17 body parts with their multipliers), the part a bullet hit, and
// the blood of a bullet entering a body.
#pragma once
#include <cstdint>

#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "foundation/real.h"

struct Particle2DHit;
struct WeaponHitInfo;

constexpr int32_t HUMANDAMAGE_NUM_PARTS = 17;
constexpr int32_t HUMANDAMAGE_NUM_REACTIONS = 14;

// Body parts.
enum : int32_t {
    HUMANDAMAGE_PART_RIGHT_FOOT = 0,
    HUMANDAMAGE_PART_RIGHT_LOWER_LEG = 1,
    HUMANDAMAGE_PART_RIGHT_UPPER_LEG = 2,
    HUMANDAMAGE_PART_RIGHT_HAND = 3,
    HUMANDAMAGE_PART_RIGHT_LOWER_ARM = 4,
    HUMANDAMAGE_PART_RIGHT_UPPER_ARM = 5,
    HUMANDAMAGE_PART_LEFT_FOOT = 6,
    HUMANDAMAGE_PART_LEFT_LOWER_LEG = 7,
    HUMANDAMAGE_PART_LEFT_UPPER_LEG = 8,
    HUMANDAMAGE_PART_LEFT_HAND = 9,
    HUMANDAMAGE_PART_LEFT_LOWER_ARM = 10,
    HUMANDAMAGE_PART_LEFT_UPPER_ARM = 11,
    HUMANDAMAGE_PART_UPPER_BODY = 12,
    HUMANDAMAGE_PART_CHEST = 13,
    HUMANDAMAGE_PART_BACK = 14,
    HUMANDAMAGE_PART_GROIN = 15,
    HUMANDAMAGE_PART_HEAD = 16,
};

// One row of a damage table: the part's multiplier and the hit-reaction states
// of the owner's state machine.
struct HumanDamagePartData {
    float vMultiplier;
    int32_t anState[HUMANDAMAGE_NUM_REACTIONS];
};

struct HumanDamagePart {
    float vDamage;
    float vMultiplier;
};

struct HumanDamage {
    float vDamage;
    float vMaxDamage;  // dead at or above it
    HumanDamagePartData* ptDamagePartData;  // 17 rows in part order
    HumanDamagePart atPart[HUMANDAMAGE_NUM_PARTS];
    int32_t nLastPart;  // -1 none
    // Weak: the emitters delete themselves once empty.
    QReference* ptEntrySprayRef;
    QReference* ptExitSprayRef;
};

void HumanDamage_Open();
void HumanDamage_Close();

// Takes the table and maximum and clears the damage.
void HumanDamage_Init(HumanDamage* damage, HumanDamagePartData* table, float maximum);
void HumanDamage_DeInit(HumanDamage* damage);
// No damage taken; each part's multiplier from its row.
void HumanDamage_ClearDamage(HumanDamage* damage);
// The part's row; a part outside 0..16 reads the upper body's.
HumanDamagePartData* HumanDamage_GetDamagePartData(HumanDamage* damage, int32_t part);
// The part a bullet hit: the bone's part, turned into chest, back or groin by
// the direction of the shot.
int32_t HumanDamage_GetDamagePartFromWeaponHit(HumanDamage* damage, QTask* human, const WeaponHitInfo* hit);
// The blood of a bullet entering the body at the position (with blood on).
void HumanDamage_CreateFleshEnterEffect(HumanDamage* damage, const Real32x3* direction, const Real64x3* position,
                                        QTask* body);
// A blood drop landed: a spot where it moved into the surface.
void HumanDamage_BloodParticle2DCollisionCallback(const Particle2DHit* hit);
