// Cars: the car type block, springs, drive and friction, the run's level
// logic and the explosion; wheel and door parts.
#include "vehicles/car.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ai/aidetection.h"
#include "common/sample_game_fixture.h"
#include "common/sound_pack.h"
#include "common/test_support.h"
#include "common/weapon_defs.h"
#include "foundation/memory.h"
#include "foundation/qreference.h"
#include "game/flow.h"
#include "game/game.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "level/tagitem.h"
#include "humans/human.h"
#include "models/animtask.h"
#include "models/magicobjconfig.h"
#include "physics/physics_fixture.h"
#include "vehicles/cardoor.h"
#include "vehicles/wheel.h"
#include "presentation/soundsys.h"
#include "world/qobj.h"
#include "world/world.h"

namespace {

using vaq2test::PhysicsChainTest;
using vaq2test::TestPlane;

// kMass is the mass DefineCar gives the type, and kMass * kG is the full weight force the spring
// tests compare against. With 4096 units to the metre, kTravel is half a metre, or 2048.
constexpr float kG = 44.600887f;
constexpr float kMass = 1000.0f;
constexpr float kTravel = 0.5f * 4096.0f;

// The values DefineCar puts into the car's type block. Tests override single fields with
// designated initialisers. zVertices is a count followed by that many vertex numbers, so "0" means
// none.
struct CarSpec {
    float fShare = 0.25f;
    float fEngine = 1.0f;
    float fThrustLag = 0.0f;
    float fSteeringLag = 0.0f;
    int32_t isRigid = 0;
    int32_t isCrawler = 0;
    int32_t isDriven = 0;
    float fFriction = 0.0f;
    std::string zVertices = "0";
};

// Makes the test world the active world for the car code. Every task pushed onto cars_ is deleted
// in TearDown.
class CarTest : public PhysicsChainTest {
protected:
    void SetUp() override {
        PhysicsChainTest::SetUp();
        World_ptActiveWorld = world_;
    }
    void TearDown() override {
        for (QTask* t : cars_) QTask_Delete(t);
        World_ptActiveWorld = nullptr;
        PhysicsChainTest::TearDown();
    }
    // The crate as a car: its four bottom corners are the wheels (sides 0, 1,
    // 0, 1), half a metre of travel, no wheel drop.
    static void DefineCar(const CarSpec& s) {
        std::string points;
        for (int i = 0; i < 4; ++i)
            points += std::to_string(i) + ", " + std::to_string(i % 2) + ", 0, 0, " + std::to_string(s.fFriction) +
                      ", " + std::to_string(s.fFriction) + ", ";
        std::string wheels;
        for (int i = 0; i < 4; ++i)
            wheels += "1, " + std::to_string(s.isDriven) + ", 30, " + std::to_string(i) + ", 0.5, " +
                      std::to_string(s.fShare) + ", ";
        const std::string vehicle = "0, 0, 0, 0, 0, 0, " + std::to_string(s.fSteeringLag) + ", " +
                                    std::to_string(s.fEngine) + ", " + std::to_string(s.fThrustLag) + ", 0, 0, 4, 0, 0";
        Define("TASKTYPE_CAR, 0, " + std::to_string(kMass) + ", 1, 1, 1, \"Car\", \"\", \"crate\", 4, " + points +
               "10, 0.001, " + vehicle + ", 4, " + wheels + "0, " + std::to_string(s.isRigid) + ", " +
               std::to_string(s.isCrawler) + ", \"engine\", " + s.zVertices + ", \"crate\"");
    }
    // The model name and placed position are written first and then applied by the
    // update-internal-data event. notLoading stays 0.
    QTask* NewCar(Real64x3 at = {0, 0, 0}, const char* model = "crate") {
        QTask* t = QTask_NewFn(nullptr, Car_GetQTaskType(), nullptr);
        cars_.push_back(t);
        PhysicsObj& po = Car_Get(t)->tVehicle.tPhysicsObj;
        std::strncpy(po.zModel, model, sizeof po.zModel - 1);
        po.vPlacedPosition = at;
        int32_t notLoading = 0;
        QTask_TriggerQTaskEvent(t, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
        return t;
    }
    // One played tick of the recorded channels.
    static void Play(QTask* car, float thrust = -1.0f, float steering = 0.0f, float brake = -1.0f) {
        float channels[ANIMTASK_CHANNELS] = {};
        channels[0] = steering;
        channels[1] = thrust;
        channels[3] = brake;
        AnimDataUpdate update{1, channels};
        Car_UpdateAnimDataHandler(car, &update);
    }
    // Resetting nLastRunTick lets every call do a full run. A second direct Car_RunHandler call
    // within the same tick does nothing, as the explosion test shows.
    static void Run(QTask* car) {
        Car_Get(car)->nLastRunTick = -1;
        Car_RunHandler(car);
    }
    // Adds up the z parts of the point forces pending on the physics object this tick.
    static float SumZ(const Physics& p) {
        float z = 0.0f;
        for (int32_t i = 0; i < p.nPending; ++i) z += p.ptPointForces[i].vForce.z;
        return z;
    }
    // Replaces the expression's source with a heap copy that includes the terminator, then
    // compiles it for the owner.
    static void SetExpression(LevelExpression* x, QTask* owner, const char* text) {
        if (x->zSource) Mem_DeAlloc(x->zSource);
        x->zSource = static_cast<char*>(Mem_Alloc(std::strlen(text) + 1));
        std::memcpy(x->zSource, text, std::strlen(text) + 1);
        Level_CompileLevelExpression(x, owner);
    }

    std::vector<QTask*> cars_;
};

TEST_F(CarTest, TheCarBlockFollowsTheVehicleBlockWithWheelsSoundVerticesAndWreck) {
    DefineCar(CarSpec{.fShare = 0.3f, .isCrawler = 1, .zVertices = "2, 4, 5"});
    const PhysicsObjType* type = PhysicsObjType_FindType("crate");
    ASSERT_NE(type, nullptr);
    const auto* b = static_cast<const CarTypeBlock*>(type->pExtension);
    ASSERT_NE(b, nullptr);
    // A length of 4 metres is stored as 4 * 4096; the 0.5 travel in the wheel rows becomes 2048.
    EXPECT_EQ(b->tVehicle.fLength, 4.0f * 4096.0f);
    ASSERT_EQ(b->nWheels, 4);
    EXPECT_EQ(b->atWheel[3].nCollPoint, 3);
    EXPECT_EQ(b->atWheel[2].fTravel, 2048.0f);
    EXPECT_FLOAT_EQ(b->atWheel[1].fSpringShare, 0.3f);
    EXPECT_EQ(b->isCrawler, 1);
    EXPECT_STREQ(b->zEngineSound, "engine");
    ASSERT_EQ(b->nExplosionVertices, 2);
    EXPECT_EQ(b->anExplosionVertex[1], 5);
    EXPECT_STREQ(b->zWreckModel, "crate");
}

// Seventeen wheels and eleven vertices, each over its maximum. Only the first CAR_MAX_WHEELS
// wheels and the first CAR_MAX_EXPLOSION_VERTICES vertices are kept, and the extra arguments are
// still read past, so the 0.1 after the wheels lands in fWheelDrop. The long names are cut to fit
// their fields, and exactly two warnings are expected.
TEST_F(CarTest, OverfullWheelAndVertexCountsKeepTheFirstWithAWarningAndStayInStep) {
    std::vector<std::string> warnings;
    // A captureless lambda becomes a plain function pointer; the vector's address comes back as
    // its context argument.
    Script_SetWarningCallback([](const char* text, void* w) { static_cast<std::vector<std::string>*>(w)->push_back(text); },
                              &warnings);
    std::string wheels;
    for (int i = 0; i < 17; ++i) wheels += "0, 1, 0, " + std::to_string(i) + ", 0.5, 0.25, ";
    std::string vertices;
    for (int i = 0; i < 11; ++i) vertices += std::to_string(i + 100) + ", ";
    Define("TASKTYPE_CAR, 0, 1000, 1, 1, 1, \"Car\", \"\", \"crate\", 0, 10, 0.001, "
           "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 17, " + wheels + "0.1, 0, 1, \"a-very-long-engine-sound-name-past-32\", 11, " +
           vertices + "\"wreck-model-name-too-long\"");
    Script_SetWarningCallback(nullptr, nullptr);
    const PhysicsObjType* type = PhysicsObjType_FindType("crate");
    ASSERT_NE(type, nullptr);
    const auto* b = static_cast<const CarTypeBlock*>(type->pExtension);
    EXPECT_EQ(b->nWheels, CAR_MAX_WHEELS);
    EXPECT_EQ(b->atWheel[15].nCollPoint, 15);
    EXPECT_FLOAT_EQ(b->fWheelDrop, 0.1f * 4096.0f) << "the seventeenth wheel's arguments are passed over";
    EXPECT_EQ(b->isCrawler, 1);
    EXPECT_EQ(std::strlen(b->zEngineSound), size_t(CAR_ENGINE_SOUND_SIZE - 1));
    EXPECT_EQ(b->nExplosionVertices, CAR_MAX_EXPLOSION_VERTICES);
    EXPECT_EQ(b->anExplosionVertex[9], 109);
    // The wreck name keeps its first 15 characters.
    EXPECT_STREQ(b->zWreckModel, "wreck-model-nam");
    EXPECT_EQ(warnings.size(), 2u);
}

// Each case puts the ground a set distance below the start of every wheel's line. The spring force
// rises as the distance shrinks: at 4096 + 1024 it is half the weight, and at 4096 there is no
// contact. Below 4096 the spring gives twice the weight minus d / 4096 of it, and the car is
// lifted by 4096 - d, so 1024 gives 1.75 of the weight and a lift of 3072.
TEST_F(CarTest, FourSpringsCarryTheirShareByCompressionAndADeepWheelLiftsTheCar) {
    struct Case {
        double fDistance;  // of the ground below each line's start
        bool isContact;
        float fForceShare;  // of the type's weight, all four springs together
        double fLift;
    };
    // A share of 0.25 on each of four springs makes 1, the whole weight.
    const float full = 0.25f * 4.0f;
    const Case cases[] = {
        {4096.0 + kTravel / 2, true, 0.5f * full, 0.0},  // half travel: half the weight
        {4096.0, false, 0.0f, 0.0},                      // exactly at the top: no contact
        {1024.0, true, full * (2.0f - 0.25f), 3072.0},   // sunk: lifted by 4096 - d
        {0.5, true, full * (2.0f - 0.5f / 4096.0f), 4095.5},  // at the start: near twice the force
        {4096.0 + kTravel + 10, false, 0.0f, 0.0},       // below the travel
    };
    DefineCar(CarSpec{});
    double x = 0.0;
    for (const Case& c : cases) {
        // The corners sit 2048 below the centre; a line starts travel + 4096
        // above them. Each car stands apart from the others.
        const double z = 100000.0;
        // Each car moves 100000 further along x so it never touches an earlier case's car or
        // ground.
        QTask* car = NewCar({x += 100000.0, 0, z});
        // A corner sits at z - 2048 and its line starts at corner + travel + 4096 = z + 4096, so
        // the ground lies c.fDistance below that start.
        TestPlane* ground = NewPlane(z - 2048.0 + kTravel + 4096.0 - c.fDistance);
        Car_AddSpringForces(car);
        PhysicsObj& po = Car_Get(car)->tVehicle.tPhysicsObj;
        EXPECT_NEAR(SumZ(po.tPhysics), c.fForceShare * kMass * kG, 1.0) << c.fDistance;
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(po.atCollPoint[i].isInContact, c.isContact ? 1 : 0) << c.fDistance;
            EXPECT_EQ(po.atCollPoint[i].isEnabled, 0) << "a spring wheel is no contact point";
        }
        EXPECT_NEAR(QObj_Get(car)->vPosition.z, z + c.fLift, 1e-3) << c.fDistance;
        // Sinks this case's plane far out of reach so it cannot hold up the later cars.
        ground->fZ = -1e9;
    }
}

// At half travel the shown compression jumps straight to 1024. Once the ground is gone, each tick
// keeps 5% of the remaining gap, so 1024 becomes 51.2. A value already within 0.001 of zero is
// left as it is.
TEST_F(CarTest, ShownCompressionFollowsARiseAtOnceAndClosesMostOfADrop) {
    DefineCar(CarSpec{});
    const double z = 100000.0;
    QTask* car = NewCar({0, 0, z});
    TestPlane* ground = NewPlane(z - 2048.0 + kTravel + 4096.0 - (4096.0 + kTravel / 2));
    PhysicsObjCollPoint& p = Car_Get(car)->tVehicle.tPhysicsObj.atCollPoint[0];
    Car_AddSpringForces(car);
    EXPECT_FLOAT_EQ(p.fShownCompression, kTravel / 2) << "a rise is shown at once";
    ground->fZ = -1e9;
    Car_AddSpringForces(car);
    EXPECT_FLOAT_EQ(p.fShownCompression, 0.05f * kTravel / 2) << "95 % of a drop per tick";
    p.fShownCompression = 0.0005f;
    Car_AddSpringForces(car);
    EXPECT_EQ(p.fShownCompression, 0.0005f) << "a gap of 0.001 or less stays";
}

TEST_F(CarTest, RigidWheelsTraceNothingAndActAsContactPoints) {
    // Rigid wheels leave the car with no spring wheels, so no forces are pending. The four corners
    // stay enabled as contact points and no wheel reports ground.
    DefineCar(CarSpec{.isRigid = 1});
    const double z = 100000.0;
    QTask* car = NewCar({0, 0, z});
    NewPlane(z - 2048.0 + kTravel + 4096.0 - (4096.0 + kTravel / 2));
    Car_AddSpringForces(car);
    const PhysicsObj& po = Car_Get(car)->tVehicle.tPhysicsObj;
    EXPECT_EQ(Car_Get(car)->nWheels, 0);
    EXPECT_EQ(po.tPhysics.nPending, 0);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(po.atCollPoint[i].isEnabled, 1);
        EXPECT_EQ(Car_Get(car)->atWheel[i].isOnGround, 0);
    }
}

// Each tick the control becomes lag * current + (1 - lag) * target. Moving from 0 towards 1 with a
// lag of 0.9 gives 0.1, and -0.02 towards 0 gives -0.018. A 0.005 left over with a zero target
// snaps to 0, and a lag of 0 jumps straight to the target.
TEST_F(CarTest, TheControlsLagAndASmallThrustSnapsToZeroOnlyWhenTheIdealIsZero) {
    struct Case {
        float fIdeal, fReal, fLag, fExpected;
    };
    const Case cases[] = {{0.0f, 0.005f, 0.9f, 0.0f},
                          {0.0f, -0.02f, 0.9f, -0.018f},
                          {1.0f, 0.0f, 0.9f, 0.1f},
                          {1.0f, 0.5f, 0.0f, 1.0f}};
    for (const Case& c : cases) {
        // Removes the previous case's types so "crate" can be defined again with the new lag.
        PhysicsObjType_Delete();
        DefineCar(CarSpec{.fThrustLag = c.fLag});
        QTask* car = NewCar({0, 0, 1e6});
        Vehicle& v = Car_Get(car)->tVehicle;
        v.afTarget[0] = c.fIdeal;
        v.afControl[0] = c.fReal;
        Car_Move(car);
        EXPECT_NEAR(v.afControl[0], c.fExpected, 1e-5f) << c.fIdeal << " " << c.fReal;
    }
}

// Each of the four driven wheels on the ground keeps 95% of the thrust while braking: 0.8 * 0.95^4
// ≈ 0.6516.
TEST_F(CarTest, BrakingTakesFivePercentOfTheThrustPerWheelOnTheGround) {
    DefineCar(CarSpec{.isDriven = 1, .fFriction = 0.5f});
    const double z = 100000.0;
    QTask* car = NewCar({0, 0, z});
    NewPlane(z - 2048.0 + kTravel + 4096.0 - (4096.0 + kTravel / 2));
    Vehicle& v = Car_Get(car)->tVehicle;
    v.afControl[0] = 0.8f;
    v.isBrake = 1;
    Car_AddSpringForces(car);
    EXPECT_NEAR(v.afControl[0], 0.8f * std::pow(0.95f, 4.0f), 1e-6f);
}

TEST_F(CarTest, ACrawlerSlowsOneSideByTheSteering) {
    // Steering sits in control slot 3. A positive value slows side 1 and a negative value slows
    // side 0, matching 1 - 2 * |steering|: 0.75 gives -0.5, a reversed side, and 0.25 gives 0.5. A
    // steering of 0.005 leaves both sides at full speed.
    DefineCar(CarSpec{.isCrawler = 1});
    QTask* car = NewCar({0, 0, 1e6});
    struct Case {
        float fSteering;
        float fSide0, fSide1;
    };
    const Case cases[] = {{0.75f, 1.0f, -0.5f}, {-0.75f, -0.5f, 1.0f}, {0.005f, 1.0f, 1.0f}, {0.25f, 1.0f, 0.5f}};
    for (const Case& c : cases) {
        Car_Get(car)->tVehicle.afControl[3] = c.fSteering;
        EXPECT_FLOAT_EQ(Wheel_GetCrawlerSpeedScale(car, 0), c.fSide0) << c.fSteering;
        EXPECT_FLOAT_EQ(Wheel_GetCrawlerSpeedScale(car, 1), c.fSide1) << c.fSteering;
    }
}

// Without a played frame, runs change nothing, not even the height. Once the car is destroyed, the
// next run starts a countdown of 10, and only the played tick at the end moves the car.
TEST_F(CarTest, WithoutAnAnimationTheCarStaysPutAndASecondRunInATickDoesNothing) {
    DefineCar(CarSpec{});
    QTask* car = NewCar({0, 0, 1e6});
    for (int32_t i = 0; i < 30; ++i) Run(car);
    EXPECT_EQ(QObj_Get(car)->vPosition.z, 1e6) << "not even gravity";
    Car* c = Car_Get(car);
    c->isDestroyed = 1;
    Run(car);
    EXPECT_EQ(c->nExplosionCountdown, 10);
    Car_RunHandler(car);
    EXPECT_EQ(c->nExplosionCountdown, 10) << "the second run of the tick";
    Play(car);
    EXPECT_LT(QObj_Get(car)->vPosition.z, 1e6) << "a played tick moves it";
}

// Without vertices the car explodes on the run after its 10-run countdown; with two vertices it
// takes 30 runs. Exploding takes the car out of the cube registry, drops its parts and leaves a
// wreck task behind.
TEST_F(CarTest, ADestroyedCarExplodesTenRunsLaterWithoutVerticesThirtyWith) {
    for (const auto& [vertices, runs] : {std::pair<const char*, int32_t>{"0", 10}, {"2, 4, 5", 30}}) {
        PhysicsObjType_Delete();
        DefineCar(CarSpec{.zVertices = vertices});
        QTask* car = NewCar({0, 0, 1e6});
        Car* c = Car_Get(car);
        ASSERT_NE(ModelObj_Get(car)->ptContainer, nullptr);
        c->isDestroyed = 1;
        Run(car);
        for (int32_t i = 1; i < runs; ++i) Run(car);
        EXPECT_EQ(c->isExploded, 0) << vertices;
        Run(car);
        EXPECT_EQ(c->isExploded, 1) << vertices;
        EXPECT_FALSE(DynCubeObj_IsRegistered(car));
        EXPECT_EQ(ModelObj_Get(car)->ptContainer, nullptr) << "the parts are gone";
        EXPECT_NE(QReference_GetQTask(c->ptWreck), nullptr);
    }
}

// Only the gun weapons with the ids WEAPON_ID_RPG7 and WEAPON_ID_RPG18 destroy the car. The same
// kind of id on a grenade does not, and neither do other guns.
TEST_F(CarTest, OnlyTheTwoRocketLaunchersDestroyACar) {
    DefineCar(CarSpec{});
    vaq2test::WeaponDefs defs;
    struct Case {
        const char* zID;
        int32_t eKind;
        bool isDestroying;
    };
    const Case cases[] = {{"WEAPON_ID_RPG7", WEAPONTYPE_GUN, true},
                          {"WEAPON_ID_RPG18", WEAPONTYPE_GUN, true},
                          {"WEAPON_ID_M16", WEAPONTYPE_GUN, false},
                          {"WEAPON_ID_RPG7X", WEAPONTYPE_GRENADE, false},
                          {"WEAPON_ID_GRENADE", WEAPONTYPE_GRENADE, false}};
    for (const Case& c : cases) {
        WeaponType* weapon = defs.AddWeapon(c.zID, "Test", 0, c.eKind);
        QTask* car = NewCar({0, 0, 1e6});
        const Real64x3 centre = QObj_Get(car)->vPosition;
        ExplosionHitInfo hit{nullptr, nullptr, static_cast<int16_t>(QTASK_TYPE_UNDEFINED), &centre, 1000.0f, 40960.0f, 40960.0f, 90,
                             &weapon->tQTask, -1, 0};
        QTask_TriggerQTaskEvent(car, GameFunctions_GetExplosionHitQTaskEvent(), &hit);
        EXPECT_EQ(Car_Get(car)->isDestroyed, c.isDestroying ? 1 : 0) << c.zID;
        // With no creator, the same blast must leave a car that has been reset to whole untouched.
        hit.ptCreator = nullptr;
        Car_Get(car)->isDestroyed = 0;
        QTask_TriggerQTaskEvent(car, GameFunctions_GetExplosionHitQTaskEvent(), &hit);
        EXPECT_EQ(Car_Get(car)->isDestroyed, 0) << "an explosion without a weapon";
    }
}

// A bullet on the car names its shooter to the driver until the car's next
// run has looked; a hit without a shooter names nobody.
TEST_F(CarTest, AWeaponHitRecordsTheShooterUntilTheNextRun) {
    DefineCar(CarSpec{});
    QTask* car = NewCar({0, 0, 1e6});
    QTask* shooter = QTask_NewFn(nullptr, QObj_GetQTaskType(), nullptr);
    TraceLinesResult trace{};
    trace.isHit = 1;
    trace.ptHitObject = car;
    trace.vHitPoint = QObj_Get(car)->vPosition;
    // The shooter is the fourth field; the trace names the car as the object that was hit.
    WeaponHitInfo hit{&trace, 10.0f, {0.0f, 4096.0f, 0.0f}, shooter, {nullptr, nullptr}};
    EXPECT_EQ(Car_GetLastAttacker(car), nullptr);
    QTask_TriggerQTaskEvent(car, GameFunctions_GetWeaponHitQTaskEvent(), &hit);
    EXPECT_EQ(Car_GetLastAttacker(car), shooter);
    EXPECT_EQ(Car_Get(car)->nLastHit, 1);
    // One run reads the hit and then clears both the hit and the shooter it named.
    Run(car);
    EXPECT_EQ(Car_GetLastAttacker(car), nullptr) << "cleared with the last hit";
    hit.ptShooter = nullptr;
    QTask_TriggerQTaskEvent(car, GameFunctions_GetWeaponHitQTaskEvent(), &hit);
    EXPECT_EQ(Car_GetLastAttacker(car), nullptr);
    QTask_Delete(shooter);
}

TEST_F(CarTest, AKeyframeKeepsTheBrakeAndTheRestoreMovesTheCarButNotItsPlacedPosition) {
    DefineCar(CarSpec{});
    QTask* car = NewCar({0, 0, 1e6});
    Car_Get(car)->tVehicle.isBrake = 1;
    QObj_Get(car)->vPosition = {4096, 0, 1e6};
    uint8_t buffer[CAR_KEYFRAME_SIZE];
    // The 0xA5 fill shows which bytes the save writes. The test expects byte 112 to become 1 with
    // the brake on, bytes 108 and 113 to become 0, and byte 114 to be left untouched.
    std::memset(buffer, 0xA5, sizeof buffer);
    Real64x3 out{};
    AnimKeyframeSave save{buffer, nullptr, &out, nullptr, nullptr};
    Car_SaveKeyframeHandler(car, &save);
    EXPECT_EQ(buffer[108], 0);
    EXPECT_EQ(buffer[112], 1);
    EXPECT_EQ(buffer[113], 0);
    EXPECT_EQ(buffer[114], 0xA5) << "not written";
    Car_Get(car)->tVehicle.isBrake = 0;
    QObj_Get(car)->vPosition = {0, 0, 1e6};
    // The restore puts the brake back on and returns the car to the saved x of 4096. The placed
    // position keeps its 0.
    AnimKeyframeRestore restore{buffer, 1};
    Car_RestoreKeyframeHandler(car, &restore);
    EXPECT_EQ(Car_Get(car)->tVehicle.isBrake, 1);
    EXPECT_EQ(QObj_Get(car)->vPosition.x, 4096.0);
    EXPECT_EQ(Car_Get(car)->tVehicle.tPhysicsObj.vPlacedPosition.x, 0.0);
}

TEST_F(CarTest, PlaySoundZeroDeletesTheEngineSoundAndNonZeroRestartsIt) {
    // Builds a sound pack holding one wave and a definition "engine" that matches the engine sound
    // name DefineCar gives the type. These must be loaded before the car runs.
    SoundSys_AttachOutput(8);
    vaq2test::WriteSoundPack(dir_.file("sounds/car.res"), "LOCAL:sounds",
                             {{"LOCAL:sounds/motor.WAV", vaq2test::WaveBytes(10)}});
    SoundSys_LoadSoundResource("LOCAL:sounds/car.res");
    vaq2test::WriteFile(dir_.file("defs/sounds.qsc"),
                        "DefineSound(\"engine\", \"motor\", 0.0, 0.0, 0.0, 1.0, 1.0, 10.0, -1, -1, -1, -1.0, TRUE);\r\n");
    QTask* defs = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    SoundSys_NewSoundDefQTask(defs, "LOCAL:defs/sounds.qsc");
    DefineCar(CarSpec{});
    QTask* car = NewCar({0, 0, 1e6});
    Car* c = Car_Get(car);
    Run(car);
    QTask* first = QReference_GetQTask(c->ptEngineSound);
    ASSERT_NE(first, nullptr) << "no expression: the engine runs";
    // A play-sound expression of "0" deletes the engine sound at the next run, and "2" starts it
    // again.
    SetExpression(&c->tPlaySound, car, "0");
    Run(car);
    EXPECT_EQ(QReference_GetQTask(c->ptEngineSound), nullptr);
    SetExpression(&c->tPlaySound, car, "2");
    Run(car);
    EXPECT_NE(QReference_GetQTask(c->ptEngineSound), nullptr);
    // The car is deleted here, before the sound definitions and the output go, and cars_ is
    // cleared so TearDown does not delete it twice.
    QTask_Delete(car);
    cars_.clear();
    QTask_Delete(defs);
    SoundSys_DetachOutput();
}

TEST_F(CarTest, WhileItMayFireItsDetectorSeesTheHumanAheadAndLetsGoWhenItMayNot) {
    DefineCar(CarSpec{});
    QTask* car = NewCar({0, 0, 0});
    Car* c = Car_Get(car);
    // The car answers the detection request with its own detector and eye, which its gunner and
    // driver share.
    AIDetectionRequest request{nullptr, nullptr};
    QTask_TriggerQTaskEvent(car, AIDetection_GetGetAIDetectionEvent(), &request);
    ASSERT_EQ(request.ptDetection, &c->tDetection) << "its gunner and its driver ask the car";
    EXPECT_EQ(request.ptEye, &c->tEye);
    // The detector looks on the tick of its stagger slot only.
    c->tDetection.nStaggerSlot = FlowClock_GetTicks() % 4;
    // Two active humans on team 0 are placed 10 metres ahead of the car and 10 metres behind it.
    // They join cars_ so TearDown deletes them.
    GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    QTask* ahead = QTask_NewFn(nullptr, Human_GetQTaskType(), nullptr);
    QTask* behind = QTask_NewFn(nullptr, Human_GetQTaskType(), nullptr);
    cars_.push_back(ahead);
    cars_.push_back(behind);
    for (QTask* body : {ahead, behind}) {
        Human_Get(body)->eTeam = 0;
        Human_Get(body)->isActive = 1;
        Human_Get(body)->isDead = 0;
    }
    QObj_Get(ahead)->vPosition = {0, 10 * 4096.0, 0};
    QObj_Get(behind)->vPosition = {0, -10 * 4096.0, 0};

    Run(car);
    EXPECT_EQ(AIDetection_GetFirstListItem(&c->tDetection), nullptr) << "no \"Can fire\": nothing is looked for";
    SetExpression(&c->tCanFire, car, "1");
    AIDetectionListItem* seen = nullptr;
    // Detection needs several runs before a body is fully seen, so the loop stops once the body
    // ahead is fully visible, with a cap of 20 runs.
    for (int32_t i = 0; i < 20 && !(seen && AIDetection_IsFullVisible(seen)); ++i) {
        Run(car);
        seen = AIDetection_GetListItemFromQTask(&c->tDetection, ahead);
    }
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(AIDetection_IsFullVisible(seen), 1);
    const AIDetectionListItem* back = AIDetection_GetListItemFromQTask(&c->tDetection, behind);
    EXPECT_TRUE(!back || !AIDetection_IsConeVisible(back)) << "outside the view cone";
    EXPECT_EQ(c->isCanFire, 1);

    // Setting "Can fire" back to 0 clears the flag and empties the detector's list at the next
    // run.
    SetExpression(&c->tCanFire, car, "0");
    Run(car);
    EXPECT_EQ(c->isCanFire, 0);
    EXPECT_EQ(AIDetection_GetFirstListItem(&c->tDetection), nullptr) << "forgotten";
}

// A model that cannot be found is shown as "** name **" within the field's 15 characters, so a
// long name is cut. A name that already carries the marks stays as it is, and no LOD model is
// loaded.
TEST_F(CarTest, AMissingModelIsMarkedWithinTheField) {
    struct Case {
        const char* zModel;
        const char* zShown;
    };
    const Case cases[] = {{"wagon", "** wagon **"}, {"abcdefghijklmno", "** abcdefghijkl"}, {"** x **", "** x **"}};
    for (const Case& c : cases) {
        QTask* car = NewCar({0, 0, 0}, c.zModel);
        EXPECT_STREQ(Car_Get(car)->tVehicle.tPhysicsObj.zModel, c.zShown);
        EXPECT_EQ(ModelObj_Get(car)->ptLODVirModel, nullptr);
    }
}

using CarDeathTest = CarTest;

TEST_F(CarDeathTest, ASeventeenthCarOverfillsTheVehicleList) {
    // Sixteen cars fill the vehicle list, and the seventeenth must end the process with code 1 and
    // the message "QTaskList is full". The threadsafe style runs the death test in a fresh
    // process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int32_t i = 0; i < 16; ++i) cars_.push_back(QTask_NewFn(nullptr, Car_GetQTaskType(), nullptr));
    EXPECT_EXIT(QTask_NewFn(nullptr, Car_GetQTaskType(), nullptr), testing::ExitedWithCode(1), "QTaskList is full");
}

// ---- Wheel and door parts ----

TEST_F(CarTest, AWheelOffTheGroundSpinsDownAndOnAnotherVehicleItSpinsByTheThrust) {
    // With nNextWheelPart at 0, the new wheel part takes the car's wheel 0. Undriven and off the
    // ground, a spin of 1 keeps 70%, 0.7 per tick, and the angle moves by -0.7. Deleting the part
    // disables that wheel's spring.
    DefineCar(CarSpec{});
    QTask* car = NewCar({0, 0, 1e6});
    ModelObjCreateRecord record{};
    record.zModelName = "";
    record.mOrientation = record.mRelativeOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    record.ptOwner = car;
    record.nAttachIndex = record.nBone = -1;
    Car_Get(car)->nNextWheelPart = 0;
    QTask* wheel = QTask_NewFn(nullptr, Wheel_GetQTaskType(), &record);
    Wheel* w = Wheel_Get(wheel);
    EXPECT_EQ(w->nIndex, 0);
    w->fSpinRate = 1.0f;
    Wheel_RunHandler(wheel);
    EXPECT_FLOAT_EQ(w->fSpinRate, 0.7f) << "undriven and off the ground";
    EXPECT_FLOAT_EQ(w->fSpinAngle, -0.7f);
    QTask_Delete(wheel);
    EXPECT_EQ(Car_Get(car)->atWheel[0].isEnabled, 0) << "its spring goes with it";

    // A wheel past the car's entries, as on any other vehicle.
    Car_Get(car)->nNextWheelPart = 4;
    wheel = QTask_NewFn(nullptr, Wheel_GetQTaskType(), &record);
    w = Wheel_Get(wheel);
    // Past the car's own wheels, the spin follows the thrust control directly, and braking stops
    // it.
    Car_Get(car)->tVehicle.afControl[0] = 0.25f;
    Wheel_RunHandler(wheel);
    EXPECT_FLOAT_EQ(w->fSpinRate, 0.25f);
    Car_Get(car)->tVehicle.isBrake = 1;
    Wheel_RunHandler(wheel);
    EXPECT_FLOAT_EQ(w->fSpinRate, 0.0f) << "not while braking";
    QTask_Delete(wheel);
}

TEST_F(CarTest, ADoorSwingsToItsMaximumAndEndsExactlyThere) {
    struct Case {
        CarDoorParameters tParameters;
        int32_t nTicks;  // about
    };
    const float kDeg = REAL32_PI / 180.0f;
    // The first door swings about z at 3 degrees a tick to 90 degrees, about 30 ticks. The second
    // swings about x at 1 degree a tick to -118 degrees, about 118 ticks.
    const Case cases[] = {{{CARDOOR_AXIS_Z, 90.0f * kDeg / 30.0f, 90.0f * kDeg}, 30},
                          {{CARDOOR_AXIS_X, 1.0f * kDeg, -118.0f * kDeg}, 118}};
    for (const Case& c : cases) {
        ModelObjCreateRecord record{};
        record.zModelName = "";
        record.mOrientation = record.mRelativeOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        record.nAttachIndex = record.nBone = -1;
        record.pParameters = const_cast<CarDoorParameters*>(&c.tParameters);
        QTask* door = QTask_NewFn(nullptr, CarDoor_GetQTaskType(), &record);
        CarDoor_SetOpen(door, 1);
        int32_t ticks = 0;
        // The exact comparison requires the last step to land on the maximum. The 1000-tick cap
        // turns a door that never lands there into a failed tick count rather than an endless
        // loop.
        while (CarDoor_Get(door)->fAngle != c.tParameters.fMaxAngle && ticks < 1000) {
            CarDoor_RunHandler(door);
            ++ticks;
        }
        EXPECT_NEAR(ticks, c.nTicks, 1);
        CarDoor_RunHandler(door);
        EXPECT_EQ(CarDoor_Get(door)->fAngle, c.tParameters.fMaxAngle) << "never past it";
        CarDoor_SetOpen(door, 0);
        CarDoor_RunHandler(door);
        // After one closing tick, the door is one step back from its maximum.
        EXPECT_NEAR(std::fabs(CarDoor_Get(door)->fAngle), std::fabs(c.tParameters.fMaxAngle) - c.tParameters.fSpeed,
                    1e-5f)
            << "closing goes back from where it is";
        QTask_Delete(door);
    }
}

// Sending the door type the update-tag-items event fills the config with newly allocated defaults:
// the x axis, 1 degree a tick and -118 degrees. It also adds the "CARDOOR - Max angle" tag to the
// owner. The test frees those defaults itself.
TEST_F(CarTest, TheDoorTagDefaultsSwingOneDegreeATickToMinus118) {
    QTask* owner = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    MagicObjConfig config{};
    MagicObjUpdateTagItemsRequest request{owner, &config};
    QTask_QTaskTypeTriggerQTaskEvent(CarDoor_GetQTaskType(), MagicObjConfig_GetUpdateTagItemsQTaskEvent(), &request);
    ASSERT_NE(config.pParameters, nullptr);
    const auto* p = static_cast<const CarDoorParameters*>(config.pParameters);
    EXPECT_EQ(p->eAxis, CARDOOR_AXIS_X);
    EXPECT_FLOAT_EQ(p->fSpeed, REAL32_PI / 180.0f);
    EXPECT_FLOAT_EQ(p->fMaxAngle, -118.0f * REAL32_PI / 180.0f);
    EXPECT_NE(TagItem_Find(owner, "CARDOOR - Max angle"), nullptr);
    Mem_DeAlloc(config.pParameters);
    QTask_Delete(owner);
}

using CarLevelTest = vaq2test::SampleGameFixture;

TEST_F(CarLevelTest, TheSampleCarStandsOnItsSprings) {
    // Task 207 of the sample level is a car with a car type. It has to stay within 40.96 units, a
    // centimetre, of its start height over 90 level runs, with all four wheels on the ground.
    QTask* car = Level_GetQTaskFromLevelQTaskID(207);
    ASSERT_NE(car, nullptr);
    ASSERT_NE(Car_GetCarType(car), nullptr);
    const double z = QObj_Get(car)->vPosition.z;
    for (int32_t i = 0; i < 90; ++i) QTask_TriggerQTaskEventNoContext(Level_GetDynamicQTask(), QTASK_EVENT_RUN);
    EXPECT_NEAR(QObj_Get(car)->vPosition.z, z, 40.96) << "within a centimetre";
    const Car* c = Car_Get(car);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(c->atWheel[i].isOnGround, 1) << i;
    EXPECT_NEAR(c->tVehicle.tPhysicsObj.atCollPoint[0].fShownCompression, 1024.0f, 41.0f) << "half its travel";
}

}  // namespace
