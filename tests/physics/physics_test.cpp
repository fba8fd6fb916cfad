// The rigid-body integrator and the wings.
#include "physics/physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/ldebug.h"

namespace {

// Identity rotation with its operation counter, the tenth value, at 0.
Real32x9 Identity() { return Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0}; }

class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Physics_Open();
        std::memset(&p_, 0, sizeof p_);
        // Sets up a cube of mass 100 with sides of 4096 and room for 64 queued point forces; the
        // record is zeroed first so no field holds garbage before the allocation.
        Physics_AllocBox(&p_, 100.0f, 4096.0f, 4096.0f, 4096.0f, 64);
    }
    void TearDown() override {
        Physics_DeAlloc(&p_);
        Physics_Close();
    }
    // Queues a force at a body-frame point; Physics_Update consumes the queue.
    void Push(Real32x3 force, Real32x3 point) {
        const PhysicsPointForce f{force, point};
        Physics_AddPointForce(&p_, &f);
    }
    Physics p_;
};

// With no queued force and no angular momentum, the update returns 0 and leaves even the operation
// counter of 17 untouched, so the matrix is not rebuilt.
TEST_F(PhysicsTest, NoForcesAndNoSpinKeepTheMatrixBitForBit) {
    Real32x9 m;
    Real32x9_Create(&m, 0.3f, -0.2f, 1.1f);
    m.nOperations = 17;
    const Real32x9 before = m;
    EXPECT_EQ(Physics_Update(&p_, &m), 0);
    EXPECT_EQ(std::memcmp(&m, &before, sizeof m), 0);
    EXPECT_EQ(p_.fSpeed, 0.0f);
    EXPECT_EQ(p_.vDirection.x, 0.0f);
    EXPECT_EQ(p_.vDirection.z, 0.0f);
}

// 500 / 100 gives vz 5. The two ±300 forces at (100, 0, 0) cancel in both sum and torque, yet all
// three count in nLastCount. The second update sees an empty queue, so the count drops to 0 while
// the velocity persists.
TEST_F(PhysicsTest, AForceThroughTheOriginChangesOnlyTheVelocityAndIsConsumedOnce) {
    Real32x9 m = Identity();
    Push({0, 0, 500}, {0, 0, 0});
    Push({0, 300, 0}, {100, 0, 0});
    Push({0, -300, 0}, {100, 0, 0});  // with the one above: torques cancel, forces too
    EXPECT_EQ(Physics_Update(&p_, &m), 0);
    EXPECT_FLOAT_EQ(p_.vVelocity.z, 5.0f);
    EXPECT_EQ(p_.vVelocity.x, 0.0f);
    EXPECT_EQ(p_.vAngularMomentum.x, 0.0f);
    EXPECT_EQ(p_.vAngularMomentum.z, 0.0f);
    EXPECT_EQ(p_.nLastCount, 3);
    EXPECT_FLOAT_EQ(p_.fSpeed, 5.0f);
    EXPECT_FLOAT_EQ(p_.vDirection.z, 1.0f);
    Physics_Update(&p_, &m);
    EXPECT_FLOAT_EQ(p_.vVelocity.z, 5.0f);
    EXPECT_EQ(p_.nLastCount, 0);
}

// Turned 90° about z, body x maps to world y, so 100 / 100 gives vy 1; vLastForce keeps the summed
// force in the body frame.
TEST_F(PhysicsTest, TheBodyFrameForceTurnsIntoTheWorld) {
    Real32x9 m;
    Real32x9_CreateGamma(&m, static_cast<float>(REAL64_PI_NEAREST / 2));  // body x is world y
    Push({100, 0, 0}, {0, 0, 0});
    Physics_Update(&p_, &m);
    EXPECT_NEAR(p_.vVelocity.x, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(p_.vVelocity.y, 1.0f);
    EXPECT_FLOAT_EQ(p_.vLastForce.x, 100.0f);
}

// For this cube Iz = 100 × (4096² + 4096²) / 12 ≈ 2.8e8, so w = 1e7 / Iz ≈ 0.036, inside the
// asserted range. A rebuild returns 1 and resets the operation counter.
TEST_F(PhysicsTest, MomentumAboutZTurnsAboutTheVerticalByLTimesTheInverseInertia) {
    Real32x9 m = Identity();
    m.nOperations = 5;
    p_.vAngularMomentum = {0, 0, 1.0e7f};
    const float w = 1.0e7f * p_.vInvInertia.z;
    ASSERT_GT(w, 0.01f);
    ASSERT_LT(w, 0.2f);
    EXPECT_EQ(Physics_Update(&p_, &m), 1);
    EXPECT_EQ(m.nOperations, 0);
    EXPECT_FLOAT_EQ(p_.vAngularVelocity.z, w);
    // First order: the half-angle step gives tan(θ/2) = w/2.
    const float angle = 2.0f * std::atan(w / 2.0f);
    EXPECT_NEAR(m.m00, std::cos(angle), 1e-6f);
    EXPECT_NEAR(m.m10, std::sin(angle), 1e-6f);
    EXPECT_NEAR(m.m01, -std::sin(angle), 1e-6f);
    EXPECT_NEAR(m.m22, 1.0f, 1e-6f);
    // The rebuilt first column keeps unit length.
    EXPECT_NEAR(m.m00 * m.m00 + m.m10 * m.m10 + m.m20 * m.m20, 1.0f, 1e-6f);
}

TEST_F(PhysicsTest, AnOffCentreForceTurnsTheBody) {
    Real32x9 m = Identity();
    // The torque r × F = (2048, 0, 0) × (0, 1000, 0) = (0, 0, 2.048e6) lands whole in angular
    // momentum z. A positive turn about z moves body x toward world y, so m10 grows.
    Push({0, 1000, 0}, {2048, 0, 0});
    EXPECT_EQ(Physics_Update(&p_, &m), 1);
    EXPECT_FLOAT_EQ(p_.vAngularMomentum.z, 2048.0f * 1000.0f);
    EXPECT_GT(m.m10, 0.0f);
}

TEST_F(PhysicsTest, TheRotationRoundTripsFromEveryQuadrant) {
    // Matrices with a negative trace take the other branch of the conversion.
    for (float gamma : {0.0f, 2.5f, 3.1f, -2.9f}) {
        for (float alpha : {0.0f, 3.0f}) {
            Real32x9 m;
            // Alpha 3.0, or gamma near ±π, gives rotations whose trace is negative.
            Real32x9_Create(&m, alpha, 0.0f, gamma);
            Real32x9 expected = m;
            p_.vAngularMomentum = {0, 0, 1e-9f};  // forces the rebuild, turns by nothing
            Physics_Update(&p_, &m);
            EXPECT_NEAR(m.m00, expected.m00, 1e-5f) << alpha << " " << gamma;
            EXPECT_NEAR(m.m12, expected.m12, 1e-5f) << alpha << " " << gamma;
            EXPECT_NEAR(m.m21, expected.m21, 1e-5f) << alpha << " " << gamma;
        }
    }
}

TEST_F(PhysicsTest, TheForceBeyondTheCapacityIsDroppedWithOneWarning) {
    // Static because only a captureless lambda converts to the function pointer LDebug_SetWarning
    // takes, and such a lambda can reach only statics.
    static std::vector<std::string> warnings;
    warnings.clear();
    LDebug_SetWarning([](const char* text) { warnings.push_back(text); });
    for (int i = 0; i < 66; ++i) Push({0, 0, 100}, {0, 0, 0});
    // Unhooked so that warnings from later tests do not touch the vector.
    LDebug_SetWarning(nullptr);
    // 66 pushes against a capacity of 64 drop two forces yet raise only one warning, and the
    // update applies 64 × 100 / 100 = 64.
    EXPECT_EQ(p_.nPending, 64);
    EXPECT_EQ(warnings.size(), 1u);
    Real32x9 m = Identity();
    Physics_Update(&p_, &m);
    EXPECT_FLOAT_EQ(p_.vVelocity.z, 64.0f);
}

TEST(PhysicsShapes, InertiaOfEveryShape) {
    struct Case {
        const char* name;
        void (*init)(Physics*);
        float ix, iy, iz;
    };
    // Box Ix = 12 × (2² + 3²) / 12 = 13. The cylinder numbers fit radius 1 and length 2: m r²/2 =
    // 6 on its axis and m(3r² + h²)/12 = 7 across it. The cone has 0.3 × 80 × 1² = 24 on its axis,
    // the sphere 2/5 × 5 = 2, and the ellipsoid 5 × (2² + 3²) / 5 = 13.
    const Case cases[] = {
        {"box", [](Physics* p) { Physics_InitBox(p, 12, 1, 2, 3); }, 13, 10, 5},
        {"cylinder z", [](Physics* p) { Physics_InitCylinderZ(p, 12, 2, 1); }, 7, 7, 6},
        {"cylinder x", [](Physics* p) { Physics_InitCylinderX(p, 12, 2, 1); }, 6, 7, 7},
        {"cone y", [](Physics* p) { Physics_InitConeY(p, 80, 2, 1); }, 24, 24, 24},
        {"sphere", [](Physics* p) { Physics_InitSphere(p, 5, 1); }, 2, 2, 2},
        {"ellipsoid", [](Physics* p) { Physics_InitEllipsoid(p, 5, 1, 2, 3); }, 13, 10, 5},
        {"moments", [](Physics* p) { Physics_Init(p, 1, 2, 4, 8); }, 2, 4, 8},
    };
    for (const Case& c : cases) {
        Physics p{};
        c.init(&p);
        EXPECT_FLOAT_EQ(p.vInvInertia.x, 1.0f / c.ix) << c.name;
        EXPECT_FLOAT_EQ(p.vInvInertia.y, 1.0f / c.iy) << c.name;
        EXPECT_FLOAT_EQ(p.vInvInertia.z, 1.0f / c.iz) << c.name;
        // None of the shape inits allocates the point-force array.
        EXPECT_EQ(p.ptPointForces, nullptr) << c.name;
    }
}

// Ix = m(y² + z²)/12 for a box and m(b² + c²)/5 for an ellipsoid (and so on
// about y and z): the product first, then the division, under the program's
// rounding; m/12 times the squares lands a step off for all of these.
TEST(PhysicsShapes, BoxAndEllipsoidMomentsDivideTheProduct) {
    const struct {
        bool isEllipsoid;
        float m, x, y, z;
        float inverse[3];
    } rows[] = {
        {false, 1, 8192, 4096, 2048, {0x1.333332p-21f, 0x1.69696ap-23f, 0x1.333332p-23f}},
        {false, 500, 8192, 4096, 2048, {0x1.3a92a2p-30f, 0x1.7215ecp-32f, 0x1.3a92a2p-32f}},
        {true, 3, 8192, 4096, 2048, {0x1.555554p-24f, 0x1.919192p-26f, 0x1.555554p-26f}},
        {true, 7, 1000, 2000, 3000, {0x1.d7f974p-25f, 0x1.32c88ap-24f, 0x1.32c88ap-23f}},
        {true, 50, 6144, 12288, 3000, {0x1.579bb6p-31f, 0x1.25febap-29f, 0x1.234566p-31f}},
    };
    for (const auto& r : rows) {
        volatile float m = r.m;  // worked out at run time, under the run's rounding
        Physics p{};
        if (r.isEllipsoid)
            Physics_InitEllipsoid(&p, m, r.x, r.y, r.z);
        else
            Physics_InitBox(&p, m, r.x, r.y, r.z);
        const float* inverse = &p.vInvInertia.x;
        // Compared bit for bit, since the rows tell apart results that differ by one rounding
        // step.
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(inverse[i], r.inverse[i]) << (r.isEllipsoid ? "ellipsoid " : "box ") << r.m << " axis " << i;
    }
}

TEST(PhysicsShapes, AZeroMomentOrMassHasAReciprocalOfZero) {
    Physics p{};
    // Mass 0 gives reciprocals of 0 rather than infinities.
    Physics_InitBox(&p, 0.0f, 1, 1, 1);
    EXPECT_EQ(p.fInvMass, 0.0f);
    EXPECT_EQ(p.vInvInertia.x, 0.0f);
    // Two zero sides make Iz = m(x² + y²)/12 zero, while Ix = 10 × 1² / 12 stays positive.
    Physics_InitBox(&p, 10.0f, 0, 0, 1);
    EXPECT_EQ(p.vInvInertia.z, 0.0f);
    EXPECT_GT(p.vInvInertia.x, 0.0f);
}

TEST(PhysicsShapesDeathTest, ABadAxisIsFatal) {
    Physics p{};
    // Axes 3 and -1 lie outside x, y and z; each call runs in a child process that must exit with
    // code 1 and the message.
    EXPECT_EXIT(Physics_InitCylinder(&p, 1, 1, 1, 3), ::testing::ExitedWithCode(1), "Illegal cylinder direction");
    EXPECT_EXIT(Physics_InitCone(&p, 1, 1, 1, -1), ::testing::ExitedWithCode(1), "Illegal cone direction");
}

TEST(PhysicsRecord, DeAllocWithoutAnArrayLeavesTheRecordAndResetClearsTheMotion) {
    Physics p{};
    Physics_InitSphere(&p, 3, 1);
    p.vVelocity = {1, 2, 3};
    const Physics before = p;
    // With no array yet, DeAlloc leaves every byte as it was.
    Physics_DeAlloc(&p);
    EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
    // A capacity of 0 allocates nothing.
    Physics_AllocPointForces(&p, 0);
    EXPECT_EQ(p.ptPointForces, nullptr);
    Physics_AllocPointForces(&p, 4);
    ASSERT_NE(p.ptPointForces, nullptr);
    p.nPending = 2;
    p.vAngularMomentum = {1, 1, 1};
    // Reset clears the queue and the motion but keeps the mass; the DeAlloc below, now with an
    // array, zeroes the mass and clears the pointer.
    Physics_Reset(&p);
    EXPECT_EQ(p.nPending, 0);
    EXPECT_EQ(p.vVelocity.x, 0.0f);
    EXPECT_EQ(p.vAngularMomentum.y, 0.0f);
    EXPECT_EQ(p.fMass, 3.0f);
    Physics_DeAlloc(&p);
    EXPECT_EQ(p.fMass, 0.0f);
    EXPECT_EQ(p.ptPointForces, nullptr);
}

TEST(PhysicsRecord, PointVelocityAddsTheSpin) {
    Physics p{};
    p.vVelocity = {1, 0, 0};
    p.vAngularVelocity = {0, 0, 2};
    const Real32x3 r{3, 0, 0};
    Real32x3 v;
    // v + w × r = (1, 0, 0) + (0, 0, 2) × (3, 0, 0) = (1, 6, 0).
    Physics_GetPointVelocity(&v, &p, &r);
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.y, 6.0f);
}

TEST_F(PhysicsTest, WingsDragAlongTheirNormalOnly) {
    Wing wings[3];
    // Arguments run coefficient, point, then normal, so wing 0 sits at y 100 with normal (0, 0,
    // 5).
    Wing_Init(&wings[0], 2.0f, 0, 100, 0, 0, 0, 5);  // normal scaled to unit
    Wing_Init(&wings[1], 1.0f, 0, 0, 0, 1, 0, 0);    // perpendicular to the air
    Wing_Init(&wings[2], 0.0f, 0, 0, 0, 0, 0, 1);    // no coefficient: nothing
    EXPECT_FLOAT_EQ(wings[0].vNormal.z, 1.0f);
    Wing none{};
    Wing_Init(&none, 1.0f, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(none.vNormal.z, 0.0f);

    const Real32x9 m = Identity();
    const Real32x3 still{0, 0, 0};
    // Still air queues nothing at all.
    Wing_ApplyAirResistance(wings, 3, WING_AIR_FACTOR, &p_, &m, &still);
    EXPECT_EQ(p_.nPending, 0);

    const Real32x3 air{0, 0, 100};
    Wing_ApplyAirResistance(wings, 3, WING_AIR_FACTOR, &p_, &m, &air);
    // Wing 1 still queues a force, of zero, because air along z has no part on its normal; wing 2,
    // with coefficient 0, queues none.
    ASSERT_EQ(p_.nPending, 2);
    // The force is the air speed times the factor times the air speed, scaled by wing 0's
    // coefficient of 2.
    const float power = 100.0f * (WING_AIR_FACTOR * 100.0f);
    EXPECT_FLOAT_EQ(p_.ptPointForces[0].vForce.z, power * 2.0f);
    EXPECT_FLOAT_EQ(p_.ptPointForces[0].vPoint.y, 100.0f);
    EXPECT_EQ(p_.ptPointForces[1].vForce.x, 0.0f);
    EXPECT_EQ(p_.ptPointForces[1].vForce.z, 0.0f);
}

}  // namespace
