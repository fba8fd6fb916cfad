// The contact half of a physics object's tick: one batched probe along the
// motion of every active point, at most one response a tick, and the ground
// guard after the move.
#include <cmath>

#include "level/gamematerial.h"
#include "physics/physicsobj.h"
#include "world/worldquery.h"

namespace {

// Below this a friction direction is not defined.
constexpr float kMinFrictionDirection = 0.00001f;
// A pass-through hit (water) before a collision quarters the velocity.
constexpr float kPassThroughDamping = 0.25f;
// Contact normals this close (cosine) count as one surface.
constexpr float kSameFacing = 0.99f;

// Init sets the enabled flag, and Add and Remove set and clear the in-use flag; a point takes part
// only when both are set.
bool IsActive(const PhysicsObjCollPoint& c) { return c.isEnabled && c.isInUse; }

Real32x3 Add(const Real32x3& a, const Real32x3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Real32x3 Scale(const Real32x3& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
bool IsZero(const Real32x3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// Removes the part of the velocity that points into the surface of unit normal n.
void RemoveInto(Physics* p, const Real32x3& n) {
    // n must be a unit vector: a velocity of (0,0,-10) against n (0,0,1) gives -10, and the
    // velocity becomes zero; a velocity along or away from n is unchanged.
    const float into = Real32x3_DotProduct(&p->vVelocity, &n);
    if (into < 0.0f) p->vVelocity = Add(p->vVelocity, Scale(n, -into));
}

const GameMaterial* MaterialOf(const TraceLinesResult& r) {
    // The front material is preferred; with neither there is no material and the hit counts as not
    // solid.
    return r.ptFrontMaterial ? r.ptFrontMaterial : r.ptBackMaterial;
}

// The mean offset of the first colliding point and every later one whose
// trace met the same object, solid and facing the same way, and which also
// moves into it.
Real32x3 SharedContact(const TraceLinesResult* results, const Real32x3* offsets, const float* speeds, int32_t first,
                       int32_t lines, const Real32x3& n, const Physics& ph, const Real32x9& R) {
    Real32x3 sum = offsets[first];
    float count = 1.0f;
    for (int32_t j = first + 1; j < lines; ++j) {
        const TraceLinesResult& hit = results[j];
        if (!hit.isHit || hit.ptHitObject != results[first].ptHitObject) continue;
        const GameMaterial* material = MaterialOf(hit);
        const bool solid = material && GameMaterial_GetSolidity(material) != 0.0f;
        // The main loop's rule: a non-solid hit counts only when it lies within the point's travel
        // this tick plus 40.96.
        if (!solid && !(static_cast<double>(speeds[j]) + PHYSICSOBJ_MIN_MOVE_SPEED > hit.fDistance)) continue;
        Real32x3 m = hit.vNormal;
        if (!IsZero(m)) Real32x3_Normalize(&m);
        // A cosine of 0.99 allows about 8 degrees between the normals.
        if (Real32x3_DotProduct(&m, &n) < kSameFacing) continue;
        float vn = 0.0f;
        // Separating points are left out; only resting and approaching points join the mean.
        if (PhysicsObj_IsCollision(&n, &ph, &offsets[j], &R, &vn) == 0) continue;
        sum = Add(sum, offsets[j]);
        count += 1.0f;
    }
    // A mean, divided: a product with 1/3 lands a step off.
    return Real32x3{sum.x / count, sum.y / count, sum.z / count};
}

}  // namespace

int32_t PhysicsObj_IsCollision(const Real32x3* n, const Physics* p, const Real32x3* r, const Real32x9*,
                               float* normalSpeed) {
    Real32x3 v;
    Physics_GetPointVelocity(&v, p, r);
    // The normal speed of the point is the linear velocity plus the angular part at r, taken along
    // n. There is a dead band of ±1: 2 separates, 0.5 rests and -3 approaches.
    const float vn = Real32x3_DotProduct(n, &v);
    *normalSpeed = vn;
    if (vn > 1.0f) return 0;
    if (vn > -1.0f) return 1;
    return 2;
}

void PhysicsObj_CollisionResponse(Physics* p, const Real32x9* R, const Real32x3* n, const Real32x3* r, float vn,
                                  float, float e) {
    // I⁻¹ (r × n) in the world: into the body, scale, back out.
    Real32x3 rn, local, turned, w;
    Real32x3_CrossProduct(&rn, r, n);
    Real32x9_MulTransposedReal32x3(&local, R, &rn);
    local = {local.x * p->vInvInertia.x, local.y * p->vInvInertia.y, local.z * p->vInvInertia.z};
    Real32x9_MulReal32x3(&turned, R, &local);
    Real32x3_CrossProduct(&w, &turned, r);
    // The impulse is j = -(1+e)·vn / (1/m + n·((I⁻¹(r×n))×r)). At r = 0 with m 1000, e 0.5 and vn
    // -10, j is 15000, and the velocity gains 15 along n, so vn becomes +5.
    const float denominator = p->fInvMass + Real32x3_DotProduct(n, &w);
    // A zero or non-finite denominator, which a body with no inverse mass and no inverse inertia
    // gives, produces no response.
    if (denominator == 0.0f || !std::isfinite(denominator)) return;
    const float j = -(1.0f + e) * vn / denominator;
    const Real32x3 impulse = Scale(*n, j);
    Real32x3 torque, bodyTorque;
    Real32x3_CrossProduct(&torque, r, &impulse);
    // The torque r×J is taken into the body frame to add to the body-frame momentum, and the
    // angular velocity is then rebuilt in the world through R.
    Real32x9_MulTransposedReal32x3(&bodyTorque, R, &torque);
    p->vAngularMomentum = Add(p->vAngularMomentum, bodyTorque);
    const Real32x3& L = p->vAngularMomentum;
    const Real32x3 body = {L.x * p->vInvInertia.x, L.y * p->vInvInertia.y, L.z * p->vInvInertia.z};
    Real32x9_MulReal32x3(&p->vAngularVelocity, R, &body);
    p->vVelocity = Add(p->vVelocity, Scale(impulse, p->fInvMass));
    Physics_UpdateSpeedApproximation(p);
    Real32x3 unit = *n;
    if (!IsZero(unit)) Real32x3_Normalize(&unit);
    // If the centre still moves into the surface after the impulse, that part is removed, so the
    // body leaves the response resting or separating.
    if (Real32x3_DotProduct(&p->vVelocity, &unit) < 0.0f) {
        RemoveInto(p, unit);
        Physics_UpdateSpeedApproximation(p);
    }
}

void PhysicsObj_FrictionResponse(Physics* p, const Real32x3* n, float g, float mu, float kw) {
    // The load is |g·n_z|: full on flat ground, and zero on a vertical wall, where no friction and
    // no angular damping are applied.
    const float load = std::fabs(g * n->z);
    if (load == 0.0f) return;
    Real32x3 k, t{0, 0, 0};
    Real32x3_CrossProduct(&k, &p->vDirection, n);
    if (!(Real32x3_Len(&k) < kMinFrictionDirection)) {
        Real32x3_Normalize(&k);
        // t = (d×n)×n points against the sliding part of the direction of motion; motion along n
        // or a standing body gives t zero and no velocity change.
        Real32x3_CrossProduct(&t, &k, n);
    }
    float a = mu * load;
    const float h = Real32x3_DotProduct(&t, &p->vVelocity);
    // Friction stops a slide but never reverses it.
    if (std::fabs(h) < a) a = std::fabs(h);
    p->vVelocity = Add(p->vVelocity, Scale(t, a));
    Physics_UpdateSpeedApproximation(p);
    // The contact damps the angular momentum a second time this tick, after the damping in the
    // non-contact half.
    p->vAngularMomentum = Scale(p->vAngularMomentum, kw);
}

void PhysicsObj_Collision(QTask* object, const Real32x3* n, const Real32x3* r, float vn, float g, int32_t slot,
                          int32_t) {
    PhysicsObj* p = PhysicsObj_Get(object);
    // The restitution comes from the point's slot, and the trailing flag is not used.
    PhysicsObj_CollisionResponse(&p->tPhysics, &p->tRigid.tModelObj.mOrientation, n, r, vn, g,
                                 p->atCollPoint[slot].fRestitution);
}

void PhysicsObj_Friction(QTask* object, World*, const Real32x3* n, float g, int32_t slot, const Real32x3*, float kw) {
    PhysicsObj* p = PhysicsObj_Get(object);
    // The friction coefficient comes from the slot; the world and the offset are not used.
    PhysicsObj_FrictionResponse(&p->tPhysics, n, g, p->atCollPoint[slot].fFriction, kw);
}

int32_t PhysicsObj_AddContactForces(QTask* object, float g, float kw, World* world, QTaskEvent filterEvent,
                                    void* filterArgument) {
    PhysicsObj* p = PhysicsObj_Get(object);
    // With no points or no world nothing is probed, and the contact count from the last tick
    // stays.
    if (p->nCollPoints == 0 || !world) return 0;
    Physics& ph = p->tPhysics;
    const Real32x9& R = p->tRigid.tModelObj.mOrientation;
    const Real64x3& at = ModelObj_Get(object)->tDynCubeObj.tQObj.vPosition;
    TraceLinesResult results[PHYSICSOBJ_MAX_COLL_POINTS];
    Real64x3 starts[PHYSICSOBJ_MAX_COLL_POINTS];
    Real64x3 ends[PHYSICSOBJ_MAX_COLL_POINTS];
    Real32x3 offsets[PHYSICSOBJ_MAX_COLL_POINTS];
    float speeds[PHYSICSOBJ_MAX_COLL_POINTS];
    int32_t slots[PHYSICSOBJ_MAX_COLL_POINTS];
    int32_t lines = 0;
    // Every result is cleared, although only the first lines entries are filled.
    for (TraceLinesResult& r : results) r.isHit = 0;
    for (int32_t i = 0; i < PHYSICSOBJ_MAX_COLL_POINTS; ++i) {
        PhysicsObjCollPoint& c = p->atCollPoint[i];
        if (!IsActive(c)) continue;
        // Only active points have their contact flag cleared; inactive points keep theirs.
        c.isInContact = 0;
        Real32x3& r = offsets[lines];
        Real32x9_MulReal32x3(&r, &R, &c.vLocalPosition);
        Real32x3 v;
        Physics_GetPointVelocity(&v, &ph, &r);
        starts[lines] = {at.x + r.x, at.y + r.y, at.z + r.z};
        // Each line runs from the point's world position along its velocity for one tick, and
        // speeds holds its length.
        ends[lines] = {starts[lines].x + v.x, starts[lines].y + v.y, starts[lines].z + v.z};
        speeds[lines] = Real32x3_Len(&v);
        slots[lines] = i;
        ++lines;
    }
    if (lines == 0) return 0;
    // The count is reset only once there is something to trace.
    p->nContacts = 0;
    World_TraceLines(world, results, starts, ends, lines, filterEvent, filterArgument,
                     static_cast<uint32_t>(p->nTraceMask));
    int32_t passThrough = 0;
    for (int32_t i = 0; i < lines; ++i) {
        TraceLinesResult& hit = results[i];
        if (!hit.isHit) continue;
        const GameMaterial* material = MaterialOf(hit);
        const bool solid = material && GameMaterial_GetSolidity(material) != 0.0f;
        bool pass = true;
        if (hit.ptHitObject) {
            PhysicsObjHitRequest request{object, &hit, 0};
            QTask_TriggerQTaskEvent(hit.ptHitObject, PhysicsObj_GetHitQTaskEvent(), &request);
            // A non-zero answer keeps the line from counting and is held in passThrough; each
            // later hit that has an object overwrites it, so the latest answer decides the damping
            // below.
            pass = request.nAnswer == 0;
            passThrough = request.nAnswer;
        }
        const bool counts =
            pass && (solid || static_cast<double>(speeds[i]) + PHYSICSOBJ_MIN_MOVE_SPEED > hit.fDistance);
        // Only lines up to the response are rewritten; SharedContact scans later lines, which
        // still hold the raw trace results, so it applies its own solidity and reach test.
        hit.isHit = counts ? 1 : 0;
        if (!counts) continue;
        PhysicsObjCollPoint& c = p->atCollPoint[slots[i]];
        c.fContactDistance = static_cast<float>(hit.fDistance);
        Real32x3 n = hit.vNormal;
        if (!IsZero(n)) Real32x3_Normalize(&n);
        c.vContactNormal = n;
        float vn = 0.0f;
        const int32_t kind = PhysicsObj_IsCollision(&n, &ph, &offsets[i], &R, &vn);
        // A separating hit keeps its normal and distance but is no contact, and the scan goes on.
        if (kind == 0) continue;
        ++p->nContacts;
        c.isInContact = 1;
        // The one response acts at the middle of the points that meet solid
        // ground this tick: a body landing on several at once is not spun
        // over by taking it all on the first.
        Real32x3 at = offsets[i];
        const Real32x3 middle = SharedContact(results, offsets, speeds, i, lines, n, ph, R);
        float vnMiddle = 0.0f;
        // The mean point is used only when it is not separating itself.
        if (PhysicsObj_IsCollision(&n, &ph, &middle, &R, &vnMiddle) != 0) {
            at = middle;
            vn = vnMiddle;
        }
        PhysicsObj_Collision(object, &n, &at, vn, g, slots[i], 1);
        PhysicsObj_Friction(object, world, &n, g, slots[i], &at, kw);
        if (passThrough) {
            ph.vVelocity = Scale(ph.vVelocity, kPassThroughDamping);
            Physics_UpdateSpeedApproximation(&ph);
        }
        // The first counted hit that is not separating gets the one response of the tick; later
        // points keep their contact flags cleared and are not counted.
        return kind;
    }
    return 0;
}

int32_t PhysicsObj_AssertNoIntersection(QTask* object, World* world, Real64x3* position, QTaskEvent filterEvent,
                                        void* filterArgument) {
    PhysicsObj* p = PhysicsObj_Get(object);
    if (!world) return 0;
    const Real32x9& R = p->tRigid.tModelObj.mOrientation;
    const Real64x3& at = ModelObj_Get(object)->tDynCubeObj.tQObj.vPosition;
    TraceLinesResult results[PHYSICSOBJ_MAX_COLL_POINTS];
    Real64x3 starts[PHYSICSOBJ_MAX_COLL_POINTS];
    double drops[PHYSICSOBJ_MAX_COLL_POINTS];
    int32_t probes = 0;
    for (const PhysicsObjCollPoint& c : p->atCollPoint) {
        if (!IsActive(c)) continue;
        Real32x3 r;
        Real32x9_MulReal32x3(&r, &R, &c.vLocalPosition);
        // Each probe starts 2048 above an active point at the current position and looks 2048
        // down, to the point's own height.
        starts[probes] = {at.x + r.x, at.y + r.y, at.z + r.z + PHYSICSOBJ_GROUND_PROBE};
        drops[probes] = -PHYSICSOBJ_GROUND_PROBE;
        ++probes;
    }
    if (probes == 0) return 0;
    World_GetNextZNoMaterial(world, results, starts, probes, drops, filterEvent, filterArgument,
                             static_cast<uint32_t>(p->nTraceMask));
    double deepest = 0.0;
    for (int32_t i = 0; i < probes; ++i) {
        const TraceLinesResult& hit = results[i];
        if (!hit.isHit) continue;
        // hit.z minus the point's z is how far the ground lies above the point: a start 1748 above
        // the hit gives 300. Taking the maximum with 0 keeps points above the ground from lowering
        // the body.
        deepest = std::fmax(deepest, PHYSICSOBJ_GROUND_PROBE - (starts[i].z - hit.vHitPoint.z));
        // The into-ground velocity is removed at every probe that hit, even where the ground lies
        // below the point.
        RemoveInto(&p->tPhysics, hit.vNormal);
    }
    // The largest lift found is added to the target height alone; x and y are unchanged.
    position->z += deepest;
    return deepest > 0.0 ? 1 : 0;
}

void PhysicsObj_PhysicsObjColl(void*, QTask* object, World* world) {
    PhysicsObj* p = PhysicsObj_Get(object);
    // A collision between physics objects puts the body back at its previous pose, halves its
    // velocity and keeps 95 percent of its angular momentum; the context is not used.
    p->tRigid.tModelObj.mOrientation = p->mPrevOrientation;
    PhysicsObj_MoveTo(object, world, &p->vPrevPosition);
    p->tPhysics.vVelocity = Scale(p->tPhysics.vVelocity, 0.5f);
    p->tPhysics.vAngularMomentum = Scale(p->tPhysics.vAngularMomentum, 0.95f);
    Physics_UpdateSpeedApproximation(&p->tPhysics);
}
