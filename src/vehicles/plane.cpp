/*
 * Runs the Plane task type, which Plane_Open registers as a child of the Vehicle type, with its
 * handlers and its editable parameter list; Plane_Close undoes both. The animation system drives
 * it: Plane_ReadChannelsHandler turns the keyboard into channel values, and
 * Plane_UpdateAnimDataHandler turns them into control targets and flags. On tick 0 that handler
 * resets the plane to its placed pose; on later ticks it calls Plane_Move, which eases the
 * controls, tilts the ailerons, applies catapult, engine, wheel and wing forces, then steps the
 * physics. The module record holds the task type and the keyboard of the last recorded tick,
 * shared by every plane.
 */
#include "vehicles/plane.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "foundation/qreference.h"
#include "foundation/random.h"
#include "world/gamefunctions.h"
#include "foundation/inputdevice.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "models/animtask.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/rigiddyncubeobj.h"
#include "physics/physicsobjtype.h"
#include "vehicles/gear.h"
#include "presentation/soundsys.h"
#include "script/symbol.h"
#include "world/dyncubeobj.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// Registered as a script constant in Plane_Open and removed again in Plane_Close.
constexpr char kTypeConstant[] = "TASKTYPE_PLANE";
// Sound name that Plane_RunHandler asks the sound system for when the play-sound expression allows
// it.
constexpr char kEngineSound[] = "su27";

// Process-wide state: the type stays QTASK_TYPE_UNDEFINED until Plane_Open, and abLastKey lets a
// key count as pressed only on the tick it goes down.
struct PlaneModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    uint8_t abLastKey[KEYBOARD_NUM_KEY_CODES] = {};  // the keyboard of the last recorded tick
};
PlaneModule Plane_t;
// Built by Plane_Open, handed out by Plane_GetParameterListHandler, freed by Plane_Close.
ParameterList* Plane_ptParameterList = nullptr;
// Seeded when the module opens; nothing draws from it.
Random Plane_RandomState{};

// Indexed by the channel number that Plane_GetChannelDescriptionHandler is queried with.
const AnimChannelDescription kChannels[PLANE_CHANNELS] = {
    {"dAlpha", 0.0f, -360.0f, 360.0f}, {"dBeta", 0.0f, -360.0f, 360.0f}, {"dGamma", 0.0f, -360.0f, 360.0f},
    {"Thrust", 0.0f, 0.0f, 1.0f},      {"Fire", 0.0f, 0.0f, 1.0f},       {"Cockpit", 0.0f, 0.0f, 1.0f},
    {"Gear", 0.0f, 0.0f, 1.0f},        {"Break", 0.0f, 0.0f, 1.0f},      {"Catapult", 0.0f, 0.0f, 1.0f},
    {"Force Z", 0.0f, 0.0f, 1.0f},
};

// Key codes of the recording keyboard.
constexpr int32_t kDigitKey[10] = {11, 2, 3, 4, 5, 6, 7, 8, 9, 10};  // 0 to 9
// Indexed by digit: 0 gives 1.25 and 1 to 9 give 0.8 to 1.2 in steps of 0.05.
constexpr float kDigitThrust[10] = {1.25f, 0.8f, 0.85f, 0.9f, 0.95f, 1.0f, 1.05f, 1.1f, 1.15f, 1.2f};
constexpr int32_t kKeyQ = 16, kKeyG = 34, kKeyK = 37, kKeyZ = 44, kKeyX = 45, kKeyC = 46, kKeyB = 48, kKeyN = 49,
                  kKeyM = 50;

// km/h into units per tick.
// 30 km/h: below it a plane on the ground gets no air resistance.
constexpr float kWingMinSpeed = 1137.7778f;
// The engine's point of action on the body y axis.
constexpr float kEngineArm = 40960.0f;
// Share of the weight one fully compressed gear leg carries.
constexpr float kGearLoad = 0.4f;

// Prefers the world of the cube the body sits in and falls back to the model object's world; the
// result can be null, so callers check it.
World* WorldOf(QTask* task) {
    const DynCubeObj* d = DynCubeObj_Get(task);
    return d->ptCube ? d->ptCube->ptWorld : ModelObj_Get(task)->ptWorld;
}

Real64x3& PositionOf(QTask* task) { return QObj_Get(task)->vPosition; }
Real32x9& OrientationOf(QTask* task) { return ModelObj_Get(task)->mOrientation; }

// Null unless the physics type exists, carries an extension and was parsed for the Plane task
// type, so a foreign block is never read as a plane's.
VehicleTypeBlock* TypeOf(QTask* plane) {
    const PhysicsObjType* type = Plane_Get(plane)->tVehicle.tPhysicsObj.ptType;
    if (!type || !type->pExtension || type->nTaskType != Plane_t.eQTaskType) return nullptr;
    return static_cast<VehicleTypeBlock*>(type->pExtension);
}

// PHYSICSOBJ_DEFAULT_MASS stands in when no physics type is set.
float MassOf(QTask* plane) {
    const PhysicsObjType* type = Plane_Get(plane)->tVehicle.tPhysicsObj.ptType;
    return type ? type->fMass : PHYSICSOBJ_DEFAULT_MASS;
}

void MoveTo(QTask* plane, const Real64x3* position) { PhysicsObj_MoveTo(plane, WorldOf(plane), position); }

// Deleting before creating rebuilds the attached objects for the current model and pose.
void RecreateParts(QTask* plane) {
    Vehicle_DeleteAttachObjects(plane);
    Vehicle_CreateAttachObjects(plane);
}

// Moves by at most step and never overshoots: Approach(0.9, 1.0, 0.05) gives 0.95, and
// Approach(0.98, 1.0, 0.05) gives 1.0.
float Approach(float value, float goal, float step) {
    if (value < goal) return value + step > goal ? goal : value + step;
    if (value > goal) return value - step < goal ? goal : value - step;
    return value;
}

// A channel value rounded to the integer XORed into a switch.
uint8_t Rounded(float value) { return static_cast<uint8_t>(std::lround(value)); }

// The start velocity: "Speed", or with none a typed plane flies off along
// the body y axis of m at the thrust's share of the reference speed.
void SetStartVelocity(QTask* plane, const Real32x9& m) {
    // The start velocity also depends on the thrust already in afControl, so callers set thrust
    // first.
    Plane* pl = Plane_Get(plane);
    PhysicsObj& p = pl->tVehicle.tPhysicsObj;
    const Real32x3& speed = p.vStartVelocity;
    const VehicleTypeBlock* block = TypeOf(plane);
    if (speed.x == 0.0f && speed.y == 0.0f && speed.z == 0.0f && p.ptType) {
        // A type that is not a plane block gives a reference of 0, so the plane starts at rest. At
        // thrust 1.0 and a reference of 900 the speed is 1.0 / 1.25 * 900 = 720 km/h, about 27307
        // units a tick, since 1 km/h is about 37.93 units a tick.
        const float reference = block ? block->afValue[0] : 0.0f;
        // km/h into units a tick, divided as written (a rounded quotient lands a step off).
        const float s = pl->tVehicle.afControl[PLANE_THRUST] / 1.25f * reference * 4096.0f * 1000.0f / 108000.0f;
        const Real32x3 along = {0.0f, s, 0.0f};
        Real32x9_MulReal32x3(&p.tPhysics.vVelocity, &m, &along);
    } else {
        p.tPhysics.vVelocity = speed;
    }
    Physics_UpdateSpeedApproximation(&p.tPhysics);
}

// -1 marks a channel with no value this tick; Plane_ReadChannelsHandler writes it for keys that
// are not acting.
bool IsSet(float channel) { return channel != -1.0f; }

}  // namespace

QTaskType Plane_GetQTaskType() { return Plane_t.eQTaskType; }

// Gives null for a null task, before Plane_Open, or for a task whose type does not derive from
// Plane; derived types count.
Plane* Plane_GetPlane(QTask* task) {
    if (!task || Plane_t.eQTaskType == QTASK_TYPE_UNDEFINED) return nullptr;
    return QTask_IsQTaskTypeDerived(QTaskType(task->nType), Plane_t.eQTaskType) ? Plane_Get(task) : nullptr;
}

// Gives speed as a share of top speed, clamped to 0..1. A top speed of 900 km/h is 34133 units a
// tick, so a speed of 17067 gives 0.5. A top of zero, a negative top or NaN gives 0.
float Plane_GetSpeedFactor(float speed, float topSpeedKmh) {
    const float top = topSpeedKmh * 1000.0f * 4096.0f / 108000.0f;
    if (!(top > 0.0f)) return 0.0f;
    const float k = speed / top;
    return k < 0.0f ? 0.0f : k > 1.0f ? 1.0f : k;
}

// Starts the plane at the origin with the identity orientation, no model name and empty wings. It
// joins the active world only if there is one. Canopy closed, gear down and thrust 1.0 are the
// starting values that Plane_InitParameters copies into the live flags.
void Plane_Init(QTask* plane) {
    RigidDynCubeObj_Init(nullptr, plane, nullptr);
    Plane* pl = Plane_Get(plane);
    OrientationOf(plane) = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    PositionOf(plane) = {0, 0, 0};
    if (World* world = World_ptActiveWorld) {
        ModelObj_Get(plane)->ptWorld = world;
        World_RegisterDynCubeObjFirstTimeRadius(world, plane, &PositionOf(plane), RigidDynCubeObj_GetRadius(plane), 2);
    }
    pl->ptChannels = SoundSys_CreateChannelList(PLANE_SOUND_CHANNELS);
    pl->ptSound = nullptr;
    pl->tVehicle.tPhysicsObj.zModel[0] = 0;
    for (Wing& w : pl->atWing) w = Wing{};
    Vehicle_Create(plane);
    pl->tVehicle.fOriginalThrust = 1.0f;
    pl->isStartCanopy = 0;
    pl->isStartGear = 1;
    Plane_InitParameters(plane);
}

// Copies the start flags into the live ones, clears brake, catapult and Force Z, and rebuilds the
// wings only once a physics type is set.
void Plane_InitParameters(QTask* plane) {
    Plane* pl = Plane_Get(plane);
    pl->isCanopyOpen = pl->isStartCanopy;
    pl->isGearDown = pl->isStartGear;
    pl->nGearStatus = pl->nHatchStatus = static_cast<int8_t>(pl->isGearDown);
    pl->tVehicle.isBrake = 0;
    pl->isCatapult = 0;
    pl->isForceZ = 0;
    if (pl->tVehicle.tPhysicsObj.ptType) Plane_InitWings(plane);
}

// Copies up to nWings wings from the block, clamped to VEHICLE_MAX_WINGS, then overwrites slots 3
// and 4 with ailerons made from slot 2.
void Plane_InitWings(QTask* plane) {
    Plane* pl = Plane_Get(plane);
    VehicleTypeBlock* block = TypeOf(plane);
    if (!block) return;
    const int32_t n = std::clamp(block->nWings, 0, VEHICLE_MAX_WINGS);
    for (int32_t i = 0; i < n; ++i) pl->atWing[i] = block->atWing[i];
    // The ailerons: half the main wing each, mirrored at 4 m either side.
    const Wing& main = block->atWing[2];
    // The ailerons take the main wing's normal and z, with y negated and x at plus or minus 16384.
    Wing left{main.fCoefficient / 2.0f, main.vNormal, {16384.0f, -main.vPosition.y, main.vPosition.z}};
    Wing right{main.fCoefficient / 2.0f, main.vNormal, {-16384.0f, -main.vPosition.y, main.vPosition.z}};
    // The block gets the ailerons too, so every plane of this type shares them. Plane_Move rotates
    // from the block's unturned normals, and brake release restores from the block's coefficients.
    pl->atWing[3] = block->atWing[3] = left;
    pl->atWing[4] = block->atWing[4] = right;
}

// The play-sound expression is set up empty here and compiled in Plane_UpdateInternalDataHandler.
void* Plane_CreateHandler(QTask* plane, void*) {
    Plane_Init(plane);
    Level_InitLevelExpression(&Plane_Get(plane)->tPlaySound);
    return nullptr;
}

void Plane_RemoveSounds(QTask* plane) {
    Plane* pl = Plane_Get(plane);
    // The reference is cleared even when no sound existed, so Plane_RunHandler knows to create a
    // new one.
    if (pl->ptSound) QTask_DeleteQTaskAndQTaskRefSafe(&pl->ptSound);
    pl->ptSound = nullptr;
}

// The vehicle parts go first, then the world registration, sound channels, expression, engine
// sound and model, the reverse of how they were set up.
void* Plane_DeleteHandler(QTask* plane) {
    Plane* pl = Plane_Get(plane);
    Vehicle_Delete(plane);
    if (World* world = WorldOf(plane)) World_RemoveDynCubeObj(world, plane);
    SoundSys_DeleteChannelList(pl->ptChannels);
    pl->ptChannels = nullptr;
    Level_DeinitLevelExpression(&pl->tPlaySound);
    Plane_RemoveSounds(plane);
    RigidDynCubeObj_SetLODVirModel(plane, nullptr);
    return nullptr;
}

void* Plane_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Plane_ptParameterList;
    return nullptr;
}

// Runs after parameters change: it reloads the model, resets thrust, velocity and pose, and
// rebuilds the attached parts.
void* Plane_UpdateInternalDataHandler(QTask* plane, void*) {
    Plane* pl = Plane_Get(plane);
    PhysicsObj& p = pl->tVehicle.tPhysicsObj;
    Vehicle_DeleteAttachObjects(plane);
    // Forces a terminator, so a name that fills the field cannot run past it.
    p.zModel[PLANE_MODEL_SIZE - 1] = 0;
    // A found model loads its physics type by the same name and re-applies the start flags.
    if (LODVirModel* slot = p.zModel[0] ? MTP_GetLODVirModelExists(p.zModel) : nullptr) {
        RigidDynCubeObj_SetLODVirModel(plane, slot);
        PhysicsObj_Init(plane, PhysicsObjType_FindType(p.zModel));
        Plane_InitParameters(plane);
    } else if (p.zModel[0] && p.zModel[1] != '*') {
        // The marked name is cut to fit the field.
        char shown[PLANE_MODEL_SIZE + 6];
        std::snprintf(shown, sizeof shown, "** %s **", p.zModel);
        // Only PLANE_MODEL_SIZE - 1 characters survive, so a long name loses its closing stars.
        std::memcpy(p.zModel, shown, PLANE_MODEL_SIZE - 1);
        p.zModel[PLANE_MODEL_SIZE - 1] = 0;
    }
    pl->tVehicle.afControl[PLANE_THRUST] = pl->tVehicle.afTarget[PLANE_THRUST] = pl->tVehicle.fOriginalThrust;
    // The orientation the plane had before it takes its start pose.
    SetStartVelocity(plane, OrientationOf(plane));
    MoveTo(plane, &p.vPlacedPosition);
    OrientationOf(plane) = p.mStartOrientation;
    RecreateParts(plane);
    // The container's children, such as the gears, get the same update so they follow the new
    // pose.
    if (QTask* container = ModelObj_Get(plane)->ptContainer)
        QTask_TriggerQTaskEventChildren(container, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    // Compiled against this plane; Plane_RunHandler evaluates it every run.
    Level_CompileLevelExpression(&pl->tPlaySound, plane);
    return nullptr;
}

// Sounds are placed at the plane's position with no orientation, and they read the channel list
// that Plane_Move fills.
void* Plane_SoundUpdateParameterListHandler(QTask* plane, void* context) {
    auto* request = static_cast<SoundParameterRequest*>(context);
    request->pvOrigin = &PositionOf(plane);
    request->ptOrientation = nullptr;
    request->ptChannels = Plane_Get(plane)->ptChannels;
    return nullptr;
}

void* Plane_UpdateAnimDataHandler(QTask* plane, void* context) {
    const auto* update = static_cast<const AnimDataUpdate*>(context);
    const float* c = update->pfChannels;
    Plane* pl = Plane_Get(plane);
    Vehicle& v = pl->tVehicle;
    // The three rotation targets are taken every tick, while thrust and the switches change only
    // when their channel carries a value.
    v.afTarget[PLANE_ALPHA] = c[PLANE_CHANNEL_ALPHA];
    v.afTarget[PLANE_BETA] = c[PLANE_CHANNEL_BETA];
    v.afTarget[PLANE_GAMMA] = c[PLANE_CHANNEL_GAMMA];
    if (IsSet(c[PLANE_CHANNEL_THRUST])) v.afTarget[PLANE_THRUST] = c[PLANE_CHANNEL_THRUST];
    // Toggle channels carry 1 on the tick a key goes down, so the XOR flips the flag once per
    // press; a recorded 0 leaves it as it is.
    if (IsSet(c[PLANE_CHANNEL_COCKPIT])) pl->isCanopyOpen ^= Rounded(c[PLANE_CHANNEL_COCKPIT]);
    if (IsSet(c[PLANE_CHANNEL_GEAR])) pl->isGearDown ^= Rounded(c[PLANE_CHANNEL_GEAR]);
    // Brake and catapult are held flags, on only while their channel has a value.
    v.isBrake = IsSet(c[PLANE_CHANNEL_BREAK]) ? 1 : 0;
    pl->isCatapult = IsSet(c[PLANE_CHANNEL_CATAPULT]) ? 1 : 0;
    if (IsSet(c[PLANE_CHANNEL_FORCE_Z])) pl->isForceZ ^= Rounded(c[PLANE_CHANNEL_FORCE_Z]);
    // Tick 0 restores the placed position, start orientation, fresh physics, zeroed rotation
    // controls, original thrust and start flags. The start velocity then uses the start
    // orientation.
    if (update->nTick == 0) {
        PhysicsObj& p = v.tPhysicsObj;
        MoveTo(plane, &p.vPlacedPosition);
        OrientationOf(plane) = p.mStartOrientation;
        PhysicsObj_Init(plane, p.ptType);
        for (int32_t k = PLANE_ALPHA; k <= PLANE_GAMMA; ++k) v.afControl[k] = v.afTarget[k] = 0.0f;
        v.afControl[PLANE_THRUST] = v.afTarget[PLANE_THRUST] = v.fOriginalThrust;
        RecreateParts(plane);
        Plane_InitParameters(plane);
        SetStartVelocity(plane, OrientationOf(plane));
        return nullptr;
    }
    // Negative ticks only record targets; nothing moves.
    if (update->nTick < 0) return nullptr;
    Plane_Move(plane);
    Vehicle_Run(plane);
    return nullptr;
}

// The per-tick flight step, with the type's value table read as follows. V[0] is the reference
// speed, V[1] and V[3] scale the ailerons, V[2], V[4] and V[6] smooth alpha, beta and gamma. V[5]
// scales the nozzle, V[7] is the top speed in km/h, and V[8] and V[9] are the thrust steps.
void Plane_Move(QTask* plane) {
    Plane* pl = Plane_Get(plane);
    Vehicle& v = pl->tVehicle;
    PhysicsObj& p = v.tPhysicsObj;
    const VehicleTypeBlock* block = TypeOf(plane);
    static const float kNone[VEHICLE_TYPE_VALUES] = {};
    // With no plane block all values read 0: the thrust never moves, the speed factor is 0, and
    // the controls jump straight to their damped targets.
    const float* V = block ? block->afValue : kNone;
    const float mass = MassOf(plane);
    const float weight = mass * PHYSICSOBJ_GRAVITY;
    const float s = p.tPhysics.fSpeed;
    Real32x9& m = OrientationOf(plane);

    const float k = Plane_GetSpeedFactor(s, V[7]);

    // With the gear up the airframe's own points meet the ground; with it
    // down the legs carry the plane.
    if (p.ptType) {
        const int32_t n = std::clamp(p.ptType->nPoints, 0, PHYSICSOBJ_MAX_COLL_POINTS);
        // With the gear down these points are switched off and Plane_AddWheelForces holds the
        // plane up instead.
        for (int32_t i = 0; i < n; ++i) p.atCollPoint[i].isEnabled = pl->isGearDown ? 0 : 1;
    }

    float& thrust = v.afControl[PLANE_THRUST];
    const float ideal = v.afTarget[PLANE_THRUST];
    // On the ground a target below 1.0 is lowered by 0.6, so a target of 0.9 aims at 0.3, while
    // 1.25 stays as it is.
    const float target = p.nContacts == 0 || ideal >= 1.0f ? ideal : ideal - 0.6f;
    // Below 0.8 the thrust changes by V[9] a tick, and from 0.8 up by V[8].
    thrust = Approach(thrust, target, thrust < 0.8f ? V[9] : V[8]);
    // Tiny thrust snaps to zero so the engine force below is skipped.
    if (thrust < 0.001f) thrust = 0.0f;

    // Gives 0.995 at rest and about 0.99417 at top speed, so the controls relax a little faster
    // when flying fast.
    const float damping = 0.995f - k * 0.00083f;
    const int32_t smoothing[3] = {2, 4, 6};
    for (int32_t c = PLANE_ALPHA; c <= PLANE_GAMMA; ++c) {
        const float f = V[smoothing[c - PLANE_ALPHA]];
        // Blends the target in by 1 - f. With f 0.8, target 1, control 0 and damping 0.995 the
        // control becomes 0.2 * 0.995 = 0.199.
        v.afControl[c] = ((1.0f - f) * v.afTarget[c] + v.afControl[c] * f) * damping;
    }
    const float ra = v.afControl[PLANE_ALPHA], rb = v.afControl[PLANE_BETA], rg = v.afControl[PLANE_GAMMA];

    // Ailerons turn only with a plane block, a nonzero control, and either no ground contact or a
    // speed of at least 10 units a tick.
    if (block && (ra != 0.0f || rb != 0.0f || rg != 0.0f) && (p.nContacts == 0 || s >= 10.0f)) {
        const float a = ra * V[1] * REAL32_PI / 360.0f;
        const float b = rb * V[3] * REAL32_PI / 360.0f;
        // Half of each scaled value is turned to radians. The left aileron gets -a-b and the right
        // b-a, each capped at V[1] from above, and each is rotated about x from the block's
        // normal.
        const float angles[2] = {std::min(-a - b, V[1]), std::min(b - a, V[1])};
        for (int32_t i = 0; i < 2; ++i) {
            Real32x9 rx;
            Real32x9_CreateAlpha(&rx, angles[i]);
            Real32x9_MulReal32x3(&pl->atWing[3 + i].vNormal, &rx, &block->atWing[3 + i].vNormal);
        }
    }

    if (block) {
        const bool brake = v.isBrake != 0;
        // Braking triples wing 1, cuts the main wing to 0.75, and gives each aileron half of the
        // braked main wing; releasing restores the block's values.
        pl->atWing[1].fCoefficient = block->atWing[1].fCoefficient * (brake ? 3.0f : 1.0f);
        pl->atWing[2].fCoefficient = block->atWing[2].fCoefficient * (brake ? 0.75f : 1.0f);
        for (int32_t i = 3; i <= 4; ++i)
            pl->atWing[i].fCoefficient =
                brake ? block->atWing[2].fCoefficient * 0.75f / 2.0f : block->atWing[i].fCoefficient;
    }

    if (pl->isCatapult) {
        // Added every tick while the flag holds: PLANE_CATAPULT_FACTOR times the weight.
        const PhysicsPointForce f{{0.0f, weight * PLANE_CATAPULT_FACTOR, 0.0f}, {0.0f, 0.0f, 0.0f}};
        Physics_AddPointForce(&p.tPhysics, &f);
    }

    if (thrust != 0.0f) {
        // The thrust is a multiple of the weight, applied at kEngineArm, so at thrust 1.0 it
        // equals the weight.
        PhysicsPointForce f{{0.0f, thrust * weight, 0.0f}, {0.0f, kEngineArm, 0.0f}};
        if (p.nContacts == 0) {
            // The vectored nozzle turns the thrust about the body z axis.
            Real32x9 rz;
            // Airborne only: the gamma control times V[5] gives degrees, and half of that is
            // turned into radians.
            Real32x9_CreateGamma(&rz, rg * V[5] * REAL32_PI * 0.5f / 180.0f);
            const Real32x3 straight = f.vForce;
            Real32x9_MulReal32x3(&f.vForce, &rz, &straight);
        }
        Physics_AddPointForce(&p.tPhysics, &f);
    }

    // Runs even when the body is idle, so gear on the ground can still push.
    Plane_AddWheelForces(plane);

    if (!PhysicsObj_IsIdle(plane)) {
        // Wings act in the air, or on the ground above 30 km/h; the air is taken as still, so it
        // meets the plane at minus its velocity.
        if (block && block->nWings > 0 && (p.nContacts == 0 || s > kWingMinSpeed)) {
            const Real32x3 air = {-p.tPhysics.vVelocity.x, -p.tPhysics.vVelocity.y, -p.tPhysics.vVelocity.z};
            Wing_ApplyAirResistance(pl->atWing, std::min(block->nWings, VEHICLE_MAX_WINGS), WING_AIR_FACTOR,
                                    &p.tPhysics, &m, &air);
        }
        CollisionFilter filter{1, plane};
        PhysicsObj_Update(plane, PHYSICSOBJ_GRAVITY, 1.0f, 0.92f, WorldOf(plane),
                          QTaskEvent(QTASK_EVENT_COLLISION_EVAL), &filter);
    }

    // Channel 0 carries the thrust and channel 1 switches on above 0.01; a list shorter than
    // PLANE_SOUND_CHANNELS is left as it is.
    if (pl->ptChannels && pl->ptChannels->nCount >= PLANE_SOUND_CHANNELS) {
        pl->ptChannels->atChannel[0].fValue = thrust;
        pl->ptChannels->atChannel[1].fValue = thrust > 0.01f ? 1.0f : 0.0f;
    }
}

// Gear-type children of the container act as legs, up to PLANE_MAX_GEARS. Each casts a ray
// downward from PLANE_GEAR_PROBE above its magic vertex to the vertex. The force acts at the
// vertex's local position plus the gear's offset.
void Plane_AddWheelForces(QTask* plane) {
    PhysicsObj& p = Plane_Get(plane)->tVehicle.tPhysicsObj;
    QTask* container = ModelObj_Get(plane)->ptContainer;
    QTask* gears[PLANE_MAX_GEARS];
    int32_t n = 0;
    for (QTask* g = container ? QTask_GetFirstChildOfType(container, Gear_GetQTaskType()) : nullptr;
         g && n < PLANE_MAX_GEARS; g = QTask_GetNextSiblingOfType(g, Gear_GetQTaskType()))
        gears[n++] = g;
    World* world = WorldOf(plane);
    if (n == 0 || !world) return;
    Real64x3 from[PLANE_MAX_GEARS], to[PLANE_MAX_GEARS];
    Real32x3 point[PLANE_MAX_GEARS];
    for (int32_t i = 0; i < n; ++i) {
        GameFunctions_GetMagicVertex(&to[i], gears[i], 0);
        from[i] = {to[i].x, to[i].y, to[i].z + PLANE_GEAR_PROBE};
        Real64x3 local;
        GameFunctions_GetMagicVertexLocal(&local, gears[i], 0);
        const Real32x3& attach = ModelObj_Get(gears[i])->vRelativePosition;
        point[i] = {static_cast<float>(local.x) + attach.x, static_cast<float>(local.y) + attach.y,
                    static_cast<float>(local.z) + attach.z};
    }
    TraceLinesResult hits[PLANE_MAX_GEARS] = {};
    CollisionFilter filter{1, plane};
    World_TraceLines(world, hits, from, to, n, QTaskEvent(QTASK_EVENT_COLLISION_EVAL), &filter, 0xFFFFFFFFu);
    const float load = MassOf(plane) * PHYSICSOBJ_GRAVITY * kGearLoad;
    constexpr double kFree = PLANE_GEAR_PROBE - PLANE_GEAR_SPRING;  // a hit nearer than this bottoms
    Physics& ph = p.tPhysics;
    const float grip = Plane_Get(plane)->tVehicle.afControl[PLANE_THRUST] / 1.25f;
    double penetration = 0.0;
    bool isBottomed = false;
    for (int32_t i = 0; i < n; ++i) {
        const double d = hits[i].fDistance;
        // No hit, or a hit beyond the probe length, gives no force.
        if (!hits[i].isHit || d > PLANE_GEAR_PROBE) continue;
        float force;
        // The spring force runs from 0 at the probe length to the full load at kFree. Nearer hits
        // rise from the load to twice the load at distance 0, so halfway to kFree gives 1.5 times
        // the load.
        if (d < kFree) {
            force = static_cast<float>((kFree - d) / kFree + 1.0) * load;
            penetration = std::max(penetration, kFree - d);
            isBottomed = true;
        } else {
            force = static_cast<float>((PLANE_GEAR_PROBE - d) / PLANE_GEAR_SPRING) * load;
        }
        const PhysicsPointForce f{{0.0f, 0.0f, force}, point[i]};
        Physics_AddPointForce(&ph, &f);
        // Each touching leg scales horizontal velocity by thrust / 1.25. Full thrust keeps it,
        // zero thrust stops it, and with two legs touching the factor applies twice.
        ph.vVelocity.x *= grip;
        ph.vVelocity.y *= grip;
        ph.vAngularMomentum = {ph.vAngularMomentum.x * 0.98f, ph.vAngularMomentum.y * 0.98f,
                               ph.vAngularMomentum.z * 0.98f};
    }
    // A bottomed leg lifts the plane by the deepest penetration found.
    if (isBottomed) {
        const Real64x3 up = {PositionOf(plane).x, PositionOf(plane).y, PositionOf(plane).z + penetration};
        MoveTo(plane, &up);
    }
}

void* Plane_RunHandler(QTask* plane) {
    Plane* pl = Plane_Get(plane);
    // Without an expression the sound plays. A NaN or infinite result counts as 0, which removes
    // the sound; a nonzero result creates it once.
    int32_t play = 1;
    if (Level_LevelExpressionDefined(&pl->tPlaySound)) {
        const double value = Level_RunLevelExpression(&pl->tPlaySound, plane);
        play = std::isfinite(value) ? Level_TruncateToInt32(value) : 0;
    }
    if (play == 0) {
        Plane_RemoveSounds(plane);
    } else if (!pl->ptSound) {
        if (QTask* sound = SoundSys_NewSoundFn(plane, kEngineSound)) pl->ptSound = QTask_NewQTaskRef(sound);
    }
    // Children such as the gears run after the plane's sound is settled.
    QTask_TriggerQTaskEventChildrenNoContext(plane, QTASK_EVENT_RUN);
    return nullptr;
}

void* Plane_GetChannelDescriptionHandler(QTask*, void* context) {
    auto* query = static_cast<AnimChannelQuery*>(context);
    const int32_t i = query->nChannel;
    // Numbers outside 0 to PLANE_CHANNELS - 1 get a null description.
    query->ptDescription = i >= 0 && i < PLANE_CHANNELS ? &kChannels[i] : nullptr;
    return nullptr;
}

void* Plane_GetKeyframeSizeHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = PLANE_KEYFRAME_SIZE;
    return nullptr;
}

void* Plane_SaveKeyframeHandler(QTask* plane, void* context) {
    Vehicle_SaveKeyframeHandler(plane, context);
    const Plane* pl = Plane_Get(plane);
    // The vehicle writes its part first. The five plane flags follow at VEHICLE_KEYFRAME_SIZE in
    // the same order Plane_RestoreKeyframeHandler reads them, so the two lists must change
    // together.
    uint8_t* out = static_cast<const AnimKeyframeSave*>(context)->pCursor + VEHICLE_KEYFRAME_SIZE;
    for (uint8_t b : {pl->isCanopyOpen, pl->isGearDown, pl->tVehicle.isBrake, pl->isCatapult, pl->isForceZ}) *out++ = b;
    return nullptr;
}

void* Plane_RestoreKeyframeHandler(QTask* plane, void* context) {
    Vehicle_RestoreKeyframeHandler(plane, context);
    Plane* pl = Plane_Get(plane);
    const uint8_t* cursor = static_cast<const AnimKeyframeRestore*>(context)->pCursor;
    const uint8_t* in = cursor + VEHICLE_KEYFRAME_SIZE;
    for (uint8_t* b : {&pl->isCanopyOpen, &pl->isGearDown, &pl->tVehicle.isBrake, &pl->isCatapult, &pl->isForceZ})
        *b = *in++;
    // The position is read as three doubles starting three floats into the keyframe; memcpy copies
    // them without relying on their alignment.
    const uint8_t* position = cursor + 3 * sizeof(float);
    Real64x3 at;
    std::memcpy(&at.x, position, sizeof(double));
    std::memcpy(&at.y, position + sizeof(double), sizeof(double));
    std::memcpy(&at.z, position + 2 * sizeof(double), sizeof(double));
    MoveTo(plane, &at);
    return nullptr;
}

void* Plane_ReadChannelsHandler(QTask* plane, void* context) {
    float* c = static_cast<float*>(context);
    const uint8_t* key = Keyboard_tKeyboard.abyKey;
    uint8_t* last = Plane_t.abLastKey;
    const auto down = [&](int32_t code) { return (key[code] & KEYBOARD_KEY_DOWN) != 0; };
    // True only on the tick a key goes down, compared with the keyboard copied at the end of the
    // last call.
    const auto latched = [&](int32_t code) { return down(code) && (last[code] & KEYBOARD_KEY_DOWN) == 0; };
    const auto toggle = [&](int32_t code) { return latched(code) ? 1.0f : -1.0f; };
    // The pitch and roll keys, their two modifiers and the thrust-0 key are
    // left unmapped: pitch and roll read 0 and the modifiers are always up.
    c[PLANE_CHANNEL_ALPHA] = c[PLANE_CHANNEL_BETA] = 0.0f;
    // X alone gives 1, Z alone -1, and both or neither 0.
    c[PLANE_CHANNEL_GAMMA] = static_cast<float>(down(kKeyX)) - static_cast<float>(down(kKeyZ));
    const float ideal = Plane_Get(plane)->tVehicle.afTarget[PLANE_THRUST];
    float thrust = -1.0f;
    // Digits are scanned 1 to 9 and then 0, so a later held digit wins; N and M presses below
    // override them all.
    for (int32_t n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0})
        if (down(kDigitKey[n])) thrust = kDigitThrust[n];
    // One press steps the current target by 0.01, held at 0.8 or 1.25: from 0.805, N gives 0.8. If
    // both are pressed, M wins.
    if (latched(kKeyN)) thrust = std::max(ideal - 0.01f, 0.8f);
    if (latched(kKeyM)) thrust = std::min(ideal + 0.01f, 1.25f);
    // -1 leaves the target thrust unchanged in Plane_UpdateAnimDataHandler.
    c[PLANE_CHANNEL_THRUST] = thrust;
    c[PLANE_CHANNEL_COCKPIT] = toggle(kKeyC);
    c[PLANE_CHANNEL_GEAR] = toggle(kKeyG);
    c[PLANE_CHANNEL_BREAK] = down(kKeyB) ? 1.0f : -1.0f;
    c[PLANE_CHANNEL_CATAPULT] = toggle(kKeyK);
    c[PLANE_CHANNEL_FORCE_Z] = toggle(kKeyQ);
    std::memcpy(last, key, KEYBOARD_NUM_KEY_CODES);
    return nullptr;
}

// A plane's type block is exactly a VehicleTypeBlock, with nothing added.
void* Plane_GetGetPhysicsObjTypeSizeHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = static_cast<int32_t>(sizeof(VehicleTypeBlock));
    return nullptr;
}

void Plane_Open() {
    PlaneModule& m = Plane_t;
    // The type is derived from Vehicle and marked as saved with the level.
    const QTaskType type = m.eQTaskType = QTask_NewQTaskType("Plane", sizeof(Plane), Vehicle_GetQTaskType(), 0);
    Level_SetQTaskTypeSaved(type);
    Script_RegisterConst(kTypeConstant, type);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, Plane_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, Plane_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, Plane_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetGetParameterListQTaskEvent(), Plane_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  Plane_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(type, SoundSys_GetUpdateParameterListQTaskEvent(),
                                  Plane_SoundUpdateParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetUpdateAnimDataQTaskEvent(), Plane_UpdateAnimDataHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetGetChannelDescriptionQTaskEvent(),
                                  Plane_GetChannelDescriptionHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetGetKeyframeSizeQTaskEvent(), Plane_GetKeyframeSizeHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetReadChannelsQTaskEvent(), Plane_ReadChannelsHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetRestoreKeyframeQTaskEvent(), Plane_RestoreKeyframeHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetSaveKeyframeQTaskEvent(), Plane_SaveKeyframeHandler);
    Random_InitState(&Plane_RandomState);

    const int32_t flag = Level_GetParameterTypebool8();
    // Each add may hand back a different list, so l is replaced every time and the last result is
    // stored.
    ParameterList* l = ParameterList_New(10);
    l = ParameterList_AddParameter(l, offsetof(Plane, tVehicle.tPhysicsObj.vPlacedPosition),
                                   Level_GetParameterTypeObjectPos(), "Position", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Plane, tVehicle.tPhysicsObj.mStartOrientation),
                                   Level_GetParameterTypeReal32x9(), "Orientation", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Plane, tVehicle.fOriginalThrust), Level_GetParameterTypeReal32(),
                                   "Original Thrust", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Plane, tVehicle.tPhysicsObj.vStartVelocity),
                                   Level_GetParameterTypeReal32x3(), "Speed", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Plane, tVehicle.tPhysicsObj.zModel), Level_GetParameterTypeString16(),
                                   "Model", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Plane, isStartGear), flag, "Gear", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Plane, isStartCanopy), flag, "Canopy", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Plane, tVehicle.tPhysicsObj.isContactForces), flag,
                                   "Collision detection", 7, nullptr);
    // "Force Z" edits the physics object's upright flag, not the isForceZ that the channels
    // toggle.
    l = ParameterList_AddParameter(l, offsetof(Plane, tVehicle.tPhysicsObj.isUpright), flag, "Force Z", 7, nullptr);
    Plane_ptParameterList = ParameterList_AddParameter(l, offsetof(Plane, tPlaySound),
                                                       Level_GetParameterTypeVarString(), "Play sound", 7, nullptr);
}

// The script constant is removed only if it is still found. Resetting the module clears the task
// type and the recorded keyboard, so Plane_GetPlane gives null until the next Plane_Open.
void Plane_Close() {
    PlaneModule& m = Plane_t;
    Symbol* symbol = nullptr;
    if (Symbol_Find(kTypeConstant, &symbol)) Script_RemoveSymbol(kTypeConstant);
    ParameterList_Delete(Plane_ptParameterList);
    Plane_ptParameterList = nullptr;
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    m = PlaneModule{};
}
