/*
 * Adds the ExplodeMagicObj task type, a rigid magic object that adds up damage from weapon hits
 * and explosion hits. Once the damage reaches its maximum, the object swaps to a damaged model and
 * spawns an Explosion0 at its position, one time only. The numbers come from a parameter block
 * owned by the magic-object configuration. Tag items fill that block, or script arguments parse
 * into it, and each instance keeps a pointer to the block. Open registers the handlers, a script
 * constant and a configuration enum entry, and Close removes them.
 */
#include "objects/explodemagicobj.h"

#include <algorithm>
#include <cstring>

#include "ai/humanai.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/tasklist.h"
#include "world/gamefunctions.h"
#include "level/parameterenumlist.h"
#include "level/tagitem.h"
#include "models/magicobj.h"
#include "models/magicobjconfig.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "script/symbol.h"
#include "weapons/explosion0.h"
#include "world/world.h"

namespace {

constexpr char kTypeConstant[] = "TASKTYPE_EXPLODEMAGICOBJ";
constexpr float kUnitsPerMetre = 4096.0f;
constexpr float kBurnSize = 6144.0f;
constexpr int32_t kAIFlags = 0x402;
constexpr float kAIRadius = 307200.0f;
constexpr int32_t kWarnedNames = 64;

// Used when the create record carries no parameter block. In field order: damaged model, max
// damage 3, radius 5 m, falloff 5 m, damage 3, delay 0, 5 fragments, 6 fireballs, sound.
constexpr ExplodeMagicObjParameters kDefaults = {"603_03_1", 3.0f, 5.0f, 5.0f, 3.0f, 0.0f, 5, 6, "explosion0"};

struct ExplodeMagicObjModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    // Damaged models found missing, each warned about once.
    char azWarned[kWarnedNames][EXPLODEMAGICOBJ_NAME_SIZE] = {};
    int32_t nWarned = 0;
};
ExplodeMagicObjModule ExplodeMagicObj_t;

void* Base(QTask* task, QTaskEvent event, void* context) {
    return QTask_TriggerBaseHandler(task, ExplodeMagicObj_t.eType, event, context);
}

// Model radius scaled by the largest scale axis. For example, a model radius of 2 with scale (1,
// 3, 2) gives 6. With no model, a radius of 1 is used, which gives 3 here.
float Radius(QTask* task) {
    const ModelObj* o = ModelObj_Get(task);
    const float model = o->ptLODVirModel ? Mesh3D_GetLODVirModelRadius(o->ptLODVirModel) : 1.0f;
    return model * std::max(std::max(o->vScale.x, o->vScale.y), o->vScale.z);
}

// Zero-fills the whole field and copies at most 15 characters, so the result is always terminated.
// A null name leaves the field empty.
void CopyName(char* out, const char* name) {
    std::memset(out, 0, EXPLODEMAGICOBJ_NAME_SIZE);
    if (name) std::memcpy(out, name, strnlen(name, EXPLODEMAGICOBJ_NAME_SIZE - 1));
}

// A missing damaged model is reported once per name; the part explodes with
// the model it has.
void WarnMissing(const char* name) {
    ExplodeMagicObjModule& m = ExplodeMagicObj_t;
    // A name already in the table returns without a second warning.
    for (int32_t i = 0; i < m.nWarned; ++i)
        if (std::strncmp(m.azWarned[i], name, EXPLODEMAGICOBJ_NAME_SIZE) == 0) return;
    // Once the table holds 64 names, further names are no longer recorded, and each of them warns
    // every time.
    if (m.nWarned < kWarnedNames) CopyName(m.azWarned[m.nWarned++], name);
    LDebug_Warning("VirModel \"%.*s\" not available", EXPLODEMAGICOBJ_NAME_SIZE, name);
}

}  // namespace

// The base type is created first. The object then joins the explosion list, so explosions can
// reach it.
void* ExplodeMagicObj_CreateHandler(QTask* task, void* context) {
    Base(task, QTASK_EVENT_CREATE, context);
    if (QTaskList* list = GameFunctions_GetExplosionQTaskList()) QTaskList_Register(list, task);
    const auto* record = static_cast<const ModelObjCreateRecord*>(context);
    // The block pointer is stored, not copied. Every instance of the same configuration reads the
    // same block, while the limits are copied into the instance.
    const auto* block =
        record && record->pParameters ? static_cast<const ExplodeMagicObjParameters*>(record->pParameters) : &kDefaults;
    ExplodeMagicObj* p = ExplodeMagicObj_Get(task);
    p->ptParameters = block;
    p->fDamage = 0.0f;
    p->isExploded = 0;
    p->fMaxDamage = block->fMaxDamage;
    p->fExplosionDamage = block->fDamage;
    return nullptr;
}

// Damage is checked only during a run. If hits push fDamage to 4 against a max of 3, the explosion
// happens on the next run, not inside the hit handler.
void* ExplodeMagicObj_RunHandler(QTask* task) {
    ExplodeMagicObj* p = ExplodeMagicObj_Get(task);
    if (p->isExploded || p->fDamage < p->fMaxDamage) return nullptr;
    const ExplodeMagicObjParameters* b = p->ptParameters;
    if (LODVirModel* damaged = MTP_GetLODVirModelExists(b->zDamagedModel)) {
        RigidDynCubeObj_SetLODVirModel(task, damaged);
        QTask_TriggerQTaskEventChildrenNoContext(task, Mesh3D_GetChangeModelQTaskEventNoContext());
    } else {
        WarnMissing(b->zDamagedModel);
    }
    // Unlike a placed explodable, the part explodes even without fireballs.
    const Real64x3 at = ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition;
    // Radius and falloff are in metres, and kUnitsPerMetre turns them into world units: 5 m
    // becomes 20480.
    Explosion0_New(&at, 1, 0, p->fExplosionDamage, b->fRadius * kUnitsPerMetre, b->fFalloff * kUnitsPerMetre,
                   kBurnSize, b->nFragments, b->nFireballs, nullptr, EXPLOSION0_FRAGMENT_MODEL, b->zSound,
                   AIEVENT_EXPLOSION, kAIFlags, kAIRadius, nullptr, nullptr, 0);
    // Set after spawning, so a later run returns at the first check and the part never explodes
    // twice.
    p->isExploded = 1;
    return nullptr;
}

void* ExplodeMagicObj_DeleteHandler(QTask* task) {
    if (QTaskList* list = GameFunctions_GetExplosionQTaskList()) QTaskList_RemoveSafe(list, task);
    QTask_TriggerBaseHandlerNoContext(task, ExplodeMagicObj_t.eType, QTASK_EVENT_DELETE);
    return nullptr;
}

// Nine arguments of the type's definition call.
void* ExplodeMagicObj_ParseMagicObjParametersHandler(QTask*, void* context) {
    // The arguments are read from nFirstArg on, in order: damaged model, sound, max damage,
    // fireballs, fragments, delay, falloff, damage, radius.
    auto* request = static_cast<MagicObjParseRequest*>(context);
    auto* b = static_cast<ExplodeMagicObjParameters*>(request->pParameters);
    // Without a block to fill, the arguments are not read.
    if (!b) return nullptr;
    ScriptArgs* args = request->ptArgs;
    const int32_t i = request->nFirstArg;
    char text[EXPLODEMAGICOBJ_NAME_SIZE];
    CopyName(b->zDamagedModel, Script_EvalArgString(args, i, text, sizeof text));
    CopyName(b->zSound, Script_EvalArgString(args, i + 1, text, sizeof text));
    b->fMaxDamage = static_cast<float>(Script_EvalArgFloat(args, i + 2));
    b->nFireballs = Script_EvalArgInt(args, i + 3);
    b->nFragments = Script_EvalArgInt(args, i + 4);
    b->fDelay = static_cast<float>(Script_EvalArgFloat(args, i + 5));
    b->fFalloff = static_cast<float>(Script_EvalArgFloat(args, i + 6));
    b->fDamage = static_cast<float>(Script_EvalArgFloat(args, i + 7));
    b->fRadius = static_cast<float>(Script_EvalArgFloat(args, i + 8));
    return nullptr;
}

// Reports the block's byte size, which the header's static_assert keeps equal to
// sizeof(ExplodeMagicObjParameters).
void* ExplodeMagicObj_GetMagicObjParameterSizeHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = EXPLODEMAGICOBJ_PARAMETER_SIZE;
    return nullptr;
}

void* ExplodeMagicObj_WeaponHitHandler(QTask* task, void* context) {
    // Damage is added even after the explosion. Only the run handler's isExploded check keeps it
    // from exploding again.
    ExplodeMagicObj_Get(task)->fDamage += static_cast<const WeaponHitInfo*>(context)->fDamage;
    return nullptr;
}

void* ExplodeMagicObj_ExplosionHitHandler(QTask* task, void* context) {
    ExplodeMagicObj* p = ExplodeMagicObj_Get(task);
    // An exploded part no longer takes explosion damage.
    if (p->isExploded) return nullptr;
    const auto* info = static_cast<const ExplosionHitInfo*>(context);
    p->fDamage += GameFunctions_ResolveExplosionHit(info, task, &ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition,
                                                    Radius(task));
    return nullptr;
}

void* ExplodeMagicObj_UpdateTagItemsHandler(QTask*, void* context) {
    auto* request = static_cast<MagicObjUpdateTagItemsRequest*>(context);
    MagicObjConfig* config = request->ptConfig;
    // The configuration owns its block. Any previous block is freed before a new one replaces it.
    if (config->pParameters) Mem_DeAlloc(config->pParameters);
    QTask* owner = request->ptTagItemOwner;
    // Each value comes from the owner's tag items and falls back to kDefaults. Real values are
    // kept within 0..1000, and fragment and fireball counts within 0..10.
    auto* b = static_cast<ExplodeMagicObjParameters*>(Mem_Alloc(sizeof(ExplodeMagicObjParameters)));
    const ExplodeMagicObjParameters& d = kDefaults;
    CopyName(b->zDamagedModel,
             TagItem_FindString16Value(owner, "EXPLODEMAGICOBJ - Damaged model", 1, d.zDamagedModel));
    b->fMaxDamage = TagItem_FindReal32Value(owner, "EXPLODEMAGICOBJ - Max damage before destruction", 1,
                                            d.fMaxDamage, 1, 0.0f, 1000.0f);
    b->fRadius = TagItem_FindReal32Value(owner, "EXPLODEMAGICOBJ - Explosion radius", 1, d.fRadius, 1, 0.0f, 1000.0f);
    b->fFalloff = TagItem_FindReal32Value(owner, "EXPLODEMAGICOBJ - Explosion falloff radius", 1, d.fFalloff, 1, 0.0f,
                                          1000.0f);
    b->fDamage = TagItem_FindReal32Value(owner, "EXPLODEMAGICOBJ - Explosion damage", 1, d.fDamage, 1, 0.0f, 1000.0f);
    b->fDelay = TagItem_FindReal32Value(owner, "EXPLODEMAGICOBJ - Delay", 1, d.fDelay, 1, 0.0f, 1000.0f);
    b->nFragments = TagItem_FindInt32Value(owner, "EXPLODEMAGICOBJ - Fragments", 1, d.nFragments, 1, 0, 10);
    b->nFireballs = TagItem_FindInt32Value(owner, "EXPLODEMAGICOBJ - Fireballs", 1, d.nFireballs, 1, 0, 10);
    CopyName(b->zSound, TagItem_FindString16Value(owner, "EXPLODEMAGICOBJ - Sound", 1, d.zSound));
    config->pParameters = b;
    return nullptr;
}

QTaskType ExplodeMagicObj_GetQTaskType() { return ExplodeMagicObj_t.eType; }

// The type derives from RigidMagicObj, so events without a handler here fall through to it.
void ExplodeMagicObj_Open() {
    const QTaskType t = ExplodeMagicObj_t.eType =
        QTask_NewQTaskType("ExplodeMagicObj", sizeof(ExplodeMagicObj), RigidMagicObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, ExplodeMagicObj_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, ExplodeMagicObj_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, ExplodeMagicObj_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, MagicObj_GetParseMagicObjParametersEvent(),
                                  ExplodeMagicObj_ParseMagicObjParametersHandler);
    QTask_LinkQTaskEventHandlerFn(t, MagicObj_GetGetMagicObjParameterSizeEvent(),
                                  ExplodeMagicObj_GetMagicObjParameterSizeHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetWeaponHitQTaskEvent(), ExplodeMagicObj_WeaponHitHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetExplosionHitQTaskEvent(), ExplodeMagicObj_ExplosionHitHandler);
    QTask_LinkQTaskEventHandlerFn(t, MagicObjConfig_GetUpdateTagItemsQTaskEvent(),
                                  ExplodeMagicObj_UpdateTagItemsHandler);
    // The constant and the enum entry let scripts and magic-object configurations pick this type
    // by name.
    Script_RegisterConst(kTypeConstant, t);
    ParameterEnumList_AddItem(MagicObjConfig_GetTaskTypeEnumList(), kTypeConstant);
}

// The script symbol is removed only when it is found. The module reset also clears the table of
// warned names.
void ExplodeMagicObj_Close() {
    ExplodeMagicObjModule& m = ExplodeMagicObj_t;
    Symbol* symbol = nullptr;
    if (Symbol_Find(kTypeConstant, &symbol)) Script_RemoveSymbol(kTypeConstant);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = ExplodeMagicObjModule{};
}
