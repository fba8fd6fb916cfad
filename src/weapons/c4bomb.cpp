/*
 * Implements planting of bombs in marked areas. The C4 weapon's parameter task, a fire type,
 * handles firing; a remote variant derived from it places a bomb wherever it hits. C4BombArea
 * level objects are boxes linked into a doubly linked list, in creation order, through their own
 * records. Each run uses the active expression, the player's position and the bomb's state to
 * update whether the area is in play, whether the player stands in it and whether its bomb has
 * exploded. Firing the C4 inside an area aims at a surface, or else uses the floor; it stores the
 * plant place in the area's context and makes the area the player's activation target.
 * C4BombArea_PlaceBomb creates a bomb from such a context and keeps a weak reference to it.
 */
#include "weapons/c4bomb.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/qreference.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "levelobjects/editorrigidobj.h"
#include "level/parameterenumlist.h"
#include "level/parameterlist.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "humans/player/humanplayer.h"
#include "models/hierarchy.h"
#include "level/netgame.h"
#include "objects/activation.h"
#include "objects/door.h"
#include "objects/glass.h"
#include "vehicles/vehicle.h"
#include "presentation/soundsys.h"
#include "script/script.h"
#include "weapons/ammotype.h"
#include "weapons/bomb.h"
#include "weapons/firetype.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

constexpr uint8_t kFlags = 7;
constexpr float kTicksPerSecond = 30.0f;
constexpr char kCountdownSound[] = "tba_c4seconds";
constexpr Real32x9 kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};

struct C4BombModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskType eRemoteType = QTASK_TYPE_UNDEFINED;
    QTaskType eAreaType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptList = nullptr;
    ParameterList* ptAreaList = nullptr;
    C4Bomb* ptLast = nullptr;  // the most recently created parameter task
    // Head and tail of the area list; AreaCreate appends at the tail and AreaDelete unlinks.
    QTask* ptFirstArea = nullptr;
    QTask* ptLastArea = nullptr;
};
C4BombModule C4Bomb_t;

bool IsOfType(const QTask* task, QTaskType type) {
    return task && type != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, type);
}

// Ticks between shots: 60 rounds a minute gives 60/60*30 = 30 ticks, and anything below 1 is
// treated as 1, giving 1800 ticks.
int32_t FireDelay(int32_t roundsPerMinute) {
    const int32_t rate = roundsPerMinute < 1 ? 1 : roundsPerMinute;
    return int32_t(60.0f / float(rate) * kTicksPerSecond);
}

// The forward axis is the matrix's second column, the same column the bomb's item record sends.
Real32x3 Forward(const Real32x9& m) { return Real32x3{m.m01, m.m11, m.m21}; }

// ---- The fire types ----

void* Create(QTask* task, void*) {
    C4Bomb* c = C4Bomb_Get(task);
    // With -1 GetAmmoInfo reports no ammunition type, since -1 is outside the ammunition table.
    c->iAmmoType = AMMO_ID_UNDEFINED;
    c->nRoundsPerMinute = 1;
    c->fEffectiveRange = 1.0f;
    c->fTimeBeforeArming = 0.0f;
    c->fExplosionRadius = 3.0f;
    std::memset(c->zFireAnim1st, 0, sizeof c->zFireAnim1st);
    std::memset(c->zFireAnim3rd, 0, sizeof c->zFireAnim3rd);
    std::memset(c->zFireSound, 0, sizeof c->zFireSound);
    c->isRemoteEnabled = 0;
    c->vPlantPosition = Real64x3{0.0, 0.0, 0.0};
    c->mPlantOrientation = kIdentity;
    // Each new parameter task replaces the previous one as the module's latest.
    C4Bomb_t.ptLast = c;
    return nullptr;
}

void* Delete(QTask* task) {
    // Only the current latest is forgotten; an earlier one is not restored, so C4Bomb_GetQTask
    // returns null until another is created.
    if (C4Bomb_t.ptLast == C4Bomb_Get(task)) C4Bomb_t.ptLast = nullptr;
    return nullptr;
}

void* GetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = C4Bomb_t.ptList;
    return nullptr;
}

void* CreateParameters(QTask*, void* context) {
    auto* c = static_cast<WeaponTypeCreateParametersContext*>(context);
    // The weapon type asks its fire type to create a parameter task under the given parent; this
    // handler creates the C4 type and the remote handler creates the remote type.
    c->ptCreated = QTask_NewFn(c->ptParent, C4Bomb_t.eType, nullptr);
    return nullptr;
}

void* CreateRemoteParameters(QTask*, void* context) {
    auto* c = static_cast<WeaponTypeCreateParametersContext*>(context);
    c->ptCreated = QTask_NewFn(c->ptParent, C4Bomb_t.eRemoteType, nullptr);
    return nullptr;
}

void* GetAnim(QTask*, void* context) {
    auto* r = static_cast<WeaponAnimRequest*>(context);
    const C4Bomb* c = r->ptParameters ? C4Bomb_Get(r->ptParameters) : nullptr;
    if (!c || !r->ptHierarchy) return nullptr;
    // Only two request kinds map to an animation; other kinds and empty names leave ptResult as
    // the caller set it.
    const char* name = r->eKind == 4 ? c->zFireAnim1st : r->eKind == 17 ? c->zFireAnim3rd : nullptr;
    if (name && name[0]) r->ptResult = Hierarchy_GetAnim(r->ptHierarchy, name);
    return nullptr;
}

void* GetAmmoInfo(QTask*, void* context) {
    auto* e = static_cast<WeaponTypeAmmoInfoEntry*>(context);
    const C4Bomb* c = e->ptParameters ? C4Bomb_Get(e->ptParameters) : nullptr;
    e->ptAmmoType = c ? AmmoType_GetAmmoTypeFromID(c->iAmmoType) : nullptr;
    // One round per shot, one bullet per round and one round per clip.
    e->nRoundsPerShot = 1;
    e->nBulletsPerRound = 1;
    e->nRoundsPerClip = 1;
    return nullptr;
}

QTask* FirstAreaWithPlayerInside() {
    // Returns the first area in list order whose last active run found the player inside.
    for (QTask* a = C4Bomb_t.ptFirstArea; a; a = C4BombArea_Get(a)->ptNext)
        if (C4BombArea_Get(a)->isInside) return a;
    return nullptr;
}

void* Fire(QTask*, void* context) {
    auto* f = static_cast<WeaponFireContext*>(context);
    C4Bomb* c = f->ptParameters ? C4Bomb_Get(f->ptParameters) : nullptr;
    QTask* player = f->ptOperator ? reinterpret_cast<QTask*>(f->ptOperator) : nullptr;
    // Only the local player's own fire can plant; any other operator gets nothing.
    if (!c || !player || player != HumanPlayer_GetQTask()) return nullptr;
    const Human* h = f->ptOperator;
    if (!(h->tState.bStateSignal & 0x2) || h->ePose == 2) return nullptr;
    QTask* areaTask = FirstAreaWithPlayerInside();
    if (!areaTask) return nullptr;
    C4BombArea* area = C4BombArea_Get(areaTask);
    // A locked area refuses the plant without using a round.
    if (area->isLocked) return nullptr;

    Real64x3 position;
    Real32x9 orientation;
    Real64x3 hit;
    Real32x3 normal;
    // Reset before aiming, so a failed aim falls back to the floor placement below.
    area->isBombOnObject = 0;
    if (C4Bomb_AimAtObject(player, &f->vPosition, &f->tOrientation, &hit, &normal)) {
        // Aim again straight into the surface that was met.
        Real32x3 into{-normal.x, -normal.y, -normal.z};
        Real32x9 facing;
        GameFunctions_CreateOrientationFromDirection(&facing, &into);
        Real32x3 second;
        // The second trace's hit becomes the plant position and its normal sets the bomb's
        // orientation; if this trace misses, the floor placement applies.
        if (C4Bomb_AimAtObject(player, &f->vPosition, &facing, &position, &second)) {
            Real32x3_Normalize(&second);
            GameFunctions_CreateOrientationFromDirection(&orientation, &second);
            area->isBombOnObject = 1;
        }
    }
    if (!area->isBombOnObject) {
        // Floor placement: the player's position raised by C4BOMB_FLOOR_RAISE, with his
        // orientation.
        position = *Human_GetPos(player);
        position.z += C4BOMB_FLOOR_RAISE;
        orientation = *Human_GetOrientation(player);
    }
    c->vPlantPosition = position;
    c->mPlantOrientation = orientation;
    C4BombContext& r = area->tContext;
    // Without a weapon type the model name stays empty.
    C4Bomb_CopyName(r.zModel, C4BOMB_NAME_SIZE, f->ptWeaponType ? f->ptWeaponType->zFixedModel : nullptr);
    r.vPosition = position;
    r.mOrientation = orientation;
    r.fTimeBeforeArm = c->fTimeBeforeArming;
    // The explosion delay comes from the net game's bomb time; only the arming delay comes from
    // the parameter task.
    r.fTimeBeforeExplode = float(NetGame_GetBombTime());
    r.fExplosionRadius = c->fEffectiveRange;
    r.fFalloffRadius = c->fExplosionRadius;
    if (h->ptHumanView) HumanView_DisableZoomMode(h->ptHumanView);
    // The area becomes the player's activation target; the plant itself is left to whatever acts
    // on that activation.
    Human_SetEvaluateActivateTask(player, areaTask);
    // A round is spent and the fire delay started only once the area already shows a planted bomb.
    if (area->isBombPlanted) {
        f->nRoundsUsed = 1;
        f->nDelayTicks = FireDelay(c->nRoundsPerMinute);
        if (c->zFireSound[0] && f->ptHandler) Weapon_PlaySound(f->ptHandler, 0, c->zFireSound);
    }
    return nullptr;
}

// Nothing enables the remote bomb; with its flag set a hit places a bomb there.
void* RemoteFire(QTask*, void* context) {
    auto* f = static_cast<WeaponFireContext*>(context);
    // Kick is zeroed before any check, so even a refused remote fire gives no recoil.
    f->fKickAlpha = f->fKickGamma = 0.0f;
    C4Bomb* c = f->ptParameters ? C4Bomb_Get(f->ptParameters) : nullptr;
    if (!c || !c->isRemoteEnabled) return nullptr;
    Real64x3 hit;
    Real32x3 normal;
    if (!C4Bomb_AimAtObject(f->ptOwner, &f->vPosition, &f->tOrientation, &hit, &normal)) return nullptr;
    Real32x3_Normalize(&normal);
    Real32x9 orientation;
    GameFunctions_CreateOrientationFromDirection(&orientation, &normal);
    const char* model = f->ptWeaponType ? f->ptWeaponType->zFixedModel : nullptr;
    // The bomb goes under the level's dynamic task, ignores hits and is shown on the computer;
    // when the bomb lists are full none is made and no round is spent.
    if (!Bomb_New(Level_GetDynamicQTask(), &hit, &orientation, model, c->fTimeBeforeArming,
                  float(NetGame_GetBombTime()), c->fEffectiveRange, c->fExplosionRadius, -1.0f, 1))
        return nullptr;
    f->nRoundsUsed = 1;
    f->nDelayTicks = FireDelay(c->nRoundsPerMinute);
    return nullptr;
}

ParameterList* BuildList() {
    const int32_t real = Level_GetParameterTypeReal32();
    const int32_t text32 = Level_GetParameterTypeString32();
    // Eight entries are reserved and eight are added.
    ParameterList* l = ParameterList_New(8);
    // The ammunition type is offered as a choice among the ammunition module's script constants.
    l = ParameterList_AddParameter(l, int32_t(offsetof(C4Bomb, iAmmoType)),
                                   ParameterEnumList_GetParameterTypeEnumListInt32(), "AmmoType", kFlags,
                                   AmmoType_GetAmmoEnumList());
    l = ParameterList_AddParameter(l, int32_t(offsetof(C4Bomb, nRoundsPerMinute)), Level_GetParameterTypeint32(),
                                   "Rounds Per Minute", kFlags, nullptr);
    l = ParameterList_AddParameter(l, int32_t(offsetof(C4Bomb, fEffectiveRange)), real, "Effective Range (meters)",
                                   kFlags, nullptr);
    l = ParameterList_AddParameter(l, int32_t(offsetof(C4Bomb, fTimeBeforeArming)), real,
                                   "Time before arming (seconds)", kFlags, nullptr);
    l = ParameterList_AddParameter(l, int32_t(offsetof(C4Bomb, fExplosionRadius)), real, "Explosion radius (meters)",
                                   kFlags, nullptr);
    l = ParameterList_AddParameter(l, int32_t(offsetof(C4Bomb, zFireAnim1st)), text32, "1st Fire Anim", kFlags,
                                   nullptr);
    l = ParameterList_AddParameter(l, int32_t(offsetof(C4Bomb, zFireAnim3rd)), text32, "3rd Fire Anim", kFlags,
                                   nullptr);
    return ParameterList_AddParameter(l, int32_t(offsetof(C4Bomb, zFireSound)), text32, "Fire Sound", kFlags,
                                      nullptr);
}

// ---- The areas ----

void* AreaCreate(QTask* task, void*) {
    C4BombArea* a = C4BombArea_Get(task);
    a->vPosition = Real64x3{0.0, 0.0, 0.0};
    a->mOrientation = kIdentity;
    // Defaults give a box of 4096 on each side with matching half-sizes, so an area not yet
    // updated already tests consistently.
    a->vDimensions = Real32x3{4096.0f, 4096.0f, 4096.0f};
    Level_InitLevelExpression(&a->tActiveExpression);
    a->ptBomb = nullptr;
    a->vHalfDimensions = Real32x3{2048.0f, 2048.0f, 2048.0f};
    a->tContext = C4BombContext{};
    a->tContext.mOrientation = kIdentity;
    a->isLocked = a->isActive = a->isInside = a->isExploded = a->isDisarmed = 0;
    a->isBombOnObject = a->isSymbolsRegistered = a->isBombPlanted = a->isDefuseOffered = 0;
    // The list needs no allocation: its links are in the record.
    a->ptNext = nullptr;
    // Appending at the tail keeps creation order: the first area created stays at the head.
    a->ptPrevious = C4Bomb_t.ptLastArea;
    if (C4Bomb_t.ptLastArea)
        C4BombArea_Get(C4Bomb_t.ptLastArea)->ptNext = task;
    else
        C4Bomb_t.ptFirstArea = task;
    C4Bomb_t.ptLastArea = task;
    return nullptr;
}

void* AreaDelete(QTask* task) {
    C4BombArea* a = C4BombArea_Get(task);
    // Unlinking patches the neighbours or the list ends; deleting the only area leaves both ends
    // null.
    if (a->ptPrevious)
        C4BombArea_Get(a->ptPrevious)->ptNext = a->ptNext;
    else
        C4Bomb_t.ptFirstArea = a->ptNext;
    if (a->ptNext)
        C4BombArea_Get(a->ptNext)->ptPrevious = a->ptPrevious;
    else
        C4Bomb_t.ptLastArea = a->ptPrevious;
    a->ptNext = a->ptPrevious = nullptr;
    if (a->ptBomb) QTask_DeleteQTaskRef(a->ptBomb);
    a->ptBomb = nullptr;
    // Script symbols are removed only for tasks that have a level id.
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0)
        QTask_TriggerQTaskEventNoContext(task, Level_GetRemoveLevelScriptSymbolsEvent());
    Level_DeinitLevelExpression(&a->tActiveExpression);
    return nullptr;
}

void* AreaGetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = C4Bomb_t.ptAreaList;
    return nullptr;
}

void* AreaUpdateInternalData(QTask* task, void*) {
    C4BombArea* a = C4BombArea_Get(task);
    // Half-sizes are what the inside test compares against; dimensions (10, 6, 4) give (5, 3, 2).
    a->vHalfDimensions = Real32x3{a->vDimensions.x / 2.0f, a->vDimensions.y / 2.0f, a->vDimensions.z / 2.0f};
    Level_CompileLevelExpression(&a->tActiveExpression, task);
    return nullptr;
}

void* AreaRun(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    C4BombArea* a = C4BombArea_Get(task);
    // A disarmed area ignores its bomb's state, so a disarmed bomb cannot mark the area exploded.
    if (!a->isDisarmed)
        if (QTask* bomb = QReference_GetQTask(a->ptBomb))
            if (ExplodeObject_Get(bomb)->isExplode || ExplodeObject_Get(bomb)->isExploded) a->isExploded = 1;
    if (Level_LevelExpressionDefined(&a->tActiveExpression))
        a->isActive |= Level_TruncateToInt32(Level_RunLevelExpression(&a->tActiveExpression, task)) & 0xFF;
    QTask* player = HumanPlayer_GetQTask();
    // With no player or while inactive, isInside keeps its last value.
    if (!player || !a->isActive) return nullptr;
    a->isInside = C4BombArea_IsInsideArea(task, Human_GetPos(player));
    Human* h = Human_Get(player);
    if (a->isInside && (h->tState.bStateSignal & 0x2) && h->ptWeapon &&
        Weapon_GetWeaponTypeItemFromCategory(h->ptWeapon, WEAPONCATEGORY_C4))
        HumanPlayer_Get(player)->isInsideC4BombArea = 1;
    a->isDefuseOffered = 0;
    if (a->isBombPlanted && !a->isDisarmed) {
        // The defuse itself is the player's activity; the area offers it within 2 m.
        a->isDefuseOffered = !a->isExploded && h->eTeam == NetGame_GetDefendingTeam() &&
                             Real64x3_Distance(Human_GetPos(player), &a->tContext.vPosition) <= C4BOMB_DEFUSE_REACH;
        // The weak reference is released once the bomb has exploded; isBombPlanted stays set, so
        // the area takes no second bomb.
        if (a->isExploded && a->ptBomb) {
            QTask_DeleteQTaskRef(a->ptBomb);
            a->ptBomb = nullptr;
        }
    }
    return nullptr;
}

void* AreaRegisterSymbols(QTask* task) {
    C4BombArea* a = C4BombArea_Get(task);
    // The flag keeps a second registration from adding the same variables twice.
    if (a->isSymbolsRegistered) return nullptr;
    a->isSymbolsRegistered = 1;
    Level_RegisterLevelScriptVariable(task, "isInside", LEVEL_VARIABLE_INT32, &a->isInside);
    Level_RegisterLevelScriptVariable(task, "isExploded", LEVEL_VARIABLE_INT32, &a->isExploded);
    Level_RegisterLevelScriptVariable(task, "isDisarmed", LEVEL_VARIABLE_INT32, &a->isDisarmed);
    return nullptr;
}

void* AreaRemoveSymbols(QTask* task) {
    C4BombArea* a = C4BombArea_Get(task);
    if (!a->isSymbolsRegistered) return nullptr;
    a->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(task, "isInside", &a->isInside);
    Level_RemoveLevelScriptVariable(task, "isExploded", &a->isExploded);
    Level_RemoveLevelScriptVariable(task, "isDisarmed", &a->isDisarmed);
    return nullptr;
}

ParameterList* BuildAreaList() {
    ParameterList* l = ParameterList_New(4);
    l = ParameterList_AddParameter(l, int32_t(offsetof(C4BombArea, vPosition)), Level_GetParameterTypeObjectPos(),
                                   "Position", kFlags, nullptr);
    l = ParameterList_AddParameter(l, int32_t(offsetof(C4BombArea, mOrientation)), Level_GetParameterTypeReal32x9(),
                                   "Orientation", kFlags, nullptr);
    l = ParameterList_AddParameter(l, int32_t(offsetof(C4BombArea, vDimensions)), Level_GetParameterTypeReal32x3(),
                                   "Dimensions", kFlags, nullptr);
    return ParameterList_AddParameter(l, int32_t(offsetof(C4BombArea, tActiveExpression)),
                                      Level_GetParameterTypeVarString(), "Active Expression", kFlags, nullptr);
}

void RegisterConst(const char* name, QTaskType type) { Script_RegisterConst(name, type); }
void RemoveConst(const char* name) {
    Symbol* symbol = nullptr;
    if (Symbol_Find(name, &symbol)) Script_RemoveSymbol(name);
}

}  // namespace

int32_t C4Bomb_AimAtObject(QTask* passed, const Real64x3* from, const Real32x9* orientation, Real64x3* hitPoint,
                           Real32x3* normal) {
    return C4Bomb_TraceSurface(passed, from, orientation, C4BOMB_AIM_REACH, hitPoint, normal);
}

int32_t C4Bomb_TraceSurface(QTask* passed, const Real64x3* from, const Real32x9* orientation, double reach,
                            Real64x3* hitPoint, Real32x3* normal) {
    World* world = World_ptActiveWorld;
    if (!world) return 0;
    const Real32x3 forward = Forward(*orientation);
    // Example: from (10, 0, 1) with forward (0, 1, 0) and reach 2, the trace ends at (10, 2, 1).
    const Real64x3 to{from->x + forward.x * reach, from->y + forward.y * reach, from->z + forward.z * reach};
    WeaponCollisionFilter filter{1, {passed, nullptr, nullptr}, 1.0f};
    TraceLinesResult hit{};
    World_TraceLines(world, &hit, from, &to, 1, GameFunctions_GetWeaponCollisionEvaluateQTaskEvent(), &filter,
                     0xFFFFFFFFu);
    // A hit without an object is accepted; a hit on an object counts only if it is stickable.
    if (!hit.isHit || (hit.ptHitObject && !C4Bomb_IsStickable(hit.ptHitObject))) return 0;
    *hitPoint = hit.vHitPoint;
    *normal = hit.vNormal;
    return 1;
}

void C4Bomb_CopyName(char* out, int32_t size, const char* name) {
    // Zero-fills, then copies at most size-1 bytes, so the result is always terminated: size 4 and
    // "ABCDE" give "ABC"; a null name gives an empty string.
    std::memset(out, 0, size_t(size));
    if (name) std::memcpy(out, name, strnlen(name, size_t(size - 1)));
}

int32_t C4Bomb_IsStickable(const QTask* object) {
    const QTaskType human = Human_GetQTaskType();
    // Rejects humans and anything whose parent is a human, as well as glass, doors and vehicles;
    // the object must be non-null because its parent is read.
    return !(IsOfType(object, human) || IsOfType(object->ptParent, human) || IsOfType(object, Glass_GetQTaskType()) ||
             IsOfType(object, Door_GetQTaskType()) || IsOfType(object, Vehicle_GetQTaskType()));
}

int32_t C4Bomb_IsPlanted() {
    for (QTask* t = C4Bomb_t.ptFirstArea; t; t = C4BombArea_Get(t)->ptNext) {
        const C4BombArea* a = C4BombArea_Get(t);
        // Stays 1 after the bomb is resolved, since exploded and disarmed areas count too.
        if (C4BombArea_IsArmed(t) || a->isExploded || a->isDisarmed) return 1;
    }
    return 0;
}

C4Bomb* C4Bomb_GetQTask() { return C4Bomb_t.ptLast; }
QTaskType C4Bomb_GetQTaskType() { return C4Bomb_t.eType; }
QTaskType RemoteBomb_GetQTaskType() { return C4Bomb_t.eRemoteType; }
QTaskType C4BombArea_GetQTaskType() { return C4Bomb_t.eAreaType; }
QTask* C4BombArea_GetFirst() { return C4Bomb_t.ptFirstArea; }
QTask* C4BombArea_GetNext(QTask* area) { return area ? C4BombArea_Get(area)->ptNext : nullptr; }

int32_t C4BombArea_PlaceBomb(const C4BombContext* context, QTask* fallback) {
    if (!context) return 0;
    QTask* task = nullptr;
    // The first area in list order that contains the point is used; the fallback applies only when
    // none does.
    for (QTask* t = C4Bomb_t.ptFirstArea; t && !task; t = C4BombArea_Get(t)->ptNext)
        if (C4BombArea_IsInsideArea(t, &context->vPosition)) task = t;
    if (!task) task = fallback;
    if (!task) return 0;
    C4BombArea* a = C4BombArea_Get(task);
    // Each area takes one bomb: planted, disarmed or exploded areas refuse.
    if (a->isBombPlanted || a->isDisarmed || a->isExploded) return 0;
    // The bomb ignores hits and is not shown on the computer.
    QTask* bomb = Bomb_New(Level_GetDynamicQTask(), &context->vPosition, &context->mOrientation, context->zModel,
                           context->fTimeBeforeArm, context->fTimeBeforeExplode, context->fExplosionRadius,
                           context->fFalloffRadius, -1.0f, 0);
    if (!bomb) return 0;
    a->isBombPlanted = 1;
    // The weak reference is released by AreaRun after the explosion or by AreaDelete.
    a->ptBomb = QTask_NewQTaskRef(bomb);
    a->tContext = *context;
    // Forces a terminator on the copied model name.
    a->tContext.zModel[C4BOMB_NAME_SIZE - 1] = 0;
    // The bomb holds the sound's reference, so Bomb_Disarm and the bomb's delete stop it.
    if (QTask* sound = SoundSys_NewSoundFn(bomb, kCountdownSound)) Bomb_Get(bomb)->ptCountdownSound = QTask_NewQTaskRef(sound);
    return 1;
}

void C4BombArea_DisarmBomb(QTask* area) {
    if (!area) return;
    C4BombArea* a = C4BombArea_Get(area);
    // The flag is set even when the bomb is already gone.
    a->isDisarmed = 1;
    if (QTask* bomb = QReference_GetQTask(a->ptBomb)) Bomb_Disarm(bomb);
}

int32_t C4BombArea_IsArmed(QTask* area) {
    const C4BombArea* a = C4BombArea_Get(area);
    return a->isBombPlanted && !a->isDisarmed && !a->isExploded;
}

QTask* C4BombArea_GetBomb(QTask* area) { return area ? QReference_GetQTask(C4BombArea_Get(area)->ptBomb) : nullptr; }
void C4BombArea_Lock(QTask* area) { C4BombArea_Get(area)->isLocked = 1; }
void C4BombArea_UnLock(QTask* area) {
    // An area with a planted bomb stays locked.
    if (!C4BombArea_Get(area)->isBombPlanted) C4BombArea_Get(area)->isLocked = 0;
}
C4BombContext* C4BombArea_GetBombContext(QTask* area) { return &C4BombArea_Get(area)->tContext; }
void C4BombArea_GetActivatePosAndOrientation(QTask* area, Real64x3* position, Real32x9* orientation) {
    *position = C4BombArea_Get(area)->tContext.vPosition;
    *orientation = C4BombArea_Get(area)->tContext.mOrientation;
}
int32_t C4BombArea_IsBombOnObject(QTask* area) { return C4BombArea_Get(area)->isBombOnObject; }

int32_t C4BombArea_IsInsideArea(QTask* area, const Real64x3* point) {
    return C4BombArea_IsInsideAreaGrown(area, point, 0.0);
}

int32_t C4BombArea_IsInsideAreaGrown(QTask* area, const Real64x3* point, double margin) {
    const C4BombArea* a = C4BombArea_Get(area);
    const Real64x3 d{point->x - a->vPosition.x, point->y - a->vPosition.y, point->z - a->vPosition.z};
    Real64x3 local;
    // Multiplying by the transposed orientation expresses the offset in the area's own axes.
    Real32x9_MulTransposedReal64x3(&local, &a->mOrientation, &d);
    // A non-finite point fails every comparison.
    return std::fabs(local.x) <= a->vHalfDimensions.x + margin && std::fabs(local.y) <= a->vHalfDimensions.y + margin &&
           std::fabs(local.z) <= a->vHalfDimensions.z + margin;
}

namespace {

// A player's bomb-area activation: of an area in play, from his living body
// standing in it grown by a metre; a start is remembered for its give-up.
bool CheckAreaActivation(const ObjectActivationClaim* claim) {
    QTask* area = Level_GetQTaskFromLevelQTaskID(claim->nLevelID);
    const QTaskType type = C4Bomb_t.eAreaType;
    // The claim is refused unless its level id names a task of the area type.
    if (!area || type == QTASK_TYPE_UNDEFINED || !QTask_IsQTaskTypeDerived(area->nType, type)) return false;
    if (!C4BombArea_Get(area)->isActive) return false;
    QTask* body = ObjectActivation_GetLivingSender(claim);
    if (!body || !C4BombArea_IsInsideAreaGrown(area, Human_GetPos(body), C4BOMB_ACTIVATION_MARGIN)) return false;
    if (claim->nB != 1) ObjectActivation_RememberStart(claim);
    return true;
}

}  // namespace

void C4Bomb_Open() {
    C4BombModule& m = C4Bomb_t;
    // The check is registered first; Close unregisters it by passing null.
    ObjectActivation_RegisterCheck(C4BOMB_ACTIVATE_KIND, CheckAreaActivation);
    m.ptList = BuildList();
    m.ptAreaList = BuildAreaList();
    const QTaskType t = m.eType = QTask_NewQTaskType("C4Bomb", sizeof(C4Bomb), FireType_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Delete);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), GetList);
    QTask_LinkQTaskEventHandlerFn(t, WeaponType_GetCreateParametersQTaskEvent(), CreateParameters);
    QTask_LinkQTaskEventHandlerFn(t, WeaponType_GetGetAnimQTaskEvent(), GetAnim);
    QTask_LinkQTaskEventHandlerFn(t, WeaponType_GetGetAmmoInfoQTaskEvent(), GetAmmoInfo);
    QTask_LinkQTaskEventHandlerFn(t, Weapon_GetFireQTaskEvent(), Fire);
    Level_SetQTaskTypeSaved(t);
    RegisterConst("TASKTYPE_C4BOMB", t);

    // The remote type derives from the C4 type with the same record size and links only its own
    // create-parameters and fire handlers.
    const QTaskType r = m.eRemoteType = QTask_NewQTaskType("RemoteBomb", sizeof(C4Bomb), t, 0);
    QTask_LinkQTaskEventHandlerFn(r, WeaponType_GetCreateParametersQTaskEvent(), CreateRemoteParameters);
    QTask_LinkQTaskEventHandlerFn(r, Weapon_GetFireQTaskEvent(), RemoteFire);
    Level_SetQTaskTypeSaved(r);
    RegisterConst("TASKTYPE_REMOTEBOME", r);

    const QTaskType a = m.eAreaType =
        QTask_NewQTaskType("C4BombArea", sizeof(C4BombArea), EditorRigidObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(a, QTASK_EVENT_CREATE, AreaCreate);
    QTask_LinkQTaskEventHandlerNoContextFn(a, QTASK_EVENT_DELETE, AreaDelete);
    QTask_LinkQTaskEventHandlerNoContextFn(a, QTASK_EVENT_RUN, AreaRun);
    QTask_LinkQTaskEventHandlerFn(a, ParameterList_GetGetParameterListQTaskEvent(), AreaGetList);
    QTask_LinkQTaskEventHandlerFn(a, ParameterList_GetUpdateInternalDataQTaskEvent(), AreaUpdateInternalData);
    QTask_LinkQTaskEventHandlerNoContextFn(a, Level_GetRegisterLevelScriptSymbolsEvent(), AreaRegisterSymbols);
    QTask_LinkQTaskEventHandlerNoContextFn(a, Level_GetRemoveLevelScriptSymbolsEvent(), AreaRemoveSymbols);
    Level_SetQTaskTypeSaved(a);
    RegisterConst("TASKTYPE_C4BOMBAREA", a);
}

void C4Bomb_Close() {
    C4BombModule& m = C4Bomb_t;
    ObjectActivation_RegisterCheck(C4BOMB_ACTIVATE_KIND, nullptr);
    RemoveConst("TASKTYPE_C4BOMB");
    RemoveConst("TASKTYPE_REMOTEBOME");
    RemoveConst("TASKTYPE_C4BOMBAREA");
    if (m.ptList) ParameterList_Delete(m.ptList);
    if (m.ptAreaList) ParameterList_Delete(m.ptAreaList);
    // Types are deleted in reverse order of creation: area, then remote, then the C4 type the
    // remote one derives from.
    if (m.eAreaType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eAreaType);
    if (m.eRemoteType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eRemoteType);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = C4BombModule{};
}
