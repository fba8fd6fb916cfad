/*
 * These tests cover animation controllers and blenders that drive a three-bone skinned object.
 * SetUp registers a skin type whose create handler builds a BoneDynCubeObj in a shared test world.
 * It also registers a record type whose trigger handler logs each fired trigger's ID and position,
 * and a script binds trigger IDs 1 to 5 to that type. Animations are written with MkAnim_Write,
 * registered as ROM resources and loaded through Hierarchy. Each one has to share the object's
 * hierarchy before a controller will play it. The blender fixture swaps the single controller for
 * two controllers under one blender.
 */
#include "models/animcontroller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/resource.h"
#include "mkdata/animwriter.h"
#include "models/animblender.h"
#include "models/animtrigger.h"
#include "models/bonemagicobj.h"
#include "world/gamefunctions.h"
#include "models/rigidmagicobj.h"
#include "models/bonedyncubeobj.h"
#include "models/hierarchy.h"
#include "models/model_chain_fixture.h"
#include "models/mtp_samples.h"
#include "script/script.h"
#include "world/world.h"

namespace {

// This is the sine of 45 degrees, the half angle of a quarter turn, so kQuarterZ turns 90 degrees
// about z.
constexpr float kSin45 = 0.70710678f;
constexpr Quat32 kIdentity{0, 0, 0, 1, 0};
constexpr Quat32 kQuarterZ{0, 0, kSin45, kSin45, 0};

// The trigger handler is a plain function, so its log is global. SetUp clears it, and so does each
// test before the step it checks.
std::vector<int32_t> g_fired;
std::vector<Real64x3> g_at;
void* Record(QTask*, void* context) {
    auto* request = static_cast<AnimTriggerRequest*>(context);
    g_fired.push_back(request->nID);
    g_at.push_back(*request->ptPosition);
    return nullptr;
}

// Create is a plain handler, so it reaches the world through this global. SetUp sets it before any
// skin object is created.
World* g_world = nullptr;
void* Create(QTask* task, void*) {
    BoneDynCubeObj_Init(task, g_world);
    return nullptr;
}

// The idle animation of the generated three-bone chain: one second,
// repeating; bone 1 turns a quarter about z and the root moves 4800 along x;
// triggers 1 at 0, 2 at 60, 3 at 100, 4 at 4700 and 5 at 4750 on bone 2.
MkAnim Idle(const std::vector<uint8_t>& topology = {1, 1, 0}) {
    // Each second is 4800 time units. At the default 30 frames per second, one run advances 160.
    MkAnim a;
    a.zName = "idle";
    a.isRepeat = 1;
    a.nTotalTime = 4800;
    // A topology other than {1, 1, 0} describes another skeleton, which the refusal test relies
    // on.
    a.nAnimatedBones = static_cast<int32_t>(topology.size());
    a.atTopology = topology;
    a.atEvents = {
        MkAnim_RootKey(0, {0, 0, 0}),
        MkAnim_RotationKey(0, 0, kIdentity),
        MkAnim_RotationKey(0, 1, kIdentity),
        MkAnim_TriggerKey(0, -1, 1, {0, 0, 0}),
        MkAnim_TriggerKey(60, -1, 2, {0, 0, 0}),
        MkAnim_TriggerKey(100, -1, 3, {0, 0, 0}),
        MkAnim_TriggerKey(4700, -1, 4, {0, 0, 0}),
        MkAnim_TriggerKey(4750, 2, 5, {0, 0, 10}),
        MkAnim_RootKey(4800, {4800, 0, 0}),
        MkAnim_RotationKey(4800, 1, kQuarterZ),
    };
    return a;
}

// A still pose: bone 1 and bone 2 held at their rotations, the root at x.
MkAnim Pose(const std::string& name, Quat32 bone1, Quat32 bone2, float x) {
    MkAnim a;
    a.zName = name;
    a.isRepeat = 1;
    a.nTotalTime = 4800;
    a.nAnimatedBones = 3;
    a.atTopology = {1, 1, 0};
    a.atEvents = {
        MkAnim_RootKey(0, {x, 0, 0}),
        MkAnim_RotationKey(0, 0, kIdentity),
        MkAnim_RotationKey(0, 1, bone1),
        MkAnim_RotationKey(0, 2, bone2),
    };
    return a;
}

class AnimControllerTest : public vaq2test::ModelChainTest {
protected:
    // The order matters. The world and both task types must exist before the object, and the model
    // and package must be registered before the object takes its LOD model. The idle animation
    // must then share the object's hierarchy.
    void SetUp() override {
        ModelChainTest::SetUp();
        g_world = World_New(3500);
        g_fired.clear();
        g_at.clear();
        eSkin_ = QTask_NewQTaskType("TestAnimSkin", sizeof(BoneDynCubeObj), BoneDynCubeObj_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(eSkin_, QTASK_EVENT_CREATE, Create);
        eRecord_ = QTask_NewQTaskType("TestAnimRecord", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(eRecord_, AnimTrigger_GetTriggerAnimTriggerQTaskEvent(), Record);
        // Each script line binds one trigger ID to the record type, so firing that ID calls
        // Record.
        for (int id = 1; id <= 5; ++id)
            Script_ParseLineInt32(("DefineAnimTrigger(" + std::to_string(id) + ", " + std::to_string(eRecord_) + ")").c_str());
        Model("chain3", vaq2test::SkinnedModel());
        ASSERT_NE(Package("skins", vaq2test::PackageOf({"chain3"})), nullptr);
        object_ = QTask_NewFn(nullptr, eSkin_, nullptr);
        BoneDynCubeObj_SetLODVirModel(object_, MTP_GetLODVirModelExists("chain3"));
        ASSERT_NE(BoneDynCubeObj_Get(object_)->ptHierarchy, nullptr);
        idle_ = Load(Idle(), "idle");
        ASSERT_EQ(idle_->ptHierarchy, BoneDynCubeObj_Get(object_)->ptHierarchy);
        controller_ = AnimController_New(object_, BoneDynCubeObj_Get(object_)->ptHierarchy);
        ASSERT_NE(controller_, nullptr);
    }
    // The object is deleted before the animations are unregistered and freed. The frame rate is
    // global, since SetFPS takes no controller, so it is put back to 30 for the next test.
    void TearDown() override {
        QTask_Delete(object_);
        for (Anim* a : anims_) {
            Hierarchy_UnRegisterAnim(a);
            Hierarchy_FreeAnim(a);
        }
        QTask_DeleteQTaskType(eRecord_);
        QTask_DeleteQTaskType(eSkin_);
        World_Delete(g_world);
        g_world = nullptr;
        AnimController_SetFPS(30);
        ModelChainTest::TearDown();
    }
    // images_ keeps every image for the life of the fixture. When images_ grows, the inner vectors
    // move without moving their bytes, so earlier data pointers stay valid.
    Anim* Load(const MkAnim& anim, const std::string& name) {
        images_.push_back(MkAnim_Write(anim));
        const std::string resource = "LOCAL:anims/" + name + ".iff";
        Resource_NewROMResource(resource.c_str(), static_cast<int32_t>(images_.back().size()), images_.back().data());
        Anim* a = Hierarchy_LoadAnim(resource.c_str());
        anims_.push_back(a);
        return a;
    }
    void Run(int32_t times) {
        for (int32_t i = 0; i < times; ++i) QTask_TriggerQTaskEventNoContext(object_, QTASK_EVENT_RUN);
    }
    int32_t Time() const { return AnimController_GetAnimationTime(controller_); }
    bool Ended() const { return (AnimController_GetFlags(controller_) & ANIMCONTROLLER_END_REACHED) != 0; }

    QTaskType eSkin_ = QTASK_TYPE_UNDEFINED, eRecord_ = QTASK_TYPE_UNDEFINED;
    QTask* object_ = nullptr;
    QTask* controller_ = nullptr;
    Anim* idle_ = nullptr;
    std::vector<Anim*> anims_;
    std::vector<std::vector<uint8_t>> images_;
};

// The controller counts itself as one source on the object. With no animation, runs leave the time
// at 0.
TEST_F(AnimControllerTest, ANewControllerHasNoAnimationAndStepsItself) {
    EXPECT_EQ(AnimController_GetFlags(controller_), ANIMCONTROLLER_AUTO_STEP | ANIMCONTROLLER_NO_ANIMATION);
    EXPECT_EQ(BoneDynCubeObj_Get(object_)->nSources, 1);
    EXPECT_EQ(AnimController_GetActiveAnimation(controller_), nullptr);
    Run(3);  // without an animation nothing moves
    EXPECT_EQ(Time(), 0);
}

// 29 runs of 160 give 4640, and the 30th reaches 4800, which sets END_REACHED because looping is
// off. At 25 frames per second a run is 4800 / 25 = 192, and SetFPS(0) leaves that unchanged. A
// scale of 0.5 adds 96, reaching 288. After a NaN scale, a run leaves the time at 288.
TEST_F(AnimControllerTest, OneSecondPlaysInThirtyTicksAndTheRateFollowsSetFPS) {
    AnimController_SetAnimationAndTime(controller_, idle_, 0);
    AnimController_SetLoop(controller_, 0);
    EXPECT_EQ(g_fired, (std::vector<int32_t>{1}));  // the start fires the triggers at 0
    EXPECT_STREQ(AnimController_GetActiveAnimation(controller_), "idle");
    Run(29);
    EXPECT_EQ(Time(), 4640);
    EXPECT_FALSE(Ended());
    Run(1);
    EXPECT_EQ(Time(), 4800);
    EXPECT_TRUE(Ended());

    AnimController_SetFPS(25);
    AnimController_SetFPS(0);  // ignored: keeps 192
    EXPECT_EQ(AnimController_GetTicksPerFrame(), 192);
    AnimController_SetAnimationAndTime(controller_, idle_, 0);
    EXPECT_FALSE(Ended());
    Run(1);
    EXPECT_EQ(Time(), 192);
    AnimController_ScaleAnimationTimeStep(controller_, 0.5f);
    Run(1);
    EXPECT_EQ(Time(), 288);
    AnimController_ScaleAnimationTimeStep(controller_, std::nanf(""));
    Run(1);
    EXPECT_EQ(Time(), 288);
}

// A step fires the triggers with times in the half-open span (lower, upper], in stream order.
// Going forward from 0 to 100 fires 2 and 3 but not 1. From 4700 to 4860 with repeat on, the step
// fires 5 at 4750, wraps, fires 1 and 2, and ends at 60 with END_REACHED set. Going back from 60
// to -100 covers (-100, 60] and then (4700, 4800], which gives 1, 2, 5. Without repeat, the time
// is clamped to 0 or 4800.
TEST_F(AnimControllerTest, StepsWrapStopAndFireTheirTriggersInStreamOrder) {
    struct Case {
        const char* name;
        int32_t repeat, suppress, start, target, time;
        bool ended;
        std::vector<int32_t> fired;
    };
    const Case cases[] = {
        {"forward", 1, 0, 0, 100, 100, false, {2, 3}},
        {"back", 1, 0, 100, 0, 0, false, {2, 3}},
        {"forward wrap", 1, 0, 4700, 4860, 60, true, {5, 1, 2}},
        {"back wrap", 1, 0, 0, -160, 4640, true, {1, 4, 5}},
        {"back wrap from 60", 1, 0, 60, -100, 4700, true, {1, 2, 5}},
        {"past the end", 0, 0, 4700, 4860, 4800, true, {5}},
        {"to the end", 0, 0, 4700, 4800, 4800, true, {5}},
        {"before the start", 0, 0, 100, -50, 0, true, {2, 3}},
        {"suppressed", 1, 1, 0, 4760, 4760, false, {}},
        {"same time", 1, 0, 60, 60, 60, false, {}},
    };
    for (const Case& c : cases) {
        AnimController_SetAnimationAndTime(controller_, idle_, c.start);
        AnimController_SetLoop(controller_, c.repeat);
        AnimController_SetSuppressTriggers(controller_, c.suppress);
        ASSERT_EQ(Time(), c.start) << c.name;
        g_fired.clear();
        AnimController_Step(controller_, c.target);
        EXPECT_EQ(Time(), c.time) << c.name;
        EXPECT_EQ(Ended(), c.ended) << c.name;
        EXPECT_EQ(g_fired, c.fired) << c.name;
    }
}

// Trigger 5 carries the offset (0, 0, 10) on bone 2. It fires at bone 2's position plus 10 times
// the third column of that bone's orientation. With the mask {1, 1, 0}, bone 2 is not driven, so
// its trigger does not fire.
TEST_F(AnimControllerTest, ABoneTriggerFiresAtItsBoneOnlyWhenTheMaskDrivesIt) {
    AnimController_SetAnimationAndTime(controller_, idle_, 4740);
    g_fired.clear();
    AnimController_Step(controller_, 4760);
    ASSERT_EQ(g_fired, (std::vector<int32_t>{5}));
    Real64x3 bone;
    BoneDynCubeObj_GetBonePosition(object_, &bone, 2);
    Real32x9 turn;
    BoneDynCubeObj_GetBoneOrientation(object_, &turn, 2);
    EXPECT_NEAR(g_at[0].x, bone.x + 10 * turn.m02, 1e-3);
    EXPECT_NEAR(g_at[0].z, bone.z + 10 * turn.m22, 1e-3);

    uint8_t mask[ANIM_MASK_SIZE] = {1, 1, 0};
    AnimController_SetAnimated(controller_, mask);
    AnimController_SetAnimationAndTime(controller_, idle_, 4740);
    g_fired.clear();
    AnimController_Step(controller_, 4760);
    EXPECT_TRUE(g_fired.empty());
}

// Setting the time marks the object dirty, and the rebuild interpolates between the keys at 0 and
// 4800. Halfway through, the root is at 2400 and bone 1 is at the midpoint of the slerp. With
// translation ignored, the next rebuild puts the root offset at 0.
TEST_F(AnimControllerTest, InterpolationMixesTheKeysAroundTheTime) {
    BoneDynCubeObj* o = BoneDynCubeObj_Get(object_);
    AnimController_SetAnimationAndTime(controller_, idle_, 2400);
    EXPECT_EQ(o->isDirty, 1);
    BoneDynCubeObj_UpdateHierarchy(object_);
    EXPECT_NEAR(o->vRootOffset.x, 2400, 1e-2);
    Quat32 half;
    Quat32_SLERP(&half, &kIdentity, &kQuarterZ, 0.5f);
    // Bone records hold object-space rotations after the rebuild; bone 0 is
    // unturned, so bone 1's is its local one.
    const Quat32& q = o->atBones[1].qRotation;
    EXPECT_NEAR(q.z, half.z, 1e-5);
    EXPECT_NEAR(q.w, half.w, 1e-5);

    AnimController_SetIgnoreTranslation(controller_, 1);
    o->isDirty = 1;
    BoneDynCubeObj_UpdateHierarchy(object_);
    EXPECT_EQ(o->vRootOffset.x, 0.0f);
}

// The refused animation also drops the one that was playing, so no animation is left active.
TEST_F(AnimControllerTest, AnAnimationOfAnotherSkeletonIsRefused) {
    Anim* other = Load(Idle({2, 0, 0}), "other");
    AnimController_SetAnimationAndTime(controller_, idle_, 0);
    AnimController_SetAnimationAndTime(controller_, other, 0);
    EXPECT_EQ(AnimController_GetActiveAnimation(controller_), nullptr);
    EXPECT_NE(AnimController_GetFlags(controller_) & ANIMCONTROLLER_NO_ANIMATION, 0);
}

// The fraction is taken of the total time 4800, so 0.5 gives 2400 and 0.25 gives 1200. Negative,
// NaN and infinite fractions give 0. A fraction of 2.0 ends at 4800 when looping is off.
TEST_F(AnimControllerTest, ParametricStepsCountBadFractionsAsZero) {
    AnimController_SetAnimationAndTime(controller_, idle_, 1000);
    AnimController_SetLoop(controller_, 0);
    const struct {
        float fraction;
        int32_t time;
    } cases[] = {{0.5f, 2400}, {-1.0f, 0}, {std::nanf(""), 0}, {0.25f, 1200}, {INFINITY, 0}, {2.0f, 4800}};
    for (const auto& c : cases) {
        AnimController_StepParametric(controller_, c.fraction);
        EXPECT_EQ(Time(), c.time) << c.fraction;
    }
}

// Deleting the controller takes its source count back off the object.
TEST_F(AnimControllerTest, DeletingTheControllerCountsItOut) {
    AnimController_SetAnimationAndTime(controller_, idle_, 0);
    QTask_Delete(controller_);
    EXPECT_EQ(BoneDynCubeObj_Get(object_)->nSources, 0);
}

// Two controllers under a blender: A holds the rest pose, B turns bone 1.
class AnimBlenderTest : public AnimControllerTest {
protected:
    // A holds bone 1 unturned, bone 2 at a quarter turn and the root at 0. B holds bone 1 at a
    // quarter turn, bone 2 unturned and the root at 100. The blender takes both controllers as its
    // children.
    void SetUp() override {
        AnimControllerTest::SetUp();
        QTask_Delete(controller_);
        controller_ = nullptr;
        Hierarchy* h = BoneDynCubeObj_Get(object_)->ptHierarchy;
        a_ = AnimController_New(object_, h);
        b_ = AnimController_New(object_, h);
        AnimController_SetAnimationAndTime(a_, Load(Pose("rest", kIdentity, kQuarterZ, 0), "rest"), 0);
        AnimController_SetAnimationAndTime(b_, Load(Pose("turn", kQuarterZ, kIdentity, 100), "turn"), 0);
        blender_ = AnimBlender_New(object_, a_, b_);
        ASSERT_NE(blender_, nullptr);
    }
    // The local pose the blender writes.
    Quat32 Bone(int32_t i) {
        // Firing the interpolate event on the blender writes the blended local pose into the
        // object's bone records.
        QTask_TriggerQTaskEventNoContext(blender_, BoneDynCubeObj_GetInterpolateQTaskEvent());
        return BoneDynCubeObj_Get(object_)->atBones[i].qRotation;
    }
    bool Finished() const { return (AnimBlender_Get(blender_)->tSource.nFlags & ANIMBLENDER_FINISHED) != 0; }
    static void ExpectQuat(const Quat32& q, const Quat32& want, const char* what) {
        EXPECT_NEAR(q.x, want.x, 1e-5) << what;
        EXPECT_NEAR(q.y, want.y, 1e-5) << what;
        EXPECT_NEAR(q.z, want.z, 1e-5) << what;
        EXPECT_NEAR(q.w, want.w, 1e-5) << what;
    }
    QTask* a_ = nullptr;
    QTask* b_ = nullptr;
    QTask* blender_ = nullptr;
};

// There are three sources: two controllers and the blender.
TEST_F(AnimBlenderTest, ANewBlenderIsFinishedShowingBAndOwnsBothSources) {
    EXPECT_TRUE(Finished());
    EXPECT_EQ(a_->ptParent, blender_);
    EXPECT_EQ(b_->ptParent, blender_);
    EXPECT_EQ(BoneDynCubeObj_Get(object_)->nSources, 3);
    ExpectQuat(Bone(1), kQuarterZ, "bone 1 from B");
    EXPECT_NEAR(BoneDynCubeObj_Get(object_)->vRootOffset.x, 100, 1e-4);
}

// At 160 per run, 15 runs reach 2400 of the 4800 blend. That gives a weight of 0.5, so the root is
// at 50 and bone 1 is halfway. The weight reaches 1 after 30 runs, but the finished flag only
// appears on the next run.
TEST_F(AnimBlenderTest, AOneSecondBlendIsHalfwayAfterFifteenRunsAndFinishesOnTheThirtyFirst) {
    AnimBlender_Blend(blender_, a_, b_, 4800);
    EXPECT_FALSE(Finished());
    ExpectQuat(Bone(1), kIdentity, "start: A");
    Run(15);
    Quat32 half;
    Quat32_SLERP(&half, &kIdentity, &kQuarterZ, 0.5f);
    ExpectQuat(Bone(1), half, "halfway");
    EXPECT_NEAR(BoneDynCubeObj_Get(object_)->vRootOffset.x, 50, 1e-3);
    Run(15);
    EXPECT_FALSE(Finished());
    ExpectQuat(Bone(1), kQuarterZ, "B alone");
    Run(1);
    EXPECT_TRUE(Finished());
    EXPECT_EQ(AnimController_GetFlags(a_) & ANIMCONTROLLER_NO_ANIMATION, 0) << "A is kept without clear-when-finished";
}

// A blend time of 0 finishes at once, and with clear-when-finished set, A loses its animation.
TEST_F(AnimBlenderTest, BlendTimeZeroFinishesAtOnceAndClearsAWhenAsked) {
    AnimBlender_SetClearWhenFinished(blender_, 1);
    AnimBlender_Blend(blender_, a_, b_, 0);
    EXPECT_TRUE(Finished());
    EXPECT_NE(AnimController_GetFlags(a_) & ANIMCONTROLLER_NO_ANIMATION, 0);
    ExpectQuat(Bone(1), kQuarterZ, "B");
}

// When B has no animation, the blender writes unit rotations and leaves the root offset at the 7
// it was given.
TEST_F(AnimBlenderTest, WithoutAnAnimationInBTheBonesSnapToUnitAndTheRootStays) {
    AnimController_ClearAnimation(b_);
    BoneDynCubeObj_Get(object_)->vRootOffset.x = 7;
    ExpectQuat(Bone(1), kIdentity, "unit");
    ExpectQuat(Bone(2), kIdentity, "unit");
    EXPECT_EQ(BoneDynCubeObj_Get(object_)->vRootOffset.x, 7.0f);
}

// B's mask drives only bone 1. A 160 blend takes one run to reach full weight and finishes on the
// second. Bone 2 and the root then come from A, whose pose has bone 2 at a quarter turn and the
// root at 0.
TEST_F(AnimBlenderTest, AfterTheBlendABonesThatBLeavesAloneFollowA) {
    static const uint8_t upper[ANIM_MASK_SIZE] = {0, 1, 0};
    AnimController_SetAnimated(b_, upper);
    AnimBlender_Blend(blender_, a_, b_, 160);
    Run(2);
    ASSERT_TRUE(Finished());
    ExpectQuat(Bone(1), kQuarterZ, "bone 1 from B");
    ExpectQuat(Bone(2), kQuarterZ, "bone 2 from A");
    EXPECT_NEAR(BoneDynCubeObj_Get(object_)->vRootOffset.x, 0, 1e-4) << "B does not drive the root";

    // A blender whose mask leaves out bone 0 never writes the root.
    static const uint8_t noRoot[ANIM_MASK_SIZE] = {0, 1, 1};
    // The root was set to -3 just before, and it keeps that value because the blender's mask
    // leaves out bone 0.
    AnimBlender_SetAnimated(blender_, noRoot);
    BoneDynCubeObj_Get(object_)->vRootOffset.x = -3;
    Bone(1);
    EXPECT_EQ(BoneDynCubeObj_Get(object_)->vRootOffset.x, -3.0f);
}

// ---- Magic objects ----

TEST_F(AnimControllerTest, AnAnimationsAttachObjectFollowsItsKeyframes) {
    // Attach 0 ("prop") has keys at 1200 and 3600. Before the first key it holds the first key,
    // after the last key it holds the last, and between them it interpolates, so at 2400 x is 50
    // and the turn is half. The controller makes one RigidMagicObj child for the attach, and
    // clearing the animation removes it.
    MkAnim a = Pose("carry", kIdentity, kIdentity, 0);
    a.atAttach.push_back({"prop", {0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0}, -1, std::nullopt});
    a.atEvents.push_back(MkAnim_AttachObjectKey(1200, 0, {0, 0, 0}, kIdentity));
    a.atEvents.push_back(MkAnim_AttachObjectKey(3600, 0, {100, 0, 0}, kQuarterZ));
    Anim* carry = Load(a, "carry");
    Quat32 half;
    Quat32_SLERP(&half, &kIdentity, &kQuarterZ, 0.5f);
    const struct {
        int32_t time;
        float x;
        Quat32 q;
    } cases[] = {{0, 0, kIdentity}, {1200, 0, kIdentity}, {2400, 50, half}, {3600, 100, kQuarterZ}, {4000, 100, kQuarterZ}};
    for (const auto& c : cases) {
        AnimController_SetAnimationAndTime(controller_, carry, c.time);
        QTask* part = QTask_GetFirstChild(controller_);
        ASSERT_NE(part, nullptr);
        ASSERT_EQ(part->nType, RigidMagicObj_GetQTaskType());
        EXPECT_EQ(QTask_GetNextSibling(part), nullptr);
        QTask_TriggerQTaskEventNoContext(controller_, BoneDynCubeObj_GetInterpolateQTaskEvent());
        const ModelObj* m = ModelObj_Get(part);
        EXPECT_NEAR(m->vRelativePosition.x, c.x, 1e-3) << c.time;
        // Rotation about z: m10 = 2(xy + zw) = sin of the angle.
        EXPECT_NEAR(m->mRelativeOrientation.m10, 2 * c.q.z * c.q.w, 1e-5) << c.time;
        EXPECT_NEAR(m->mRelativeOrientation.m00, 1 - 2 * c.q.z * c.q.z, 1e-5) << c.time;
    }
    AnimController_ClearAnimation(controller_);
    EXPECT_EQ(QTask_GetFirstChild(controller_), nullptr);
}

// A magic part reports no hit when its owner or the part itself asks, and a hit when another
// object asks. A rigid part whose model is not found gets radius 1.
TEST_F(AnimControllerTest, AMagicObjectNeverCollidesWithItsOwner) {
    QTask* other = QTask_NewFn(nullptr, eSkin_, nullptr);
    ModelObjCreateRecord record{};
    record.zModelName = "chain3";
    record.ptOwner = object_;
    record.nAttachIndex = -1;
    record.nBone = -1;
    record.mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    record.mRelativeOrientation = record.mOrientation;
    QTask* bone = QTask_NewFn(object_, BoneMagicObj_GetQTaskType(), &record);
    record.zModelName = "none";
    QTask* rigid = QTask_NewFn(object_, RigidMagicObj_GetQTaskType(), &record);
    EXPECT_EQ(QObj_Get(rigid)->fRadius, 1.0f) << "no model: radius 1";
    for (QTask* part : {bone, rigid}) {
        const struct {
            QTask* asking;
            uint8_t hit;
        } cases[] = {{object_, 0}, {part, 0}, {other, 1}};
        for (const auto& c : cases) {
            CollisionFilter filter{7, c.asking};
            QTask_TriggerQTaskEvent(part, QTASK_EVENT_COLLISION_EVAL, &filter);
            EXPECT_EQ(filter.isHit, c.hit);
        }
    }
    QTask_Delete(other);
}

// A bone part whose model is missing ends the process with code 1 and names the model.
TEST_F(AnimControllerTest, ASkinnedPartWithoutItsModelIsFatal) {
    ModelObjCreateRecord record{};
    record.zModelName = "missing";
    record.nAttachIndex = -1;
    record.nBone = -1;
    EXPECT_EXIT(QTask_NewFn(object_, BoneMagicObj_GetQTaskType(), &record), testing::ExitedWithCode(1),
                "VirModel \"missing\" not available");
}

}  // namespace
