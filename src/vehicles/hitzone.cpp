/*
 * Registers the HitZone task type, a RigidMagicObj whose parameter block holds a maximum damage
 * and a smoke damage level, and manages one smoke emitter per zone. Parameters arrive as they do
 * for other magic-object parts: a size query, parsing from two script arguments, or a rebuild from
 * tag items. The create handler then links the zone to the record's block and owner and clears its
 * damage and smoke. Most world events are linked to null or to handlers that report no hit.
 * HitZone_CreateSmoke makes the emitter once and afterwards only moves it, and HitZone_AddSmoke
 * sets its intensity from fDamage over fMaxDamage.
 */
#include "vehicles/hitzone.h"

#include "foundation/memory.h"
#include "world/gamefunctions.h"
#include "level/parameterenumlist.h"
#include "level/tagitem.h"
#include "models/magicobj.h"
#include "models/magicobjconfig.h"
#include "models/modelobj.h"
#include "presentation/qcube.h"
#include "vehicles/vehicle.h"
#include "script/symbol.h"
#include "weapons/smoke.h"
#include "world/dyncubeobj.h"
#include "world/worldquery.h"

namespace {

constexpr char kTypeConstant[] = "TASKTYPE_HITZONE";
constexpr char kMaxDamage[] = "HITZONE - Max damage";
constexpr char kSmokeLevel[] = "HITZONE - Smoke damage level";

// Stays undefined until HitZone_Open runs; HitZone_Close checks it before deleting the type and
// then resets it.
QTaskType HitZone_eQTaskType = QTASK_TYPE_UNDEFINED;

HitZone* AsZone(QTask* task) { return reinterpret_cast<HitZone*>(task); }

// The zone keeps no pose or registration of its own.
void* CreateHandler(QTask* task, void* context) {
    const auto* record = static_cast<const ModelObjCreateRecord*>(context);
    // Initialises the rigid part with the record's world. With a null record the world is null as
    // well.
    RigidDynCubeObj_Init(record ? record->ptWorld : nullptr, task, nullptr);
    HitZone* z = AsZone(task);
    // Without a record, both owner and parameters stay null, and HitZone_AddSmoke then treats the
    // zone as wholly damaged.
    z->tMagicObj.ptOwner = record ? record->ptOwner : nullptr;
    z->ptParameters = record ? static_cast<HitZoneParameters*>(record->pParameters) : nullptr;
    z->fDamage = 0.0f;
    z->ptSmoke = nullptr;
    return nullptr;
}

void* ParseParametersHandler(QTask*, void* context) {
    auto* request = static_cast<MagicObjParseRequest*>(context);
    auto* block = static_cast<HitZoneParameters*>(request->pParameters);
    // A missing reserved block leaves nothing to fill. Argument nFirstArg is the maximum damage
    // and the next argument is the smoke level.
    if (!block) return nullptr;
    block->fMaxDamage = static_cast<float>(Script_EvalArgFloat(request->ptArgs, request->nFirstArg));
    block->fSmokeDamageLevel = static_cast<float>(Script_EvalArgFloat(request->ptArgs, request->nFirstArg + 1));
    return nullptr;
}

void* ParameterSizeHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = static_cast<int32_t>(sizeof(HitZoneParameters));
    return nullptr;
}

// The zone reports no hit.
void* TraceHitZoneHandler(QTask*, void* context) {
    auto* request = static_cast<VehicleTraceHitZoneRequest*>(context);
    auto* trace = static_cast<TraceLinesRequest*>(request->ptTraceRequest);
    // Skips the request when there is no trace or no result array. Otherwise only the first result
    // is cleared: it gets no hit and no front or back material.
    if (!trace || !trace->ptResults) return nullptr;
    TraceLinesResult& r = trace->ptResults[0];
    r.isHit = 0;
    r.ptFrontMaterial = nullptr;
    r.ptBackMaterial = nullptr;
    return nullptr;
}

void* NeverCollides(QTask*, void* context) {
    // Linked to QTASK_EVENT_COLLISION_EVAL, so any collision check that asks about a zone gets no
    // hit back.
    static_cast<CollisionFilter*>(context)->isHit = 0;
    return nullptr;
}

void* UpdateTagItemsHandler(QTask*, void* context) {
    auto* request = static_cast<MagicObjUpdateTagItemsRequest*>(context);
    MagicObjConfig* config = request->ptConfig;
    // Frees the earlier block before replacing it, so repeated tag updates do not leave blocks
    // behind.
    if (config->pParameters) Mem_DeAlloc(config->pParameters);
    QTask* owner = request->ptTagItemOwner;
    auto* block = static_cast<HitZoneParameters*>(Mem_Alloc(sizeof(HitZoneParameters)));
    // The literals passed beside each tag are 5 and 0, each with the range 0 to 100.
    block->fMaxDamage = TagItem_FindReal32Value(owner, kMaxDamage, 1, 5.0f, 1, 0.0f, 100.0f);
    block->fSmokeDamageLevel = TagItem_FindReal32Value(owner, kSmokeLevel, 1, 0.0f, 1, 0.0f, 100.0f);
    config->pParameters = block;
    return nullptr;
}

}  // namespace

void HitZone_Open() {
    const QTaskType type = HitZone_eQTaskType =
        QTask_NewQTaskType("HitZone", sizeof(HitZone), RigidMagicObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, CreateHandler);
    // Run and delete do nothing. The weapon and explosion hit, closest-vertex, trace-lines, cube
    // remove and register, and both enter events are linked to null below.
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerFn(type, GameFunctions_GetWeaponHitQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(type, GameFunctions_GetExplosionHitQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(type, MagicObj_GetParseMagicObjParametersEvent(), ParseParametersHandler);
    QTask_LinkQTaskEventHandlerFn(type, MagicObj_GetGetMagicObjParameterSizeEvent(), ParameterSizeHandler);
    QTask_LinkQTaskEventHandlerFn(type, Vehicle_GetTraceHitZoneQTaskEvent(), TraceHitZoneHandler);
    QTask_LinkQTaskEventHandlerFn(type, QCube_GetGetClosestVertexQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_TRACE_LINES, nullptr);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_COLLISION_EVAL, NeverCollides);
    QTask_LinkQTaskEventHandlerFn(type, DynCubeObj_GetRemoveQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(type, DynCubeObj_GetRegisterQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(type, MagicObj_GetMagicObjEnterEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_ENTER, nullptr);
    QTask_LinkQTaskEventHandlerFn(type, MagicObjConfig_GetUpdateTagItemsQTaskEvent(), UpdateTagItemsHandler);
    Script_RegisterConst(kTypeConstant, type);
    ParameterEnumList_AddItem(MagicObjConfig_GetTaskTypeEnumList(), kTypeConstant);
}

void HitZone_Close() {
    Symbol* symbol = nullptr;
    if (Symbol_Find(kTypeConstant, &symbol)) Script_RemoveSymbol(kTypeConstant);
    if (HitZone_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(HitZone_eQTaskType);
    HitZone_eQTaskType = QTASK_TYPE_UNDEFINED;
}

QTaskType HitZone_GetQTaskType() { return HitZone_eQTaskType; }

void HitZone_CreateSmoke(QTask* zone, const Real64x3* position) {
    HitZone* z = AsZone(zone);
    // After the first call only the position changes; the emitter keeps its settings from
    // creation.
    if (z->ptSmoke) {
        Smoke_SetPos(z->ptSmoke, position);
        return;
    }
    // Grey rising smoke of the plain sprite (index 3 never damages), starting
    // unseen until the zone takes damage.
    const Real32x3 grey{2.0f, 2.0f, 2.0f};
    z->ptSmoke = Smoke_New(zone, position, 0.0f, 0.0f, 100, 0.0f, 0.3926991f, 1.0f, 2.0f, &grey, 2.0f, 1.0f, 0, 3,
                           1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 30.0);
}

void HitZone_AddSmoke(QTask* zone, const Real64x3* position) {
    HitZone* z = AsZone(zone);
    // Does nothing until HitZone_CreateSmoke has made the emitter.
    if (!z->ptSmoke) return;
    // A zone without a positive maximum counts as wholly damaged.
    const float max = z->ptParameters ? z->ptParameters->fMaxDamage : 0.0f;
    // The share is damage over maximum; for example, 2 of 5 gives 0.4. The negated test also turns
    // a NaN share into 0, and values above 1 are capped at 1.
    float share = max > 0.0f ? z->fDamage / max : 1.0f;
    if (!(share >= 0.0f)) share = 0.0f;
    if (share > 1.0f) share = 1.0f;
    Smoke_SetIntensity(z->ptSmoke, share);
    Smoke_SetPos(z->ptSmoke, position);
}
