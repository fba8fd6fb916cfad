// The weapon handler's inventory: the weapon items it carries and the
// ammunition pools they draw on.
#include "weapons/weapon.h"

#include <algorithm>
#include <cstdio>

#include "foundation/qreference.h"
#include "level/configtext.h"
#include "humans/human.h"
#include "vehicles/missile.h"
#include "weapons/ammotype.h"
#include "weapons/gun.h"
#include "weapons/weapon_internal.h"
#include "weapons/weapontype.h"

using namespace weapon;

namespace {

// Whether a carried item's slot can supply a shot now.
bool SlotCanFire(WeaponHandler* h, const WeaponItem& item, int32_t slot) {
    if (!SlotParameters(item.ptWeaponType, slot)) return false;
    const WeaponTypeAmmoInfoEntry e = SlotAmmo(item.ptWeaponType, slot);
    if (e.nRoundsPerShot == 0 || item.anClip[slot] != 0) return true;
    const AmmoItem* pool = AmmoItemOf(h, e.ptAmmoType);
    return pool && pool->nAmmoCount != 0;
}

}  // namespace

// Linear search over the items in array order; the first match wins, and a missing handler or name
// gives null. SameName is passed the size of the stored weapon ID field.
WeaponItem* Weapon_GetWeaponTypeItemFromWeaponType(WeaponHandler* handler, const char* weaponID) {
    WeaponHandler* h = Handler(handler);
    if (!h || !weaponID) return nullptr;
    for (int32_t i = 0; i < h->nWeaponItems; ++i)
        if (SameName(h->patWeapon[i].ptWeaponType->zWeaponID, sizeof h->patWeapon[i].ptWeaponType->zWeaponID, weaponID))
            return &h->patWeapon[i];
    return nullptr;
}

// The same search, but by the identity of the type pointer rather than by name, so two types with
// equal IDs stay distinct.
WeaponItem* Weapon_GetWeaponTypeItemFromWeaponType(WeaponHandler* handler, const WeaponType* type) {
    WeaponHandler* h = Handler(handler);
    if (!h || !type) return nullptr;
    for (int32_t i = 0; i < h->nWeaponItems; ++i)
        if (h->patWeapon[i].ptWeaponType == type) return &h->patWeapon[i];
    return nullptr;
}

// Ammo pools are looked up by name the same way. Every ammo add or limit call below goes through
// this lookup.
AmmoItem* Weapon_GetAmmoTypeItemFromAmmoType(WeaponHandler* handler, const char* ammoID) {
    WeaponHandler* h = Handler(handler);
    if (!h || !ammoID) return nullptr;
    for (int32_t i = 0; i < h->nAmmoItems; ++i)
        if (SameName(h->patAmmo[i].ptAmmoType->zAmmoID, sizeof h->patAmmo[i].ptAmmoType->zAmmoID, ammoID))
            return &h->patAmmo[i];
    return nullptr;
}

int32_t Weapon_GetWeaponTypeIndexFromWeaponTypeItem(WeaponHandler* handler, const WeaponItem* item) {
    WeaponHandler* h = Handler(handler);
    // A missing handler, a null item or a pointer outside the handler's item array maps to 0,
    // which is also the index of the first item, so a miss and item 0 look alike.
    if (!h || !item || item < h->patWeapon || item >= h->patWeapon + h->nWeaponItems) return 0;
    return int32_t(item - h->patWeapon);
}

// An index is a position only once it is checked against the item count.
WeaponItem* Weapon_GetWeaponTypeItemFromIndex(WeaponHandler* handler, int32_t index) {
    WeaponHandler* h = Handler(handler);
    // Negative or too-large indices give null. The network fire and release paths name items by
    // index and come through here.
    if (!h || index < 0 || index >= h->nWeaponItems) return nullptr;
    return &h->patWeapon[index];
}

// The current item is the one in hand. It is null until one is made current and again after the
// weapon in hand is disabled or all are cleared.
WeaponItem* Weapon_GetCurrentWeaponTypeItem(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    return h ? h->ptCurrent : nullptr;
}
WeaponType* Weapon_GetCurrentWeaponType(WeaponHandler* handler) {
    WeaponItem* item = Weapon_GetCurrentWeaponTypeItem(handler);
    return item ? item->ptWeaponType : nullptr;
}
// Without a current item the fire mode reads as 0.
int32_t Weapon_GetActiveFireMode(WeaponHandler* handler) {
    WeaponItem* item = Weapon_GetCurrentWeaponTypeItem(handler);
    return item ? item->iFireMode : 0;
}
QTask* Weapon_GetGunShotQTask(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    // The gun-shot task is held by reference and resolved through QReference on each call.
    return h ? QReference_GetQTask(h->ptGunShot) : nullptr;
}
void Weapon_SetStatusDisplayWeaponType(WeaponHandler* handler, const char* weaponID) {
    // The HUD item changes only when the name matches an item; an unknown name leaves the previous
    // one in place.
    if (WeaponItem* item = Weapon_GetWeaponTypeItemFromWeaponType(handler, weaponID)) handler->ptHudItem = item;
}
WeaponType* Weapon_GetStatusDisplayWeaponType(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    // Null when no HUD item is set, as after Weapon_ClearAllWeapons.
    return h && h->ptHudItem ? h->ptHudItem->ptWeaponType : nullptr;
}

// Returns 1 only when the item was not already carried. Re-enabling a carried weapon neither
// resets its clips nor adds ammo, but it may still become current.
int32_t Weapon_EnableWeaponType(WeaponHandler* handler, const char* weaponID, int32_t giveAmmo) {
    WeaponItem* item = Weapon_GetWeaponTypeItemFromWeaponType(handler, weaponID);
    if (!item) return 0;
    WeaponHandler* h = handler;
    WeaponType* type = item->ptWeaponType;
    const int32_t isNew = item->isActive ? 0 : 1;
    if (isNew) {
        item->isActive = 1;
        // A freshly carried weapon starts with empty clips, except force-reload slots, which hold
        // one round.
        for (int32_t s = 0; s < WEAPON_SLOTS; ++s) item->anClip[s] = type->atSlot[s].isForceReload ? 1 : 0;
        if (giveAmmo) {
            int32_t amount[WEAPON_SLOTS] = {0, 0};
            // In a network game each slot is offered a full clip plus its pool's limit; a slot
            // with no ammo type gets its clip plus 10000. Example: a 30-round clip and a pool
            // limit of 90 give 120, of which 30 fill the empty clip and 90 go to the pool.
            if (IsNetworkGame()) {
                for (int32_t s = 0; s < WEAPON_SLOTS; ++s) {
                    const WeaponTypeAmmoInfoEntry e = SlotAmmo(type, s);
                    const AmmoItem* pool = AmmoItemOf(h, e.ptAmmoType);
                    amount[s] = e.nRoundsPerClip + (e.ptAmmoType ? (pool ? pool->nAmmoLimit : 0) : 10000);
                }
            } else {
                // Offline, the pickup calculation decides the amounts, at factor 1.0.
                WeaponType_CalcGunPickupAmmo(amount, type, 1.0f);
            }
            // Goes through the normal add path, so clip filling and pool clamping apply to the new
            // amounts.
            Weapon_AddAmmoForWeapon(h, weaponID, amount[0], amount[1]);
        }
    }
    // The weapon becomes current only if nothing is in hand, and binoculars or thermochemical
    // items are never made current this way.
    if (!h->ptCurrent && type->eWeaponCategory != WEAPONCATEGORY_BINOCULARS &&
        type->eWeaponCategory != WEAPONCATEGORY_THERMOCHEMICAL)
        MakeCurrent(h, item);
    return isNew;
}

void Weapon_DisableWeaponType(WeaponHandler* handler, const char* weaponID, int32_t emptyPools) {
    // Names that WeaponType_GetWeaponTypeScriptID does not accept are ignored before any lookup.
    if (!WeaponType_GetWeaponTypeScriptID(weaponID)) return;
    WeaponItem* item = Weapon_GetWeaponTypeItemFromWeaponType(handler, weaponID);
    if (!item) return;
    item->isActive = 0;
    // Both clips are zeroed. The HUD item is left pointing at this item.
    item->anClip[0] = item->anClip[1] = 0;
    // A weapon no longer carried is no longer in hand.
    if (handler->ptCurrent == item) handler->ptCurrent = nullptr;
    // With emptyPools set, the pool found for each slot is zeroed. Limits are kept.
    if (emptyPools)
        for (int32_t s = 0; s < WEAPON_SLOTS; ++s)
            if (AmmoItem* pool = SlotPool(handler, item, s)) pool->nAmmoCount = 0;
}

int32_t Weapon_IsWeaponTypeEnabled(WeaponHandler* handler, const char* weaponID) {
    const WeaponItem* item = Weapon_GetWeaponTypeItemFromWeaponType(handler, weaponID);
    // An unknown name reads as not enabled.
    return item ? item->isActive : 0;
}

void Weapon_DisableAllWeaponTypes(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    if (!h) return;
    // Each item goes through Weapon_DisableWeaponType, so it also passes the script ID check and
    // has its pools emptied. Unlike Weapon_ClearAllWeapons, this leaves the HUD item, the active
    // weapon index and the fire flag untouched.
    for (int32_t i = 0; i < h->nWeaponItems; ++i) Weapon_DisableWeaponType(h, h->patWeapon[i].ptWeaponType->zWeaponID, 1);
}

void Weapon_ClearAllWeapons(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    if (!h) return;
    // Resets directly, without per-name lookups: no current or HUD item, active weapon index 0,
    // and firing allowed again.
    h->ptCurrent = h->ptHudItem = nullptr;
    h->iActiveWeapon = 0;
    h->isMayFire = 1;
    for (int32_t i = 0; i < h->nWeaponItems; ++i) {
        h->patWeapon[i].isActive = 0;
        h->patWeapon[i].anClip[0] = h->patWeapon[i].anClip[1] = 0;
    }
    // Every pool count goes to zero, while the limits stay as they were.
    for (int32_t i = 0; i < h->nAmmoItems; ++i) h->patAmmo[i].nAmmoCount = 0;
}

void Weapon_ActivateAllWeapons(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    if (!h) return;
    for (int32_t i = 0; i < h->nWeaponItems; ++i) {
        WeaponItem& item = h->patWeapon[i];
        item.isActive = 1;
        // Every item becomes carried with every clip full.
        for (int32_t s = 0; s < WEAPON_SLOTS; ++s) item.anClip[s] = SlotAmmo(item.ptWeaponType, s).nRoundsPerClip;
    }
    // Adds 100 to every pool directly, bypassing the clamp in Weapon_AddAmmoToAmmoType, so counts
    // can exceed their limits.
    for (int32_t i = 0; i < h->nAmmoItems; ++i) h->patAmmo[i].nAmmoCount += 100;
}

// Splits each slot's amount between its clip and its pool. Only an empty clip that is not
// force-reload takes rounds, up to one clip, and the rest goes to the slot's fire ammo type.
// Example: an empty 30-round clip and 50 rounds give a clip of 30 and 20 to the pool; a clip
// already holding 5 takes nothing, and all 50 go to the pool.
void Weapon_AddAmmoForWeapon(WeaponHandler* handler, const char* weaponID, int32_t slot0, int32_t slot1) {
    WeaponItem* item = Weapon_GetWeaponTypeItemFromWeaponType(handler, weaponID);
    if (!item) return;
    const int32_t amount[WEAPON_SLOTS] = {slot0, slot1};
    for (int32_t s = 0; s < WEAPON_SLOTS; ++s) {
        int32_t left = amount[s];
        if (item->anClip[s] == 0 && !item->ptWeaponType->atSlot[s].isForceReload) {
            // A zero or negative amount fills nothing. A negative amount also skips the pool,
            // because only a positive remainder is added there.
            const int32_t fill = std::min(SlotAmmo(item->ptWeaponType, s).nRoundsPerClip, left);
            if (fill > 0) {
                item->anClip[s] = fill;
                left -= fill;
            }
        }
        // The remainder goes through the clamped add, so any excess over the pool limit is
        // dropped.
        if (left > 0)
            if (const AmmoType* ammo = WeaponType_GetAmmoTypeForWeaponFire(item->ptWeaponType, s))
                Weapon_AddAmmoToAmmoType(handler, ammo->zAmmoID, left);
    }
}

void Weapon_SetAmmoForWeapon(WeaponHandler* handler, const char* weaponID, int32_t clip, int32_t slot0,
                             int32_t slot1) {
    WeaponItem* item = Weapon_GetWeaponTypeItemFromWeaponType(handler, weaponID);
    if (!item) return;
    // The first clip is set to the requested count capped at one clip. The second clip is always
    // set to 1, whatever the arguments.
    item->anClip[0] = std::min(clip, SlotAmmo(item->ptWeaponType, 0).nRoundsPerClip);
    item->anClip[1] = 1;
    const int32_t amount[WEAPON_SLOTS] = {slot0, slot1};
    // The slot amounts are added to the pools, not set. A slot without a pool ignores its amount.
    for (int32_t s = 0; s < WEAPON_SLOTS; ++s)
        if (AmmoItem* pool = SlotPool(handler, item, s)) Weapon_AddAmmoToAmmoType(handler, pool->ptAmmoType->zAmmoID, amount[s]);
}

void Weapon_AddAmmoToAmmoType(WeaponHandler* handler, const char* ammoID, int32_t count) {
    AmmoItem* pool = Weapon_GetAmmoTypeItemFromAmmoType(handler, ammoID);
    if (!pool) return;
    pool->nAmmoCount += count;
    // A limit of -1 means no clamp. Otherwise the count is held in 0..limit, with a negative limit
    // treated as 0. Example: limit 90 and count 80 plus 20 give 90; adding -100 instead gives 0.
    if (pool->nAmmoLimit != -1) pool->nAmmoCount = std::clamp(pool->nAmmoCount, 0, std::max(0, pool->nAmmoLimit));
}

void Weapon_LimitAmmoType(WeaponHandler* handler, const char* ammoID, int32_t limit) {
    AmmoItem* pool = Weapon_GetAmmoTypeItemFromAmmoType(handler, ammoID);
    if (!pool) return;
    pool->nAmmoLimit = limit;
    // A new limit clamps the current count at once by the same rule, while -1 lifts the limit
    // without changing the count.
    if (limit != -1) pool->nAmmoCount = std::clamp(pool->nAmmoCount, 0, std::max(0, limit));
}

void Weapon_SubtractAmmoFromActiveWeapon(WeaponHandler* handler, int32_t slot, int32_t count) {
    WeaponHandler* h = Handler(handler);
    if (!h || slot < 0 || slot >= WEAPON_SLOTS) return;
    // Subtracts from the current item's pool with no clamp, so the count can go negative. The clip
    // is not touched here.
    if (AmmoItem* pool = SlotPool(h, h->ptCurrent, slot)) pool->nAmmoCount -= count;
}

int32_t Weapon_GetAmmoAvailableForActiveWeapon(WeaponHandler* handler, int32_t slot) {
    // The info starts zeroed and is left alone when there is no current item or the slot is out of
    // range, so those cases return 0.
    FireTypeAmmoInfo info{};
    Weapon_GetFireTypeAmmoInfo(handler, slot, &info);
    return info.nPool;
}

void Weapon_GetFireTypeAmmoInfo(WeaponHandler* handler, int32_t slot, FireTypeAmmoInfo* info) {
    WeaponHandler* h = Handler(handler);
    if (h && h->ptCurrent) Weapon_GetFireTypeAmmoInfoFromWeaponTypeItem(h, h->ptCurrent, slot, info);
}

void Weapon_GetFireTypeAmmoInfoFromWeaponTypeItem(WeaponHandler* handler, const WeaponItem* item, int32_t slot,
                                                  FireTypeAmmoInfo* info) {
    WeaponHandler* h = Handler(handler);
    // An out-of-range slot or any null argument leaves the info untouched.
    if (!h || !item || !info || slot < 0 || slot >= WEAPON_SLOTS) return;
    const WeaponTypeAmmoInfoEntry e = SlotAmmo(item->ptWeaponType, slot);
    // A slot whose ammo type has no pool reports a pool count of 0.
    const AmmoItem* pool = AmmoItemOf(h, e.ptAmmoType);
    *info = FireTypeAmmoInfo{e.ptAmmoType, item->anClip[slot], pool ? pool->nAmmoCount : 0, e.nBulletsPerRound,
                             e.nRoundsPerClip};
}

int32_t Weapon_IsWeaponSelectable(WeaponHandler* handler, const char* weaponID) {
    const WeaponItem* item = Weapon_GetWeaponTypeItemFromWeaponType(handler, weaponID);
    // Selectable means carried, and either marked selectable when empty or having at least one
    // slot that SlotCanFire accepts.
    if (!item || !item->isActive) return 0;
    if (item->ptWeaponType->isSelectableWhenEmpty) return 1;
    for (int32_t s = 0; s < WEAPON_SLOTS; ++s)
        if (SlotCanFire(handler, *item, s)) return 1;
    return 0;
}

int32_t Weapon_IsWeaponSelectable(WeaponHandler* handler, const WeaponType* type) {
    // Goes by name, so the answer comes from the first item whose ID matches.
    return type ? Weapon_IsWeaponSelectable(handler, type->zWeaponID) : 0;
}

WeaponType* Weapon_GetNextEnabledWeaponTypeFromCategory(WeaponHandler* handler, int32_t category,
                                                        const WeaponType* after) {
    WeaponHandler* h = Handler(handler);
    if (!h) return nullptr;
    // Items are scanned in array order. With after null, the first carried item of the category is
    // returned; otherwise the search starts just past after's item, with no wraparound. An after
    // that is in no item finds nothing.
    bool isPast = after == nullptr;
    for (int32_t i = 0; i < h->nWeaponItems; ++i) {
        const WeaponItem& item = h->patWeapon[i];
        if (!isPast) {
            isPast = item.ptWeaponType == after;
            continue;
        }
        if (item.isActive && item.ptWeaponType->eWeaponCategory == category) return item.ptWeaponType;
    }
    return nullptr;
}

WeaponItem* Weapon_GetWeaponTypeItemFromCategory(WeaponHandler* handler, int32_t category) {
    // Gives the first carried weapon of the category in item order, or null.
    return Weapon_GetWeaponTypeItemFromWeaponType(handler,
                                                  static_cast<const WeaponType*>(
                                                      Weapon_GetNextEnabledWeaponTypeFromCategory(handler, category, nullptr)));
}

// A gun in the first slot whose projectiles are missiles.
int32_t Weapon_IsActiveWeaponMissileLauncher(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    if (!h || !h->ptCurrent || !h->ptCurrent->ptWeaponType) return 0;
    // Only the first slot's parameters task is examined.
    QTask* fire = QReference_GetQTask(h->ptCurrent->ptWeaponType->atSlot[0].ptParameters);
    const QTaskType gun = Gun_GetQTaskType(), missile = Missile_GetQTaskType();
    // If either type is unregistered, the weapon counts as no launcher. The task's type must equal
    // the gun type exactly, so a type derived from it is not recognised, and only then is the task
    // read as a Gun.
    if (!fire || gun == QTASK_TYPE_UNDEFINED || missile == QTASK_TYPE_UNDEFINED || fire->nType != gun) return 0;
    // The projectile type field holds a task type, which is compared with the missile type.
    return reinterpret_cast<const Gun*>(fire)->eProjectileType == int32_t(missile) ? 1 : 0;
}

// The current item slows its carrier in full, every other one by half.
float Weapon_GetSummedMovementSlowDown(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    if (!h) return 0.0f;
    float sum = 0.0f;
    for (int32_t i = 0; i < h->nWeaponItems; ++i) {
        const WeaponItem& item = h->patWeapon[i];
        if (!item.isActive) continue;
        const float m = item.ptWeaponType->fMovementSpeedModifier;
        // Items that are not carried add nothing. Example: a current item with modifier 0.2 and
        // two other carried items with 0.2 and 0.4 give 0.2 + 0.1 + 0.2 = 0.5.
        sum += &item == h->ptCurrent ? m : m * 0.5f;
    }
    return sum;
}

int32_t Weapon_IsThermoVisionActive(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    return h ? h->isThermoVision : 0;
}
void Weapon_SetThermoVision(WeaponHandler* handler, int32_t flag) {
    if (WeaponHandler* h = Handler(handler)) h->isThermoVision = flag;
}

// Writes a HUD line for the first carried weapon of the category: its name, localized when a
// weapons/strings entry exists, followed by counts chosen by category. Without such a weapon it
// writes " - ", and a null buffer or a non-positive size writes nothing.
void Weapon_CategoryDescription(WeaponHandler* handler, int32_t category, char* out, int32_t size) {
    if (!out || size <= 0) return;
    WeaponItem* item = Weapon_GetWeaponTypeItemFromCategory(handler, category);
    if (!item) {
        std::snprintf(out, size_t(size), " - ");
        return;
    }
    const WeaponType* type = item->ptWeaponType;
    char key[300];
    // snprintf truncates the key of a very long name rather than overflowing the buffer.
    std::snprintf(key, sizeof key, "weapons/strings/%s", type->zName);
    const char* localized = Config_GetLocalizedStringIfExists(key);
    const char* name = localized ? localized : type->zName;
    FireTypeAmmoInfo a[WEAPON_SLOTS]{};
    for (int32_t s = 0; s < WEAPON_SLOTS; ++s) Weapon_GetFireTypeAmmoInfoFromWeaponTypeItem(handler, item, s, &a[s]);
    const size_t n = size_t(size);
    switch (type->eWeaponCategory) {
    case WEAPONCATEGORY_NONE: std::snprintf(out, n, "?NO CATEGORY"); break;
    case WEAPONCATEGORY_KNIFE:
    case WEAPONCATEGORY_BINOCULARS: std::snprintf(out, n, "%s", name); break;
    case WEAPONCATEGORY_SIDEARM:
    case WEAPONCATEGORY_PRIMARY:
        // A gun with two ammo slots shows clip/pool for the first slot and the pool only for the
        // second. Example: 30 in the clip, 90 in the pool and 3 in the second pool give "name
        // (30/90) (3)".
        if (a[0].ptAmmoType && a[1].ptAmmoType)
            std::snprintf(out, n, "%s (%d/%d) (%d)", name, a[0].nClip, a[0].nPool, a[1].nPool);
        else if (a[0].ptAmmoType) std::snprintf(out, n, "%s (%d/%d)", name, a[0].nClip, a[0].nPool);
        else std::snprintf(out, n, "?NO AMMO TYPE");
        break;
    case WEAPONCATEGORY_MEDIPACK:
        if (!a[0].ptAmmoType) std::snprintf(out, n, "?NO AMMO TYPE");
        else if (a[0].nPool < 1) std::snprintf(out, n, "%s -", name);
        else std::snprintf(out, n, "%s (%d)", name, a[0].nPool);
        break;
    case WEAPONCATEGORY_GRENADE:
    case WEAPONCATEGORY_PROXIMITYMINE:
    case WEAPONCATEGORY_FLASHBANG:
    case WEAPONCATEGORY_SMOKEGRENADE:
        if (!a[0].ptAmmoType) std::snprintf(out, n, "?NO AMMO TYPE");
        else if (a[0].nPool < 1) std::snprintf(out, n, " - ");
        else std::snprintf(out, n, "%s (%d)", name, a[0].nPool);
        break;
    // Categories without a case, thermochemical included, get the unknown marker.
    default: std::snprintf(out, n, "?UNKNOWN CATEGORY"); break;
    }
}

int32_t Weapon_IsInInventoryAndFull(WeaponHandler* handler, WeaponType* type, int32_t isAmmoPurchase, int32_t slot) {
    if (!type) return 0;
    // The check goes by the first carried weapon of the type's category, not by the type itself.
    WeaponItem* item = Weapon_GetWeaponTypeItemFromCategory(handler, type->eWeaponCategory);
    if (!item) return 0;
    const WeaponType* held = item->ptWeaponType;
    auto isFull = [&](int32_t s) {
        const AmmoItem* pool = SlotPool(handler, item, s);
        // A missing pool or a negative count is never full, and an unlimited pool at 0 or more
        // always is.
        if (!pool || pool->nAmmoCount < 0) return false;
        return pool->nAmmoLimit == -1 || pool->nAmmoCount >= pool->nAmmoLimit;
    };
    const bool hasAmmo0 = WeaponType_GetAmmoTypeForWeaponFire(item->ptWeaponType, 0) != nullptr;
    const bool hasAmmo1 = WeaponType_GetAmmoTypeForWeaponFire(item->ptWeaponType, 1) != nullptr;
    switch (held->eWeaponCategory) {
    case WEAPONCATEGORY_SIDEARM:
    case WEAPONCATEGORY_PRIMARY:
        // Buying a weapon counts as full only for the very type already held; a different weapon
        // of the same category may be bought.
        if (!isAmmoPurchase) return held == type ? 1 : 0;
        if (hasAmmo0 && hasAmmo1) {
            if (slot == 0) return isFull(0) ? 1 : 0;
            if (slot == 1) return isFull(1) ? 1 : 0;
            // Any slot value other than 0 or 1 asks whether both pools are full.
            return isFull(0) && isFull(1) ? 1 : 0;
        }
        // A weapon with one ammo slot checks only its first pool, whatever slot is asked.
        return hasAmmo0 && isFull(0) ? 1 : 0;
    case WEAPONCATEGORY_GRENADE:
    case WEAPONCATEGORY_PROXIMITYMINE:
    case WEAPONCATEGORY_FLASHBANG:
    case WEAPONCATEGORY_SMOKEGRENADE:
    case WEAPONCATEGORY_MEDIPACK: {
        const AmmoItem* pool = SlotPool(handler, item, 0);
        // Unlike isFull, an empty pool never counts as full here, not even an unlimited one.
        return pool && pool->nAmmoCount > 0 && (pool->nAmmoLimit == -1 || pool->nAmmoCount >= pool->nAmmoLimit) ? 1 : 0;
    }
    case WEAPONCATEGORY_BINOCULARS: return held == type ? 1 : 0;
    default: return 0;
    }
}

void Weapon_UpdateOwnersMissionScoreShots(WeaponHandler* handler, int32_t slot, int32_t rounds) {
    WeaponHandler* h = Handler(handler);
    QTask* op = h ? QReference_GetQTask(h->ptOperator) : nullptr;
    // Counts shots only for a human operator resolved through its reference, with a current item
    // and a valid slot.
    if (!op || !h->ptCurrent || slot < 0 || slot >= WEAPON_SLOTS || !IsHumanTask(op)) return;
    const AmmoType* ammo = WeaponType_GetAmmoTypeForWeaponFire(h->ptCurrent->ptWeaponType, slot);
    const int32_t kind = h->ptCurrent->ptWeaponType->eWeaponType;
    // The ammo must be marked as used for accuracy, and the weapon type must lie in the enum range
    // from gun to shotgun.
    if (ammo && ammo->isUsedForAccuracy && kind >= WEAPONTYPE_GUN && kind <= WEAPONTYPE_SHOTGUN)
        Human_Get(op)->tMissionStats.nShots += rounds;
}
