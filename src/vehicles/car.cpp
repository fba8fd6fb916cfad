/*
 * Defines the Car vehicle task type. Open links its event handlers and builds the editor and
 * serialize parameter lists, and Close removes them. Creation registers the car in the active
 * world and sets its defaults. UpdateInternalData reapplies editor parameters and swaps the model,
 * physics type and attached parts when the model changes. Each tick, the run handler drives the
 * engine sound, door and detection, runs the children, and steps an explosion once the car is
 * destroyed; the explosion ends with a wreck and the car's removal from the world. Animation
 * handlers turn keyboard input into channels, channels into vehicle targets, and save or restore
 * keyframes.
 */
#include "vehicles/car.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "ai/aidetection.h"
#include "foundation/random.h"
#include "foundation/tasklist.h"
#include "level/flowclock.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "foundation/inputdevice.h"
#include "level/level.h"
#include "levelobjects/editrigidobj.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "humans/human.h"
#include "models/animtask.h"
#include "models/mtp.h"
#include "vehicles/cardoor.h"
#include "presentation/soundsys.h"
#include "script/symbol.h"
#include "weapons/aistationarygun.h"
#include "weapons/explosion0.h"
#include "weapons/stationarygun.h"
#include "weapons/weapontype.h"
#include "world/dyncubeobj.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// State shared by every car: the type, the two parameter lists built in Open, and the keyboard
// snapshot that ReadChannels compares against to find key presses.
struct CarModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
    uint8_t abLastKey[KEYBOARD_NUM_KEY_CODES] = {};  // the keyboard of the last recorded tick
};
CarModule Car_t;

// Entry i describes channel i of the array used by UpdateAnimData and ReadChannels;
// GetChannelDescription hands out pointers into this table.
const AnimChannelDescription Car_atAnimChannelDesc[CAR_CHANNELS] = {
    {"dGamma", 0.0f, -360.0f, 360.0f}, {"Thrust", 0.0f, 0.0f, 1.0f}, {"PilotAnim", 0.0f, 0.0f, 1.0f},
    {"Break", 0.0f, 0.0f, 1.0f},       {"Lights", 0.0f, 0.0f, 1.0f},
};

// Name of the level script variable bound to isExploded while the script symbols are registered.
constexpr char kExploded[] = "isExploded";
// Car_Explode counts runs down from these values before the wreck replaces the car: 10 after the
// single centre blast, 30 after the per-vertex blasts.
constexpr int32_t kSingleBlastTicks = 10;
constexpr int32_t kVertexBlastTicks = 30;
// Magic vertex index read by Car_GetActivatePosAndOrientation.
constexpr int32_t kActivateVertex = 8;
// How far along a shot the parts are asked for hit zones: 10 m.
constexpr double kHitZoneReach = 40960.0;
// "** %s **" fits the 16-character model field with 15 characters of name at most.
constexpr int32_t kModelSize = 16;

// Keys of the recording keyboard (held: bit 7).
constexpr int32_t kThrustKeys[][2] = {{1, 0},   {51, -250}, {52, -125}, {53, 125}, {54, 250}, {55, 375},
                                      {56, 500}, {57, 625},  {58, 750},  {59, 875}, {50, 1000}};
// Single-step thrust keys plus the brake and lights keys, all tested in ReadChannels against the
// recording keyboard.
constexpr int32_t kLessThrustKey = 80;
constexpr int32_t kMoreThrustKey = 79;
constexpr int32_t kBrakeKey = 68;
constexpr int32_t kLightsKey = 78;

void Car_Init(QTask* car);
void Car_RunDetection(QTask* car);

// Used both when internal data is updated and when firing stops, so the detector restarts from the
// same settings each time.
void InitDetection(Car* c) {
    AIDetection_InitDetection(&c->tDetection, 1, 4, Human_GetAIDetectionQTaskMask(), 4, 8);
}

// False for a null task or for a base type not yet opened, so callers need no separate checks.
bool IsDerived(const QTask* task, QTaskType base) {
    return task && base != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, base);
}

// Identity orientation used to reset the detection eye.
Real32x9 Identity() { return Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0}; }

// Prefers the world of the cube the car is registered in and falls back to the model's world; the
// result can be null.
World* WorldOf(QTask* car) {
    const DynCubeObj* d = DynCubeObj_Get(car);
    return d->ptCube ? d->ptCube->ptWorld : ModelObj_Get(car)->ptWorld;
}

// A car registered in a world is moved through the world so its cube registration follows;
// otherwise only the stored position changes.
void MoveTo(QTask* car, const Real64x3* position) {
    if (World* world = WorldOf(car); world && DynCubeObj_IsRegistered(car))
        World_MoveDynCubeObjRadius(world, car, position, RigidDynCubeObj_GetRadius(car));
    else
        QObj_Get(car)->vPosition = *position;
}

// Can be called repeatedly, because the pointer is nulled whether or not a sound existed.
void DeleteEngineSound(Car* c) {
    if (c->ptEngineSound) QTask_DeleteQTaskAndQTaskRefSafe(&c->ptEngineSound);
    c->ptEngineSound = nullptr;
}

void DropReference(QReference** reference) {
    if (*reference) QTask_DeleteQTaskRef(*reference);
    *reference = nullptr;
}

// NaN or infinite results become 0 before truncation, so a broken expression reads as 0; for Play
// sound, that means silence.
int32_t ExpressionInt(LevelExpression* x, QTask* owner) {
    double value = Level_RunLevelExpression(x, owner);
    if (!std::isfinite(value)) value = 0.0;
    return Level_TruncateToInt32(value);
}

// Needs a car type with a non-empty wreck model. The wreck takes the car's position and
// orientation, and the car keeps only a reference to it.
void NewWreck(QTask* car) {
    const CarTypeBlock* type = Car_GetCarType(car);
    if (!type || !type->zWreckModel[0]) return;
    QTask* wreck = EditRigidObj_New(Level_GetDynamicQTask(), type->zWreckModel, &QObj_Get(car)->vPosition,
                                    &ModelObj_Get(car)->mOrientation);
    if (wreck) Car_Get(car)->ptWreck = QTask_NewQTaskRef(wreck);
}

void Car_OpenDoor(QTask* car) {
    Car* c = Car_Get(car);
    // The expression is evaluated even when there is no container or door to receive it.
    const int32_t open = ExpressionInt(&c->tOpenDoor, car);
    QTask* container = ModelObj_Get(car)->ptContainer;
    if (!container) return;
    if (QTask* door = QTask_GetFirstChildOfType(container, CarDoor_GetQTaskType())) CarDoor_SetOpen(door, open);
}

void Car_Notify(QTask* car) {
    const QTaskList* list = GameFunctions_GetNotifyQTaskList();
    if (!list) return;
    const Real64x3& at = QObj_Get(car)->vPosition;
    // Each notify task gets the car, a point 4096 units (1 m) above it, and the car's radius.
    NotifyInfo info{car, {at.x, at.y, at.z + 4096.0}, RigidDynCubeObj_GetRadius(car)};
    const QTaskEvent event = GameFunctions_GetNotifyQTaskEvent();
    for (uint32_t i = 0; i < QTaskList_GetCount(list); ++i)
        QTask_TriggerQTaskEvent(QTaskList_Get(list, i), event, &info);
}

// A countdown of -1 means the explosion has not started. The first call sets off the blasts and
// sets the countdown, and later calls decrement it. In the vertex case the countdown is 30, and
// the 30th call after the first reaches 0 and builds the wreck.
void Car_Explode(QTask* car) {
    Car* c = Car_Get(car);
    const CarTypeBlock* type = Car_GetCarType(car);
    const float r = RigidDynCubeObj_GetRadius(car);
    if (c->nExplosionCountdown == -1) {
        const Real64x3& at = QObj_Get(car)->vPosition;
        // Without a car type or explosion vertices, one blast goes off at the centre with sizes
        // taken from the radius. With radius 4096, the sizes are 1024, 204.8 and 20.48.
        if (!type || type->nExplosionVertices == 0) {
            Explosion0_New(&at, 1, 0, 1.0f, r * 0.25f, r * 0.05f, r * 0.005f, 3, 1, nullptr, "1009_01_1", "explo_03_l",
                           20, 1026, 307200.0f, nullptr, nullptr, 0);
            c->nExplosionCountdown = kSingleBlastTicks;
            return;
        }
        for (int32_t i = 0; i < type->nExplosionVertices; ++i) {
            // Each vertex blast gets its own random delay from the game's shared random state.
            const auto delay = static_cast<int32_t>(Random_GetRandomNumberBelowLimit(GameState_GetRandomState(), 30));
            Real64x3 vertex;
            GameFunctions_GetMagicVertex(&vertex, car, type->anExplosionVertex[i]);
            Explosion0_New(&vertex, 1, delay, 3.0f, 24576.0f, 6144.0f, 6144.0f, 3, 2, nullptr, "1009_01_1",
                           "explo_03_l", 20, 1026, 307200.0f, nullptr, nullptr, 0);
        }
        c->nExplosionCountdown = kVertexBlastTicks;
        return;
    }
    // Only the call that brings the countdown to exactly 0 finishes the explosion.
    if (--c->nExplosionCountdown != 0) return;
    NewWreck(car);
    DeleteEngineSound(c);
    Vehicle_DeleteAttachObjects(car);
    // Removal goes through the remove handler, which also stops the engine sound. isExploded is
    // set afterwards so the register handler refuses the car and the delete handler skips removing
    // it from the world again.
    DynCubeObjRemoveRequest remove{WorldOf(car)};
    Car_RemoveHandler(car, &remove);
    c->isExploded = 1;
}

// Runs on an animation tick of 0. It returns the car to its placed position and start orientation
// and rebuilds the physics, vehicle and wheel state. Channels 1 and 2 of the caller's array are
// overwritten.
void Restart(QTask* car, float* channels) {
    Car* c = Car_Get(car);
    Vehicle& v = c->tVehicle;
    PhysicsObj& po = v.tPhysicsObj;
    MoveTo(car, &po.vPlacedPosition);
    ModelObj_Get(car)->mOrientation = po.mStartOrientation;
    channels[1] = -1.0f;
    channels[2] = -2.0f;
    PhysicsObj_Init(car, po.ptType);
    // Set after PhysicsObj_Init, so the restart mask is the value that stays in place.
    po.nTraceMask = CAR_RESTART_TRACE_MASK;
    Vehicle_Init(car);
    Car_AdjustWheelCollPoints(car);
    c->isDestroyed = 0;
    c->isExploded = 0;
    // Index 3 (fed from channel 0) restarts at 0, and the thrust control and target restart at
    // Original Thrust.
    v.afControl[3] = v.afTarget[3] = 0.0f;
    v.afControl[0] = v.afTarget[0] = v.fOriginalThrust;
}

void* Car_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Car_t.ptParameterList;
    return nullptr;
}

void* Car_GetSerializeParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Car_t.ptSerializeList;
    return nullptr;
}

void* Car_SoundUpdateParameterListHandler(QTask* car, void* context) {
    auto* request = static_cast<SoundParameterRequest*>(context);
    // The origin points at the live position, so the sound follows the car without further
    // updates.
    request->pvOrigin = &QObj_Get(car)->vPosition;
    request->ptOrientation = nullptr;
    request->ptChannels = Car_Get(car)->ptChannels;
    return nullptr;
}

}  // namespace

QTaskType Car_GetQTaskType() { return Car_t.eQTaskType; }
QTask* Car_GetLastAttacker(const QTask* car) { return reinterpret_cast<const Car*>(car)->ptLastAttacker; }
void Car_SetLastAttacker(QTask* car, QTask* shooter) { Car_Get(car)->ptLastAttacker = shooter; }
bool Car_IsCar(const QTask* task) { return IsDerived(task, Car_t.eQTaskType); }

// Only a type defined for a car holds the car block.
const CarTypeBlock* Car_GetCarType(QTask* car) {
    // Null when the physics type is missing, has no extension, or has an invalid or non-car task
    // type. Only when all of these checks pass is the extension read as the car block.
    const PhysicsObjType* type = Car_Get(car)->tVehicle.tPhysicsObj.ptType;
    if (!type || !type->pExtension || !QTask_IsQTaskTypeValid(type->nTaskType) ||
        !QTask_IsQTaskTypeDerived(type->nTaskType, Car_t.eQTaskType))
        return nullptr;
    return static_cast<const CarTypeBlock*>(type->pExtension);
}

void Car_GetActivatePosAndOrientation(QTask* car, Real64x3* position, Real32x9* orientation) {
    GameFunctions_GetMagicVertex(position, car, kActivateVertex);
    *orientation = ModelObj_Get(car)->mOrientation;
}

void* Car_CreateHandler(QTask* car, void*) {
    // Initialised first because registration below needs the radius.
    RigidDynCubeObj_Init(nullptr, car, nullptr);
    Car* c = Car_Get(car);
    // With no active world, the car stays unregistered and its model world is left unset.
    if (World* world = World_ptActiveWorld) {
        ModelObj_Get(car)->ptWorld = world;
        World_RegisterDynCubeObjFirstTimeRadius(world, car, &QObj_Get(car)->vPosition, RigidDynCubeObj_GetRadius(car),
                                                DYNCUBEOBJ_REGISTRATION_CLASS);
    }
    c->ptChannels = SoundSys_CreateChannelList(CAR_SOUND_CHANNELS);
    c->ptEngineSound = nullptr;
    c->tVehicle.tPhysicsObj.zModel[0] = 0;
    c->nWheels = c->nSteeringWheels = c->nDrivenWheels = 0;
    c->nNextWheelPart = 0;
    for (CarWheelState& w : c->atWheel) w = CarWheelState{};
    // Vehicle_Create runs before Car_Init, so the car's defaults are written over the vehicle's.
    Vehicle_Create(car);
    Car_Init(car);
    return nullptr;
}

namespace {

// The rest of the creation: lists, expressions and the editor's defaults.
void Car_Init(QTask* car) {
    Car* c = Car_Get(car);
    c->tVehicle.fOriginalThrust = 0.0f;
    c->isCanFire = 0;
    // A value of -1 keeps the first run handler call from being taken as a repeat of the same
    // tick, unless the clock itself reads -1.
    c->nLastRunTick = -1;
    if (QTaskList* list = GameFunctions_GetVehicleQTaskList()) QTaskList_Register(list, car);
    c->isDestroyed = 0;
    c->isExploded = 0;
    // Marks the explosion as not started, as Car_Explode expects.
    c->nExplosionCountdown = -1;
    Level_InitLevelExpression(&c->tOpenDoor);
    Level_InitLevelExpression(&c->tCanFire);
    Level_InitLevelExpression(&c->tPlaySound);
    c->tEye = AIDetectionEye{};
    c->tEye.mOrientation = Identity();
    c->isDetecting = 0;
    // Editor defaults: a 90 by 90 degree view cone 50 m long, and a mounted gun using the barrel
    // model, ammo, speeds and weapon ID below.
    c->fViewConeAlpha = 90.0f;
    c->fViewConeGamma = 90.0f;
    c->fViewConeLength = 50.0f;
    CarGunParameters& g = c->tGun;
    g = CarGunParameters{};
    std::snprintf(g.zBarrelModel, sizeof g.zBarrelModel, "661_04_1");
    g.fMinAlpha = 0.0f;
    g.fMaxAlpha = 90.0f;
    g.fMaxGamma = 360.0f;
    g.nAmmo = 10000;
    g.fAlphaSpeed = g.fGammaSpeed = 360.0f;
    g.fBetaSpeed = 1000.0f;
    g.fAccuracy = 0.3f;
    std::snprintf(g.zWeaponID, sizeof g.zWeaponID, "WEAPON_ID_M2HB");
    c->isMovedByAnimation = 1;
    c->nLastHit = 0;
    c->ptLastAttacker = nullptr;
    c->isSymbolsRegistered = 0;
    c->ptWreck = nullptr;
    ModelObj_AttachToParent(car, nullptr);
    if (QTaskList* list = GameFunctions_GetExplosionQTaskList()) QTaskList_Register(list, car);
}

}  // namespace

void* Car_DeleteHandler(QTask* car) {
    Car* c = Car_Get(car);
    // The vehicle is deleted first. After that the wreck reference is dropped without deleting the
    // wreck, so the wreck stays in the level.
    Vehicle_Delete(car);
    DropReference(&c->ptWreck);
    DeleteEngineSound(c);
    // An exploded car was already removed from the world by Car_Explode.
    if (!c->isExploded)
        if (World* world = WorldOf(car)) World_RemoveDynCubeObj(world, car);
    if (QTaskList* list = GameFunctions_GetExplosionQTaskList()) QTaskList_RemoveSafe(list, car);
    SoundSys_DeleteChannelList(c->ptChannels);
    c->ptChannels = nullptr;
    Car_RemoveScriptSymbolsHandler(car);
    Level_DeinitLevelExpression(&c->tOpenDoor);
    Level_DeinitLevelExpression(&c->tCanFire);
    Level_DeinitLevelExpression(&c->tPlaySound);
    if (QTaskList* list = GameFunctions_GetVehicleQTaskList()) QTaskList_RemoveSafe(list, car);
    AIDetection_ClearDetection(&c->tDetection);
    c->isDetecting = 0;
    RigidDynCubeObj_SetLODVirModel(car, nullptr);
    return nullptr;
}

void* Car_UpdateInternalDataHandler(QTask* car, void*) {
    Car* c = Car_Get(car);
    Vehicle& v = c->tVehicle;
    PhysicsObj& po = v.tPhysicsObj;
    // Editing resets the destroyed, exploded, firing and detection state. It also puts the car
    // back at its placed pose with the original thrust.
    c->isDestroyed = 0;
    c->isExploded = 0;
    InitDetection(c);
    c->isCanFire = 0;
    c->isDetecting = 0;
    v.afTarget[0] = v.afControl[0] = v.fOriginalThrust;
    MoveTo(car, &po.vPlacedPosition);
    ModelObj_Get(car)->mOrientation = po.mStartOrientation;
    // Forces the 16-character model field to end in a terminator before it is used as a name.
    po.zModel[kModelSize - 1] = 0;
    LODVirModel* model = po.zModel[0] ? MTP_GetLODVirModelExists(po.zModel) : nullptr;
    // A model equal to the current one skips the whole swap, so the physics and parts are not
    // rebuilt.
    if (model && model != ModelObj_Get(car)->ptLODVirModel) {
        Vehicle_Init(car);
        // The collision points are read from the new model, and the parts
        // are made once the wheel entries are known, binding them from 0 on.
        Vehicle_DeleteAttachObjects(car);
        RigidDynCubeObj_SetLODVirModel(car, model);
        Vehicle_DeleteAttachObjects(car);
        if (PhysicsObjType* type = PhysicsObjType_FindType(po.zModel)) {
            PhysicsObj_Init(car, type);
            Car_AdjustWheelCollPoints(car);
            // For example, 90 degrees becomes about 1.5708 radians, and 50 m becomes 204800 units.
            constexpr double kRadians = REAL64_PI_NEAREST / 180.0;
            c->tEye.fAlpha = c->fViewConeAlpha * kRadians;
            c->tEye.fGamma = c->fViewConeGamma * kRadians;
            c->tEye.fLength = c->fViewConeLength * 4096.0;
        }
        // The wheel count is set before the parts are created, so the parts bind to known wheel
        // entries.
        Car_SetWheelCount(car);
        Vehicle_CreateAttachObjects(car);
    } else if (!model) {
        // The check on the second character keeps an already marked name from being marked again.
        // For example, "truck" becomes "** truck **". A 14-character name is cut to "** " followed
        // by its first 12 characters.
        if (po.zModel[0] && po.zModel[1] != '*') {
            // The marked name is cut to the field's 15 characters.
            char marked[kModelSize + 8];
            std::snprintf(marked, sizeof marked, "** %s **", po.zModel);
            std::memcpy(po.zModel, marked, kModelSize - 1);
            po.zModel[kModelSize - 1] = 0;
        }
        Vehicle_DeleteAttachObjects(car);
        RigidDynCubeObj_SetLODVirModel(car, nullptr);
    }
    if (QTask* container = ModelObj_Get(car)->ptContainer) {
        // Tells the container's children that this update is not happening during loading.
        int32_t notLoading = 0;
        QTask_TriggerQTaskEventChildren(container, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
    }
    // Expressions are compiled last, once the model and parts they may refer to exist.
    Level_CompileLevelExpression(&c->tOpenDoor, car);
    Level_CompileLevelExpression(&c->tCanFire, car);
    Level_CompileLevelExpression(&c->tPlaySound, car);
    return nullptr;
}

void* Car_RunHandler(QTask* car) {
    Car* c = Car_Get(car);
    const int32_t tick = FlowClock_GetTicks();
    // Runs at most once per clock tick, however many times the event arrives.
    if (c->nLastRunTick == tick) return nullptr;
    c->nLastRunTick = tick;
    // Once the car has exploded, its run handler does nothing, which also ends the explosion
    // sequence.
    if (c->isExploded) return nullptr;
    Car_Notify(car);
    // Without a Play sound expression the engine sound plays; an expression value of 0 stops it.
    const int32_t play = Level_LevelExpressionDefined(&c->tPlaySound) ? ExpressionInt(&c->tPlaySound, car) : 1;
    if (play == 0) {
        DeleteEngineSound(c);
    } else if (!QReference_GetQTask(c->ptEngineSound)) {
        if (const CarTypeBlock* type = Car_GetCarType(car)) {
            DeleteEngineSound(c);
            if (QTask* sound = SoundSys_NewSoundFn(car, type->zEngineSound)) c->ptEngineSound = QTask_NewQTaskRef(sound);
        }
    }
    if (Level_LevelExpressionDefined(&c->tOpenDoor)) Car_OpenDoor(car);
    if (Level_LevelExpressionDefined(&c->tCanFire)) Car_RunDetection(car);
    QTask_TriggerQTaskEventChildrenNoContext(car, QTASK_EVENT_RUN);
    if (QTask* container = ModelObj_Get(car)->ptContainer)
        QTask_TriggerQTaskEventChildrenNoContext(container, QTASK_EVENT_RUN);
    // These per-tick flags are cleared after the children have run, so the children saw the hits
    // and attacker recorded since the previous run.
    c->isMovedByAnimation = 0;
    c->nLastHit = 0;
    c->ptLastAttacker = nullptr;
    // Explosion steps start on the run after the car is destroyed and continue each tick until the
    // wreck appears.
    if (c->isDestroyed) Car_Explode(car);
    return nullptr;
}

void* Car_UpdateAnimDataHandler(QTask* car, void* context) {
    const auto* update = static_cast<const AnimDataUpdate*>(context);
    float* channels = update->pfChannels;
    Car* c = Car_Get(car);
    Vehicle& v = c->tVehicle;
    // A channel 1 value of -1 leaves the thrust target as it is. Channel 3 at -1 releases the
    // brake, and any other value applies it.
    if (channels[1] != -1.0f) v.afTarget[0] = channels[1];
    v.afTarget[3] = channels[0];
    v.isBrake = channels[3] != -1.0f ? 1 : 0;
    // A non-zero tick steps the vehicle and moves the car. Tick 0 restarts it from its placed
    // state instead.
    if (update->nTick != 0) {
        Vehicle_Run(car);
        c->isMovedByAnimation = 1;
        Car_Move(car);
    } else {
        Restart(car, channels);
    }
    return nullptr;
}

// A bullet or stab: the driver learns who shot, and the car's parts are asked
// along the shot's line whether a hit zone lies on it.
void* Car_WeaponHitHandler(QTask* car, void* context) {
    const auto* hit = static_cast<const WeaponHitInfo*>(context);
    if (!hit) return nullptr;
    Car* c = Car_Get(car);
    c->nLastHit = 1;
    // Shots the car fires at itself do not overwrite the last attacker.
    if (hit->ptShooter && hit->ptShooter != car) c->ptLastAttacker = hit->ptShooter;
    QTask* container = ModelObj_Get(car)->ptContainer;
    const TraceLinesResult* at = hit->ptHit;
    Real32x3 u = hit->vLine;
    const float length = Real32x3_Len(&u);
    // Without a container, a hit point, or a finite positive shot length, the hit only records the
    // attacker.
    if (!container || !at || !(length > 0.0f) || !std::isfinite(length)) return nullptr;
    u = Real32x3{u.x / length, u.y / length, u.z / length};
    // The trace starts one shot vector back from the hit point and runs 10 m along the shot. With
    // a shot vector of length 4096, it spans 1 m before the hit point to 9 m beyond it.
    const Real64x3 from{at->vHitPoint.x - hit->vLine.x, at->vHitPoint.y - hit->vLine.y,
                        at->vHitPoint.z - hit->vLine.z};
    const Real64x3 to{from.x + u.x * kHitZoneReach, from.y + u.y * kHitZoneReach, from.z + u.z * kHitZoneReach};
    TraceLinesResult result{};
    TraceLinesRequest trace{&from, &to, 1, QTASK_EVENT_NULL, nullptr, 0, 0, -1, 0, &result};
    VehicleTraceHitZoneRequest request{&trace, const_cast<WeaponHitInfo*>(hit)};
    QTask_TriggerQTaskEventChildren(container, Vehicle_GetTraceHitZoneQTaskEvent(), &request);
    return nullptr;
}

// Only rockets of the two launchers count, and only against a car with a type.
void* Car_ExplosionHitHandler(QTask* car, void* context) {
    const auto* hit = static_cast<const ExplosionHitInfo*>(context);
    QTask* creator = hit->ptCreator;
    if (!creator || !IsDerived(creator, WeaponType_GetQTaskType()) || !Car_GetCarType(car)) return nullptr;
    const auto* weapon = reinterpret_cast<const WeaponType*>(creator);
    // Copied into a zeroed buffer one byte longer, so strstr stops even when the ID fills its
    // whole field.
    char id[sizeof weapon->zWeaponID + 1] = {};
    std::memcpy(id, weapon->zWeaponID, sizeof weapon->zWeaponID);
    // Substring matching also accepts longer IDs that contain either name.
    if (weapon->eWeaponType != WEAPONTYPE_GUN ||
        (!std::strstr(id, "WEAPON_ID_RPG7") && !std::strstr(id, "WEAPON_ID_RPG18")))
        return nullptr;
    // A non-zero resolved hit marks the car destroyed, and the next run starts the explosion.
    if (GameFunctions_ResolveExplosionHit(hit, car, &QObj_Get(car)->vPosition, RigidDynCubeObj_GetRadius(car)) != 0.0f)
        Car_Get(car)->isDestroyed = 1;
    return nullptr;
}

void* Car_ReadChannelsHandler(QTask* car, void* context) {
    float* c = static_cast<float*>(context);
    const uint8_t* key = Keyboard_tKeyboard.abyKey;
    uint8_t* last = Car_t.abLastKey;
    const auto held = [&](int32_t code) { return (key[code] & 0x80) != 0; };
    const auto pressed = [&](int32_t code) { return held(code) && (last[code] & 0x80) == 0; };
    const Vehicle& v = Car_Get(car)->tVehicle;
    // Channel 0 is always 0 from the keyboard, and channel 1 stays -1 unless a thrust key acts.
    c[0] = 0.0f;
    c[1] = -1.0f;
    // When several thrust keys are held, the one listed later wins.
    for (const auto& k : kThrustKeys)
        if (held(k[0])) c[1] = static_cast<float>(k[1]) / 1000.0f;
    // Step keys act only on the tick they go down and are clamped to 0..1. For example, a target
    // of 0.995 steps up to 1. They override any held thrust key.
    if (pressed(kLessThrustKey)) c[1] = v.afTarget[0] - 0.01f < 0.0f ? 0.0f : v.afTarget[0] - 0.01f;
    if (pressed(kMoreThrustKey)) c[1] = v.afTarget[0] + 0.01f > 1.0f ? 1.0f : v.afTarget[0] + 0.01f;
    // The brake follows the held key, but lights react only to a new press.
    c[3] = held(kBrakeKey) ? 1.0f : -1.0f;
    c[4] = pressed(kLightsKey) ? 1.0f : -1.0f;
    // The snapshot taken here is what the next call compares against to detect presses.
    std::memcpy(last, key, KEYBOARD_NUM_KEY_CODES);
    return nullptr;
}

void* Car_SaveKeyframeHandler(QTask* car, void* context) {
    Vehicle_SaveKeyframeHandler(car, context);
    uint8_t* out = static_cast<AnimKeyframeSave*>(context)->pCursor;
    const int32_t zero = 0;
    // After the vehicle's keyframe come four zero bytes, then the brake byte, then a zero byte.
    std::memcpy(out + VEHICLE_KEYFRAME_SIZE, &zero, sizeof zero);
    out[VEHICLE_KEYFRAME_SIZE + 4] = Car_Get(car)->tVehicle.isBrake;
    out[VEHICLE_KEYFRAME_SIZE + 5] = 0;
    return nullptr;
}

void* Car_RestoreKeyframeHandler(QTask* car, void* context) {
    Vehicle_RestoreKeyframeHandler(car, context);
    const uint8_t* in = static_cast<AnimKeyframeRestore*>(context)->pCursor;
    Car_Get(car)->tVehicle.isBrake = in[VEHICLE_KEYFRAME_SIZE + 4];
    Real64x3 at;
    // The position is read from offset 12 of the keyframe and applied through MoveTo, so the world
    // registration follows.
    std::memcpy(&at, in + 12, sizeof at);
    MoveTo(car, &at);
    return nullptr;
}

void* Car_GetChannelDescriptionHandler(QTask*, void* context) {
    auto* query = static_cast<AnimChannelQuery*>(context);
    const int32_t i = query->nChannel;
    // An out-of-range channel gets a null description.
    query->ptDescription = i >= 0 && i < CAR_CHANNELS ? &Car_atAnimChannelDesc[i] : nullptr;
    return nullptr;
}

void* Car_GetKeyframeSizeHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = CAR_KEYFRAME_SIZE;
    return nullptr;
}

void* Car_AILineOfSightHandler(QTask* car, void* context) {
    auto* filter = static_cast<AIDetectionLineOfSightFilter*>(context);
    // The car blocks any line of sight except those it is the looker or the target of.
    filter->isBlocking = filter->ptLooker == car || filter->ptTarget == car ? 0 : 1;
    return nullptr;
}

void* Car_HitZoneDestroyedHandler(QTask* car, void*) {
    Car_Get(car)->isDestroyed = 1;
    return nullptr;
}

void* Car_ComputerMapFollowQTaskEventHandler(QTask*, void* context) {
    // Answers 1 through the context whenever one is given.
    if (context) *static_cast<int32_t*>(context) = 1;
    return nullptr;
}

// The detector of the mounted gun: its gunner and the driver read its targets.
void* Car_GetAIDetectionHandler(QTask* car, void* context) {
    Car* c = Car_Get(car);
    auto* request = static_cast<AIDetectionRequest*>(context);
    request->ptDetection = &c->tDetection;
    request->ptEye = &c->tEye;
    return nullptr;
}

void* Car_GetGunParametersHandler(QTask* car, void* context) {
    *static_cast<CarGunParameters**>(context) = &Car_Get(car)->tGun;
    return nullptr;
}

void* Car_WeaponCollisionEvaluateHandler(QTask* car, void* context) {
    auto* filter = static_cast<WeaponCollisionFilter*>(context);
    // The car cannot be hit by a weapon when it is one of the filter's three excluded tasks.
    const bool excluded = filter->aptQTask[0] == car || filter->aptQTask[1] == car || filter->aptQTask[2] == car;
    filter->isHit = excluded ? 0 : 1;
    return nullptr;
}

void* Car_RegisterHandler(QTask* car, void* context) {
    // An exploded car stays out of the world when registration is requested.
    if (Car_Get(car)->isExploded) return nullptr;
    return Vehicle_RegisterHandler(car, context);
}

void* Car_RemoveHandler(QTask* car, void* context) {
    // The vehicle's answer is passed back after the engine sound is stopped.
    void* answer = Vehicle_RemoveHandler(car, context);
    DeleteEngineSound(Car_Get(car));
    return answer;
}

void* Car_DeSerializeHandler(QTask* car, void* context) {
    // The base deserialization runs first. Transient state is then reset on top of the loaded
    // values.
    void* answer = QTask_TriggerBaseHandler(car, Car_t.eQTaskType, Serialize_GetDeSerializeQTaskEvent(), context);
    Car* c = Car_Get(car);
    Physics_UpdateSpeedApproximation(&c->tVehicle.tPhysicsObj.tPhysics);
    c->isDetecting = 0;
    c->nLastHit = 0;
    c->ptLastAttacker = nullptr;
    c->isDestroyed = 0;
    c->nExplosionCountdown = -1;
    // Parts are created only when the car has no attach container yet, and wheel part binding
    // starts from 0.
    if (!ModelObj_Get(car)->ptContainer) {
        c->nNextWheelPart = 0;
        Vehicle_CreateAttachObjects(car);
    }
    // Any existing wreck is deleted. A new one is built only when the loaded isExploded flag says
    // the car has exploded.
    if (c->ptWreck) QTask_DeleteQTaskAndQTaskRefSafe(&c->ptWreck);
    c->ptWreck = nullptr;
    if (c->isExploded) NewWreck(car);
    return answer;
}

void* Car_RegisterScriptSymbolsHandler(QTask* car) {
    Car* c = Car_Get(car);
    // Registering twice is a no-op, and removal below likewise acts only when registered, so the
    // events may repeat.
    if (c->isSymbolsRegistered) return nullptr;
    c->isSymbolsRegistered = 1;
    Level_RegisterLevelScriptVariable(car, kExploded, LEVEL_VARIABLE_INT8, &c->isExploded);
    return nullptr;
}

void* Car_RemoveScriptSymbolsHandler(QTask* car) {
    Car* c = Car_Get(car);
    if (!c->isSymbolsRegistered) return nullptr;
    c->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(car, kExploded, &c->isExploded);
    return nullptr;
}

void Car_Open() {
    CarModule& m = Car_t;
    const QTaskType type = m.eQTaskType = QTask_NewQTaskType("Car", sizeof(Car), Vehicle_GetQTaskType(), 0);
    // Marks the type as saved, so cars go through the serialize list and the handlers linked
    // below.
    Level_SetQTaskTypeSaved(type);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, Car_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, Car_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, Car_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetGetParameterListQTaskEvent(), Car_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetUpdateInternalDataQTaskEvent(), Car_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(type, SoundSys_GetUpdateParameterListQTaskEvent(), Car_SoundUpdateParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(type, GameFunctions_GetExplosionHitQTaskEvent(), Car_ExplosionHitHandler);
    QTask_LinkQTaskEventHandlerFn(type, GameFunctions_GetWeaponHitQTaskEvent(), Car_WeaponHitHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetUpdateAnimDataQTaskEvent(), Car_UpdateAnimDataHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetGetChannelDescriptionQTaskEvent(),
                                  Car_GetChannelDescriptionHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetGetKeyframeSizeQTaskEvent(), Car_GetKeyframeSizeHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetReadChannelsQTaskEvent(), Car_ReadChannelsHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetRestoreKeyframeQTaskEvent(), Car_RestoreKeyframeHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetSaveKeyframeQTaskEvent(), Car_SaveKeyframeHandler);
    QTask_LinkQTaskEventHandlerFn(type, AIDetection_GetLineOfSightQTaskEvent(), Car_AILineOfSightHandler);
    QTask_LinkQTaskEventHandlerFn(type, AIDetection_GetGetAIDetectionEvent(), Car_GetAIDetectionHandler);
    QTask_LinkQTaskEventHandlerFn(type, Vehicle_GetHitZoneDestroyedQTaskEvent(), Car_HitZoneDestroyedHandler);
    QTask_LinkQTaskEventHandlerFn(type, DynCubeObj_GetRemoveQTaskEvent(), Car_RemoveHandler);
    QTask_LinkQTaskEventHandlerFn(type, DynCubeObj_GetRegisterQTaskEvent(), Car_RegisterHandler);
    QTask_LinkQTaskEventHandlerFn(type, GameFunctions_GetWeaponCollisionEvaluateQTaskEvent(),
                                  Car_WeaponCollisionEvaluateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, Level_GetRegisterLevelScriptSymbolsEvent(),
                                           Car_RegisterScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, Level_GetRemoveLevelScriptSymbolsEvent(),
                                           Car_RemoveScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerFn(type, Serialize_GetGetSerializeParameterList(), Car_GetSerializeParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(type, Serialize_GetDeSerializeQTaskEvent(), Car_DeSerializeHandler);

    const int32_t real = Level_GetParameterTypeReal32();
    const int32_t s16 = Level_GetParameterTypeString16();
    const int32_t text = Level_GetParameterTypeVarString();
    const int32_t degrees = Level_GetParameterTypeDegrees();
    // Exactly 24 editor parameters are added below, matching the number given here; the serialize
    // list below adds 5, also matching.
    ParameterList* l = ParameterList_New(24);
    // Each add returns the list to use from then on, so the result is always reassigned.
    l = ParameterList_AddParameter(l, offsetof(Car, tVehicle.tPhysicsObj.vPlacedPosition),
                                   Level_GetParameterTypeObjectPos(), "Position", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Car, tVehicle.tPhysicsObj.mStartOrientation),
                                   Level_GetParameterTypeReal32x9(), "Orientation", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Car, tVehicle.fOriginalThrust), real, "Original Thrust", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Car, tVehicle.tPhysicsObj.vStartVelocity),
                                   Level_GetParameterTypeReal32x3(), "Speed", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Car, tVehicle.tPhysicsObj.zModel), s16, "Model", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Car, tVehicle.tPhysicsObj.isContactForces),
                                   Level_GetParameterTypebool8(), "Collision detection", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Car, tVehicle.tPhysicsObj.isUpright), Level_GetParameterTypebool8(),
                                   "Force Z", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Car, tOpenDoor), text, "Open door", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Car, tCanFire), text, "Can fire", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Car, tPlaySound), text, "Play sound", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Car, fViewConeAlpha), degrees, "ViewCone Alpha (degrees)", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Car, fViewConeGamma), degrees, "ViewCone Gamma (degrees)", 7, nullptr);
    l = ParameterList_AddParameterMinMax(l, offsetof(Car, fViewConeLength), real, "ViewCone Length (meter)", 7, 0.0,
                                         1000.0);
    l = ParameterList_AddParameter(l, offsetof(Car, tGun.zBarrelModel), s16, "Barrel model", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Car, tGun.zRotationSound), s16, "Rotationsound", 7, nullptr);
    l = ParameterList_AddParameterMinMax(l, offsetof(Car, tGun.fMinAlpha), real, "Min Alpha (deg)", 7, -360.0, 360.0);
    l = ParameterList_AddParameterMinMax(l, offsetof(Car, tGun.fMaxAlpha), real, "Max Alpha (deg)", 7, -360.0, 360.0);
    l = ParameterList_AddParameterMinMax(l, offsetof(Car, tGun.fMaxGamma), real, "Max Gamma (deg)", 7, -360.0, 360.0);
    l = ParameterList_AddParameter(l, offsetof(Car, tGun.nAmmo), Level_GetParameterTypeint32(), "Ammo", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Car, tGun.fAlphaSpeed), real, "Alpha speed (deg/sec)", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Car, tGun.fGammaSpeed), real, "Gamma speed (deg/sec)", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Car, tGun.fBetaSpeed), real, "Beta speed (deg/sec)", 7, nullptr);
    l = ParameterList_AddParameterMinMax(l, offsetof(Car, tGun.fAccuracy), real, "Accuracy", 7, 0.0, 1.0);
    // The final add's result is the list handed out by the get parameter list event.
    m.ptParameterList = ParameterList_AddParameter(l, offsetof(Car, tGun.zWeaponID), Level_GetParameterTypeString32(),
                                                   "WeaponID", 7, nullptr);
    ParameterList* s = ParameterList_New(5);
    s = ParameterList_AddParameter(s, offsetof(Car, tVehicle.tPhysicsObj.tPhysics.vVelocity),
                                   Level_GetParameterTypeReal32x3(), "Velocity", 7, nullptr);
    s = ParameterList_AddParameter(s, offsetof(Car, tVehicle.tPhysicsObj.tPhysics.vDirection),
                                   Level_GetParameterTypeReal32x3(), "VelocityDir", 7, nullptr);
    s = ParameterList_AddParameter(s, offsetof(Car, isExploded), Level_GetParameterTypebool8(), "isExploded", 7,
                                   nullptr);
    s = ParameterList_AddParameter(s, offsetof(Car, tVehicle.afControl), real, "vRealThrust", 7, nullptr);
    m.ptSerializeList = ParameterList_AddParameter(s, offsetof(Car, tVehicle.afTarget), real, "vIdealThrust", 7, nullptr);
    Script_RegisterConst("TASKTYPE_CAR", type);
}

void Car_Close() {
    CarModule& m = Car_t;
    Symbol* symbol = nullptr;
    // The constant is removed only if the symbol table still has it.
    if (Symbol_Find("TASKTYPE_CAR", &symbol)) Script_RemoveSymbol("TASKTYPE_CAR");
    ParameterList_Delete(m.ptSerializeList);
    ParameterList_Delete(m.ptParameterList);
    // The type is deleted only if Open created it. The reset afterwards makes Car_IsCar false
    // again.
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    m = CarModule{};
}

// ---- The mounted gun and detection ----

// The car's mounted gun rides in its attach container.
QTask* Car_GetStationaryGunQTask(QTask* car) {
    // Returns null for a null car, a car without a container, or before the gun type is opened.
    QTask* container = car ? ModelObj_Get(car)->ptContainer : nullptr;
    const QTaskType gun = StationaryGun_GetQTaskType();
    if (!container || gun == QTASK_TYPE_UNDEFINED) return nullptr;
    return QTask_GetFirstChildOfType(container, gun);
}

namespace {

// The mounted gun looks out from its muzzle while the level lets it fire; a
// car without one looks out from itself.
void Car_RunDetection(QTask* car) {
    Car* c = Car_Get(car);
    const uint8_t was = c->isCanFire;
    // The value is truncated to 16 bits and only the low byte is kept. For example, 256 reads as
    // 0, and firing stops.
    const int16_t value = Level_TruncateToInt16(Level_RunLevelExpression(&c->tCanFire, car));
    c->isCanFire = static_cast<uint8_t>(value & 0xFF);
    if (c->isCanFire) {
        QTask* container = ModelObj_Get(car)->ptContainer;
        const QTaskType gunType = AIStationaryGun_GetQTaskType();
        QTask* gun = container && gunType != QTASK_TYPE_UNDEFINED ? QTask_GetFirstChildOfType(container, gunType)
                                                                   : nullptr;
        if (gun) {
            AIStationaryGun_GetMuzzlePosition(gun, &c->tEye.vPosition);
            AIStationaryGun_GetGunOrientation(gun, &c->tEye.mOrientation);
        } else {
            c->tEye.vPosition = QObj_Get(car)->vPosition;
            c->tEye.mOrientation = ModelObj_Get(car)->mOrientation;
        }
        c->tEye.nFlags = 0;
        // Detection runs each tick while firing is allowed and looks from the eye set above.
        AIDetection_RunDetection(&c->tDetection, &c->tEye, car, 1);
        c->isDetecting = 1;
    } else if (was) {
        AIDetection_ClearDetection(&c->tDetection);
        InitDetection(c);
        c->isDetecting = 0;
    }
}

}  // namespace
