/*
 * Simulates ejected casings as tasks derived from the rigid dynamic cube object. GunCasing_Open
 * registers the type, GunCasing_New places a casing with its velocity and a small random spin, and
 * each Run tick applies gravity, then moves and turns the casing until its life is spent. Enter
 * draws it ahead along its velocity by the part of a tick that has elapsed, then restores the
 * simulated position. The weapon-collision handler lets bullet traces pass through casings.
 */
#include "weapons/guncasing.h"

#include "foundation/random.h"
#include "level/flowclock.h"
#include "world/gamefunctions.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "world/world.h"

namespace {

constexpr float kDegrees = REAL32_PI / 180.0f;

struct GunCasingModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    Random tRandom{};
};
// Module state shared by every casing: the registered type, undefined until Open and again after
// Close, and the random state for spins.
GunCasingModule GunCasing_t;

GunCasing* AsCasing(QTask* task) { return reinterpret_cast<GunCasing*>(task); }

// A whole number of degrees below the limit.
float RandomDegrees(uint32_t below) {
    return float(Random_GetRandomNumber(&GunCasing_t.tRandom) % below) * kDegrees;
}

void* Create(QTask* task, void*) {
    GunCasing* c = AsCasing(task);
    RigidDynCubeObj_Init(World_ptActiveWorld, task, nullptr);
    c->nLife = GUNCASING_LIFE;
    c->vVelocity = Real32x3{0.0f, 0.0f, 0.0f};
    // Built from zero angles; GunCasing_New overwrites the spin, life and velocity set here.
    Real32x9_Create(&c->mSpin, 0.0f, 0.0f, 0.0f);
    if (World* world = ModelObj_Get(task)->ptWorld) World_RegisterManualObj(world, task);
    return nullptr;
}

void* Delete(QTask* task) {
    if (World* world = ModelObj_Get(task)->ptWorld) World_RemoveManualObj(world, task);
    QTask_TriggerBaseHandlerNoContext(task, GunCasing_t.eType, QTASK_EVENT_DELETE);
    return nullptr;
}

void* Run(QTask* task) {
    GunCasing* c = AsCasing(task);
    if (c->nLife <= 0) {
        QTask_Delete(task);
        return nullptr;
    }
    --c->nLife;
    // Gravity is added to the velocity before the move, so the casing already falls on its first
    // tick.
    c->vVelocity.z -= GUNCASING_GRAVITY;
    ModelObj* o = ModelObj_Get(task);
    Real64x3& p = o->tDynCubeObj.tQObj.vPosition;
    p.x += c->vVelocity.x;
    p.y += c->vVelocity.y;
    p.z += c->vVelocity.z;
    // The orientation is copied first because it is both the product's output and its left factor.
    const Real32x9 before = o->mOrientation;
    Real32x9_Multiply(&o->mOrientation, &before, &c->mSpin);
    return nullptr;
}

// Drawn where it is between two ticks.
void* Enter(QTask* task, void* context) {
    GunCasing* c = AsCasing(task);
    Real64x3& p = ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition;
    const Real64x3 at = p;
    // The draw delta time times the frequency over 1000 gives the part of a tick to add; 10 and 30
    // give 0.3 of the velocity.
    const double f = double(FlowClock_GetDrawDeltaTime()) * double(FlowClock_GetFrequency()) / 1000.0;
    p = Real64x3{at.x + c->vVelocity.x * f, at.y + c->vVelocity.y * f, at.z + c->vVelocity.z * f};
    RigidDynCubeObj_EnterHandler(task, context);
    // The simulated position is put back so the next Run steps from it and the drawing offset does
    // not build up.
    p = at;
    return nullptr;
}

// Bullets pass casings.
void* WeaponCollision(QTask*, void* context) {
    if (context) static_cast<WeaponCollisionFilter*>(context)->isHit = 0;
    return nullptr;
}

}  // namespace

void GunCasing_Open() {
    GunCasingModule& m = GunCasing_t;
    m.eType = QTask_NewQTaskType("GunCasing", sizeof(GunCasing), RigidDynCubeObj_GetQTaskType(), GUNCASING_POOL);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_RUN, Run);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_DELETE, Delete);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_ENTER, Enter);
    QTask_LinkQTaskEventHandlerFn(m.eType, GameFunctions_GetWeaponCollisionEvaluateQTaskEvent(), WeaponCollision);
    Random_InitState(&m.tRandom);
}

void GunCasing_Close() {
    GunCasingModule& m = GunCasing_t;
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = GunCasingModule{};
}

QTaskType GunCasign_GetQTaskType() { return GunCasing_t.eType; }

QTask* GunCasing_New(QTask* parent, const Real64x3* position, const Real32x3* velocity,
                     const Real32x9* orientation, const char* model, int32_t isDisplayFlagCleared) {
    GunCasingModule& m = GunCasing_t;
    if (m.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    QTask* task = QTask_NewFn(parent, m.eType, nullptr);
    if (!task) return nullptr;
    GunCasing* c = AsCasing(task);
    // A null model is looked up as an empty name, and no model is set when the lookup finds none.
    if (LODVirModel* slot = MTP_GetLODVirModelExists(model ? model : "")) RigidDynCubeObj_SetLODVirModel(task, slot);
    ModelObj* o = ModelObj_Get(task);
    if (isDisplayFlagCleared) o->nRenderWord1 = 0;
    o->tDynCubeObj.tQObj.vPosition = *position;
    o->mOrientation = *orientation;
    c->vVelocity = *velocity;
    c->nLife = GUNCASING_LIFE;
    // Spin angles are whole degrees, 0 to 1 for the first and 0 to 4 for the others; a draw of 3
    // gives 3 × π/180 ≈ 0.052 radians per tick.
    const float a = RandomDegrees(2);
    const float b = RandomDegrees(5);
    const float g = RandomDegrees(5);
    Real32x9_Create(&c->mSpin, a, b, g);
    return task;
}
