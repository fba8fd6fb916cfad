/*
 * Rigid-body motion for an object whose orientation the caller holds as a 3×3 matrix. The Init
 * functions derive inverse mass and inverse principal moments from standard solid shapes, and the
 * Alloc variants also size a buffer of point forces. Callers queue forces with
 * Physics_AddPointForce, as Wing_ApplyAirResistance does. Physics_Update then sums them into
 * velocity and angular momentum, turns the matrix through a quaternion and refreshes speed and
 * direction, applying no time step: the step length is folded into the forces. One module-wide
 * flag limits the overflow warning to a single report until the module is opened or closed again.
 */
#include "physics/physics.h"

#include <cmath>
#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/memory.h"

namespace {

struct PhysicsModule {
    // Set by the first dropped point force, whichever body dropped it.
    bool isOverflowWarned = false;
};
PhysicsModule Physics_t;

// A zero (or non-finite) moment has no reciprocal: 0 keeps the body from
// turning about that axis instead of spreading infinities.
float Reciprocal(float v) {
    // Example: 4 gives 0.25, while 0 and a value so small that its reciprocal overflows both give
    // 0.
    const float r = 1.0f / v;
    return v != 0.0f && std::isfinite(r) ? r : 0.0f;
}

void ClearMotion(Physics* p) {
    // Mass, moments and the force buffer are kept; only motion and the queued forces are cleared.
    p->fSpeed = 0.0f;
    p->vVelocity = p->vDirection = p->vAngularMomentum = p->vLastForce = p->vAngularVelocity = Real32x3{0, 0, 0};
    p->nPending = 0;
    p->nLastCount = 0;
}

bool IsZero(const Real32x3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

struct Quat {
    float x, y, z, w;
};

// Standard conversion of a rotation matrix to a quaternion. For the identity the trace is 3 and s
// is 2, giving (0,0,0,1).
Quat FromMatrix(const Real32x9& m) {
    const float e[3][3] = {{m.m00, m.m01, m.m02}, {m.m10, m.m11, m.m12}, {m.m20, m.m21, m.m22}};
    const float t = e[0][0] + e[1][1] + e[2][2];
    Quat q;
    if (t > 0.0f) {
        const float s = std::sqrt(t + 1.0f);
        const float h = 0.5f / s;
        q = {(e[2][1] - e[1][2]) * h, (e[0][2] - e[2][0]) * h, (e[1][0] - e[0][1]) * h, s * 0.5f};
        return q;
    }
    // With a non-positive trace, the largest diagonal entry picks the component computed first,
    // which keeps the square root away from zero.
    int i = 0;
    if (e[1][1] > e[0][0]) i = 1;
    if (e[2][2] > e[i][i]) i = 2;
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    const float s = std::sqrt(e[i][i] - e[j][j] - e[k][k] + 1.0f);
    // Guarded so that a degenerate matrix yields zeros instead of dividing by zero.
    const float h = s != 0.0f ? 0.5f / s : 0.0f;
    float v[3];
    v[i] = s * 0.5f;
    v[j] = (e[i][j] + e[j][i]) * h;
    v[k] = (e[i][k] + e[k][i]) * h;
    q = {v[0], v[1], v[2], (e[k][j] - e[j][k]) * h};
    return q;
}

void ScaleToUnit(Quat* q) {
    const float len = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w);
    // A zero quaternion is left unchanged.
    if (len == 0.0f) return;
    const float k = 1.0f / len;
    q->x *= k;
    q->y *= k;
    q->z *= k;
    q->w *= k;
}

void ToMatrix(Real32x9* m, const Quat& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    m->m00 = 1.0f - 2.0f * (y * y + z * z);
    m->m01 = 2.0f * (x * y - z * w);
    m->m02 = 2.0f * (x * z + y * w);
    m->m10 = 2.0f * (x * y + z * w);
    m->m11 = 1.0f - 2.0f * (x * x + z * z);
    m->m12 = 2.0f * (y * z - x * w);
    m->m20 = 2.0f * (x * z - y * w);
    m->m21 = 2.0f * (y * z + x * w);
    m->m22 = 1.0f - 2.0f * (x * x + y * y);
    m->nOperations = 0;
}

}  // namespace

void Physics_Open() { Physics_t = PhysicsModule{}; }
void Physics_Close() { Physics_t = PhysicsModule{}; }

void Physics_Init(Physics* p, float mass, float ix, float iy, float iz) {
    p->fMass = mass;
    // A mass of 0 gives an inverse of 0, so forces then leave the velocity unchanged.
    p->fInvMass = Reciprocal(mass);
    p->vInvInertia = {Reciprocal(ix), Reciprocal(iy), Reciprocal(iz)};
    // Motion is cleared, but the point-force buffer and its capacity are left untouched.
    ClearMotion(p);
}

// Example: mass 12 and sides 1, 2 and 3 give moments of 13, 10 and 5.
void Physics_InitBox(Physics* p, float mass, float x, float y, float z) {
    // m(y² + z²)/12 and so on: the product first, then the division.
    Physics_Init(p, mass, mass * (y * y + z * z) / 12.0f, mass * (x * x + z * z) / 12.0f,
                 mass * (x * x + y * y) / 12.0f);
}

void Physics_InitCylinder(Physics* p, float mass, float length, float radius, int32_t axis) {
    // Axis 0, 1 or 2 means X, Y or Z; any other value is fatal.
    if (axis < 0 || axis > 2) LDebug_Fatal("Illegal cylinder direction");
    float i[3];
    // First the moment across the cylinder, then the one along its own axis is overwritten. Mass
    // 2, radius 1 and length 3 give 2 across and 1 along.
    i[0] = i[1] = i[2] = mass * (3.0f * radius * radius + length * length) / 12.0f;
    i[axis] = mass * radius * radius / 2.0f;
    Physics_Init(p, mass, i[0], i[1], i[2]);
}
void Physics_InitCylinderX(Physics* p, float mass, float length, float radius) {
    Physics_InitCylinder(p, mass, length, radius, 0);
}
void Physics_InitCylinderY(Physics* p, float mass, float length, float radius) {
    Physics_InitCylinder(p, mass, length, radius, 1);
}
void Physics_InitCylinderZ(Physics* p, float mass, float length, float radius) {
    Physics_InitCylinder(p, mass, length, radius, 2);
}

void Physics_InitCone(Physics* p, float mass, float height, float radius, int32_t axis) {
    if (axis < 0 || axis > 2) LDebug_Fatal("Illegal cone direction");
    float i[3];
    // Moments of a solid cone about its centre of mass. Mass 10, radius 2 and height 4 give
    // 3·10·32/80 = 12 across and 3·10·4/10 = 12 along.
    i[0] = i[1] = i[2] = 3.0f * mass * (4.0f * radius * radius + height * height) / 80.0f;
    i[axis] = 3.0f * mass * radius * radius / 10.0f;
    Physics_Init(p, mass, i[0], i[1], i[2]);
}
void Physics_InitConeX(Physics* p, float mass, float height, float radius) {
    Physics_InitCone(p, mass, height, radius, 0);
}
void Physics_InitConeY(Physics* p, float mass, float height, float radius) {
    Physics_InitCone(p, mass, height, radius, 1);
}
void Physics_InitConeZ(Physics* p, float mass, float height, float radius) {
    Physics_InitCone(p, mass, height, radius, 2);
}

void Physics_InitSphere(Physics* p, float mass, float radius) {
    // Example: mass 5 and radius 2 give 8 about every axis.
    const float i = 2.0f * mass * radius * radius / 5.0f;
    Physics_Init(p, mass, i, i, i);
}

void Physics_InitEllipsoid(Physics* p, float mass, float a, float b, float c) {
    // a, b and c are the semi-axes along X, Y and Z; with all three equal, this matches the
    // sphere.
    Physics_Init(p, mass, mass * (b * b + c * c) / 5.0f, mass * (a * a + c * c) / 5.0f,
                 mass * (a * a + b * b) / 5.0f);
}

void Physics_Alloc(Physics* p, float mass, float ix, float iy, float iz, int32_t count) {
    // Init runs first; the buffer call then sets its own capacity and pending count.
    Physics_Init(p, mass, ix, iy, iz);
    Physics_AllocPointForces(p, count);
}
void Physics_AllocBox(Physics* p, float mass, float x, float y, float z, int32_t count) {
    Physics_InitBox(p, mass, x, y, z);
    Physics_AllocPointForces(p, count);
}
void Physics_AllocCylinder(Physics* p, float mass, float length, float radius, int32_t axis, int32_t count) {
    Physics_InitCylinder(p, mass, length, radius, axis);
    Physics_AllocPointForces(p, count);
}
void Physics_AllocCylinderX(Physics* p, float mass, float length, float radius, int32_t count) {
    Physics_AllocCylinder(p, mass, length, radius, 0, count);
}
void Physics_AllocCylinderY(Physics* p, float mass, float length, float radius, int32_t count) {
    Physics_AllocCylinder(p, mass, length, radius, 1, count);
}
void Physics_AllocCylinderZ(Physics* p, float mass, float length, float radius, int32_t count) {
    Physics_AllocCylinder(p, mass, length, radius, 2, count);
}
void Physics_AllocCone(Physics* p, float mass, float height, float radius, int32_t axis, int32_t count) {
    Physics_InitCone(p, mass, height, radius, axis);
    Physics_AllocPointForces(p, count);
}
void Physics_AllocConeX(Physics* p, float mass, float height, float radius, int32_t count) {
    Physics_AllocCone(p, mass, height, radius, 0, count);
}
void Physics_AllocConeY(Physics* p, float mass, float height, float radius, int32_t count) {
    Physics_AllocCone(p, mass, height, radius, 1, count);
}
void Physics_AllocConeZ(Physics* p, float mass, float height, float radius, int32_t count) {
    Physics_AllocCone(p, mass, height, radius, 2, count);
}
void Physics_AllocSphere(Physics* p, float mass, float radius, int32_t count) {
    Physics_InitSphere(p, mass, radius);
    Physics_AllocPointForces(p, count);
}
void Physics_AllocEllipsoid(Physics* p, float mass, float a, float b, float c, int32_t count) {
    Physics_InitEllipsoid(p, mass, a, b, c);
    Physics_AllocPointForces(p, count);
}

// Keeps mass, moments and the force buffer.
void Physics_Reset(Physics* p) { ClearMotion(p); }

void Physics_AllocPointForces(Physics* p, int32_t count) {
    // A second allocation replaces the first rather than leaking it.
    if (p->ptPointForces) Mem_DeAlloc(p->ptPointForces);
    p->ptPointForces = nullptr;
    p->nCapacity = count;
    p->nPending = 0;
    // A count below 1 leaves no buffer, so every later force is dropped, though nCapacity still
    // records the count.
    if (count < 1) return;
    p->ptPointForces = static_cast<PhysicsPointForce*>(Mem_Alloc(sizeof(PhysicsPointForce) * static_cast<size_t>(count)));
}

void Physics_DeAlloc(Physics* p) {
    // A body with no buffer is left untouched, including its mass and motion.
    if (!p->ptPointForces) return;
    Mem_DeAlloc(p->ptPointForces);
    // Zeroes the whole body, mass and moments too, so it has to be initialised again before use.
    std::memset(p, 0, sizeof *p);
}

void Physics_AddPointForce(Physics* p, const PhysicsPointForce* force) {
    // With a full buffer or none, the force is dropped; only the first drop since the module was
    // opened is reported.
    if (!p->ptPointForces || p->nPending >= p->nCapacity) {
        if (!Physics_t.isOverflowWarned) {
            Physics_t.isOverflowWarned = true;
            LDebug_Warning("Physics: more point forces than the %d a body holds; the rest are dropped", p->nCapacity);
        }
        return;
    }
    // Copied by value, so the caller's force can be reused at once.
    p->ptPointForces[p->nPending++] = *force;
}

int32_t Physics_Update(Physics* p, Real32x9* m) {
    // Read before anything changes, so the rotation starts from the caller's matrix.
    Quat q = FromMatrix(*m);
    // The number of forces this update consumes, kept after the queue is emptied.
    p->nLastCount = p->nPending;
    if (p->nPending > 0) {
        Real32x3 f{0, 0, 0};
        Real32x3 t{0, 0, 0};
        for (int32_t i = 0; i < p->nPending; ++i) {
            const PhysicsPointForce& pf = p->ptPointForces[i];
            f.x += pf.vForce.x;
            f.y += pf.vForce.y;
            f.z += pf.vForce.z;
            // A force with no lever arm, or a zero force, adds nothing to the torque and skips the
            // cross product; its force still counts in the sum above.
            if (IsZero(pf.vPoint) || IsZero(pf.vForce)) continue;
            Real32x3 c;
            // Example: a force of (0,10,0) at (1,0,0) adds torque (0,0,10), and with mass 2 the
            // same force gives a body-axis acceleration of (0,5,0).
            Real32x3_CrossProduct(&c, &pf.vPoint, &pf.vForce);
            t.x += c.x;
            t.y += c.y;
            t.z += c.z;
        }
        p->vLastForce = f;
        const Real32x3 a = {f.x * p->fInvMass, f.y * p->fInvMass, f.z * p->fInvMass};
        Real32x3 w;
        // The acceleration, in body axes, is turned into world axes by the orientation and added
        // to the velocity with no time factor.
        Real32x9_MulReal32x3(&w, m, &a);
        p->vVelocity.x += w.x;
        p->vVelocity.y += w.y;
        p->vVelocity.z += w.z;
        // Angular momentum stays in body axes, where the diagonal inverse inertia applies below.
        p->vAngularMomentum.x += t.x;
        p->vAngularMomentum.y += t.y;
        p->vAngularMomentum.z += t.z;
        p->nPending = 0;
    }
    int32_t result = 0;
    // Without angular momentum the matrix is left as it is and the result is 0.
    if (!IsZero(p->vAngularMomentum)) {
        const Real32x3& l = p->vAngularMomentum;
        const Real32x3 body = {l.x * p->vInvInertia.x, l.y * p->vInvInertia.y, l.z * p->vInvInertia.z};
        // The body-axis angular velocity comes from the inverse moments and is stored in world
        // axes; an inverse moment of 0 stops turning about that axis.
        Real32x9_MulReal32x3(&p->vAngularVelocity, m, &body);
        const Real32x3 v = {p->vAngularVelocity.x * 0.5f, p->vAngularVelocity.y * 0.5f, p->vAngularVelocity.z * 0.5f};
        // (v, 0) ⊗ q: one Euler step of dq/dt = ½ ω q.
        const Quat d = {q.w * v.x + (v.y * q.z - v.z * q.y), q.w * v.y + (v.z * q.x - v.x * q.z),
                        q.w * v.z + (v.x * q.y - v.y * q.x), -(v.x * q.x + v.y * q.y + v.z * q.z)};
        q.x += d.x;
        q.y += d.y;
        q.z += d.z;
        q.w += d.w;
        // Renormalised so that the rebuilt matrix stays a rotation despite the growth the step
        // adds.
        ScaleToUnit(&q);
        ScaleToUnit(&q);
        ToMatrix(m, q);
        // A result of 1 tells the caller that the matrix was rewritten.
        result = 1;
    }
    // Runs whether or not any force was applied.
    Physics_UpdateSpeedApproximation(p);
    return result;
}

void Physics_UpdateSpeedApproximation(Physics* p) {
    // The speed is the approximate length, while the direction below divides by the exact length.
    p->fSpeed = Real32x3_FastLen(&p->vVelocity);
    if (p->fSpeed > 0.0f && !IsZero(p->vVelocity)) {
        const float len = Real32x3_Len(&p->vVelocity);
        p->vDirection = {p->vVelocity.x / len, p->vVelocity.y / len, p->vVelocity.z / len};
    } else if (!(p->fSpeed > 0.0f)) {
        p->vDirection = {0, 0, 0};
    }
}

void Physics_GetPointVelocity(Real32x3* out, const Physics* p, const Real32x3* r) {
    Real32x3 c;
    // r is taken in the world axes of the stored angular velocity. Example: a spin of (0,0,1) with
    // r = (1,0,0) adds (0,1,0).
    Real32x3_CrossProduct(&c, &p->vAngularVelocity, r);
    *out = {p->vVelocity.x + c.x, p->vVelocity.y + c.y, p->vVelocity.z + c.z};
}

void Wing_Init(Wing* wing, float coefficient, float px, float py, float pz, float nx, float ny, float nz) {
    wing->fCoefficient = coefficient;
    wing->vPosition = {px, py, pz};
    wing->vNormal = {nx, ny, nz};
    // A zero normal stays zero, so that wing never produces a force.
    if (!IsZero(wing->vNormal)) Real32x3_Normalize(&wing->vNormal);
}

void Wing_ApplyAirResistance(const Wing* wings, int32_t count, float factor, Physics* p, const Real32x9* m,
                             const Real32x3* air) {
    Real32x3 u;
    // The air velocity is turned into body axes, where the wing positions and normals are given.
    Real32x9_MulTransposedReal32x3(&u, m, air);
    const float s = Real32x3_FastLen(&u);
    // The force grows with the square of the approximate air speed: a factor of 0.5 and a speed of
    // 4 give 8.
    const float power = s * (factor * s);
    // No air, a non-positive factor or a NaN adds no forces.
    if (!(power > 0.0f)) return;
    Real32x3 d = u;
    if (!IsZero(d)) Real32x3_Normalize(&d);
    for (int32_t i = 0; i < count; ++i) {
        const Wing& w = wings[i];
        if (!(w.fCoefficient > 0.0f)) continue;
        // The dot product gives the share along the normal, with its sign. For a normal of
        // (0,0,1), air of (0,0,−4) and a coefficient of 0.25, k = 8·0.25·(−1) = −2, which gives a
        // force of (0,0,−2) at the wing.
        const float k = power * w.fCoefficient * Real32x3_DotProduct(&d, &w.vNormal);
        const PhysicsPointForce f = {{k * w.vNormal.x, k * w.vNormal.y, k * w.vNormal.z}, w.vPosition};
        // Queued for the next Physics_Update; forces beyond the buffer's capacity are dropped.
        Physics_AddPointForce(p, &f);
    }
}
