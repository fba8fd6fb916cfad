// Physics objects: the abstract base of every free rigid body (grenades,
// placed physics objects, physics-driven model parts, vehicles). A rigid
// model object with a rigid body, a physics type and up to 22 collision
// points probing the world. Derived types link their own create, run and
// delete and call Create, Init, Update (unless IsIdle) and Delete.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/rigiddyncubeobj.h"
#include "physics/physics.h"
#include "physics/physicsobjtype.h"
#include "world/physicsobjhit.h"  // PhysicsObjHitRequest

struct TraceLinesResult;
struct World;

constexpr int32_t PHYSICSOBJ_MAX_COLL_POINTS = 22;
constexpr int32_t PHYSICSOBJ_POINT_FORCES = 64;
// Below one centimetre a tick the position is not moved.
constexpr float PHYSICSOBJ_MIN_MOVE_SPEED = 40.96f;
// How far above a point the ground guard starts, and how far it looks.
constexpr double PHYSICSOBJ_GROUND_PROBE = 2048.0;
// The default box: 1000 kg, 2.3 × 4.9 × 1.5 m.
constexpr float PHYSICSOBJ_DEFAULT_MASS = 1000.0f;
constexpr float PHYSICSOBJ_DEFAULT_SIZE_X = 9420.8f;
constexpr float PHYSICSOBJ_DEFAULT_SIZE_Y = 20070.4f;
constexpr float PHYSICSOBJ_DEFAULT_SIZE_Z = 6144.0f;
constexpr float PHYSICSOBJ_GRAVITY = 44.6008873f;

// The context of "PhysicsObjUpdateOrientation": how a world point riding on
// the body moved during the last update.
struct PhysicsObjUpdateOrientationRequest {
    const Real64x3* ptPoint;
    Real64x3 vTranslation;
    Real32x9 mRotation;
};

// The context of "PhysicsObjMove".
struct PhysicsObjMoveRequest {
    QTask* ptPhysicsObj;
    int32_t nValueA;
    int32_t nValueB;
};

struct PhysicsObjCollPoint {
    int32_t nValueA;
    int32_t nValueB;
    float fRestitution;
    Real32x3 vLocalPosition;  // object space, scaled
    uint8_t isEnabled;
    uint8_t isInUse;
    uint8_t isInContact;
    float fFrictionX;  // along the body x axis
    float fFriction;
    Real32x3 vContactNormal;
    float fContactDistance;
    float fShownCompression;
};

struct PhysicsObj {
    RigidDynCubeObj tRigid;
    Physics tPhysics;
    char zModel[16];
    Real64x3 vPlacedPosition;
    Real32x3 vStartVelocity;
    Real32x9 mStartOrientation;
    PhysicsObjType* ptType;
    int32_t nContacts;
    int32_t nTraceMask;
    PhysicsObjCollPoint atCollPoint[PHYSICSOBJ_MAX_COLL_POINTS];
    int32_t nCollPoints;
    uint8_t isKicked;
    Real32x9 mPrevOrientation;
    Real64x3 vPrevPosition;
    uint8_t isContactForces;
    uint8_t isUpright;
    Real32x9 mLastRotation;
    Real32x3 vLastMovement;
};

inline PhysicsObj* PhysicsObj_Get(QTask* task) { return reinterpret_cast<PhysicsObj*>(task); }
inline const PhysicsObj* PhysicsObj_Get(const QTask* task) { return reinterpret_cast<const PhysicsObj*>(task); }

void PhysicsObj_Open();
void PhysicsObj_Close();
QTaskType PhysicsObj_GetQTaskType();
QTaskEvent PhysicsObj_GetMoveQTaskEvent();
QTaskEvent PhysicsObj_GetUpdateOrientationQTaskEvent();
QTaskEvent PhysicsObj_GetHitQTaskEvent();

void PhysicsObj_Create(QTask* object);
void PhysicsObj_Init(QTask* object, PhysicsObjType* type);
void PhysicsObj_Update(QTask* object, float gravity, float linearDamping, float angularDamping, World* world,
                       QTaskEvent filterEvent, void* filterArgument);
int32_t PhysicsObj_AddNonContactForces(QTask* object, float gravity, float linearDamping, float angularDamping,
                                       World* world);
int32_t PhysicsObj_IsIdle(QTask* object);
void PhysicsObj_Delete(QTask* object);
// Moves the object in the world with its radius; one in no world (or not
// registered) only takes the position.
void PhysicsObj_MoveTo(QTask* object, World* world, const Real64x3* position);
// The slot used, or 0 when all are in use.
int32_t PhysicsObj_AddCollPoint(QTask* object, const PhysicsObjCollPoint* point);
void PhysicsObj_RemoveCollPoint(QTask* object, int32_t slot);
void PhysicsObj_TriggerMoveEvent(QTask* object, int32_t a, int32_t b);
void* PhysicsObj_GetUpdateOrientationHandler(QTask* object, void* context);

// The contact half of the tick.
int32_t PhysicsObj_AddContactForces(QTask* object, float gravity, float angularDamping, World* world,
                                    QTaskEvent filterEvent, void* filterArgument);
// 0 separating (vn > 1), 1 resting, 2 approaching (vn <= -1); vn is written.
int32_t PhysicsObj_IsCollision(const Real32x3* normal, const Physics* p, const Real32x3* offset,
                               const Real32x9* orientation, float* normalSpeed);
void PhysicsObj_Collision(QTask* object, const Real32x3* normal, const Real32x3* offset, float normalSpeed,
                          float gravity, int32_t slot, int32_t flag);
void PhysicsObj_Friction(QTask* object, World* world, const Real32x3* normal, float gravity, int32_t slot,
                         const Real32x3* offset, float angularDamping);
void PhysicsObj_CollisionResponse(Physics* p, const Real32x9* orientation, const Real32x3* normal,
                                  const Real32x3* offset, float normalSpeed, float gravity, float restitution);
void PhysicsObj_FrictionResponse(Physics* p, const Real32x3* normal, float gravity, float friction,
                                 float angularDamping);
int32_t PhysicsObj_AssertNoIntersection(QTask* object, World* world, Real64x3* position, QTaskEvent filterEvent,
                                        void* filterArgument);
void PhysicsObj_PhysicsObjColl(void* context, QTask* object, World* world);
