/*
 * Adds ExplodeObject, a level-placed model that takes damage from weapon hits and explosion hits
 * and explodes once that damage reaches a threshold. An optional level expression can also trigger
 * it. Hits set a countdown, nDelay, that the run handler decrements. When the countdown reaches
 * zero, or isExplode is set, the object swaps to its destroyed model and lightmaps and, if it has
 * fireballs, spawns an Explosion0 at magic vertex 0. Editing the parameters resets the object to
 * intact. The exploded state, the damage and the countdown are serialized, and the deserialize
 * handler restores the matching model. Open builds the parameter and serialize lists before the
 * type and links every handler.
 */
#include "objects/explodeobject.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "ai/humanai.h"
#include "foundation/ldebug.h"
#include "foundation/qreference.h"
#include "foundation/tasklist.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "models/modelobjparameters.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "humans/human.h"
#include "models/attach.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "objects/placedmodel.h"
#include "presentation/lighting/lightmapinfo.h"
#include "weapons/ammotype.h"
#include "weapons/explosion0.h"
#include "world/buildings/sectorobject.h"
#include "world/dyncubeobj.h"
#include "world/world.h"

namespace {

constexpr int32_t kRegistrationClass = 2;
constexpr Real32x9 kIdentity = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};
// Radius and falloff are given in metres. A 2 m radius becomes 8192 world units.
constexpr float kUnitsPerMetre = 4096.0f;
// Converts the explosion delay to run ticks: 1.0 s gives 30 ticks.
constexpr float kTicksPerSecond = 30.0f;

struct ExplodeObjectModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
};
ExplodeObjectModule ExplodeObject_t;

World* WorldOf(QTask* task) { return ModelObj_Get(task)->ptWorld; }

void CopyName(char* out, const char* name) {
    std::memset(out, 0, EXPLODEOBJECT_NAME_SIZE);
    if (name) std::strncpy(out, name, EXPLODEOBJECT_NAME_SIZE - 1);
}

// Sets the model, then copies five lightmap pointers into the rigid object, so the intact and
// destroyed models each bring their own set.
void UseModel(QTask* task, LODVirModel* model, void* const* lightmaps) {
    RigidDynCubeObj_SetLODVirModel(task, model);
    RigidDynCubeObj* r = RigidDynCubeObj_Get(task);
    for (int32_t i = 0; i < 5; ++i) r->apLightmap[i] = lightmaps[i];
}

// Planted bombs and mines live under the level's dynamic branch.
bool IsMadeInPlay(const QTask* task) {
    for (const QTask* p = task->ptParent; p; p = p->ptParent)
        if (p->nType == Level_GetDynamicQTaskType()) return true;
    return false;
}

// The explosion list; an object made in play that finds it full stays off it
// (so explosions do not reach it) rather than ending the game.
void JoinExplosionList(QTask* task) {
    QTaskList* list = GameFunctions_GetExplosionQTaskList();
    if (!list) return;
    // The capacity check applies only to objects under the dynamic branch. A level-placed object
    // is registered whatever the count.
    if (QTaskList_GetCount(list) >= GAMEFUNCTIONS_EXPLOSION_LIST_SIZE && IsMadeInPlay(task)) {
        LDebug_Log("ExplodeObject: the explosion list is full, a new object stays off it\n");
        return;
    }
    QTaskList_Register(list, task);
}

void SendChildrenChangeModel(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, Mesh3D_GetChangeModelQTaskEventNoContext());
}

// With a model this is the rigid object's radius. Without one, it falls back to the largest scale
// axis: scale (1, 3, 2) gives 3.
float Radius(QTask* task) {
    const ModelObj* o = ModelObj_Get(task);
    if (o->ptLODVirModel) return RigidDynCubeObj_GetRadius(task);
    const Real32x3& s = o->vScale;
    return std::fmax(std::fmax(s.x, s.y), s.z);
}

// Editor parameters. The scales, radii and delay are limited to 0..100, and the fragment and
// fireball counts to 0..1000.
ParameterList* NewParameterList() {
    const int32_t real = Level_GetParameterTypeReal32();
    const int32_t int32 = Level_GetParameterTypeint32();
    const int32_t name = Level_GetParameterTypeString16();
    ParameterList* l = ParameterList_New(EXPLODEOBJECT_PARAMETERS);
    l = ParameterList_AddParameter(l, offsetof(ExplodeObject, vPosition), Level_GetParameterTypeObjectPos(),
                                   "Position", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(ExplodeObject, mOrientation), Level_GetParameterTypeReal32x9(),
                                   "Orientation", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(ExplodeObject, zModel), name, "Model", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(ExplodeObject, zDestroyedModel), name, "Destroyed model", 7, nullptr);
    l = ParameterList_AddParameterMinMax(l, offsetof(ExplodeObject, fDamageScale), real, "Damage scale", 7, 0.0, 100.0);
    l = ParameterList_AddParameterMinMax(l, offsetof(ExplodeObject, fRadius), real, "Explosion radius", 7, 0.0, 100.0);
    l = ParameterList_AddParameterMinMax(l, offsetof(ExplodeObject, fFalloff), real, "Explosion falloff radius", 7,
                                         0.0, 100.0);
    l = ParameterList_AddParameterMinMax(l, offsetof(ExplodeObject, fExplosionDamageScale), real,
                                         "Explosion damage scale", 7, 0.0, 100.0);
    l = ParameterList_AddParameterMinMax(l, offsetof(ExplodeObject, fExplosionDelay), real, "Explosion delay", 7, 0.0,
                                         100.0);
    l = ParameterList_AddParameterMinMax(l, offsetof(ExplodeObject, nFragments), int32, "Explosion fragments", 7, 0.0,
                                         1000.0);
    l = ParameterList_AddParameterMinMax(l, offsetof(ExplodeObject, nFireballs), int32, "Explosion fireballs", 7, 0.0,
                                         1000.0);
    l = ParameterList_AddParameter(l, offsetof(ExplodeObject, tExpression), Level_GetParameterTypeVarString(),
                                   "Explosion expression", 7, nullptr);
    return ParameterList_AddParameter(l, offsetof(ExplodeObject, zSound), name, "Explosion sound", 7, nullptr);
}

// Extends ModelObj's serialized fields with the four runtime fields, so a save keeps the exploded
// state, a pending trigger, the damage taken so far and the countdown.
ParameterList* NewSerializeList() {
    const ParameterList* base = ModelObj_GetSerializeParameterList();
    ParameterList* l = base ? ParameterList_Derive(base, 4) : ParameterList_New(4);
    const int32_t flag = Level_GetParameterTypebool8();
    l = ParameterList_AddParameter(l, offsetof(ExplodeObject, isExploded), flag, "isExploded", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(ExplodeObject, isExplode), flag, "isExplode", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(ExplodeObject, vDamage), Level_GetParameterTypeReal32(), "vDamage", 7,
                                   nullptr);
    return ParameterList_AddParameter(l, offsetof(ExplodeObject, nDelay), Level_GetParameterTypeint32(), "nDelay", 7,
                                      nullptr);
}

}  // namespace

// Registration happens before the model is known, so Radius here falls back to the scale. The
// update-internal-data handler later moves the object with its real radius.
void* ExplodeObject_CreateHandler(QTask* task, void*) {
    JoinExplosionList(task);
    World* world = World_ptActiveWorld;
    RigidDynCubeObj_Init(world, task, nullptr);
    if (world) {
        const Real64x3 origin = {0.0, 0.0, 0.0};
        World_RegisterDynCubeObjFirstTimeRadius(world, task, &origin, Radius(task), kRegistrationClass);
        SectorObject_RegisterInteriorDynCubeObj(world, task, RigidDynCubeObj_GetCenterPos(task));
    }
    ExplodeObject* e = ExplodeObject_Get(task);
    e->vPosition = Real64x3{0.0, 0.0, 0.0};
    e->mOrientation = ModelObj_Get(task)->mOrientation = kIdentity;
    std::memset(e->zModel, 0, sizeof e->zModel);
    std::memset(e->zDestroyedModel, 0, sizeof e->zDestroyedModel);
    e->isExplode = e->isExploded = e->isSymbolsRegistered = 0;
    e->vDamage = 0.0f;
    // Defaults: threshold 1, radius 2 m, falloff 1.5 m, explosion damage 1, 3 fragments, 3
    // fireballs, 1 s delay.
    e->fThreshold = e->fDamageScale = 1.0f;
    e->fRadius = 2.0f;
    e->fFalloff = 1.5f;
    e->fExplosionDamage = e->fExplosionDamageScale = 1.0f;
    e->nFragments = e->nFireballs = 3;
    e->fExplosionDelay = 1.0f;
    // -1 means no countdown is running. 0 makes the next run explode.
    e->nDelay = -1;
    for (int32_t i = 0; i < 5; ++i) e->apLightmap[i] = e->apDestroyedLightmap[i] = nullptr;
    Level_InitLevelExpression(&e->tExpression);
    std::memset(e->zSound, 0, sizeof e->zSound);
    ModelObj_AttachToParent(task, nullptr);
    return nullptr;
}

// Children run even after the explosion. Only the object's own logic stops.
void* ExplodeObject_RunHandler(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    ExplodeObject* e = ExplodeObject_Get(task);
    if (e->isExploded) return nullptr;
    if (Level_LevelExpressionDefined(&e->tExpression)) {
        const double value = Level_RunLevelExpression(&e->tExpression, task);
        // Truncated to 16 bits, the low byte kept; nonsense reads as 0.
        const int32_t whole = std::isfinite(value) && std::fabs(value) < 2.0e9 ? static_cast<int32_t>(value) : 0;
        // For example, 3.7 gives 3 and explodes, 256 gives 0 and does not, and -1 gives 255 and
        // explodes. While an expression is defined, it overwrites isExplode on every run.
        e->isExplode = static_cast<uint8_t>(static_cast<uint16_t>(whole) & 0xFF);
    }
    // A countdown of 0 explodes on the run after it is set. A value of 30 explodes on the 31st
    // run. Negative values never count down.
    if (e->isExplode || e->nDelay == 0) {
        ExplodeObject_Explode(task);
        return nullptr;
    }
    if (e->nDelay > 0) --e->nDelay;
    return nullptr;
}

// Each step runs against the state it needs: the script symbols are removed only for objects with
// a level id, and the object leaves the sector and the world last.
void* ExplodeObject_DeleteHandler(QTask* task) {
    RigidDynCubeObj_SetLODVirModel(task, nullptr);
    if (QTaskList* list = GameFunctions_GetExplosionQTaskList()) QTaskList_RemoveSafe(list, task);
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0)
        QTask_TriggerQTaskEventNoContext(task, Level_GetRemoveLevelScriptSymbolsEvent());
    Level_DeinitLevelExpression(&ExplodeObject_Get(task)->tExpression);
    SectorObject_RemoveInteriorDynCubeObj(task);
    if (World* world = WorldOf(task)) World_RemoveDynCubeObj(world, task);
    return nullptr;
}

void* ExplodeObject_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = ExplodeObject_t.ptParameterList;
    return nullptr;
}

void* ExplodeObject_GetSerializeParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = ExplodeObject_t.ptSerializeList;
    return nullptr;
}

// Applies edited parameters. The object moves through the world with its model radius when it is
// in a world, and its position is set directly otherwise.
void* ExplodeObject_UpdateInternalDataHandler(QTask* task, void*) {
    ExplodeObject* e = ExplodeObject_Get(task);
    UseModel(task, MTP_GetLODVirModelExists(e->zModel), e->apLightmap);
    ModelObj* o = ModelObj_Get(task);
    if (World* world = WorldOf(task)) {
        World_MoveDynCubeObjRadius(world, task, &e->vPosition, Radius(task));
        SectorObject_MoveInteriorDynCubeObj(world, task, &e->vPosition);
    } else {
        o->tDynCubeObj.tQObj.vPosition = e->vPosition;
    }
    o->mOrientation = e->mOrientation;
    RigidDynCubeObj_UpdateAttachments(task);
    // Every parameter change restores an intact object: no damage, no countdown, not exploded. The
    // model set above is always the intact one.
    e->isExplode = e->isExploded = 0;
    e->vDamage = 0.0f;
    e->nDelay = -1;
    // The live threshold and explosion damage are taken from the scale parameters only here. A
    // negative threshold makes both hit handlers ignore hits.
    e->fThreshold = e->fDamageScale;
    e->fExplosionDamage = e->fExplosionDamageScale;
    Level_CompileLevelExpression(&e->tExpression, task);
    ModelObj_AttachToParent(task, nullptr);
    return nullptr;
}

// A weapon hit that reaches the threshold sets the countdown to 0, so the object explodes on the
// next run, whatever its explosion delay.
void* ExplodeObject_WeaponHitHandler(QTask* task, void* context) {
    ExplodeObject* e = ExplodeObject_Get(task);
    if (e->isExploded || e->fThreshold < 0.0f) return nullptr;
    const auto* hit = static_cast<const WeaponHitInfo*>(context);
    // Slot 1 of the weapon data is read as the ammo type. Only ammo marked for accuracy credits
    // the shooter with a hit on this object.
    const auto* ammo = static_cast<const AmmoType*>(hit->apWeaponData[1]);
    if (hit->ptShooter && ammo && ammo->isUsedForAccuracy) {
        // The handler only reads the reference, so one on the stack will do.
        QReference self{};
        self.ptObject = task;
        QReference* target = &self;
        QTask_TriggerQTaskEvent(hit->ptShooter, Human_GetHitByYouQTaskEvent(), &target);
    }
    e->vDamage += hit->fDamage;
    if (e->vDamage >= e->fThreshold) e->nDelay = 0;
    return nullptr;
}

// Objects not registered in a world cube take no explosion damage.
void* ExplodeObject_ExplosionHitHandler(QTask* task, void* context) {
    ExplodeObject* e = ExplodeObject_Get(task);
    if (e->isExploded || !ModelObj_Get(task)->tDynCubeObj.ptCube || e->fThreshold < 0.0f) return nullptr;
    const auto* info = static_cast<const ExplosionHitInfo*>(context);
    e->vDamage += GameFunctions_ResolveExplosionHit(info, task, RigidDynCubeObj_GetCenterPos(task), Radius(task));
    if (e->vDamage < e->fThreshold) return nullptr;
    const float ticks = e->fExplosionDelay * kTicksPerSecond;
    // Unlike a weapon hit, an explosion hit waits for the delay in ticks. A delay of 1.5 s gives
    // 45, a delay of 0 or less gives an immediate 0, and very large delays are capped at 2e9.
    e->nDelay = ticks > 0.0f ? (ticks < 2.0e9f ? static_cast<int32_t>(ticks) : 2000000000) : 0;
    return nullptr;
}

// The flag makes repeated registration a no-op. Level scripts can read isExploded as an 8-bit
// variable.
void* ExplodeObject_RegisterScriptSymbolsHandler(QTask* task) {
    ExplodeObject* e = ExplodeObject_Get(task);
    if (e->isSymbolsRegistered) return nullptr;
    e->isSymbolsRegistered = 1;
    Level_RegisterLevelScriptVariable(task, "isExploded", LEVEL_VARIABLE_INT8, &e->isExploded);
    return nullptr;
}

void* ExplodeObject_RemoveScriptSymbolsHandler(QTask* task) {
    ExplodeObject* e = ExplodeObject_Get(task);
    if (!e->isSymbolsRegistered) return nullptr;
    e->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(task, "isExploded", &e->isExploded);
    return nullptr;
}

// The position comes from the parameters only.
void* ExplodeObject_SetPositionHandler(QTask*, void*) { return nullptr; }

// An attached object saves where it is.
void* ExplodeObject_UpdateAttachmentHandler(QTask* task) {
    // The base update runs first, so the pose kept in the parameters is the one just computed for
    // the attachment.
    QTask_TriggerBaseHandlerNoContext(task, ExplodeObject_t.eType, Attach_GetUpdateAttachmentEvent());
    ExplodeObject* e = ExplodeObject_Get(task);
    PlacedModel_KeepPose(task, &e->vPosition, &e->mOrientation);
    return nullptr;
}

// After loading, the sector's interior registration is moved to the object's current center.
void* ExplodeObject_UpdateInternalDataAfterLoadHandler(QTask* task) {
    if (World* world = WorldOf(task))
        SectorObject_MoveInteriorDynCubeObj(world, task, RigidDynCubeObj_GetCenterPos(task));
    return nullptr;
}

void* ExplodeObject_WeaponCollisionEvaluateHandler(QTask* task, void* context) {
    return GameFunctions_WeaponCollisionEvaluateHandler(task, context);
}

// Reports the intact and destroyed models' lightmap slots to the enumeration. When the object has
// a level id, the names are keyed by that id, sub 0, with letter 1 for the intact model and letter
// 2 for the destroyed one.
void* ExplodeObject_EnumerateLightmapVirModelsHandler(QTask* task, void* context) {
    auto* caller = static_cast<LightmapEnumeration*>(context);
    // An object with a lightmap task of its own is enumerated by that task only.
    const QTask* own = QTask_GetFirstChildOfType(task, LightmapInfo_GetQTaskType());
    if (own && own != caller->ptLightmapTask) return nullptr;
    ExplodeObject* e = ExplodeObject_Get(task);
    LightmapEnumeration copy = *caller;
    // Without a level id, both models are named through the caller's own counters instead of the
    // local copy.
    const int32_t id = Level_GetLevelQTaskIDFromQTask(task);
    auto Name = [&](int32_t letter) -> LightmapEnumeration& {
        if (id < 0) return *caller;
        copy.nObject = id;
        copy.nSub = 0;
        copy.nLetter = letter;
        return copy;
    };
    LightmapEnumeration& intact = Name(1);
    LightmapInfo_AddLightmapVirModelToEnumeration(task, MTP_GetLODVirModelExists(e->zModel), e->apLightmap, &intact);
    ++intact.nSub;
    if (std::strncmp(e->zModel, e->zDestroyedModel, EXPLODEOBJECT_NAME_SIZE) != 0) {
        // Without an id the destroyed model takes the next sub number, so its
        // names never meet the intact model's.
        LightmapEnumeration& destroyed = Name(2);
        LightmapInfo_AddLightmapVirModelToEnumeration(task, MTP_GetLODVirModelExists(e->zDestroyedModel),
                                                      e->apDestroyedLightmap, &destroyed);
        // With caller nSub 4, the intact model uses 4 and the destroyed model uses 5, and the
        // caller is left at 6.
        if (id < 0) ++destroyed.nSub;
    } else {
        // When both names match, the destroyed model shares the intact lightmaps, so exploding
        // shows the same lighting.
        for (int32_t i = 0; i < 5; ++i) e->apDestroyedLightmap[i] = e->apLightmap[i];
    }
    RigidDynCubeObj* r = RigidDynCubeObj_Get(task);
    // After enumeration, the rigid object is left using the intact lightmaps.
    for (int32_t i = 0; i < 5; ++i) r->apLightmap[i] = e->apLightmap[i];
    return nullptr;
}

// The base handler restores the serialized fields first, and isExploded then chooses the model.
// The loaded exploded state is applied without spawning a new explosion.
void* ExplodeObject_DeSerializeHandler(QTask* task, void* context) {
    QTask_TriggerBaseHandler(task, ExplodeObject_t.eType, Serialize_GetDeSerializeQTaskEvent(), context);
    ExplodeObject* e = ExplodeObject_Get(task);
    if (e->isExploded)
        ExplodeObject_SetExploded(task);
    else
        UseModel(task, MTP_GetLODVirModelExists(e->zModel), e->apLightmap);
    return nullptr;
}

// The live explosion damage changes at once. fThreshold keeps its old value until internal data is
// next updated from fDamageScale.
void ExplodeObject_SetParameters(QTask* object, float threshold, float radius, float falloff, float damage,
                                 float delay, int32_t fragments, int32_t fireballs, const char* sound) {
    ExplodeObject* e = ExplodeObject_Get(object);
    e->fDamageScale = threshold;
    e->fRadius = radius;
    e->fFalloff = falloff;
    e->fExplosionDamageScale = e->fExplosionDamage = damage;
    e->fExplosionDelay = delay;
    e->nFragments = fragments;
    e->nFireballs = fireballs;
    CopyName(e->zSound, sound);
}

// Marks the object exploded even when the destroyed model cannot be found. In that case the intact
// model stays.
void ExplodeObject_SetExploded(QTask* object) {
    ExplodeObject* e = ExplodeObject_Get(object);
    if (LODVirModel* destroyed = MTP_GetLODVirModelExists(e->zDestroyedModel)) {
        UseModel(object, destroyed, e->apDestroyedLightmap);
        SendChildrenChangeModel(object);
    }
    e->isExploded = 1;
}

void ExplodeObject_Explode(QTask* object) {
    ExplodeObject_SetExploded(object);
    ExplodeObject* e = ExplodeObject_Get(object);
    // With no fireballs, the object only swaps models and spawns no explosion.
    if (e->nFireballs <= 0) return;
    Real64x3 at;
    // The explosion starts at the model's magic vertex 0, not at its origin.
    GameFunctions_GetMagicVertex(&at, object, 0);
    Explosion0_New(&at, 1, 0, e->fExplosionDamage, e->fRadius * kUnitsPerMetre, e->fFalloff * kUnitsPerMetre,
                   EXPLODEOBJECT_BURN_SIZE, e->nFragments, e->nFireballs, nullptr, EXPLOSION0_FRAGMENT_MODEL,
                   e->zSound, AIEVENT_EXPLOSION, EXPLODEOBJECT_AI_FLAGS, EXPLODEOBJECT_AI_RADIUS, nullptr, object, 0);
}

QTaskType ExplodeObject_GetQTaskType() { return ExplodeObject_t.eType; }
ParameterList* ExplodeObject_GetParameterList() { return ExplodeObject_t.ptParameterList; }
ParameterList* ExplodeObject_GetSerializeParameterList() { return ExplodeObject_t.ptSerializeList; }

// Both lists exist before the type, because the parameter-list handlers return them.
void ExplodeObject_Open() {
    ExplodeObjectModule& m = ExplodeObject_t;
    m.ptParameterList = NewParameterList();
    m.ptSerializeList = NewSerializeList();
    const QTaskType t = m.eType = QTask_NewQTaskType("ExplodeObject", sizeof(ExplodeObject),
                                                     SectorInteriorObject_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, ExplodeObject_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, ExplodeObject_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, ExplodeObject_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(),
                                  ExplodeObject_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  ExplodeObject_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetWeaponHitQTaskEvent(), ExplodeObject_WeaponHitHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetExplosionHitQTaskEvent(), ExplodeObject_ExplosionHitHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRegisterLevelScriptSymbolsEvent(),
                                           ExplodeObject_RegisterScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRemoveLevelScriptSymbolsEvent(),
                                           ExplodeObject_RemoveScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_SET_POSITION, ExplodeObject_SetPositionHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Attach_GetUpdateAttachmentEvent(), ExplodeObject_UpdateAttachmentHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetUpdateInternalDataAfterLoadEvent(),
                                           ExplodeObject_UpdateInternalDataAfterLoadHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetWeaponCollisionEvaluateQTaskEvent(),
                                  ExplodeObject_WeaponCollisionEvaluateHandler);
    QTask_LinkQTaskEventHandlerFn(t, LightmapInfo_GetEnumerateLightmapVirModelsEvent(),
                                  ExplodeObject_EnumerateLightmapVirModelsHandler);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetGetSerializeParameterList(),
                                  ExplodeObject_GetSerializeParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetDeSerializeQTaskEvent(), ExplodeObject_DeSerializeHandler);
    // Marks the type as saved, so the serialize list above is written with the level.
    Level_SetQTaskTypeSaved(t);
}

// Frees both lists and the type, then resets the module so that Open can run again.
void ExplodeObject_Close() {
    ExplodeObjectModule& m = ExplodeObject_t;
    ParameterList_Delete(m.ptSerializeList);
    ParameterList_Delete(m.ptParameterList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = ExplodeObjectModule{};
}
