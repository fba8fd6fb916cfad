/*
 * Handles the player's weapons: the script-defined tables, choosing the next weapon, and taking
 * weapons from pickups. Scripts fill two global tables, the weapon cycle and the ammo limits, and
 * act on the level task with id 0. Selection is a two-step handover within a tick.
 * HumanPlayer_SelectWeaponFromCategory writes a weapon id into the select channel, and
 * HumanPlayer_SelectWeapon reads it back, falls back to stepping through the cycle, and records
 * the outcome in nChangeWeaponID. HumanPlayer_Pickup walks the pickup list and fires each pickup's
 * event with a shared PickupRequest. For gun pickups it either offers action-menu items or swaps a
 * carried weapon for the one on the ground.
 */
#include "humans/player/humanplayer_weapons.h"

#include <cmath>
#include <cstdint>

#include "foundation/random.h"
#include "foundation/real.h"
#include "foundation/tasklist.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/humanview.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayer_states.h"
#include "humans/player/humanplayer_update.h"
#include "models/bonedyncubeobj.h"
#include "objects/gunpickup.h"
#include "vehicles/train.h"
#include "script/symbol.h"
#include "presentation/uilink.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

// The weapon left enabled and active by HumanPlayer_DisableAllWeapons, and the fallback type of
// HumanPlayer_GetPrimaryWeaponType.
constexpr const char* kKnife = "WEAPON_ID_KNIFE";
constexpr int32_t kWeaponIDSize = 32;  // 31 characters and the end
constexpr double kDropRaise = 1228.8;  // 0.3 m above the body's root

// The category keys in the order they are looked at: a later one wins.
struct CategoryKey {
    int32_t nChannel;
    int32_t nCategory;
};
// With several keys held in one tick the entry furthest down wins: the sidearm and medipack keys
// together pick the medipack category.
constexpr CategoryKey kCategoryKeys[] = {
    {26, WEAPONCATEGORY_KNIFE},   {27, WEAPONCATEGORY_SIDEARM},       {28, WEAPONCATEGORY_PRIMARY},
    {29, WEAPONCATEGORY_GRENADE}, {30, WEAPONCATEGORY_C4},            {31, WEAPONCATEGORY_PROXIMITYMINE},
    {32, WEAPONCATEGORY_LASERDESIGNATOR}, {34, WEAPONCATEGORY_MEDIPACK},
};

// Rising edge: the channel is non-zero this tick and was zero last tick.
bool Pressed(const Human* h, int32_t channel) {
    return h->avChannel[channel] != 0.0f && h->avLastChannel[channel] == 0.0f;
}

// The weapon functions of the scripts act on level id 0 only when it is the player.
QTask* ScriptPlayer() {
    QTask* task = Level_GetQTaskFromLevelQTaskID(0);
    const QTaskType type = HumanPlayer_GetQTaskType();
    // Null unless the task at id 0 exists and its type derives from the player type, so scripts do
    // nothing when that slot holds another kind of task.
    return task && type != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, type) ? task : nullptr;
}

// Script success value: integer 1 with the real part also set to 1.0, so it reads as 1 either way.
ScriptValue Done() {
    ScriptValue v = ScriptValue_Int(1);
    v.fReal = 1.0;
    return v;
}

// The grenade ring: grenade, flash-bang, smoke grenade, grenade; from outside it, grenade.
int32_t NextInGrenadeRing(int32_t category) {
    // Smoke grenade and every category outside the ring map to grenade, so three calls starting
    // from grenade come back to it.
    switch (category) {
        case WEAPONCATEGORY_GRENADE:
            return WEAPONCATEGORY_FLASHBANG;
        case WEAPONCATEGORY_FLASHBANG:
            return WEAPONCATEGORY_SMOKEGRENADE;
        default:
            return WEAPONCATEGORY_GRENADE;
    }
}

// Index of weaponID in the weapon cycle, or -1 if absent; last picks the final match, otherwise
// the first. With ids {5,7,5}, 5 gives 2 with last and 0 without.
int32_t CycleIndexOf(int32_t weaponID, bool last) {
    const HumanPlayerWeaponCycle& c = HumanPlayer_tWeaponCycle;
    int32_t found = -1;
    for (int32_t i = 0; i < c.nCount; ++i) {
        if (c.anWeaponID[i] != weaponID) continue;
        found = i;
        if (!last) break;
    }
    return found;
}

// The stance's precision of the weapon type, before the turning term.
float BasePrecision(const WeaponType* t, int32_t kind) {
    const float* p = t->afPrecision;
    switch (kind) {
        case HUMANPLAYER_PRECISION_STAND:
        case HUMANPLAYER_PRECISION_RUN:
        case HUMANPLAYER_PRECISION_WALK:
        case HUMANPLAYER_PRECISION_CROUCH:
        case HUMANPLAYER_PRECISION_CROUCH_WALK:
        case HUMANPLAYER_PRECISION_FLAT:
        case HUMANPLAYER_PRECISION_CRAWL:
            // These seven kinds index afPrecision directly, so their constants must match its
            // layout.
            return p[kind];
        case HUMANPLAYER_PRECISION_JUMP:
            // Jumping adds the weapon's jump modifier to the running value, and a crouched jump
            // also adds the crouch-walk value.
            return p[HUMANPLAYER_PRECISION_RUN] + t->fJumpingPrecisionModifier;
        case HUMANPLAYER_PRECISION_CROUCH_JUMP:
            return p[HUMANPLAYER_PRECISION_RUN] + p[HUMANPLAYER_PRECISION_CROUCH_WALK] + t->fJumpingPrecisionModifier;
        default:
            // Any other kind falls back to the standing value.
            return p[HUMANPLAYER_PRECISION_STAND];
    }
}

// The next carried weapon the pickup would replace, after the one given (null: the first).
WeaponType* NextCandidate(QTask* player, QTask* pickup, WeaponType* after) {
    return Human_GetNextEnabledWeaponTypeSameCategoryFromGunPickup(player, pickup, after);
}

WeaponType* PickupWeaponType(QTask* pickup) { return GunPickup_GetWeaponType(pickup); }

// Derived types count, so types derived from the gun pickup are handled as gun pickups too.
bool IsGunPickup(const QTask* task) {
    const QTaskType t = GunPickup_GetQTaskType();
    return t != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, t);
}

// Single player: the weapon given up falls from the player's hands as a pickup.
void DropSwappedWeapon(QTask* player, WeaponHandler* w, WeaponType* given, WeaponType* taken) {
    // Flags whether the dropped and the taken weapon use different ammunition on fire slot 0; the
    // flag goes to both the new pickup and the disable call.
    const int32_t ammoDiffers =
        WeaponType_GetAmmoTypeForWeaponFire(taken, 0) != WeaponType_GetAmmoTypeForWeaponFire(given, 0) ? 1 : 0;
    Real64x3 position{};
    Real32x9 orientation{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    // The weapon's orientation is kept, but its position is then replaced by the root position
    // raised by kDropRaise.
    HumanAnim_GetWeaponPositionAndOrientation(player, &position, &orientation);
    BoneDynCubeObj_GetRootPosition(player, &position);
    position.z += kDropRaise;
    float alpha = 0, beta = 0, gamma = 0;
    if (const Real32x9* body = Human_GetOrientation(player)) Real32x9_GetAngles(body, &alpha, &beta, &gamma);
    // The drop heading spreads over a quarter turn around the body's gamma angle: gamma − π/4 plus
    // the random number times π/2, so a number of 0.5 gives gamma itself.
    const float heading = gamma - REAL32_PI / 4 + Random_GetRandomNumberReal32(GameState_GetRandomState()) * (REAL32_PI / 2);
    GunPickup_NewFromWeapon(w, given, &position, &orientation, heading, ammoDiffers);
    // The given weapon is disabled only after the pickup holding it has been made.
    Weapon_DisableWeaponType(w, given->zWeaponID, ammoDiffers);
}

// One gun pickup of the pass; true when a swap ends the pass.
bool LookAtGunPickup(QTask* player, QTask* pickup, PickupRequest* request) {
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    WeaponHandler* w = h->ptWeapon;
    // Gun pickups are ignored while a weapon change runs or a weapon waits to be restored.
    if (p->Action.nStateState == HUMANPLAYER_ACTION_CHANGE_WEAPON || p->ptRestoreWeaponType) return false;
    request->isTakeNow = 0;
    bool swap = false;
    WeaponType* candidate = NextCandidate(player, pickup, nullptr);
    WeaponType* offered = PickupWeaponType(pickup);
    // With activate pressed, the carried weapon to give up is the one the action menu shows first
    // for this pickup; without a match nothing is taken.
    if (Pressed(h, HUMANPLAYER_CHANNEL_ACTIVATE)) {
        QTask* menu = ActionMenuScreen_GetQTask();
        while (candidate && !ActionMenuScreen_IsFirstActionItem(menu, pickup, candidate))
            candidate = NextCandidate(player, pickup, candidate);
        if (candidate) {
            request->isTakeNow = 1;
            swap = true;
        }
    } else if (offered && w && Weapon_IsWeaponTypeEnabled(w, offered->zWeaponID)) {
        // Already carried: the pickup hands over its ammunition.
        request->isTakeNow = 1;
        // Clearing the candidate keeps this pickup out of the action menu below.
        candidate = nullptr;
    } else if (!candidate) {
        // A free place in the category: taken at once.
        request->isTakeNow = 1;
        swap = true;
    }
    // The event gets the request. isInReach was cleared by HumanPlayer_Pickup before the call and
    // is read back after it, so only the event can put the pickup in reach.
    QTask_TriggerQTaskEvent(pickup, GameFunctions_GetPickupQTaskEvent(), request);
    if (!request->isInReach) return false;
    // Without a swap, every carried weapon the pickup could replace is offered on the action menu,
    // unless an activation is already being evaluated.
    if (!swap) {
        if (!Human_GetEvaluateActivateTask(player))
            for (; candidate; candidate = NextCandidate(player, pickup, candidate))
                HumanPlayer_RegisterWeaponPickupActionItem(player, pickup, candidate);
        return false;
    }
    // A swap into a free place has no candidate and lets the pass go on.
    if (!candidate || !w || !offered) return false;
    const bool isCurrent = candidate == Weapon_GetCurrentWeaponType(w);
    // In single player the weapon given up is dropped as a new pickup.
    if (GameState_GetGameMode() == GAME_GAMEMODE_SINGLEPLAYER) DropSwappedWeapon(player, w, candidate, offered);
    // If the weapon given up was the one in hand, the player changes to the pickup's weapon.
    if (isCurrent) p->nChangeWeaponID = GunPickup_GetWeaponID(pickup);
    return true;
}

}  // namespace

// ---- Tables and scripts ----

ScriptValue HumanPlayer_DefineWeaponCycleCB(ScriptContext /*context*/, ScriptArgs* args) {
    // Replaces the whole cycle: null or empty arguments leave it empty, and arguments past
    // HUMANPLAYER_MAX_WEAPON_CYCLE are warned about and dropped.
    HumanPlayerWeaponCycle& c = HumanPlayer_tWeaponCycle;
    const int32_t n = args ? args->nArgs : 0;
    if (n > HUMANPLAYER_MAX_WEAPON_CYCLE)
        Script_Warning("DefineHumanPlayerWeaponCycle: %d weapon ids, the first %d are kept", n,
                       HUMANPLAYER_MAX_WEAPON_CYCLE);
    c.nCount = 0;
    for (int32_t i = 0; i < n && i < HUMANPLAYER_MAX_WEAPON_CYCLE; ++i)
        c.anWeaponID[c.nCount++] = Script_EvalArgInt(args, i);
    return Done();
}

ScriptValue HumanPlayer_DefineAmmoLimitCB(ScriptContext /*context*/, ScriptArgs* args) {
    HumanPlayerAmmoLimit& l = HumanPlayer_tAmmoLimit;
    const int32_t n = args ? args->nArgs : 0;
    if (n % 2) Script_Warning("DefineHumanPlayerAmmoLimit: odd argument count %d, the last is dropped", n);
    if (n / 2 > HUMANPLAYER_MAX_AMMO_LIMITS)
        Script_Warning("DefineHumanPlayerAmmoLimit: %d pairs, the first %d are kept", n / 2,
                       HUMANPLAYER_MAX_AMMO_LIMITS);
    l.nCount = 0;
    // Arguments are read as (ammo id, max) pairs: 5 arguments give 2 pairs and the fifth is
    // dropped; pairs past the table size are dropped too.
    for (int32_t i = 0; i + 1 < n && l.nCount < HUMANPLAYER_MAX_AMMO_LIMITS; i += 2) {
        l.atLimit[l.nCount].nAmmoID = Script_EvalArgInt(args, i);
        l.atLimit[l.nCount].nMax = Script_EvalArgInt(args, i + 1);
        ++l.nCount;
    }
    return Done();
}

int32_t HumanPlayer_GetNumberOfAmmoLimits() { return HumanPlayer_tAmmoLimit.nCount; }
// An index outside the table reads 0.
int32_t HumanPlayer_GetAmmoLimitID(int32_t index) {
    const HumanPlayerAmmoLimit& l = HumanPlayer_tAmmoLimit;
    return index >= 0 && index < l.nCount ? l.atLimit[index].nAmmoID : 0;
}
// Same bounds rule as the id lookup: an index outside the table reads 0.
int32_t HumanPlayer_GetMaxAmmoLimit(int32_t index) {
    const HumanPlayerAmmoLimit& l = HumanPlayer_tAmmoLimit;
    return index >= 0 && index < l.nCount ? l.atLimit[index].nMax : 0;
}

ScriptValue HumanPlayer_DisableAllWeapons(ScriptContext /*context*/, ScriptArgs* /*args*/) {
    QTask* player = ScriptPlayer();
    if (!player) return ScriptValue_Int(0);
    HumanPlayer* p = HumanPlayer_Get(player);
    // Only the knife stays enabled and is made active; eCurrentUpperBody is reset even without a
    // weapon handler.
    if (WeaponHandler* w = p->tHuman.ptWeapon) {
        Weapon_DisableAllWeaponTypes(w);
        Weapon_EnableWeaponType(w, kKnife, 0);
        Weapon_Activate(w, kKnife, 0);
    }
    p->eCurrentUpperBody = 0;
    return ScriptValue_Int(0);
}

ScriptValue HumanPlayer_EnableWeapon(ScriptContext /*context*/, ScriptArgs* args) {
    QTask* player = ScriptPlayer();
    if (!player || !args || args->nArgs < 1) return ScriptValue_Int(0);
    // The id buffer starts zeroed, and Script_EvalArgString is given its full size.
    char id[kWeaponIDSize] = {};
    Script_EvalArgString(args, 0, id, kWeaponIDSize);
    if (WeaponHandler* w = Human_Get(player)->ptWeapon) Weapon_EnableWeaponType(w, id, 1);
    return ScriptValue_Int(0);
}

WeaponType* HumanPlayer_GetPrimaryWeaponType() {
    // Any human task at level id 0 qualifies, a wider test than ScriptPlayer's player-type check;
    // with no such task or no enabled primary weapon, the knife type is returned.
    QTask* task = Level_GetQTaskFromLevelQTaskID(0);
    const QTaskType human = Human_GetQTaskType();
    if (task && human != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, human))
        if (WeaponType* t = Weapon_GetNextEnabledWeaponTypeFromCategory(Human_Get(task)->ptWeapon,
                                                                        WEAPONCATEGORY_PRIMARY, nullptr))
            return t;
    return WeaponType_GetWeaponTypeScriptID(kKnife);
}

ScriptValue HumanPlayer_GetPrimaryWeaponModel(ScriptContext /*context*/, ScriptArgs* /*args*/) {
    const WeaponType* t = HumanPlayer_GetPrimaryWeaponType();
    // With no type the script gets an empty string.
    return ScriptValue_Text(t ? t->zFixedModel : "");
}

ScriptValue HumanPlayer_GetPrimaryWeaponID(ScriptContext /*context*/, ScriptArgs* /*args*/) {
    const WeaponType* t = HumanPlayer_GetPrimaryWeaponType();
    return ScriptValue_Text(t ? t->zWeaponID : "");
}

// ---- Selection ----

void HumanPlayer_ActivateWeaponType(QTask* player, const WeaponType* type) {
    WeaponHandler* w = Human_Get(player)->ptWeapon;
    // Needs both a handler and a type; otherwise nothing happens.
    if (w && type) Weapon_Activate(w, type->zWeaponID, 0);
}

int32_t HumanPlayer_IsWeaponSelectable(WeaponHandler* handler, const WeaponType* type) {
    return handler && type ? Weapon_IsWeaponSelectable(handler, type->zWeaponID) : 0;
}

int32_t HumanPlayer_GetRequestedWeaponID(float channel) {
    // Turns the select channel into an id. NaN and infinities give -1, fractions are cut toward
    // zero (3.7 gives 3, -2.5 gives -2), and values outside int32 give -1.
    if (!std::isfinite(channel)) return -1;
    const double id = std::trunc(double(channel));
    return id < double(INT32_MIN) || id > double(INT32_MAX) ? -1 : int32_t(id);
}

void HumanPlayer_SelectWeaponFromCategory(QTask* player) {
    Human* h = Human_Get(player);
    int32_t category = 0;
    // Every category key is read on each tick, not just newly pressed ones.
    for (const CategoryKey& k : kCategoryKeys)
        if (h->avChannel[k.nChannel] != 0.0f) category = k.nCategory;
    WeaponHandler* w = h->ptWeapon;
    if (!category || !w) return;
    const WeaponType* shown = Weapon_GetStatusDisplayWeaponType(w);
    // The grenade key steps through the ring from the shown weapon's category and takes the first
    // of three tries that has an enabled weapon. Holding a grenade, it tries flash-bang, then
    // smoke grenade, then grenade. With none enabled the category stays grenade.
    if (category == WEAPONCATEGORY_GRENADE && shown) {
        int32_t ring = shown->eWeaponCategory;
        for (int32_t i = 0; i < 3; ++i) {
            ring = NextInGrenadeRing(ring);
            if (Weapon_GetNextEnabledWeaponTypeFromCategory(w, ring, nullptr)) {
                category = ring;
                break;
            }
        }
    }
    WeaponType* chosen = nullptr;
    // Choosing the category of the weapon already shown moves on to the next one in that category;
    // otherwise, or after the last one, the first is taken.
    if (shown && shown->eWeaponCategory == category)
        chosen = Weapon_GetNextEnabledWeaponTypeFromCategory(w, category, shown);
    if (!chosen) chosen = Weapon_GetNextEnabledWeaponTypeFromCategory(w, category, nullptr);
    // The choice goes through the select channel, which HumanPlayer_SelectWeapon reads later in
    // HumanPlayer_Update.
    if (chosen) h->avChannel[HUMAN_CHANNEL_SELECT_WEAPON] = float(chosen->iWeaponID);
}

void HumanPlayer_SelectWeapon(QTask* player, int32_t force) {
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    WeaponHandler* w = h->ptWeapon;
    if (!w) return;
    const WeaponType* shown = Weapon_GetStatusDisplayWeaponType(w);
    const int32_t current = shown ? shown->iWeaponID : -1;
    // A known, selectable requested id wins and moves nWeaponCycle to its last place in the cycle;
    // a known but unselectable one is dropped to -1.
    int32_t requested = HumanPlayer_GetRequestedWeaponID(h->avChannel[HUMAN_CHANNEL_SELECT_WEAPON]);
    if (const WeaponType* asked = WeaponType_GetWeaponTypeFromID(requested)) {
        if (HumanPlayer_IsWeaponSelectable(w, asked)) {
            const int32_t at = CycleIndexOf(requested, true);
            if (at >= 0) p->nWeaponCycle = at;
        } else {
            requested = -1;
        }
    }
    if (requested == -1) {
        // A step is forced when no cycle place is known yet (nWeaponCycle is -1) or the caller
        // forces it.
        const bool isForced = p->nWeaponCycle == -1 || force;
        int32_t step = isForced || Pressed(h, HUMANPLAYER_CHANNEL_NEXT_WEAPON) ? 1 : 0;
        if (Pressed(h, HUMANPLAYER_CHANNEL_PREV_WEAPON)) --step;
        // "NextWeapon" and "PrevWeapon" together cancel, but never a forced step.
        if (step == 0 && isForced) step = 1;
        // A weapon waiting to be restored is taken before any step through the cycle, and is used
        // only once.
        if (step != 0 && p->ptRestoreWeaponType) {
            requested = p->ptRestoreWeaponType->iWeaponID;
            p->ptRestoreWeaponType = nullptr;
        } else if (step != 0) {
            const HumanPlayerWeaponCycle& c = HumanPlayer_tWeaponCycle;
            // Stepping starts from the shown weapon's first place in the cycle. If it is not in
            // the cycle the start is nCount, so +1 wraps to 0 and -1 lands on nCount-1.
            if (shown) {
                const int32_t at = CycleIndexOf(shown->iWeaponID, false);
                p->nWeaponCycle = at >= 0 ? at : c.nCount;
            }
            // At most nCount tries, wrapping at both ends: in a cycle of 4, stepping +1 from place
            // 3 goes to 0. Unselectable entries are skipped, and if none qualifies, requested
            // stays -1.
            for (int32_t i = 0; i < c.nCount; ++i) {
                p->nWeaponCycle += step;
                if (p->nWeaponCycle >= c.nCount) p->nWeaponCycle = 0;
                if (p->nWeaponCycle < 0) p->nWeaponCycle = c.nCount - 1;
                const WeaponType* t = WeaponType_GetWeaponTypeFromID(c.anWeaponID[p->nWeaponCycle]);
                if (t && HumanPlayer_IsWeaponSelectable(w, t)) {
                    requested = t->iWeaponID;
                    break;
                }
            }
        }
    }
    // A change is recorded only for a different, known weapon id; it cancels any pending restore
    // and sets the weapon overlay status to 0.
    if (requested != current && WeaponType_GetWeaponTypeFromID(requested)) {
        p->nChangeWeaponID = requested;
        p->ptRestoreWeaponType = nullptr;
        Weapon_SetOverlayStatus(w, 0);
    }
}

void HumanPlayer_SetWeaponPrecision(QTask* player, int32_t kind) {
    HumanPlayer* p = HumanPlayer_Get(player);
    const WeaponType* t = p->tHuman.ptWeapon ? Weapon_GetCurrentWeaponType(p->tHuman.ptWeapon) : nullptr;
    // With no current weapon type, both the kind and the precision are reset to 0.
    if (!t) {
        p->ePrecisionType = 0;
        p->vIdealModifiedPrecision = 0.0f;
        return;
    }
    p->ePrecisionType = kind;
    // Worked: base 2, vTurn -0.5 and turning modifier 4 give 2 + 0.5 × 4 × 3 = 8.
    p->vIdealModifiedPrecision =
        BasePrecision(t, kind) + std::fabs(p->tHuman.vTurn) * t->fTurningPrecisionModifier * 3.0f;
}

int32_t HumanPlayer_IsOnTrain(QTask* player) {
    const QTask* ground = Human_GetGroundTask(player);
    const QTaskType train = Train_GetQTaskType();
    // Exact type match: a ground task whose type only derives from the train type does not count,
    // unlike the derived test in IsGunPickup.
    return ground && train != QTASK_TYPE_UNDEFINED && ground->nType == train ? 1 : 0;
}

// ---- Pickups ----

void HumanPlayer_RegisterWeaponPickupActionItem(QTask* player, QTask* pickup, WeaponType* type) {
    QTask* menu = ActionMenuScreen_GetQTask();
    const int32_t weaponID = GunPickup_GetWeaponID(pickup);
    // Looks through 6 action-menu slots. If one already holds this weapon type from a gun pickup
    // with the same weapon id, possibly a different pickup, nothing is registered, so equal
    // pickups show a single item.
    for (int32_t slot = 0; slot < 6; ++slot) {
        QTask* owner = nullptr;
        const void* key = nullptr;
        if (!ActionMenuScreen_GetCurrentItem(menu, slot, &owner, nullptr, &key)) continue;
        if (owner && key == type && IsGunPickup(owner) && GunPickup_GetWeaponID(owner) == weaponID) return;
    }
    ActionMenuScreen_RegisterActionItem(menu, pickup, player, type);
}

void HumanPlayer_Pickup(QTask* player) {
    Human* h = Human_Get(player);
    QTaskList* list = GameFunctions_GetPickupQTaskList();
    // A dead player, or a missing pickup list, picks up nothing.
    if (h->isDead || !list) return;
    PickupRequest request{};
    request.ptPicker = player;
    // Pickups judge reach from the view position when there is a view, and from the body's
    // position otherwise.
    if (h->ptHumanView)
        HumanView_GetViewPosition(&request.vViewPosition, h->ptHumanView);
    else
        request.vViewPosition = *Human_GetPos(player);
    const QTaskEvent event = GameFunctions_GetPickupQTaskEvent();
    // A pickup that gives itself may leave the list: the next one then takes
    // its place. Each visit moves on or shortens the list, so every pickup is
    // visited once at most.
    const uint32_t visits = QTaskList_GetCount(list);
    for (uint32_t i = 0, n = 0; i < QTaskList_GetCount(list) && n < visits; ++n) {
        QTask* task = QTaskList_Get(list, i);
        request.isInReach = 0;
        // Each visit starts out of reach and set to take at once; LookAtGunPickup overwrites
        // isTakeNow for gun pickups.
        request.isTakeNow = 1;
        if (!IsGunPickup(task)) {
            QTask_TriggerQTaskEvent(task, event, &request);
        } else if (LookAtGunPickup(player, task, &request)) {
            return;
        }
        if (i < QTaskList_GetCount(list) && QTaskList_Get(list, i) == task) ++i;
    }
}
