// Save games of the local player: the lines it writes, the fields it reads
// back, the weapon in hand after loading, the restarted state machines, the
// mounted gun let go, and the damaged state numbers a save file may hold.
#include "humans/player/humanplayer_save.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/chain_fixture.h"
#include "common/test_support.h"
#include "common/weapon_defs.h"
#include "game/game.h"
#include "level/level.h"
#include "level/serialize.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayer_states.h"
#include "weapons/ammotype.h"
#include "weapons/stationarygun.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

using vaq2test::WeaponDefs;

// Builds a single-player game holding four weapon types, two ammo types and one player under a
// root task of its own. Every save and load goes through that root, so the player, its view, its
// weapon handler and any mounted gun made under the root are written and read together.
class PlayerSaveTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        // A fatal failure in the chain fixture's setup returns here, so nothing below runs on a
        // half-built chain.
        if (HasFatalFailure()) return;
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        // What a starting game does: single-player weapon events apply at once.
        Weapon_InitHandlers();
        defs_ = std::make_unique<WeaponDefs>();
        // Category and type decide what a load does with each weapon: binoculars and the thermal
        // sight are swapped for the primary weapon or the knife, while the knife and rifle stay in
        // hand.
        knife_ = defs_->AddWeapon("WEAPON_ID_KNIFE", "knife", WEAPONCATEGORY_KNIFE, WEAPONTYPE_KNIFE);
        rifle_ = defs_->AddWeapon("WEAPON_ID_TESTRIFLE", "rifle", WEAPONCATEGORY_PRIMARY, WEAPONTYPE_GUN);
        binoculars_ =
            defs_->AddWeapon("WEAPON_ID_TESTBINOCULARS", "binoculars", WEAPONCATEGORY_BINOCULARS, WEAPONTYPE_BINOCULAR);
        thermal_ = defs_->AddWeapon("WEAPON_ID_TESTTHERMAL", "thermal", WEAPONCATEGORY_THERMOCHEMICAL,
                                    WEAPONTYPE_SPECIAL);
        // Each type is marked selectable when empty, and the flag is applied before any weapon is
        // used. Hold puts types in hand without giving them ammo.
        for (WeaponType* t : {knife_, rifle_, binoculars_, thermal_}) {
            WeaponDefs::SetFlag(&t->tQTask, "Selectable When Empty", true);
            WeaponDefs::Update(&t->tQTask);
        }
        rounds_ = defs_->AddAmmo("AMMO_ID_TESTROUNDS", 10, 30, "");
        shells_ = defs_->AddAmmo("AMMO_ID_TESTSHELLS", 10, 8, "");
        // The root has no parent and is of the base task type. TearDown deletes it, and a save or
        // load is handed this root.
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        player_ = HumanPlayer_New(root_, nullptr, 0.0f, "", 0, nullptr);
        ASSERT_NE(player_, nullptr);
        // The player must take level task ID 0, the number that starts each "DefineTaskState(0,
        // ..." line the save tests look for.
        ASSERT_EQ(Level_GetQTaskFromLevelQTaskID(0), player_);
        // These are aliases into the player's record, and `w_` is the weapon handler its human
        // owns. All of them point into the task, so they stay valid until TearDown deletes the
        // root.
        p_ = HumanPlayer_Get(player_);
        h_ = &p_->tHuman;
        w_ = h_->ptWeapon;
        ASSERT_NE(w_, nullptr);
    }
    void TearDown() override {
        // The root is deleted before the gun type because a gun from MountedGun is made under the
        // root.
        if (root_) QTask_Delete(root_);
        if (gunType_ != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(gunType_);
        defs_.reset();
        ChainFixture::TearDown();
    }

    // Each save under a name of its own: a compiled copy of an older save of
    // the same second would otherwise be read.
    std::string Save() {
        // Names run save1.qsc, save2.qsc and so on. Load reads whatever `name_` holds, so it picks
        // up the latest Save unless a test points `name_` at another file first.
        name_ = "save" + std::to_string(++saves_) + ".qsc";
        Serialize_Serialize(name_.c_str(), root_);
        // The text comes back from the fixture's directory `dir_`, so the tests can search the
        // exact lines that were written.
        return vaq2test::ReadFile(dir_.file(name_));
    }
    // This needs a prior Save, or a file written under `name_`, or there is nothing to read.
    void Load() { Serialize_DeSerialize(name_.c_str(), root_); }
    void SaveAndLoad() {
        Save();
        Load();
    }
    void Hold(const WeaponType* t) {
        // The type is enabled first (last argument 0), because Activate works only on an enabled
        // type. The ASSERT only leaves this helper, so a caller carries on after a failure.
        Weapon_EnableWeaponType(w_, t->zWeaponID, 0);
        Weapon_Activate(w_, t->zWeaponID, 1);
        ASSERT_EQ(Weapon_GetCurrentWeaponType(w_), t);
    }
    // A mounted gun that needs no model: the gun's record under the player's root.
    QTask* MountedGun() {
        // The new type is derived from the stationary gun's type with its record size, so
        // StationaryGun_Get can read the record as a gun.
        gunType_ = QTask_NewQTaskType("TestMountedGun", sizeof(StationaryGun), StationaryGun_GetQTaskType(), 0);
        // Create, run and delete are linked to null for this type, so the gun is made and deleted
        // without anything else being set up for it.
        QTask_LinkQTaskEventHandlerFn(gunType_, QTASK_EVENT_CREATE, nullptr);
        QTask_LinkQTaskEventHandlerNoContextFn(gunType_, QTASK_EVENT_RUN, nullptr);
        QTask_LinkQTaskEventHandlerNoContextFn(gunType_, QTASK_EVENT_DELETE, nullptr);
        return QTask_NewFn(root_, gunType_, nullptr);
    }

    std::unique_ptr<WeaponDefs> defs_;
    WeaponType* knife_ = nullptr;
    WeaponType* rifle_ = nullptr;
    WeaponType* binoculars_ = nullptr;
    WeaponType* thermal_ = nullptr;
    AmmoType* rounds_ = nullptr;
    AmmoType* shells_ = nullptr;
    QTask* root_ = nullptr;
    QTask* player_ = nullptr;
    HumanPlayer* p_ = nullptr;
    Human* h_ = nullptr;
    WeaponHandler* w_ = nullptr;
    // This stays undefined unless MountedGun ran, and TearDown deletes the type only in that case.
    QTaskType gunType_ = QTASK_TYPE_UNDEFINED;
    std::string name_;
    // Counts the saves so far and gives each save file its number.
    int32_t saves_ = 0;
};

TEST_F(PlayerSaveTest, TheViewIsSavedOnceAsTheirOwnLineBeforeThePlayersLine) {
    ASSERT_NE(h_->ptHumanView, nullptr);
    const std::string text = Save();
    // Each child line names the parent type, the child's index (1) and its own type. The player's
    // own line carries index 0.
    const size_t view = text.find("DefineTaskState(0, \"HumanPlayer\", 1, \"HumanView\", 0, -1");
    const size_t player = text.find("DefineTaskState(0, \"HumanPlayer\", 0, 0");
    ASSERT_NE(view, std::string::npos) << text;
    ASSERT_NE(player, std::string::npos) << text;
    EXPECT_LT(view, player);
    // The search starts 40 characters into the view's line, just past the opening quote of its
    // "HumanView". The first match is skipped there, so any hit would be a second view line.
    EXPECT_EQ(text.find("\"HumanView\"", view + 40), std::string::npos) << text;
    void* out = nullptr;
    // The handler writes the list to `out` and also returns it, so both must be the player's own
    // parameter list.
    EXPECT_EQ(HumanPlayer_GetSerializeParameterListHandler(player_, &out), HumanPlayer_ptSerializeParameterList);
    EXPECT_EQ(out, HumanPlayer_ptSerializeParameterList);
}

TEST_F(PlayerSaveTest, LoadingRestoresTheFieldsAndClearsWhatWasGoingOn) {
    // Damage 30 and two saves used are the fields that must survive; everything changed after Save
    // stands for what a load must clear.
    h_->Damage.vDamage = 30.0f;
    p_->nSavesUsed = 2;
    Save();
    h_->Damage.vDamage = 0.0f;
    p_->nSavesUsed = 0;
    p_->isQuitComputer = 1;
    p_->tGroundMoveSpeed = Real32x3{1, 2, 3};
    h_->tMoveSpeed = h_->tMoveDelta = h_->tBoneCollisionPush = Real32x3{1, 2, 3};
    h_->isBodyAtRest = h_->isBloodPoolDone = 1;
    h_->isLockOrientation = 1;
    p_->eCurrentUpperBody = 3;
    Load();
    // The saved fields come back, while the quit flag, the speeds, the collision push, the rest
    // flags, the orientation lock, the activate task and the action machine are all reset.
    EXPECT_FLOAT_EQ(h_->Damage.vDamage, 30.0f);
    EXPECT_EQ(p_->nSavesUsed, 2);
    EXPECT_EQ(p_->isQuitComputer, 0);
    for (const Real32x3* v : {&p_->tGroundMoveSpeed, &h_->tMoveSpeed, &h_->tMoveDelta, &h_->tBoneCollisionPush}) {
        EXPECT_EQ(v->x, 0.0f);
        EXPECT_EQ(v->y, 0.0f);
        EXPECT_EQ(v->z, 0.0f);
    }
    EXPECT_EQ(h_->isBodyAtRest, 0);
    EXPECT_EQ(h_->isBloodPoolDone, 0);
    EXPECT_EQ(h_->isLockOrientation, 0);
    EXPECT_EQ(Human_GetActivateTask(player_), nullptr);
    EXPECT_EQ(p_->Action.nStateState, HUMANPLAYER_ACTION_IDLE);
}

TEST_F(PlayerSaveTest, BinocularsAndTheThermalSightLoadWithThePrimaryWeaponOrTheKnife) {
    struct Case {
        const WeaponType* held;
        bool isRifleOwned;
        const WeaponType* loaded;
    };
    // The rifle owned gives the rifle, and no rifle falls back to the knife. The rifle held stays
    // the rifle.
    const Case cases[] = {
        {binoculars_, true, rifle_}, {thermal_, true, rifle_}, {binoculars_, false, knife_}, {rifle_, true, rifle_}};
    for (const Case& c : cases) {
        // Every case starts from an empty handler holding only the knife, plus the rifle when the
        // case owns it, so no weapon carries over from the case before.
        Weapon_ClearAllWeapons(w_);
        Weapon_EnableWeaponType(w_, knife_->zWeaponID, 0);
        if (c.isRifleOwned) Weapon_EnableWeaponType(w_, rifle_->zWeaponID, 0);
        Hold(c.held);
        SaveAndLoad();
        EXPECT_EQ(Weapon_GetCurrentWeaponType(w_), c.loaded) << c.held->zWeaponID << " " << c.isRifleOwned;
    }
}

TEST_F(PlayerSaveTest, ASaveAndLoadKeepTheWeaponsTheirClipsThePoolsAndTheWeaponInHand) {
    Weapon_ClearAllWeapons(w_);
    Weapon_EnableWeaponType(w_, knife_->zWeaponID, 0);
    Hold(rifle_);
    WeaponItem* rifle = Weapon_GetWeaponTypeItemFromWeaponType(w_, rifle_->zWeaponID);
    ASSERT_NE(rifle, nullptr);
    // Both clip slots and the fire mode are set off their defaults, so a load that reset them
    // would show.
    rifle->anClip[0] = 17;
    rifle->anClip[1] = 2;
    rifle->iFireMode = 1;
    Weapon_AddAmmoToAmmoType(w_, rounds_->zAmmoID, 45);
    // Shells get a limit of 16 before nine shells are added, so the load must bring back both the
    // count and the limit.
    Weapon_LimitAmmoType(w_, shells_->zAmmoID, 16);
    Weapon_AddAmmoToAmmoType(w_, shells_->zAmmoID, 9);
    const std::string text = Save();
    EXPECT_NE(text.find("DefineTaskState(0, \"HumanPlayer\", 1, \"WeaponHandler\", 0, -1"), std::string::npos)
        << text;

    // Everything lost or changed after the save comes back as it was.
    Weapon_ClearAllWeapons(w_);
    Weapon_EnableWeaponType(w_, binoculars_->zWeaponID, 0);
    Weapon_AddAmmoToAmmoType(w_, rounds_->zAmmoID, 3);
    Weapon_LimitAmmoType(w_, shells_->zAmmoID, -1);
    Load();
    EXPECT_EQ(Weapon_GetCurrentWeaponType(w_), rifle_);
    EXPECT_EQ(Weapon_IsWeaponTypeEnabled(w_, rifle_->zWeaponID), 1);
    EXPECT_EQ(Weapon_IsWeaponTypeEnabled(w_, knife_->zWeaponID), 1);
    EXPECT_EQ(Weapon_IsWeaponTypeEnabled(w_, binoculars_->zWeaponID), 0);
    // The item pointer taken before the save is read after the load, so the load must refill that
    // same item record.
    EXPECT_EQ(rifle->anClip[0], 17);
    EXPECT_EQ(rifle->anClip[1], 2);
    EXPECT_EQ(rifle->iFireMode, 1);
    const AmmoItem* pool = Weapon_GetAmmoTypeItemFromAmmoType(w_, rounds_->zAmmoID);
    const AmmoItem* shells = Weapon_GetAmmoTypeItemFromAmmoType(w_, shells_->zAmmoID);
    ASSERT_NE(pool, nullptr);
    ASSERT_NE(shells, nullptr);
    EXPECT_EQ(pool->nAmmoCount, 45);
    EXPECT_EQ(shells->nAmmoCount, 9);
    EXPECT_EQ(shells->nAmmoLimit, 16);
}

TEST_F(PlayerSaveTest, ASavedWeaponNotCarriedOrOutOfRangeLeavesNothingInHand) {
    Weapon_ClearAllWeapons(w_);
    Weapon_EnableWeaponType(w_, knife_->zWeaponID, 0);
    Hold(knife_);
    Save();
    // The same file with its handler line damaged: the index past every item.
    std::string text = vaq2test::ReadFile(dir_.file(name_));
    // Find the handler's line, its closing ");", and the last ", " before that. The last argument,
    // the saved index of the weapon in hand, is then replaced with 99999.
    const size_t line = text.find("\"WeaponHandler\"");
    ASSERT_NE(line, std::string::npos);
    const size_t end = text.find(");", line);
    const size_t comma = text.rfind(", ", end);
    text.replace(comma + 2, end - comma - 2, "99999");
    name_ = "damaged.qsc";
    vaq2test::WriteFile(dir_.file(name_), text);
    Load();
    // The knife stays carried, but no item matches the index, so nothing is in hand.
    EXPECT_EQ(Weapon_IsWeaponTypeEnabled(w_, knife_->zWeaponID), 1);
    EXPECT_EQ(Weapon_GetCurrentWeaponType(w_), nullptr);
}

TEST_F(PlayerSaveTest, TheLowerBodyRestartsInTheSavedPose) {
    struct Case {
        int32_t pose, state;
    };
    // Pose 1 restarts crouching, pose 2 flat and pose 0 standing.
    for (const Case& c : {Case{1, HUMANPLAYER_STATE_CROUCH}, Case{2, HUMANPLAYER_STATE_FLAT},
                          Case{0, HUMANPLAYER_STATE_STAND}}) {
        // The lower machine is forced to stand, so only the pose set next can choose the restart
        // state.
        HumanPlayer_ChangeState(&h_->tState, HUMANPLAYER_STATE_STAND, player_);
        h_->ePose = c.pose;
        Save();
        // The action machine is moved to 3 after the save, so a load that skipped restarting it
        // would leave it there.
        HumanPlayer_ChangeState(&p_->Action, 3, player_);
        Load();
        EXPECT_EQ(h_->tState.nStateState, c.state) << c.pose;
        // The restart installs a run handler, so the machine is not left without one.
        EXPECT_NE(h_->tState.pfState, nullptr);
        EXPECT_EQ(p_->Action.nStateState, HUMANPLAYER_ACTION_IDLE);
    }
}

TEST_F(PlayerSaveTest, AMannedMountedGunIsReleasedAndUnpausedFirst) {
    QTask* gun = MountedGun();
    ASSERT_NE(gun, nullptr);
    StationaryGun* g = StationaryGun_Get(gun);
    // Paused: the gun has no operator, but the player still looks through it.
    g->isActivated = 1;
    g->ptOperator = nullptr;
    Human_SetActivateTask(player_, gun);
    const Real64x3 eye{1, 2, 3};
    const Real32x9 frame{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    HumanView_OverrideView(h_->ptHumanView, &eye, &frame);
    // `ptHumanView` points at the view's record, so the override flag can be read from it
    // directly.
    ASSERT_EQ(reinterpret_cast<HumanView*>(h_->ptHumanView)->isOverride, 1);
    SaveAndLoad();
    // The load both unpauses the gun (`isActivated` goes to 0) and drops the player's activate
    // task.
    EXPECT_EQ(g->isActivated, 0);
    EXPECT_EQ(g->ptOperator, nullptr);
    EXPECT_EQ(Human_GetActivateTask(player_), nullptr);
    // Unpaused before the release, so the release gave the player his own view back.
    EXPECT_EQ(reinterpret_cast<HumanView*>(h_->ptHumanView)->isOverride, 0);
}

TEST_F(PlayerSaveTest, StateNumbersOutsideTheirTablesLoadStandingAndIdle) {
    State& lower = h_->tState;
    // Each number lies outside its table, including a negative previous state, sequence-work steps
    // in slots 0 and 7, and pose 7.
    lower.nStateState = 200;
    lower.nStatePreviousState = -4;
    lower.nStateSequence = 99;
    lower.nStateCompletedSequence = 40;
    lower.atStateSequenceWork[0].nStep = 250;
    lower.atStateSequenceWork[7].nStep = 3;
    p_->Action.nStateState = 50;
    p_->Action.nStatePreviousState = 11;
    p_->Action.nStateSequence = 5;
    h_->ePose = 7;
    SaveAndLoad();
    EXPECT_EQ(h_->ePose, 0);
    EXPECT_EQ(lower.nStateState, HUMANPLAYER_STATE_STAND);
    // The lower sequence becomes the sequence count, one past the last index, while the action
    // sequence goes to 0 and both work steps go to 0.
    EXPECT_EQ(lower.nStateSequence, HUMANPLAYER_NUM_SEQUENCES);
    EXPECT_EQ(lower.atStateSequenceWork[0].nStep, 0);
    EXPECT_EQ(lower.atStateSequenceWork[7].nStep, 0);
    EXPECT_EQ(p_->Action.nStateState, HUMANPLAYER_ACTION_IDLE);
    EXPECT_EQ(p_->Action.nStateSequence, 0);
    // The restart noted the mended state as the previous one.
    EXPECT_EQ(lower.nStatePreviousState, HUMANPLAYER_STATE_STAND);
    EXPECT_EQ(p_->Action.nStatePreviousState, HUMANPLAYER_ACTION_IDLE);
    // The machines run again from there.
    State_Run(&lower, player_);
    State_Run(&p_->Action, player_);
}

TEST_F(PlayerSaveTest, TheCheckKeepsStatesInsideTheirTables) {
    struct Case {
        int32_t lower, previous, action, pose;
        int32_t wantLower, wantPrevious, wantAction, wantPose;
    };
    // From the cases, 108 is the last lower state kept, 10 the last action and 2 the last pose.
    // Then 109, 11 or 3, and any -1, turn into 0, 0, 1 and 0, so an action out of range becomes 1.
    const Case cases[] = {
        {108, 0, 10, 2, 108, 0, 10, 2},
        {109, 109, 11, 3, 0, 0, 1, 0},
        {-1, -1, -1, -1, 0, 0, 1, 0},
        {23, 75, 4, 1, 23, 75, 4, 1},
    };
    for (const Case& c : cases) {
        h_->tState.nStateState = c.lower;
        h_->tState.nStatePreviousState = c.previous;
        p_->Action.nStateState = c.action;
        h_->ePose = c.pose;
        HumanPlayer_CheckRestoredStates(player_);
        EXPECT_EQ(h_->tState.nStateState, c.wantLower) << c.lower;
        EXPECT_EQ(h_->tState.nStatePreviousState, c.wantPrevious) << c.previous;
        EXPECT_EQ(p_->Action.nStateState, c.wantAction) << c.action;
        EXPECT_EQ(h_->ePose, c.wantPose) << c.pose;
        // Whether kept or mended, the lower machine's handler is the entry for the resulting
        // state.
        EXPECT_EQ(h_->tState.pfState, HumanPlayer_apfState[c.wantLower]);
    }
}

}  // namespace
