/*
 * Implements the abstract physics object: it registers the type and its move, update-orientation
 * and hit events, sets up each object, and runs the per-tick update. Create gives a default box
 * body and allocates its point-force array; Init then re-sizes the body from a physics type and
 * copies that type's collision points, without allocating again, so Create must come first. Update
 * integrates gravity and damping, applies the contact response, keeps upright bodies upright,
 * lifts the body out of the ground and moves it. At its end Update stores the pose as the previous
 * one, which the update-orientation handler, the move event and the next movement record all
 * measure against.
 */
#include "physics/physicsobj.h"

#include <algorithm>
#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "world/dyncubeobj.h"
#include "world/world.h"

namespace {

// The event ids are created in Open and stay null until then.
struct PhysicsObjModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eMove = QTASK_EVENT_NULL;
    QTaskEvent eUpdateOrientation = QTASK_EVENT_NULL;
    QTaskEvent eHit = QTASK_EVENT_NULL;
};
PhysicsObjModule PhysicsObj_t;

// The operation counter starts at zero.
Real32x9 Identity() {
    Real32x9 m;
    Real32x9_CreateDiagonal(&m, 1.0f, 1.0f, 1.0f);
    m.nOperations = 0;
    return m;
}

// The transpose keeps the counter: a product with it counts as one product.
Real32x9 Transposed(const Real32x9& m) {
    // Swaps the off-diagonal entries; the counter is copied unchanged.
    return Real32x9{m.m00, m.m10, m.m20, m.m01, m.m11, m.m21, m.m02, m.m12, m.m22, m.nOperations};
}

// A reference, so MoveTo can write the position directly when the object is not moved through a
// world.
Real64x3& PositionOf(QTask* object) { return ModelObj_Get(object)->tDynCubeObj.tQObj.vPosition; }

// Abstract: a derived type that forgot its own handler stops here.
void* CreateHandler(QTask*, void*) { LDebug_Fatal("PhysicsObj create handler must be overloaded"); }
// Because delete is fatal here, a derived type such as the magic-object part must link its own
// delete handler.
void* DeleteHandler(QTask*) { LDebug_Fatal("PhysicsObj delete handler must be overloaded"); }
void* RunHandler(QTask*) { LDebug_Fatal("PhysicsObj run handler must be overloaded"); }

// The context is the physics type being deleted; its extension is freed and the pointer cleared,
// so a second delete frees nothing.
void* TypeDeleteHandler(QTask*, void* context) {
    auto* entry = static_cast<PhysicsObjType*>(context);
    if (entry->pExtension) Mem_DeAlloc(entry->pExtension);
    entry->pExtension = nullptr;
    return nullptr;
}

}  // namespace

void PhysicsObj_Open() {
    PhysicsObjModule& m = PhysicsObj_t;
    // The type derives from the rigid dyn-cube type, whose id is read here, so that type must
    // already be open; the rigid record sits at the start of PhysicsObj, which PhysicsObj_Get's
    // cast relies on.
    const QTaskType type = m.eQTaskType =
        QTask_NewQTaskType("PhysicsObj", sizeof(PhysicsObj), RigidDynCubeObj_GetQTaskType(), 0);
    m.eMove = QTask_NewQTaskEventFn(type, "PhysicsObjMove");
    m.eUpdateOrientation = QTask_NewQTaskEventFn(type, "PhysicsObjUpdateOrientation");
    m.eHit = QTask_NewQTaskEventFn(type, "PhysicsObjHit");
    // The hit module is handed the event id here, and Close clears it before that event is
    // deleted.
    PhysicsObjHit_SetQTaskEvent(m.eHit);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, DeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, RunHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_COLLISION_EVAL, RigidDynCubeObj_CollisionEvalHandler);
    // Linked on the base type, so every derived type answers the update-orientation event with the
    // same handler.
    QTask_LinkQTaskEventHandlerFn(type, m.eUpdateOrientation, PhysicsObj_GetUpdateOrientationHandler);
    QTask_LinkQTaskEventHandlerFn(type, PhysicsObjType_GetPhysicsObjTypeDeleteEvent(), TypeDeleteHandler);
}

void PhysicsObj_Close() {
    PhysicsObjModule& m = PhysicsObj_t;
    PhysicsObjHit_SetQTaskEvent(QTASK_EVENT_NULL);
    QTask_DeleteQTaskEvent(m.eHit);
    QTask_DeleteQTaskEvent(m.eUpdateOrientation);
    QTask_DeleteQTaskEvent(m.eMove);
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    m = PhysicsObjModule{};
}

QTaskType PhysicsObj_GetQTaskType() { return PhysicsObj_t.eQTaskType; }
QTaskEvent PhysicsObj_GetMoveQTaskEvent() { return PhysicsObj_t.eMove; }
QTaskEvent PhysicsObj_GetUpdateOrientationQTaskEvent() { return PhysicsObj_t.eUpdateOrientation; }
QTaskEvent PhysicsObj_GetHitQTaskEvent() { return PhysicsObj_t.eHit; }

void PhysicsObj_Create(QTask* object) {
    PhysicsObj* p = PhysicsObj_Get(object);
    p->vPlacedPosition = {0, 0, 0};
    p->vStartVelocity = {0, 0, 0};
    p->mStartOrientation = Identity();
    p->ptType = nullptr;
    p->nContacts = 0;
    p->nCollPoints = 0;
    p->isKicked = 0;
    // Contact forces are on by default; Update skips the contact half only when this is cleared.
    p->isContactForces = 1;
    p->isUpright = 0;
    for (PhysicsObjCollPoint& c : p->atCollPoint) c.isInUse = 0;
    // The only allocation of the point-force array; Init re-sizes the body but keeps this array.
    Physics_AllocBox(&p->tPhysics, PHYSICSOBJ_DEFAULT_MASS, PHYSICSOBJ_DEFAULT_SIZE_X, PHYSICSOBJ_DEFAULT_SIZE_Y,
                     PHYSICSOBJ_DEFAULT_SIZE_Z, PHYSICSOBJ_POINT_FORCES);
    // The previous pose starts as the spawn pose, so the first Update measures its movement and
    // rotation from there.
    p->vPrevPosition = PositionOf(object);
    p->mPrevOrientation = p->tRigid.tModelObj.mOrientation;
}

void PhysicsObj_Init(QTask* object, PhysicsObjType* type) {
    PhysicsObj* p = PhysicsObj_Get(object);
    if (type) {
        p->ptType = type;
        const Real32x3* size = PhysicsObjType_GetSize(type);
        // The type's size is multiplied by 4096, the world scale in which 40.96 units are a
        // centimetre.
        Physics_InitBox(&p->tPhysics, type->fMass, size->x * 4096.0f, size->y * 4096.0f, size->z * 4096.0f);
        // Each reciprocal moment is raised by one percent, so the body turns slightly more readily
        // than the box formula gives.
        p->tPhysics.vInvInertia.x *= 1.01f;
        p->tPhysics.vInvInertia.y *= 1.01f;
        p->tPhysics.vInvInertia.z *= 1.01f;
        p->nCollPoints = type->nPoints;
        // All slots are cleared before the type's points are copied, so slots a previous type used
        // beyond nPoints are not left in use; the loop relies on nPoints being at most 22.
        for (PhysicsObjCollPoint& c : p->atCollPoint) c.isInUse = 0;
        for (int32_t i = 0; i < type->nPoints; ++i) {
            const PhysicsObjTypePoint& d = type->atPoint[i];
            PhysicsObjCollPoint& c = p->atCollPoint[i];
            c.nValueA = d.nValueA;
            c.nValueB = d.nValueB;
            c.fRestitution = d.fRestitution;
            c.fFrictionX = d.fFrictionX;
            c.fFriction = d.fFriction;
            c.isEnabled = 1;
            c.isInUse = 1;
            c.isInContact = 0;
            c.fShownCompression = 0.0f;
            Real64x3 local;
            // The point's position is the local position of the type's magic vertex on this model,
            // narrowed to float.
            RigidDynCubeObj_GetMagicVertexLocalPos(object, d.nMagicVertex, &local);
            c.vLocalPosition = {static_cast<float>(local.x), static_cast<float>(local.y), static_cast<float>(local.z)};
        }
    } else {
        Physics_InitBox(&p->tPhysics, PHYSICSOBJ_DEFAULT_MASS, PHYSICSOBJ_DEFAULT_SIZE_X, PHYSICSOBJ_DEFAULT_SIZE_Y,
                        PHYSICSOBJ_DEFAULT_SIZE_Z);
        // A count of zero makes AddContactForces return at once; the in-use flags are left as they
        // were.
        p->nCollPoints = 0;
    }
    p->nContacts = 0;
    p->isKicked = 0;
    // Minus one becomes all bits set when it is cast to the unsigned trace mask.
    p->nTraceMask = -1;
    p->vPrevPosition = PositionOf(object);
    p->mPrevOrientation = p->tRigid.tModelObj.mOrientation;
    p->vLastMovement = {0, 0, 0};
    // Last movement and rotation stay at zero and identity until the first Update.
    p->mLastRotation = Identity();
}

int32_t PhysicsObj_AddNonContactForces(QTask* object, float gravity, float linearDamping, float angularDamping,
                                       World*) {
    PhysicsObj* p = PhysicsObj_Get(object);
    Physics& ph = p->tPhysics;
    Real32x9& m = p->tRigid.tModelObj.mOrientation;
    // The weight uses the type's mass when there is a type. If that mass equals the body's, the
    // change in velocity per tick is gravity.
    const float mass = p->ptType ? p->ptType->fMass : ph.fMass;
    const Real32x3 down = {0.0f, 0.0f, -gravity * mass};
    PhysicsPointForce f;
    // The transposed orientation turns the world's down into the body frame, where point forces
    // are given; applied at the centre of mass, it adds no torque.
    Real32x9_MulTransposedReal32x3(&f.vForce, &m, &down);
    f.vPoint = {0, 0, 0};
    Physics_AddPointForce(&ph, &f);
    // Damping acts after the integration, so the forces of this tick are damped too. With 0.99,
    // about 37 percent of an undriven velocity remains after 100 ticks.
    const int32_t result = Physics_Update(&ph, &m);
    ph.vAngularMomentum = {ph.vAngularMomentum.x * angularDamping, ph.vAngularMomentum.y * angularDamping,
                           ph.vAngularMomentum.z * angularDamping};
    ph.vVelocity = {ph.vVelocity.x * linearDamping, ph.vVelocity.y * linearDamping, ph.vVelocity.z * linearDamping};
    // Speed and direction are refreshed because the velocity was scaled.
    Physics_UpdateSpeedApproximation(&ph);
    return result;
}

void PhysicsObj_Update(QTask* object, float gravity, float linearDamping, float angularDamping, World* world,
                       QTaskEvent filterEvent, void* filterArgument) {
    PhysicsObj* p = PhysicsObj_Get(object);
    Physics& ph = p->tPhysics;
    Real32x9& m = p->tRigid.tModelObj.mOrientation;
    // The start orientation is kept for the upright rebuild, and the position is a copy that
    // changes only through MoveTo.
    const Real32x9 start = m;
    Real64x3 at = PositionOf(object);
    PhysicsObj_AddNonContactForces(object, gravity, linearDamping, angularDamping, world);
    // The contact half runs after the integration, so its probes follow the velocity of this tick.
    if (p->isContactForces) PhysicsObj_AddContactForces(object, gravity, angularDamping, world, filterEvent, filterArgument);
    if (p->isUpright) {
        // An upright body loses its vertical velocity, and its speed is recomputed so that the
        // threshold below sees this.
        ph.vVelocity.z = 0.0f;
        Physics_UpdateSpeedApproximation(&ph);
    }
    // A speed of 40 units a tick, for example, keeps the velocity but leaves the position where it
    // is.
    if (ph.fSpeed > PHYSICSOBJ_MIN_MOVE_SPEED) {
        at.x += ph.vVelocity.x;
        at.y += ph.vVelocity.y;
        at.z += ph.vVelocity.z;
    }
    if (p->isUpright) {
        // Only the turn about the vertical the body had at the start is kept.
        const Real32x3 u = {start.m20, start.m21, start.m22};
        const Real32x3 row1 = {m.m10, m.m11, m.m12};
        Real32x3 row0, row1n;
        // row0 is perpendicular to the new second row and the old up; row1n is perpendicular to up
        // and row0. The third row is the start's exactly, and no normalisation is done here.
        Real32x3_CrossProduct(&row0, &row1, &u);
        Real32x3_CrossProduct(&row1n, &u, &row0);
        m.m00 = row0.x, m.m01 = row0.y, m.m02 = row0.z;
        m.m10 = row1n.x, m.m11 = row1n.y, m.m12 = row1n.z;
        m.m20 = u.x, m.m21 = u.y, m.m22 = u.z;
    }
    // The ground guard probes from the current position and orientation, may raise the target's
    // height and removes the velocity that goes into the ground it finds.
    PhysicsObj_AssertNoIntersection(object, world, &at, filterEvent, filterArgument);
    PhysicsObj_MoveTo(object, world, &at);
    const Real64x3& now = PositionOf(object);
    // Measured from the previous Update's end, so it includes the ground lift and any move made
    // between ticks.
    p->vLastMovement = {static_cast<float>(now.x - p->vPrevPosition.x), static_cast<float>(now.y - p->vPrevPosition.y),
                        static_cast<float>(now.z - p->vPrevPosition.z)};
    const Real32x9 prevT = Transposed(p->mPrevOrientation);
    // The world-frame rotation that takes the previous orientation to the current one.
    Real32x9_Multiply(&p->mLastRotation, &m, &prevT);
    p->vPrevPosition = now;
    // From here the previous pose equals the current pose until the object moves again.
    p->mPrevOrientation = m;
    RigidDynCubeObj_UpdateAttachments(object);
}

int32_t PhysicsObj_IsIdle(QTask* object) {
    PhysicsObj* p = PhysicsObj_Get(object);
    const bool wasKicked = p->isKicked != 0;
    // The kick flag is cleared on every call, even when a check below fails first.
    p->isKicked = 0;
    const Physics& ph = p->tPhysics;
    // Idle needs a type, at least one contact, no kick, no pending force and a speed below
    // fIdleSpeed; a NaN speed fails this test.
    if (!p->ptType || p->nContacts == 0 || wasKicked || ph.nPending > 0 || !(ph.fSpeed < p->ptType->fIdleSpeed))
        return 0;
    // The squared angular velocity is compared, so a limit of 0.0001 allows 0.01 radians a tick.
    return Real32x3_SquaredLen(&ph.vAngularVelocity) < p->ptType->fIdleSpin ? 1 : 0;
}

void PhysicsObj_MoveTo(QTask* object, World* world, const Real64x3* position) {
    // A registered object is moved through the world with its radius, so its place in the world's
    // registration follows it.
    if (world && DynCubeObj_IsRegistered(object))
        World_MoveDynCubeObjRadius(world, object, position, RigidDynCubeObj_GetRadius(object));
    else
        PositionOf(object) = *position;
}

void PhysicsObj_Delete(QTask* object) {
    PhysicsObj* p = PhysicsObj_Get(object);
    p->ptType = nullptr;
    // Frees the point-force array and clears the body.
    Physics_DeAlloc(&p->tPhysics);
}

int32_t PhysicsObj_AddCollPoint(QTask* object, const PhysicsObjCollPoint* point) {
    PhysicsObj* p = PhysicsObj_Get(object);
    // Takes the first free slot, copies the whole record and then marks it in use.
    for (int32_t i = 0; i < PHYSICSOBJ_MAX_COLL_POINTS; ++i) {
        if (p->atCollPoint[i].isInUse) continue;
        p->atCollPoint[i] = *point;
        p->atCollPoint[i].isInUse = 1;
        ++p->nCollPoints;
        return i;
    }
    return 0;
}

void PhysicsObj_RemoveCollPoint(QTask* object, int32_t slot) {
    // Slots outside the array are ignored.
    if (slot < 0 || slot >= PHYSICSOBJ_MAX_COLL_POINTS) return;
    PhysicsObj* p = PhysicsObj_Get(object);
    --p->nCollPoints;
    p->atCollPoint[slot].isInUse = 0;
}

void PhysicsObj_TriggerMoveEvent(QTask* object, int32_t a, int32_t b) {
    // Without an active world no move event is sent.
    if (!World_ptActiveWorld) return;
    PhysicsObj* p = PhysicsObj_Get(object);
    const double r = RigidDynCubeObj_GetRadius(object);
    const Real64x3& at = PositionOf(object);
    const Real64x3& was = p->vPrevPosition;
    // The box spans the previous and current positions, grown by the radius: from x 0 to 100 with
    // radius 50 it covers -50 to 150.
    const Real64x3 lo = {std::min(at.x, was.x) - r, std::min(at.y, was.y) - r, std::min(at.z, was.z) - r};
    const Real64x3 hi = {std::max(at.x, was.x) + r, std::max(at.y, was.y) + r, std::max(at.z, was.z) + r};
    PhysicsObjMoveRequest request{object, a, b};
    World_TriggerQTaskEventMinMaxXyz(World_ptActiveWorld, PhysicsObj_t.eMove, &request, &lo, &hi, 0xFFFFFFFFu);
}

void* PhysicsObj_GetUpdateOrientationHandler(QTask* object, void* context) {
    auto* request = static_cast<PhysicsObjUpdateOrientationRequest*>(context);
    PhysicsObj* p = PhysicsObj_Get(object);
    const Real32x9& m = p->tRigid.tModelObj.mOrientation;
    const Real64x3& at = PositionOf(object);
    const Real64x3& was = p->vPrevPosition;
    // d is the point relative to the previous position; it goes into the body frame through the
    // previous orientation and comes out through the current one.
    const Real64x3 d = {request->ptPoint->x - was.x, request->ptPoint->y - was.y, request->ptPoint->z - was.z};
    Real64x3 l, turned;
    Real32x9_MulTransposedReal64x3(&l, &p->mPrevOrientation, &d);
    Real32x9_MulReal64x3(&turned, &m, &l);
    // The body's displacement plus the point's swing: with no rotation, turned equals d and only
    // the displacement remains.
    request->vTranslation = {at.x - was.x + turned.x - d.x, at.y - was.y + turned.y - d.y,
                             at.z - was.z + turned.z - d.z};
    const Real32x9 prevT = Transposed(p->mPrevOrientation);
    // The same rotation as the one Update stores: current times previous transposed.
    Real32x9_Multiply(&request->mRotation, &m, &prevT);
    return nullptr;
}
