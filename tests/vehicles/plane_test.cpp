// Planes: replayed switches, start speed, thrust, ailerons, brake, catapult,
// vectored engine, gear springs, keyframes and keyboard recording; their gear
// legs, hatches, canopy, rudders and afterburner.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/qreference.h"
#include "level/inputport.h"
#include "models/animtask.h"
#include "models/modelobj.h"
#include "physics/physics_fixture.h"
#include "level/parameterenumlist.h"
#include "vehicles/afterburner.h"
#include "vehicles/cockpitshield.h"
#include "vehicles/gear.h"
#include "vehicles/hatch.h"
#include "vehicles/plane.h"
#include "vehicles/rudder.h"
#include "script/script.h"
#include "world/qobj.h"

namespace {

using Channels = std::array<float, PLANE_CHANNELS>;

// One wing as DefinePlane writes it into the definition: coefficient, position, then normal, in
// that order. The ailerons test shows positions arriving as 4096 units a metre, so z 0.5 becomes
// 2048.
struct WingDef {
    float fCoefficient, fX, fY, fZ, fNx, fNy, fNz;  // metres
};

// Reference speed 360 km/h; turn factors 1 (also the aileron limit); no
// smoothing; top speed 1000 km/h; thrust steps of 1, so one step reaches
// any target.
constexpr std::array<float, 10> kReals = {360, 1, 0, 1, 0, 1, 0, 1000, 1, 1};
// Passed into every definition by DefinePlane. kWeight below is the scale for force expectations:
// at full thrust the engine pushes with exactly one weight.
constexpr float kMass = 1000.0f;
constexpr float kWeight = kMass * PHYSICSOBJ_GRAVITY;
// 360 km/h in units per tick.
constexpr float kReference = 360.0f * 4096.0f * 1000.0f / 108000.0f;

// Five wings; wing 2, the main wing, at (1, 2, 0.5) m.
const std::vector<WingDef> kFiveWings = {{0.5f, 0, -3, 0, 0, 0, 1},
                                         {0.4f, 0, 0, 1, 0, 0, 1},
                                         {2.0f, 1, 2, 0.5f, 0, 0, 1},
                                         {0.3f, 0, 0, 0, 1, 0, 0},
                                         {0.3f, 0, 0, 0, 1, 0, 0}};

// Channels that change nothing: no turn, thrust kept, every switch released.
Channels Idle() { return {0, 0, 0, -1, -1, -1, -1, -1, -1, -1}; }

// Fixture that registers the six models and their package, then defines "plane" with no wings.
// MakePlane creates planes, and each one's reference is kept in planes_ so TearDown can delete it.
class PlaneTest : public vaq2test::PartChainTest {
protected:
    // The active world is set before any model or package is made, and TearDown clears it again.
    // Only "jet" gets the attach points for parts; the other models are plain crates.
    void SetUp() override {
        PartChainTest::SetUp();
        World_ptActiveWorld = world_;
        const std::vector<std::string> models = {"plane", "plane3", "plane5", "topless", "leg", "jet"};
        for (const std::string& name : models) Model(name, name == "jet" ? JetModel() : vaq2test::CrateModel());
        // Every later definition names a model from this package, so nothing else can run without
        // it.
        ASSERT_NE(Package("planes", vaq2test::PackageOf(models)), nullptr);
        // Only "plane" is defined here. Tests that need wings or other reals redefine a model name
        // first, through the same builder.
        DefinePlane("plane", kReals, {});
    }
    // Each reference is used to delete its task and then the reference itself. The task is deleted
    // only when the reference still yields one.
    void TearDown() override {
        for (QReference* r : planes_) {
            if (QTask* t = QReference_GetQTask(r)) QTask_Delete(t);
            QTask_DeleteQTaskRef(r);
        }
        World_ptActiveWorld = nullptr;
        PartChainTest::TearDown();
    }

    // A crate with the attach points of a gear leg, a steering nose leg, a
    // hatch, a canopy and a flame.
    static MkModel JetModel() {
        // All five attach points sit at the same spot (0, 4096, -4096). The part tests tell parts
        // apart only by type and order, never by position.
        MkModel m = vaq2test::CrateModel();
        for (const char* name : {"LEG", "NOSE", "HATCH", "CANOPY", "FLAME"}) {
            MkAttachPoint p;
            p.zName = name;
            p.vPosition = {0, 4096, -4096};
            m.atAttachPoints.push_back(p);
        }
        return m;
    }

    // std::to_string writes six fixed decimals, so 0.001f becomes "0.001000" and 360 becomes
    // "360.000000".
    static std::string Num(float f) { return std::to_string(f); }

    // Builds one comma-separated definition line, whose field order must match what Define parses.
    // The line holds the task type, mass and name strings, then the model and a count of 4
    // followed by four six-value rows. After those come two fixed values, the ten reals, the wing
    // count with seven values per wing, and a fixed tail.
    static void DefinePlane(const char* model, const std::array<float, 10>& reals, const std::vector<WingDef>& wings) {
        std::string args = std::to_string(Plane_GetQTaskType()) + ", 0, " + Num(kMass) + ", 2, 4, 2, \"Plane\", \"\", \"" +
                           model + "\", 4";
        // Rows for indices 0 to 3. TheAirframeTouchesTheGroundOnlyWithTheGearUp checks four
        // collision points, atCollPoint[0] to [3].
        for (int32_t i = 0; i < 4; ++i) args += ", " + std::to_string(i) + ", 0, 0, 0, 0.5, 0.5";
        args += ", 10, 0.001";
        for (float f : reals) args += ", " + Num(f);
        // The count is written before the wings. With an empty list the line carries 0 and no wing
        // values.
        args += ", " + std::to_string(wings.size());
        for (const WingDef& w : wings)
            for (float f : {w.fCoefficient, w.fX, w.fY, w.fZ, w.fNx, w.fNy, w.fNz}) args += ", " + Num(f);
        args += ", 10, 0, 0";
        Define(args);
    }

    // The jet's parts: default legs (the nose one steering), hatch and canopy.
    static void DefineJetParts() {
        // Each Defined returns the parsed parameter block. The flame's result is not checked
        // because the afterburner takes no parameters (NewPart later passes nullptr for it).
        ASSERT_NE(Defined("LEG", "TASKTYPE_GEAR, 90, 0, 0.98, 0.1, 0.5"), nullptr);
        ASSERT_NE(Defined("NOSE", "TASKTYPE_GEAR, 90, 1, 0.98, 0.1, 0.5"), nullptr);
        ASSERT_NE(Defined("HATCH", "TASKTYPE_HATCH, 90"), nullptr);
        ASSERT_NE(Defined("CANOPY", "TASKTYPE_COCKPITSHIELD, 60"), nullptr);
        Defined("FLAME", "TASKTYPE_AFTERBURNER");
    }

    // A plane placed and set up as after loading; gear and canopy are the
    // start values.
    QTask* MakePlane(const char* model = "plane", Real64x3 at = {0, 0, 409600}, uint8_t gear = 1, uint8_t canopy = 0) {
        // The placed position, model name and start switches must all be written before
        // Plane_UpdateInternalDataHandler, because that call sets the plane up from them. Parts,
        // type lookup and the missing-model marking all depend on these values.
        QTask* t = QTask_NewFn(nullptr, Plane_GetQTaskType(), nullptr);
        planes_.push_back(QTask_NewQTaskRef(t));
        Plane* p = Plane_Get(t);
        // snprintf cuts the model name to PLANE_MODEL_SIZE including its terminator. A longer name
        // is truncated here, before the handler ever sees it.
        std::snprintf(p->tVehicle.tPhysicsObj.zModel, PLANE_MODEL_SIZE, "%s", model);
        p->tVehicle.tPhysicsObj.vPlacedPosition = at;
        p->isStartGear = gear;
        p->isStartCanopy = canopy;
        Plane_UpdateInternalDataHandler(t, nullptr);
        return t;
    }
    // Hands the channels over by pointer along with the tick. The start-pose test copies the array
    // first to prove the handler leaves it unchanged.
    static void Replay(QTask* plane, int32_t tick, Channels& c) {
        AnimDataUpdate update{tick, c.data()};
        Plane_UpdateAnimDataHandler(plane, &update);
    }
    // Lets a test pass a temporary such as Idle() directly.
    static void Replay(QTask* plane, int32_t tick, Channels&& c) { Replay(plane, tick, c); }
    static PhysicsObj& Body(QTask* plane) { return Plane_Get(plane)->tVehicle.tPhysicsObj; }
    static Vehicle& Controls(QTask* plane) { return Plane_Get(plane)->tVehicle; }
    // Refreshes the speed approximation after writing the velocity. Without that, the speed factor
    // and the ground-speed threshold would still read the old speed.
    static void SetVelocity(QTask* plane, Real32x3 v) {
        Body(plane).tPhysics.vVelocity = v;
        Physics_UpdateSpeedApproximation(&Body(plane).tPhysics);
    }
    // Looks the type up by model name and reads its extension as the vehicle block. The model must
    // already be defined, since a null type is not checked.
    static const VehicleTypeBlock* TypeBlock(const char* model) {
        return static_cast<const VehicleTypeBlock*>(PhysicsObjType_FindType(model)->pExtension);
    }

    std::vector<QReference*> planes_;
};

TEST_F(PlaneTest, OnTheGroundThrustAimsBelowTheIdealUnlessAtFullThrust) {
    struct Case {
        int32_t contacts;
        float ideal;
        float thrust;  // after one step from 0.5
    };
    const Case cases[] = {
        {1, 0.9f, 0.3f}, {0, 0.9f, 0.9f}, {1, 1.0f, 1.0f}, {1, 1.2f, 1.2f}, {1, 0.5f, 0.0f}, {0, 0.0005f, 0.0f},
    };
    for (const Case& c : cases) {
        // A fresh plane for each case, so no smoothed state carries over between cases.
        QTask* plane = MakePlane();
        Controls(plane).afControl[PLANE_THRUST] = 0.5f;
        Controls(plane).afTarget[PLANE_THRUST] = c.ideal;
        // Setting nContacts directly is how these tests put a plane on the ground without a
        // surface.
        Body(plane).nContacts = c.contacts;
        Plane_Move(plane);
        EXPECT_NEAR(Controls(plane).afControl[PLANE_THRUST], c.thrust, 1e-6f) << c.contacts << " " << c.ideal;
    }
}

// A replay toggles gear and canopy on a 1. Brake and catapult are held for as long as their
// channel is anything but -1. A thrust channel of -1 leaves the target as it was.
TEST_F(PlaneTest, SwitchChannelsToggleOrHoldAsRecorded) {
    QTask* plane = MakePlane();
    Plane* p = Plane_Get(plane);
    ASSERT_EQ(p->isGearDown, 1);
    ASSERT_EQ(p->isCanopyOpen, 0);
    Channels c = Idle();
    // Even 0 counts as pressed for a held switch. Only -1 releases it.
    c[PLANE_CHANNEL_BREAK] = 0.0f;  // anything but -1 brakes
    c[PLANE_CHANNEL_GEAR] = 1.0f;
    c[PLANE_CHANNEL_COCKPIT] = 1.0f;
    c[PLANE_CHANNEL_CATAPULT] = 0.0f;
    c[PLANE_CHANNEL_THRUST] = 0.95f;
    // The plane starts with gear down and canopy closed, so these 1s flip both of them.
    Replay(plane, 1, c);
    EXPECT_EQ(p->tVehicle.isBrake, 1);
    EXPECT_EQ(p->isGearDown, 0);
    EXPECT_EQ(p->isCanopyOpen, 1);
    EXPECT_EQ(p->isCatapult, 1);
    EXPECT_EQ(p->tVehicle.afTarget[PLANE_THRUST], 0.95f);
    // Each 1 toggles again; 0 toggles nothing; -1 releases the held ones.
    c = Idle();
    c[PLANE_CHANNEL_GEAR] = 1.0f;
    c[PLANE_CHANNEL_COCKPIT] = 0.0f;
    c[PLANE_CHANNEL_FORCE_Z] = 1.0f;
    Replay(plane, 2, c);
    EXPECT_EQ(p->tVehicle.isBrake, 0);
    EXPECT_EQ(p->isCatapult, 0);
    EXPECT_EQ(p->isGearDown, 1);
    EXPECT_EQ(p->isCanopyOpen, 1);
    EXPECT_EQ(p->isForceZ, 1);
    EXPECT_EQ(p->tVehicle.afTarget[PLANE_THRUST], 0.95f) << "a thrust of -1 keeps the ideal";
}

// Tick 0 restarts the replay. The position goes back to the placed point and the switches go back
// to their start values. The velocity becomes thrust × 0.8 × the reference speed along body y,
// turned by the start orientation. A nonzero start velocity is used as given instead. Example:
// thrust 0.5 gives 0.4 × 13653.3 ≈ 5461 units a tick along y.
TEST_F(PlaneTest, AReplayStartsFromThePoseAtTheThrustsShareOfTheReferenceSpeed) {
    Real32x9 quarter;
    Real32x9_CreateGamma(&quarter, REAL32_PI_HALF);
    // Ten values because Real32x9 has a tenth field. Only the first nine form the matrix.
    const Real32x9 identity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    struct Case {
        Real32x3 speed;
        float thrust;
        Real32x9 orientation;
        Real32x3 velocity;
    };
    const Case cases[] = {
        {{0, 0, 0}, 1.0f, identity, {0, 0.8f * kReference, 0}},  // 288 km/h, 80 m/s
        {{0, 0, 0}, 1.0f, quarter, {-0.8f * kReference, 0, 0}},
        {{0, 0, 0}, 0.5f, identity, {0, 0.4f * kReference, 0}},
        {{1, 2, 3}, 1.0f, quarter, {1, 2, 3}},  // world frame as given
    };
    for (const Case& k : cases) {
        QTask* plane = MakePlane("plane", {4096, 0, 409600});
        PhysicsObj& b = Body(plane);
        b.vStartVelocity = k.speed;
        b.mStartOrientation = k.orientation;
        Controls(plane).fOriginalThrust = k.thrust;
        // The plane is moved away first, so the checks below prove that tick 0 brings it back to x
        // 4096, z 409600.
        QObj_Get(plane)->vPosition = {0, 8192, 0};
        // Every switch channel is 1 and every turn channel is nonzero. Yet the results show start
        // values: gear down, brake off, alpha target 0, and thrust equal to fOriginalThrust.
        Channels c = {5, 6, 7, 0.3f, 1, 1, 1, 1, 1, 1};
        const Channels sent = c;
        Replay(plane, 0, c);
        EXPECT_EQ(c, sent) << "the channels are not rewritten";
        EXPECT_EQ(QObj_Get(plane)->vPosition.x, 4096.0);
        EXPECT_EQ(QObj_Get(plane)->vPosition.z, 409600.0);
        EXPECT_NEAR(b.tPhysics.vVelocity.x, k.velocity.x, 0.01f) << k.thrust;
        EXPECT_NEAR(b.tPhysics.vVelocity.y, k.velocity.y, 0.01f) << k.thrust;
        EXPECT_NEAR(b.tPhysics.vVelocity.z, k.velocity.z, 0.01f) << k.thrust;
        EXPECT_EQ(Controls(plane).afControl[PLANE_THRUST], k.thrust);
        EXPECT_EQ(Controls(plane).afTarget[PLANE_ALPHA], 0.0f);
        EXPECT_EQ(Plane_Get(plane)->isGearDown, 1) << "the switches start again";
        EXPECT_EQ(Controls(plane).isBrake, 0);
    }
}

// Wings 3 and 4 are defined with coefficient 0.3 and normal (1, 0, 0). Setup replaces them with
// ailerons: coefficient 1, normal (0, 0, 1), at x ±16384, y -8192 and the main wing's z of 0.5 m =
// 2048. The same values must appear in the plane's own wings and in the type block.
TEST_F(PlaneTest, AileronsComeFromTheMainWingAndGoBackIntoTheType) {
    DefinePlane("plane5", kReals, kFiveWings);
    QTask* plane = MakePlane("plane5");
    const VehicleTypeBlock* block = TypeBlock("plane5");
    const Plane* p = Plane_Get(plane);
    struct Expected {
        int32_t nWing;
        float fX;
    };
    for (const Expected& e : {Expected{3, 16384.0f}, Expected{4, -16384.0f}}) {
        // Checking both arrays shows the derived ailerons are written back into the shared block,
        // not just the instance.
        for (const Wing* w : {&p->atWing[e.nWing], &block->atWing[e.nWing]}) {
            EXPECT_FLOAT_EQ(w->fCoefficient, 1.0f);
            EXPECT_FLOAT_EQ(w->vPosition.x, e.fX);
            EXPECT_FLOAT_EQ(w->vPosition.y, -8192.0f);
            EXPECT_FLOAT_EQ(w->vPosition.z, 2048.0f);
            EXPECT_FLOAT_EQ(w->vNormal.z, 1.0f);
        }
    }
}

// Aileron 3 tilts by -(alpha + beta) and aileron 4 by beta - alpha, each after one smoothing step.
// A tilt a turns the normal to (0, -sin a, cos a). On the ground, below speed 10, they stay flat.
TEST_F(PlaneTest, AileronsDeflectWithTheTurnCommandsUpToTheirLimit) {
    DefinePlane("plane5", kReals, kFiveWings);
    struct Case {
        float alpha, beta;
        int32_t contacts;
        float speed;
        float angle3, angle4;  // radians; NAN: the normal keeps (0, 0, 1)
    };
    // At speed factor 0 one step keeps 0.995 of the target, in degrees turned into radians by
    // π/180. A full command is split over two ailerons, hence the /360. Example: alpha 10 gives 10
    // × 0.995 × π/360 ≈ 0.0868 rad.
    const float f = 0.995f * REAL32_PI / 360.0f;  // one damped step at speed factor 0
    const Case cases[] = {
        {10, 0, 0, 0, -10 * f, -10 * f},
        {0, 10, 0, 0, -10 * f, 10 * f},
        {0, 300, 0, 0, -300 * f, 1.0f},  // capped at real 1
        {10, 0, 1, 9.0f, NAN, NAN},      // on the ground and slower than 10
        {10, 0, 1, 10.0f, -10 * f, -10 * f},
    };
    for (const Case& c : cases) {
        QTask* plane = MakePlane("plane5");
        // Speed is set along y only, so the ground cases compare exactly 9 and 10 against the
        // threshold.
        SetVelocity(plane, {0, c.speed, 0});
        Body(plane).nContacts = c.contacts;
        Controls(plane).afTarget[PLANE_ALPHA] = c.alpha;
        Controls(plane).afTarget[PLANE_BETA] = c.beta;
        Plane_Move(plane);
        const Plane* p = Plane_Get(plane);
        int32_t i = 3;
        for (float angle : {c.angle3, c.angle4}) {
            const Real32x3& n = p->atWing[i++].vNormal;
            // NaN marks "no tilt", and the expected normal is built from angle 0.
            const float a = std::isnan(angle) ? 0.0f : angle;
            EXPECT_NEAR(n.y, -std::sin(a), 1e-5f) << c.alpha << " " << c.beta << " wing " << i - 1;
            EXPECT_NEAR(n.z, std::cos(a), 1e-5f) << c.alpha << " " << c.beta << " wing " << i - 1;
        }
    }
}

// Roll commands change the flight only when a fifth wing exists. Both models get one identical
// tick, and the angular momentum is compared with and without roll.
TEST_F(PlaneTest, WithFewerThanFiveWingsTheAileronsNeverReachTheDrag) {
    std::vector<WingDef> three(kFiveWings.begin(), kFiveWings.begin() + 3);
    DefinePlane("plane3", kReals, three);
    DefinePlane("plane5", kReals, kFiveWings);
    // One tick at 100 km/h, with and without a roll command.
    const auto fly = [&](const char* model, float roll) {
        QTask* plane = MakePlane(model);
        // 100 km/h is 100/360 of the reference speed, about 3793 units a tick.
        SetVelocity(plane, {0, 100.0f / 360.0f * kReference, 0});
        Controls(plane).afTarget[PLANE_BETA] = roll;
        Plane_Move(plane);
        return Body(plane).tPhysics.vAngularMomentum;
    };
    const Real32x3 straight3 = fly("plane3", 0.0f), rolled3 = fly("plane3", 90.0f);
    // A bytewise compare, so even the smallest difference from a roll on three wings would fail.
    EXPECT_EQ(std::memcmp(&straight3, &rolled3, sizeof straight3), 0);
    const Real32x3 straight5 = fly("plane5", 0.0f), rolled5 = fly("plane5", 90.0f);
    EXPECT_NE(std::memcmp(&straight5, &rolled5, sizeof straight5), 0);
}

// While braking, wing 1's coefficient triples (0.4 to 1.2). Wing 2 and both ailerons keep three
// quarters (2.0 to 1.5, 1 to 0.75). Wing 0 stays at 0.5. Released, every value is back at its
// definition or aileron default.
TEST_F(PlaneTest, TheBrakeTriplesTheAirbrakeAndTakesAQuarterOffTheWing) {
    DefinePlane("plane5", kReals, kFiveWings);
    for (uint8_t brake : {1, 0}) {
        QTask* plane = MakePlane("plane5");
        Controls(plane).isBrake = brake;
        Plane_Move(plane);
        const Wing* w = Plane_Get(plane)->atWing;
        EXPECT_FLOAT_EQ(w[1].fCoefficient, brake ? 1.2f : 0.4f);
        EXPECT_FLOAT_EQ(w[2].fCoefficient, brake ? 1.5f : 2.0f);
        EXPECT_FLOAT_EQ(w[3].fCoefficient, brake ? 0.75f : 1.0f);
        EXPECT_FLOAT_EQ(w[4].fCoefficient, brake ? 0.75f : 1.0f);
        EXPECT_FLOAT_EQ(w[0].fCoefficient, 0.5f);
    }
}

// Catapult and engine push along body y. With the identity start orientation, body and world axes
// coincide, so the force's z carries gravity alone. A gamma command tilts the thrust only in the
// air. On the ground the push stays straight.
TEST_F(PlaneTest, CatapultAndEnginePushAlongTheBodyYAxis) {
    struct Case {
        uint8_t catapult;
        float thrust;
        float gamma;
        int32_t contacts;
        Real32x3 force;  // beside gravity, body frame
    };
    // One damped step of gamma 1 is 0.995 × π/360 ≈ 0.00868 rad. That angle tips full thrust
    // toward -x by sin g × kWeight.
    const float g = 0.995f * REAL32_PI * 0.5f / 180.0f;  // one damped step of dGamma 1
    const Case cases[] = {
        {1, 0.0f, 0.0f, 0, {0, PLANE_CATAPULT_FACTOR * kWeight, 0}},
        {0, 0.0f, 0.0f, 0, {0, 0, 0}},
        {0, 1.0f, 0.0f, 0, {0, kWeight, 0}},
        {0, 1.0f, 1.0f, 0, {-std::sin(g) * kWeight, std::cos(g) * kWeight, 0}},  // vectored in the air
        {0, 1.0f, 1.0f, 1, {0, kWeight, 0}},
    };
    for (const Case& c : cases) {
        QTask* plane = MakePlane();
        Plane_Get(plane)->isCatapult = c.catapult;
        // Control and target are both set, so the thrust does not move during this tick.
        Controls(plane).afControl[PLANE_THRUST] = Controls(plane).afTarget[PLANE_THRUST] = c.thrust;
        Controls(plane).afTarget[PLANE_GAMMA] = c.gamma;
        Body(plane).nContacts = c.contacts;
        Plane_Move(plane);
        const Real32x3& f = Body(plane).tPhysics.vLastForce;
        const float tolerance = kWeight * 1e-4f;
        EXPECT_NEAR(f.x, c.force.x, tolerance) << int(c.catapult) << " " << c.thrust << " " << c.gamma;
        // The y tolerance scales with the catapult factor, because that case's force is that many
        // weights.
        EXPECT_NEAR(f.y, c.force.y, PLANE_CATAPULT_FACTOR * tolerance) << int(c.catapult) << " " << c.thrust;
        EXPECT_NEAR(f.z, -kWeight, tolerance);
    }
}

// The speed factor is s / (top speed x 1000 x 4096 / 108000), the km/h turned
// into units a tick by dividing, under the program's rounding; a product with
// the rounded quotient lands a step high for all of these.
TEST(PlaneSpeedFactor, TopSpeedsInKilometresAnHourAreDivided) {
    // Exact expected factors, written as hex floats. Example: 3000 / (360 × 4096 × 1000 / 108000 =
    // 13653.3) ≈ 0.21973, which is 0x1.c2p-3 = 0.2197265625.
    const struct {
        float speed, top, factor;
    } rows[] = {
        {3000, 360, 0x1.c2p-3f},  {5000, 360, 0x1.77p-2f}, {1000, 500, 0x1.bp-5f},
        {3000, 120, 0x1.518p-1f}, {2000, 900, 0x1.ep-5f},  {3000, 250, 0x1.44p-2f},
    };
    for (const auto& r : rows) {
        volatile float speed = r.speed;  // worked out at run time, under the run's rounding
        EXPECT_EQ(Plane_GetSpeedFactor(speed, r.top), r.factor) << r.speed << " " << r.top;
    }
}

// A top speed of zero or less gives factor 0 at any speed, instead of dividing by it. Otherwise
// the factor is speed over top speed, capped at 1.
TEST_F(PlaneTest, ATopSpeedOfZeroFliesWithASpeedFactorOfZero) {
    struct Case {
        float speed, top, factor;
    };
    const Case cases[] = {
        {0, 0, 0}, {5000, 0, 0}, {kReference / 2, 360, 0.5f}, {2 * kReference, 360, 1}, {5000, -10, 0},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(Plane_GetSpeedFactor(c.speed, c.top), c.factor) << c.speed << " " << c.top;
    // The factor damps the smoothed commands: 0.995 at rest, 0.00083 less at top speed.
    std::array<float, 10> topless = kReals;
    // Index 7 of the reals is the top speed in km/h, per the comment on kReals.
    topless[7] = 0.0f;
    DefinePlane("topless", topless, {});
    std::array<float, 10> slow = kReals;
    slow[7] = 360.0f;
    // The "plane3" model is reused for the slow definition. Its top speed of 360 km/h is the
    // reference speed, so flying at 1.5 × reference gives factor 1.
    DefinePlane("plane3", slow, {});
    struct Flight {
        const char* zModel;
        float fDamping;
    };
    // At factor 0 the smoothed alpha keeps 0.995 of the target, and at factor 1 it keeps 0.00083
    // less. The topless plane also proves the velocity stays finite when there is no top speed to
    // divide by.
    for (const Flight& f : {Flight{"topless", 0.995f}, Flight{"plane3", 0.995f - 0.00083f}}) {
        QTask* plane = MakePlane(f.zModel);
        SetVelocity(plane, {0, kReference * 1.5f, 0});
        Controls(plane).afTarget[PLANE_ALPHA] = 10.0f;
        Plane_Move(plane);
        EXPECT_FLOAT_EQ(Controls(plane).afControl[PLANE_ALPHA], 10.0f * f.fDamping) << f.zModel;
        EXPECT_TRUE(std::isfinite(Body(plane).tPhysics.vVelocity.y));
    }
}

// The four airframe collision points are enabled only while the gear is up. Gear down leaves the
// legs to carry the plane.
TEST_F(PlaneTest, TheAirframeTouchesTheGroundOnlyWithTheGearUp) {
    for (uint8_t gear : {0, 1}) {
        QTask* plane = MakePlane("plane", {0, 0, 409600}, gear);
        Plane_Move(plane);
        const PhysicsObj& b = Body(plane);
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(b.atCollPoint[i].isEnabled, gear ? 0 : 1) << int(gear) << " " << i;
    }
}

// A leg touching the ground pushes up by 0.4 weights × depth / PLANE_GEAR_SPRING. Past the spring
// the load grows faster, and the plane is lifted by the excess depth. Thrust decides how much
// ground velocity the wheels keep: the table's 0, 0.625 and 1.25 keep 0, 0.5 and 1 of x and y. z
// is never touched.
TEST_F(PlaneTest, GearLegsSpringAndBottomAndHoldTheWheelsByTheThrust) {
    NewPlane(0.0);  // the ground (the fixture's flat surface)
    struct Case {
        double depth;  // of the leg's contact vertex below the ground
        float thrust;
        float load;  // of 0.4 weights
        double lift;
        float grip;  // velocity kept
    };
    // The travel between the spring's end and the probe's reach. Example: depth 1000 gives load
    // (1000 - spring) / free + 1 and a lift of 1000 - spring.
    const double free = PLANE_GEAR_PROBE - PLANE_GEAR_SPRING;
    const Case cases[] = {
        {300, 0.0f, 300 / PLANE_GEAR_SPRING, 0, 0.0f},
        {300, 1.25f, 300 / PLANE_GEAR_SPRING, 0, 1.0f},
        {1000, 0.625f, static_cast<float>((1000 - PLANE_GEAR_SPRING) / free + 1), 1000 - PLANE_GEAR_SPRING, 0.5f},
        {-100, 0.0f, 0, 0, 1.0f},  // above the ground: no touch
    };
    // The same values as the jet's LEG definition.
    static GearParameters leg{90, 0, 0.98f, 0.1f, 0.5f};
    for (const Case& c : cases) {
        QTask* plane = MakePlane("plane", {0, 0, 20000});
        // The leg is built directly from a create record, not from the jet's attach points, so its
        // relative position (100, 200, -300) is known.
        ModelObjCreateRecord record{};
        record.zModelName = "leg";
        record.mOrientation = record.mRelativeOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        record.vRelativePosition = {100, 200, -300};
        record.pParameters = &leg;
        record.ptOwner = plane;
        record.nAttachIndex = record.nBone = -1;
        QTask* gear = QTask_NewFn(ModelObj_Get(plane)->ptContainer, Gear_GetQTaskType(), &record);
        // The crate's vertex 0 lies 2048 below the leg's centre.
        QObj_Get(gear)->vPosition = {0, 0, 2048.0 - c.depth};
        Controls(plane).afControl[PLANE_THRUST] = c.thrust;
        SetVelocity(plane, {100, 200, -50});
        PhysicsObj& b = Body(plane);
        // Cleared so that only the force queued by the leg is counted.
        b.tPhysics.nPending = 0;
        Plane_AddWheelForces(plane);
        EXPECT_NEAR(QObj_Get(plane)->vPosition.z, 20000.0 + c.lift, 0.01) << c.depth;
        if (c.load == 0.0f) {
            EXPECT_EQ(b.tPhysics.nPending, 0) << c.depth;
            continue;
        }
        ASSERT_EQ(b.tPhysics.nPending, 1) << c.depth;
        const PhysicsPointForce& f = b.tPhysics.ptPointForces[0];
        EXPECT_NEAR(f.vForce.z, c.load * 0.4f * kWeight, 0.5f) << c.depth;
        // The force acts at the vertex in plane coordinates: the crate corner at -2048 plus the
        // leg offset, giving x -1948 and z -2348.
        EXPECT_FLOAT_EQ(f.vPoint.x, -2048.0f + 100.0f);
        EXPECT_FLOAT_EQ(f.vPoint.z, -2048.0f - 300.0f);
        EXPECT_FLOAT_EQ(b.tPhysics.vVelocity.x, 100.0f * c.grip) << c.depth;
        EXPECT_FLOAT_EQ(b.tPhysics.vVelocity.y, 200.0f * c.grip) << c.depth;
        EXPECT_FLOAT_EQ(b.tPhysics.vVelocity.z, -50.0f);
    }
}

// A model name with no type is wrapped in "** " and " **" and cut to the model buffer. The
// 15-character name keeps only its first 12 letters. A name that already has the marks is left
// alone, so a second setup call adds nothing.
TEST_F(PlaneTest, AMissingModelIsMarkedForTheEditorOnce) {
    struct Case {
        const char* zModel;
        const char* zShown;
    };
    const Case cases[] = {{"nosuch", "** nosuch **"}, {"abcdefghijklmno", "** abcdefghijkl"}, {"** nosuch **", "** nosuch **"}};
    for (const Case& c : cases) {
        QTask* plane = MakePlane(c.zModel);
        EXPECT_STREQ(Body(plane).zModel, c.zShown);
        EXPECT_EQ(Body(plane).ptType, nullptr);
        Plane_UpdateInternalDataHandler(plane, nullptr);
        EXPECT_STREQ(Body(plane).zModel, c.zShown) << "marked once";
        // With ptType null, the move has to run without reading a type block.
        Plane_Move(plane);  // flies untyped without a block to read
    }
}

// Covers the keyframe size, channel descriptions and the switch bytes. Descriptions exist only for
// indices 0 to PLANE_CHANNELS - 1, and both out-of-range probes get null.
TEST_F(PlaneTest, KeyframesCarryTheSwitchesAndThePosition) {
    QTask* plane = MakePlane();
    int32_t size = 0;
    Plane_GetKeyframeSizeHandler(plane, &size);
    EXPECT_EQ(size, PLANE_KEYFRAME_SIZE);
    for (int32_t i = -1; i <= PLANE_CHANNELS; ++i) {
        AnimChannelQuery q{i, nullptr};
        Plane_GetChannelDescriptionHandler(plane, &q);
        EXPECT_EQ(q.ptDescription != nullptr, i >= 0 && i < PLANE_CHANNELS) << i;
    }
    AnimChannelQuery last{PLANE_CHANNEL_FORCE_Z, nullptr};
    Plane_GetChannelDescriptionHandler(plane, &last);
    EXPECT_STREQ(last.ptDescription->zName, "Force Z");

    Plane* p = Plane_Get(plane);
    p->isCanopyOpen = 1;
    p->isGearDown = 0;
    p->tVehicle.isBrake = 1;
    p->isCatapult = 0;
    p->isForceZ = 1;
    std::array<uint8_t, PLANE_KEYFRAME_SIZE> frame;
    // 0xEE marks every byte the save does not write. The three bytes after the five switches must
    // still hold it.
    frame.fill(0xEE);
    Real64x3 at{};
    AnimKeyframeSave save{frame.data(), nullptr, &at, nullptr, nullptr};
    Plane_SaveKeyframeHandler(plane, &save);
    // Canopy, gear, brake, catapult and Force Z follow the vehicle's part of the frame, in that
    // order, one byte each.
    const uint8_t switches[] = {1, 0, 1, 0, 1, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(std::memcmp(frame.data() + VEHICLE_KEYFRAME_SIZE, switches, sizeof switches), 0);
    EXPECT_EQ(at.z, 409600.0);

    p->isCanopyOpen = p->tVehicle.isBrake = p->isForceZ = 0;
    p->isGearDown = p->isCatapult = 1;
    const Real64x3 elsewhere{8192, 0, 0};
    // Moved away and every switch flipped, so the restore has to bring back both the switches and
    // x 0.
    PhysicsObj_MoveTo(plane, world_, &elsewhere);
    AnimKeyframeRestore restore{frame.data(), 5};
    Plane_RestoreKeyframeHandler(plane, &restore);
    EXPECT_EQ(p->isCanopyOpen, 1);
    EXPECT_EQ(p->isGearDown, 0);
    EXPECT_EQ(p->tVehicle.isBrake, 1);
    EXPECT_EQ(p->isCatapult, 0);
    EXPECT_EQ(p->isForceZ, 1);
    EXPECT_EQ(QObj_Get(plane)->vPosition.x, 0.0);
    EXPECT_EQ(QObj_Get(plane)->vPosition.z, 409600.0);
}

// Reading the keyboard writes every channel except "Fire". Turn channels read 0 when idle, and
// thrust reads -1 (kept) until a thrust key is down. A latched switch such as G gives 1 only in
// the tick it goes down. A held one such as B gives 1 for as long as it is down.
TEST_F(PlaneTest, TheKeyboardRecordsTurnsThrustAndLatchedSwitches) {
    QTask* plane = MakePlane();
    Controls(plane).afTarget[PLANE_THRUST] = 0.85f;
    uint8_t* key = Keyboard_tKeyboard.abyKey;
    constexpr int32_t kG = 34, kB = 48, kX = 45, kFive = 6, kN = 49;
    struct Tick {
        std::vector<int32_t> down;
        Channels expected;  // "Fire" (4) is left as it was: 7
    };
    const Tick ticks[] = {
        {{}, {0, 0, 0, -1, 7, -1, -1, -1, -1, -1}},
        {{kG, kB, kX, kFive}, {0, 0, 1, 1.0f, 7, -1, 1, 1, -1, -1}},
        {{kG, kB, kN}, {0, 0, 0, 0.84f, 7, -1, -1, 1, -1, -1}},  // G held: no new latch
    };
    for (const Tick& t : ticks) {
        // The key table is global, so every tick starts from all keys up. It is cleared again at
        // the end so no key stays down for later tests.
        std::memset(key, 0, KEYBOARD_NUM_KEY_CODES);
        for (int32_t code : t.down) key[code] = KEYBOARD_KEY_DOWN;
        Channels c;
        // A value of 7 shows which channels the handler left untouched.
        c.fill(7.0f);
        Plane_ReadChannelsHandler(plane, c.data());
        for (int32_t i = 0; i < PLANE_CHANNELS; ++i) EXPECT_FLOAT_EQ(c[i], t.expected[i]) << "channel " << i;
    }
    std::memset(key, 0, KEYBOARD_NUM_KEY_CODES);
}

// ---- Parts ----

class PlanePartTest : public PlaneTest {
protected:
    void SetUp() override {
        PlaneTest::SetUp();
        DefinePlane("jet", kReals, {});
        DefineJetParts();
    }
    // The plane's attached parts of the type, in order.
    static std::vector<QTask*> Parts(QTask* plane, QTaskType type) {
        std::vector<QTask*> found;
        QTask* container = ModelObj_Get(plane)->ptContainer;
        for (QTask* t = container ? QTask_GetFirstChildOfType(container, type) : nullptr; t;
             t = QTask_GetNextSiblingOfType(t, type))
            found.push_back(t);
        return found;
    }
    // Turns a part's maximum from degrees into radians, the unit of fAngle.
    static float Max(float degrees) { return degrees * REAL32_PI / 180.0f; }
};

// Raising the gear moves each leg 2 % of its remaining gap a tick. Within 0.01 of the maximum it
// snaps exactly onto it. The gear status runs 1, -1, 0, and the hatch does not move until the gear
// reports 0. From that tick the hatch closes by 3 % of its gap a tick.
TEST_F(PlanePartTest, RaisingTheGearSwingsTheLegsUpFirstAndThenClosesTheHatches) {
    QTask* plane = MakePlane("jet");
    Plane* p = Plane_Get(plane);
    const std::vector<QTask*> legs = Parts(plane, Gear_GetQTaskType());
    const std::vector<QTask*> hatches = Parts(plane, Hatch_GetQTaskType());
    ASSERT_EQ(legs.size(), 2u);
    ASSERT_EQ(hatches.size(), 1u);
    Gear* leg = Gear_Get(legs[0]);
    Hatch* hatch = Hatch_Get(hatches[0]);
    ASSERT_EQ(leg->fAngle, 0.0f);
    ASSERT_EQ(hatch->fAngle, 0.0f);
    const float max = Max(90);
    p->isGearDown = 0;
    std::vector<int8_t> statuses;
    std::vector<float> closing;  // the hatch from the first tick the gear reports up
    float before = 0.0f;
    int32_t ticks = 0;
    // The loop ends only when the leg sits exactly on the maximum, which relies on the snap. The
    // 1000-tick cap keeps a failure from hanging.
    while (leg->fAngle != max && ticks < 1000) {
        Vehicle_Run(plane);
        ++ticks;
        const float a = leg->fAngle;
        if (ticks == 1) {
            EXPECT_NEAR(a, 0.02f * max, 1e-6f) << "2 % of the gap";
        }
        EXPECT_GT(a, before);
        if (a != max) {
            EXPECT_GE(max - a, 0.01f) << "snapped on once within 0.01";
        }
        before = a;
        if (statuses.empty() || statuses.back() != p->nGearStatus) statuses.push_back(p->nGearStatus);
        if (p->nGearStatus == PLANE_STATUS_CLOSED) {
            closing.push_back(hatch->fAngle);
        } else {
            EXPECT_EQ(hatch->fAngle, 0.0f) << "the hatches wait for the retracted gear; tick " << ticks;
        }
    }
    EXPECT_EQ(leg->fAngle, max);
    EXPECT_EQ(Gear_Get(legs[1])->fAngle, max);
    EXPECT_EQ(statuses, (std::vector<int8_t>{1, -1, 0}));
    ASSERT_GE(closing.size(), 2u);
    // In the tick the gear reports closed, the hatch has already moved 0.03 × max. The next gap is
    // 0.97 of that one.
    EXPECT_NEAR(closing[0], 0.03f * max, 1e-6f) << "closing starts in the tick the gear reports up";
    EXPECT_NEAR(max - closing[1], (max - closing[0]) * 0.97f, 1e-5f) << "3 % of the gap a tick";
    for (int32_t i = 0; i < 200; ++i) Vehicle_Run(plane);
    EXPECT_EQ(p->nHatchStatus, PLANE_STATUS_CLOSED);
}

// Made with the gear up, legs, hatch and both statuses start at the maximum and 0. Lowering the
// gear opens the hatch 3 % of its gap a tick at once. The legs stay at the maximum until the hatch
// status left by the previous tick reads open. From then on they fall each tick.
TEST_F(PlanePartTest, LoweringTheGearOpensTheHatchesBeforeTheLegsMove) {
    QTask* plane = MakePlane("jet", {0, 0, 409600}, 0);
    Plane* p = Plane_Get(plane);
    const float max = Max(90);
    Gear* leg = Gear_Get(Parts(plane, Gear_GetQTaskType())[0]);
    Hatch* hatch = Hatch_Get(Parts(plane, Hatch_GetQTaskType())[0]);
    // Made with the gear up: everything starts at the maximum.
    EXPECT_EQ(leg->fAngle, max);
    EXPECT_EQ(hatch->fAngle, max);
    EXPECT_EQ(p->nGearStatus, 0);
    EXPECT_EQ(p->nHatchStatus, 0);
    p->isGearDown = 1;
    Vehicle_Run(plane);
    EXPECT_NEAR(hatch->fAngle, max * 0.97f, 1e-6f);
    int32_t ticks = 1;
    int8_t hatchBefore = p->nHatchStatus;
    while (p->nGearStatus != PLANE_STATUS_OPEN && ticks < 1000) {
        const float legBefore = leg->fAngle;
        Vehicle_Run(plane);
        ++ticks;
        // A leg reads the hatch status the last tick left.
        if (hatchBefore != PLANE_STATUS_OPEN)
            EXPECT_EQ(leg->fAngle, max) << "tick " << ticks;
        else
            EXPECT_LT(leg->fAngle, legBefore) << "tick " << ticks;
        hatchBefore = p->nHatchStatus;
    }
    // The hatch has to open almost fully first, so the gear needs more than 90 ticks.
    EXPECT_GT(ticks, 90);
    EXPECT_LT(ticks, 1000);
    for (int32_t i = 0; i < 200; ++i) Vehicle_Run(plane);
    // After 200 more ticks the leg snaps onto exactly 0.
    EXPECT_EQ(leg->fAngle, 0.0f);
}

// The canopy eases 2 % of its gap a tick and never snaps. After 400 ticks closing, 0.98^400 × max
// ≈ 0.00033 is still above 0. Opening again moves from·0.98 + max·0.02, and even after 2000 more
// ticks the canopy stays near max without equalling it.
TEST_F(PlanePartTest, TheCanopyEasesTowardsItsTargetWithoutSnapping) {
    QTask* plane = MakePlane("jet", {0, 0, 409600}, 1, 1);
    CockpitShield* canopy = CockpitShield_Get(Parts(plane, CockpitShield_GetQTaskType())[0]);
    const float max = Max(60);
    EXPECT_EQ(canopy->fAngle, max) << "made open";
    Plane_Get(plane)->isCanopyOpen = 0;
    for (int32_t i = 0; i < 400; ++i) Vehicle_Run(plane);
    EXPECT_GT(canopy->fAngle, 0.0f);
    EXPECT_LT(canopy->fAngle, 0.01f);
    Plane_Get(plane)->isCanopyOpen = 1;
    const float from = canopy->fAngle;
    Vehicle_Run(plane);
    EXPECT_NEAR(canopy->fAngle, from * 0.98f + max * 0.02f, 1e-5f);
    for (int32_t i = 0; i < 2000; ++i) Vehicle_Run(plane);
    EXPECT_NE(canopy->fAngle, max);
    EXPECT_NEAR(canopy->fAngle, max, 1e-4f);
}

TEST_F(PlanePartTest, TheAfterburnerFollowsTheThrustAndFlickersTheSameWayEachTime) {
    struct Target {
        float thrust, intensity;
    };
    // The target intensity is 0 up to thrust 0.81 and 1 at 1.25. At the midpoint 1.03 it is 0.5.
    for (const Target& t : {Target{0.5f, 0}, Target{0.81f, 0}, Target{1.03f, 0.5f}, Target{1.25f, 1}})
        EXPECT_NEAR(Afterburner_GetTargetIntensity(t.thrust), t.intensity, 1e-6f) << t.thrust;

    QTask* plane = MakePlane("jet");
    QTask* flame = Parts(plane, Afterburner_GetQTaskType()).at(0);
    // A reference into the control, so each phase's thrust is seen by the following runs.
    float& thrust = Controls(plane).afControl[PLANE_THRUST];
    struct Phase {
        float thrust, intensity, low, high;  // the y scale's range once settled
    };
    // Once settled, the y scale stays within 1.1 + 0.4 × intensity ± 0.1: 1.4 to 1.6 at full
    // intensity, 1.0 to 1.2 at none.
    for (const Phase& phase : {Phase{1.25f, 1, 1.4f, 1.6f}, Phase{0.81f, 0, 1.0f, 1.2f}}) {
        thrust = phase.thrust;
        for (int32_t i = 0; i < 1000; ++i) Vehicle_Run(plane);
        EXPECT_NEAR(Afterburner_Get(flame)->fIntensity, phase.intensity, 1e-3f) << phase.thrust;
        for (int32_t i = 0; i < 50; ++i) {
            Vehicle_Run(plane);
            const float scale = ModelObj_Get(flame)->vScale.y;
            EXPECT_GE(scale, phase.low - 1e-3f) << phase.thrust;
            EXPECT_LE(scale, phase.high + 1e-3f) << phase.thrust;
        }
    }
    // Each new afterburner restarts the flicker.
    const auto flicker = [&] {
        // A new afterburner on the same plane, run five times by its run event alone.
        QTask* part = NewPart(Afterburner_GetQTaskType(), nullptr, plane);
        std::vector<float> scales;
        for (int32_t i = 0; i < 5; ++i) {
            QTask_TriggerQTaskEventNoContext(part, QTASK_EVENT_RUN);
            scales.push_back(ModelObj_Get(part)->vScale.y);
        }
        // Deleted so that the second call starts from a fresh part.
        QTask_Delete(part);
        return scales;
    };
    const std::vector<float> first = flicker();
    EXPECT_EQ(flicker(), first);
    // The flicker does change between ticks; it is not a constant scale.
    EXPECT_NE(first[0], first[1]);
}

// At creation, a steering leg turns by gamma × π/4 about the third axis, but only when the gear is
// down. With the gear up, both legs are swung by the maximum and not steered. Later runs change
// angles but leave the model's orientation as created.
TEST_F(PlanePartTest, ASteeringLegTurnsWithTheYawOnlyWhenMadeWithTheGearDown) {
    struct Case {
        uint8_t gear;
        size_t leg;  // 0 plain, 1 steering
        float swing, steer;
    };
    const float steer = 0.8f * REAL32_PI / 4.0f;
    const Case cases[] = {{1, 1, 0, steer}, {1, 0, 0, 0}, {0, 1, Max(90), 0}, {0, 0, Max(90), 0}};
    for (const Case& c : cases) {
        QTask* plane = MakePlane("jet", {0, 0, 409600}, c.gear);
        Controls(plane).afControl[PLANE_GAMMA] = 0.8f;
        // Recreated so the parts read the gamma of 0.8 that was just set.
        Vehicle_DeleteAttachObjects(plane);
        Vehicle_CreateAttachObjects(plane);
        QTask* leg = Parts(plane, Gear_GetQTaskType()).at(c.leg);
        Real32x9 expected;
        Real32x9_Create(&expected, c.swing, 0.0f, c.steer);
        const auto same = [&](const Real32x9& m) {
            const float* a = &m.m00;
            const float* b = &expected.m00;
            for (int32_t i = 0; i < 9; ++i)
                if (std::fabs(a[i] - b[i]) > 1e-5f) return false;
            return true;
        };
        EXPECT_TRUE(same(ModelObj_Get(leg)->mOrientation)) << int(c.gear) << " " << c.leg;
        // Running changes the angles, never the model's turn.
        Controls(plane).afControl[PLANE_GAMMA] = -0.8f;
        // Flips the gear so the legs really move during these runs.
        Plane_Get(plane)->isGearDown ^= 1;
        for (int32_t i = 0; i < 10; ++i) Vehicle_Run(plane);
        EXPECT_TRUE(same(ModelObj_Get(leg)->mOrientation)) << int(c.gear) << " " << c.leg;
    }
}

// Gear, hatch and canopy attached to a plain body, which is not a plane. Ten runs change neither
// the body's bytes nor any part angle.
TEST_F(PlanePartTest, PartsOfAnotherOwnerDoNothing) {
    QTask* body = NewBody({0, 0, 0});
    GearParameters leg{90, 1, 0.98f, 0.1f, 0.5f};
    HatchParameters hatch{90};
    CockpitShieldParameters canopy{60};
    std::vector<uint8_t> before(sizeof(PhysicsObj));
    // A bytewise snapshot taken before the parts are made. The compare below covers the creation
    // as well as the runs.
    std::memcpy(before.data(), body, before.size());
    const std::vector<QTask*> parts = {NewPart(Gear_GetQTaskType(), &leg, body),
                                       NewPart(Hatch_GetQTaskType(), &hatch, body),
                                       NewPart(CockpitShield_GetQTaskType(), &canopy, body)};
    for (int32_t i = 0; i < 10; ++i)
        for (QTask* part : parts) QTask_TriggerQTaskEventNoContext(part, QTASK_EVENT_RUN);
    EXPECT_EQ(std::memcmp(before.data(), body, before.size()), 0);
    EXPECT_EQ(Gear_Get(parts[0])->fAngle, 0.0f);
    EXPECT_EQ(Hatch_Get(parts[1])->fAngle, 0.0f);
    EXPECT_EQ(CockpitShield_Get(parts[2])->fAngle, 0.0f);
    for (QTask* part : parts) QTask_Delete(part);
}

TEST_F(PlanePartTest, DefinitionsAndTagItemsGiveTheBlocksUnconverted) {
    // Configured reads the type's default block. The defaults match the values the jet's LEG line
    // gives.
    const GearParameters g = Configured<GearParameters>(Gear_GetQTaskType());
    EXPECT_EQ(g.fMaxAngle, 90.0f);
    EXPECT_EQ(g.isSteering, 0);
    EXPECT_FLOAT_EQ(g.fFrictionX, 0.98f);
    EXPECT_FLOAT_EQ(g.fFrictionY, 0.1f);
    EXPECT_FLOAT_EQ(g.fBounce, 0.5f);
    // Values come back as written. -45 stays -45 degrees, not converted to radians and not
    // clamped.
    const auto* defined = static_cast<const GearParameters*>(Defined("g2", "TASKTYPE_GEAR, -45, 1, 0.5, 0.25, 0.75"));
    ASSERT_NE(defined, nullptr);
    EXPECT_EQ(defined->fMaxAngle, -45.0f);
    EXPECT_EQ(defined->isSteering, 1);
    EXPECT_FLOAT_EQ(defined->fBounce, 0.75f);

    EXPECT_EQ(Configured<HatchParameters>(Hatch_GetQTaskType()).fMaxAngle, 90.0f);
    EXPECT_EQ(Configured<CockpitShieldParameters>(CockpitShield_GetQTaskType()).fMaxAngle, 60.0f);
    const RudderParameters r = Configured<RudderParameters>(Rudder_GetQTaskType());
    EXPECT_EQ(r.eType, RUDDER_AILERON);
    EXPECT_EQ(r.fMaxAngle, 10.0f);
    const auto* rudder = static_cast<const RudderParameters*>(Defined("r2", "TASKTYPE_RUDDER, RUDDER_GAMMA, 15"));
    ASSERT_NE(rudder, nullptr);
    EXPECT_EQ(rudder->eType, RUDDER_GAMMA);
    EXPECT_EQ(rudder->fMaxAngle, 15.0f);

    struct Constant {
        const char* zName;
        int32_t nValue;
    };
    // Each rudder constant must both parse to its number in a script and appear in the rudder type
    // list.
    for (const Constant& c : {Constant{"RUDDER_AILERON", 0}, Constant{"RUDDER_TAILERON_LEFT", 1},
                              Constant{"RUDDER_TAILERON_RIGHT", 2}, Constant{"RUDDER_GAMMA", 3}}) {
        EXPECT_EQ(Script_ParseLineInt32(c.zName), c.nValue) << c.zName;
        EXPECT_NE(ParameterEnumList_GetItem(Rudder_GetRudderTypeEnumList(), c.zName), nullptr) << c.zName;
    }
    // Every part task type must be in the task type list, or definitions naming them could not be
    // read.
    for (const char* name :
         {"TASKTYPE_GEAR", "TASKTYPE_HATCH", "TASKTYPE_COCKPITSHIELD", "TASKTYPE_RUDDER", "TASKTYPE_AFTERBURNER"})
        EXPECT_NE(ParameterEnumList_GetItem(MagicObjConfig_GetTaskTypeEnumList(), name), nullptr) << name;
}

}  // namespace
