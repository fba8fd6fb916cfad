// Physics props: a missing model's name is marked once and cut to its field,
// a level file's start pose is applied, a resting prop stays put until a hit
// pushes it, and bullets and explosions push the placed prop and the
// model-part variant by their own rules.
#include "objects/genericphysicsobj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/test_support.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "models/modelobj.h"
#include "objects/genericphysicsmagicobj.h"
#include "physics/physics_fixture.h"
#include "script/script.h"
#include "world/dyncubeobj.h"
#include "world/worldquery.h"

namespace {

// Each test builds props inside the physics chain's world and drives them only through task
// events: weapon hits, explosions, update and run. SetUp swaps World_ptActiveWorld to that world,
// and TearDown restores it after the base teardown. Props come from GenericPhysicsObj_New with
// zero velocity, and model parts come from QTask_NewFn with a create record. Both kinds are
// recorded in tasks_. The checks read back the queued point forces, the velocity, the model name
// field and the pose, so each expected number can be traced to one event.
constexpr float M = 4096.0f;
const Real32x9 kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};

// Builds the rotation made by Real32x9_CreateGamma. The level-file test expects its orientation
// numbers 0, 0, 0.5 to give exactly Gamma(0.5).
Real32x9 Gamma(float angle) {
    Real32x9 m;
    Real32x9_CreateGamma(&m, angle);
    return m;
}

float Length(const Real32x3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

class GenericPhysicsObjTest : public vaq2test::PhysicsChainTest {
protected:
    void SetUp() override {
        PhysicsChainTest::SetUp();
        // Code that reads the global active world must see the chain's world while a test runs, so
        // the previous value is kept for TearDown.
        saved_ = World_ptActiveWorld;
        World_ptActiveWorld = world_;
    }
    void TearDown() override {
        // The base teardown runs while the test world is still the active one, and only then is
        // the saved world put back.
        PhysicsChainTest::TearDown();
        World_ptActiveWorld = saved_;
    }

    QTask* NewProp(const char* model, Real64x3 at = {0, 0, 0}, const Real32x9& orientation = kIdentity) {
        const Real32x3 still = {0, 0, 0};
        QTask* t = GenericPhysicsObj_New(nullptr, &at, &orientation, &still, model);
        tasks_.push_back(t);
        return t;
    }
    // A model part of the crate model, typed by it.
    QTask* NewPart(Real64x3 at = {0, 0, 0}) {
        ModelObjCreateRecord r{};
        r.zModelName = "crate";
        r.ptWorld = world_;
        r.vPosition = at;
        r.mOrientation = r.mRelativeOrientation = kIdentity;
        // An attach index and a bone of -1 give the part no attachment, so it stands on its own at
        // the given place.
        r.nAttachIndex = r.nBone = -1;
        QTask* t = QTask_NewFn(nullptr, GenericPhysicsMagicObj_GetQTaskType(), &r);
        tasks_.push_back(t);
        return t;
    }
    static void Update(QTask* t) {
        // The flag passed is 0, which marks this as an update outside loading.
        int32_t notLoading = 0;
        QTask_TriggerQTaskEvent(t, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
    }
    static void Run(QTask* t, int32_t n = 1) {
        for (int32_t i = 0; i < n; ++i) QTask_TriggerQTaskEventNoContext(t, QTASK_EVENT_RUN);
    }
    // The damage is fixed at 10, so only the shot vector and the optional hit decide the push;
    // with a null hit no point is given.
    static void Shoot(QTask* t, Real32x3 shot, const TraceLinesResult* hit = nullptr) {
        WeaponHitInfo info{};
        info.ptHit = hit;
        info.fDamage = 10.0f;
        info.vLine = shot;
        QTask_TriggerQTaskEvent(t, GameFunctions_GetWeaponHitQTaskEvent(), &info);
    }
    static void Explode(QTask* t, Real64x3 centre) {
        ExplosionHitInfo info{};
        info.pvCentre = &centre;
        info.fDamage = 50.0f;
        // The explosion reaches 4 M, so every centre used below lies in range.
        info.fRadius = 4 * M;
        QTask_TriggerQTaskEvent(t, GameFunctions_GetExplosionHitQTaskEvent(), &info);
    }
    static const Physics& Body(QTask* t) { return PhysicsObj_Get(t)->tPhysics; }
    // The last queued force, in world axes.
    static Real32x3 LastForce(QTask* t) {
        // An empty queue is flagged as a test failure, and zero is returned so that the index
        // nPending - 1 never reads before the array.
        const Physics& p = Body(t);
        EXPECT_GT(p.nPending, 0);
        if (p.nPending < 1) return {0, 0, 0};
        Real32x3 world;
        // Queued forces are held in the body's axes and are turned into world axes by the model's
        // orientation. That is why a turned prop can still be checked against the shot's world
        // direction.
        Real32x9_MulReal32x3(&world, &ModelObj_Get(t)->mOrientation, &p.ptPointForces[p.nPending - 1].vForce);
        return world;
    }
    // The position lives in the QObj nested inside the model's dyncube object.
    static const Real64x3& PositionOf(const QTask* t) { return ModelObj_Get(t)->tDynCubeObj.tQObj.vPosition; }

    World* saved_ = nullptr;
};

TEST_F(GenericPhysicsObjTest, AMissingModelsNameIsMarkedOnceWithinItsField) {
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"barrel", "** barrel **"},
        {"abcdefghijklmno", "** abcdefghijkl"},  // cut to the 15 characters the field holds
        {"", ""},
        {"b*rrel", "b*rrel"},  // a second '*' reads as already marked
        {"crate", "crate"},  // the model exists
    };
    // Each case is checked right after creation and again after an update. The second check shows
    // the mark is neither added twice nor lost.
    for (const auto& c : cases) {
        QTask* t = NewProp(c.name);
        const PhysicsObj* p = PhysicsObj_Get(t);
        EXPECT_STREQ(p->zModel, c.shown) << c.name;
        Update(t);
        EXPECT_STREQ(p->zModel, c.shown) << c.name << ": a second update leaves it";
        // Only "crate" resolves to a model name; marked, empty and starred names all give null.
        EXPECT_EQ(RigidDynCubeObj_GetModelName(t) != nullptr, std::string(c.name) == "crate") << c.name;
    }
    // The script constants must map to the same task type ids as the two getters, so that level
    // scripts and code name the same types.
    EXPECT_EQ(Script_ParseLineInt32("TASKTYPE_GENERICPHYSICSOBJ"), GenericPhysicsObj_GetQTaskType());
    EXPECT_EQ(Script_ParseLineInt32("TASKTYPE_GENERICPHYSICSMAGICOBJ"), GenericPhysicsMagicObj_GetQTaskType());
}

TEST_F(GenericPhysicsObjTest, ALevelFilesStartPoseSpeedAndFlagsAreApplied) {
    PhysicsObjType* type = CrateType();
    // The declaration lists parameter names and types in the order Task_New's values follow. The
    // values are position 8192, -4096, 2048; orientation 0, 0, 0.5; speed 3, 0, 0; model "crate";
    // collision detection 0; force Z 1.
    vaq2test::WriteFile(dir_.file("props.qsc"),
                        "Task_DeclareParameters(\"GenericPhysicsObj\", \"Position\", \"ObjectPos\", \"Orientation\", "
                        "\"Real32x9\", \"Speed\", \"Real32x3\", \"Model\", \"String16\", \"Collision detection\", "
                        "\"bool8\", \"Force Z\", \"bool8\");\n"
                        "Task_New(-1, \"GenericPhysicsObj\", \"\", 8192, -4096, 2048, 0, 0, 0.5, 3, 0, 0, \"crate\", "
                        "0, 1);\n");
    // A plain base-type task serves only as the parent that Level_LoadQTask attaches the loaded
    // task to.
    QTask* holder = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    tasks_.push_back(holder);
    QTask* t = Level_LoadQTask(holder, "props.qsc", 0);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->nType, GenericPhysicsObj_GetQTaskType());
    const PhysicsObj* p = PhysicsObj_Get(t);
    const Real64x3& at = PositionOf(t);
    EXPECT_EQ(at.x, 8192.0);
    EXPECT_EQ(at.y, -4096.0);
    EXPECT_EQ(at.z, 2048.0);
    const Real32x9 turned = Gamma(0.5f);
    const float* live = &ModelObj_Get(t)->mOrientation.m00;
    // The nine matrix floats are walked as one run from m00, on both the live and the expected
    // side.
    for (int32_t i = 0; i < 9; ++i) EXPECT_NEAR(live[i], (&turned.m00)[i], 1e-6f) << i;
    EXPECT_EQ(p->ptType, type);
    EXPECT_STREQ(RigidDynCubeObj_GetModelName(t), "crate");
    EXPECT_EQ(p->tPhysics.vVelocity.x, 3.0f);
    EXPECT_EQ(p->tPhysics.fSpeed > 0.0f, true);
    // Collision detection 0 in the file becomes isContactForces 0, and force Z 1 becomes isUpright
    // 1.
    EXPECT_EQ(p->isContactForces, 0);
    EXPECT_EQ(p->isUpright, 1);
    EXPECT_TRUE(DynCubeObj_IsRegistered(t));
}

TEST_F(GenericPhysicsObjTest, ARestingPropStaysPutUntilAHitPushesIt) {
    NewPlane(0.0);
    CrateType();
    // The crate starts 64 units above its expected resting height of 2048, so it must fall and
    // settle.
    QTask* t = NewProp("crate", {0, 0, 2048 + 64});
    int32_t ticks = 0;
    // The 300-tick cap stops the loop if the crate never reports idle; the ASSERT then fails
    // instead of the test hanging.
    while (!PhysicsObj_IsIdle(t) && ticks < 300) {
        Run(t);
        ++ticks;
    }
    ASSERT_LT(ticks, 300) << "the crate comes to rest on the plane";
    EXPECT_NEAR(PositionOf(t).z, 2048.0, 60.0) << "on its corners, not sunk into itself";
    const Real64x3 rest = PositionOf(t);
    // Once idle, 100 more runs must leave x and z exactly unchanged, with no drift.
    Run(t, 100);
    EXPECT_EQ(PositionOf(t).x, rest.x);
    EXPECT_EQ(PositionOf(t).z, rest.z);

    // The shot is given no hit point, so the push of 40 M along x alone must wake the crate.
    Shoot(t, {40 * M, 0, 0});
    Run(t);
    EXPECT_GT(Body(t).vVelocity.x, 0.0f) << "the bullet's push woke it";
    // One run applies the queued push and empties the queue.
    EXPECT_EQ(Body(t).nPending, 0);
}

TEST_F(GenericPhysicsObjTest, ABulletPushesAPropByTheShotAndAPartByItsMass) {
    CrateType();  // 100 kg
    const Real32x9 turned = Gamma(1.0f);
    QTask* prop = NewProp("crate", {0, 0, 0}, turned);
    QTask* part = NewPart();
    TraceLinesResult hit{};
    hit.vModelHitPoint = {2048, 0, 0};
    for (float length : {1 * M, 2 * M, 8 * M}) {
        // The shot direction (0.6, 0.8) has length 1, so each shot is exactly `length` long. For 2
        // M = 8192 the prop expects a force of 0.2 * 8192 = 1638.4 along the shot.
        const Real32x3 shot = {length * 0.6f, length * 0.8f, 0};
        Shoot(prop, shot, &hit);
        const Real32x3 f = LastForce(prop);
        EXPECT_NEAR(Length(f), 0.2f * length, 1e-3f * length) << length;
        EXPECT_NEAR(f.x / Length(f), 0.6f, 1e-5f) << "along the shot, whatever the prop's turn";
        EXPECT_NEAR(f.y / Length(f), 0.8f, 1e-5f);
        const PhysicsPointForce& last = Body(prop).ptPointForces[Body(prop).nPending - 1];
        EXPECT_EQ(Length(last.vPoint), 0.0f) << "at the centre";

        Shoot(part, shot, &hit);
        const Real32x3 g = LastForce(part);
        // The part's push does not scale with the shot: 100 * 100 = 10000 for every length. The
        // test's comment gives the crate type 100 kg.
        EXPECT_NEAR(Length(g), 100.0f * 100.0f, 1e-2f) << length;
        EXPECT_NEAR(g.y / Length(g), 0.8f, 1e-5f);
        const PhysicsPointForce& at = Body(part).ptPointForces[Body(part).nPending - 1];
        EXPECT_EQ(at.vPoint.x, 2048.0f) << "at the point hit";
    }
    // A shot of no length pushes nothing.
    const int32_t pending = Body(prop).nPending;
    Shoot(prop, {0, 0, 0}, &hit);
    Shoot(part, {0, 0, 0}, &hit);
    EXPECT_EQ(Body(prop).nPending, pending);
    // The loop queued three pushes on the part, one per length, and the zero shot adds none.
    EXPECT_EQ(Body(part).nPending, 3);
}

TEST_F(GenericPhysicsObjTest, AnExplosionPushesAwayFromItsCentreByTheMass) {
    CrateType();
    QTask* prop = NewProp("crate", {2 * M, 0, 0}, Gamma(0.7f));
    QTask* part = NewPart({2 * M, 0, 0});
    for (QTask* t : {prop, part}) {
        // The centre lies 3 M along -y from both objects, so the push points along +y with no x
        // part. The expected 100 * 200 = 20000 holds for the prop, even though it is turned by
        // 0.7.
        Explode(t, {2 * M, -3 * M, 0});
        const Real32x3 f = LastForce(t);
        EXPECT_NEAR(f.x, 0.0f, 1e-2f);
        EXPECT_NEAR(f.y, 100.0f * 200.0f, 1e-1f);
        // At the centre there is no way to push: nothing is queued.
        Explode(t, {2 * M, 0, 0});
        // An explosion centred on the object itself has no direction, so the queue keeps its
        // single earlier force.
        EXPECT_EQ(Body(t).nPending, 1);
    }
    // Without a physics type there is no mass to push.
    QTask* untyped = NewProp("box_of_none");
    Explode(untyped, {0, 4 * M, 0});
    Shoot(untyped, {M, 0, 0});
    EXPECT_EQ(Body(untyped).nPending, 0);
}

}  // namespace
