// The human's animation layers, the bone-to-part map, the part a bullet hit,
// the blood of a hit and the damage tables, on a generated 22-bone skeleton in
// the running start-up chain.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "common/anim_library.h"
#include "common/anim_samples.h"
#include "common/human_skeleton.h"
#include "common/weapon_defs.h"
#include "foundation/resource.h"
#include "game/config.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/humandamage.h"
#include "humans/player/humanplayer.h"
#include "mkdata/animwriter.h"
#include "models/animblender.h"
#include "models/animcontroller.h"
#include "models/animtrigger.h"
#include "models/hierarchy.h"
#include "models/model_chain_fixture.h"
#include "models/modelobj.h"
#include "models/mtp_samples.h"
#include "objects/bullethole.h"
#include "presentation/effects/particle2ddyncubeobj.h"
#include "script/script.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "weapons/weapontypeanim.h"
#include "world/worldquery.h"

namespace {

using vaq2test::kHumanBones;

// Linear search of the shared bone-name list; a name not in it gives -1, which callers pass on as
// an out-of-range bone.
int32_t BoneIndex(const std::string& name) {
    for (size_t i = 0; i < kHumanBones.size(); ++i)
        if (kHumanBones[i] == name) return static_cast<int32_t>(i);
    return -1;
}

// Magic vertex 1 on the centre bone, at the groin.
MkModel Body(size_t extraBones = 0) {
    // Every model starts from the same 22-bone human skeleton, so the only difference between
    // skeletons is the count of spare bones added below.
    MkModel m = vaq2test::SkinnedModel();
    vaq2test::PutHumanSkeleton(m);
    // Other skeletons: a spare bone more under the last finger.
    for (size_t i = 0; i < extraBones; ++i) {
        // Gives the current last bone one child and appends a childless bone, so each spare hangs
        // under the previous one; Body(2) has 24 bones.
        m.atTopology.back() = 1;
        m.atTopology.push_back(0);
        m.azBoneNames.push_back("spare" + std::to_string(i));
    }
    // resize fills only the new entries, so the skeleton's own rest offsets stay as they were and
    // only spares get the 100-unit offset up.
    m.atRestOffsets.resize(m.atTopology.size(), MkVec3{0, 0, 100});
    // Vertex 1 is the groin point that the bullet-direction test reads back with
    // BoneDynCubeObj_GetMagicVertexPos.
    m.atMagicVertices = {{{0, 0, 400}, 8}, {{0, 0, 0}, 0}};
    return m;
}

// The event handlers are captureless lambdas converted to plain function pointers, so they can
// only report through globals like these.
int g_triggers = 0;
int g_stains = 0;
float g_stainSize = 0;
GameTextureItem* g_stainTexture = nullptr;

// Builds five models with distinct skeletons, a task tree for the bodies, and a test task type
// that records animation triggers and bullet-hole requests.
class HumanAnimTest : public vaq2test::ModelChainTest {
protected:
    void SetUp() override {
        // TearDown still runs after a skip here, which is why it returns early while root_ is
        // null.
        if (!vaq2test::HasRealHierarchy()) GTEST_SKIP() << "needs the bone hierarchies";
        ModelChainTest::SetUp();
        std::vector<std::string> names = {"body_1"};
        Model("body_1", Body());
        // other1_1 to other4_1 carry one to four spare bones, so each has its own hierarchy and
        // takes its own animated-info slot.
        for (int32_t i = 1; i <= 4; ++i) {
            names.push_back("other" + std::to_string(i) + "_1");
            Model(names.back(), Body(static_cast<size_t>(i)));
        }
        ASSERT_NE(Package("humans", vaq2test::PackageOf(names)), nullptr);
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        // Blood emitters are expected to be parented to this dynamic task; the blood test compares
        // against it.
        dynamic_ = QTask_NewFn(root_, Level_GetDynamicQTaskType(), nullptr);
        eTest_ = QTask_NewQTaskType("HumanAnimTestObject", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        // Counts every kTrigger event that reaches a test object, including those routed from a
        // human's animation through the trigger table.
        QTask_LinkQTaskEventHandlerFn(eTest_, AnimTrigger_GetTriggerAnimTriggerQTaskEvent(), [](QTask*, void*) -> void* {
            ++g_triggers;
            return nullptr;
        });
        // Only objects of the test type answer the bullet-hole event, so a drop hitting any other
        // object leaves no stain.
        QTask_LinkQTaskEventHandlerFn(eTest_, BulletHole_GetCreateBulletHoleTaskEvent(), [](QTask*, void* c) -> void* {
            auto* request = static_cast<BulletHoleCreateRequest*>(c);
            ++g_stains;
            g_stainSize = request->fSize;
            g_stainTexture = request->ptTexture;
            return nullptr;
        });
        // Reset per test, because the globals outlive each fixture instance.
        g_triggers = g_stains = 0;
        // The trigger table is global; saving its count and restoring it in TearDown stops
        // kTrigger entries from piling up across tests.
        savedTriggers_ = AnimTrigger_nTrigger;
        AnimTrigger_atTrigger[AnimTrigger_nTrigger++] = AnimTriggerType{kTrigger, static_cast<uint16_t>(eTest_), nullptr};
    }
    // Order matters: root_ and every body under it go first, then the published animations, and
    // the test type only after its tasks are gone.
    void TearDown() override {
        if (!root_) return;
        AnimTrigger_nTrigger = savedTriggers_;
        QTask_Delete(root_);
        for (Anim* a : anims_) {
            Hierarchy_UnRegisterAnim(a);
            Hierarchy_FreeAnim(a);
        }
        QTask_DeleteQTaskType(eTest_);
        ModelChainTest::TearDown();
    }

    QTask* NewBody(const char* model = "body_1") {
        // Bodies are children of root_, so deleting root_ in TearDown removes any body a test left
        // alive.
        QTask* h = QTask_NewFn(root_, Human_GetQTaskType(), nullptr);
        // The model name chooses the skeleton, and so the animated-info slot the body joins.
        Human_SetTeam(h, 0, model);
        return h;
    }
    // An animation of the body's skeleton, with a trigger at tick 100 when asked.
    Anim* Load(const std::string& name, bool trigger = false, int32_t ticks = 4800) {
        MkAnim a = vaq2test::HumanStillAnim(name, ticks);
        if (trigger) a.atEvents.push_back(MkAnim_TriggerKey(100, -1, kTrigger, {0, 0, 0}));
        return vaq2test::PublishAnim(a, images_, anims_);
    }
    QTask* NewTestObject() { return QTask_NewFn(root_, eTest_, nullptr); }

    // The same id is used in the trigger-table entry and in the animation keys, which is how an
    // animation's event reaches eTest_.
    static constexpr int16_t kTrigger = 77;
    QTask* root_ = nullptr;
    QTask* dynamic_ = nullptr;
    QTaskType eTest_ = QTASK_TYPE_UNDEFINED;
    int32_t savedTriggers_ = 0;
    // A deque keeps earlier images at their addresses when more are pushed, so published
    // animations can go on pointing into them.
    std::deque<std::vector<uint8_t>> images_;
    std::vector<Anim*> anims_;
};

// ---- The skeleton's table ----

TEST_F(HumanAnimTest, BonesMapToTheirPartsAndStrayBonesToTheUpperBody) {
    QTask* body = NewBody();
    Hierarchy* skeleton = Human_GetHierarchy(body);
    ASSERT_NE(skeleton, nullptr);
    const struct {
        const char* bone;
        int32_t part;
    } cases[] = {{"lower left fingers", 9}, {"left hand", 9},      {"upper body", 12},    {"shoulders", 12},
                 {"lower body", 12},        {"center", 12},        {"head end", 16},      {"lower right fingers", 3},
                 {"lower right arm", 4},    {"upper left arm", 11}, {"right toe end", 0}, {"lower left leg", 7},
                 {"upper right leg", 2}};
    // Each listed bone has to map to the expected part; the streamed bone name tells a failing
    // case apart.
    for (const auto& c : cases) EXPECT_EQ(HumanAnim_GetDamagePart(skeleton, BoneIndex(c.bone)), c.part) << c.bone;
    // Both an index below zero and one past the table fall back to 12, the same part the trunk
    // bones get.
    EXPECT_EQ(HumanAnim_GetDamagePart(skeleton, -1), 12);
    EXPECT_EQ(HumanAnim_GetDamagePart(skeleton, 256), 12);
    const HumanAnim& a = Human_Get(body)->tAnim;
    EXPECT_EQ(a.nHeadBone, BoneIndex("head"));
    EXPECT_EQ(a.nShouldersBone, BoneIndex("shoulders"));
    // A new body has no lower state yet, its first lower controller active, and no upper
    // controller.
    EXPECT_EQ(a.nLowerLayerState, -1);
    EXPECT_EQ(a.ptActiveLowerController, a.aptLowerController[0]);
    EXPECT_EQ(a.ptActiveUpperController, nullptr);
}

TEST_F(HumanAnimTest, SkeletonsShareASlotUntilTheirLastHumanGoes) {
    QTask* first = NewBody();
    QTask* second = NewBody();
    Hierarchy* skeleton = Human_GetHierarchy(first);
    // One slot per hierarchy, shared by every human with that skeleton and counted in nUsers.
    HumanAnimatedInfo* slot = HumanAnim_FindAnimatedInfo(skeleton);
    EXPECT_EQ(slot->ptHierarchy, skeleton);
    EXPECT_EQ(slot->nUsers, 2);
    // More skeletons than the old three-slot table held.
    std::vector<QTask*> others;
    for (int32_t i = 1; i <= 4; ++i) others.push_back(NewBody(("other" + std::to_string(i) + "_1").c_str()));
    // Each other model has a different bone count, so each gets a fresh slot with a single user.
    for (QTask* o : others) EXPECT_EQ(HumanAnim_FindAnimatedInfo(Human_GetHierarchy(o))->nUsers, 1);
    QTask_Delete(first);
    EXPECT_EQ(slot->nUsers, 1);
    QTask_Delete(second);
    // Deleting the last user frees the slot by clearing its hierarchy key.
    EXPECT_EQ(slot->ptHierarchy, nullptr) << "the slot is free again";
    // A change of model moves the human to the other skeleton's slot.
    QTask* body = NewBody();
    // Switching body to other1_1 joins the slot of others[0], so that slot goes from 1 to 2 users.
    Human_SetTeam(body, 0, "other1_1");
    EXPECT_EQ(HumanAnim_FindAnimatedInfo(Human_GetHierarchy(body))->nUsers, 2);
}

TEST_F(HumanAnimTest, AFullSkeletonTableStops) {
    // Runs in a child process; HIERARCHY_MAX_SKELETONS+1 distinct addresses, used here only as
    // keys, each claim a slot until the one past capacity makes the module exit with code 1.
    EXPECT_EXIT(
        {
            static char keys[HIERARCHY_MAX_SKELETONS + 1];
            for (char& k : keys) HumanAnim_FindAnimatedInfo(reinterpret_cast<Hierarchy*>(&k))->ptHierarchy =
                                     reinterpret_cast<Hierarchy*>(&k);
        },
        testing::ExitedWithCode(1), "No more AnimatedInfo slots free in HumanAnim module");
}

// ---- Layers ----

TEST_F(HumanAnimTest, ASecondLowerChangeWithinABlendFadesFromTheFirstOnesController) {
    QTask* body = NewBody();
    Anim* walk = Load("walk");
    Anim* run = Load("run");
    Anim* crouch = Load("crouch");
    const HumanAnim& a = Human_Get(body)->tAnim;
    QTask* controllerA = a.aptLowerController[0];
    QTask* controllerB = a.aptLowerController[1];
    // A switch with zero blend still alternates controllers: the first lower change moves from
    // slot 0 to slot 1, the second back to slot 0.
    HumanAnim_SetAnimation(body, walk, 0, 0.0f);
    EXPECT_EQ(a.ptActiveLowerController, controllerB);
    HumanAnim_SetAnimation(body, run, 0, 0.5f);
    EXPECT_EQ(a.ptActiveLowerController, controllerA);
    // A change while the 0.5 s blend runs fades from run, held by controllerA, into controllerB,
    // which is reloaded with crouch and so drops walk.
    HumanAnim_SetAnimation(body, crouch, 480, 0.5f);
    const AnimBlender* blender = AnimBlender_Get(a.ptLowerBlender);
    EXPECT_EQ(blender->ptA, controllerA) << "from the controller the first change made active";
    EXPECT_EQ(blender->ptB, controllerB);
    // 0.5 s gives 2400 ticks; the upper-layer test gives 0.25 s as 1200.
    EXPECT_EQ(blender->nBlendTime, 2400);
    EXPECT_EQ(AnimController_Get(controllerA)->ptAnim, run);
    EXPECT_EQ(AnimController_Get(controllerB)->ptAnim, crouch) << "walk, the oldest, is gone";
    EXPECT_EQ(AnimController_GetAnimationTime(controllerB), 480);
    EXPECT_EQ(AnimController_GetFlags(controllerB) & ANIMCONTROLLER_AUTO_STEP, 0) << "the owner steps it";
    // The outgoing controller keeps playing during the fade but fires no triggers.
    EXPECT_NE(AnimController_GetFlags(controllerA) & ANIMCONTROLLER_SUPPRESS_TRIGGERS, 0);
    EXPECT_EQ(HumanAnim_IsBlendFinished(body), 0);
    HumanAnim_UpdateAnim(body);
    // One update moves the incoming controller from 480 to 640, a 160-tick step.
    EXPECT_EQ(AnimController_GetAnimationTime(controllerB), 480 + 160);
    EXPECT_STREQ(HumanAnim_GetActiveAnimation(body), "crouch");
    EXPECT_EQ(HumanAnim_GetAnimationTotalTime(body), 4800);
}

TEST_F(HumanAnimTest, WithoutAWeaponAStatePlaysStandAndAStrangeStateChangesNothing) {
    QTask* body = NewBody();
    Load("stand");
    // With no weapon, state 3 resolves to the animation named stand, and the call returns the
    // state it took.
    EXPECT_EQ(HumanAnim_SetAnimationAndTimeFromState(body, 3, 0, 0.0f), 3);
    EXPECT_STREQ(HumanAnim_GetActiveAnimation(body), "stand");
    EXPECT_EQ(Human_Get(body)->tAnim.nLowerLayerState, 3);
    // An unknown state, either too high or negative, changes nothing and returns the state already
    // playing.
    EXPECT_EQ(HumanAnim_SetAnimationAndTimeFromState(body, 109, 0, 0.0f), 3);
    EXPECT_EQ(HumanAnim_SetAnimationAndTimeFromState(body, -1, 0, 0.0f), 3);
    EXPECT_EQ(Human_Get(body)->tAnim.nLowerLayerState, 3);
    HumanAnim_SetAnimationAtEndFromState(body, 4, 0.0f);
    // Starting at the end puts the controller at the animation's full length, 4800.
    EXPECT_EQ(AnimController_GetAnimationTime(Human_Get(body)->tAnim.ptActiveLowerController), 4800);
    // An upper-body state that cannot be resolved returns -1 and leaves the upper layer empty.
    EXPECT_EQ(HumanAnim_SetUpperBodyAnimationAndTimeFromState(body, 200, 0, 0.0f), -1);
    EXPECT_EQ(Human_Get(body)->tAnim.ptActiveUpperController, nullptr);
}

TEST_F(HumanAnimTest, TheTwoBackwardIdsPlayFromTheEndTowardsTheStart) {
    Anim* anim = Load("climb");
    vaq2test::WeaponDefs defs;
    WeaponType* type = defs.AddWeapon("WEAPON_ID_TEST", "test", WEAPONCATEGORY_PRIMARY, WEAPONTYPE_GUN);
    QTask* body = NewBody();
    Human* h = Human_Get(body);
    ASSERT_NE(h->ptWeapon, nullptr);
    Weapon_EnableWeaponType(h->ptWeapon, "WEAPON_ID_TEST", 1);
    // A stack table, hooked into the weapon type and restored at the end so nothing points at it
    // once the test returns.
    WeaponTypeAnim table{};
    table.ptHierarchy = Human_GetHierarchy(body);
    type->aptAnimTable[0] = &table;
    int32_t states[HUMANANIM_NUM_STATES] = {};
    h->ptStateAnimData = states;
    h->nStateAnimDataCount = HUMANANIM_NUM_STATES;
    struct Case {
        int32_t id;
        int32_t time;  // where it starts from 600 ticks in
        bool isBackwards;
    };
    // Ids 233 and 235 start 600 ticks from the end, at 4200, and fall on update; 234 starts at 600
    // and rises.
    for (const Case c : {Case{233, 4800 - 600, true}, Case{235, 4800 - 600, true}, Case{234, 600, false}}) {
        table.aptAnim[c.id] = anim;
        // State 5 is redirected through the body's own state table to the id under test.
        states[5] = c.id;
        EXPECT_EQ(HumanAnim_SetAnimationAndTimeFromState(body, 5, 600, 0.0f), 5) << c.id;
        QTask* controller = h->tAnim.ptActiveLowerController;
        EXPECT_EQ(AnimController_GetAnimationTime(controller), c.time) << c.id;
        HumanAnim_UpdateAnim(body);
        EXPECT_EQ(AnimController_GetAnimationTime(controller) < c.time, c.isBackwards) << c.id;
        // Cleared per case so the next id cannot fall back on the previous id's animation.
        table.aptAnim[c.id] = nullptr;
    }
    h->ptStateAnimData = nullptr;
    type->aptAnimTable[0] = nullptr;
    // The body is deleted while states and table are still alive.
    QTask_Delete(body);
}

TEST_F(HumanAnimTest, AStateIsKnownUpToTheLengthOfItsBodysOwnTable) {
    QTask* body = NewBody();
    Human* h = Human_Get(body);
    int32_t states[153] = {};
    h->ptStateAnimData = states;
    struct Case {
        int32_t count, state;
        bool isKnown;
    };
    // The count bounds the known states: with 109, state 108 is the last known one and 120 is
    // unknown; with 153, state 120 is known and 153 is one past the end.
    for (const Case c : {Case{109, 108, true}, Case{109, 120, false}, Case{153, 120, true}, Case{153, 153, false}}) {
        h->nStateAnimDataCount = c.count;
        // With no lower state, an unknown state returns -1 instead of a previous state, so known
        // and unknown cases give different results.
        h->tAnim.nLowerLayerState = -1;
        EXPECT_EQ(HumanAnim_SetAnimationAndTimeFromState(body, c.state, 0, 0.0f), c.isKnown ? c.state : -1)
            << c.count << " " << c.state;
    }
    h->ptStateAnimData = nullptr;
    QTask_Delete(body);
}

TEST_F(HumanAnimTest, TheUpperLayerFadesInAndOutAndClearingNothingDoesNothing) {
    QTask* body = NewBody();
    Anim* reload = Load("reload");
    const HumanAnim& a = Human_Get(body)->tAnim;
    const AnimBlender* combining = AnimBlender_Get(a.ptBlender);
    // Clearing an empty upper layer only resets the combining blender to show the lower layer,
    // with no blend time.
    HumanAnim_ClearUpperBodyAnimation(body, 0.5f);
    EXPECT_EQ(combining->ptA, a.ptUpperBlender);
    EXPECT_EQ(combining->ptB, a.ptLowerBlender) << "still showing the lower layer";
    EXPECT_EQ(combining->nBlendTime, 0);

    HumanAnim_SetUpperBodyAnimationFromHeader(body, reload, 0, 0.25f);
    EXPECT_EQ(a.ptActiveUpperController, a.aptUpperController[0]);
    // Setting an upper animation swaps the combining blender so that it fades from the lower layer
    // to the upper over 1200 ticks.
    EXPECT_EQ(combining->ptA, a.ptLowerBlender);
    EXPECT_EQ(combining->ptB, a.ptUpperBlender);
    EXPECT_EQ(combining->nBlendTime, 1200);
    EXPECT_STREQ(HumanAnim_GetActiveUpperBodyAnimation(body), "reload");
    // A second set alternates to the other upper controller even when the animation is the same.
    HumanAnim_SetUpperBodyAnimationFromHeader(body, reload, 0, 0.25f);
    EXPECT_EQ(a.ptActiveUpperController, a.aptUpperController[1]);

    // Clearing with 0.5 s fades back to the lower layer over 2400 ticks and drops the active upper
    // controller.
    HumanAnim_ClearUpperBodyAnimation(body, 0.5f);
    EXPECT_EQ(a.ptActiveUpperController, nullptr);
    EXPECT_EQ(combining->ptA, a.ptUpperBlender);
    EXPECT_EQ(combining->ptB, a.ptLowerBlender);
    EXPECT_EQ(combining->nBlendTime, 2400);
}

TEST_F(HumanAnimTest, OneAnimationOnBothLayersFiresTheLowerLayersTriggersOnly) {
    QTask* body = NewBody();
    Anim* wave = Load("wave", true);
    Anim* other = Load("other", true);
    const HumanAnim& a = Human_Get(body)->tAnim;
    HumanAnim_SetAnimation(body, wave, 0, 0.0f);
    HumanAnim_SetUpperBodyAnimationFromHeader(body, wave, 0, 0.0f);
    g_triggers = 0;
    // The lower layer's update passes tick 100 and fires wave's trigger once.
    HumanAnim_UpdateAnim(body);
    // Steps the upper controller directly; with wave on both layers it adds no second trigger, so
    // the count stays at one.
    QTask_TriggerQTaskEventNoContext(a.ptActiveUpperController, QTASK_EVENT_RUN);
    EXPECT_EQ(g_triggers, 1);

    // Different animations: each layer fires its own.
    HumanAnim_SetUpperBodyAnimationFromHeader(body, other, 0, 0.0f);
    g_triggers = 0;
    // With a different animation, the upper controller fires other's trigger itself.
    QTask_TriggerQTaskEventNoContext(a.ptActiveUpperController, QTASK_EVENT_RUN);
    EXPECT_EQ(g_triggers, 1);
}

TEST_F(HumanAnimTest, ScriptDefinedHumanTriggersActOnTheAnimatedBodyAndOnNothingElse) {
    // What an animation-trigger script may say: the feet and dead-body
    // triggers handled by the human type itself.
    ASSERT_EQ(Script_ParseLineInt32("DefineAnimTrigger(1010, TASKTYPE_HUMAN)"), 1);
    ASSERT_EQ(Script_ParseLineInt32("DefineAnimTrigger(13, TASKTYPE_HUMAN)"), 1);
    QTask* body = NewBody();
    Human* h = Human_Get(body);
    // Grounded and alive, so a feet trigger can count a step.
    h->tGroundTrace.isHit = 1;
    h->isDead = 0;
    h->nFeetSoundSequence = 0;
    MkAnim steps = vaq2test::HumanStillAnim("steps", 4800);
    // Two human trigger ids plus kTrigger at the same tick; only kTrigger reaches the test type.
    for (int16_t id : {int16_t(1010), int16_t(13), kTrigger})
        steps.atEvents.push_back(MkAnim_TriggerKey(100, -1, id, {0, 0, 0}));
    Anim* walk = vaq2test::PublishAnim(steps, images_, anims_);
    ASSERT_NE(walk, nullptr);
    HumanAnim_SetAnimation(body, walk, 0, 0.0f);
    g_triggers = 0;
    HumanAnim_UpdateAnim(body);
    ASSERT_EQ(g_triggers, 1) << "the animation passed its triggers";
    // Of the two human triggers, exactly one moved nFeetSoundSequence, from 0 to 1.
    EXPECT_EQ(h->nFeetSoundSequence, 1) << "the step was taken by the animated body";
    // Fired with no object, or on an object that is not a human: nothing.
    const Real64x3 at{0, 0, 0};
    for (int32_t id : {1010, 13}) {
        // With a null object, or with an object of the test type, neither human trigger touches
        // the animated body's step count.
        AnimTrigger_Trigger(id, nullptr, nullptr);
        AnimTrigger_Trigger(id, NewTestObject(), &at);
    }
    EXPECT_EQ(h->nFeetSoundSequence, 1);
}

TEST_F(HumanAnimTest, WithoutAWeaponObjectTheWeaponSitsAMetreAboveTheHuman) {
    QTask* body = NewBody();
    ModelObj_Get(body)->tDynCubeObj.tQObj.vPosition = Real64x3{100, 200, 300};
    Real32x9_CreateGamma(&ModelObj_Get(body)->mOrientation, 0.5f);
    Real64x3 position;
    Real32x9 orientation;
    // With no weapon object, the weapon is placed 4096 units (a metre) straight up from the body
    // and given the body's own orientation.
    HumanAnim_GetWeaponPositionAndOrientation(body, &position, &orientation);
    EXPECT_DOUBLE_EQ(position.x, 100);
    EXPECT_DOUBLE_EQ(position.y, 200);
    EXPECT_DOUBLE_EQ(position.z, 300 + 4096);
    EXPECT_FLOAT_EQ(orientation.m01, ModelObj_Get(body)->mOrientation.m01);
    // Toggles only the flag read back as isRotateUpperBody.
    HumanAnim_DisableUpperBodyRotation(body);
    EXPECT_EQ(Human_Get(body)->isRotateUpperBody, 0);
    HumanAnim_EnableUpperBodyRotation(body);
    EXPECT_EQ(Human_Get(body)->isRotateUpperBody, 1);
}

// ---- The part a bullet hit ----

TEST_F(HumanAnimTest, TheShotsDirectionMakesChestBackAndGroin) {
    QTask* body = NewBody();
    Human* h = Human_Get(body);
    ModelObj_Get(body)->tDynCubeObj.tQObj.vPosition = Real64x3{1000, 0, 0};
    Real64x3 groin;
    // Magic vertex 1, on the centre bone, marks the groin; the other points are placed relative to
    // it.
    BoneDynCubeObj_GetMagicVertexPos(body, 1, &groin);
    // 2000 units above the groin counts as torso height; 300 units to the side keeps a point at
    // groin height.
    const Real64x3 torso{groin.x, groin.y, groin.z + 2000};
    const Real64x3 nearGroin{groin.x + 300, groin.y, groin.z};
    const struct {
        const char* bone;
        Real32x3 shot;  // the shot's direction
        const Real64x3* at;
        float gamma;  // the body's heading
        int32_t part;
    } cases[] = {
        {"upper body", {0, 1, 0}, &torso, 0.0f, 14},   {"upper body", {0, -1, 0}, &torso, 0.0f, 13},
        {"upper body", {-1, -1, 0}, &torso, 0.0f, 12}, {"upper body", {0, 1, 0}, &torso, REAL32_PI, 13},
        {"upper left leg", {0, -1, 0}, &nearGroin, 0.0f, 15},
        {"upper left leg", {0, 1, 0}, &nearGroin, 0.0f, 8},
        {"upper left leg", {0, -1, 0}, &torso, 0.0f, 8},
    };
    for (const auto& c : cases) {
        // The heading is reset per case, so each case's result depends only on its own shot
        // against that heading.
        Real32x9_CreateGamma(&ModelObj_Get(body)->mOrientation, c.gamma);
        TraceLinesResult trace{};
        trace.ptHitObject = body;
        trace.vHitPoint = *c.at;
        trace.nBone = BoneIndex(c.bone);
        // Only the trace, the shot direction and the hit's scale are filled; the rest stays empty.
        WeaponHitInfo hit{&trace, 1.0f, c.shot, nullptr, {nullptr, nullptr}};
        EXPECT_EQ(HumanDamage_GetDamagePartFromWeaponHit(&h->Damage, body, &hit), c.part)
            << c.bone << " " << c.shot.x << "," << c.shot.y << " heading " << c.gamma;
    }
}

// ---- Tables and the record ----

TEST_F(HumanAnimTest, TheTablesStartWithTheirValuesAndARecordClearsFromItsTable) {
    // Both the single-player and multiplayer tables begin with these values, checked before any
    // record reads them.
    EXPECT_FLOAT_EQ(HumanPlayer_atDamagePartData[16].vMultiplier, 100.0f);
    EXPECT_FLOAT_EQ(HumanPlayer_atDamagePartDataMultiplayer[16].vMultiplier, 100.0f);
    EXPECT_FLOAT_EQ(HumanPlayer_atDamagePartDataMultiplayer[13].vMultiplier, 4.0f);
    EXPECT_FLOAT_EQ(HumanPlayer_atDamagePartData[1].vMultiplier, 0.75f);
    // The expected reaction state for every reaction of part 0, which is the same in both tables.
    const int32_t words[HUMANDAMAGE_NUM_REACTIONS] = {58, 58, 58, 58, 59, 59, 59, 58, 58, 58, 58, 58, 58, 58};
    for (int32_t i = 0; i < HUMANDAMAGE_NUM_REACTIONS; ++i) {
        EXPECT_EQ(HumanPlayer_atDamagePartData[0].anState[i], words[i]) << i;
        EXPECT_EQ(HumanPlayer_atDamagePartDataMultiplayer[0].anState[i], words[i]) << i;
    }
    EXPECT_EQ(HumanPlayer_atDamagePartData[9].anState[0], 63);
    EXPECT_EQ(HumanPlayer_GetDamagePartDataMultiplayer(), HumanPlayer_atDamagePartDataMultiplayer);

    HumanDamage record{};
    // Init takes the table and the maximum damage; nLastPart starts at -1 to mean no part hit yet.
    HumanDamage_Init(&record, HumanPlayer_atDamagePartData, 2.5f);
    EXPECT_FLOAT_EQ(record.vMaxDamage, 2.5f);
    EXPECT_EQ(record.nLastPart, -1);
    EXPECT_FLOAT_EQ(record.atPart[0].vMultiplier, 0.5f);
    EXPECT_FLOAT_EQ(record.atPart[16].vMultiplier, 100.0f);
    record.vDamage = 2.0f;
    // Damage is put on every part so the clear can be checked to reach all of them.
    for (HumanDamagePart& p : record.atPart) p.vDamage = 1.0f;
    HumanDamage_ClearDamage(&record);
    EXPECT_EQ(record.vDamage, 0.0f);
    for (const HumanDamagePart& p : record.atPart) EXPECT_EQ(p.vDamage, 0.0f);
    EXPECT_EQ(HumanDamage_GetDamagePartData(&record, 3), &HumanPlayer_atDamagePartData[3]);
    // The part index 17, past the end, and -1 both fall back to entry 12, the same fallback used
    // by the bone-to-part map.
    EXPECT_EQ(HumanDamage_GetDamagePartData(&record, 17), &HumanPlayer_atDamagePartData[12]);
    EXPECT_EQ(HumanDamage_GetDamagePartData(&record, -1), &HumanPlayer_atDamagePartData[12]);
    HumanDamage_DeInit(&record);
}

// ---- Blood ----

TEST_F(HumanAnimTest, BloodSpraysReuseTheBodysTwoEmittersAndBloodOffMakesNone) {
    PlayerProfile* profile = Config_GetActivePlayerProfile();
    ASSERT_NE(profile, nullptr);
    QTask* body = NewBody();
    HumanDamage* damage = &Human_Get(body)->Damage;
    const Real64x3 at{0, 0, 4096};
    const Real32x3 shot{0, 3, 0};

    // With blood off in the active profile, a hit creates no emitter at all.
    profile->isBlood = 0;
    HumanDamage_CreateFleshEnterEffect(damage, &shot, &at, body);
    EXPECT_EQ(damage->ptEntrySprayRef, nullptr);
    EXPECT_EQ(damage->ptExitSprayRef, nullptr);

    profile->isBlood = 1;
    HumanDamage_CreateFleshEnterEffect(damage, &shot, &at, body);
    QTask* entry = QReference_GetQTask(damage->ptEntrySprayRef);
    QTask* exit = QReference_GetQTask(damage->ptExitSprayRef);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(exit, nullptr);
    // The entry spray lives under the level's dynamic task, not under the body.
    EXPECT_EQ(entry->ptParent, dynamic_);
    auto* entryRecord = reinterpret_cast<Particle2DDynCubeObjTask*>(entry);
    auto* exitRecord = reinterpret_cast<Particle2DDynCubeObjTask*>(exit);
    EXPECT_EQ(entryRecord->nParticle, 1);
    EXPECT_EQ(exitRecord->nParticle, 20) << "28 to 32 drops, 20 kept";
    // Only the exit spray has drops that collide, and its callback is the one that leaves stains.
    EXPECT_EQ(exitRecord->pfCollision, HumanDamage_BloodParticle2DCollisionCallback);
    EXPECT_EQ(entryRecord->pfCollision, nullptr);

    // Further hits reuse the same two emitters through the references; the entry count reads 2 and
    // the exit stays at 20.
    for (int32_t i = 0; i < 2; ++i) HumanDamage_CreateFleshEnterEffect(damage, &shot, &at, body);
    EXPECT_EQ(QReference_GetQTask(damage->ptEntrySprayRef), entry);
    EXPECT_EQ(QReference_GetQTask(damage->ptExitSprayRef), exit);
    EXPECT_EQ(entryRecord->nParticle, 2);
    EXPECT_EQ(exitRecord->nParticle, 20);

    // Gone emitters are made again.
    QTask_Delete(entry);
    // A reference whose emitter was deleted resolves to nothing, so the next hit builds a new
    // entry emitter with one particle.
    HumanDamage_CreateFleshEnterEffect(damage, &shot, &at, body);
    QTask* again = QReference_GetQTask(damage->ptEntrySprayRef);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(reinterpret_cast<Particle2DDynCubeObjTask*>(again)->nParticle, 1);
}

TEST_F(HumanAnimTest, ADropLeavesASpotOnlyMovingIntoTheSurface) {
    QTask* wall = NewTestObject();
    TraceLinesResult trace{};
    trace.ptHitObject = wall;
    trace.isHit = 1;
    // The normal points up and need not be unit length.
    trace.vNormal = Real32x3{0, 0, 2};
    // Runs from z 10 to z 20, along the normal, so it is leaving the surface and leaves no stain.
    Particle2DHit away{&trace, {0, 0, 10}, {0, 0, 20}};
    HumanDamage_BloodParticle2DCollisionCallback(&away);
    EXPECT_EQ(g_stains, 0);
    // Runs from z 20 down to z 10 against the normal, so it leaves one stain.
    Particle2DHit into{&trace, {0, 0, 20}, {5, 0, 10}};
    HumanDamage_BloodParticle2DCollisionCallback(&into);
    EXPECT_EQ(g_stains, 1);
    // The stain size falls between 102.4 and 307.2 units, which is 0.025 to 0.075 of the 4096-unit
    // metre.
    EXPECT_GE(g_stainSize, 102.4f);
    EXPECT_LT(g_stainSize, 307.2f);
    EXPECT_NE(g_stainTexture, nullptr);
    // An object that takes no decals.
    trace.ptHitObject = root_;
    HumanDamage_BloodParticle2DCollisionCallback(&into);
    EXPECT_EQ(g_stains, 1);
}

}  // namespace
