// Helicopters: replay, flight step, wheels, destruction and type block;
// rotors; the sliding door and the wheels' parameter blocks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ai/aidetection.h"
#include "foundation/memory.h"
#include "game/flow.h"
#include "game/game.h"
#include "level/levelexpression.h"
#include "humans/human.h"
#include "models/magicobj.h"
#include "models/magicobjconfig.h"
#include "models/modelobj.h"
#include "physics/physics_fixture.h"
#include "foundation/qreference.h"
#include "models/animtask.h"
#include "vehicles/heli.h"
#include "vehicles/helidoor.h"
#include "vehicles/helitype.h"
#include "vehicles/missile.h"
#include "vehicles/rocketpod.h"
#include "vehicles/rotor.h"
#include "world/qobj.h"
#include "vehicles/heliwheel.h"
#include "script/script.h"

namespace {

std::vector<std::string> g_scriptWarnings;

using HeliPartTest = vaq2test::PartChainTest;

// The door moves 81.92 units a run toward fDistance while open and back toward 0 while shut,
// stopping exactly on the end value. 2.65 × 4096 = 10854.4, and 10854.4 / 81.92 = 132.5, so
// opening takes 133 runs, the last one a half step.
TEST_F(HeliPartTest, ADoorOpensInWholeStepsAndStopsExactlyAtItsDistance) {
    const HeliDoorParameters p = Configured<HeliDoorParameters>(HeliDoor_GetQTaskType());
    EXPECT_EQ(p.eAxis, HELIDOOR_AXIS_X);
    EXPECT_FLOAT_EQ(p.fSpeed, 81.92f);
    EXPECT_FLOAT_EQ(p.fDistance, 2.65f * 4096.0f);
    // The door gets this block's address, and the later change to block.fDistance takes effect, so
    // the runs read the block itself. It lives until the door is deleted at the end of the test.
    HeliDoorParameters block = p;
    QTask* door = NewPart(HeliDoor_GetQTaskType(), &block);
    HeliDoor* d = HeliDoor_Get(door);
    // 256 does not fit the 8-bit open flag and leaves it 0, so the run keeps the door shut.
    HeliDoor_SetOpen(door, 256);
    QTask_TriggerQTaskEventNoContext(door, QTASK_EVENT_RUN);
    EXPECT_EQ(d->isOpen, 0) << "kept in 8 bits";
    EXPECT_EQ(d->fOffset, 0.0f);
    HeliDoor_SetOpen(door, 1);
    int32_t ticks = 0;
    // Exact float comparison can end this loop because the last step lands on the distance. The
    // 1000 cap only stops a door that never arrives.
    while (d->fOffset != block.fDistance && ticks < 1000) {
        QTask_TriggerQTaskEventNoContext(door, QTASK_EVENT_RUN);
        ++ticks;
    }
    EXPECT_EQ(ticks, 133);
    HeliDoor_SetOpen(door, 0);
    // Closing covers the same 10854.4 units, so 133 runs bring the door back to 0.
    for (int32_t i = 0; i < 133; ++i) QTask_TriggerQTaskEventNoContext(door, QTASK_EVENT_RUN);
    EXPECT_EQ(d->fOffset, 0.0f);
    // A negative distance opens the other way and closes back up to 0.
    block.fDistance = -1000.0f;
    // 1000 / 81.92 ≈ 12.2, so 13 runs reach -1000, and the other runs check that the door stays
    // there instead of overshooting. The same holds on the way back.
    HeliDoor_SetOpen(door, 1);
    for (int32_t i = 0; i < 20; ++i) QTask_TriggerQTaskEventNoContext(door, QTASK_EVENT_RUN);
    EXPECT_EQ(d->fOffset, -1000.0f);
    HeliDoor_SetOpen(door, 0);
    for (int32_t i = 0; i < 20; ++i) QTask_TriggerQTaskEventNoContext(door, QTASK_EVENT_RUN);
    EXPECT_EQ(d->fOffset, 0.0f);
    QTask_Delete(door);
}

// The wheel block from the type's tag items must match one defined by a script line naming the
// task type. 0.3 × 4096 = 1228.8 and 0.15 × 4096 = 614.4.
TEST_F(HeliPartTest, DefinitionsAndTagItemsGiveTheSameBlocks) {
    const HeliWheelParameters w = Configured<HeliWheelParameters>(HeliWheel_GetQTaskType());
    EXPECT_FLOAT_EQ(w.fWheelRadius, 1228.8f);
    EXPECT_FLOAT_EQ(w.fSpringRadius, 614.4f);
    const auto* defined = static_cast<const HeliWheelParameters*>(Defined("skid", "TASKTYPE_HELIWHEEL, 0.15, 0.3"));
    ASSERT_NE(defined, nullptr);
    // Script numbers may end a last bit apart from the tag items' reals.
    EXPECT_NEAR(defined->fWheelRadius, w.fWheelRadius, 0.01f);
    EXPECT_NEAR(defined->fSpringRadius, w.fSpringRadius, 0.01f);

    // The slider line gives axis Z, unlike the configured X, so only its speed and distance are
    // compared. 0.6 × 4096 / 30 = 81.92 and 2.65 × 4096 = 10854.4.
    const HeliDoorParameters d = Configured<HeliDoorParameters>(HeliDoor_GetQTaskType());
    const auto* door =
        static_cast<const HeliDoorParameters*>(Defined("slider", "TASKTYPE_HELIDOOR, HELIDOOR_AXIS_Z, 0.6, 2.65"));
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->eAxis, HELIDOOR_AXIS_Z);
    EXPECT_NEAR(door->fSpeed, d.fSpeed, 0.01f);
    EXPECT_NEAR(door->fDistance, d.fDistance, 0.01f);
}

// ---- Helicopters and rotors ----

class HeliTest : public HeliPartTest {
protected:
    // Each helicopter test starts with the fixture world active, crate models for hull and rotor
    // in one package, a helicopter type with no explosion points, and a rotor type. The 1000 in
    // the helicopter line matches the 1000 that the lift and wheel weights below are scaled by.
    void SetUp() override {
        HeliPartTest::SetUp();
        World_ptActiveWorld = world_;
        Model("heli", vaq2test::CrateModel());
        Model("rotor", vaq2test::CrateModel());
        ASSERT_NE(Package("helis", vaq2test::PackageOf({"heli", "rotor"})), nullptr);
        // Reals: pitch, roll and yaw factors 1, smoothing 0, thrust steps 0.01 and
        // 0.02; no wings; no integers; the given explosion points.
        DefineHeli(0);
        Define(std::to_string(Rotor_GetQTaskType()) +
               ", 0, 10, 1, 1, 1, \"Rotor\", \"\", \"rotor\", 0, 10, 0.001, 1, 0, 4, 20, 0.5, \"main\"");
    }
    // Parts go first, then helicopters through their references. A helicopter that deleted itself
    // leaves its reference resolving to null, so only live ones are deleted, and every reference
    // is freed either way.
    void TearDown() override {
        for (QTask* t : parts_) QTask_Delete(t);
        for (QReference* r : helis_) {
            if (QTask* t = QReference_GetQTask(r)) QTask_Delete(t);
            QTask_DeleteQTaskRef(r);
        }
        World_ptActiveWorld = nullptr;
        HeliPartTest::TearDown();
    }
    // Builds the type line with an explosion point list: the count, then that many indices cycling
    // 0 to 3. So 12 points give 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, and index 9 is 1.
    static void DefineHeli(int32_t points, const char* model = "heli") {
        std::string list = std::to_string(points);
        for (int32_t i = 0; i < points; ++i) list += ", " + std::to_string(i % 4);
        Define(std::to_string(Heli_GetQTaskType()) +
               ", 0, 1000, 2, 4, 2, \"Heli\", \"\", \"" + std::string(model) + "\", 0, 10, 0.001, "
               "100, 1, 0, 1, 0, 1, 0, 0, 0.01, 0.02, 0, 0, 0, 0, 0, " + list);
    }
    // Creates a helicopter with no container or parameters and keeps a reference, so TearDown and
    // Alive can tell whether it still exists. The internal-data update runs only after the model
    // name and placed position are written, so it sees both.
    QTask* NewHeli(Real64x3 at = {0, 0, 0}) {
        QTask* h = QTask_NewFn(nullptr, Heli_GetQTaskType(), nullptr);
        helis_.push_back(QTask_NewQTaskRef(h));
        std::snprintf(Heli_Get(h)->tVehicle.tPhysicsObj.zModel, HELI_MODEL_SIZE, "heli");
        Heli_Get(h)->tVehicle.tPhysicsObj.vPlacedPosition = at;
        Heli_UpdateInternalDataHandler(h, nullptr);
        return h;
    }
    // True while one of the kept references still resolves to this task; once the helicopter
    // deletes itself, none does.
    bool Alive(QTask* heli) const {
        for (QReference* r : helis_)
            if (QReference_GetQTask(r) == heli) return true;
        return false;
    }
    // A part of the type under the helicopter's container at the world point.
    QTask* AddPart(QTask* heli, QTaskType type, void* parameters, Real64x3 at, const char* model = "") {
        ModelObjCreateRecord record{};
        record.zModelName = model;
        record.mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        record.pParameters = parameters;
        record.ptOwner = heli;
        record.nAttachIndex = record.nBone = -1;
        QTask* part = QTask_NewFn(ModelObj_Get(heli)->ptContainer, type, &record);
        // The world position is written after creation, so it holds wherever the create record
        // would have put the part.
        QObj_Get(part)->vPosition = at;
        return part;
    }
    // Feeds one replay tick to the helicopter; the handler may write the channel array back, as
    // tick 0 does.
    static void Replay(QTask* heli, int32_t tick, float* channels) {
        AnimDataUpdate update{tick, channels};
        Heli_UpdateAnimDataHandler(heli, &update);
    }
    std::vector<QTask*> parts_;
    std::vector<QReference*> helis_;
};

// Replay tick 0 returns the helicopter to its start state. It sets the channels to {0, 0, 0, -1,
// -2}, the placed position instead of the moved one, the start orientation and start velocity, and
// both thrust values from fOriginalThrust.
TEST_F(HeliTest, AReplayTickZeroResetsThePoseChannelsAndVelocity) {
    QTask* h = NewHeli({4096, 0, 0});
    PhysicsObj& p = Heli_Get(h)->tVehicle.tPhysicsObj;
    // A quarter turn that the test expects to give m10 = 1, carrying body y onto world -x. The
    // body-frame start velocity (0, 100, 0) therefore comes out as about (-100, 0, 0).
    Real32x9_CreateGamma(&p.mStartOrientation, REAL32_PI_HALF);
    p.vStartVelocity = {0, 100, 0};
    Heli_Get(h)->tVehicle.fOriginalThrust = 0.9f;
    QObj_Get(h)->vPosition = {0, 8192, 0};
    float c[HELI_CHANNELS] = {5, 6, 7, 0.5f, 3};
    Replay(h, 0, c);
    const float reset[HELI_CHANNELS] = {0, 0, 0, -1, -2};
    for (int32_t i = 0; i < HELI_CHANNELS; ++i) EXPECT_EQ(c[i], reset[i]) << i;
    EXPECT_EQ(QObj_Get(h)->vPosition.x, 4096.0);
    EXPECT_EQ(QObj_Get(h)->vPosition.y, 0.0);
    EXPECT_NEAR(ModelObj_Get(h)->mOrientation.m10, 1.0f, 1e-6f);
    EXPECT_NEAR(p.tPhysics.vVelocity.x, -100.0f, 1e-3f) << "the body-frame speed turned into the world";
    EXPECT_EQ(Heli_Get(h)->tVehicle.afControl[HELI_THRUST], 0.9f);
    EXPECT_EQ(Heli_Get(h)->tVehicle.afTarget[HELI_THRUST], 0.9f);
    // A thrust channel of -1 leaves the ideal thrust.
    float keep[HELI_CHANNELS] = {0, 0, 0, -1, -2};
    Replay(h, 1, keep);
    EXPECT_EQ(Heli_Get(h)->tVehicle.afTarget[HELI_THRUST], 0.9f);
}

// From 0.5 the control rises 0.02 a move below 0.8 and 0.01 from 0.8 on, matching the type line's
// thrust steps. 15 steps reach 0.8 and 20 more reach 1.0, 35 in all, under the limit of 40.
TEST_F(HeliTest, ThrustClimbsByTheLowStepUntilPointEightThenEndsExactly) {
    QTask* h = NewHeli({0, 0, 100 * 4096.0});
    Vehicle& v = Heli_Get(h)->tVehicle;
    v.afControl[HELI_THRUST] = 0.5f;
    v.afTarget[HELI_THRUST] = 1.0f;
    int32_t steps = 0;
    while (v.afControl[HELI_THRUST] != 1.0f && steps < 100) {
        const float before = v.afControl[HELI_THRUST];
        Heli_Move(h);
        const float step = v.afControl[HELI_THRUST] - before;
        const float expected = before < 0.8f ? 0.02f : 0.01f;
        // Float sums can miss 1.0 slightly, so the final step may be shorter and must land exactly
        // on the target.
        if (v.afControl[HELI_THRUST] == 1.0f)
            EXPECT_LE(step, expected + 1e-6f) << "the last step stops on the ideal thrust";
        else
            EXPECT_NEAR(step, expected, 1e-5f) << before;
        ++steps;
    }
    EXPECT_EQ(v.afControl[HELI_THRUST], 1.0f);
    EXPECT_LT(steps, 40);
}

// With one contact and zero speed, full pitch, roll and yaw targets must neither queue a force nor
// change the orientation at all; the orientation is compared byte for byte.
TEST_F(HeliTest, OnItsWheelsAndSlowItNeitherSteersNorBanks) {
    QTask* h = NewHeli({0, 0, 0});
    PhysicsObj& p = Heli_Get(h)->tVehicle.tPhysicsObj;
    Vehicle& v = Heli_Get(h)->tVehicle;
    v.afTarget[HELI_ALPHA] = v.afTarget[HELI_BETA] = v.afTarget[HELI_GAMMA] = 1.0f;
    v.afControl[HELI_THRUST] = v.afTarget[HELI_THRUST] = 0.0f;
    p.nContacts = 1;
    p.tPhysics.vVelocity = {0, 0, 0};
    // Refreshes the speed estimate from the zeroed velocity, so Heli_Move judges the helicopter to
    // be slow.
    Physics_UpdateSpeedApproximation(&p.tPhysics);
    const Real32x9 before = ModelObj_Get(h)->mOrientation;
    Heli_Move(h);
    EXPECT_EQ(p.tPhysics.nPending, 0) << "no steering force";
    EXPECT_EQ(std::memcmp(&before, &ModelObj_Get(h)->mOrientation, sizeof before), 0) << "no bank turn";
    // In the air the same commands push it.
    p.nContacts = 0;
    p.isKicked = 1;
    Heli_Move(h);
    EXPECT_NE(p.tPhysics.vAngularMomentum.x, 0.0f);
}

// Five wheels sit 4096 apart along x at z -3200, with the ground at -4096. Only four register
// contacts, and each of those carries part of the weight.
TEST_F(HeliTest, FiveWheelsCarryItOnTheFirstFour) {
    NewPlane(-4096.0);
    QTask* h = NewHeli({0, 0, 0});
    static HeliWheelParameters wheel{1228.8f, 614.4f};
    for (int32_t i = 0; i < 5; ++i) AddPart(h, HeliWheel_GetQTaskType(), &wheel, {i * 4096.0, 0, -3200.0});
    Heli_AddWheelForces(h);
    EXPECT_EQ(Heli_Get(h)->tVehicle.tPhysicsObj.nContacts, 4);
    // The ground 896 units below a wheel of reach 1228.8: c / W quarter weights.
    const PhysicsPointForce& f = Heli_Get(h)->tVehicle.tPhysicsObj.tPhysics.ptPointForces[0];
    const float quarter = 1000.0f * PHYSICSOBJ_GRAVITY * 0.25f;
    // (1228.8 - 896) / 1228.8 ≈ 0.271, so the first force is about 27% of a quarter of 1000 ×
    // gravity, within 1 unit.
    EXPECT_NEAR(f.vForce.z, (1228.8f - 896.0f) / 1228.8f * quarter, 1.0f);
}

// The helicopter is 20 m up, its pod at 16 m, a human 10 m ahead on the ground. With no fire
// expression the pod never launches and the detector list stays empty. Once the expression is the
// constant 1, a launch follows within 40 runs and the human is listed as fully visible.
TEST_F(HeliTest, ItsRocketPodFiresAtTheHumanItsDetectorFindsBelow) {
    Model(ROCKETPOD_MISSILE_MODEL, vaq2test::CrateModel());
    ASSERT_NE(Package("rockets", vaq2test::PackageOf({ROCKETPOD_MISSILE_MODEL})), nullptr);
    // A ballistic missile that trails smoke, so each launch is counted.
    Define(std::to_string(Missile_GetQTaskType()) + ", 0, 100, 1, 1, 1, \"Missile\", \"\", \"" +
           ROCKETPOD_MISSILE_MODEL +
           "\", 1, 0, 0, 0, 0, 0.5, 0.5, 10, 0.001, 0, 2, 0.5, 0, 0, 2, 0.5, 1.5, 0.05, 0.1, 0, 1, 0, 0, 1, " +
           std::to_string(MISSILE_TYPE_MISSILE_BALLISTIC) + ", 100, 30, 0, 0.5, 2, 1, 2, \"\", \"\"");
    constexpr double kMetre = 4096.0;
    QTask* heli = NewHeli({0, 0, 20 * kMetre});
    Heli* h = Heli_Get(heli);
    // The detector looks on the tick of its stagger slot only.
    h->tDetection.nStaggerSlot = FlowClock_GetTicks() % 4;
    RocketPodParameters settings{0};
    AddPart(heli, RocketPod_GetQTaskType(), &settings, {0, 0, 16 * kMetre});
    // Below and ahead of the pod, inside the downward view of the detector.
    GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    QTask* target = QTask_NewFn(nullptr, Human_GetQTaskType(), nullptr);
    parts_.push_back(target);
    Human_Get(target)->eTeam = 0;
    Human_Get(target)->isActive = 1;
    Human_Get(target)->isDead = 0;
    QObj_Get(target)->vPosition = {0, 10 * kMetre, 0};

    // A tick: the run looks out, a replayed step runs the parts.
    int32_t tick = 0;
    const auto step = [&] {
        QTask_TriggerQTaskEventNoContext(heli, QTASK_EVENT_RUN);
        float keep[HELI_CHANNELS] = {0, 0, 0, -1, -2};
        // Ticks count from 1, because tick 0 would reset the helicopter to its start pose.
        Replay(heli, ++tick, keep);
    };
    const int32_t before = Missile_GetSmokeCount();
    for (int32_t i = 0; i < 20; ++i) step();
    EXPECT_EQ(Missile_GetSmokeCount(), before) << "no \"Can fire\": the detector sees nothing";
    EXPECT_EQ(AIDetection_GetFirstListItem(&h->tDetection), nullptr);

    // The old expression text is freed before a new two-byte "1" with its terminator replaces it.
    // It is compiled against the helicopter before any run reads it.
    if (h->tCanFire.zSource) Mem_DeAlloc(h->tCanFire.zSource);
    h->tCanFire.zSource = static_cast<char*>(Mem_Alloc(2));
    std::memcpy(h->tCanFire.zSource, "1", 2);
    Level_CompileLevelExpression(&h->tCanFire, heli);
    int32_t runs = 0;
    // Runs until the smoke count moves, capped at 40 runs; exactly one launch is expected.
    while (Missile_GetSmokeCount() == before && runs < 40) {
        step();
        ++runs;
    }
    EXPECT_EQ(Missile_GetSmokeCount(), before + 1) << "one launch after " << runs << " runs";
    const AIDetectionListItem* item = AIDetection_GetListItemFromQTask(&h->tDetection, target);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(AIDetection_IsFullVisible(item), 1);
}

// The first run after isDestroyed starts the countdown at HELI_EXPLOSION_TICKS. The helicopter
// still exists after that many runs minus one and is gone on the next, HELI_EXPLOSION_TICKS + 1
// runs in all.
TEST_F(HeliTest, ADestroyedHelicopterExplodesAndGoesThirtyRunsLater) {
    QTask* h = NewHeli({0, 0, 0});
    Heli_Get(h)->isDestroyed = 1;
    QTask_TriggerQTaskEventNoContext(h, QTASK_EVENT_RUN);
    EXPECT_EQ(Heli_Get(h)->nExplosionCountdown, HELI_EXPLOSION_TICKS);
    for (int32_t i = 0; i < HELI_EXPLOSION_TICKS - 1; ++i) QTask_TriggerQTaskEventNoContext(h, QTASK_EVENT_RUN);
    EXPECT_TRUE(Alive(h));
    QTask_TriggerQTaskEventNoContext(h, QTASK_EVENT_RUN);
    EXPECT_FALSE(Alive(h));
}

// Twelve explosion points are given, but only HELITYPE_MAX_EXPLOSION_POINTS are kept. Index 9
// holds 9 % 4 = 1, and exactly one warning is raised for the excess.
TEST_F(HeliTest, TheTypeKeepsThreeIntegersAndTenPointsWithAWarningBeyond) {
    g_scriptWarnings.clear();
    Script_SetWarningCallback([](const char* text, void*) { g_scriptWarnings.push_back(text); }, nullptr);
    DefineHeli(12, "heli12");
    // The callback is removed right after the definition, so later definitions don't write into a
    // vector that only this test clears.
    Script_SetWarningCallback(nullptr, nullptr);
    const auto* b = static_cast<const HeliTypeBlock*>(PhysicsObjType_FindType("heli12")->pExtension);
    EXPECT_EQ(b->nExplosionPoints, HELITYPE_MAX_EXPLOSION_POINTS);
    EXPECT_EQ(b->anExplosionPoint[9], 1);
    EXPECT_EQ(g_scriptWarnings.size(), 1u);
}

// Thrust 0 queues no force; full thrust in the air queues lift, then yaw; on the ground it queues
// only lift. Lift points straight up at thrust × gravity × 1000, and the spin after one run from 0
// is 4 × thrust × 0.5.
TEST_F(HeliTest, ARotorLiftsByThrustAndYawsOnlyInTheAir) {
    QTask* h = NewHeli({0, 0, 0});
    QTask* rotor = AddPart(h, Rotor_GetQTaskType(), nullptr, {0, 0, 0}, "rotor");
    ASSERT_NE(Rotor_Get(rotor)->ptType, nullptr);
    PhysicsObj& p = Heli_Get(h)->tVehicle.tPhysicsObj;
    struct Case {
        float thrust;
        int32_t contacts;
        int32_t forces;  // lift, then yaw
    };
    const Case cases[] = {{0.0f, 0, 0}, {1.0f, 0, 2}, {1.0f, 1, 1}};
    for (const Case& c : cases) {
        Heli_Get(h)->tVehicle.afControl[HELI_THRUST] = c.thrust;
        p.nContacts = c.contacts;
        // Both are cleared for each case, so nPending counts only this run's forces and fSpin
        // reflects a single run.
        p.tPhysics.nPending = 0;
        Rotor_Get(rotor)->fSpin = 0.0f;
        QTask_TriggerQTaskEventNoContext(rotor, QTASK_EVENT_RUN);
        ASSERT_EQ(p.tPhysics.nPending, c.forces) << c.thrust << " " << c.contacts;
        EXPECT_EQ(Rotor_Get(rotor)->fSpin, 4 * c.thrust * 0.5f);
        if (c.forces == 0) continue;
        const PhysicsPointForce& lift = p.tPhysics.ptPointForces[0];
        EXPECT_NEAR(lift.vForce.y, 0.0f, 1e-2f) << "level: straight up";
        EXPECT_FLOAT_EQ(lift.vForce.z, c.thrust * PHYSICSOBJ_GRAVITY * 1000.0f);
    }
    p.tPhysics.nPending = 0;
    // Rotor_GetTilt is checked on a stand-alone block: 1.0 gives no tilt, 0.0 gives -0.2 and 1.5
    // gives 0.02.
    const RotorBlock block{1, 0, 0.2f, 0.5f, 4, ""};
    EXPECT_NEAR(Rotor_GetTilt(&block, 1.0f, 0.0f, 100.0f), 0.0f, 1e-7f);
    EXPECT_NEAR(Rotor_GetTilt(&block, 0.0f, 0.0f, 100.0f), -0.2f, 1e-7f);
    EXPECT_NEAR(Rotor_GetTilt(&block, 1.5f, 0.0f, 100.0f), 0.02f, 1e-7f);
}

}  // namespace
