// Missiles: launch, guidance, thrust and trail, contact and the ground check,
// the editor placement and the weapon paths; rocket pods: which humans they
// fire at and when.
#include "vehicles/missile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/aidetection.h"
#include "foundation/qreference.h"
#include "world/gamefunctions.h"
#include "level/parameterlist.h"
#include "humans/human.h"
#include "foundation/ldebug.h"
#include "models/modelobj.h"
#include "physics/physics_fixture.h"
#include "vehicles/rocketpod.h"
#include "presentation/effects/particle2ddyncubeobj.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/qobj.h"
#include "world/worldquery.h"

namespace {

using vaq2test::PhysicsChainTest;

// Collects each LDebug warning; SetUp clears it, so the counts are per test.
std::vector<std::string> g_warnings;
void Warn(const char* text) { g_warnings.push_back(text); }

// World units per metre, used for all positions and distances below.
constexpr double kMetre = 4096.0;
const Real32x9 kLevel = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
// Body y (forward) pointing straight down.
const Real32x9 kDown = {1, 0, 0, 0, 0, -1, 0, -1, 0, 0};

// Each test gets the fixture world as the active world, captured warnings, and three crate models
// in one package. No model has a missile type until a test defines one, which is why "nophys"
// launches nothing in the warning test.
class MissileTest : public PhysicsChainTest {
protected:
    void SetUp() override {
        PhysicsChainTest::SetUp();
        g_warnings.clear();
        LDebug_SetWarning(Warn);
        World_ptActiveWorld = world_;
        Model("700_10_1", vaq2test::CrateModel());
        Model("110_02_1", vaq2test::CrateModel());
        Model("nophys", vaq2test::CrateModel());
        ASSERT_NE(Package("missiles", vaq2test::PackageOf({"700_10_1", "110_02_1", "nophys"})), nullptr);
    }
    // Missiles are deleted through their references, since contact and the ground check may
    // already have deleted some. All smoke is then removed, so the smoke count starts from 0 in
    // the next test, and the global hooks are unset.
    void TearDown() override {
        for (QReference* r : missiles_) {
            if (QTask* t = QReference_GetQTask(r)) QTask_Delete(t);
            QTask_DeleteQTaskRef(r);
        }
        Missile_DeleteAllSmoke();
        World_ptActiveWorld = nullptr;
        LDebug_SetWarning(nullptr);
        PhysicsChainTest::TearDown();
    }
    // A missile type for the model: one collision point at the crate's corner,
    // pitch and yaw rates of 2 degrees a tick, thrust 1.5 g, fuel used 1 a tick.
    static void DefineMissile(const char* model, int32_t type, float fuel, int32_t smoke) {
        Define(std::to_string(Missile_GetQTaskType()) + ", 0, 100, 1, 1, 1, \"Missile\", \"\", \"" + model +
               "\", 1, 0, 0, 0, 0, 0.5, 0.5, 10, 0.001, "
               "0, 2, 0.5, 0, 0, 2, 0.5, 1.5, 0.05, 0.1, 0, 1, 0, 0, " +
               std::to_string(smoke) + ", " + std::to_string(type) + ", " + std::to_string(fuel) +
               ", 30, 0, 0.5, 2, 1, 2, \"\", \"\"");
    }
    // Only a successful launch is recorded, so a null result leaves nothing for TearDown.
    QTask* Launch(Real64x3 at, const Real32x9& orientation, float speed, const Real64x3* target = nullptr,
                  const char* model = "700_10_1", QTask* shooter = nullptr) {
        QTask* m = Missile_New(nullptr, shooter, nullptr, &at, &orientation, speed, target, nullptr, model, nullptr);
        if (m) missiles_.push_back(QTask_NewQTaskRef(m));
        return m;
    }
    // True while a kept reference still resolves to the missile; a deleted missile's reference no
    // longer does.
    static bool Alive(QTask* missile, const std::vector<QReference*>& refs) {
        for (QReference* r : refs)
            if (QReference_GetQTask(r) == missile) return true;
        return false;
    }
    // Returns the particle count of the missile's trail system, or -1 when its smoke reference
    // resolves to no system. The system task is read as a Particle2DDynCubeObjTask.
    static int32_t Particles(QTask* missile) {
        QTask* system = QReference_GetQTask(Missile_Get(missile)->tSmoke.ptSystem);
        return system ? reinterpret_cast<Particle2DDynCubeObjTask*>(system)->nParticle : -1;
    }
    std::vector<QReference*> missiles_;
};

// Twenty runs over ground far below. The guidance targets stay 0, the heading stays along y, x
// stays 0, the missile travels more than 10 m, and fuel drops from 100 to 80, one a run.
TEST_F(MissileTest, ALevelDirectMissileKeepsItsHeading) {
    DefineMissile("700_10_1", MISSILE_TYPE_MISSILE_DIRECT, 100, 0);
    NewPlane(-100.0 * kMetre);
    QTask* m = Launch({0, 0, 0}, kLevel, 50.0f);
    ASSERT_NE(m, nullptr);
    for (int32_t i = 0; i < 20; ++i) Missile_RunHandler(m);
    const Missile* p = Missile_Get(m);
    EXPECT_EQ(p->tVehicle.afTarget[MISSILE_ALPHA], 0.0f);
    EXPECT_EQ(p->tVehicle.afTarget[MISSILE_GAMMA], 0.0f);
    const Real32x9& o = ModelObj_Get(m)->mOrientation;
    EXPECT_FLOAT_EQ(o.m11, 1.0f) << "still forward along y";
    EXPECT_EQ(o.m01, 0.0f);
    EXPECT_EQ(QObj_Get(m)->vPosition.x, 0.0);
    EXPECT_GT(QObj_Get(m)->vPosition.y, 10.0 * kMetre);
    EXPECT_FLOAT_EQ(p->fFuel, 80.0f);
}

// An anti-tank missile aims 25 m above a target more than 30 m away, and an eighth of the distance
// above a nearer one; ballistic aims an eighth above. The pitch target is atan2(above, distance):
// 40 m gives atan2(25, 40) ≈ 0.559, and 30 m gives atan2(3.75, 30) ≈ 0.124.
TEST_F(MissileTest, GuidanceAimsAboveTheTargetByDistance) {
    DefineMissile("700_10_1", MISSILE_TYPE_MISSILE_ANTITANK, 100, 0);
    QTask* m = Launch({0, 0, 0}, kLevel, 0.0f);
    ASSERT_NE(m, nullptr);
    struct Case {
        bool isAntiTank;
        double distance;  // metres ahead
        double aimAbove;  // metres above the target
    };
    const Case cases[] = {
        {true, 40.0, 25.0},         // far: 25 m above
        {true, 30.0, 30.0 / 8.0},   // 30 m or less: an eighth of the distance
        {false, 40.0, 40.0 / 8.0},  // ballistic
    };
    for (const Case& c : cases) {
        const Real64x3 target = {0, c.distance * kMetre, 0};
        if (c.isAntiTank)
            Missile_MoveAntiTankCB(m, &target);
        else
            Missile_MoveBallisticCB(m, &target);
        const float expected = static_cast<float>(std::atan2(c.aimAbove, c.distance));
        EXPECT_NEAR(Missile_Get(m)->tVehicle.afTarget[MISSILE_ALPHA], expected, 1e-5f) << c.distance;
        EXPECT_NEAR(Missile_Get(m)->tVehicle.afTarget[MISSILE_GAMMA], 0.0f, 1e-6f);
    }
    // Off to the side and far: the yaw control is clamped to 1.
    const Real64x3 side = {-1000.0 * kMetre, 1.0 * kMetre, 0};
    Missile_MoveTowardsTarget(m, &side);
    EXPECT_EQ(Missile_Get(m)->tVehicle.afTarget[MISSILE_GAMMA], 1.0f);
}

// With no target, a hind missile flies as a direct one and clears a yaw target of 0.5 to 0. Given
// a target 50 m left and 50 m ahead, its yaw target turns positive.
TEST_F(MissileTest, AHindMissileWithoutATargetFliesDirect) {
    DefineMissile("700_10_1", MISSILE_TYPE_HIND_HELICOPTER, 100, 0);
    NewPlane(-100.0 * kMetre);
    QTask* m = Launch({0, 0, 0}, kLevel, 50.0f);
    ASSERT_NE(m, nullptr);
    Missile_Get(m)->tVehicle.afTarget[MISSILE_GAMMA] = 0.5f;
    Missile_RunHandler(m);
    EXPECT_EQ(Missile_Get(m)->tVehicle.afTarget[MISSILE_GAMMA], 0.0f);
    EXPECT_EQ(Missile_Get(m)->tVehicle.afTarget[MISSILE_ALPHA], 0.0f);

    // Given a target to the left, it turns toward it.
    const Real64x3 left = {-50.0 * kMetre, 50.0 * kMetre, 0};
    QTask* h = Launch({0, 0, 0}, kLevel, 50.0f, &left);
    Missile_RunHandler(h);
    EXPECT_GT(Missile_Get(h)->tVehicle.afTarget[MISSILE_GAMMA], 0.0f);
}

// Each case defines its model's type, launches at speed 0 and runs three times. Fuel gives both a
// trail and forward speed, no fuel gives neither, and no smoke gives speed without a trail.
TEST_F(MissileTest, FuelDrivesThrustAndTrail) {
    struct Case {
        const char* model;
        float fuel;
        int32_t smoke;
        bool isTrail;
        bool isPushed;
    };
    const Case cases[] = {
        {"700_10_1", 100, MISSILE_SMOKE_NORMAL, true, true},
        {"110_02_1", 0, MISSILE_SMOKE_NORMAL, false, false},  // burnt out: no trail, no push
        {"nophys", 100, MISSILE_SMOKE_NONE, false, true},
    };
    NewPlane(-100.0 * kMetre);
    for (const Case& c : cases) {
        DefineMissile(c.model, MISSILE_TYPE_MISSILE_DIRECT, c.fuel, c.smoke);
        QTask* m = Launch({0, 0, 0}, kLevel, 0.0f, nullptr, c.model);
        ASSERT_NE(m, nullptr) << c.model;
        for (int32_t i = 0; i < 3; ++i) Missile_RunHandler(m);
        EXPECT_EQ(Particles(m) > 0, c.isTrail) << c.model;
        EXPECT_EQ(Missile_Get(m)->tVehicle.tPhysicsObj.tPhysics.vVelocity.y > 0.0f, c.isPushed) << c.model;
    }
    // All three launches count, including the two without a trail; DeleteAllSmoke brings the count
    // back to 0.
    EXPECT_EQ(Missile_GetSmokeCount(), 3);
    Missile_DeleteAllSmoke();
    EXPECT_EQ(Missile_GetSmokeCount(), 0);
}

// A missile fails both the weapon-trace filter and the body-collision filter.
TEST_F(MissileTest, WeaponTracesAndBodiesPassThroughMissiles) {
    DefineMissile("700_10_1", MISSILE_TYPE_MISSILE_DIRECT, 100, 0);
    QTask* m = Launch({0, 0, 0}, kLevel, 0.0f);
    ASSERT_NE(m, nullptr);
    WeaponCollisionFilter weapon{1, {nullptr, nullptr, nullptr}, 1.0f};
    EXPECT_EQ(World_PassesFilter(m, GameFunctions_GetWeaponCollisionEvaluateQTaskEvent(), &weapon), 0);
    CollisionFilter body{1, nullptr};
    EXPECT_EQ(World_PassesFilter(m, QTaskEvent(QTASK_EVENT_COLLISION_EVAL), &body), 0);
}

// Launched straight down at speed 30 from 8 m above the ground, the missile must be deleted by
// contact after more than one run and before 60.
TEST_F(MissileTest, ContactDeletesTheMissileAndNoGroundBelowToo) {
    DefineMissile("700_10_1", MISSILE_TYPE_MISSILE_DIRECT, 100, 0);
    NewPlane(-8.0 * kMetre, 0, -1e9, 1e6);
    // Falling onto the ground: gone at the first contact.
    QTask* falling = Launch({0, 0, 0}, kDown, 30.0f);
    ASSERT_NE(falling, nullptr);
    int32_t ticks = 0;
    while (Alive(falling, missiles_) && ticks < 60) {
        Missile_RunHandler(falling);
        ++ticks;
    }
    EXPECT_LT(ticks, 60);
    EXPECT_GT(ticks, 1);
    // Level flight over the ground lives on; beyond its edge it goes at the
    // next check (every tick here: the flow's tick stays 0).
    QTask* over = Launch({0, 0, 0}, kLevel, 0.0f);
    QTask* beyond = Launch({2e6, 0, 0}, kLevel, 0.0f);
    Missile_RunHandler(over);
    Missile_RunHandler(beyond);
    EXPECT_TRUE(Alive(over, missiles_));
    EXPECT_FALSE(Alive(beyond, missiles_));
}

// "absent" has no model, and "nophys" has a model but no type in this test. Each is tried twice,
// yet only one warning per name is recorded, in that order.
TEST_F(MissileTest, AMissingModelOrTypeLaunchesNothingAndWarnsOnce) {
    const char* names[] = {"absent", "nophys"};
    for (const char* name : names) {
        for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(Launch({0, 0, 0}, kLevel, 10.0f, nullptr, name), nullptr);
    }
    ASSERT_EQ(g_warnings.size(), 2u);
    EXPECT_NE(g_warnings[0].find("\"absent\""), std::string::npos);
    EXPECT_NE(g_warnings[1].find("\"nophys\""), std::string::npos);
}

// The internal-data update marks an unknown model name with "** " before and " **" after, cut to
// the field when too long. The 13-character name keeps only its first twelve characters and loses
// the closing marks. A name containing '*' counts as already marked, an empty name stays empty,
// and the placed position is applied every time.
TEST_F(MissileTest, AMissingModelIsMarkedForTheEditorCutToTheField) {
    struct Case {
        const char* model;
        const char* shown;
    };
    const Case cases[] = {
        {"abc", "** abc **"},
        {"1234567890123", "** 123456789012"},
        {"x*y", "x*y"},  // already marked
        {"", ""},
    };
    for (const Case& c : cases) {
        QTask* m = QTask_NewFn(nullptr, Missile_GetQTaskType(), nullptr);
        std::snprintf(Missile_Get(m)->tVehicle.tPhysicsObj.zModel, MISSILE_MODEL_SIZE, "%s", c.model);
        Missile_Get(m)->tVehicle.tPhysicsObj.vPlacedPosition = {4096, 0, 0};
        Missile_UpdateInternalDataHandler(m, nullptr);
        EXPECT_STREQ(Missile_Get(m)->tVehicle.tPhysicsObj.zModel, c.shown);
        EXPECT_EQ(QObj_Get(m)->vPosition.x, 4096.0);
        QTask_Delete(m);
    }
}

// The type line's numbers are stored as given, except the smoke sizes. Those are 0.5 and 2 in the
// line, kept as 0.5 × 4096 = 2048 and 2 × 4096 = 8192 world units; value 7 of the vehicle block
// holds the 1.5 thrust.
TEST_F(MissileTest, TheTypeBlockStoresUnitsPerTickAndWorldUnits) {
    DefineMissile("700_10_1", MISSILE_TYPE_MISSILE_BALLISTIC, 12, 1);
    const PhysicsObjType* type = PhysicsObjType_FindType("700_10_1");
    ASSERT_NE(type, nullptr);
    const auto* b = static_cast<const MissileTypeBlock*>(type->pExtension);
    EXPECT_EQ(b->eSmoke, 1);
    EXPECT_EQ(b->eMissileType, MISSILE_TYPE_MISSILE_BALLISTIC);
    EXPECT_EQ(b->fFuel, 12.0f);
    EXPECT_EQ(b->fFuelUse, 1.0f);
    EXPECT_EQ(b->fSmokeStartSize, 2048.0f);
    EXPECT_EQ(b->fSmokeEndSize, 8192.0f);
    EXPECT_EQ(b->tVehicle.afValue[7], 1.5f);
}

// A weapon builds a parameter task for the missile type under the owner, holding the defined
// model. A request with operator, position, orientation, speed and those parameters launches one
// missile; the same request without a position launches none.
TEST_F(MissileTest, AWeaponMakesItsParametersAndFiresThroughTheRequest) {
    DefineMissile("110_02_1", MISSILE_TYPE_MISSILE_DIRECT, 100, 0);
    QTask* owner = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    QReference* made = WeaponType_CreateParameters(Missile_GetQTaskType(), owner);
    ASSERT_NE(made, nullptr);
    QTask* parameters = QReference_GetQTask(made);
    EXPECT_STREQ(reinterpret_cast<MissileParameters*>(parameters)->zModel, "110_02_1");

    QTask* shooter = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    const Real64x3 at = {0, 0, 0};
    ProjectileRequest r{};
    r.ptOperator = shooter;
    r.pvPosition = &at;
    r.pmOrientation = &kLevel;
    r.fSpeed = 30.0f;
    r.ptParameters = parameters;
    const int32_t before = Missile_GetSmokeCount();
    QTask_QTaskTypeTriggerQTaskEvent(Missile_GetQTaskType(), Weapon_GetCreateProjectileQTaskEvent(), &r);
    EXPECT_EQ(Missile_GetSmokeCount(), before + 1) << "one missile launched";
    r.pvPosition = nullptr;
    QTask_QTaskTypeTriggerQTaskEvent(Missile_GetQTaskType(), Weapon_GetCreateProjectileQTaskEvent(), &r);
    EXPECT_EQ(Missile_GetSmokeCount(), before + 1) << "an incomplete request launches nothing";

    // The parameters are deleted through their reference before the shooter and the owner.
    WeaponType_DeleteParameters(&made);
    QTask_Delete(shooter);
    QTask_Delete(owner);
}

// ---- Rocket pods ----

// The test planes block sight across them.
void* PlaneSight(QTask* task, void* context) {
    auto* rq = static_cast<LineOfSightRequest*>(context);
    const double z = reinterpret_cast<vaq2test::TestPlane*>(task)->fZ;
    // Blocks only when the two ends lie strictly on opposite sides of the plane's height, which
    // makes the product of their signed heights negative. An end exactly at the height does not
    // block.
    if ((rq->ptFrom->z - z) * (rq->ptTo->z - z) < 0.0) {
        rq->isBlocked = 1;
        rq->fVisibility = 0.0f;
    }
    return nullptr;
}

// A test task laid out as a task header followed by a detector; its type is registered with
// sizeof(Watcher), so a task of that type can be cast to it. AnswerDetector hands that detector
// back for the get-detection event; without such an owner the pod launches nothing, as the
// owner-less case shows.
struct Watcher {
    QTask tQTask;
    AIDetection tDetection;
};
void* AnswerDetector(QTask* task, void* context) {
    static_cast<AIDetectionRequest*>(context)->ptDetection = &reinterpret_cast<Watcher*>(task)->tDetection;
    return nullptr;
}

class RocketPodTest : public MissileTest {
protected:
    // Planes block sight, and the pod's missile type trails smoke so launches can be counted. A
    // watcher owns the detector, and the pod keeps settings_ as its parameter block, so later
    // changes to nFireDelay take effect.
    void SetUp() override {
        MissileTest::SetUp();
        QTask_LinkQTaskEventHandlerFn(ePlane_, QTaskEvent(QTASK_EVENT_LINE_OF_SIGHT), PlaneSight);
        DefineMissile(ROCKETPOD_MISSILE_MODEL, MISSILE_TYPE_MISSILE_BALLISTIC, 100, 1);
        eWatcher_ = QTask_NewQTaskType("TestWatcher", sizeof(Watcher), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(eWatcher_, AIDetection_GetGetAIDetectionEvent(), AnswerDetector);
        owner_ = QTask_NewFn(nullptr, eWatcher_, nullptr);
        AIDetection_InitDetection(Detector(), 1, 4, 0, 4, 8);
        settings_.nFireDelay = 60;
        ModelObjCreateRecord record{};
        record.zModelName = "";
        record.ptWorld = world_;
        record.mOrientation = kLevel;
        record.ptOwner = owner_;
        record.pParameters = &settings_;
        record.nAttachIndex = record.nBone = -1;
        pod_ = QTask_NewFn(nullptr, RocketPod_GetQTaskType(), &record);
    }
    // The pod is deleted before the detector is cleared and the watcher deleted, and the watcher
    // type goes only after its task.
    void TearDown() override {
        QTask_Delete(pod_);
        AIDetection_ClearDetection(Detector());
        QTask_Delete(owner_);
        for (QTask* h : humans_) QTask_Delete(h);
        QTask_DeleteQTaskType(eWatcher_);
        MissileTest::TearDown();
    }
    AIDetection* Detector() { return &reinterpret_cast<Watcher*>(owner_)->tDetection; }
    // Adds the human to the detector's other-team list; aisVisible[1] is the flag these tests
    // treat as fully visible.
    QTask* NewHuman(Real64x3 at, bool isFullVisible = true) {
        QTask* h = QTask_NewFn(nullptr, Human_GetQTaskType(), nullptr);
        humans_.push_back(h);
        QObj_Get(h)->vPosition = at;
        AIDetectionListItem* item = AIDetection_NewListItem(Detector(), &Detector()->tOtherTeamList, h);
        item->aisVisible[1] = isFullVisible ? 1 : 0;
        return h;
    }
    // Runs the pod; the missiles launched meanwhile.
    int32_t Run(int32_t runs = 1) {
        // Launches are counted as the change in the smoke count across the runs.
        const int32_t before = Missile_GetSmokeCount();
        for (int32_t i = 0; i < runs; ++i) QTask_TriggerQTaskEventNoContext(pod_, QTASK_EVENT_RUN);
        return Missile_GetSmokeCount() - before;
    }
    // Puts the countdown below 0, so the next run may fire.
    void Expire() { RocketPod_Get(pod_)->nCountdown = -1; }

    QTaskType eWatcher_ = QTASK_TYPE_UNDEFINED;
    QTask* owner_ = nullptr;
    QTask* pod_ = nullptr;
    RocketPodParameters settings_{};
    std::vector<QTask*> humans_;
};

// The first countdown is below the 60-run delay. Only the human ahead and the one at 45 degrees
// get a missile. The one behind is outside the cone, the one at (-40, 4) m lies atan2(40, 4) ≈
// 1.47 rad off forward, past 1.3, and the last is not fully visible. Afterwards the countdown is
// between 59 and 118.
TEST_F(RocketPodTest, FiresOnceAtEachVisibleHumanInItsCone) {
    EXPECT_GE(RocketPod_Get(pod_)->nCountdown, 0);
    EXPECT_LT(RocketPod_Get(pod_)->nCountdown, 60) << "a random share of the delay";
    NewHuman({0, 40 * kMetre, 0});                  // ahead
    NewHuman({20 * kMetre, 20 * kMetre, 0});        // 45 degrees right
    NewHuman({0, -40 * kMetre, 0});                 // behind
    NewHuman({-40 * kMetre, 4 * kMetre, 0});        // beyond 1.3 rad to the side
    NewHuman({0, 30 * kMetre, 0}, false);           // not seen in full
    Expire();
    EXPECT_EQ(Run(), 2);
    const int32_t countdown = RocketPod_Get(pod_)->nCountdown;
    EXPECT_GE(countdown, 60 - 1);
    EXPECT_LT(countdown, 120 - 1);
}

// After a firing, the next launch comes on a run between the 61st and the 120th, counting the run
// that fires.
TEST_F(RocketPodTest, FiresAgainSixtyOneToOneHundredTwentyRunsLater) {
    NewHuman({0, 40 * kMetre, 0});
    Expire();
    ASSERT_EQ(Run(), 1);
    int32_t runs = 0;
    while (Run() == 0 && runs < 200) ++runs;
    ++runs;  // the run that fired
    EXPECT_GE(runs, 61);
    EXPECT_LE(runs, 120);
}

// The human is 20 m down, and the floor at -10 m crosses the sight line. Nothing fires, and the
// countdown goes on from -1 to -2 instead of being reset.
TEST_F(RocketPodTest, AWallSkipsTheTargetWithoutResettingTheCountdown) {
    NewPlane(-10 * kMetre);  // a floor between the pod and the human below it
    NewHuman({0, 40 * kMetre, -20 * kMetre});
    Expire();
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(RocketPod_Get(pod_)->nCountdown, -2) << "still counting down";
}

// A zero delay still fires and leaves the countdown at -1, adding no random share. Without an
// owner no detector is found, and three runs launch nothing.
TEST_F(RocketPodTest, APodWhoseOwnerHasNoDetectorOrAZeroDelayStillWorks) {
    NewHuman({0, 40 * kMetre, 0});
    settings_.nFireDelay = 0;
    Expire();
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(RocketPod_Get(pod_)->nCountdown, -1) << "no random share of 0";
    RigidMagicObj_Get(pod_)->ptOwner = nullptr;
    EXPECT_EQ(Run(3), 0);
}

// The pod blocks sight only when neither the looker nor the target is the pod and the looker is
// not the pod's owner.
TEST_F(RocketPodTest, SightIsBlockedByThePodOnlyForOthers) {
    QTask* other = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    struct Case {
        QTask* looker;
        QTask* target;
        uint8_t blocks;
    };
    const Case cases[] = {{other, other, 1}, {pod_, other, 0}, {other, pod_, 0}, {owner_, other, 0}};
    for (const Case& c : cases) {
        AIDetectionLineOfSightFilter f{9, c.looker, c.looker, c.target};
        RocketPod_AILineOfSightHandler(pod_, &f);
        EXPECT_EQ(f.isBlocking, c.blocks);
    }
    QTask_Delete(other);
}

}  // namespace
