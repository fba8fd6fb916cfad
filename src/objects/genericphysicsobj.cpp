/*
 * The generic physics prop is a level object type whose record is PhysicsObj, built by
 * LevelObject_NewType from a descriptor of create, run, delete and update handlers plus a
 * parameter list. Create sets up a rigid object without a model at the origin. UpdateInternalData
 * then loads the named model, picks the physics type with the same name, and resets orientation,
 * velocity and position from the start values. Run steps the physics unless the prop is idle, and
 * weapon and explosion hits add point forces. Step, DeleteHandler, AddMassPush and
 * ExplosionHitHandler are shared with the magic-object variant.
 */
#include "objects/genericphysicsobj.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "foundation/memory.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/rigiddyncubeobj.h"
#include "objects/placedmodel.h"
#include "physics/physics.h"
#include "physics/physicsobjtype.h"
#include "script/symbol.h"
#include "world/world.h"

namespace {

constexpr char kTypeConstant[] = "TASKTYPE_GENERICPHYSICSOBJ";
// Used to force a terminator into the last byte of zModel.
constexpr int32_t kModelSize = sizeof(PhysicsObj::zModel);

struct GenericPhysicsObjModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
GenericPhysicsObjModule GenericPhysicsObj_t;

ParameterList* NewParameterList() {
    const int32_t flag = Level_GetParameterTypebool8();
    ParameterList* l = ParameterList_New(GENERICPHYSICSOBJ_PARAMETERS);
    l = ParameterList_AddParameter(l, offsetof(PhysicsObj, vPlacedPosition), Level_GetParameterTypeObjectPos(),
                                   "Position", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(PhysicsObj, mStartOrientation), Level_GetParameterTypeReal32x9(),
                                   "Orientation", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(PhysicsObj, vStartVelocity), Level_GetParameterTypeReal32x3(), "Speed",
                                   7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(PhysicsObj, zModel), Level_GetParameterTypeString16(), "Model", 7,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(PhysicsObj, isContactForces), flag, "Collision detection", 7, nullptr);
    return ParameterList_AddParameter(l, offsetof(PhysicsObj, isUpright), flag, "Force Z", 7, nullptr);
}

void* GenericPhysicsObj_CreateHandler(QTask* object, void*) {
    GenericPhysicsObj_Init(object);
    return nullptr;
}

void* GenericPhysicsObj_RunHandler(QTask* object) {
    GenericPhysicsObj_Move(object);
    QTask_TriggerQTaskEventChildrenNoContext(object, QTASK_EVENT_RUN);
    return nullptr;
}

void* GenericPhysicsObj_UpdateInternalDataHandler(QTask* object, void*) {
    PhysicsObj* p = PhysicsObj_Get(object);
    // The orientation is reset from its start value on every update, so editing it repositions the
    // prop and any tumbling is undone.
    p->tRigid.tModelObj.mOrientation = p->mStartOrientation;
    // Forced after each edit or load, so the name lookups below never read past the buffer.
    p->zModel[kModelSize - 1] = '\0';
    // An empty name skips the lookup. With a model found, the physics type is looked up by the
    // same name; otherwise the prop has no model and the name goes to PlacedModel_MarkMissingName.
    if (LODVirModel* model = p->zModel[0] ? MTP_GetLODVirModelExists(p->zModel) : nullptr) {
        RigidDynCubeObj_SetLODVirModel(object, model);
        PhysicsObj_Init(object, PhysicsObjType_FindType(p->zModel));
    } else {
        RigidDynCubeObj_SetLODVirModel(object, nullptr);
        PlacedModel_MarkMissingName(p->zModel, kModelSize);
    }
    // The velocity is reset first, and the speed approximation is then refreshed so it matches the
    // new velocity.
    p->tPhysics.vVelocity = p->vStartVelocity;
    Physics_UpdateSpeedApproximation(&p->tPhysics);
    // Moved last, within whatever world the model object is already in.
    PhysicsObj_MoveTo(object, p->tRigid.tModelObj.ptWorld, &p->vPlacedPosition);
    return nullptr;
}

// The shot vector in the prop's axes, scaled, at its centre; a prop without
// a physics type is not pushed.
void* GenericPhysicsObj_WeaponHitHandler(QTask* object, void* context) {
    const auto* hit = static_cast<const WeaponHitInfo*>(context);
    PhysicsObj* p = PhysicsObj_Get(object);
    if (!p->ptType) return nullptr;
    PhysicsPointForce f{};
    // The transposed orientation turns the world-space shot vector into the prop's own axes.
    Real32x9_MulTransposedReal32x3(&f.vForce, &p->tRigid.tModelObj.mOrientation, &hit->vLine);
    if (Real32x3_SquaredLen(&f.vForce) == 0.0f) return nullptr;
    // Unlike AddMassPush, the length is kept: a shot vector of (100,0,0) along the prop's x axis
    // gives (20,0,0). vPoint stays zero from f{}, which is the prop's centre.
    f.vForce = {f.vForce.x * GENERICPHYSICSOBJ_WEAPON_FORCE, f.vForce.y * GENERICPHYSICSOBJ_WEAPON_FORCE,
                f.vForce.z * GENERICPHYSICSOBJ_WEAPON_FORCE};
    Physics_AddPointForce(&p->tPhysics, &f);
    return nullptr;
}

// The parameter list is given by address because it is only built in GenericPhysicsObj_Open,
// before the type is made.
const LevelObjectType GenericPhysicsObj_tType = {
    "GenericPhysicsObj", sizeof(PhysicsObj), PhysicsObj_GetQTaskType, LEVELOBJECT_SAVED,
    GenericPhysicsObj_CreateHandler, GenericPhysicsObj_RunHandler, GenericPhysicsObj_DeleteHandler,
    GenericPhysicsObj_UpdateInternalDataHandler, nullptr, nullptr,
    &GenericPhysicsObj_t.ptParameterList, nullptr,
};

}  // namespace

void GenericPhysicsObj_Init(QTask* object) {
    const Real64x3 origin = {0.0, 0.0, 0.0};
    // Registered at the origin; the real position comes later from UpdateInternalData.
    PlacedModel_Init(object, &origin);
    PhysicsObj* p = PhysicsObj_Get(object);
    std::memset(p->zModel, 0, sizeof p->zModel);
    PhysicsObj_Create(object);
}

QTask* GenericPhysicsObj_New(QTask* parent, const Real64x3* position, const Real32x9* orientation,
                             const Real32x3* speed, const char* model) {
    // If allocation is off, it is switched on only for the task's creation and then restored to
    // its previous state.
    const int32_t allocation = Mem_AllocationEnabled();
    if (!allocation) Mem_EnableAllocation();
    QTask* object = QTask_NewFn(parent, GenericPhysicsObj_t.eType, nullptr);
    if (!allocation) Mem_DisableAllocation();
    if (!object) return nullptr;
    PhysicsObj* p = PhysicsObj_Get(object);
    p->vPlacedPosition = *position;
    p->mStartOrientation = *orientation;
    p->vStartVelocity = *speed;
    // Copying size-1 bytes leaves the last byte zero from the create handler's memset;
    // UpdateInternalData also forces it.
    if (model) std::strncpy(p->zModel, model, sizeof p->zModel - 1);
    // Applies the start values the same way an edited parameter set would.
    GenericPhysicsObj_UpdateInternalDataHandler(object, nullptr);
    return object;
}

void GenericPhysicsObj_Step(QTask* object, float linearDamping, float angularDamping) {
    // An idle prop skips the whole update, gravity included.
    if (PhysicsObj_IsIdle(object)) return;
    CollisionFilter filter{0, object};
    PhysicsObj_Update(object, PHYSICSOBJ_GRAVITY, linearDamping, angularDamping, World_ptActiveWorld,
                      QTASK_EVENT_COLLISION_EVAL, &filter);
}

void GenericPhysicsObj_Move(QTask* object) {
    GenericPhysicsObj_Step(object, GENERICPHYSICSOBJ_DAMPING, GENERICPHYSICSOBJ_DAMPING);
}

void* GenericPhysicsObj_DeleteHandler(QTask* object) {
    // The physics body is freed before the rigid base's delete, whose return value is passed on.
    PhysicsObj_Delete(object);
    return RigidDynCubeObj_DeleteHandler(object);
}

void GenericPhysicsObj_AddMassPush(QTask* object, const Real32x3* direction, float massFactor,
                                   const Real32x3* point) {
    PhysicsObj* p = PhysicsObj_Get(object);
    if (!p->ptType) return;
    PhysicsPointForce f{};
    Real32x9_MulTransposedReal32x3(&f.vForce, &p->tRigid.tModelObj.mOrientation, direction);
    // Worked example: a direction of length 5, mass 10 and factor 200 give a scale of 10 × 200 / 5
    // = 400, so the force magnitude is 2000 whatever the direction's length.
    const float length = std::sqrt(Real32x3_SquaredLen(&f.vForce));
    // Written as !(length > 0) so that a NaN length also returns without a push.
    if (!(length > 0.0f)) return;
    const float scale = p->ptType->fMass * massFactor / length;
    f.vForce = {f.vForce.x * scale, f.vForce.y * scale, f.vForce.z * scale};
    f.vPoint = *point;
    Physics_AddPointForce(&p->tPhysics, &f);
}

void* GenericPhysicsObj_ExplosionHitHandler(QTask* object, void* context) {
    const auto* explosion = static_cast<const ExplosionHitInfo*>(context);
    if (!explosion->pvCentre) return nullptr;
    const Real64x3& at = ModelObj_Get(object)->tDynCubeObj.tQObj.vPosition;
    // The offset is computed in double and then narrowed; AddMassPush normalizes it, so distance
    // from the centre does not weaken the push.
    const Real32x3 away = {static_cast<float>(at.x - explosion->pvCentre->x),
                           static_cast<float>(at.y - explosion->pvCentre->y),
                           static_cast<float>(at.z - explosion->pvCentre->z)};
    const Real32x3 centre = {0.0f, 0.0f, 0.0f};
    GenericPhysicsObj_AddMassPush(object, &away, GENERICPHYSICSOBJ_EXPLOSION_FORCE, &centre);
    return nullptr;
}

QTaskType GenericPhysicsObj_GetQTaskType() { return GenericPhysicsObj_t.eType; }

void GenericPhysicsObj_Open() {
    GenericPhysicsObjModule& m = GenericPhysicsObj_t;
    // The list is built before the type, because the descriptor reads it through its address.
    m.ptParameterList = NewParameterList();
    const QTaskType t = m.eType = LevelObject_NewType<GenericPhysicsObj_tType>();
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetWeaponHitQTaskEvent(), GenericPhysicsObj_WeaponHitHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetExplosionHitQTaskEvent(), GenericPhysicsObj_ExplosionHitHandler);
    Script_RegisterConst(kTypeConstant, t);
}

void GenericPhysicsObj_Close() {
    GenericPhysicsObjModule& m = GenericPhysicsObj_t;
    // Deletes the type and the parameter list and removes the script constant, through the shared
    // level-object helper.
    LevelObject_DeleteType(&m.eType, &m.ptParameterList, kTypeConstant);
}
