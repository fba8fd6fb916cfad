// Physics objects: set-up, the tick, the contact pass and the ground guard.
#include "physics/physicsobj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "physics/physicsmagicobj.h"
#include "physics_fixture.h"

namespace {

using vaq2test::PhysicsChainTest;

// Compares the nine entries exactly and ignores the operation counter.
bool IsIdentity(const Real32x9& m) {
    return m.m00 == 1 && m.m11 == 1 && m.m22 == 1 && m.m01 == 0 && m.m02 == 0 && m.m10 == 0 && m.m12 == 0 &&
           m.m20 == 0 && m.m21 == 0;
}

using PhysicsObjTest = PhysicsChainTest;

TEST_F(PhysicsObjTest, AFreshBodyHasTheDefaultBoxAndATypeGivesItsPoints) {
    QTask* t = NewBody({0, 0, 0});
    PhysicsObj* p = PhysicsObj_Get(t);
    EXPECT_EQ(p->ptType, nullptr);
    EXPECT_EQ(p->nCollPoints, 0);
    EXPECT_EQ(p->isContactForces, 1);
    EXPECT_EQ(p->isUpright, 0);
    // -1 sets every bit of the trace mask.
    EXPECT_EQ(p->nTraceMask, -1);
    EXPECT_EQ(p->tPhysics.fMass, 1000.0f);
    EXPECT_EQ(p->tPhysics.nCapacity, PHYSICSOBJ_POINT_FORCES);
    // Default box with mass 1000: Iz = 1000 × (9420.8² + 20070.4²) / 12, sides of 2.3 × 4096 and
    // 4.9 × 4096.
    EXPECT_FLOAT_EQ(p->tPhysics.vInvInertia.z, 12.0f / (1000.0f * (9420.8f * 9420.8f + 20070.4f * 20070.4f)));
    for (const PhysicsObjCollPoint& c : p->atCollPoint) EXPECT_EQ(c.isInUse, 0);

    // After the point count 3, each point takes six values: a vertex, two integers and three
    // reals. The first point is vertex 0 with 7, 8 and friction 0.4. Define answers 1 when the
    // definition took.
    ASSERT_EQ(Define(std::to_string(PhysicsObj_GetQTaskType()) +
                     ", 0, 200, 1, 2, 4, \"C\", \"\", \"crate\", 3, 0, 7, 8, 0.2, 0.3, 0.4, 1, 0, 0, 0.2, 0.3, 0.4,"
                     " 2, 0, 0, 0.2, 0.3, 0.4, 10, 0.001"),
              1);
    PhysicsObj_Init(t, PhysicsObjType_FindType("crate"));
    EXPECT_EQ(p->tPhysics.fMass, 200.0f);
    // The expected inverse x moment carries a factor of 1.01 over the plain box formula for mass
    // 200.
    EXPECT_FLOAT_EQ(p->tPhysics.vInvInertia.x, 1.01f * 12.0f / (200.0f * (8192.0f * 8192.0f + 16384.0f * 16384.0f)));
    EXPECT_EQ(p->nCollPoints, 3);
    for (int i = 0; i < PHYSICSOBJ_MAX_COLL_POINTS; ++i) {
        EXPECT_EQ(p->atCollPoint[i].isInUse, i < 3) << i;
        EXPECT_EQ(p->atCollPoint[i].isEnabled, i < 3) << i;
    }
    EXPECT_EQ(p->atCollPoint[0].nValueA, 7);
    EXPECT_EQ(p->atCollPoint[0].nValueB, 8);
    EXPECT_FLOAT_EQ(p->atCollPoint[0].fFriction, 0.4f);
    // Slot 1 uses magic vertex 1 at (2048, -2048, -2048) and slot 2 uses vertex 2; both are bottom
    // corners.
    EXPECT_FLOAT_EQ(p->atCollPoint[1].vLocalPosition.x, 2048.0f);
    EXPECT_FLOAT_EQ(p->atCollPoint[2].vLocalPosition.z, -2048.0f);

    // Init with no type falls back to the default box and drops the points.
    PhysicsObj_Init(t, nullptr);
    EXPECT_EQ(p->nCollPoints, 0);
    EXPECT_EQ(p->tPhysics.fMass, 1000.0f);
}

// 40.96 = 0.01 × 4096, one centimetre. A speed of exactly that leaves the body still, 41 moves it
// the whole 41 units, and no case turns it.
TEST_F(PhysicsObjTest, TheBodyMovesOnlyAboveOneCentimetreATick) {
    const struct {
        float speed;
        double moved;
    } cases[] = {{40.96f, 0.0}, {41.0f, 41.0}, {0.0f, 0.0}};
    for (const auto& c : cases) {
        QTask* t = NewBody({100, 0, 0});
        PhysicsObj* p = PhysicsObj_Get(t);
        p->tPhysics.vVelocity = {c.speed, 0, 0};
        // No gravity, damping factors of 1 and no world, so only the velocity acts.
        PhysicsObj_Update(t, 0.0f, 1.0f, 1.0f, nullptr, QTASK_EVENT_NULL, nullptr);
        EXPECT_DOUBLE_EQ(ModelObj_Get(t)->tDynCubeObj.tQObj.vPosition.x, 100.0 + c.moved) << c.speed;
        EXPECT_FLOAT_EQ(p->vLastMovement.x, static_cast<float>(c.moved)) << c.speed;
        EXPECT_TRUE(IsIdentity(p->mLastRotation)) << c.speed;
    }
}

TEST_F(PhysicsObjTest, GravityAndDampingActOnTheVelocity) {
    QTask* t = NewBody({0, 0, 0}, CrateType());
    PhysicsObj* p = PhysicsObj_Get(t);
    p->tPhysics.vAngularMomentum = {0, 0, 1000};
    // vz = -g × 0.95 means gravity goes in before the linear damping of 0.95; angular momentum
    // becomes 1000 × 0.5 = 500.
    PhysicsObj_AddNonContactForces(t, PHYSICSOBJ_GRAVITY, 0.95f, 0.5f, nullptr);
    EXPECT_FLOAT_EQ(p->tPhysics.vVelocity.z, -PHYSICSOBJ_GRAVITY * 0.95f);
    EXPECT_FLOAT_EQ(p->tPhysics.vAngularMomentum.z, 500.0f);
    EXPECT_FLOAT_EQ(p->tPhysics.fSpeed, PHYSICSOBJ_GRAVITY * 0.95f);
}

TEST_F(PhysicsObjTest, AnUprightBodyKeepsItsTiltAndLosesItsVerticalSpeed) {
    QTask* t = NewBody({0, 0, 0}, CrateType());
    PhysicsObj* p = PhysicsObj_Get(t);
    Real32x9& m = ModelObj_Get(t)->mOrientation;
    Real32x9_CreateAlpha(&m, 0.3f);
    const Real32x9 before = m;
    p->isUpright = 1;
    p->tPhysics.vAngularMomentum = {1.0e9f, 0, 2.0e8f};
    // Upright keeps the tilt row m20..m22 bit for bit and zeroes the vertical speed, while the z
    // momentum still turns the body about the vertical.
    PhysicsObj_Update(t, PHYSICSOBJ_GRAVITY, 1.0f, 1.0f, nullptr, QTASK_EVENT_NULL, nullptr);
    EXPECT_EQ(m.m20, before.m20);
    EXPECT_EQ(m.m21, before.m21);
    EXPECT_EQ(m.m22, before.m22);
    EXPECT_EQ(p->tPhysics.vVelocity.z, 0.0f);
    EXPECT_NE(m.m00, before.m00);  // it turned about the vertical
}

TEST_F(PhysicsObjTest, TheIdleTestClearsTheKickEvenWhenItAnswersNo) {
    QTask* t = NewBody({0, 0, 0}, CrateType());
    PhysicsObj* p = PhysicsObj_Get(t);
    // With no contacts the body is not idle, yet the kick flag is cleared anyway.
    p->nContacts = 0;
    p->isKicked = 1;
    EXPECT_EQ(PhysicsObj_IsIdle(t), 0);
    EXPECT_EQ(p->isKicked, 0);
    p->nContacts = 1;
    // One contact, an empty queue, no spin and no speed make it idle.
    EXPECT_EQ(PhysicsObj_IsIdle(t), 1);
    const PhysicsPointForce f{{0, 0, 1}, {0, 0, 0}};
    Physics_AddPointForce(&p->tPhysics, &f);
    EXPECT_EQ(PhysicsObj_IsIdle(t), 0);
    p->tPhysics.nPending = 0;
    p->tPhysics.vAngularVelocity = {0.1f, 0, 0};  // 0.01 is not below 0.001
    EXPECT_EQ(PhysicsObj_IsIdle(t), 0);
    p->tPhysics.vAngularVelocity = {0, 0, 0};
    p->tPhysics.fSpeed = 10.0f;
    EXPECT_EQ(PhysicsObj_IsIdle(t), 0);
}

TEST_F(PhysicsObjTest, OfFourRestingPointsOnlyTheFirstContacts) {
    NewPlane(0.0);
    // The bottom corners sit 1 unit above the plane at z 0.
    QTask* t = NewBody({0, 0, 2049}, CrateType());
    PhysicsObj* p = PhysicsObj_Get(t);
    p->tPhysics.vVelocity = {0, 0, -10};
    p->tPhysics.vDirection = {0, 0, -1};
    // The call returns 2, and of the four slots only slot 0 is marked in contact, at distance 1
    // with the plane's upward normal.
    EXPECT_EQ(PhysicsObj_AddContactForces(t, PHYSICSOBJ_GRAVITY, 0.9f, world_, QTASK_EVENT_NULL, nullptr), 2);
    EXPECT_EQ(p->nContacts, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p->atCollPoint[i].isInContact, i == 0) << i;
    EXPECT_FLOAT_EQ(p->atCollPoint[0].vContactNormal.z, 1.0f);
    EXPECT_NEAR(p->atCollPoint[0].fContactDistance, 1.0f, 1e-4f);
    // After the response the body is no longer falling.
    EXPECT_GE(p->tPhysics.vVelocity.z, 0.0f);
}

TEST_F(PhysicsObjTest, AWaterHitThenACollisionQuartersTheVelocity) {
    NewPlane(0.0, 1, -1e9, 0.0);  // water where x < 0: slots 0 and 3
    NewPlane(0.0, 0, 0.0, 1e9);
    QTask* t = NewBody({0, 0, 2049}, CrateType());
    PhysicsObj* p = PhysicsObj_Get(t);
    p->tPhysics.vVelocity = {3, 0, -10};
    Physics_UpdateSpeedApproximation(&p->tPhysics);
    // The expected state is one collision response and one friction response at the point r,
    // worked on a copy.
    Physics expected = p->tPhysics;
    const Real32x3 n{0, 0, 1};
    const Real32x3 r{2048, 0, -2048};  // between slots 1 and 2, both on the solid ground
    float vn = 0;
    // vn receives the normal speed at r.
    PhysicsObj_IsCollision(&n, &expected, &r, nullptr, &vn);
    PhysicsObj_CollisionResponse(&expected, &ModelObj_Get(t)->mOrientation, &n, &r, vn, 0, 0.0f);
    PhysicsObj_FrictionResponse(&expected, &n, PHYSICSOBJ_GRAVITY, 0.5f, 0.9f);

    EXPECT_EQ(PhysicsObj_AddContactForces(t, PHYSICSOBJ_GRAVITY, 0.9f, world_, QTASK_EVENT_NULL, nullptr), 2);
    EXPECT_EQ(p->atCollPoint[0].isInContact, 0);
    EXPECT_EQ(p->atCollPoint[1].isInContact, 1);
    // The pass leaves a quarter of that linear velocity but the same angular momentum.
    EXPECT_FLOAT_EQ(p->tPhysics.vVelocity.x, expected.vVelocity.x * 0.25f);
    EXPECT_FLOAT_EQ(p->tPhysics.vVelocity.z, expected.vVelocity.z * 0.25f);
    EXPECT_FLOAT_EQ(p->tPhysics.vAngularMomentum.x, expected.vAngularMomentum.x);
}

TEST_F(PhysicsObjTest, TheGroundGuardLiftsASunkBodyAndStopsItsFall) {
    NewPlane(0.0);
    const struct {
        double sunk;
        double lifted;
    } cases[] = {{100.0, 100.0}, {2100.0, 0.0}, {-10.0, 0.0}};
    PhysicsObjType* crate = CrateType();
    for (const auto& c : cases) {
        QTask* t = NewBody({0, 0, 2048.0 - c.sunk}, crate);
        PhysicsObj* p = PhysicsObj_Get(t);
        p->tPhysics.vVelocity = {5, 0, -30};
        Real64x3 at = ModelObj_Get(t)->tDynCubeObj.tQObj.vPosition;
        const double z = at.z;
        EXPECT_EQ(PhysicsObj_AssertNoIntersection(t, world_, &at, QTASK_EVENT_NULL, nullptr), c.lifted > 0) << c.sunk;
        EXPECT_NEAR(at.z - z, c.lifted, 1e-6) << c.sunk;
        if (c.sunk == 100.0) {
            // Only the lifted case loses its vertical speed; horizontal speed is kept in all
            // cases.
            EXPECT_EQ(p->tPhysics.vVelocity.z, 0.0f);
        }
        EXPECT_EQ(p->tPhysics.vVelocity.x, 5.0f);
    }
}

// The corners are 100 units under the plane, but with every point disabled there is no contact,
// nContacts keeps its old 7, there is no lift and the fall speed stays.
TEST_F(PhysicsObjTest, DisabledPointsGetNoContactAndNoGuard) {
    NewPlane(0.0);
    QTask* t = NewBody({0, 0, 1948}, CrateType());
    PhysicsObj* p = PhysicsObj_Get(t);
    for (PhysicsObjCollPoint& c : p->atCollPoint) c.isEnabled = 0;
    p->nContacts = 7;
    p->tPhysics.vVelocity = {0, 0, -10};
    EXPECT_EQ(PhysicsObj_AddContactForces(t, PHYSICSOBJ_GRAVITY, 0.9f, world_, QTASK_EVENT_NULL, nullptr), 0);
    EXPECT_EQ(p->nContacts, 7);
    Real64x3 at = ModelObj_Get(t)->tDynCubeObj.tQObj.vPosition;
    EXPECT_EQ(PhysicsObj_AssertNoIntersection(t, world_, &at, QTASK_EVENT_NULL, nullptr), 0);
    EXPECT_EQ(p->tPhysics.vVelocity.z, -10.0f);
}

// The whole tick against the world: a short drop settles on the four corners.
TEST_F(PhysicsObjTest, ACrateDroppedOnTheGroundComesToRest) {
    NewPlane(0.0);
    // A drop of 64 units; the 300-tick cap ends the loop if the crate never goes idle.
    QTask* t = NewBody({0, 0, 2048 + 64}, CrateType());
    int idle = 0;
    for (int tick = 0; tick < 300 && !idle; ++tick) {
        PhysicsObj_Update(t, PHYSICSOBJ_GRAVITY, 0.95f, 0.95f, world_, QTASK_EVENT_NULL, nullptr);
        idle = PhysicsObj_IsIdle(t);
    }
    EXPECT_EQ(idle, 1);
    // Resting near 2048 puts the bottom corners on the plane, within 60 units.
    EXPECT_NEAR(ModelObj_Get(t)->tDynCubeObj.tQObj.vPosition.z, 2048.0, 60.0);
}

// The lowest of the crate's eight corners (half a metre from its centre).
double LowestCorner(QTask* t) {
    const Real32x9& R = ModelObj_Get(t)->mOrientation;
    const Real64x3& at = ModelObj_Get(t)->tDynCubeObj.tQObj.vPosition;
    double lowest = 1e300;
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i pick the sign on x, y and z, covering all eight corners of the 4096
        // cube.
        const Real32x3 local{i & 1 ? 2048.0f : -2048.0f, i & 2 ? 2048.0f : -2048.0f, i & 4 ? 2048.0f : -2048.0f};
        Real32x3 r;
        Real32x9_MulReal32x3(&r, &R, &local);
        lowest = std::fmin(lowest, at.z + r.z);
    }
    return lowest;
}

// Dropped from several heights in several orientations, on its bottom corners,
// an edge or a corner first, the crate (collision points on its four bottom
// corners) never sinks into the ground and comes to rest on it.
TEST_F(PhysicsObjTest, ACrateDroppedAtAnyHeightAndTiltComesToRestAboveTheGround) {
    NewPlane(0.0);
    PhysicsObjType* crate = CrateType();
    constexpr float kDegree = 0.017453292f;
    const struct {
        float alpha, beta;  // degrees about x, then y
    } tilts[] = {{0, 0}, {10, 0}, {30, 0}, {45, 0}, {20, 30}, {45, 35.26f}};
    for (double metres : {0.25, 1.0, 2.0}) {
        for (const auto& tilt : tilts) {
            // Made without a type so the tilt can be set before Init takes the type.
            QTask* t = NewBody({0, 0, 0});
            Real32x9 a, b, R;
            Real32x9_CreateAlpha(&a, tilt.alpha * kDegree);
            Real32x9_CreateBeta(&b, tilt.beta * kDegree);
            // R = b × a: the turn about x first, then the one about y.
            Real32x9_Multiply(&R, &b, &a);
            ModelObj_Get(t)->mOrientation = R;
            PhysicsObj_Init(t, crate);
            // Places the lowest corner metres × 4096 above the plane; for 1 m with no tilt, 4096 -
            // (-2048) = 6144.
            ModelObj_Get(t)->tDynCubeObj.tQObj.vPosition.z = metres * 4096.0 - LowestCorner(t);
            PhysicsObj_Init(t, crate);
            double deepest = 0.0;
            int rested = -1;
            // All 600 ticks run even after rest, so deepest also covers any sinking after the
            // crate goes idle.
            for (int tick = 0; tick < 600; ++tick) {
                PhysicsObj_Update(t, PHYSICSOBJ_GRAVITY, 0.95f, 0.95f, world_, QTASK_EVENT_NULL, nullptr);
                deepest = std::fmin(deepest, LowestCorner(t));
                if (rested < 0 && PhysicsObj_IsIdle(t)) rested = tick;
            }
            SCOPED_TRACE(testing::Message() << metres << " m, tilt " << tilt.alpha << "/" << tilt.beta);
            EXPECT_GE(rested, 0) << "came to rest";
            // -0.05 × 4096 = -204.8 units, five centimetres.
            EXPECT_GT(deepest, -0.05 * 4096) << "no corner more than 5 cm into the ground";
            // The bounds -81.92 and 204.8 hold the final height near the plane.
            EXPECT_GT(LowestCorner(t), -0.02 * 4096) << "rests on the ground";
            EXPECT_LT(LowestCorner(t), 0.05 * 4096) << "not above it";
        }
    }
}

TEST(PhysicsResponse, CollisionFrictionAndTheirLimits) {
    Physics p{};
    Physics_InitBox(&p, 100, 4096, 4096, 4096);
    const Real32x9 identity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    const Real32x3 up{0, 0, 1};
    const Real32x3 centre{0, 0, 0};
    p.vVelocity = {0, 0, -10};
    // Restitution 0 with a normal speed of -10 at the centre stops the fall at 0.
    PhysicsObj_CollisionResponse(&p, &identity, &up, &centre, -10.0f, PHYSICSOBJ_GRAVITY, 0.0f);
    EXPECT_FLOAT_EQ(p.vVelocity.z, 0.0f);

    // Friction of 8 against a slide of 5 stops it.
    p.vVelocity = {5, 0, 0};
    p.vAngularMomentum = {0, 0, 10};
    Physics_UpdateSpeedApproximation(&p);
    // A friction step of 8 against a slide of 5 stops it, and the damping of 0.5 halves angular
    // momentum from 10 to 5.
    PhysicsObj_FrictionResponse(&p, &up, 8.0f, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ(p.vVelocity.x, 0.0f);
    EXPECT_FLOAT_EQ(p.vAngularMomentum.z, 5.0f);
    // On a wall nothing happens, not even the damping.
    p.vVelocity = {0, 5, 0};
    Physics_UpdateSpeedApproximation(&p);
    const Real32x3 wall{1, 0, 0};
    // A wall's normal has no vertical part, so neither friction nor damping acts.
    PhysicsObj_FrictionResponse(&p, &wall, 8.0f, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ(p.vVelocity.y, 5.0f);
    EXPECT_FLOAT_EQ(p.vAngularMomentum.z, 5.0f);

    const struct {
        float vz;
        int32_t kind;
    } cases[] = {{2.0f, 0}, {1.0f, 1}, {0.5f, 1}, {-0.999f, 1}, {-1.0f, 2}, {-10.0f, 2}};
    for (const auto& c : cases) {
        p.vVelocity = {0, 0, c.vz};
        p.vAngularVelocity = {0, 0, 0};
        float vn = 99;
        EXPECT_EQ(PhysicsObj_IsCollision(&up, &p, &centre, &identity, &vn), c.kind) << c.vz;
        // vn is written in every case, whichever kind is returned.
        EXPECT_EQ(vn, c.vz);
    }
}

TEST_F(PhysicsObjTest, ABodyAnswersHowARidingPointMovedSinceTheLastUpdate) {
    QTask* t = NewBody({0, 0, 0});
    // This update stores the pose the request compares against: the origin with identity.
    PhysicsObj_Update(t, 0.0f, 1.0f, 1.0f, nullptr, QTASK_EVENT_NULL, nullptr);
    ModelObj_Get(t)->tDynCubeObj.tQObj.vPosition = {100, 0, 0};
    Real32x9_CreateGamma(&ModelObj_Get(t)->mOrientation, 0.1f);
    const Real64x3 point{1000, 0, 0};
    PhysicsObjUpdateOrientationRequest rq{&point, {}, {}};
    QTask_TriggerQTaskEvent(t, PhysicsObj_GetUpdateOrientationQTaskEvent(), &rq);
    // Point (1000, 0, 0), turned 0.1 about z and moved by 100, lands at (100 + 1000 cos 0.1, 1000
    // sin 0.1); the translation is that minus the old point.
    EXPECT_NEAR(rq.vTranslation.x, 100.0 + 1000.0 * std::cos(0.1) - 1000.0, 1e-3);
    EXPECT_NEAR(rq.vTranslation.y, 1000.0 * std::sin(0.1), 1e-3);
    EXPECT_NEAR(rq.mRotation.m10, std::sin(0.1f), 1e-6f);
}

TEST_F(PhysicsObjTest, AModelPartWithoutAPhysicsTypeKeepsTheDefaultBox) {
    ModelObjCreateRecord record{};
    record.zModelName = "crate";
    record.mOrientation = record.mRelativeOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    record.nAttachIndex = record.nBone = -1;
    // No type exists for the model yet, so the part gets the default box.
    QTask* part = QTask_NewFn(nullptr, PhysicsMagicObj_GetQTaskType(), &record);
    PhysicsObj* p = PhysicsObj_Get(part);
    EXPECT_EQ(p->ptType, nullptr);
    EXPECT_EQ(p->nCollPoints, 0);
    EXPECT_EQ(p->tPhysics.fMass, 1000.0f);
    QTask_Delete(part);

    PhysicsObjType* type = CrateType();
    // CrateType names the type after the model, so a part of model crate now finds it along with
    // its four points.
    part = QTask_NewFn(nullptr, PhysicsMagicObj_GetQTaskType(), &record);
    EXPECT_EQ(PhysicsObj_Get(part)->ptType, type);
    EXPECT_EQ(PhysicsObj_Get(part)->nCollPoints, 4);
    QTask_Delete(part);
}

using PhysicsObjDeathTest = PhysicsChainTest;

TEST_F(PhysicsObjDeathTest, TheAbstractHandlersStopTheProgram) {
    EXPECT_EXIT(QTask_NewFn(nullptr, PhysicsObj_GetQTaskType(), nullptr), ::testing::ExitedWithCode(1),
                "PhysicsObj create handler must be overloaded");
    // The test relies on QTask_CreateNewTask not raising the create handler, which exits as the
    // line above shows.
    QTask* t = QTask_CreateNewTask(nullptr, PhysicsObj_GetQTaskType());
    EXPECT_EXIT(QTask_TriggerQTaskEventNoContext(t, QTASK_EVENT_RUN), ::testing::ExitedWithCode(1),
                "PhysicsObj run handler must be overloaded");
    // Death tests run in a child process, so t still exists in this one.
    EXPECT_EXIT(QTask_Delete(t), ::testing::ExitedWithCode(1), "PhysicsObj delete handler must be overloaded");
    // Links the fixture's do-nothing handler as the base type's delete handler so this process can
    // delete t; the link stays for the rest of the run.
    QTask_LinkQTaskEventHandlerNoContextFn(PhysicsObj_GetQTaskType(), QTASK_EVENT_DELETE, vaq2test::TestBodyRun);
    QTask_Delete(t);
}

}  // namespace
