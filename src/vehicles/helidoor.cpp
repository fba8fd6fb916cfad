/*
 * Defines the helicopter door task type, which derives from the rigid magic object type and is
 * registered by HeliDoor_Open, before any door is created, and undone by HeliDoor_Close. A door's
 * parameter block comes from script arguments or from tag items, with speed and distance converted
 * to internal units. Each run tick moves the door's offset toward its open distance or back to 0,
 * depending on its open flag. Weapon hits and line-of-sight queries go to the owning vehicle.
 */
#include "vehicles/helidoor.h"

#include "ai/aidetection.h"
#include "foundation/memory.h"
#include "world/gamefunctions.h"
#include "level/parameterenumlist.h"
#include "level/tagitem.h"
#include "models/magicobj.h"
#include "models/magicobjconfig.h"
#include "models/modelobj.h"
#include "vehicles/vehicle.h"
#include "script/symbol.h"
#include "world/dyncubeobj.h"
#include "world/world.h"

namespace {

constexpr char kTypeConstant[] = "TASKTYPE_HELIDOOR";
constexpr const char* kAxisNames[] = {"HELIDOOR_AXIS_X", "HELIDOOR_AXIS_Y", "HELIDOOR_AXIS_Z"};
constexpr char kAxisTag[] = "HELIDOOR - Movement axis";
constexpr char kSpeedTag[] = "HELIDOOR - Movement speed (m/s)";
constexpr char kDistanceTag[] = "HELIDOOR - Movement distance (m)";

struct HeliDoorModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    bool isEnumList = false;
};
HeliDoorModule HeliDoor_t;
ParameterEnumList HeliDoor_tAxisEnumList{};

// Toward the goal by the step, stopping on it.
float Approach(float value, float goal, float step) {
    // Moves by at most one step and lands exactly on the goal instead of overshooting it. For
    // example, value 0, goal 10 and step 4 give 4, then 8, then 10. When value already equals
    // goal, the second branch returns goal.
    if (value < goal) return value + step > goal ? goal : value + step;
    return value - step < goal ? goal : value - step;
}

void Fill(HeliDoorParameters* block, int32_t axis, float metresPerSecond, float metres) {
    block->eAxis = axis;
    // Speed becomes units per tick and distance becomes units. With the tag defaults, 0.6 m/s
    // gives 0.6 * 4096 / 30 = 81.92 units per tick, and 2.65 m gives 10854.4 units.
    block->fSpeed = metresPerSecond * 4096.0f / 30.0f;
    block->fDistance = metres * 4096.0f;
}

}  // namespace

QTaskType HeliDoor_GetQTaskType() { return HeliDoor_t.eQTaskType; }
ParameterEnumList* HeliDoor_GetAxisEnumList() { return &HeliDoor_tAxisEnumList; }

// RunHandler tests the stored byte for nonzero, so only the low 8 bits of the value decide open or
// closed.
void HeliDoor_SetOpen(QTask* door, int32_t value) { HeliDoor_Get(door)->isOpen = static_cast<uint8_t>(value); }

void* HeliDoor_CreateHandler(QTask* door, void* context) {
    // The base create handler runs first, so the rigid magic object part is set up before the
    // door's own fields.
    QTask_TriggerBaseHandler(door, HeliDoor_t.eQTaskType, QTASK_EVENT_CREATE, context);
    const auto* record = static_cast<const ModelObjCreateRecord*>(context);
    HeliDoor* d = HeliDoor_Get(door);
    // Without a create record the door has no parameters, and RunHandler then leaves it unmoved.
    d->ptParameters = record ? static_cast<HeliDoorParameters*>(record->pParameters) : nullptr;
    d->isOpen = 0;
    d->fOffset = 0.0f;
    return nullptr;
}

void* HeliDoor_RunHandler(QTask* door) {
    HeliDoor* d = HeliDoor_Get(door);
    const HeliDoorParameters* p = d->ptParameters;
    if (!p) return nullptr;
    // With the default parameters, a fully open door that is closed again needs about 133 ticks
    // (10854.4 / 81.92) to reach 0.
    const float goal = d->isOpen ? p->fDistance : 0.0f;
    if (d->fOffset != goal) d->fOffset = Approach(d->fOffset, goal, p->fSpeed);
    return nullptr;
}

void* HeliDoor_DeleteHandler(QTask* door) {
    // A door that was never placed in a world has no dynamic cube entry to remove.
    if (World* world = ModelObj_Get(door)->ptWorld) World_RemoveDynCubeObj(world, door);
    return nullptr;
}

void* HeliDoor_WeaponHitHandler(QTask* door, void* context) {
    // The door takes no damage itself, so the hit goes to its owner vehicle.
    Vehicle_PassToOwner(RigidMagicObj_Get(door)->ptOwner, GameFunctions_GetWeaponHitQTaskEvent(), context);
    return nullptr;
}

void* HeliDoor_ParseMagicObjParametersHandler(QTask*, void* context) {
    auto* request = static_cast<MagicObjParseRequest*>(context);
    auto* block = static_cast<HeliDoorParameters*>(request->pParameters);
    if (!block) return nullptr;
    // Three arguments are read in a row from nFirstArg: the axis, the speed in m/s and the
    // distance in m.
    const int32_t i = request->nFirstArg;
    Fill(block, Script_EvalArgInt(request->ptArgs, i),
         static_cast<float>(Script_EvalArgFloat(request->ptArgs, i + 1)),
         static_cast<float>(Script_EvalArgFloat(request->ptArgs, i + 2)));
    return nullptr;
}

void* HeliDoor_GetMagicObjParameterSizeHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = static_cast<int32_t>(sizeof(HeliDoorParameters));
    return nullptr;
}

void* HeliDoor_AILineOfSightHandler(QTask* door, void* context) {
    Vehicle_PartLineOfSight(door, RigidMagicObj_Get(door)->ptOwner, context);
    return nullptr;
}

void* HeliDoor_UpdateTagItemsHandler(QTask*, void* context) {
    auto* request = static_cast<MagicObjUpdateTagItemsRequest*>(context);
    MagicObjConfig* config = request->ptConfig;
    // Any earlier block is freed before it is replaced, so repeated tag updates do not leak.
    if (config->pParameters) Mem_DeAlloc(config->pParameters);
    QTask* owner = request->ptTagItemOwner;
    auto* block = static_cast<HeliDoorParameters*>(Mem_Alloc(sizeof(HeliDoorParameters)));
    // When the tags are absent, the defaults are axis X, 0.6 m/s and 2.65 m. Speed and distance
    // are limited to 0 to 100.
    Fill(block, TagItem_FindInt32EnumListValue(owner, kAxisTag, 1, HELIDOOR_AXIS_X, &HeliDoor_tAxisEnumList),
         TagItem_FindReal32Value(owner, kSpeedTag, 1, 0.6f, 1, 0.0f, 100.0f),
         TagItem_FindReal32Value(owner, kDistanceTag, 1, 2.65f, 1, 0.0f, 100.0f));
    config->pParameters = block;
    return nullptr;
}

void HeliDoor_Open() {
    HeliDoorModule& m = HeliDoor_t;
    const QTaskType type = m.eQTaskType =
        QTask_NewQTaskType("HeliDoor", sizeof(HeliDoor), RigidMagicObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, HeliDoor_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, HeliDoor_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, HeliDoor_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(type, GameFunctions_GetWeaponHitQTaskEvent(), HeliDoor_WeaponHitHandler);
    QTask_LinkQTaskEventHandlerFn(type, GameFunctions_GetExplosionHitQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(type, MagicObj_GetParseMagicObjParametersEvent(),
                                  HeliDoor_ParseMagicObjParametersHandler);
    QTask_LinkQTaskEventHandlerFn(type, MagicObj_GetGetMagicObjParameterSizeEvent(),
                                  HeliDoor_GetMagicObjParameterSizeHandler);
    QTask_LinkQTaskEventHandlerFn(type, AIDetection_GetLineOfSightQTaskEvent(), HeliDoor_AILineOfSightHandler);
    QTask_LinkQTaskEventHandlerFn(type, MagicObjConfig_GetUpdateTagItemsQTaskEvent(), HeliDoor_UpdateTagItemsHandler);
    Script_RegisterConst(kTypeConstant, type);
    // Each axis constant is registered with its index, and the enum list gets the names in the
    // same order, so an enum index equals its HELIDOOR_AXIS value.
    for (int32_t i = 0; i < 3; ++i) Script_RegisterConst(kAxisNames[i], i);
    ParameterEnumList_Alloc(&HeliDoor_tAxisEnumList);
    for (const char* name : kAxisNames) ParameterEnumList_AddItem(&HeliDoor_tAxisEnumList, name);
    // This flag lets Close free the enum list only if Open allocated it.
    m.isEnumList = true;
    ParameterEnumList_AddItem(MagicObjConfig_GetTaskTypeEnumList(), kTypeConstant);
}

void HeliDoor_Close() {
    HeliDoorModule& m = HeliDoor_t;
    Symbol* symbol = nullptr;
    // Only symbols that are found are removed, so Close also works after a partial Open.
    if (Symbol_Find(kTypeConstant, &symbol)) Script_RemoveSymbol(kTypeConstant);
    for (const char* name : kAxisNames)
        if (Symbol_Find(name, &symbol)) Script_RemoveSymbol(name);
    if (m.isEnumList) ParameterEnumList_DeAlloc(&HeliDoor_tAxisEnumList);
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    // Resetting the module lets a later Open start from an undefined type.
    m = HeliDoorModule{};
}
