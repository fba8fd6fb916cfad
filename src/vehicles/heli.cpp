/*
 * Runs a helicopter vehicle. Setup covers physics, sound, AI detection and level expressions, and
 * the edited-parameter handler rebuilds all of these. Flight is driven through animation channels:
 * Heli_ReadChannelsHandler turns keyboard state into five channel values.
 * Heli_UpdateAnimDataHandler copies those values into the vehicle targets and, on positive ticks,
 * calls Heli_Move, which eases the controls and applies turn, wheel, air and gravity forces.
 * Heli_RunHandler evaluates the sound, door and can-fire expressions. A destroyed heli explodes
 * once and deletes itself after a countdown. Heli_Open registers the type, its handlers and the
 * shared parameter list that Heli_Close frees.
 */
#include "vehicles/heli.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "foundation/qreference.h"
#include "foundation/random.h"
#include "foundation/tasklist.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "foundation/inputdevice.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "humans/human.h"
#include "models/animtask.h"
#include "models/attach.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/rigiddyncubeobj.h"
#include "vehicles/helidoor.h"
#include "vehicles/helitype.h"
#include "vehicles/heliwheel.h"
#include "presentation/soundsys.h"
#include "script/symbol.h"
#include "weapons/explosion0.h"
#include "world/dyncubeobj.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

constexpr char kTypeConstant[] = "TASKTYPE_HELI";
constexpr char kRotorSound[] = "helicopter_1";

struct HeliModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    uint8_t abLastKey[KEYBOARD_NUM_KEY_CODES] = {};  // the keyboard of the last recorded tick
};
HeliModule Heli_t;
// Built once by Heli_Open, shared by every heli through the parameter-list handler, and freed by
// Heli_Close.
ParameterList* Heli_ptParameterList = nullptr;

// The channel order is fixed: 0 to 2 are the alpha, beta and gamma turn targets, 3 is thrust and 4
// is the pilot animation. The read and update handlers index c[0] to c[4] in this order.
const AnimChannelDescription kChannels[HELI_CHANNELS] = {
    {"dAlpha", 0.0f, -360.0f, 360.0f}, {"dBeta", 0.0f, -360.0f, 360.0f}, {"dGamma", 0.0f, -360.0f, 360.0f},
    {"Thrust", 0.0f, 0.0f, 1.0f},      {"PilotAnim", 0.0f, 0.0f, 16.0f},
};

// Key codes of the recording keyboard.
constexpr int32_t kDigitKey[10] = {11, 2, 3, 4, 5, 6, 7, 8, 9, 10};  // 0 to 9
constexpr int32_t kKeyA = 30, kKeyZ = 44, kKeyX = 45, kKeyN = 49, kKeyM = 50;
// Indexed by digit: digits 1 to 9 step by 0.04 from 0.84 to 1.16, with 5 giving 1.0, and 0 gives
// 1.2.
constexpr float kDigitThrust[10] = {1.2f, 0.84f, 0.88f, 0.92f, 0.96f, 1.0f, 1.04f, 1.08f, 1.12f, 1.16f};

// Once the object sits in a cube, the cube's world takes precedence over the model's own world
// pointer.
World* WorldOf(QTask* task) {
    const DynCubeObj* d = DynCubeObj_Get(task);
    return d->ptCube ? d->ptCube->ptWorld : ModelObj_Get(task)->ptWorld;
}

Real64x3& PositionOf(QTask* task) { return QObj_Get(task)->vPosition; }
Real32x9& OrientationOf(QTask* task) { return ModelObj_Get(task)->mOrientation; }

// Returns null unless the type's extension was made for the heli type, so another type's block is
// never read as a HeliTypeBlock.
const HeliTypeBlock* TypeOf(QTask* heli) {
    const PhysicsObjType* type = Heli_Get(heli)->tVehicle.tPhysicsObj.ptType;
    if (!type || !type->pExtension || type->nTaskType != Heli_t.eQTaskType) return nullptr;
    return static_cast<const HeliTypeBlock*>(type->pExtension);
}

float MassOf(QTask* heli) {
    const PhysicsObjType* type = Heli_Get(heli)->tVehicle.tPhysicsObj.ptType;
    return type ? type->fMass : PHYSICSOBJ_DEFAULT_MASS;
}

float Radius(QTask* heli) { return RigidDynCubeObj_GetRadius(heli); }

// A registered object is moved through the world so its cube membership follows; otherwise only
// the stored position changes.
void MoveTo(QTask* heli, const Real64x3* position) {
    if (World* world = WorldOf(heli); world && DynCubeObj_IsRegistered(heli))
        World_MoveDynCubeObjRadius(world, heli, position, Radius(heli));
    else
        PositionOf(heli) = *position;
}

void RecreateParts(QTask* heli) {
    Vehicle_DeleteAttachObjects(heli);
    Vehicle_CreateAttachObjects(heli);
}

void InitDetection(Heli* h) {
    AIDetection_InitDetection(&h->tDetection, 1, 4, Human_GetAIDetectionQTaskMask(), 4, 8);
}

// NaN and infinities count as 0, so an expression that yields them reads as off.
int32_t Truncate(double value) { return std::isfinite(value) ? Level_TruncateToInt32(value) : 0; }

void Explode(QTask* heli) {
    const HeliTypeBlock* block = TypeOf(heli);
    const float r = Radius(heli);
    // Without explosion points, one blast is placed at the heli's centre and sized from its
    // radius: a radius of 8192 gives 2048, 409.6 and 40.96.
    if (!block || block->nExplosionPoints == 0) {
        Explosion0_New(&PositionOf(heli), 1, 0, 1.0f, r * 0.25f, r * 0.05f, r * 0.005f, 3, 1, nullptr, "1009_01_1",
                       "explo_03_l", -1, 0, 307200.0f, nullptr, nullptr, 0);
        return;
    }
    for (int32_t i = 0; i < block->nExplosionPoints; ++i) {
        Real64x3 at;
        GameFunctions_GetMagicVertex(&at, heli, block->anExplosionPoint[i]);
        // Each point's blast is delayed by a random 0 to 29 ticks, so the blasts go off staggered.
        const auto delay = static_cast<int32_t>(Random_GetRandomNumberBelowLimit(GameState_GetRandomState(), 30));
        Explosion0_New(&at, 1, delay, 1.0f, 12288.0f, 3072.0f, 3072.0f, 3, 2, nullptr, "1009_01_1", "explo_03_l", -1,
                       0, 307200.0f, nullptr, nullptr, 0);
    }
}

// M x the turn, re-orthonormalised by the product's counter.
void Turn(Real32x9* m, const Real32x9& turn) { Real32x9_Multiply(m, m, &turn); }

float Approach(float value, float goal, float step) {
    if (value < goal) return value + step > goal ? goal : value + step;
    if (value > goal) return value - step < goal ? goal : value - step;
    return value;
}

}  // namespace

QTaskType Heli_GetQTaskType() { return Heli_t.eQTaskType; }

void Heli_Init(QTask* heli) {
    RigidDynCubeObj_Init(nullptr, heli, nullptr);
    Heli* h = Heli_Get(heli);
    OrientationOf(heli) = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    PositionOf(heli) = {0, 0, 0};
    if (World* world = World_ptActiveWorld) {
        ModelObj_Get(heli)->ptWorld = world;
        World_RegisterDynCubeObjFirstTimeRadius(world, heli, &PositionOf(heli), Radius(heli), 2);
    }
    h->ptChannels = SoundSys_CreateChannelList(HELI_SOUND_CHANNELS);
    h->ptSound = nullptr;
    // An empty model name means no model is loaded until the parameters name one.
    h->tVehicle.tPhysicsObj.zModel[0] = 0;
    Vehicle_Create(heli);
    h->tVehicle.fOriginalThrust = 1.0f;
    h->isDestroyed = 0;
    // -1 marks a heli that has not exploded yet; Heli_RunHandler checks for it.
    h->nExplosionCountdown = -1;
    Level_InitLevelExpression(&h->tOpenDoor);
    Level_InitLevelExpression(&h->tCanFire);
    Level_InitLevelExpression(&h->tPlaySound);
    h->isCanFire = 0;
    h->tEye = AIDetectionEye{};
    if (QTaskList* list = GameFunctions_GetVehicleQTaskList()) QTaskList_Register(list, heli);
    // The view cone is kept in degrees and meters here and converted into the eye by the
    // update-internal-data handler.
    h->fViewConeAlpha = 90.0f;
    h->fViewConeGamma = 90.0f;
    h->fViewConeLength = 60.0f;
}

void* Heli_CreateHandler(QTask* heli, void*) {
    Heli_Init(heli);
    // Registration in the explosion list is done here, not in Heli_Init; the delete handler
    // removes the heli from both lists.
    if (QTaskList* list = GameFunctions_GetExplosionQTaskList()) QTaskList_Register(list, heli);
    return nullptr;
}

// Undoes the setup from Init and Create: vehicle, world registration, both lists, sound channels
// and sound task, expressions, detection and the LOD model.
void* Heli_DeleteHandler(QTask* heli) {
    Heli* h = Heli_Get(heli);
    Vehicle_Delete(heli);
    if (World* world = WorldOf(heli)) World_RemoveDynCubeObj(world, heli);
    if (QTaskList* list = GameFunctions_GetExplosionQTaskList()) QTaskList_Remove(list, heli);
    if (QTaskList* list = GameFunctions_GetVehicleQTaskList()) QTaskList_Remove(list, heli);
    SoundSys_DeleteChannelList(h->ptChannels);
    h->ptChannels = nullptr;
    Heli_RemoveSounds(heli);
    Level_DeinitLevelExpression(&h->tOpenDoor);
    Level_DeinitLevelExpression(&h->tCanFire);
    Level_DeinitLevelExpression(&h->tPlaySound);
    AIDetection_ClearDetection(&h->tDetection);
    RigidDynCubeObj_SetLODVirModel(heli, nullptr);
    return nullptr;
}

// Returns the first door-type child of the heli's container, or null when there is no container.
QTask* Heli_FindHeliDoor(QTask* heli) {
    QTask* container = ModelObj_Get(heli)->ptContainer;
    return container ? QTask_GetFirstChildOfType(container, HeliDoor_GetQTaskType()) : nullptr;
}

void Heli_RemoveSounds(QTask* heli) {
    Heli* h = Heli_Get(heli);
    if (h->ptSound) QTask_DeleteQTaskAndQTaskRefSafe(&h->ptSound);
    h->ptSound = nullptr;
}

void* Heli_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Heli_ptParameterList;
    return nullptr;
}

// Runs when the parameters are loaded or edited, and rebuilds model, physics, detection, position,
// attached parts and compiled expressions from the edited fields.
void* Heli_UpdateInternalDataHandler(QTask* heli, void*) {
    Heli* h = Heli_Get(heli);
    PhysicsObj& p = h->tVehicle.tPhysicsObj;
    p.zModel[HELI_MODEL_SIZE - 1] = 0;
    if (LODVirModel* slot = p.zModel[0] ? MTP_GetLODVirModelExists(p.zModel) : nullptr) {
        Vehicle_Init(heli);
        RigidDynCubeObj_SetLODVirModel(heli, slot);
        PhysicsObj_Init(heli, PhysicsObjType_FindType(p.zModel));
    } else if (p.zModel[0] && p.zModel[1] != '*') {
        // The marked name is cut to fit the field.
        char shown[HELI_MODEL_SIZE + 6];
        std::snprintf(shown, sizeof shown, "** %s **", p.zModel);
        std::memcpy(p.zModel, shown, HELI_MODEL_SIZE - 1);
        p.zModel[HELI_MODEL_SIZE - 1] = 0;
    }
    h->tEye.fAlpha = h->fViewConeAlpha * REAL32_PI / 180.0f;
    h->tEye.fGamma = h->fViewConeGamma * REAL32_PI / 180.0f;
    // The length is labelled in meters and scaled by 4096, so the default of 60 becomes 245760.
    h->tEye.fLength = h->fViewConeLength * 4096.0f;
    InitDetection(h);
    // Setting control and target together starts at the original thrust, with no easing from an
    // older value.
    h->tVehicle.afControl[HELI_THRUST] = h->tVehicle.afTarget[HELI_THRUST] = h->tVehicle.fOriginalThrust;
    MoveTo(heli, &p.vPlacedPosition);
    OrientationOf(heli) = p.mStartOrientation;
    RecreateParts(heli);
    if (QTask* container = ModelObj_Get(heli)->ptContainer)
        QTask_TriggerQTaskEventChildren(container, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    // The expressions are compiled against the heli after its fields change. Clearing isCanFire
    // means the next run starts with no earlier can-fire state.
    Level_CompileLevelExpression(&h->tOpenDoor, heli);
    Level_CompileLevelExpression(&h->tCanFire, heli);
    Level_CompileLevelExpression(&h->tPlaySound, heli);
    h->isCanFire = 0;
    return nullptr;
}

void* Heli_SoundUpdateParameterListHandler(QTask* heli, void* context) {
    auto* request = static_cast<SoundParameterRequest*>(context);
    // The origin points into the heli's own position, so the sound reads the live position.
    request->pvOrigin = &PositionOf(heli);
    request->ptOrientation = nullptr;
    request->ptChannels = Heli_Get(heli)->ptChannels;
    return nullptr;
}

// Weapon and explosion hits are taken and ignored; nothing here sets isDestroyed.
void* Heli_WeaponHitHandler(QTask*, void*) { return nullptr; }
void* Heli_ExplosionHitHandler(QTask*, void*) { return nullptr; }

void* Heli_UpdateAnimDataHandler(QTask* heli, void* context) {
    const auto* update = static_cast<const AnimDataUpdate*>(context);
    float* c = update->pfChannels;
    Heli* h = Heli_Get(heli);
    Vehicle& v = h->tVehicle;
    // A thrust channel of -1 means no new thrust, so the last target is kept; the three turn
    // targets are always overwritten.
    if (c[3] != -1.0f) v.afTarget[HELI_THRUST] = c[3];
    v.afTarget[HELI_ALPHA] = c[0];
    v.afTarget[HELI_BETA] = c[1];
    v.afTarget[HELI_GAMMA] = c[2];
    // Tick 0 resets the heli to its placed state instead of flying it. Channels 3 and 4 get their
    // no-input values and the turn channels get 0. The start orientation turns the start velocity
    // from body axes into world axes.
    if (update->nTick == 0) {
        PhysicsObj& p = v.tPhysicsObj;
        MoveTo(heli, &p.vPlacedPosition);
        c[3] = -1.0f;
        c[4] = -2.0f;
        c[0] = c[1] = c[2] = 0.0f;
        OrientationOf(heli) = p.mStartOrientation;
        PhysicsObj_Init(heli, p.ptType);
        Vehicle_Init(heli);
        v.afControl[HELI_THRUST] = v.afTarget[HELI_THRUST] = v.fOriginalThrust;
        RecreateParts(heli);
        Real32x9_MulReal32x3(&p.tPhysics.vVelocity, &OrientationOf(heli), &p.vStartVelocity);
        Physics_UpdateSpeedApproximation(&p.tPhysics);
        return nullptr;
    }
    // Negative ticks do nothing; positive ticks run the vehicle and then fly.
    if (update->nTick < 0) return nullptr;
    Vehicle_Run(heli);
    Heli_Move(heli);
    return nullptr;
}

void Heli_Move(QTask* heli) {
    Heli* h = Heli_Get(heli);
    Vehicle& v = h->tVehicle;
    PhysicsObj& p = v.tPhysicsObj;
    const HeliTypeBlock* block = TypeOf(heli);
    static const float kNone[VEHICLE_TYPE_VALUES] = {};
    // Without a heli type block, every type value reads 0: thrust stops changing, the turn
    // controls jump straight to their targets and the turn forces vanish.
    const float* V = block ? block->tVehicle.afValue : kNone;
    const float mass = MassOf(heli);
    const float s = p.tPhysics.fSpeed;

    float& thrust = v.afControl[HELI_THRUST];
    const float ideal = v.afTarget[HELI_THRUST];
    // Thrust moves by V[9] per tick below 0.8 and by V[8] from 0.8 up; at 0.5 toward 1.0 with V[9]
    // of 0.05, the next value is 0.55.
    thrust = Approach(thrust, ideal, thrust < 0.8f ? V[9] : V[8]);
    // A near-zero thrust snaps to 0 only when the target itself is 0.
    if (thrust < 0.001f && ideal == 0.0f) thrust = 0.0f;

    const int32_t smoothing[3] = {2, 4, 6};
    for (int32_t k = HELI_ALPHA; k <= HELI_GAMMA; ++k) {
        const float f = V[smoothing[k - HELI_ALPHA]];
        // Exponential smoothing with V[2], V[4] and V[6]: with f of 0.9, a control of 0 and a
        // target of 1, the next value is 0.1.
        v.afControl[k] = v.afControl[k] * f + (1.0f - f) * v.afTarget[k];
    }
    const float a = v.afControl[HELI_ALPHA], b = v.afControl[HELI_BETA], g = v.afControl[HELI_GAMMA];
    // nContacts still holds the previous tick's count, because Heli_AddWheelForces resets and
    // recounts it later in this call.
    const bool isFlying = p.nContacts == 0 || s > 2.0f;
    if ((a != 0.0f || b != 0.0f || g != 0.0f) && isFlying) {
        // Each turn control pushes at an offset from the centre, so it acts as a torque. The gamma
        // force is also scaled by thrust, so yaw weakens as thrust drops.
        const PhysicsPointForce forces[3] = {
            {{0.0f, a * V[1] * mass * -0.8f, 0.0f}, {0.0f, 0.0f, 819.2f}},
            {{b * V[3] * mass, 0.0f, 0.0f}, {0.0f, 0.0f, 409.6f}},
            {{g * V[5] * thrust * mass * 0.08f, 0.0f, 0.0f}, {0.0f, 12288.0f, 0.0f}},
        };
        for (const PhysicsPointForce& f : forces) Physics_AddPointForce(&p.tPhysics, &f);
    }
    Real32x9& m = OrientationOf(heli);
    // Only when airborne and faster than 2 is the heading turned in proportion to bank. Bank is
    // the third column's horizontal part projected on the heading, with its sign flipped while m22
    // is not above 0.
    if (p.nContacts == 0 && s > 2.0f) {
        const float hx = m.m00, hy = m.m10;
        const float length = std::sqrt(hx * hx + hy * hy);
        // A heading with no horizontal part would divide by zero, so no turn is made in that case.
        if (length != 0.0f) {
            const float up = (m.m02 * hx + m.m12 * hy) / length;
            const float bank = up * (m.m22 > 0.0f ? -0.7f : 0.7f);
            Real32x9 turn;
            Real32x9_CreateAlpha(&turn, bank * V[5] * REAL32_PI / 10800.0f);
            Turn(&m, turn);
        }
    }
    // Forces and integration are skipped while idle. Wheel forces go in before the air resistance
    // and the update, so this step integrates them.
    if (!PhysicsObj_IsIdle(heli)) {
        Heli_AddWheelForces(heli);
        if (block && block->tVehicle.nWings > 0) {
            // Air resistance is computed from the air's velocity relative to the heli, which is
            // the negated velocity.
            const Real32x3 air = {-p.tPhysics.vVelocity.x, -p.tPhysics.vVelocity.y, -p.tPhysics.vVelocity.z};
            Wing_ApplyAirResistance(block->tVehicle.atWing, block->tVehicle.nWings, WING_AIR_FACTOR, &p.tPhysics, &m,
                                    &air);
        }
        CollisionFilter filter{1, heli};
        PhysicsObj_Update(heli, PHYSICSOBJ_GRAVITY, 1.0f, 0.92f, WorldOf(heli),
                          QTaskEvent(QTASK_EVENT_COLLISION_EVAL), &filter);
    }
    // Channel 0 follows thrust, and channel 1 is 1 above a thrust of 0.01 and 0 otherwise; a list
    // shorter than HELI_SOUND_CHANNELS is left alone.
    if (h->ptChannels && h->ptChannels->nCount >= HELI_SOUND_CHANNELS) {
        h->ptChannels->atChannel[0].fValue = thrust;
        h->ptChannels->atChannel[1].fValue = thrust > 0.01f ? 1.0f : 0.0f;
    }
}

void Heli_AddWheelForces(QTask* heli) {
    PhysicsObj& p = Heli_Get(heli)->tVehicle.tPhysicsObj;
    // Reset first, so a heli with no usable wheels or no world reports no contacts.
    p.nContacts = 0;
    QTask* container = ModelObj_Get(heli)->ptContainer;
    QTask* wheels[HELI_MAX_WHEELS];
    int32_t n = 0;
    for (QTask* w = container ? QTask_GetFirstChildOfType(container, HeliWheel_GetQTaskType()) : nullptr;
         w && n < HELI_MAX_WHEELS; w = QTask_GetNextSiblingOfType(w, HeliWheel_GetQTaskType())) {
        if (HeliWheel_Get(w)->ptParameters) wheels[n++] = w;
    }
    World* world = WorldOf(heli);
    if (n == 0 || !world) return;
    Real64x3 from[HELI_MAX_WHEELS], to[HELI_MAX_WHEELS];
    for (int32_t i = 0; i < n; ++i) {
        const Real64x3& at = PositionOf(wheels[i]);
        // Each probe starts HELI_WHEEL_PROBE above its wheel and ends the wheel radius below it,
        // and all wheels are traced in one batch.
        from[i] = {at.x, at.y, at.z + HELI_WHEEL_PROBE};
        to[i] = {at.x, at.y, at.z - HeliWheel_Get(wheels[i])->ptParameters->fWheelRadius};
    }
    TraceLinesResult hits[HELI_MAX_WHEELS] = {};
    CollisionFilter filter{1, heli};
    World_TraceLines(world, hits, from, to, n, QTaskEvent(QTASK_EVENT_COLLISION_EVAL), &filter, 0xFFFFFFFFu);
    // Each touching wheel carries up to a quarter of the heli's weight before its spring bottoms.
    const float weight = MassOf(heli) * PHYSICSOBJ_GRAVITY * 0.25f;
    Physics& ph = p.tPhysics;
    double penetration = 0.0;
    bool isLastBottomed = false;
    for (int32_t i = 0; i < n; ++i) {
        const HeliWheelParameters* w = HeliWheel_Get(wheels[i])->ptParameters;
        const double d = hits[i].fDistance;
        // Distances count from the probe start, so d minus HELI_WHEEL_PROBE is the ground's depth
        // below the wheel; hits deeper than the wheel radius are ignored.
        if (!hits[i].isHit || d > w->fWheelRadius + HELI_WHEEL_PROBE) continue;
        const double spring = w->fSpringRadius + HELI_WHEEL_PROBE;
        // Only hits that pass the check above set this flag, so after the loop it describes the
        // last touching wheel.
        isLastBottomed = d < spring;
        float force;
        if (!isLastBottomed) {
            // Within the wheel radius, the force falls linearly with depth: a radius of 400 with
            // ground 100 below gives 0.75 of the weight.
            const double c = w->fWheelRadius - (d - HELI_WHEEL_PROBE);
            force = w->fWheelRadius > 0.0f ? static_cast<float>(c / w->fWheelRadius) * weight : 0.0f;
        } else {
            // Inside the spring radius, the force rises from 1 to 2 times the weight as d falls to
            // 0, and the deepest such overlap is kept.
            force = static_cast<float>((spring - d) / spring + 1.0) * weight;
            if (spring - d > penetration) penetration = spring - d;
        }
        const PhysicsPointForce f{{0.0f, 0.0f, force}, ModelObj_Get(wheels[i])->vRelativePosition};
        Physics_AddPointForce(&ph, &f);
        ++p.nContacts;
        // Damping is applied once per touching wheel, so four contacts shrink horizontal velocity
        // by 0.95 to the fourth power, about 0.81.
        ph.vVelocity.x *= 0.95f;
        ph.vVelocity.y *= 0.95f;
        ph.vVelocity.z *= 0.97f;
        ph.vAngularMomentum = {ph.vAngularMomentum.x * 0.98f, ph.vAngularMomentum.y * 0.98f,
                               ph.vAngularMomentum.z * 0.98f};
    }
    // When the last touching wheel was bottomed, the heli is lifted by the deepest overlap found
    // over all wheels.
    if (isLastBottomed) {
        const Real64x3 up = {PositionOf(heli).x, PositionOf(heli).y, PositionOf(heli).z + penetration};
        MoveTo(heli, &up);
    }
}

void* Heli_RunHandler(QTask* heli) {
    Heli* h = Heli_Get(heli);
    const int32_t play =
        Level_LevelExpressionDefined(&h->tPlaySound) ? Truncate(Level_RunLevelExpression(&h->tPlaySound, heli)) : 1;
    if (play == 0) {
        Heli_RemoveSounds(heli);
    } else if (!h->ptSound) {
        if (QTask* sound = SoundSys_NewSoundFn(heli, kRotorSound)) h->ptSound = QTask_NewQTaskRef(sound);
    }
    if (h->isDestroyed) {
        // The first destroyed run explodes and starts the countdown. The heli deletes itself
        // HELI_EXPLOSION_TICKS runs later and returns at once, so nothing touches it afterward.
        if (h->nExplosionCountdown == -1) {
            Explode(heli);
            h->nExplosionCountdown = HELI_EXPLOSION_TICKS;
        } else if (--h->nExplosionCountdown == 0) {
            QTask_Delete(heli);
            return nullptr;
        }
    }
    if (Level_LevelExpressionDefined(&h->tOpenDoor)) {
        const int32_t open = Truncate(Level_RunLevelExpression(&h->tOpenDoor, heli));
        // The truncated result is passed as the door's open state; without a door child nothing
        // happens.
        if (QTask* door = Heli_FindHeliDoor(heli)) HeliDoor_SetOpen(door, open);
    }
    if (Level_LevelExpressionDefined(&h->tCanFire)) {
        const uint8_t was = h->isCanFire;
        h->isCanFire = static_cast<uint8_t>(static_cast<int16_t>(Truncate(Level_RunLevelExpression(&h->tCanFire, heli))));
        if (h->isCanFire) {
            h->tEye.vPosition = PositionOf(heli);
            // The eye sits at the heli's position, with its orientation turned -π/2 about alpha
            // from the heli's.
            Real32x9_RotateAlpha(&h->tEye.mOrientation, &OrientationOf(heli), -REAL32_PI_HALF);
            h->tEye.nFlags = 0;
            AIDetection_RunDetection(&h->tDetection, &h->tEye, heli, 1);
        } else if (was) {
            AIDetection_ClearDetection(&h->tDetection);
            InitDetection(h);
        }
    }
    QTask_TriggerQTaskEventChildrenNoContext(heli, QTASK_EVENT_RUN);
    return nullptr;
}

void* Heli_GetChannelDescriptionHandler(QTask*, void* context) {
    auto* query = static_cast<AnimChannelQuery*>(context);
    const int32_t i = query->nChannel;
    query->ptDescription = i >= 0 && i < HELI_CHANNELS ? &kChannels[i] : nullptr;
    return nullptr;
}

void* Heli_GetKeyframeSizeHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = HELI_KEYFRAME_SIZE;
    return nullptr;
}

void* Heli_SaveKeyframeHandler(QTask* heli, void* context) {
    Vehicle_SaveKeyframeHandler(heli, context);
    const int32_t zero = 0;
    // Writes a zero int right after the VEHICLE_KEYFRAME_SIZE bytes the vehicle handler wrote.
    std::memcpy(static_cast<const AnimKeyframeSave*>(context)->pCursor + VEHICLE_KEYFRAME_SIZE, &zero, sizeof zero);
    return nullptr;
}

void* Heli_RestoreKeyframeHandler(QTask* heli, void* context) {
    Vehicle_RestoreKeyframeHandler(heli, context);
    // The position is read as three doubles placed after three floats at the cursor; memcpy avoids
    // depending on their alignment.
    const uint8_t* in = static_cast<const AnimKeyframeRestore*>(context)->pCursor + 3 * sizeof(float);
    Real64x3 at;
    std::memcpy(&at.x, in, sizeof(double));
    std::memcpy(&at.y, in + sizeof(double), sizeof(double));
    std::memcpy(&at.z, in + 2 * sizeof(double), sizeof(double));
    MoveTo(heli, &at);
    return nullptr;
}

void* Heli_ReadChannelsHandler(QTask* heli, void* context) {
    float* c = static_cast<float*>(context);
    const uint8_t* key = Keyboard_tKeyboard.abyKey;
    uint8_t* last = Heli_t.abLastKey;
    // A key is down when its high bit is set. latched is true only on the first tick of a press,
    // judged against the keyboard copied at the end of the last call.
    const auto down = [&](int32_t code) { return (key[code] & 0x80) != 0; };
    const auto latched = [&](int32_t code) { return down(code) && (last[code] & 0x80) == 0; };
    // The pitch and roll keys and the two modifiers are left unmapped here:
    // pitch and roll read 0 and the modifiers are always up.
    c[0] = c[1] = 0.0f;
    // X gives +1, Z gives -1, and both or neither give 0.
    c[2] = static_cast<float>(down(kKeyX)) - static_cast<float>(down(kKeyZ));
    const float ideal = Heli_Get(heli)->tVehicle.afTarget[HELI_THRUST];
    c[3] = -1.0f;
    // Later digits in the list win, and 0 is checked last, so holding 0 together with any other
    // digit gives 1.2.
    for (int32_t n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0})
        if (down(kDigitKey[n])) c[3] = kDigitThrust[n];
    // A fresh press of N or M steps the current target thrust by 0.01 within 0.8 to 1.25 and
    // overrides any digit: a target of 0.805 with N gives 0.8.
    if (latched(kKeyN)) c[3] = ideal - 0.01f > 0.8f ? ideal - 0.01f : 0.8f;
    if (latched(kKeyM)) c[3] = ideal + 0.01f < 1.25f ? ideal + 0.01f : 1.25f;
    c[4] = -2.0f;
    // With A held, a freshly pressed digit picks the pilot animation number; -2 means none.
    if (down(kKeyA)) {
        for (int32_t n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0})
            if (latched(kDigitKey[n])) c[4] = static_cast<float>(n);
    }
    // Saved so the next call can tell a new press from a held key.
    std::memcpy(last, key, KEYBOARD_NUM_KEY_CODES);
    return nullptr;
}

void* Heli_ParsePhysicsObjTypeHandler(QTask*, void* context) {
    auto* request = static_cast<PhysicsObjTypeParseRequest*>(context);
    // HeliType_DefineHeliType advances the request's shared cursor as it reads.
    HeliType_DefineHeliType(static_cast<HeliTypeBlock*>(request->pExtension), &request->nNextArg, request->ptArgs);
    return nullptr;
}

void* Heli_GetGetPhysicsObjTypeSizeHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = static_cast<int32_t>(sizeof(HeliTypeBlock));
    return nullptr;
}

void* Heli_RemoveHandler(QTask* heli, void* context) {
    // The vehicle's answer is kept and returned after the rotor sound is removed.
    void* answer = Vehicle_RemoveHandler(heli, context);
    Heli_RemoveSounds(heli);
    return answer;
}

void* Heli_AILineOfSightHandler(QTask* heli, void* context) {
    auto* filter = static_cast<AIDetectionLineOfSightFilter*>(context);
    // A heli blocks sight lines unless it is the looker or the target itself.
    if (filter) filter->isBlocking = filter->ptLooker == heli || filter->ptTarget == heli ? 0 : 1;
    return nullptr;
}

void* Heli_ComputerMapFollowQTaskEventHandler(QTask*, void* context) {
    if (context) *static_cast<int32_t*>(context) = 1;
    return nullptr;
}

void* Heli_GetAIDetectionHandler(QTask* heli, void* context) {
    auto* request = static_cast<AIDetectionRequest*>(context);
    // Both pointers reach into the heli itself, so they are valid only while the heli exists.
    request->ptDetection = &Heli_Get(heli)->tDetection;
    request->ptEye = &Heli_Get(heli)->tEye;
    return nullptr;
}

void Heli_Open() {
    HeliModule& m = Heli_t;
    const QTaskType type = m.eQTaskType = QTask_NewQTaskType("Heli", sizeof(Heli), Vehicle_GetQTaskType(), 0);
    Level_SetQTaskTypeSaved(type);
    Script_RegisterConst(kTypeConstant, type);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, Heli_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, Heli_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, Heli_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetGetParameterListQTaskEvent(), Heli_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  Heli_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(type, SoundSys_GetUpdateParameterListQTaskEvent(),
                                  Heli_SoundUpdateParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(type, GameFunctions_GetWeaponHitQTaskEvent(), Heli_WeaponHitHandler);
    QTask_LinkQTaskEventHandlerFn(type, GameFunctions_GetExplosionHitQTaskEvent(), Heli_ExplosionHitHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetUpdateAnimDataQTaskEvent(), Heli_UpdateAnimDataHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetGetChannelDescriptionQTaskEvent(),
                                  Heli_GetChannelDescriptionHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetGetKeyframeSizeQTaskEvent(), Heli_GetKeyframeSizeHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetReadChannelsQTaskEvent(), Heli_ReadChannelsHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetRestoreKeyframeQTaskEvent(), Heli_RestoreKeyframeHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetSaveKeyframeQTaskEvent(), Heli_SaveKeyframeHandler);
    QTask_LinkQTaskEventHandlerFn(type, PhysicsObjType_GetParsePhysicsObjTypeEvent(), Heli_ParsePhysicsObjTypeHandler);
    QTask_LinkQTaskEventHandlerFn(type, PhysicsObjType_GetGetPhysicsObjTypeSizeEvent(),
                                  Heli_GetGetPhysicsObjTypeSizeHandler);
    QTask_LinkQTaskEventHandlerFn(type, DynCubeObj_GetRemoveQTaskEvent(), Heli_RemoveHandler);
    QTask_LinkQTaskEventHandlerFn(type, AIDetection_GetLineOfSightQTaskEvent(), Heli_AILineOfSightHandler);
    // No map-follow event exists yet; its handler waits for it.
    QTask_LinkQTaskEventHandlerFn(type, AIDetection_GetGetAIDetectionEvent(), Heli_GetAIDetectionHandler);

    const int32_t real = Level_GetParameterTypeReal32();
    const int32_t expression = Level_GetParameterTypeVarString();
    // Sized for the 13 parameters added below. Each add may return a different list pointer, so
    // every result is reassigned.
    ParameterList* l = ParameterList_New(13);
    l = ParameterList_AddParameter(l, offsetof(Heli, tVehicle.tPhysicsObj.vPlacedPosition),
                                   Level_GetParameterTypeObjectPos(), "Position", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Heli, tVehicle.tPhysicsObj.mStartOrientation),
                                   Level_GetParameterTypeReal32x9(), "Orientation", 7, nullptr);
    // Original thrust is limited to 0 to 2, and the view-cone length below to 0 to 1000.
    l = ParameterList_AddParameterMinMax(l, offsetof(Heli, tVehicle.fOriginalThrust), real, "Original Thrust", 7, 0.0,
                                         2.0);
    l = ParameterList_AddParameter(l, offsetof(Heli, tVehicle.tPhysicsObj.vStartVelocity),
                                   Level_GetParameterTypeReal32x3(), "Speed", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Heli, tVehicle.tPhysicsObj.zModel), Level_GetParameterTypeString16(),
                                   "Model", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Heli, tVehicle.tPhysicsObj.isContactForces),
                                   Level_GetParameterTypebool8(), "Collision detection", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Heli, tVehicle.tPhysicsObj.isUpright), Level_GetParameterTypebool8(),
                                   "Force Z", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Heli, tOpenDoor), expression, "Open door", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Heli, tCanFire), expression, "Can fire", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Heli, tPlaySound), expression, "Play sound", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Heli, fViewConeAlpha), Level_GetParameterTypeDegrees(),
                                   "ViewCone Alpha (degrees)", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Heli, fViewConeGamma), Level_GetParameterTypeDegrees(),
                                   "ViewCone Gamma (degrees)", 7, nullptr);
    Heli_ptParameterList = ParameterList_AddParameterMinMax(l, offsetof(Heli, fViewConeLength), real,
                                                         "ViewCone Length (meter)", 7, 0.0, 1000.0);
}

void Heli_Close() {
    HeliModule& m = Heli_t;
    Symbol* symbol = nullptr;
    if (Symbol_Find(kTypeConstant, &symbol)) Script_RemoveSymbol(kTypeConstant);
    ParameterList_Delete(Heli_ptParameterList);
    Heli_ptParameterList = nullptr;
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    // Resetting the module clears the type and the saved keyboard, so a later Open starts afresh.
    m = HeliModule{};
}
