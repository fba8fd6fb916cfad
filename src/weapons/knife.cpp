/*
 * Implements the knife fire type. Knife_Open registers a type whose handlers the weapon code calls
 * by event, and Knife_Close removes it. Create fills defaults into each parameter task,
 * UpdateInternalData counts its usable 1st-person animations, and GetAnim cycles through them with
 * one counter in the module state, shared by every knife. Fire fans up to nTraces rays across
 * fTraceFOV and stops at the first that hits. It plays a material or body sound there and passes
 * the hit on through the weapon-hit event. It spends no rounds and sets only a fixed delay and a
 * near-zero kick.
 */
#include "weapons/knife.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "foundation/random.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "level/gamematerial.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "humans/human.h"
#include "models/hierarchy.h"
#include "presentation/soundsys.h"
#include "weapons/firetype.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

constexpr uint8_t kFlags = 5;
constexpr float kDegrees = REAL32_PI / 180.0f;
// These kick values are set on every stab, so each stab carries only a near-zero kick.
constexpr float kNoKick = 0.01f;
constexpr float kNoKickDamping = 0.1f;

struct KnifeModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptList = nullptr;
    // Which 1st-person animation the next stab shows, shared by all knives.
    int32_t nAnimCounter = 0;
};
// Module state; Knife_Open and Knife_Close reset it to its defaults.
KnifeModule Knife_t;

Knife* AsKnife(QTask* task) { return reinterpret_cast<Knife*>(task); }

// The usable count: the leading named 1st-person animations.
void* UpdateInternalData(QTask* task, void*) {
    Knife* k = AsKnife(task);
    // Counting stops at the first empty name, so with the names {a, "", c} the count is 1 and c is
    // never shown.
    k->nUsableAnims = 0;
    while (k->nUsableAnims < KNIFE_FIRST_PERSON_ANIMS && k->azFirstPersonAnim[k->nUsableAnims][0]) ++k->nUsableAnims;
    return nullptr;
}

void* Create(QTask* task, void*) {
    Knife* k = AsKnife(task);
    // Zeroes everything after the task header, so every string starts empty and every field not
    // set below is 0.
    std::memset(reinterpret_cast<char*>(k) + sizeof(QTask), 0, sizeof(Knife) - sizeof(QTask));
    k->nTraces = 3;
    k->fTraceFOV = 30.0f;
    k->fDamageFactor = 0.3f;
    k->fDelay = 0.5f;
    // The three slots get fire_knife_1st, fire_knife1_1st and fire_knife2_1st; snprintf cuts any
    // name at 31 characters.
    std::snprintf(k->azFirstPersonAnim[0], sizeof k->azFirstPersonAnim[0], "fire_knife_1st");
    for (int32_t i = 1; i < KNIFE_FIRST_PERSON_ANIMS; ++i)
        std::snprintf(k->azFirstPersonAnim[i], sizeof k->azFirstPersonAnim[i], "fire_knife%d_1st", i);
    // A knife made for a slot at run time is never updated before its first stab.
    UpdateInternalData(task, nullptr);
    return nullptr;
}

void* GetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Knife_t.ptList;
    return nullptr;
}



void* CreateParameters(QTask*, void* context) {
    auto* c = static_cast<WeaponTypeCreateParametersContext*>(context);
    // The new parameter task is of the knife type and hangs under the parent the caller gives.
    c->ptCreated = QTask_NewFn(c->ptParent, Knife_t.eType, nullptr);
    return nullptr;
}

void* GetAnim(QTask*, void* context) {
    auto* r = static_cast<WeaponAnimRequest*>(context);
    Knife* k = r->ptParameters ? AsKnife(r->ptParameters) : nullptr;
    // Without parameters or a hierarchy the request is left as it came, with ptResult untouched.
    if (!k || !r->ptHierarchy) return nullptr;
    if (r->eKind == 4) {
        // One counter serves all knives. If another knife left it at or past this knife's usable
        // count, it wraps to 0. With 3 usable names, successive stabs show 0, 1, 2, 0 and so on.
        int32_t& counter = Knife_t.nAnimCounter;
        if (counter < 0 || counter >= k->nUsableAnims) counter = 0;
        if (k->nUsableAnims > 0) r->ptResult = Hierarchy_GetAnim(r->ptHierarchy, k->azFirstPersonAnim[counter]);
        // Advanced even when no name is usable; the range check above brings it back on the next
        // call.
        ++counter;
    } else if (r->eKind == 17 && k->zThirdPersonAnim[0]) {
        r->ptResult = Hierarchy_GetAnim(r->ptHierarchy, k->zThirdPersonAnim);
    }
    return nullptr;
}

void* GetAmmoInfo(QTask*, void* context) {
    auto* e = static_cast<WeaponTypeAmmoInfoEntry*>(context);
    // The knife draws no ammunition: no ammo type and nothing per shot, with a clip size of 1.
    e->ptAmmoType = nullptr;
    e->nRoundsPerShot = 0;
    e->nBulletsPerRound = 0;
    e->nRoundsPerClip = 1;
    return nullptr;
}

bool IsHuman(const QTask* task) {
    const QTaskType human = Human_GetQTaskType();
    // The human type is undefined while the human module is closed, and then nothing counts as
    // human.
    return task && human != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, human);
}

void StabSound(const TraceLinesResult& hit, const WeaponType* type) {
    // One byte beyond the material name, so a name that fills GAMEMATERIAL_NAME_SIZE still ends in
    // a zero.
    char name[GAMEMATERIAL_NAME_SIZE + 1]{};
    // A non-human hit sounds with the material's knife sound. A human hit sounds stab_01 for a
    // knife, and otherwise punched_01 or punched_02 chosen at random.
    if (!IsHuman(hit.ptHitObject)) {
        if (hit.ptFrontMaterial) std::memcpy(name, hit.ptFrontMaterial->zKnifeHitSound, GAMEMATERIAL_NAME_SIZE);
    } else if (type && type->eWeaponType == WEAPONTYPE_KNIFE) {
        std::snprintf(name, sizeof name, "stab_01");
    } else {
        // A rifle butt.
        std::snprintf(name, sizeof name, "punched_0%u",
                      Random_GetRandomNumberBelowLimit(GameState_GetRandomState(), 2) + 1);
    }
    QTask* dynamic = Level_GetDynamicQTask();
    // No sound name, such as a material without a knife sound, or no dynamic level task means
    // silence.
    if (!name[0] || !dynamic) return;
    if (QTask* sound = SoundSys_NewSoundFn(dynamic, name)) SoundSys_SetSoundPosition(sound, &hit.vHitPoint);
}

// One trace turned by the angle; true when it hit something.
bool Stab(WeaponFireContext* c, const Knife* k, float angle) {
    World* world = World_ptActiveWorld;
    if (!world) return false;
    Real32x9 turned;
    // Turns the attacker's orientation by the angle; the second column of the result is the stab
    // direction.
    Real32x9_RotateGamma(&turned, &c->tOrientation, angle);
    const Real32x3 d{turned.m01, turned.m11, turned.m21};
    const Real64x3 from = c->vPosition;
    // The trace ends KNIFE_REACH units along that direction from the attacker's position.
    const Real64x3 to{from.x + d.x * KNIFE_REACH, from.y + d.y * KNIFE_REACH, from.z + d.z * KNIFE_REACH};
    WeaponCollisionFilter filter{1, {nullptr, c->ptOwner, nullptr}, 1.0f};
    TraceLinesResult hit{};
    World_TraceLines(world, &hit, &from, &to, 1, GameFunctions_GetWeaponCollisionEvaluateQTaskEvent(), &filter,
                     0xFFFFFFFFu);
    if (!hit.isHit || !hit.ptHitObject) return false;
    StabSound(hit, c->ptWeaponType);
    const QTaskEvent weaponHit = GameFunctions_GetWeaponHitQTaskEvent();
    // The event fires only on types that handle it, but the hit still counts and stops the fan.
    if (weaponHit != QTASK_EVENT_NULL && QTask_GetHandler(weaponHit, hit.ptHitObject->nType).pfContext) {
        // Carries the damage factor, the stab direction and the owner to the hit object.
        WeaponHitInfo info{&hit, k->fDamageFactor, d, c->ptOwner, {c->ptWeaponType, nullptr}};
        QTask_TriggerQTaskEvent(hit.ptHitObject, weaponHit, &info);
    }
    return true;
}

void* Fire(QTask*, void* context) {
    auto* c = static_cast<WeaponFireContext*>(context);
    Knife* k = c && c->ptParameters ? AsKnife(c->ptParameters) : nullptr;
    if (!k) return nullptr;
    // A client's stab meets the others where its attacker saw them.
    Human_SetFireTimeStamp(c->nFireTimeStamp);
    // Fewer than 1 trace is treated as 1, so every press traces at least once.
    const int32_t traces = k->nTraces < 1 ? 1 : k->nTraces;
    for (int32_t i = 0; i < traces; ++i) {
        // Angles start at -FOV/2 and step by FOV/traces. With 3 traces over 30 degrees they are
        // -15, -5 and +5 degrees, tried in that order.
        const float angle = (-k->fTraceFOV / 2.0f + float(i) * k->fTraceFOV / float(traces)) * kDegrees;
        // Only the first hit is stabbed; the remaining traces are skipped.
        if (Stab(c, k, angle)) break;
    }
    // Set back to 0, so the stamp applies only to these traces.
    Human_SetFireTimeStamp(0);
    c->nRoundsUsed = 0;
    // Converts seconds to ticks at 30 per second: 0.5 s gives 15 ticks.
    c->nDelayTicks = int32_t(k->fDelay * 30.0f);
    c->fKickAlpha = kNoKick;
    c->fKickGamma = kNoKick;
    c->fKickDamping = kNoKickDamping;
    if (c->ptHandler) {
        // zFireSound may fill all its bytes, so it is copied into a buffer with room for a closing
        // zero.
        char sound[sizeof k->zFireSound + 1]{};
        std::memcpy(sound, k->zFireSound, sizeof k->zFireSound);
        Weapon_PlaySound(c->ptHandler, 0, sound);
    }
    return nullptr;
}

ParameterList* BuildList() {
    const int32_t text32 = Level_GetParameterTypeString32();
    const int32_t real = Level_GetParameterTypeReal32();
    const int32_t degrees = Level_GetParameterTypeDegrees();
    ParameterList* l = ParameterList_New(12);
    // Each entry writes straight into the Knife field at its offset, and min and max bound the
    // edited value, for example 1 to 10 traces.
    l = ParameterList_AddParameterMinMax(l, int32_t(offsetof(Knife, nTraces)), Level_GetParameterTypeint32(), "Traces",
                                         kFlags, 1.0, 10.0);
    l = ParameterList_AddParameterMinMax(l, int32_t(offsetof(Knife, fTraceFOV)), degrees, "Trace FOV", kFlags, 0.0,
                                         180.0);
    l = ParameterList_AddParameter(l, int32_t(offsetof(Knife, fDelay)), real, "Delay (seconds)", kFlags, nullptr);
    l = ParameterList_AddParameterMinMax(l, int32_t(offsetof(Knife, fDamageFactor)), degrees, "Damage Factor", kFlags,
                                         0.0, 10.0);
    // One entry covers all three 32-byte name slots.
    l = ParameterList_AddParameterArray(l, int32_t(offsetof(Knife, azFirstPersonAnim)), text32, "1st Fire Anim", kFlags,
                                        nullptr, 32, KNIFE_FIRST_PERSON_ANIMS);
    l = ParameterList_AddParameter(l, int32_t(offsetof(Knife, zThirdPersonAnim)), text32, "3rd Fire Anim", kFlags,
                                   nullptr);
    l = ParameterList_AddParameter(l, int32_t(offsetof(Knife, zFireSound)), text32, "Fire Sound", kFlags, nullptr);
    return l;
}

}  // namespace

void Knife_Open() {
    KnifeModule& m = Knife_t;
    // Reset first so the shared animation counter starts at 0.
    m = KnifeModule{};
    m.eType = FireType_NewType("Knife", sizeof(Knife), "TASKTYPE_KNIFE",
                               FireTypeHandlers{Create, GetList, UpdateInternalData, CreateParameters, GetAnim,
                                                GetAmmoInfo, Fire, nullptr});
    // The list is built after the type and is handed to FireType_DeleteType on close.
    m.ptList = BuildList();
}

void Knife_Close() {
    KnifeModule& m = Knife_t;
    FireType_DeleteType(m.eType, "TASKTYPE_KNIFE", m.ptList);
    // Cleared so Knife_GetQTaskType returns undefined after close.
    m = KnifeModule{};
}

QTaskType Knife_GetQTaskType() { return Knife_t.eType; }
