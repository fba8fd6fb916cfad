// Rigid-body integrator and wings. A body is a Physics record embedded in its
// owner; the owner adds point forces during the tick and calls Physics_Update
// once a logic tick with its orientation. The step is one tick: velocities are
// units per tick, angular velocities radians per tick. The integrator never
// moves the position; its owner does.
#pragma once
#include <cstdint>

#include "foundation/real.h"

// A force and its point of application, both in the body frame, the point
// relative to the centre of mass.
struct PhysicsPointForce {
    Real32x3 vForce;
    Real32x3 vPoint;
};

struct Physics {
    float fMass;
    float fInvMass;
    float fSpeed;  // Real32x3_FastLen of the velocity
    Real32x3 vInvInertia;  // reciprocal principal moments, body axes
    Real32x3 vVelocity;  // world frame
    Real32x3 vDirection;  // unit velocity, zero when standing
    Real32x3 vAngularMomentum;  // body frame
    Real32x3 vLastForce;  // body frame, sum consumed by the last update
    Real32x3 vAngularVelocity;  // world frame
    PhysicsPointForce* ptPointForces;
    int32_t nCapacity;
    int32_t nPending;
    int32_t nLastCount;
};

// A drag surface of a vehicle type.
struct Wing {
    float fCoefficient;
    Real32x3 vNormal;  // unit, body frame
    Real32x3 vPosition;  // body frame, units
};

// The air factor of every winged vehicle.
constexpr float WING_AIR_FACTOR = 0.000327f;

void Physics_Open();
void Physics_Close();

// Each Init form sets the mass and the reciprocal moments (a zero moment or
// mass gives a reciprocal of 0) and clears the motion, keeping the point-force
// array; each Alloc form also allocates the array.
void Physics_Init(Physics* p, float mass, float ix, float iy, float iz);
void Physics_InitBox(Physics* p, float mass, float x, float y, float z);
void Physics_InitCylinder(Physics* p, float mass, float length, float radius, int32_t axis);
void Physics_InitCylinderX(Physics* p, float mass, float length, float radius);
void Physics_InitCylinderY(Physics* p, float mass, float length, float radius);
void Physics_InitCylinderZ(Physics* p, float mass, float length, float radius);
void Physics_InitCone(Physics* p, float mass, float height, float radius, int32_t axis);
void Physics_InitConeX(Physics* p, float mass, float height, float radius);
void Physics_InitConeY(Physics* p, float mass, float height, float radius);
void Physics_InitConeZ(Physics* p, float mass, float height, float radius);
void Physics_InitSphere(Physics* p, float mass, float radius);
void Physics_InitEllipsoid(Physics* p, float mass, float a, float b, float c);

void Physics_Alloc(Physics* p, float mass, float ix, float iy, float iz, int32_t count);
void Physics_AllocBox(Physics* p, float mass, float x, float y, float z, int32_t count);
void Physics_AllocCylinder(Physics* p, float mass, float length, float radius, int32_t axis, int32_t count);
void Physics_AllocCylinderX(Physics* p, float mass, float length, float radius, int32_t count);
void Physics_AllocCylinderY(Physics* p, float mass, float length, float radius, int32_t count);
void Physics_AllocCylinderZ(Physics* p, float mass, float length, float radius, int32_t count);
void Physics_AllocCone(Physics* p, float mass, float height, float radius, int32_t axis, int32_t count);
void Physics_AllocConeX(Physics* p, float mass, float height, float radius, int32_t count);
void Physics_AllocConeY(Physics* p, float mass, float height, float radius, int32_t count);
void Physics_AllocConeZ(Physics* p, float mass, float height, float radius, int32_t count);
void Physics_AllocSphere(Physics* p, float mass, float radius, int32_t count);
void Physics_AllocEllipsoid(Physics* p, float mass, float a, float b, float c, int32_t count);

void Physics_Reset(Physics* p);
// A count below 1 leaves no array.
void Physics_AllocPointForces(Physics* p, int32_t count);
// Frees the array and clears the record; a record without one is left alone.
void Physics_DeAlloc(Physics* p);
// A force beyond the capacity is dropped (with one warning a run).
void Physics_AddPointForce(Physics* p, const PhysicsPointForce* force);
// One tick; 1 when it rewrote the orientation.
int32_t Physics_Update(Physics* p, Real32x9* orientation);
void Physics_UpdateSpeedApproximation(Physics* p);
// velocity + angular velocity × r, r a world-oriented offset from the origin.
void Physics_GetPointVelocity(Real32x3* out, const Physics* p, const Real32x3* r);

void Wing_Init(Wing* wing, float coefficient, float px, float py, float pz, float nx, float ny, float nz);
// Adds the wings' drag as point forces; air is the air's velocity relative to
// the body, world frame.
void Wing_ApplyAirResistance(const Wing* wings, int32_t count, float factor, Physics* p, const Real32x9* orientation,
                             const Real32x3* air);
