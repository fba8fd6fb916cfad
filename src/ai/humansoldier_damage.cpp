#include "ai/humansoldier_damage.h"

#include "foundation/ldebug.h"

HumanDamagePartData HumanSoldier_aatDamagePartData[HUMANSOLDIER_DAMAGE_TABLES][HUMANDAMAGE_NUM_PARTS];

HumanDamagePartData* HumanSoldier_GetDamagePartTable(int32_t aiType) {
    if (aiType < 0 || aiType >= HUMANSOLDIER_DAMAGE_TABLES) {
        LDebug_Warning("HumanSoldier: AI type %d has no damage table; type 0's is used.", aiType);
        aiType = 0;
    }
    return HumanSoldier_aatDamagePartData[aiType];
}

void* HumanSoldier_WeaponHitHandler(QTask*, void*) { return nullptr; }
void* HumanSoldier_ExplosionHitHandler(QTask*, void*) { return nullptr; }
void* HumanSoldier_CloseCombatDamageHandler(QTask*, void*) { return nullptr; }
void* HumanSoldier_FlashBangHandler(QTask*, void*) { return nullptr; }
void HumanSoldier_CreateGunPickups(QTask*) {}
int32_t HumanSoldier_FindCollisionDirectionAndTurn(QTask*, const Real32x3*) { return 1; }
