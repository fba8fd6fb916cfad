/*
 * Defines the breakable glass pane type, derived from the rigid magic object when that type exists
 * and from the base type otherwise. A pane registers in the explosion list and with the glass
 * container, which gives it its key. Weapon, explosion and physics hits only set isBroken; the
 * container's GlassRun event later takes a broken pane out of the explosion list and the world and
 * sets isRemoved. Glass_SetBroken and the network update reach the same flags, Glass_IsBroken
 * reports isRemoved, and CallParent forwards events to the parent type's handlers.
 */
#include "objects/glass.h"

#include <cstring>

#include "ai/aidetection.h"
#include "foundation/random.h"
#include "foundation/tasklist.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "level/parameterenumlist.h"
#include "models/magicobj.h"
#include "models/magicobjconfig.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/mtpmodel.h"
#include "level/netgame.h"
#include "objects/networkgameitemrecord.h"
#include "objects/glassshatter.h"
#include "physics/physicsobj.h"
#include "script/script.h"
#include "script/symbol.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// Script constant naming the type; Open also adds it to the magic object config enum list, and
// Close removes it.
constexpr char kTypeConstant[] = "TASKTYPE_GLASS";

struct GlassModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
};
GlassModule Glass_t;

QTaskType ParentType() { return RigidMagicObj_GetQTaskType(); }

// The magic-object type's own handler for the event, as a pane inherits it.
void* CallParent(QTask* task, QTaskEvent event, void* context) {
    // Calls nothing and returns null when the event is undefined, the parent type is not
    // registered, or the parent has no handler with context.
    if (event == QTASK_EVENT_NULL || ParentType() == QTASK_TYPE_UNDEFINED) return nullptr;
    const QTaskHandler h = QTask_GetHandler(event, ParentType());
    if (!h.pfContext) return nullptr;
    return h.pfContext(task, context);
}
void* CallParentNoContext(QTask* task, QTaskEvent event) {
    if (ParentType() == QTASK_TYPE_UNDEFINED) return nullptr;
    const QTaskHandler h = QTask_GetHandler(event, ParentType());
    return h.pfNoContext ? h.pfNoContext(task) : nullptr;
}

const ModelObj* ModelOf(QTask* task) { return ModelObj_Get(task); }

// The first LOD level's mesh header, or null when the model, its levels, the first level or its
// mesh is missing.
const MeshHeader* FirstLevel(const LODVirModel* model) {
    if (!model || model->nLevels <= 0 || !model->aptLevel[0] || !model->aptLevel[0]->ptModel) return nullptr;
    return &model->aptLevel[0]->ptModel->tHeader;
}

// Only sets the flag: removal waits for the next GlassRun, and no shards start here.
void Break(QTask* task) { Glass_Get(task)->isBroken = 1; }

void LeaveExplosionList(QTask* task) {
    if (QTaskList* list = GameFunctions_GetExplosionQTaskList()) QTaskList_RemoveSafe(list, task);
}

// Shatters the whole model outward from centre over range at speed, using the pane's current
// orientation and position.
void StartExplosionShatter(QTask* task, const Real64x3& centre, float range, float speed) {
    const ModelObj* o = ModelOf(task);
    GlassShatter_NewExplosion(o->ptLODVirModel, &o->mOrientation, &o->tDynCubeObj.tQObj.vPosition, &centre, range,
                              speed);
}

}  // namespace

// Runs the parent create first, then joins the explosion list and starts unbroken with a random
// threshold.
void* Glass_CreateHandler(QTask* task, void* context) {
    CallParent(task, QTASK_EVENT_CREATE, context);
    if (QTaskList* list = GameFunctions_GetExplosionQTaskList()) QTaskList_RegisterSafe(list, task);
    Glass* g = Glass_Get(task);
    g->fDamage = 0.0f;
    // Threshold = base + base × random; a random value of 0.5 gives 0.75 + 0.375 = 1.125.
    g->fThreshold = GLASS_THRESHOLD_BASE + GLASS_THRESHOLD_BASE * Random_GetRandomNumberReal32(GameState_GetRandomState());
    g->isRemoved = 0;
    g->isBroken = 0;
    g->nGameItemID = 0;
    g->zKey[0] = '\0';
    // Only multiplayer panes get a game item; elsewhere nGameItemID stays 0, which Delete reads as
    // none.
    if (GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER)
        g->nGameItemID = NetGame_RegisterGameItem(task, NETWORKGAMEITEM_SIZE_GLASS, 0);
    // The container returns a shared buffer that its next registration overwrites, so the key is
    // copied. A null key becomes empty, and a long one is cut and terminated.
    const char* key = GlassContainer_RegisterGlass(task);
    std::strncpy(g->zKey, key ? key : "", GLASSKEY_SIZE - 1);
    g->zKey[GLASSKEY_SIZE - 1] = '\0';
    return nullptr;
}

// Handler of the container's GlassRun. It acts once per break, since isRemoved blocks repeats and,
// after creation, only Glass_SetBroken with state 0 clears it.
void* Glass_GlassRunHandler(QTask* task) {
    Glass* g = Glass_Get(task);
    if (!g->isBroken || g->isRemoved) return nullptr;
    LeaveExplosionList(task);
    if (World* world = ModelOf(task)->ptWorld) World_RemoveDynCubeObj(world, task);
    g->isRemoved = 1;
    return nullptr;
}

// Leaves the container and the explosion list and frees the game item before the parent's delete.
void* Glass_DeleteHandler(QTask* task) {
    Glass* g = Glass_Get(task);
    GlassContainer_RemoveGlass(task, g->zKey);
    LeaveExplosionList(task);
    if (g->nGameItemID) NetGame_RemoveGameItem(static_cast<uint16_t>(g->nGameItemID));
    g->nGameItemID = 0;
    // The magic object's own clean-up takes it out of the world.
    CallParentNoContext(task, QTASK_EVENT_DELETE);
    return nullptr;
}

// A removed pane ignores the enter event instead of passing it to the parent.
void* Glass_MagicObjEnterHandler(QTask* task, void*) {
    if (Glass_Get(task)->isRemoved) return nullptr;
    return CallParent(task, MagicObj_GetMagicObjEnterEvent(), nullptr);
}

// Panes read no magic object parameters.
void* Glass_ParseMagicObjParametersHandler(QTask*, void*) { return nullptr; }

void* Glass_GetMagicObjParameterSizeHandler(QTask*, void* context) {
    if (context) *static_cast<int32_t*>(context) = 4;
    return nullptr;
}

// Damage accumulates on every hit, even after breaking, and the pane breaks on the first hit that
// brings the total to the threshold. Example: with threshold 1.125, hits of 0.5, 0.5 and 0.25 give
// totals of 0.5, 1.0 and then 1.25, which breaks it.
void* Glass_WeaponHitHandler(QTask* task, void* context) {
    const auto* hit = static_cast<const WeaponHitInfo*>(context);
    if (!hit) return nullptr;
    Glass* g = Glass_Get(task);
    g->fDamage += hit->fDamage;
    if (g->fDamage < g->fThreshold || g->isBroken) return nullptr;
    Break(task);
    // Without hit->ptHit the pane still breaks but shows no impact shards.
    if (!hit->ptHit) return nullptr;
    const ModelObj* o = ModelOf(task);
    // The shot line is scaled by GLASS_SHOT_SCALE before it drives the impact shards.
    const Real32x3 shot{hit->vLine.x * GLASS_SHOT_SCALE, hit->vLine.y * GLASS_SHOT_SCALE,
                        hit->vLine.z * GLASS_SHOT_SCALE};
    GlassShatter_NewLocalImpact(o->ptLODVirModel, &shot, &o->tDynCubeObj.tQObj.vPosition, &o->mOrientation,
                                hit->ptHit);
    return nullptr;
}

// Aims the explosion at the world centre of the mesh's bounding sphere: the local centre turned by
// the orientation, plus the position.
void* Glass_ExplosionHitHandler(QTask* task, void* context) {
    const auto* info = static_cast<const ExplosionHitInfo*>(context);
    const ModelObj* o = ModelOf(task);
    const MeshHeader* mesh = FirstLevel(o->ptLODVirModel);
    if (!info || !info->pvCentre || !mesh) return nullptr;
    const Real32x3 centre{mesh->vSphereCentre[0], mesh->vSphereCentre[1], mesh->vSphereCentre[2]};
    Real32x3 turned{};
    Real32x9_MulReal32x3(&turned, &o->mOrientation, &centre);
    const Real64x3& at = o->tDynCubeObj.tQObj.vPosition;
    const Real64x3 target{at.x + turned.x, at.y + turned.y, at.z + turned.z};
    // Unlike weapon hits, any nonzero explosion damage breaks an intact pane whatever its
    // threshold; shards spread over the blast radius plus its falloff range.
    const float damage = GameFunctions_ResolveExplosionHit(info, task, &target, mesh->vSphereRadius);
    Glass* g = Glass_Get(task);
    g->fDamage += damage;
    if (damage == 0.0f || g->isBroken) return nullptr;
    Break(task);
    StartExplosionShatter(task, *info->pvCentre, info->fRadius + info->fFalloffRange, GLASS_EXPLOSION_SPEED);
    return nullptr;
}

// Always answers 1 when there is a request, then breaks an intact pane outright by setting its
// damage to the threshold. Shards start from the object's position when the object is given.
void* Glass_PhysicsObjHitHandler(QTask* task, void* context) {
    auto* request = static_cast<PhysicsObjHitRequest*>(context);
    if (!request) return nullptr;
    // The object flies on through the pane, broken or not.
    request->nAnswer = 1;
    Glass* g = Glass_Get(task);
    if (g->isBroken) return nullptr;
    g->fDamage = g->fThreshold;
    Break(task);
    if (request->ptPhysicsObj)
        StartExplosionShatter(task, QObj_Get(request->ptPhysicsObj)->vPosition, GLASS_PHYSICS_RANGE,
                              GLASS_PHYSICS_SPEED);
    return nullptr;
}

// Soldiers and cameras see through glass.
void* Glass_AIDetectionLineOfSightHandler(QTask*, void* context) {
    if (context) static_cast<AIDetectionLineOfSightFilter*>(context)->isBlocking = 0;
    return nullptr;
}

// The record is the shared header followed by one byte: 1 when broken, 0 otherwise.
void* Glass_GetGameItemDataHandler(QTask* task, void* context) {
    const Glass* g = Glass_Get(task);
    auto* record = static_cast<uint8_t*>(context);
    NetworkGameItem_WriteRecordHeader(record, static_cast<uint16_t>(g->nGameItemID), NETWORKGAMEITEM_SIZE_GLASS,
                                      NETWORKGAMEITEM_KIND_GLASS);
    record[NETWORKGAMEITEM_RECORD_HEADER] = g->isBroken;
    return nullptr;
}

// A set flag breaks the pane without shards; a clear one never mends it.
void* Glass_GameItemUpdateHandler(QTask* task, void* context) {
    // Ignores records whose kind, read at byte 4, is not glass.
    const auto* record = static_cast<const uint8_t*>(context);
    if (NetworkGameItem_GetU16(record + 4) != NETWORKGAMEITEM_KIND_GLASS) return nullptr;
    if (record[NETWORKGAMEITEM_RECORD_HEADER]) Break(task);
    return nullptr;
}

// Reports isRemoved, so a pane broken this tick but not yet through GlassRun still answers 0; the
// container saves this value.
int32_t Glass_IsBroken(QTask* pane) { return pane && Glass_Get(pane)->isRemoved ? 1 : 0; }

// A set state only marks the pane. A clear state restores a removed pane to the explosion list and
// the world, using the game state's world when the pane has none, before clearing both flags.
void Glass_SetBroken(QTask* pane, int32_t state) {
    if (!pane) return;
    Glass* g = Glass_Get(pane);
    if (state) {
        g->isBroken = 1;
        return;
    }
    if (g->isRemoved) {
        if (QTaskList* list = GameFunctions_GetExplosionQTaskList()) QTaskList_RegisterSafe(list, pane);
        const ModelObj* o = ModelOf(pane);
        if (World* world = o->ptWorld ? o->ptWorld : GameState_GetWorld())
            World_RegisterDynCubeObjFirstTimeRadius(world, pane, &o->tDynCubeObj.tQObj.vPosition,
                                                    Mesh3D_GetLODVirModelRadius(o->ptLODVirModel),
                                                    g->tMagic.tRigid.nTreeCategory);
        g->isRemoved = 0;
    }
    g->isBroken = 0;
}

const char* Glass_GetGlassContainerID(QTask* pane) { return pane ? Glass_Get(pane)->zKey : ""; }

QTaskType Glass_GetQTaskType() { return Glass_t.eType; }

void Glass_Open() {
    GlassModule& m = Glass_t;
    // Falls back to the base type when the rigid magic object type is not registered; CallParent
    // then forwards nothing.
    const QTaskType parent = ParentType() != QTASK_TYPE_UNDEFINED ? ParentType() : QTask_GetBaseQTaskType();
    const QTaskType t = m.eType = QTask_NewQTaskType("Glass", sizeof(Glass), parent, 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Glass_CreateHandler);
    // Gives no run handler of its own. Removal runs on GlassRun, which is linked only when the
    // container module has created that event.
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, nullptr);
    if (GlassContainer_GetGlassRunQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerNoContextFn(t, GlassContainer_GetGlassRunQTaskEvent(), Glass_GlassRunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Glass_DeleteHandler);
    // Links only events that their modules have created; undefined ones are skipped.
    auto link = [t](QTaskEvent event, QTaskEventFn fn) {
        if (event != QTASK_EVENT_NULL) QTask_LinkQTaskEventHandlerFn(t, event, fn);
    };
    link(MagicObj_GetMagicObjEnterEvent(), Glass_MagicObjEnterHandler);
    link(MagicObj_GetParseMagicObjParametersEvent(), Glass_ParseMagicObjParametersHandler);
    link(MagicObj_GetGetMagicObjParameterSizeEvent(), Glass_GetMagicObjParameterSizeHandler);
    link(GameFunctions_GetWeaponHitQTaskEvent(), Glass_WeaponHitHandler);
    link(GameFunctions_GetExplosionHitQTaskEvent(), Glass_ExplosionHitHandler);
    link(PhysicsObj_GetHitQTaskEvent(), Glass_PhysicsObjHitHandler);
    link(AIDetection_GetLineOfSightQTaskEvent(), Glass_AIDetectionLineOfSightHandler);
    link(NetGame_GetGameItemDataQTaskEvent(), Glass_GetGameItemDataHandler);
    link(NetGame_GetGameItemUpdateQTaskEvent(), Glass_GameItemUpdateHandler);
    Script_RegisterConst(kTypeConstant, t);
    // Attach points become panes only where the model modules run.
    if (ParentType() != QTASK_TYPE_UNDEFINED) ParameterEnumList_AddItem(MagicObjConfig_GetTaskTypeEnumList(), kTypeConstant);
}

// Removes the script constant only when it is found, then deletes the type and resets the module.
void Glass_Close() {
    GlassModule& m = Glass_t;
    Symbol* symbol = nullptr;
    if (Symbol_Find(kTypeConstant, &symbol)) Script_RemoveSymbol(kTypeConstant);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = GlassModule{};
}
