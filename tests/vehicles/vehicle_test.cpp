// Vehicles: the keyframe block, the vehicle block of a physics type, the area
// criterion and the abstract handlers; trains: speed, thrust, direction and
// the spacing of their cars.
#include "vehicles/vehicle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/sample_game_fixture.h"
#include "common/sound_pack.h"
#include "foundation/memory.h"
#include "foundation/qreference.h"
#include "foundation/tasklist.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "levelobjects/areaactivateqtask.h"
#include "models/animtask.h"
#include "physics/physics_fixture.h"
#include "vehicles/train.h"
#include "vehicles/vehicletype.h"
#include "presentation/soundsys.h"
#include "world/qobj.h"
#include "world/spline/splineobj.h"
#include "world/world.h"

namespace {

using vaq2test::PhysicsChainTest;

// Collects every script warning passed to Warn; SetUp clears it, so each test sees only the
// warnings its own definitions raised.
std::vector<std::string> g_warnings;
void Warn(const char* text, void*) { g_warnings.push_back(text); }

// Create handler of the concrete test vehicle type. It sets up the rigid dynamic cube part before
// Vehicle_Create runs. The death test below shows that the base vehicle type's own create handler
// stops the program, so tests need a derived type like this one.
void* TestVehicleCreate(QTask* task, void*) {
    RigidDynCubeObj_Init(nullptr, task, nullptr);
    Vehicle_Create(task);
    return nullptr;
}
// Undoes creation in reverse order: the vehicle part goes first, then the rigid cube delete
// handler runs and its result is returned.
void* TestVehicleDelete(QTask* task) {
    Vehicle_Delete(task);
    return RigidDynCubeObj_DeleteHandler(task);
}
// An empty run handler, so the physics chain never drives these vehicles and each test sets their
// state by hand.
void* TestVehicleRun(QTask*) { return nullptr; }

class VehicleTest : public PhysicsChainTest {
protected:
    // Derives "TestVehicle" from the vehicle type with a Vehicle-sized body and links the three
    // handlers above. The warning callback is set before any definition is read, so definition
    // warnings reach g_warnings.
    void SetUp() override {
        PhysicsChainTest::SetUp();
        g_warnings.clear();
        Script_SetWarningCallback(Warn, nullptr);
        eVehicle_ = QTask_NewQTaskType("TestVehicle", sizeof(Vehicle), Vehicle_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(eVehicle_, QTASK_EVENT_CREATE, TestVehicleCreate);
        QTask_LinkQTaskEventHandlerNoContextFn(eVehicle_, QTASK_EVENT_DELETE, TestVehicleDelete);
        QTask_LinkQTaskEventHandlerNoContextFn(eVehicle_, QTASK_EVENT_RUN, TestVehicleRun);
    }
    // Vehicles are deleted before the base teardown, and the type is removed last, once no task of
    // it is left.
    void TearDown() override {
        for (QTask* t : vehicles_) QTask_Delete(t);
        PhysicsChainTest::TearDown();
        Script_SetWarningCallback(nullptr, nullptr);
        QTask_DeleteQTaskType(eVehicle_);
    }
    // Creates a parentless vehicle, records it for TearDown and then places it; the position is
    // written after the create handlers have run.
    QTask* NewVehicle(Real64x3 at) {
        QTask* t = QTask_NewFn(nullptr, eVehicle_, nullptr);
        vehicles_.push_back(t);
        QObj_Get(t)->vPosition = at;
        return t;
    }
    // The vehicle block of a crate type defined with the vehicle arguments.
    const VehicleTypeBlock* Block(const std::string& vehicleArgs) {
        // The fixed arguments define a physics type named "crate" on the test vehicle type, and
        // the given vehicle arguments follow them. The vehicle block is read back from the type's
        // extension, or is null when no such type was defined.
        Define(std::to_string(eVehicle_) + ", 0, 100, 1, 1, 1, \"Car\", \"\", \"crate\", 0, 10, 0.001, " +
               vehicleArgs);
        const PhysicsObjType* type = PhysicsObjType_FindType("crate");
        return type ? static_cast<const VehicleTypeBlock*>(type->pExtension) : nullptr;
    }

    // Stays undefined until SetUp registers the type.
    QTaskType eVehicle_ = QTASK_TYPE_UNDEFINED;
    std::vector<QTask*> vehicles_;
};

TEST_F(VehicleTest, AKeyframeGivesBackMotionAndControlsAndThePositionOnlyThroughTheOut) {
    // A z of 1e6 makes the position easy to recognise when it comes back through the save's out
    // pointer.
    QTask* car = NewVehicle({1.5, -2.25, 1e6});
    Vehicle* v = Vehicle_Get(car);
    v->tPhysicsObj.tPhysics.vVelocity = {10.0f, -20.0f, 0.5f};
    // The orientation carries an operation count of 7 next to its nine entries; the restore must
    // bring that count back as well.
    ModelObj_Get(car)->mOrientation = Real32x9{0, -1, 0, 1, 0, 0, 0, 0, 1, 7};
    // Each control i is set to 0.1*i and each target to -0.2*i-1, so every slot holds a distinct
    // value that a shifted copy would not match.
    for (int32_t i = 0; i < VEHICLE_CONTROLS; ++i) v->afControl[i] = 0.1f * i, v->afTarget[i] = -0.2f * i - 1;
    // Four guard bytes follow the keyframe block. Filling them with 0xA5 shows whether the save
    // writes past VEHICLE_KEYFRAME_SIZE.
    uint8_t buffer[VEHICLE_KEYFRAME_SIZE + 4];
    std::memset(buffer, 0xA5, sizeof buffer);
    Real64x3 out{};
    AnimKeyframeSave save{buffer, nullptr, &out, nullptr, nullptr};
    Vehicle_SaveKeyframeHandler(car, &save);
    EXPECT_EQ(buffer[VEHICLE_KEYFRAME_SIZE], 0xA5) << "the block is 108 bytes";
    // The position is not stored in the block; it is only handed out through the out pointer.
    EXPECT_EQ(out.z, 1e6);

    // A copy of the whole vehicle taken before the state is cleared, for comparison after the
    // restore.
    const Vehicle before = *v;
    const Real32x9 orientation = ModelObj_Get(car)->mOrientation;
    // Velocity, orientation, controls, targets and position are all overwritten, so only the
    // restore can bring the saved values back.
    v->tPhysicsObj.tPhysics.vVelocity = {0, 0, 0};
    ModelObj_Get(car)->mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (int32_t i = 0; i < VEHICLE_CONTROLS; ++i) v->afControl[i] = v->afTarget[i] = 9;
    QObj_Get(car)->vPosition = {5, 5, 5};
    AnimKeyframeRestore restore{buffer, 3};
    Vehicle_RestoreKeyframeHandler(car, &restore);

    EXPECT_EQ(std::memcmp(&v->tPhysicsObj.tPhysics.vVelocity, &before.tPhysicsObj.tPhysics.vVelocity,
                          sizeof(Real32x3)),
              0);
    EXPECT_EQ(std::memcmp(&ModelObj_Get(car)->mOrientation, &orientation, sizeof orientation), 0);
    // The reset orientation had a count of 0, so 7 proves the count is part of the keyframe.
    EXPECT_EQ(ModelObj_Get(car)->mOrientation.nOperations, 7);
    EXPECT_EQ(std::memcmp(v->afControl, before.afControl, sizeof v->afControl), 0);
    EXPECT_EQ(std::memcmp(v->afTarget, before.afTarget, sizeof v->afTarget), 0);
    // The position written just before the restore stays at 5, so the restore does not move the
    // vehicle.
    EXPECT_EQ(QObj_Get(car)->vPosition.x, 5.0) << "the replay places the vehicle";
}

// Counts how many times the registration event reaches a part inside the vehicle's container.
int32_t g_partRegistrations = 0;
void* CountRegistration(QTask*, void*) {
    ++g_partRegistrations;
    return nullptr;
}

// A part placed in the vehicle's container hears the vehicle's registration once. A second
// registration request for a vehicle that is already registered does not reach the part again.
TEST_F(VehicleTest, RegisteringARegisteredVehicleLeavesItsPartsAlone) {
    QTask* car = NewVehicle({0, 0, 0});
    const QTaskType partType = QTask_NewQTaskType("TestVehiclePart", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(partType, DynCubeObj_GetRegisterQTaskEvent(), CountRegistration);
    QTask* container = ModelObj_Get(car)->ptContainer;
    ASSERT_NE(container, nullptr);
    QTask_NewFn(container, partType, nullptr);
    // Reset after the part is created, so only registration events are counted.
    g_partRegistrations = 0;
    DynCubeObjRegisterRequest request{0, world_, DYNCUBEOBJ_REGISTRATION_CLASS};
    QTask_TriggerQTaskEvent(car, DynCubeObj_GetRegisterQTaskEvent(), &request);
    EXPECT_TRUE(DynCubeObj_IsRegistered(car));
    EXPECT_EQ(g_partRegistrations, 1);
    QTask_TriggerQTaskEvent(car, DynCubeObj_GetRegisterQTaskEvent(), &request);
    EXPECT_EQ(g_partRegistrations, 1);
    DynCubeObjRemoveRequest remove{world_};
    // The remove event unregisters the vehicle. The attached objects are then deleted before the
    // part type goes away.
    QTask_TriggerQTaskEvent(car, DynCubeObj_GetRemoveQTaskEvent(), &remove);
    EXPECT_FALSE(DynCubeObj_IsRegistered(car));
    Vehicle_DeleteAttachObjects(car);
    QTask_DeleteQTaskType(partType);
}

TEST_F(VehicleTest, TheVehicleBlockReadsTenValuesWingsALengthAndTwoHalfAngles) {
    // 0 wings: 14 arguments; a fifteenth is not read.
    const VehicleTypeBlock* b = Block("1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 2.5, 90, 180, 77");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->afValue[0], 1.0f);
    EXPECT_EQ(b->afValue[9], 10.0f);
    EXPECT_EQ(b->nWings, 0);
    EXPECT_EQ(b->fLength, 2.5f * 4096.0f);
    EXPECT_FLOAT_EQ(b->fHalfAngle1, REAL32_PI_QUARTER);
    EXPECT_FLOAT_EQ(b->fHalfAngle2, REAL32_PI_HALF);
    EXPECT_TRUE(g_warnings.empty());
}

TEST_F(VehicleTest, WingsAreReadInMetresAndANinthIsConsumedWithAWarning) {
    // Each wing takes seven numbers: a coefficient (i+1), a position in metres (1, 2, 0.5) and a
    // normal (0, 0, 2).
    std::string wings;
    for (int i = 0; i < 9; ++i) wings += std::to_string(i + 1) + ", 1, 2, 0.5, 0, 0, 2, ";
    // Nine wings are declared. Only the limit is kept, but all nine wings' arguments are consumed,
    // so the 3 after them is still read as the length.
    const VehicleTypeBlock* b = Block("0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, " + wings + "3, 20, 40");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->nWings, VEHICLE_MAX_WINGS);
    EXPECT_EQ(b->atWing[7].fCoefficient, 8.0f);
    // Wing positions are scaled like the length: 1 m gives 4096 and 0.5 m gives 2048.
    EXPECT_EQ(b->atWing[0].vPosition.x, 4096.0f);
    EXPECT_EQ(b->atWing[0].vPosition.z, 2048.0f);
    // The normal (0, 0, 2) is normalised to (0, 0, 1).
    EXPECT_EQ(b->atWing[0].vNormal.z, 1.0f) << "the normal is made a unit";
    EXPECT_EQ(b->fLength, 3.0f * 4096.0f) << "the ninth wing's arguments are passed over";
    ASSERT_EQ(g_warnings.size(), 1u);
    EXPECT_NE(g_warnings[0].find("9 wings"), std::string::npos);
}

TEST_F(VehicleTest, TheCriterionCountsListedVehiclesInsideTheArea) {
    // The list is shared by the game rather than owned by the test, so every task registered here
    // is removed before the test ends.
    QTaskList* list = Vehicle_GetQTaskList();
    ASSERT_NE(list, nullptr);
    QTask* area = QTask_NewFn(nullptr, AreaActivateQTask_GetQTaskType(), nullptr);
    AreaActivate* a = reinterpret_cast<AreaActivate*>(area);
    a->vPosition = {0, 0, 0};
    a->tOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    // An axis-aligned box at the origin reaching 4096 units each way. (100, 0, 0) and (0, -4000,
    // 10) lie inside it, and x = 5000 lies outside.
    a->vHalfExtents = {4096, 4096, 4096};
    QTask* in1 = NewVehicle({100, 0, 0});
    QTask* in2 = NewVehicle({0, -4000, 10});
    QTask* out = NewVehicle({5000, 0, 0});
    // This vehicle sits at the box centre but is never registered, so it is not counted; only
    // listed vehicles are.
    QTask* unlisted = NewVehicle({0, 0, 0});
    for (QTask* t : {in1, in2, out}) QTaskList_Register(list, t);
    // The count starts at 0 and the callback adds to it.
    AreaCriteriaCount count{area, 0, 0};
    Vehicle_AeraActivateCB(&count);
    EXPECT_EQ(count.nCount, 2);
    for (QTask* t : {in1, in2, out}) QTaskList_Remove(list, t);
    (void)unlisted;
    QTask_Delete(area);
}

using VehicleDeathTest = VehicleTest;

TEST_F(VehicleDeathTest, TheAbstractHandlersStopTheProgram) {
    // The threadsafe style runs the death check in a freshly started child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Creating the base vehicle type directly stops the program with exit code 1 and the quoted
    // message.
    EXPECT_EXIT(QTask_NewFn(nullptr, Vehicle_GetQTaskType(), nullptr), testing::ExitedWithCode(1),
                "Vehicle create handler must be overloaded");
}

TEST_F(VehicleDeathTest, TheGamesVehicleListTakesSixteenAndTheSeventeenthStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTaskList* list = Vehicle_GetQTaskList();
    ASSERT_NE(list, nullptr);
    std::vector<QTask*> listed;
    // Sixteen vehicles fill the shared list. The seventeenth registration exits with code 1, and
    // the sixteen are removed afterwards.
    for (int32_t i = 0; i < 16; ++i) {
        listed.push_back(NewVehicle({0, 0, 0}));
        QTaskList_Register(list, listed.back());
    }
    EXPECT_EQ(QTaskList_GetCount(list), 16u);
    QTask* extra = NewVehicle({0, 0, 0});
    EXPECT_EXIT(QTaskList_Register(list, extra), testing::ExitedWithCode(1), "QTaskList is full");
    for (QTask* t : listed) QTaskList_Remove(list, t);
}

// ---- Trains ----

class TrainTest : public PhysicsChainTest {
protected:
    void TearDown() override {
        // Only parentless trains are tracked. Cars made under a parent are not added to trains_.
        for (QTask* t : trains_) QTask_Delete(t);
        PhysicsChainTest::TearDown();
    }
    QTask* NewTrain(QTask* parent = nullptr) {
        QTask* t = QTask_NewFn(parent, Train_GetQTaskType(), nullptr);
        if (!parent) trains_.push_back(t);
        return t;
    }
    // One replay step with the thrust channel; channel 1 as the replay left it.
    static void Step(QTask* train, float thrust, int32_t tick = 1) {
        // Every channel starts at 0, and channel 1 stays 0, which the reset test shows does not
        // trigger a reset. Only channel 0 carries the thrust.
        float channels[ANIMTASK_CHANNELS] = {};
        channels[0] = thrust;
        AnimDataUpdate update{tick, channels};
        Train_UpdateAnimDataHandler(train, &update);
    }
    std::vector<QTask*> trains_;
};

// 108 km/h is 30 m/s. At thrust 1 the speed is 4096 units, one metre, per tick. The distance moves
// by that amount, falling instead of rising when the train is flipped, while the x velocity stays
// +4096.
TEST_F(TrainTest, ThrustOneAt108KmhIsOneMetreATickAndFlippedTheDistanceFalls) {
    for (const bool flip : {false, true}) {
        QTask* t = NewTrain();
        Train* train = Train_Get(t);
        train->fMaxSpeed = 108.0f;
        train->fAcceleration = 1.0f;
        train->fDistance = 100000.0f;
        train->isFlip = flip ? 1 : 0;
        Step(t, 1.0f);
        EXPECT_FLOAT_EQ(train->fSpeed, 4096.0f);
        EXPECT_FLOAT_EQ(train->tVehicle.tPhysicsObj.tPhysics.vVelocity.x, 4096.0f);
        EXPECT_FLOAT_EQ(train->fDistance, flip ? 100000.0f - 4096.0f : 100000.0f + 4096.0f);
    }
}

TEST_F(TrainTest, TheThrustEasesTowardTheIdealThrust) {
    // Every case fits thrust += acceleration * (ideal - thrust). With 0.5, ideal 0.8 and thrust 0
    // that gives 0.4; with 0.05 and ideal 1 it gives 0.05.
    struct Case {
        float fAcceleration;
        float fChannel;
        float fIdealBefore;
        float fIdeal;
        float fThrust;
    };
    const Case cases[] = {
        {1.0f, 0.6f, 0.0f, 0.6f, 0.6f},    // reached in one tick
        {0.0f, 0.6f, 0.0f, 0.6f, 0.0f},    // never moves
        {0.5f, -1.0f, 0.8f, 0.8f, 0.4f},   // -1 keeps the ideal thrust
        {0.05f, 1.0f, 0.0f, 1.0f, 0.05f},  // the default share
    };
    for (const Case& c : cases) {
        QTask* t = NewTrain();
        Train* train = Train_Get(t);
        train->fAcceleration = c.fAcceleration;
        train->tVehicle.afTarget[0] = c.fIdealBefore;
        Step(t, c.fChannel);
        EXPECT_FLOAT_EQ(train->tVehicle.afTarget[0], c.fIdeal) << c.fAcceleration;
        EXPECT_FLOAT_EQ(train->tVehicle.afControl[0], c.fThrust) << c.fAcceleration;
    }
}

TEST_F(TrainTest, AResetGoesBackToTheStartDistanceAndThrust) {
    QTask* t = NewTrain();
    Train* train = Train_Get(t);
    train->fStartDistance = 500.0f;
    train->fStartThrust = 0.5f;
    train->fMaxSpeed = 108.0f;
    train->fDistance = 9000.0f;
    // A positive channel 1 asks for a reset at tick 0. The handler writes -2 back into that
    // channel.
    float channels[ANIMTASK_CHANNELS] = {};
    channels[1] = 3.0f;
    AnimDataUpdate update{0, channels};
    Train_UpdateAnimDataHandler(t, &update);
    EXPECT_EQ(channels[1], -2.0f);
    EXPECT_EQ(train->fDistance, 500.0f);
    // The speed becomes start thrust times the top speed: 0.5 * 4096 = 2048. Both control and
    // target take the start thrust.
    EXPECT_FLOAT_EQ(train->fSpeed, 2048.0f);
    EXPECT_EQ(train->tVehicle.afControl[0], 0.5f);
    EXPECT_EQ(train->tVehicle.afTarget[0], 0.5f);
}

TEST_F(TrainTest, CarriagesAreCountedAndSpacedByTheirLengths) {
    QTask* loco = NewTrain();
    QTask* first = NewTrain(loco);
    QTask* second = NewTrain(loco);
    // Both children count as carriages of the locomotive. Deleting one later drops the count to 1.
    EXPECT_EQ(Train_GetNumCarriges(loco), 2);
    Train_Get(loco)->fCarLength = 12 * 4096.0f;
    Train_Get(first)->fCarLength = 8 * 4096.0f;
    Train_Get(second)->fCarLength = 10 * 4096.0f;
    Real64x3 points[TRAIN_MAX_POINTS];
    float lengths[TRAIN_MAX_CARRIAGES + 1];
    // Without a track no points are produced, yet the lengths are filled in. Each length is the
    // negative car length in units: 12 m gives -49152, 8 m gives -32768 and 10 m gives -40960.
    EXPECT_EQ(Train_GetPositions(loco, points, lengths), 0) << "no track, no points";
    EXPECT_EQ(lengths[0], -49152.0f);
    EXPECT_EQ(lengths[1], -32768.0f);
    EXPECT_EQ(lengths[2], -40960.0f);
    // Without points the cars stay where they are.
    QObj_Get(loco)->vPosition = {1, 2, 3};
    Train_Move(loco);
    EXPECT_EQ(QObj_Get(loco)->vPosition.y, 2.0);
    QTask_Delete(second);
    EXPECT_EQ(Train_GetNumCarriges(loco), 1);
}

TEST_F(TrainTest, ACarBetweenTwoPointsFacesTheFrontPointWithItsDisplacement) {
    QTask* t = NewTrain();
    Train* train = Train_Get(t);
    // With interpolation 0.5 the car sits halfway between the two points, at y = 4096. It is then
    // shifted 1 m (4096 units) along its body x axis.
    train->fDisplacementX = 1.0f;
    train->fInterpolation = 0.5f;
    // Point 0 is the front point at y = 8192 and point 1 is the origin, so the car's forward body
    // y axis maps onto world y.
    const Real64x3 points[2] = {{0, 8192, 0}, {0, 0, 0}};
    Train_MoveCarriage(t, points, 0);
    const Real32x9& m = ModelObj_Get(t)->mOrientation;
    EXPECT_FLOAT_EQ(m.m11, 1.0f) << "body y points to the front";
    EXPECT_FLOAT_EQ(m.m00, 1.0f) << "body x is the side";
    EXPECT_FLOAT_EQ(m.m22, 1.0f);
    EXPECT_DOUBLE_EQ(QObj_Get(t)->vPosition.x, 4096.0);
    EXPECT_DOUBLE_EQ(QObj_Get(t)->vPosition.y, 4096.0);
    // The car started at the origin, so its last movement equals its new y of 4096.
    EXPECT_FLOAT_EQ(train->tVehicle.tPhysicsObj.vLastMovement.y, 4096.0f);
}

TEST_F(TrainTest, TheCameraTargetIsNamedTrainAndTurnedAQuarter) {
    QTask* t = NewTrain();
    // The handler overwrites the caller's name buffer with "Train".
    char name[32] = "x";
    CameraTargetInfo info{};
    info.zName = name;
    Train_GetCameraTargetInfoHandler(t, &info);
    EXPECT_STREQ(name, "Train");
    // An m01 of 1 is the quarter turn the name refers to, and a train that is not moving reports
    // zero velocity.
    EXPECT_NEAR(info.mOrientation.m01, 1.0f, 1e-6f);
    EXPECT_EQ(info.vVelocity.x, 0.0f);
}

TEST_F(TrainTest, FourTrackPointsSpacedByTheCarsPlaceEachCarBetweenItsTwo) {
    constexpr int32_t kTrack = 31;
    // The fixture world is made active for the track, and it is cleared again at the end of the
    // test.
    World_ptActiveWorld = world_;
    QTask* track = QTask_NewFn(nullptr, SplineObj_GetQTaskType(), nullptr);
    // The track is registered under level id 31, which the locomotive names through nTrack.
    Level_DefineQTaskID(kTrack, track);
    // A linear spline through x = 0, 200000 and 400000, with each waypoint's internal data
    // refreshed through the update event.
    SplineObj_Get(track)->isLinear = 1;
    for (double x : {0.0, 200000.0, 400000.0}) {
        QTask* w = QTask_NewFn(track, SplineObjWaypoint_GetQTaskType(), nullptr);
        SplineObjWaypoint_Get(w)->vPosition = {x, 0, 0};
        SplineObjWaypoint_Get(w)->mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        int32_t isLoad = 0;
        QTask_TriggerQTaskEvent(w, ParameterList_GetUpdateInternalDataQTaskEvent(), &isLoad);
    }
    QTask* loco = NewTrain();
    QTask* cars[2] = {NewTrain(loco), NewTrain(loco)};
    Train_Get(loco)->nTrack = kTrack;
    Train_Get(loco)->fDistance = 300000.0f;
    Train_Get(loco)->fCarLength = 12 * 4096.0f;
    Train_Get(cars[0])->fCarLength = 8 * 4096.0f;
    Train_Get(cars[1])->fCarLength = 10 * 4096.0f;
    Real64x3 points[TRAIN_MAX_POINTS];
    for (Real64x3& p : points) p = {-1, -1, -1};
    float lengths[TRAIN_MAX_CARRIAGES + 1];
    ASSERT_EQ(Train_GetPositions(loco, points, lengths), 1);
    // Starting at distance 300000, the points step back by each car length: 250848, 218080 and
    // 177120. Three cars give four points, and the fifth keeps its -1 marker.
    const double xs[4] = {300000.0, 300000.0 - 49152, 300000.0 - 49152 - 32768, 300000.0 - 49152 - 32768 - 40960};
    for (int32_t i = 0; i < 4; ++i) EXPECT_NEAR(points[i].x, xs[i], 1.0) << i;
    EXPECT_EQ(points[4].x, -1.0) << "no fifth point";

    Train_Move(loco);
    // The locomotive and each car are placed at the front point of their pair.
    EXPECT_NEAR(QObj_Get(loco)->vPosition.x, xs[0], 1.0);
    EXPECT_NEAR(QObj_Get(cars[0])->vPosition.x, xs[1], 1.0);
    EXPECT_NEAR(QObj_Get(cars[1])->vPosition.x, xs[2], 1.0);
    EXPECT_NEAR(ModelObj_Get(cars[1])->mOrientation.m01, 1.0f, 1e-5f) << "the forward axis points along +x";
    QTask_Delete(track);
    World_ptActiveWorld = nullptr;
}

TEST_F(TrainTest, ThePlaySoundExpressionStartsLoopOneWithCarriagesAndLoopTwoWithout) {
    // Eight outputs are attached, and a pack holding the rumble wave is written and loaded once
    // for all cases.
    SoundSys_AttachOutput(8);
    vaq2test::WriteSoundPack(dir_.file("sounds/train.res"), "LOCAL:sounds",
                             {{"LOCAL:sounds/rumble.WAV", vaq2test::WaveBytes(10)}});
    SoundSys_LoadSoundResource("LOCAL:sounds/train.res");
    struct Case {
        // Each case defines only one of the two loops. The locomotive with a carriage plays
        // train_loop_1 and one without plays train_loop_2, so the other pairing stays silent.
        const char* zDefined;  // the one loop the definitions hold
        bool hasCarriage;
        bool isPlaying;
    };
    const Case cases[] = {{"train_loop_1", true, true},
                          {"train_loop_1", false, false},
                          {"train_loop_2", false, true},
                          {"train_loop_2", true, false}};
    int32_t file = 0;
    for (const Case& c : cases) {
        QTask* defs = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        const std::string path = "defs/sounds" + std::to_string(file++) + ".qsc";
        vaq2test::WriteFile(dir_.file(path), std::string("DefineSound(\"") + c.zDefined +
                                                 "\", \"rumble\", 0.0, 0.0, 0.0, 1.0, 1.0, 10.0, -1, -1, -1, -1.0, "
                                                 "TRUE);\r\n");
        SoundSys_NewSoundDefQTask(defs, ("LOCAL:" + path).c_str());
        QTask* loco = NewTrain();
        if (c.hasCarriage) NewTrain(loco);
        Train* t = Train_Get(loco);
        // The expression source is a two-byte buffer from Mem_Alloc holding "1" and its
        // terminator. It is rewritten in place to "0" and compiled again.
        t->tPlaySound.zSource = static_cast<char*>(Mem_Alloc(2));
        std::memcpy(t->tPlaySound.zSource, "1", 2);
        Level_CompileLevelExpression(&t->tPlaySound, loco);
        Train_RunHandler(loco);
        EXPECT_EQ(QReference_GetQTask(t->ptSound) != nullptr, c.isPlaying) << c.zDefined << " " << c.hasCarriage;
        std::memcpy(t->tPlaySound.zSource, "0", 2);
        Level_CompileLevelExpression(&t->tPlaySound, loco);
        // The last-run tick is reset before the handler runs a second time.
        t->nLastRunTick = -1;
        Train_RunHandler(loco);
        EXPECT_EQ(QReference_GetQTask(t->ptSound), nullptr) << "0 stops it";
        // The locomotive is deleted here and dropped from trains_, so TearDown does not delete it
        // a second time.
        QTask_Delete(loco);
        trains_.pop_back();
        QTask_Delete(defs);
    }
    SoundSys_DetachOutput();
}

using TrainLevelTest = vaq2test::SampleGameFixture;

TEST_F(TrainLevelTest, TheSampleTrainMovesAlongItsTrackEveryTick) {
    // Level id 205 in the sample game is a train with exactly one carriage.
    QTask* loco = Level_GetQTaskFromLevelQTaskID(205);
    ASSERT_NE(loco, nullptr);
    ASSERT_EQ(Train_GetNumCarriges(loco), 1);
    QTask* carriage = QTask_GetFirstChildOfType(loco, Train_GetQTaskType());
    ASSERT_NE(carriage, nullptr);
    const Real64x3 before = QObj_Get(loco)->vPosition;
    const float distance = Train_Get(loco)->fDistance;
    // Ninety run events go to the level's dynamic task. The train must then have a greater
    // distance, have moved more than one metre (4096 units) and have its thrust above 0.4.
    for (int32_t i = 0; i < 90; ++i) QTask_TriggerQTaskEventNoContext(Level_GetDynamicQTask(), QTASK_EVENT_RUN);
    const Real64x3 after = QObj_Get(loco)->vPosition;
    EXPECT_GT(Train_Get(loco)->fDistance, distance);
    EXPECT_GT(Real64x3_Distance(&before, &after), 4096.0);
    EXPECT_GT(Train_Get(loco)->tVehicle.afControl[0], 0.4f);
    // The carriage stays one car length behind.
    const Real64x3 c = QObj_Get(carriage)->vPosition;
    // A tolerance of 64 units allows for the distance between the two cars being measured in a
    // straight line.
    EXPECT_NEAR(Real64x3_Distance(&c, &after), Train_Get(loco)->fCarLength, 64.0);
}

}  // namespace
