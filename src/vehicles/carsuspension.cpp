// The car's movement step: sprung wheels traced in one request, drive and
// friction at the wheels on the ground, then the physics object's update.
#include <cmath>
#include <limits>

#include "world/gamefunctions.h"
#include "vehicles/car.h"
#include "presentation/soundsys.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

constexpr float kGravity = 44.600887f;
// A spring wheel's line starts this far above the top of its travel and ends
// this far below its point.
constexpr double kLineTop = 4096.0;
// With fTravel 500, a line runs from 4596 above the point down to 2048 below it. A hit at distance
// 4346 gives a compression of 4596 - 4346 = 250, half the travel.
constexpr double kLineBottom = 2048.0;
constexpr float kContactRaise = 1638.4f;  // 0.4 m

Real32x3 WorldOffset(const Real32x9& m, const Real32x3& body) {
    Real32x3 out;
    Real32x9_MulReal32x3(&out, &m, &body);
    return out;
}

// Uses the transpose, which inverts the orientation because it is a rotation.
Real32x3 BodyOf(const Real32x9& m, const Real32x3& world) {
    Real32x3 out;
    Real32x9_MulTransposedReal32x3(&out, &m, &world);
    return out;
}

void AddForce(Physics* p, const Real32x3& force, const Real32x3& point) {
    const PhysicsPointForce f{force, point};
    Physics_AddPointForce(p, &f);
}

// Rejects -1 and the display-only values at CAR_DISPLAY_POINT_BASE and below, so those wheels
// never index atCollPoint.
bool IsSpringPoint(int32_t point) { return point >= 0 && point < PHYSICSOBJ_MAX_COLL_POINTS; }

}  // namespace

void Car_SetWheelCount(QTask* car) {
    Car* c = Car_Get(car);
    c->nWheels = c->nSteeringWheels = c->nDrivenWheels = 0;
    c->nNextWheelPart = 0;
    const CarTypeBlock* type = Car_GetCarType(car);
    if (!type) return;
    // With rigid wheels no wheel is sprung and all are disabled, but the steering and driven
    // counts still include them.
    c->nWheels = type->isRigidWheels ? 0 : type->nWheels;
    for (int32_t i = 0; i < type->nWheels; ++i) {
        const CarTypeWheel& w = type->atWheel[i];
        if (w.isSteering) ++c->nSteeringWheels;
        if (w.isDriven) ++c->nDrivenWheels;
        c->atWheel[i].isEnabled = type->isRigidWheels ? 0 : 1;
    }
}

void Car_AdjustWheelCollPoints(QTask* car) {
    const CarTypeBlock* type = Car_GetCarType(car);
    if (!type) return;
    PhysicsObj& po = Car_Get(car)->tVehicle.tPhysicsObj;
    for (int32_t i = 0; i < type->nWheels; ++i) {
        const int32_t p = type->atWheel[i].nCollPoint;
        // Each call subtracts the drop again.
        if (IsSpringPoint(p)) po.atCollPoint[p].vLocalPosition.z -= type->fWheelDrop;
    }
}

void Car_Move(QTask* car) {
    const CarTypeBlock* type = Car_GetCarType(car);
    if (!type) return;
    Car* c = Car_Get(car);
    Vehicle& v = c->tVehicle;
    const float thrustLag = type->tVehicle.afValue[8];
    const float steeringLag = type->tVehicle.afValue[6];
    // An exponential blend. With a lag of 0.9, a control at 0 and a target of 1 give 0.1, then
    // 0.19.
    v.afControl[0] = v.afControl[0] * thrustLag + (1.0f - thrustLag) * v.afTarget[0];
    v.afControl[3] = v.afControl[3] * steeringLag + (1.0f - steeringLag) * v.afTarget[3];
    // Snaps the tail of the decay to 0, so the engine sound channel 1 switches off cleanly.
    if (v.afTarget[0] == 0.0f && v.afControl[0] > -0.01f && v.afControl[0] < 0.01f) v.afControl[0] = 0.0f;
    // An exploded car gets no spring, air or physics step, but its sound channels are still fed.
    if (!c->isExploded) {
        Car_AddSpringForces(car);
        PhysicsObj& po = v.tPhysicsObj;
        if (type->tVehicle.nWings > 0) {
            const Real32x3& vel = po.tPhysics.vVelocity;
            const Real32x3 air{-vel.x, -vel.y, -vel.z};
            Wing_ApplyAirResistance(type->tVehicle.atWing, type->tVehicle.nWings, WING_AIR_FACTOR, &po.tPhysics,
                                    &po.tRigid.tModelObj.mOrientation, &air);
        }
        CollisionFilter filter{0, car};
        PhysicsObj_Update(car, kGravity, 0.97f, 0.9f, World_ptActiveWorld, QTASK_EVENT_COLLISION_EVAL, &filter);
    }
    // Needs at least three channels. Channel 2 is speed/1000 capped at 1, so a speed of 250 gives
    // 0.25.
    if (SoundChannelList* s = c->ptChannels; s && s->nCount >= CAR_SOUND_CHANNELS) {
        s->atChannel[0].fValue = v.afControl[0];
        s->atChannel[1].fValue = v.afControl[0] > 0.01f ? 1.0f : 0.0f;
        const float speed = v.tPhysicsObj.tPhysics.fSpeed / 1000.0f;
        s->atChannel[2].fValue = speed > 1.0f ? 1.0f : speed;
    }
}

void Car_AddSpringForces(QTask* car) {
    const CarTypeBlock* type = Car_GetCarType(car);
    if (!type) return;
    Car* c = Car_Get(car);
    PhysicsObj& po = c->tVehicle.tPhysicsObj;
    const Real32x9& m = po.tRigid.tModelObj.mOrientation;
    const Real64x3& at = QObj_Get(car)->vPosition;
    Real64x3 from[CAR_MAX_WHEELS];
    Real64x3 to[CAR_MAX_WHEELS];
    int32_t wheelOf[CAR_MAX_WHEELS];
    int32_t lines = 0;
    for (int32_t w = 0; w < type->nWheels; ++w) {
        const int32_t p = type->atWheel[w].nCollPoint;
        // A disabled wheel gives its collision point back to the rigid-body collision.
        if (!c->atWheel[w].isEnabled) {
            if (IsSpringPoint(p)) po.atCollPoint[p].isEnabled = 1;
            continue;
        }
        if (!IsSpringPoint(p)) continue;
        PhysicsObjCollPoint& point = po.atCollPoint[p];
        const Real32x3 offset = WorldOffset(m, point.vLocalPosition);
        const Real64x3 world{at.x + offset.x, at.y + offset.y, at.z + offset.z};
        from[lines] = {world.x, world.y, world.z + type->atWheel[w].fTravel + kLineTop};
        to[lines] = {world.x, world.y, world.z - kLineBottom};
        // An enabled spring wheel turns its point off, so only the spring force holds it up.
        point.isEnabled = 0;
        wheelOf[lines++] = w;
    }
    // With no lines there is no trace and no force.
    if (lines == 0) return;
    TraceLinesResult results[CAR_MAX_WHEELS];
    CollisionFilter filter{0, car};
    World* world = World_ptActiveWorld;
    if (world) {
        World_TraceLinesSpecificMesh(world, results, from, to, lines, QTASK_EVENT_COLLISION_EVAL, &filter,
                                     static_cast<uint32_t>(po.nTraceMask), 1);
    } else {
        // Zeroed results have no hit, so every wheel counts as off the ground.
        for (int32_t k = 0; k < lines; ++k) results[k] = TraceLinesResult{};
    }
    const float mass = po.ptType ? po.ptType->fMass : po.tPhysics.fMass;
    // Tracks the deepest penetration among the wheels whose ground lies above the top of their
    // travel.
    double lift = -std::numeric_limits<double>::max();
    bool isAnyDeep = false;
    for (int32_t k = 0; k < lines; ++k) {
        const int32_t w = wheelOf[k];
        const CarTypeWheel& e = type->atWheel[w];
        PhysicsObjCollPoint& point = po.atCollPoint[e.nCollPoint];
        CarWheelState& state = c->atWheel[w];
        const TraceLinesResult& r = results[k];
        const double d = r.fDistance;
        float compression = 0.0f;
        bool contact = false, deep = false;
        // The ground is above the top of the travel. The wheel is fully compressed, and its force
        // grows by 2 - d/4096, which is 1.5 at d = 2048 and nearly 2 near 0.
        if (r.isHit && d < kLineTop) {
            compression = e.fTravel;
            contact = deep = true;
            if (kLineTop - d > lift) lift = kLineTop - d;
        } else if (r.isHit && d > kLineTop && d < e.fTravel + kLineTop) {
            compression = static_cast<float>(e.fTravel + kLineTop - d);
            contact = true;
        }
        // A travel of 0 carries nothing.
        if (contact && e.fTravel > 0.0f) {
            // Full compression with a share of 0.25 carries a quarter of the weight, and half
            // compression carries an eighth.
            float force = compression / e.fTravel * mass * kGravity * e.fSpringShare;
            if (deep) force *= static_cast<float>(2.0 - d / kLineTop);
            AddForce(&po.tPhysics, {0.0f, 0.0f, force}, point.vLocalPosition);
        }
        float& shown = point.fShownCompression;
        if (std::fabs(shown - compression) > 0.001f)
            shown = compression > shown ? compression : 0.95f * compression + 0.05f * shown;
        state.isOnGround = contact ? 1 : 0;
        point.isInContact = contact ? 1 : 0;
        if (!contact) continue;
        Real32x3 n = r.vNormal;
        if (n.x != 0.0f || n.y != 0.0f || n.z != 0.0f) Real32x3_Normalize(&n);
        state.vGroundNormal = n;
        state.vContactPoint = point.vLocalPosition;
        state.vContactPoint.z += kContactRaise;
        // Marks the body as touching the ground.
        po.nContacts = 1;
        Wheel_AddForces(car, w, e.nCollPoint);
        if (deep) isAnyDeep = true;
    }
    // After every wheel has been handled, the car is raised by the deepest penetration. A hit at d
    // = 3000 lifts it 1096, so the next lines start above the ground again.
    if (isAnyDeep) {
        const Real64x3 raised{at.x, at.y, at.z + lift};
        PhysicsObj_MoveTo(car, world, &raised);
    }
}

void Wheel_AddForces(QTask* car, int32_t wheel, int32_t point) {
    const CarTypeBlock* type = Car_GetCarType(car);
    if (!type || wheel < 0 || wheel >= type->nWheels || !IsSpringPoint(point)) return;
    Car* c = Car_Get(car);
    Vehicle& v = c->tVehicle;
    PhysicsObj& po = v.tPhysicsObj;
    const CarTypeWheel& e = type->atWheel[wheel];
    CarWheelState& state = c->atWheel[wheel];
    const Real32x9& m = po.tRigid.tModelObj.mOrientation;
    // A 30° maximum at a control of 0.5 gives 15°, about 0.262 rad.
    const float steering = e.fMaxSteering * REAL32_PI / 180.0f * v.afControl[3];
    if (e.isDriven && c->nDrivenWheels > 0 && ((state.isOnGround && v.afControl[0] != 0.0f) || po.isUpright)) {
        // The drive is split evenly among the driven wheels.
        float drive = v.afControl[0] * kGravity * type->tVehicle.afValue[7] / static_cast<float>(c->nDrivenWheels);
        const Real32x3 y{m.m01, m.m11, m.m21};
        const Real32x3& n = state.vGroundNormal;
        // Standing on its nose or tail the car has no direction to drive in.
        if (n.x != y.x || n.y != y.y || n.z != y.z) {
            Real32x3 side, u;
            Real32x3_CrossProduct(&side, &n, &y);
            // u is the body's y axis laid into the ground plane.
            Real32x3_CrossProduct(&u, &side, &n);
            if (type->isCrawler) drive *= Wheel_GetCrawlerSpeedScale(car, point);
            // The push falls to 0 as the speed reaches the drive, and it reverses when the speed
            // exceeds it.
            const float k = drive - po.tPhysics.fSpeed;
            Real32x3 f = BodyOf(m, Real32x3{u.x * k, u.y * k, u.z * k});
            Real32x9 turn;
            Real32x9_CreateGamma(&turn, -steering);
            Real32x9_MulReal32x3(&f, &turn, &f);
            AddForce(&po.tPhysics, f, state.vContactPoint);
        }
    }
    // Friction acts only on grounded wheels, and only steering wheels turn their friction frame.
    if (!state.isOnGround) return;
    const float frictionSteering = e.isSteering ? steering : 0.0f;
    const PhysicsObjCollPoint& cp = po.atCollPoint[point];
    const float lateral = cp.fFrictionX;
    float longitudinal = cp.fFriction;
    // Braking bleeds 5% of the thrust per braking wheel per step and grips lengthwise as hard as
    // sideways.
    if (v.isBrake) {
        v.afControl[0] *= 0.95f;
        longitudinal = lateral;
    }
    Wheel_AddFriction(&po.tPhysics, &m, &state.vContactPoint, &state.vGroundNormal, frictionSteering, lateral,
                      longitudinal);
}

void Wheel_AddFriction(Physics* physics, const Real32x9* orientation, const Real32x3* contact,
                       const Real32x3* normal, float steering, float lateral, float longitudinal) {
    const float weight = physics->fMass * kGravity;
    // On flat ground n.z is 1 and the full weight loads the wheel. On a 45° slope the load is
    // about 0.707 of the weight.
    const float load = normal->z * weight;
    const Real32x3 r = WorldOffset(*orientation, *contact);
    Real32x3 velocity;
    Physics_GetPointVelocity(&velocity, physics, &r);
    const Real32x3& n = *normal;
    const float along = n.x * velocity.x + n.y * velocity.y + n.z * velocity.z;
    // The contact velocity with its normal part removed, negated so that it opposes the slide.
    Real32x3 q{along * n.x - velocity.x, along * n.y - velocity.y, along * n.z - velocity.z};
    const float slide = Real32x3_Len(&q);
    if (slide != 0.0f) Real32x3_Normalize(&q);
    q = BodyOf(*orientation, q);
    Real32x9 turn;
    Real32x9_CreateGamma(&turn, steering);
    Real32x3 w;
    // The frame is rotated so that x is across the wheel and y along it, scaled by the two
    // coefficients, then rotated back.
    Real32x9_MulReal32x3(&w, &turn, &q);
    w.x *= lateral;
    w.y *= longitudinal;
    Real32x9_MulTransposedReal32x3(&q, &turn, &w);
    // The threshold is 4·n.z·g, about 178.4 on flat ground. At mass 1000 a slide of 100 gives
    // 0.1·1000·100 = 10000, while a slide of 200 is capped at 0.24·44601 ≈ 10704.
    const float k = 4.0f * load / physics->fMass < slide ? 0.24f * load : slide * physics->fMass * 0.1f;
    AddForce(physics, Real32x3{q.x * k, q.y * k, q.z * k}, *contact);
}

float Wheel_GetCrawlerSpeedScale(QTask* car, int32_t point) {
    const float s = Car_Get(car)->tVehicle.afControl[3];
    if (!IsSpringPoint(point)) return 1.0f;
    const int32_t side = Car_Get(car)->tVehicle.tPhysicsObj.atCollPoint[point].nValueA;
    // When steering one way, the tracks on side 1 are scaled by (0.5 - s)·2: s = 0.25 gives 0.5,
    // and s = 1 gives -1, which reverses them. Side 0 mirrors this for negative s.
    if (s > 0.01f) return side == 1 ? (0.5f - s) * 2.0f : 1.0f;
    if (s < -0.01f) return side == 0 ? (s + 0.5f) * 2.0f : 1.0f;
    return 1.0f;
}
