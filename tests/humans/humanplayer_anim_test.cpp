// The player's states and stances on a generated 22-bone skeleton in the
// running start-up chain: the state of an animation name, the run entered from
// a jump without a blend, the stride carried from one run into the next, and
// the weapon stances that play forward and backward.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "common/anim_library.h"
#include "common/anim_samples.h"
#include "common/human_skeleton.h"
#include "common/weapon_defs.h"
#include "foundation/resource.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayer_aim.h"
#include "humans/player/humanplayer_states.h"
#include "mkdata/animwriter.h"
#include "models/animblender.h"
#include "models/animcontroller.h"
#include "models/hierarchy.h"
#include "models/model_chain_fixture.h"
#include "models/mtp_samples.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "weapons/weapontypeanim.h"

namespace {

// Fixture that packages one skinned body with the generated human skeleton as "body_1" under
// "humans", creates a player from it below its own root task, and publishes still animations on
// demand. Every published animation is kept in anims_ so that TearDown can free it.
class HumanPlayerAnimTest : public vaq2test::ModelChainTest {
protected:
    // The skip comes before the base SetUp, so a run without the hierarchies builds nothing, and
    // TearDown, seeing a null root_, does nothing. The model and its package must be registered
    // before HumanPlayer_New, which asks for "body_1" by name.
    void SetUp() override {
        if (!vaq2test::HasRealHierarchy()) GTEST_SKIP() << "needs the bone hierarchies";
        ModelChainTest::SetUp();
        MkModel body = vaq2test::SkinnedModel();
        vaq2test::PutHumanSkeleton(body);
        body.atMagicVertices = {{{0, 0, 400}, 8}, {{0, 0, 0}, 0}};
        Model("body_1", body);
        ASSERT_NE(Package("humans", vaq2test::PackageOf({"body_1"})), nullptr);
        // The player is made under this root; TearDown deletes the root, not the player directly.
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        stand_ = Load("stand");
        // Weapon types exist before the body whose inventory lists them.
        defs_ = std::make_unique<vaq2test::WeaponDefs>();
        type_ = defs_->AddWeapon("WEAPON_ID_TEST", "test", WEAPONCATEGORY_PRIMARY, WEAPONTYPE_GUN);
        const Real64x3 origin{};
        player_ = HumanPlayer_New(root_, &origin, 0.0f, "body_1", 0, nullptr);
        ASSERT_NE(player_, nullptr);
        h_ = Human_Get(player_);
        // The blend and stride checks read the lower controller and blender, so SetUp fails here
        // if the player came without a lower controller.
        ASSERT_NE(h_->tAnim.ptActiveLowerController, nullptr);
    }
    // Returns at once when SetUp skipped. Slot 0 of the weapon type still points at table_, a
    // fixture member, so it is cleared before the root and the weapon definitions go. The
    // animations are unregistered and freed only after the player and the weapon types have been
    // deleted.
    void TearDown() override {
        if (!root_) return;
        type_->aptAnimTable[0] = nullptr;
        QTask_Delete(root_);
        defs_.reset();
        for (Anim* a : anims_) {
            Hierarchy_UnRegisterAnim(a);
            Hierarchy_FreeAnim(a);
        }
        ModelChainTest::TearDown();
    }

    // Publishes a still skeleton animation with that name and length; its image bytes go to
    // images_ and the Anim to anims_. Since a 0.2 s blend is 960, the default 4800 ticks is one
    // second.
    Anim* Load(const std::string& name, int32_t ticks = 4800) {
        return vaq2test::PublishAnim(vaq2test::HumanStillAnim(name, ticks), images_, anims_);
    }
    // The player carries a weapon whose animation set for its skeleton is table_.
    void Arm() {
        // Gives the player the test weapon type and makes table_ its animation set: the table is
        // tied to the player's own hierarchy and stored in slot 0 of the type's table, which
        // TearDown empties again. Each test then fills the table_ slots it needs.
        Weapon_EnableWeaponType(h_->ptWeapon, "WEAPON_ID_TEST", 1);
        table_.ptHierarchy = Human_GetHierarchy(player_);
        type_->aptAnimTable[0] = &table_;
    }
    // Blend time of the lower-body blender: 960 for a blended change, 0 for a cut.
    int32_t LowerBlendTime() const { return AnimBlender_Get(h_->tAnim.ptLowerBlender)->nBlendTime; }
    // Playback time of the active lower controller, used to see whether a state kept the stride or
    // restarted at 0.
    int32_t LowerTime() const { return AnimController_GetAnimationTime(h_->tAnim.ptActiveLowerController); }
    // Changes state the way the game does, so each state's entry code runs.
    void Enter(int32_t state) { HumanPlayer_ChangeState(&h_->tState, state, player_); }

    QTask* root_ = nullptr;
    QTask* player_ = nullptr;
    Human* h_ = nullptr;
    Anim* stand_ = nullptr;
    std::unique_ptr<vaq2test::WeaponDefs> defs_;  // made once the chain runs
    WeaponType* type_ = nullptr;
    // Value-initialised, so every animation slot is null until a test fills it after Arm.
    WeaponTypeAnim table_{};
    // A deque keeps its earlier elements in place when more are added at the end, so image buffers
    // already handed out do not move.
    std::deque<std::vector<uint8_t>> images_;
    std::vector<Anim*> anims_;
};

// Without a weapon, the lookup answers NO_WEAPON whatever the name. Once armed, a name maps to the
// state whose slot plays it. Where two states share one animation, the lower state is returned:
// "tense" in slot 60 gives 0, not 89.
TEST_F(HumanPlayerAnimTest, AnAnimationNameGivesTheLowestStateOfItsSlot) {
    EXPECT_EQ(HumanPlayer_GetAnimStateFromAnimName(player_, "running_jump"), HUMANPLAYER_STATE_NO_WEAPON)
        << "no weapon";
    Arm();
    table_.aptAnim[52] = Load("running_jump");
    table_.aptAnim[60] = Load("tense");
    table_.aptAnim[215] = Load("stand_die_normal");
    EXPECT_EQ(HumanPlayer_GetAnimStateFromAnimName(player_, "running_jump"), HUMANPLAYER_STATE_JUMP);
    EXPECT_EQ(HumanPlayer_GetAnimStateFromAnimName(player_, "tense"), 0) << "not 89, which plays it too";
    EXPECT_EQ(HumanPlayer_GetAnimStateFromAnimName(player_, "stand_die_normal"), HUMANPLAYER_STATE_DIE);
    // An unknown name is slot 0, the slot of the fall.
    EXPECT_EQ(HumanPlayer_GetAnimStateFromAnimName(player_, "no_such_animation"), HUMANPLAYER_STATE_FALL);
}

// Each run state is checked twice from a fresh stand. Stand to run blends for 960, while jump to
// run cuts with a blend time of 0. State 4 is not among the runs and still blends 960 after a
// jump.
TEST_F(HumanPlayerAnimTest, RunsEnteredFromTheJumpStartWithoutABlend) {
    for (int32_t run : {3, 6, 9, 10}) {
        Enter(HUMANPLAYER_STATE_STAND);
        Enter(run);
        EXPECT_EQ(LowerBlendTime(), 960) << run << " from standing blends 0.2 s";
        Enter(HUMANPLAYER_STATE_JUMP);
        Enter(run);
        EXPECT_EQ(LowerBlendTime(), 0) << run << " from the jump";
    }
    // Other moves still blend out of a jump.
    Enter(HUMANPLAYER_STATE_JUMP);
    Enter(4);
    EXPECT_EQ(LowerBlendTime(), 960);
}

// Four updates in run 3 move the stride past 0. State 4 keeps that exact time, state 9 restarts at
// 0 although it follows 4, and the stand restarts at 0 too.
TEST_F(HumanPlayerAnimTest, TheStrideCarriesOverOnlyFromTheListedStates) {
    Enter(3);
    for (int i = 0; i < 4; ++i) HumanAnim_UpdateAnim(player_);
    const int32_t reached = LowerTime();
    ASSERT_GT(reached, 0);
    Enter(4);  // run forward right continues from run forward
    EXPECT_EQ(LowerTime(), reached);
    Enter(9);  // run right does not continue from forward right
    EXPECT_EQ(LowerTime(), 0);
    Enter(HUMANPLAYER_STATE_STAND);
    EXPECT_EQ(LowerTime(), 0);
}

// Kind 12 starts slot 233 at its end, 2400 of 2400 ticks, with upper layer state 87. Kind 11 then
// starts slot 234 at 0 with layer state 88, and the player records 11 as its current upper body.
TEST_F(HumanPlayerAnimTest, KindTwelvePlaysItsWeaponAnimationBackwardFromTheEndAndElevenForward) {
    Arm();
    table_.aptAnim[233] = Load("weaponraise_down", 2400);
    table_.aptAnim[234] = Load("weaponraise_up", 2400);
    QTask* upper = nullptr;
    HumanPlayer_SetUpperBody(player_, 12);
    // The active upper controller is read again after each call rather than kept from before.
    upper = h_->tAnim.ptActiveUpperController;
    ASSERT_NE(upper, nullptr);
    EXPECT_STREQ(AnimController_GetActiveAnimation(upper), "weaponraise_down");
    EXPECT_EQ(AnimController_GetAnimationTime(upper), 2400);
    EXPECT_EQ(h_->tAnim.nUpperLayerState, 87);
    AnimController_Step(upper, 0);
    HumanPlayer_SetUpperBody(player_, 11);
    upper = h_->tAnim.ptActiveUpperController;
    ASSERT_NE(upper, nullptr);
    EXPECT_STREQ(AnimController_GetActiveAnimation(upper), "weaponraise_up");
    EXPECT_EQ(AnimController_GetAnimationTime(upper), 0);
    EXPECT_EQ(h_->tAnim.nUpperLayerState, 88);
    EXPECT_EQ(HumanPlayer_Get(player_)->eCurrentUpperBody, 11);
}

}  // namespace
