/*
 * Car doors are a subtype of the rigid magic object type, registered with their handlers, script
 * constants and an axis enum list in CarDoor_Open and torn down in CarDoor_Close. A door's
 * CarDoorParameters come from script arguments (the parse handler) or from tag items (a block
 * allocated into the magic-object configuration), and the create handler keeps a pointer to that
 * block. The car flips isOpen through CarDoor_SetOpen, and each run step moves fAngle toward the
 * matching target. Weapon hits are passed on to the owning object.
 */
#include "vehicles/cardoor.h"

#include "ai/aidetection.h"
#include "foundation/memory.h"
#include "world/gamefunctions.h"
#include "level/parameterenumlist.h"
#include "level/tagitem.h"
#include "models/magicobj.h"
#include "models/magicobjconfig.h"
#include "models/modelobj.h"
#include "script/symbol.h"
#include "world/world.h"

namespace {

constexpr char kTypeConstant[] = "TASKTYPE_CARDOOR";
constexpr const char* kAxisNames[] = {"CARDOOR_AXIS_X", "CARDOOR_AXIS_Y", "CARDOOR_AXIS_Z"};
// Degrees to radians. Through SpeedOf, 30 deg/s becomes 30 * π/180 / 30 ≈ 0.01745 radians a tick.
constexpr float kDegrees = REAL32_PI / 180.0f;

struct CarDoorModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    // Guards the deallocation in CarDoor_Close, so closing without a finished open frees no list.
    bool isEnumListReady = false;
};
CarDoorModule CarDoor_t;
ParameterEnumList CarDoor_tAxisEnumList{};

// Degrees a second to radians a tick.
float SpeedOf(float degreesPerSecond) { return degreesPerSecond * kDegrees / 30.0f; }

}  // namespace

QTaskType CarDoor_GetQTaskType() { return CarDoor_t.eQTaskType; }

// The flag picks the run handler's target angle: fMaxAngle when nonzero, 0 otherwise.
void CarDoor_SetOpen(QTask* door, int32_t open) { CarDoor_Get(door)->isOpen = static_cast<uint8_t>(open); }

void* CarDoor_CreateHandler(QTask* door, void* context) {
    // The base handler runs first, so the rigid magic object part is set up before the door
    // fields.
    QTask_TriggerBaseHandler(door, CarDoor_t.eQTaskType, QTASK_EVENT_CREATE, context);
    const auto* record = static_cast<const ModelObjCreateRecord*>(context);
    CarDoor* d = CarDoor_Get(door);
    // The block is held by pointer. Without a create record it stays null, and the run handler
    // then leaves the door still.
    d->ptParameters = record ? static_cast<const CarDoorParameters*>(record->pParameters) : nullptr;
    d->isOpen = 0;
    d->fAngle = 0.0f;
    return nullptr;
}

void* CarDoor_DeleteHandler(QTask* door) {
    // A door attached to a world is taken out of that world's dynamic cube objects.
    if (World* world = ModelObj_Get(door)->ptWorld) World_RemoveDynCubeObj(world, door);
    return nullptr;
}

// Toward the target by the speed, never past it.
void* CarDoor_RunHandler(QTask* door) {
    CarDoor* d = CarDoor_Get(door);
    if (!d->ptParameters) return nullptr;
    // At -118° (≈ -2.059 rad) and 0.01745 rad a tick, opening from 0 takes the lower branch and
    // reaches the target after about 118 ticks.
    const float target = d->isOpen ? d->ptParameters->fMaxAngle : 0.0f;
    const float speed = d->ptParameters->fSpeed;
    if (d->fAngle < target)
        d->fAngle = d->fAngle + speed > target ? target : d->fAngle + speed;
    else if (d->fAngle > target)
        d->fAngle = d->fAngle - speed < target ? target : d->fAngle - speed;
    return nullptr;
}

void* CarDoor_WeaponHitHandler(QTask* door, void* context) {
    QTask* owner = CarDoor_Get(door)->tMagicObj.ptOwner;
    const QTaskEvent hit = GameFunctions_GetWeaponHitQTaskEvent();
    // The hit goes on only if the owner's type has a context handler for it, so the car takes the
    // damage. Otherwise the hit is dropped.
    if (owner && QTask_GetHandler(hit, owner->nType).pfContext) QTask_TriggerQTaskEvent(owner, hit, context);
    return nullptr;
}

void* CarDoor_ParseMagicObjParametersHandler(QTask*, void* context) {
    auto* request = static_cast<MagicObjParseRequest*>(context);
    auto* block = static_cast<CarDoorParameters*>(request->pParameters);
    if (!block) return nullptr;
    // The arguments from nFirstArg on are the axis, the speed in degrees a second and the maximum
    // angle in degrees.
    const int32_t i = request->nFirstArg;
    block->eAxis = Script_EvalArgInt(request->ptArgs, i);
    block->fSpeed = SpeedOf(static_cast<float>(Script_EvalArgFloat(request->ptArgs, i + 1)));
    block->fMaxAngle = static_cast<float>(Script_EvalArgFloat(request->ptArgs, i + 2)) * kDegrees;
    return nullptr;
}

void* CarDoor_GetMagicObjParameterSizeHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = static_cast<int32_t>(sizeof(CarDoorParameters));
    return nullptr;
}

void* CarDoor_AILineOfSightHandler(QTask* door, void* context) {
    auto* filter = static_cast<AIDetectionLineOfSightFilter*>(context);
    // A door never blocks sight to or from itself, or for its owner looking out, so the owner's
    // detection sees through its own doors.
    const bool own = filter->ptLooker == door || filter->ptTarget == door ||
                     filter->ptLooker == CarDoor_Get(door)->tMagicObj.ptOwner;
    filter->isBlocking = own ? 0 : 1;
    return nullptr;
}

void* CarDoor_UpdateTagItemsHandler(QTask*, void* context) {
    auto* request = static_cast<MagicObjUpdateTagItemsRequest*>(context);
    MagicObjConfig* config = request->ptConfig;
    // The previous block is freed before it is replaced, so repeated updates allocate only one
    // block at a time.
    if (config->pParameters) Mem_DeAlloc(config->pParameters);
    QTask* owner = request->ptTagItemOwner;
    auto* block = static_cast<CarDoorParameters*>(Mem_Alloc(sizeof(CarDoorParameters)));
    // The speed and angle read here are converted the same way as parsed ones, for example -118°
    // becomes ≈ -2.059 rad.
    block->eAxis =
        TagItem_FindInt32EnumListValue(owner, "CARDOOR - Rotation axis", 1, CARDOOR_AXIS_X, &CarDoor_tAxisEnumList);
    block->fSpeed =
        SpeedOf(TagItem_FindReal32Value(owner, "CARDOOR - Rotation speed (deg/sec)", 1, 30.0f, 1, 0.0f, 1000.0f));
    block->fMaxAngle = TagItem_FindReal32Value(owner, "CARDOOR - Max angle", 1, -118.0f, 1, -360.0f, 360.0f) * kDegrees;
    config->pParameters = block;
    return nullptr;
}

void CarDoor_Open() {
    CarDoorModule& m = CarDoor_t;
    const QTaskType type = m.eQTaskType = QTask_NewQTaskType("CarDoor", sizeof(CarDoor), RigidMagicObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, CarDoor_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, CarDoor_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, CarDoor_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(type, GameFunctions_GetWeaponHitQTaskEvent(), CarDoor_WeaponHitHandler);
    // Explosion hits are linked with no function, unlike weapon hits.
    QTask_LinkQTaskEventHandlerFn(type, GameFunctions_GetExplosionHitQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(type, MagicObj_GetParseMagicObjParametersEvent(),
                                  CarDoor_ParseMagicObjParametersHandler);
    QTask_LinkQTaskEventHandlerFn(type, MagicObj_GetGetMagicObjParameterSizeEvent(),
                                  CarDoor_GetMagicObjParameterSizeHandler);
    QTask_LinkQTaskEventHandlerFn(type, AIDetection_GetLineOfSightQTaskEvent(), CarDoor_AILineOfSightHandler);
    QTask_LinkQTaskEventHandlerFn(type, MagicObjConfig_GetUpdateTagItemsQTaskEvent(), CarDoor_UpdateTagItemsHandler);
    Script_RegisterConst(kTypeConstant, type);
    // The constants take the values 0, 1 and 2 in kAxisNames order, matching CARDOOR_AXIS_X to Z.
    // The enum list is filled in the same order, so an index names the same axis in both.
    for (int32_t i = 0; i < 3; ++i) Script_RegisterConst(kAxisNames[i], i);
    ParameterEnumList_AddItem(MagicObjConfig_GetTaskTypeEnumList(), kTypeConstant);
    ParameterEnumList_Alloc(&CarDoor_tAxisEnumList);
    for (const char* name : kAxisNames) ParameterEnumList_AddItem(&CarDoor_tAxisEnumList, name);
    m.isEnumListReady = true;
}

void CarDoor_Close() {
    CarDoorModule& m = CarDoor_t;
    if (m.isEnumListReady) ParameterEnumList_DeAlloc(&CarDoor_tAxisEnumList);
    Symbol* symbol = nullptr;
    // Symbols are removed only when found, so a second close or a close after a partial open skips
    // them.
    for (const char* name : kAxisNames)
        if (Symbol_Find(name, &symbol)) Script_RemoveSymbol(name);
    if (Symbol_Find(kTypeConstant, &symbol)) Script_RemoveSymbol(kTypeConstant);
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    // Back to the defaults, so a later close leaves the type and list alone until the module is
    // opened again.
    m = CarDoorModule{};
}
