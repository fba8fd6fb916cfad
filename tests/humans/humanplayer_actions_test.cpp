// The player's upper-body action machine: its signal word, firing with an
// empty clip, whole-clip and round-by-round reloads, grenades, weapon
// changes and drops, binoculars, kickback, the breathing sway, animation
// triggers, the requested-weapon channel, "RQPU" and the script functions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/weapon_defs.h"
#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "world/gamefunctions.h"
#include "level/parameterenumlist.h"
#include "level/level.h"
#include "humans/humanview.h"
#include "humans/player/humanplayer_actions.h"
#include "humans/player/humanplayer_aim.h"
#include "humans/player/humanplayerinput.h"
#include "humanplayer_fixture.h"
#include "models/animtrigger.h"
#include "models/hierarchy.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/network/network.h"
#include "script/script.h"
#include "weapons/ammotype.h"
#include "weapons/firetype.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "weapons/weapontypeanim.h"
#include "weapons/weapontypeparameters.h"
#include "weapons/zoom.h"

namespace {

using vaq2test::WeaponDefs;

// Rounds per clip reported for every test weapon, so a whole-clip reload fills to 5.
constexpr int32_t kClip = 5;
constexpr int32_t kFire = HUMANPLAYERINPUT_CHANNEL_FIRE;

// The event handlers below receive only a context pointer, so the task type, ammo and loop weapon
// they answer with live in globals; these are set in BeforePlayer and cleared in AfterPlayer.
QTaskType g_fire = QTASK_TYPE_UNDEFINED;
AmmoType* g_ammo = nullptr;
const WeaponType* g_loopWeapon = nullptr;  // the weapon with a round-by-round loop animation
// The weapon's round-by-round loop: a real, empty animation shorter than a
// tick, so the view plays it and reports its end on the next tick.
Anim g_loopAnim = [] {
    Anim a{};
    a.nTotalTime = 1;
    return a;
}();

// Answers the ammo query for any weapon slot built on g_fire: the test round, one round per shot,
// one bullet per round and kClip rounds per clip.
void* AmmoInfo(QTask*, void* context) {
    auto* e = static_cast<WeaponTypeAmmoInfoEntry*>(context);
    e->ptAmmoType = g_ammo;
    e->nRoundsPerShot = 1;
    e->nBulletsPerRound = 1;
    e->nRoundsPerClip = kClip;
    return nullptr;
}
// Gives each slot a fresh g_fire task under the given parent as its parameters object.
void* CreateParameters(QTask*, void* context) {
    auto* c = static_cast<WeaponTypeCreateParametersContext*>(context);
    c->ptCreated = QTask_NewFn(c->ptParent, g_fire, nullptr);
    return nullptr;
}
// Only the shotgun's round-by-round loop gets an animation; for any other request ptResult is left
// as the caller set it, which is what makes IsWeaponAnimDefined answer 0 for the rifle.
void* GetAnim(QTask*, void* context) {
    auto* r = static_cast<WeaponAnimRequest*>(context);
    if (r->eKind == HUMANPLAYER_WEAPON_ANIM_RELOAD_LOOP && r->ptWeaponType == g_loopWeapon)
        r->ptResult = &g_loopAnim;
    return nullptr;
}

// Warnings are collected through LDebug_SetWarning so that the trigger tests can count them; the
// list is cleared for each test.
std::vector<std::string> g_warnings;
void KeepWarning(const char* text) { g_warnings.emplace_back(text); }

class HumanPlayerActionsTest : public vaq2test::PlayerFixture {
protected:
    // Opens the file, enum, ammo, weapon, fire, zoom and anim-trigger modules, and registers
    // g_fire with its three handlers, before the eight weapon types are defined; AfterPlayer
    // closes them in the reverse order.
    void BeforePlayer() override {
        File_Open();
        ParameterEnumList_Open();
        AmmoType_Open();
        WeaponType_Open();
        WeaponTypeAnim_Open();
        WeaponTypeParameters_Open();
        FireType_Open();
        Zoom_Open();
        AnimTrigger_Open();
        Weapon_InitHandlers();
        g_fire = QTask_NewQTaskType("TestActionFire", sizeof(QTask), FireType_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(g_fire, WeaponType_GetGetAmmoInfoQTaskEvent(), AmmoInfo);
        QTask_LinkQTaskEventHandlerFn(g_fire, WeaponType_GetCreateParametersQTaskEvent(), CreateParameters);
        QTask_LinkQTaskEventHandlerFn(g_fire, WeaponType_GetGetAnimQTaskEvent(), GetAnim);
        defs_ = std::make_unique<WeaponDefs>();
        g_ammo = defs_->AddAmmo("AMMO_TEST_ROUND", 1, 10, "");
        // The last two arguments are the task types of slots 0 and 1: the grenade uses g_fire in
        // both slots, the scope has a Zoom in slot 1 (read by the breath test), and the binoculars
        // and thermal viewer have a Zoom in slot 0.
        rifle_ = Define("WEAPON_ID_TEST_RIFLE", WEAPONCATEGORY_PRIMARY, WEAPONTYPE_GUN, g_fire, TASKTYPE_NONE);
        carbine_ = Define("WEAPON_ID_TEST_CARBINE", WEAPONCATEGORY_PRIMARY, WEAPONTYPE_GUN, g_fire, TASKTYPE_NONE);
        shotgun_ = Define("WEAPON_ID_TEST_SHOTGUN", WEAPONCATEGORY_SIDEARM, WEAPONTYPE_SHOTGUN, g_fire, TASKTYPE_NONE);
        grenade_ = Define("WEAPON_ID_TEST_GRENADE", WEAPONCATEGORY_GRENADE, WEAPONTYPE_GRENADE, g_fire, g_fire);
        scope_ = Define("WEAPON_ID_TEST_SCOPE", WEAPONCATEGORY_PRIMARY, WEAPONTYPE_GUN, g_fire, Zoom_GetQTaskType());
        binoculars_ = Define("WEAPON_ID_BINOCULARS", WEAPONCATEGORY_BINOCULARS, WEAPONTYPE_BINOCULAR,
                             Zoom_GetQTaskType(), TASKTYPE_NONE);
        thermal_ = Define("WEAPON_ID_THERMICAL", WEAPONCATEGORY_THERMOCHEMICAL, WEAPONTYPE_SPECIAL,
                          Zoom_GetQTaskType(), TASKTYPE_NONE);
        knife_ = Define("WEAPON_ID_KNIFE", WEAPONCATEGORY_KNIFE, WEAPONTYPE_KNIFE, TASKTYPE_NONE, TASKTYPE_NONE);
        // Only the shotgun reloads round by round; the rifle can be dropped and the knife cannot;
        // the two viewers can be selected even when empty.
        shotgun_->atSlot[0].isReloadIndividually = 1;
        rifle_->isDroppableIn1P = 1;
        knife_->isDroppableIn1P = 0;
        binoculars_->isSelectableWhenEmpty = thermal_->isSelectableWhenEmpty = 1;
        g_loopWeapon = shotgun_;
        LDebug_SetWarning(KeepWarning);
        g_warnings.clear();
    }
    void AfterPlayer() override {
        LDebug_SetWarning(nullptr);
        defs_.reset();
        QTask_DeleteQTaskType(g_fire);
        g_fire = QTASK_TYPE_UNDEFINED;
        g_ammo = nullptr;
        g_loopWeapon = nullptr;
        AnimTrigger_Close();
        Zoom_Close();
        FireType_Close();
        WeaponTypeParameters_Close();
        WeaponTypeAnim_Close();
        WeaponType_Close();
        AmmoType_Close();
        ParameterEnumList_Close();
        File_Close();
        // Single-player mode is restored because the network test switches to multiplayer.
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    }
    // Each test starts with the weapon handler in w_, a floor under the player, and three empty
    // ticks behind it, so the action machine has settled in idle.
    void SetUp() override {
        PlayerFixture::SetUp();
        w_ = h_->ptWeapon;
        ASSERT_NE(w_, nullptr);
        Floor();
        // Settle on the ground in the idle action.
        for (int i = 0; i < 3; ++i) Update({});
        ASSERT_EQ(Action(), HUMANPLAYER_ACTION_IDLE);
    }

    // The id serves as both names; slot 0 and slot 1 get the given fire task types, forced reload
    // is turned off on both, and Update applies the new values.
    WeaponType* Define(const char* id, int32_t category, int32_t kind, int32_t slot0, int32_t slot1) {
        WeaponType* w = defs_->AddWeapon(id, id, category, kind);
        WeaponDefs::SetInt(&w->tQTask, "Primary Fire TaskType", slot0);
        WeaponDefs::SetInt(&w->tQTask, "Secondary Fire TaskType", slot1);
        WeaponDefs::SetFlag(&w->tQTask, "Primary Force Reload", false);
        WeaponDefs::SetFlag(&w->tQTask, "Secondary Force Reload", false);
        WeaponDefs::Update(&w->tQTask);
        return w;
    }
    // The weapon in hand with the clip of slot 0 and the pool.
    WeaponItem* Hold(const WeaponType* type, int32_t clip, int32_t pool) {
        // The type is enabled and made current before its item is fetched; the pool is the count
        // of the one test ammo type, so it is shared by every weapon that uses it.
        Weapon_EnableWeaponType(w_, type->zWeaponID, 0);
        Weapon_Activate(w_, type->zWeaponID, 1);
        WeaponItem* item = Weapon_GetWeaponTypeItemFromWeaponType(w_, type);
        item->anClip[0] = clip;
        SetPool(pool);
        return item;
    }
    void SetPool(int32_t pool) { Weapon_GetAmmoTypeItemFromAmmoType(w_, "AMMO_TEST_ROUND")->nAmmoCount = pool; }
    int32_t Pool() const { return Weapon_GetAmmoTypeItemFromAmmoType(w_, "AMMO_TEST_ROUND")->nAmmoCount; }
    // Reads the clip of whichever weapon is current, not necessarily the one last passed to Hold.
    int32_t Clip() const { return Weapon_GetCurrentWeaponTypeItem(w_)->anClip[0]; }
    int32_t Action() const { return p_->Action.nStateState; }
    StateFn Run() const { return p_->Action.pfState; }
    // Goes through ChangeState, so the entry rules of the target action still apply; a grenade
    // throw asked for while lying ends in idle.
    void ToAction(int32_t action) { HumanPlayer_ChangeState(&p_->Action, action, player_); }
    // One run of the current action with this signal word and these channels held.
    void RunAction(uint32_t signal, std::initializer_list<int32_t> held) {
        Frame(h_->avChannel, held);
        p_->Action.bStateSignal = signal;
        p_->Action.pfState(&p_->Action, player_);
    }
    HumanView* View() const { return h_->ptHumanView ? HumanView_Get(h_->ptHumanView) : nullptr; }

    std::unique_ptr<WeaponDefs> defs_;
    WeaponHandler* w_ = nullptr;
    WeaponType *rifle_ = nullptr, *carbine_ = nullptr, *shotgun_ = nullptr, *grenade_ = nullptr;
    WeaponType *scope_ = nullptr, *binoculars_ = nullptr, *thermal_ = nullptr, *knife_ = nullptr;
};

// ---- Signal word ----

TEST_F(HumanPlayerActionsTest, TheSignalWordKeepsItsMaskAndAddsHeldAndPressedKeys) {
    // Starting from all bits set shows that the handler keeps only its masked bits: with no key
    // down, only KEPT and ANIM_DONE remain.
    p_->Action.bStateSignal = 0xffffffffu;
    float none[HUMAN_NUM_CHANNELS];
    Frame(none, {});
    // The same empty frame goes into both the last and the current channels, so no key counts as
    // pressed.
    std::memcpy(h_->avLastChannel, none, sizeof none);
    std::memcpy(h_->avChannel, none, sizeof none);
    // Without a playing view animation the weapon animation counts as ended.
    EXPECT_EQ(HumanPlayer_ActionSignalHandler(&p_->Action, player_),
              HUMANPLAYER_ACTION_SIGNAL_KEPT | HUMANPLAYER_ACTION_SIGNAL_ANIM_DONE);
    const struct {
        int32_t channel;
        uint32_t bit;
    } held[] = {{HUMANPLAYERINPUT_CHANNEL_MOVE_LEFT, 0x20},       {HUMANPLAYERINPUT_CHANNEL_MOVE_BACKWARDS, 0x100},
                {kFire, 0x200},                                 {HUMANPLAYERINPUT_CHANNEL_ALTERNATE_FIRE, 0x400},
                {HUMANPLAYERINPUT_CHANNEL_RELOAD, 0x800},         {HUMANPLAYERINPUT_CHANNEL_ACTIVATE, 0x1000},
                {HUMANPLAYERINPUT_CHANNEL_PEEK, 0x8000},          {HUMANPLAYERINPUT_CHANNEL_NEXT_WEAPON, 0x80000},
                {HUMANPLAYERINPUT_CHANNEL_MODIFY_WALK_RUN, 0x4000000}};
    // Each channel must give exactly its bit (Fire gives 0x200) on a fresh press, and must still
    // give it when the last frame held it too.
    for (const auto& c : held) {
        p_->Action.bStateSignal = 0;
        Frame(h_->avChannel, {c.channel});
        EXPECT_EQ(HumanPlayer_ActionSignalHandler(&p_->Action, player_) & ~HUMANPLAYER_ACTION_SIGNAL_ANIM_DONE, c.bit)
            << c.channel;
        // Held over from the last tick still counts.
        std::memcpy(h_->avLastChannel, h_->avChannel, sizeof h_->avChannel);
        EXPECT_NE(HumanPlayer_ActionSignalHandler(&p_->Action, player_) & c.bit, 0u) << c.channel;
        std::memcpy(h_->avLastChannel, none, sizeof none);
    }
    // The stance keys count only in the tick they are pressed; lying turns the
    // stand-lie toggle into its other bit.
    p_->Action.bStateSignal = 0;
    // Lowering the stance gives 0x1000000; the stand-lie toggle gives 0x20000000 while standing
    // and 0x10000000 at pose 2. Bit 0 is left out of the comparison.
    Frame(h_->avChannel, {HUMANPLAYERINPUT_CHANNEL_LOWER_STANCE, HUMANPLAYERINPUT_CHANNEL_TOGGLE_STAND_LIE});
    EXPECT_EQ(HumanPlayer_ActionSignalHandler(&p_->Action, player_) & ~1u, 0x1000000u | 0x20000000u);
    h_->ePose = 2;
    p_->Action.bStateSignal = 0;
    EXPECT_EQ(HumanPlayer_ActionSignalHandler(&p_->Action, player_) & ~1u, 0x1000000u | 0x10000000u);
    // Once the last frame equals the current one, the stance keys give no bits at all.
    std::memcpy(h_->avLastChannel, h_->avChannel, sizeof h_->avChannel);
    p_->Action.bStateSignal = 0;
    EXPECT_EQ(HumanPlayer_ActionSignalHandler(&p_->Action, player_) & ~1u, 0u);
    h_->ePose = 0;
}

// ---- Firing, empty clips and reloads ----

TEST_F(HumanPlayerActionsTest, AnEmptyClipReloadsFromThePoolOrClicksUntilTheTriggerIsReleased) {
    // With 12 in the pool, Fire on an empty clip enters RELOAD with upper body 8; the next tick
    // fills the clip to 5, leaves 7 in the pool and returns to idle.
    Hold(rifle_, 0, 12);
    Update({kFire});
    EXPECT_EQ(Action(), HUMANPLAYER_ACTION_RELOAD);
    EXPECT_EQ(p_->eCurrentUpperBody, 8);
    Update({kFire});
    EXPECT_EQ(Clip(), kClip);
    EXPECT_EQ(Pool(), 12 - kClip);
    EXPECT_EQ(Action(), HUMANPLAYER_ACTION_IDLE);

    // Nothing in the pool: the click holds while "Fire" does.
    Hold(rifle_, 0, 0);
    // With nothing in the pool the click holds: Update keeps returning the same lower-body state
    // and the clip stays 0 until Fire is let go.
    Update({kFire});
    EXPECT_EQ(Action(), HUMANPLAYER_ACTION_FIRE_EMPTY);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Update({kFire}), State()) << "tick " << i;
    EXPECT_EQ(Action(), HUMANPLAYER_ACTION_FIRE_EMPTY);
    EXPECT_EQ(Clip(), 0);
    Update({});
    EXPECT_EQ(Action(), HUMANPLAYER_ACTION_IDLE);

    // Unlimited ammunition reloads even from an empty pool.
    p_->isUnlimitedAmmo = 1;
    Update({kFire});
    EXPECT_EQ(Action(), HUMANPLAYER_ACTION_RELOAD);
}

// The first tick of INIT_FIRE fires and clears isFirstFire; holding Fire stays in INIT_FIRE, and
// letting go passes through FIRE_RELEASE to idle.
TEST_F(HumanPlayerActionsTest, ALoadedWeaponFiresOnceAndReturnsThroughTheRelease) {
    Hold(rifle_, 3, 10);
    Update({kFire});
    EXPECT_EQ(Action(), HUMANPLAYER_ACTION_INIT_FIRE);
    EXPECT_EQ(p_->isFirstFire, 0) << "the first tick fired";
    Update({kFire});
    EXPECT_EQ(Action(), HUMANPLAYER_ACTION_INIT_FIRE);
    Update({});
    EXPECT_EQ(Action(), HUMANPLAYER_ACTION_FIRE_RELEASE);
    Update({});
    EXPECT_EQ(Action(), HUMANPLAYER_ACTION_IDLE);
    // "Reload" with a full clip does nothing; with a partial one it reloads.
    Weapon_GetCurrentWeaponTypeItem(w_)->anClip[0] = kClip;
    Update({HUMANPLAYERINPUT_CHANNEL_RELOAD});
    EXPECT_EQ(Action(), HUMANPLAYER_ACTION_IDLE);
    Weapon_GetCurrentWeaponTypeItem(w_)->anClip[0] = 1;
    Update({HUMANPLAYERINPUT_CHANNEL_RELOAD});
    EXPECT_EQ(Action(), HUMANPLAYER_ACTION_RELOAD);
    // A lock during the fire leaves for the lock action.
    ToAction(HUMANPLAYER_ACTION_IDLE);
    Update({kFire});
    p_->isLockAction = 1;
    Update({kFire});
    EXPECT_EQ(Action(), HUMANPLAYER_ACTION_LOCK);
    p_->isLockAction = 0;
    Update({});
    EXPECT_EQ(Action(), HUMANPLAYER_ACTION_IDLE);
}

// Clip 2 with pool 10 goes 3 (loop), 4 (loop), 5 (end). With Fire held, or with a pool of 2, clip
// 1 goes to 2 on the reload tick, and the next tick loads 3 and switches to ReloadEnd in the same
// step.
TEST_F(HumanPlayerActionsTest, RoundByRoundReloadLoadsTheLastRoundWithTheFinishingStance) {
    struct Case {
        const char* name;
        int32_t clip, pool;
        bool isFireHeldInLoop;
        int32_t finalClip;
    };
    const Case cases[] = {
        {"to a full clip", 2, 10, false, kClip},
        {"Fire held stops after the round", 1, 10, true, 3},
        {"a pool below 2 stops after the round", 1, 2, false, 3},
    };
    for (const Case& c : cases) {
        ToAction(HUMANPLAYER_ACTION_IDLE);
        Hold(shotgun_, c.clip, c.pool);
        Update({HUMANPLAYERINPUT_CHANNEL_RELOAD});
        ASSERT_EQ(Action(), HUMANPLAYER_ACTION_RELOAD) << c.name;
        Update({});
        EXPECT_EQ(Clip(), c.clip + 1) << c.name;
        EXPECT_EQ(Run(), HumanPlayer_RunActionReloadLoop) << c.name;
        EXPECT_EQ(p_->eCurrentUpperBody, 9) << c.name;
        int32_t last = Clip();
        // The loop is capped at 10 ticks, so a reload loop that never ends fails the test instead
        // of hanging it.
        for (int tick = 0; tick < 10 && Run() == HumanPlayer_RunActionReloadLoop; ++tick) {
            if (c.isFireHeldInLoop)
                Update({kFire});
            else
                Update({});
            EXPECT_EQ(Clip(), last + 1) << c.name << ": one round a tick";
            last = Clip();
        }
        EXPECT_EQ(Run(), HumanPlayer_RunActionReloadEnd) << c.name;
        EXPECT_EQ(p_->eCurrentUpperBody, 10) << c.name << ": the last round loads with the finish";
        EXPECT_EQ(Clip(), c.finalClip) << c.name;
        Update({});
        EXPECT_EQ(Action(), HUMANPLAYER_ACTION_IDLE) << c.name;
        EXPECT_EQ(Clip(), c.finalClip) << c.name;
    }
    // A whole-clip weapon reloads in one go straight back to idle.
    ToAction(HUMANPLAYER_ACTION_IDLE);
    // The rifle has no loop animation, so a clip of 1 fills to kClip in one tick and the action is
    // back in idle.
    Hold(rifle_, 1, 10);
    Update({HUMANPLAYERINPUT_CHANNEL_RELOAD});
    Update({});
    EXPECT_EQ(Clip(), kClip);
    EXPECT_EQ(Action(), HUMANPLAYER_ACTION_IDLE);
}

// Without a weapon, and with the rifle, the answer is 0, because GetAnim supplies the loop
// animation only for the shotgun; another kind, 9, is 0 even for the shotgun.
TEST_F(HumanPlayerActionsTest, AWeaponIsAnimDefinedOnlyWhenItsTypeAnswers) {
    EXPECT_EQ(HumanPlayer_IsWeaponAnimDefined(player_, HUMANPLAYER_WEAPON_ANIM_RELOAD_LOOP), 0) << "no weapon";
    Hold(rifle_, 1, 1);
    EXPECT_EQ(HumanPlayer_IsWeaponAnimDefined(player_, HUMANPLAYER_WEAPON_ANIM_RELOAD_LOOP), 0);
    Hold(shotgun_, 1, 1);
    EXPECT_EQ(HumanPlayer_IsWeaponAnimDefined(player_, HUMANPLAYER_WEAPON_ANIM_RELOAD_LOOP), 1);
    EXPECT_EQ(HumanPlayer_IsWeaponAnimDefined(player_, 9), 0);
}

// ---- Grenades ----

TEST_F(HumanPlayerActionsTest, NoGrenadeIsThrownWhileLying) {
    // At pose 2 the throw action refuses to start and leaves the player in idle; standing, it
    // starts with upper body 7.
    Hold(grenade_, 1, 3);
    h_->ePose = 2;
    ToAction(HUMANPLAYER_ACTION_THROW_GRENADE);
    EXPECT_EQ(Action(), HUMANPLAYER_ACTION_IDLE);
    h_->ePose = 0;
    ToAction(HUMANPLAYER_ACTION_THROW_GRENADE);
    EXPECT_EQ(Action(), HUMANPLAYER_ACTION_THROW_GRENADE);
    EXPECT_EQ(p_->eCurrentUpperBody, 7);
}

// Slot 1 stays unreleased through the first seven runs and is released on the eighth, when
// nGrenadeTickTime reaches 8.
TEST_F(HumanPlayerActionsTest, ThePinIsPulledOnTheEighthTickAndFireCooksUntilReleaseOrBlast) {
    Hold(grenade_, 1, 3);
    ToAction(HUMANPLAYER_ACTION_THROW_GRENADE);
    for (int32_t tick = 1; tick <= 8; ++tick) {
        EXPECT_EQ(w_->atSlot[1].isReleased, 0) << "tick " << tick;
        RunAction(0, {kFire});
    }
    EXPECT_EQ(p_->nGrenadeTickTime, 8);
    EXPECT_EQ(w_->atSlot[1].isReleased, 1) << "slot 1 armed on the 8th tick";
    // The hold point with "Fire" held: the throw waits, counting the held ticks.
    for (int i = 0; i < 4; ++i) RunAction(HUMANPLAYER_ACTION_SIGNAL_STOP_TRIGGER, {kFire});
    EXPECT_EQ(p_->nGrenadeHeldTime, 4);
    EXPECT_EQ(Run(), HumanPlayer_RunActionThrowGrenade);
    // Released: the hold bit goes and the counting stops.
    RunAction(HUMANPLAYER_ACTION_SIGNAL_STOP_TRIGGER, {});
    EXPECT_EQ(p_->Action.bStateSignal & HUMANPLAYER_ACTION_SIGNAL_STOP_TRIGGER, 0u);
    EXPECT_EQ(p_->nGrenadeHeldTime, 4);
    // The throw animation ends: back to idle.
    RunAction(HUMANPLAYER_ACTION_SIGNAL_ANIM_DONE, {});
    EXPECT_EQ(Action(), HUMANPLAYER_ACTION_IDLE);

    // Cooked too long: it goes off in the hand and the weapon is raised again.
    ToAction(HUMANPLAYER_ACTION_THROW_GRENADE);
    RunAction(HUMANPLAYER_ACTION_SIGNAL_STOP_TRIGGER, {kFire});
    Weapon_SetStatus(w_, WEAPON_STATUS_COOKED);
    p_->nChangeWeaponID = 7;
    RunAction(HUMANPLAYER_ACTION_SIGNAL_STOP_TRIGGER, {kFire});
    EXPECT_EQ(Run(), HumanPlayer_RunActionChangeWeapon2);
    EXPECT_EQ(Action(), HUMANPLAYER_ACTION_THROW_GRENADE) << "the number stays";
    EXPECT_EQ(p_->nChangeWeaponID, -1);
    EXPECT_EQ(p_->eCurrentUpperBody, 12);
    EXPECT_EQ(p_->Action.bStateSignal & HUMANPLAYER_ACTION_SIGNAL_STOP_TRIGGER, 0u);
    h_->isWeaponReady = 0;
    RunAction(HUMANPLAYER_ACTION_SIGNAL_ANIM_DONE, {});
    EXPECT_EQ(Action(), HUMANPLAYER_ACTION_IDLE);
    EXPECT_EQ(h_->isWeaponReady, 1);
}

// ---- Changing and dropping weapons ----

TEST_F(HumanPlayerActionsTest, AChangeRaisesTheRequestedWeaponAndEndsInIdle) {
    // A pending change id starts CHANGE_WEAPON with the weapon not ready and upper body 11; within
    // four more ticks the shotgun is in hand, the id is reset to -1, the status to 0, and the
    // weapon is ready.
    Hold(rifle_, 3, 0);
    Weapon_EnableWeaponType(w_, shotgun_->zWeaponID, 0);
    Weapon_GetWeaponTypeItemFromWeaponType(w_, shotgun_)->anClip[0] = 2;
    p_->nChangeWeaponID = shotgun_->iWeaponID;
    Update({});
    EXPECT_EQ(Action(), HUMANPLAYER_ACTION_CHANGE_WEAPON);
    EXPECT_EQ(h_->isWeaponReady, 0);
    EXPECT_EQ(p_->eCurrentUpperBody, 11) << "the old weapon is put away";
    for (int i = 0; i < 4 && Action() != HUMANPLAYER_ACTION_IDLE; ++i) Update({});
    EXPECT_EQ(Action(), HUMANPLAYER_ACTION_IDLE);
    EXPECT_EQ(Weapon_GetCurrentWeaponType(w_), shotgun_);
    EXPECT_EQ(p_->nChangeWeaponID, -1);
    EXPECT_EQ(p_->eWeaponStatus, 0);
    EXPECT_EQ(h_->isWeaponReady, 1);

    // A change to an id no weapon has ends at once with the weapon in hand.
    p_->nChangeWeaponID = 99;
    Update({});
    for (int i = 0; i < 4 && Action() != HUMANPLAYER_ACTION_IDLE; ++i) Update({});
    EXPECT_EQ(Action(), HUMANPLAYER_ACTION_IDLE);
    EXPECT_EQ(Weapon_GetCurrentWeaponType(w_), shotgun_);
    EXPECT_EQ(p_->nChangeWeaponID, -1);
}

// Dropping the rifle records it as the weapon to drop and, because the carbine shares its
// category, queues a change straight to the carbine.
TEST_F(HumanPlayerActionsTest, DroppingAWeaponWithASameCategoryReplacementChangesStraightToIt) {
    Hold(rifle_, 3, 0);
    Weapon_EnableWeaponType(w_, carbine_->zWeaponID, 0);
    Weapon_GetWeaponTypeItemFromWeaponType(w_, carbine_)->anClip[0] = 1;
    Update({HUMANPLAYERINPUT_CHANNEL_DROP_WEAPON});
    EXPECT_EQ(p_->ptDropWeaponType, rifle_);
    EXPECT_EQ(p_->isDropWeapon, 1);
    EXPECT_EQ(p_->nChangeWeaponID, carbine_->iWeaponID);
    // Held, the key does not drop again.
    for (int i = 0; i < 5; ++i) Update({HUMANPLAYERINPUT_CHANNEL_DROP_WEAPON});
    EXPECT_EQ(Weapon_GetCurrentWeaponType(w_), carbine_);
    EXPECT_EQ(Weapon_IsWeaponTypeEnabled(w_, rifle_->zWeaponID), 0) << "single player: dropped into the world";
    EXPECT_EQ(p_->isDropWeapon, 0);
    EXPECT_EQ(p_->ptDropWeaponType, nullptr);
    EXPECT_EQ(Action(), HUMANPLAYER_ACTION_IDLE);

    // The knife cannot be dropped.
    Hold(knife_, 0, 0);
    Update({});
    Update({HUMANPLAYERINPUT_CHANNEL_DROP_WEAPON});
    EXPECT_EQ(p_->isDropWeapon, 0);
    EXPECT_EQ(p_->ptDropWeaponType, nullptr);
}

// Every message handed to the send observer is copied, so that a test can pick out messages by
// their four-character code, read as a little-endian int32 from the first four bytes.
std::vector<std::vector<uint8_t>> g_sent;
void KeepSent(int32_t, int32_t, int32_t, const uint8_t* message, int32_t size) {
    g_sent.emplace_back(message, message + size);
}
std::vector<std::vector<uint8_t>> SentOf(const char (&code)[5]) {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& m : g_sent)
        if (m.size() >= 4 && Network_ReadI32LE(m.data()) == NetManager_Code(code)) out.push_back(m);
    return out;
}

// The local client record, with network id 5, takes the existing player as its body; with the send
// observer hooked and the mode switched to multiplayer, the drop goes to the server as a request.
TEST_F(HumanPlayerActionsTest, ANetworkDropAsksTheServerOnceAndNeverForTheKnife) {
    Network_Open();  // the send queues the messages go into
    QTask* manager = NetManager_New(world_.ptRoot);
    ASSERT_NE(manager, nullptr);
    NetManager_SetLocalNetworkID(5);
    NetworkClientParams params{};
    params.bFlags = CLIENT_FLAG_LOCAL;
    params.nNetworkID = 5;
    params.zName = "me";
    NetworkClient* me = Client_New(manager, &params);
    ASSERT_NE(me, nullptr);
    // The local record takes the player already in the level as its body.
    ASSERT_EQ(Client_GetHuman(me), player_);
    g_sent.clear();
    NetManager_SetSendObserver(KeepSent);
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);

    Hold(rifle_, 3, 0);
    Weapon_EnableWeaponType(w_, carbine_->zWeaponID, 0);
    Update({HUMANPLAYERINPUT_CHANNEL_DROP_WEAPON});
    for (int i = 0; i < 6; ++i) Update({});
    const auto drops = SentOf("RQDR");
    ASSERT_EQ(drops.size(), 1u);
    // There is exactly one 72-byte RQDR message: the weapon id sits at offset 48 and the local
    // network id 5 at offset 68, and the rifle stays enabled on this side.
    ASSERT_EQ(drops[0].size(), 72u);
    EXPECT_EQ(Network_ReadI32LE(drops[0].data() + 48), rifle_->iWeaponID);
    EXPECT_EQ(Network_ReadI32LE(drops[0].data() + 68), 5);
    EXPECT_EQ(Weapon_IsWeaponTypeEnabled(w_, rifle_->zWeaponID), 1) << "the server takes it away";
    EXPECT_EQ(p_->isDropWeapon, 0);

    // Even a knife marked droppable is never asked for.
    g_sent.clear();
    // The knife is marked droppable here, yet even after isDropWeapon is set and a change follows,
    // no RQDR message is sent.
    knife_->isDroppableIn1P = 1;
    ToAction(HUMANPLAYER_ACTION_IDLE);
    p_->nChangeWeaponID = -1;
    Hold(knife_, 0, 0);
    Weapon_EnableWeaponType(w_, rifle_->zWeaponID, 0);
    Update({HUMANPLAYERINPUT_CHANNEL_DROP_WEAPON});
    EXPECT_EQ(p_->isDropWeapon, 1);
    p_->nChangeWeaponID = rifle_->iWeaponID;
    for (int i = 0; i < 6; ++i) Update({});
    EXPECT_TRUE(SentOf("RQDR").empty());
    EXPECT_EQ(p_->isDropWeapon, 0);

    // The observer, mode and local id are reset before the manager is deleted; deleting it takes
    // the player's body with it, so the fixture's pointers to that body are cleared.
    NetManager_SetSendObserver(nullptr);
    GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    NetManager_SetLocalNetworkID(0);
    QTask_Delete(manager);
    // The record owned the player's body: it went with the record.
    EXPECT_EQ(HumanPlayer_GetQTask(), nullptr);
    player_ = nullptr;
    p_ = nullptr;
    h_ = nullptr;
    Network_Close();
}

// ---- Peek and map computer ----

TEST_F(HumanPlayerActionsTest, PeekAndTheMapComputerMirrorTheirLowerBodyStatesAndReturnToIdle) {
    // Peek locks both activation and orientation while the key is held; on release it zeroes the
    // peek offset's z, unlocks both, and enters the lower-body state that matches the current pose
    // (crouch at pose 1).
    Hold(rifle_, 3, 0);
    Update({HUMANPLAYERINPUT_CHANNEL_PEEK});
    ASSERT_EQ(Action(), HUMANPLAYER_ACTION_PEEK);
    EXPECT_EQ(h_->isLockActivate, 1);
    EXPECT_EQ(h_->isLockOrientation, 1);
    Update({HUMANPLAYERINPUT_CHANNEL_PEEK});
    EXPECT_EQ(Action(), HUMANPLAYER_ACTION_PEEK) << "held";
    ASSERT_NE(View(), nullptr);
    View()->tPeekOffset = Real32x3{1.0f, 2.0f, 3.0f};
    h_->ePose = 1;
    Update({});
    EXPECT_EQ(Action(), HUMANPLAYER_ACTION_IDLE);
    EXPECT_EQ(h_->isLockActivate, 0);
    EXPECT_EQ(h_->isLockOrientation, 0);
    EXPECT_EQ(View()->tPeekOffset.z, 0.0f);
    EXPECT_EQ(State(), HUMANPLAYER_STATE_CROUCH) << "into the pose's state";
    h_->ePose = 0;

    // The computer action holds while the lower body stays in the computer state.
    ToAction(HUMANPLAYER_ACTION_COMPUTER);
    EXPECT_EQ(State(), 53);
    EXPECT_EQ(h_->isWeaponReady, 0);
    RunAction(0, {});
    EXPECT_EQ(Action(), HUMANPLAYER_ACTION_COMPUTER);
    Enter(HUMANPLAYER_STATE_STAND);
    RunAction(0, {});
    EXPECT_EQ(Action(), HUMANPLAYER_ACTION_IDLE);
    EXPECT_EQ(h_->isWeaponReady, 1);
}

// ---- Binoculars and kickback ----

TEST_F(HumanPlayerActionsTest, BinocularsComeUpAndGiveBackTheRememberedWeapon) {
    // The binoculars key raises the binoculars and remembers the rifle in ptRestoreWeaponType;
    // while they are up, Fire leaves the action in idle.
    Hold(rifle_, 3, 0);
    Weapon_SetStatusDisplayWeaponType(w_, rifle_->zWeaponID);
    Weapon_EnableWeaponType(w_, binoculars_->zWeaponID, 0);
    Weapon_EnableWeaponType(w_, thermal_->zWeaponID, 0);
    Update({HUMANPLAYERINPUT_CHANNEL_BINOCULARS});
    EXPECT_EQ(Weapon_GetCurrentWeaponType(w_), binoculars_);
    EXPECT_EQ(p_->ptRestoreWeaponType, rifle_);
    // While they are up, "Fire" does not fire.
    Update({kFire});
    EXPECT_EQ(Action(), HUMANPLAYER_ACTION_IDLE);
    // Idle gives the rifle back through the change action.
    Weapon_SetStatusDisplayWeaponType(w_, binoculars_->zWeaponID);
    Update({HUMANPLAYERINPUT_CHANNEL_BINOCULARS});
    EXPECT_EQ(p_->ptRestoreWeaponType, nullptr);
    EXPECT_EQ(p_->nChangeWeaponID, rifle_->iWeaponID);

    // With the restore flag the rifle comes back at once.
    p_->nChangeWeaponID = -1;
    Weapon_Activate(w_, rifle_->zWeaponID, 1);
    Weapon_SetStatusDisplayWeaponType(w_, rifle_->zWeaponID);
    // An empty last frame and the key held now make a fresh press; with the flag 1, the second
    // call puts the rifle straight back and queues no change.
    Frame(h_->avLastChannel, {});
    Frame(h_->avChannel, {HUMANPLAYERINPUT_CHANNEL_BINOCULARS});
    HumanPlayer_CheckBinoculars(player_, 1);
    ASSERT_EQ(p_->ptRestoreWeaponType, rifle_);
    Weapon_SetStatusDisplayWeaponType(w_, binoculars_->zWeaponID);
    HumanPlayer_CheckBinoculars(player_, 1);
    EXPECT_EQ(Weapon_GetCurrentWeaponType(w_), rifle_);
    EXPECT_EQ(p_->nChangeWeaponID, -1);
    // The thermal viewer toggles the same way.
    Weapon_SetStatusDisplayWeaponType(w_, rifle_->zWeaponID);
    Frame(h_->avChannel, {HUMANPLAYERINPUT_CHANNEL_THERMAL});
    HumanPlayer_CheckBinoculars(player_, 1);
    EXPECT_EQ(Weapon_GetCurrentWeaponType(w_), thermal_);
    EXPECT_EQ(p_->ptRestoreWeaponType, rifle_);
}

// Kickback values (2, 3, 0.25, 0.5) widen the precision by 2, add 2° and 3° in radians (×
// 0.017453292) to the view's alpha and gamma offsets, and set the return factor and crosshair
// damping.
TEST_F(HumanPlayerActionsTest, KickbackWidensThePrecisionAndThrowsTheViewBack) {
    Hold(rifle_, 3, 0);
    ASSERT_NE(View(), nullptr);
    const float precision = p_->vActualWeaponPrecision;
    const float alpha = View()->vOffsetViewAlpha, gamma = View()->vOffsetViewGamma;
    Weapon_SetKickBack(w_, 2.0f, 3.0f, 0.25f, 0.5f);
    HumanPlayer_Kickback(player_);
    EXPECT_FLOAT_EQ(p_->vActualWeaponPrecision, precision + 2.0f);
    EXPECT_NEAR(View()->vOffsetViewAlpha, alpha + 2.0f * 0.017453292f, 1e-6f);
    EXPECT_NEAR(View()->vOffsetViewGamma, gamma + 3.0f * 0.017453292f, 1e-6f);
    EXPECT_FLOAT_EQ(View()->vOffsetReturnFactor, 0.25f);
    EXPECT_FLOAT_EQ(p_->vCrossHairDamping, 0.5f);
}

// ---- Breath ----

TEST_F(HumanPlayerActionsTest, TheBreathSwayIsZeroForSixtyTicksAndFullAfterThreeHundred) {
    // Here the breath comes from the scope's slot-1 zoom, whose stand offset of 2° gives a full
    // amplitude of 2 × 0.017453292 radians.
    Hold(scope_, 3, 0);
    ASSERT_NE(View(), nullptr);
    auto* zoom = reinterpret_cast<Zoom*>(QReference_GetQTask(scope_->atSlot[1].ptParameters));
    ASSERT_NE(zoom, nullptr);
    zoom->fStandBreathOffset = 2.0f;
    const float full = 2.0f * 0.017453292f;
    for (int32_t tick = 1; tick <= HUMANPLAYER_BREATH_DELAY_TICKS; ++tick) {
        HumanPlayer_HandleBreathViewOffset(player_);
        ASSERT_EQ(View()->vBreathOffset, 0.0f) << "tick " << tick;
    }
    // Tick 61 is the first of the 240 ramp ticks that run up to tick 300, so its offset is
    // positive but at most full/240.
    HumanPlayer_HandleBreathViewOffset(player_);
    EXPECT_GT(View()->vBreathOffset, 0.0f);
    EXPECT_LE(View()->vBreathOffset, full / 240.0f * 1.0001f);
    for (int32_t tick = 62; tick <= HUMANPLAYER_BREATH_FULL_TICKS; ++tick) HumanPlayer_HandleBreathViewOffset(player_);
    EXPECT_EQ(p_->nBreathHoldTicks, HUMANPLAYER_BREATH_FULL_TICKS);
    // Full: one period swings between the whole amplitude either way.
    float high = -1.0f, low = 1.0f;
    // Once the hold count is saturated at HUMANPLAYER_BREATH_FULL_TICKS, one period swings to
    // +full and -full, and the count stays where it is.
    for (int32_t tick = 0; tick < HUMANPLAYER_BREATH_PERIOD_TICKS; ++tick) {
        HumanPlayer_HandleBreathViewOffset(player_);
        high = std::max(high, View()->vBreathOffset);
        low = std::min(low, View()->vBreathOffset);
    }
    EXPECT_NEAR(high, full, full * 1e-3f);
    EXPECT_NEAR(low, -full, full * 1e-3f);
    EXPECT_EQ(p_->nBreathHoldTicks, HUMANPLAYER_BREATH_FULL_TICKS);
    // Without the zoom the held time runs down two a tick, never below 0.
    Hold(rifle_, 3, 0);
    // Without the zoom, the hold count falls by 2 a tick and the phase resets to 0; from 1 it
    // stops at 0 rather than going negative.
    HumanPlayer_HandleBreathViewOffset(player_);
    EXPECT_EQ(p_->nBreathHoldTicks, HUMANPLAYER_BREATH_FULL_TICKS - 2);
    EXPECT_EQ(p_->nBreathPhase, 0);
    p_->nBreathHoldTicks = 1;
    HumanPlayer_HandleBreathViewOffset(player_);
    EXPECT_EQ(p_->nBreathHoldTicks, 0);
}

// ---- Triggers ----

TEST_F(HumanPlayerActionsTest, TriggersOfTheBodyAndTheViewSetTheirBits) {
    // On the body, drawer triggers set their player signal bits, the stop trigger sets
    // STOP_TRIGGER, and the grenade trigger sets nothing and does not fire.
    AnimTriggerRequest r{};
    r.ptObject = player_;
    const struct {
        int32_t kind;
        uint32_t bit;
    } body[] = {{HUMANANIM_TRIGGER_OPENDRAWER, HUMANPLAYER_SIGNAL_OPEN_DRAWER},
                {HUMANANIM_TRIGGER_CLOSEDRAWER, HUMANPLAYER_SIGNAL_CLOSE_DRAWER},
                {HUMANANIM_TRIGGER_THROWGRENADE, 0},
                {HUMANANIM_TRIGGER_STOPANIMATION, HUMANPLAYER_ACTION_SIGNAL_STOP_TRIGGER}};
    for (const auto& c : body) {
        h_->tState.bStateSignal = 0;
        r.nID = c.kind;
        HumanPlayer_TriggerAnimTriggerHandler(player_, &r);
        EXPECT_EQ(h_->tState.bStateSignal, c.bit) << c.kind;
    }
    EXPECT_EQ(p_->isFire, 0);
    // The view's: the throw fires, the stop marks the action word.
    ASSERT_NE(h_->ptHumanView, nullptr);
    // On the view, the grenade trigger sets isFire and the stop trigger marks the action's signal
    // word rather than the body's.
    r.ptObject = h_->ptHumanView;
    p_->Action.bStateSignal = 0;
    r.nID = HUMANANIM_TRIGGER_THROWGRENADE;
    HumanPlayer_TriggerAnimTriggerHandler(player_, &r);
    EXPECT_EQ(p_->isFire, 1);
    r.nID = HUMANANIM_TRIGGER_STOPANIMATION;
    HumanPlayer_TriggerAnimTriggerHandler(player_, &r);
    EXPECT_EQ(p_->Action.bStateSignal, HUMANPLAYER_ACTION_SIGNAL_STOP_TRIGGER);
    EXPECT_TRUE(g_warnings.empty());
}

TEST_F(HumanPlayerActionsTest, TheTriggerTableReachesThePlayerThroughTheAnimatedObject) {
    // The table calls the type's handler with no task.
    auto fire = [](QTask* object, int32_t id) {
        AnimTriggerRequest r{object, nullptr, id, nullptr};
        HumanPlayer_TriggerAnimTriggerHandler(nullptr, &r);
    };
    h_->tState.bStateSignal = 0;
    p_->Action.bStateSignal = 0;
    fire(nullptr, HUMANANIM_TRIGGER_OPENDRAWER);
    fire(nullptr, HUMANANIM_TRIGGER_STOPANIMATION);
    EXPECT_EQ(h_->tState.bStateSignal, 0u);
    EXPECT_EQ(p_->Action.bStateSignal, 0u);
    fire(player_, HUMANANIM_TRIGGER_OPENDRAWER);
    EXPECT_EQ(h_->tState.bStateSignal, HUMANPLAYER_SIGNAL_OPEN_DRAWER);
    ASSERT_NE(h_->ptHumanView, nullptr);
    fire(h_->ptHumanView, HUMANANIM_TRIGGER_STOPANIMATION);
    EXPECT_EQ(p_->Action.bStateSignal, HUMANPLAYER_ACTION_SIGNAL_STOP_TRIGGER);
    EXPECT_TRUE(g_warnings.empty());
}

TEST_F(HumanPlayerActionsTest, AnUnknownTriggerOnTheBodyWarnsOncePerKind) {
    AnimTriggerRequest r{};
    r.ptObject = player_;
    // Kind 5 arrives three times and 1010 twice, yet there are only two warnings: one for each
    // kind, in first-seen order.
    for (int32_t kind : {5, 5, 1010, 5, 1010}) {
        r.nID = kind;
        HumanPlayer_TriggerAnimTriggerHandler(player_, &r);
    }
    ASSERT_EQ(g_warnings.size(), 2u);
    EXPECT_NE(g_warnings[0].find("Unknown animtrigger for humanplayer: 5"), std::string::npos);
    EXPECT_NE(g_warnings[1].find("Unknown animtrigger for humanplayer: 1010"), std::string::npos);
    EXPECT_EQ(h_->tState.bStateSignal & (HUMANPLAYER_SIGNAL_OPEN_DRAWER | HUMANPLAYER_SIGNAL_CLOSE_DRAWER), 0u);
}

// ---- Requested weapon and "RQPU" ----

TEST_F(HumanPlayerActionsTest, TheRequestedWeaponChannelIsMinusOneOutsideTheInt32Range) {
    // NaN, both infinities, values at or beyond 2^31 and negative values all give -1; anything
    // else is truncated, so 7.9 gives 7.
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        int32_t id;
    } cases[] = {{std::numeric_limits<float>::quiet_NaN(), -1}, {inf, -1}, {-inf, -1}, {3.0e9f, -1},
                 {2147483648.0f, -1}, {-3.0e9f, -1}, {-1.0f, -1}, {0.0f, 0}, {7.9f, 7}, {42.0f, 42}};
    for (const auto& c : cases) {
        h_->avChannel[HUMAN_CHANNEL_SELECT_WEAPON] = c.value;
        EXPECT_EQ(HumanPlayer_GetRequestedWeaponID(player_), c.id) << c.value;
    }
}

TEST(HumanPlayerActionsMessages, RequestPickupGoldenBytes) {
    uint8_t m[HUMANPLAYER_RQPU_SIZE];
    // The code occupies the first four bytes, followed by three little-endian int32 values:
    // 0x01020304 as 4 3 2 1, 300 as 2c 01 00 00, and -1 as four ff bytes; the last field is 7.
    HumanPlayer_WriteRequestPickup(m, 0x01020304, 300, -1, 7);
    const uint8_t golden[HUMANPLAYER_RQPU_SIZE] = {'U', 'P', 'Q', 'R', 4, 3, 2, 1, 0x2c, 1, 0, 0,
                                                   0xff, 0xff, 0xff, 0xff, 7, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(m, golden, sizeof golden));
}

// ---- Script functions ----

// A fence: its activation keeps the lock until the climb ends, and it needs
// a fresh press of "Activate".
void* GetActivateFence(QTask*, void* context) {
    *static_cast<int32_t*>(context) = GAMEFUNCTIONS_ACTIVATE_FENCE;
    return nullptr;
}

TEST_F(HumanPlayerActionsTest, TheScriptActivatesAnObjectThatAnswersGetActivateAndLocksActivation) {
    // Both types are bare QTasks, and only the lever answers GetActivate, so id 231 tests an
    // object that has no handler.
    const QTaskType plain = QTask_NewQTaskType("TestActionPlain", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    const QTaskType lever = QTask_NewQTaskType("TestActionLever", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(lever, GameFunctions_GetGetActivateQTaskEvent(), GetActivateFence);
    QTask* a = QTask_NewFn(world_.ptRoot, plain, nullptr);
    QTask* b = QTask_NewFn(world_.ptRoot, lever, nullptr);
    Level_DefineQTaskID(231, a);
    Level_DefineQTaskID(232, b);
    // Unknown ids and objects without "GetActivate" are left alone.
    for (const char* line : {"HumanPlayer_Activate(239)", "HumanPlayer_Activate(231)"}) {
        Script_ParseLineInt32(line);
        EXPECT_EQ(Human_GetEvaluateActivateTask(player_), nullptr) << line;
        EXPECT_EQ(h_->isLockActivate, 0) << line;
    }
    // The last Activate channel is set beforehand to show that the script zeroes it, which makes
    // the activation read as a fresh press and starts the fence climb.
    h_->avLastChannel[HUMANPLAYERINPUT_CHANNEL_ACTIVATE] = 1.0f;
    Script_ParseLineInt32("HumanPlayer_Activate(232)");
    EXPECT_EQ(Human_GetEvaluateActivateTask(player_), b);
    EXPECT_EQ(h_->isLockActivate, 1);
    EXPECT_EQ(h_->avLastChannel[HUMANPLAYERINPUT_CHANNEL_ACTIVATE], 0.0f);
    EXPECT_EQ(p_->isInitClimbFence, 1) << "the kind it answers starts, as on a fresh press";
    p_->isInitClimbFence = 0;

    // LockActivate sets or clears isPlayerActivateLocked according to its argument.
    Script_ParseLineInt32("HumanPlayer_LockActivate(1)");
    EXPECT_EQ(p_->isPlayerActivateLocked, 1);
    Script_ParseLineInt32("HumanPlayer_LockActivate(0)");
    EXPECT_EQ(p_->isPlayerActivateLocked, 0);
    QTask_Delete(a);
    QTask_Delete(b);
    QTask_DeleteQTaskType(plain);
    QTask_DeleteQTaskType(lever);
}

}  // namespace
