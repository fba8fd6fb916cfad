// The soldier body: creation, the tick from the agent's requests to the
// signal word, walk mode and the speed scale, activation and weapon switch
// from the channels, animation triggers and the save-game restart.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ai/humansoldier.h"
#include "ai/humansoldier_fixture.h"
#include "ai/humansoldier_states.h"
#include "foundation/ldebug.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "models/animcontroller.h"
#include "models/animtrigger.h"
#include "presentation/shadowvolume.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

using vaq2test::SoldierFixture;

// A level object of the test's own kind: it answers "GetActivate" with its
// kind and counts the activations it receives.
struct ActivationProbe {
    QTask tQTask;
    int32_t eKind;
    int32_t nActivations;
    QTask* ptActivator;
};

// Fixture that adds one activation probe under level id kProbeID and can swap a soldier state's
// entry function for a stub that only records that it ran.
class HumanSoldierTest : public SoldierFixture {
protected:
    // Level id of the probe; an activation channel value names an object by this id, so 100.0f
    // reaches the probe.
    static constexpr int32_t kProbeID = 100;

    void SetUp() override {
        SoldierFixture::SetUp();
        // When the base fixture skips, no probe or type is made; TearDown checks probe_ and
        // probeType_ before releasing either, so it copes with that.
        if (IsSkipped()) return;
        // The type's size is that of the whole probe, so its counters are allocated together with
        // the task header at its start.
        probeType_ = QTask_NewQTaskType("TestActivationProbe", sizeof(ActivationProbe), QTask_GetBaseQTaskType(), 0);
        // Answers the soldier's kind query by writing eKind into the int32_t the context points
        // to; a test picks the kind per case through probe_->eKind.
        QTask_LinkQTaskEventHandlerFn(probeType_, GameFunctions_GetGetActivateQTaskEvent(), [](QTask* t, void* c) {
            *static_cast<int32_t*>(c) = reinterpret_cast<ActivationProbe*>(t)->eKind;
            return static_cast<void*>(nullptr);
        });
        // Each activation adds one to the count and keeps the activator from the request, so a
        // test can check both how often and by whom.
        QTask_LinkQTaskEventHandlerFn(probeType_, GameFunctions_GetActivateQTaskEvent(), [](QTask* t, void* c) {
            auto* p = reinterpret_cast<ActivationProbe*>(t);
            ++p->nActivations;
            p->ptActivator = static_cast<ActivateRequest*>(c)->ptActivator;
            return static_cast<void*>(nullptr);
        });
        // The probe lives under root_ and is found through the level id defined next, not through
        // the tree.
        probe_ = reinterpret_cast<ActivationProbe*>(QTask_NewFn(root_, probeType_, nullptr));
        Level_DefineQTaskID(kProbeID, &probe_->tQTask);
    }
    void TearDown() override {
        // The id is cleared before the task is deleted, so no lookup by kProbeID can reach a
        // deleted probe.
        if (probe_) {
            Level_ClearQTaskID(kProbeID);
            QTask_Delete(&probe_->tQTask);
        }
        // Only watched states have a saved entry; every other slot stays null and is left alone.
        for (int32_t i = 0; i < HUMANSOLDIER_NUM_STATES; ++i)
            if (savedEntry_[i]) HumanSoldier_apfState[i] = savedEntry_[i];
        SoldierFixture::TearDown();
        // The type goes last, after its only task has been deleted and the base fixture has torn
        // down.
        if (probeType_ != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(probeType_);
    }

    // The entry of the state only notes that it ran (the states themselves
    // are tested with their own module).
    void WatchEntry(int32_t state) {
        // The real entry is kept so TearDown can restore the shared table, which later tests use.
        savedEntry_[state] = HumanSoldier_apfState[state];
        // A captureless lambda becomes a plain StateFn, so it cannot capture the fixture and
        // records into the static list instead; clearing pfState keeps the stub from running again
        // on later ticks.
        HumanSoldier_apfState[state] = [](::State* st, void*) {
            Entered().push_back(st->nStateState);
            st->pfState = nullptr;
            return 0;
        };
    }
    // Function-local static shared by every test and stub; tests clear it before they read it.
    static std::vector<int32_t>& Entered() {
        static std::vector<int32_t> entered;
        return entered;
    }
    // The state record as a tick left it, without running a state function.
    void Hold(int32_t state) {
        // With pfState null no state function runs for this state, so the next tick starts
        // straight from the rebuilt signal word.
        h_->tState.nStateState = state;
        h_->tState.pfState = nullptr;
    }

    QTaskType probeType_ = QTASK_TYPE_UNDEFINED;
    ActivationProbe* probe_ = nullptr;
    // One slot per state; a non-null slot means that state's entry was swapped.
    StateFn savedEntry_[HUMANSOLDIER_NUM_STATES] = {};
};

// Request bits (not the animation, walk and carried bits) of the last rebuild.
constexpr uint32_t kRequestBits = ~(HUMANSOLDIER_SIGNAL_CARRIED | HUMANSOLDIER_SIGNAL_ANIM_DONE |
                                    HUMANSOLDIER_SIGNAL_UPPER_ANIM_DONE | HUMANSOLDIER_SIGNAL_WALK);

TEST_F(HumanSoldierTest, ANewBodyStandsWithTheSoldiersDefaults) {
    EXPECT_EQ(h_->tState.apfState, HumanSoldier_apfState);
    EXPECT_EQ(h_->tState.apfExitState, HumanSoldier_apfExitState);
    EXPECT_EQ(h_->ptStateAnimData, HumanSoldier_atStateData);
    EXPECT_EQ(State(), HUMANSOLDIER_STATE_STAND);
    EXPECT_EQ(s_->nBoneHeirachy, 1);
    EXPECT_EQ(s_->nStandAnimation, -1);
    EXPECT_EQ(s_->isWalk, 1);
    EXPECT_FLOAT_EQ(s_->vHitReactionThreshold, 0.33f);
    EXPECT_EQ(s_->vMovementSpeedScale, 0.0f);
    EXPECT_EQ(s_->pfUpperBodyState, HumanSoldier_IdleUpperBodySignalHandler);
    EXPECT_EQ(s_->nDeathProgress, HUMANSOLDIER_ALIVE);
    EXPECT_EQ(h_->vGroundZOffset, 4096.0f);
    EXPECT_EQ(h_->vCollisionZOffset, 0.0f);
    EXPECT_EQ(h_->isObjectCollision, 0);
    ASSERT_NE(h_->ptWeapon, nullptr);
    EXPECT_EQ(h_->ptWeapon->isUnlimitedAmmo, 1);
}

// The editor list and the save list are read through separate events; each must carry the
// soldier's own labels.
TEST_F(HumanSoldierTest, TheParameterListsAddTheSoldiersFields) {
    ParameterList* editor = nullptr;
    // The event fills the pointer in its context; null after the call means no list was given.
    QTask_TriggerQTaskEvent(soldier_, ParameterList_GetGetParameterListQTaskEvent(), &editor);
    ASSERT_NE(editor, nullptr);
    for (const char* label : {"Bone Heirachy", "Stand Animation"})
        EXPECT_NE(ParameterList_GetParameterListItem(editor, label), nullptr) << label;
    ParameterList* save = nullptr;
    QTask_TriggerQTaskEvent(soldier_, Serialize_GetGetSerializeParameterList(), &save);
    ASSERT_NE(save, nullptr);
    for (const char* label : {"iStateLastUsedToSetMainAnimation", "abSeenDeadBySquadBitField0",
                              "abSeenDeadBySquadBitField1", "isSeenDeadByCamera"})
        EXPECT_NE(ParameterList_GetParameterListItem(save, label), nullptr) << label;
}

// Each row pairs an agent channel with the one request bit it sets; channel 35 maps to a lower bit
// than 25 and 26, so the bits do not follow channel order.
TEST_F(HumanSoldierTest, EachRequestChannelSetsItsSignalBit) {
    const struct {
        int32_t channel;
        uint32_t bit;
    } cases[] = {
        {2, 1u << 5},   {3, 1u << 6},   {4, 1u << 7},   {5, 1u << 8},   {6, 1u << 9},   {8, 1u << 11},
        {24, 1u << 13}, {35, 1u << 19}, {25, 1u << 20}, {26, 1u << 21}, {29, 1u << 23}, {30, 1u << 24},
        {32, 1u << 25}, {33, 1u << 26}, {34, 1u << 29}, {36, 1u << 30}, {37, 1u << 31},
    };
    for (const auto& c : cases) {
        // A negative value sets the bit as well, so any non-zero request counts, not only positive
        // ones.
        for (float value : {1.0f, -0.25f}) {
            // Each tick starts from STAND with no state function, so the bit seen comes from this
            // tick's requests alone.
            Hold(HUMANSOLDIER_STATE_STAND);
            Tick({{c.channel, value}});
            // Masking with kRequestBits ignores the walk, animation-done and carried bits, which
            // change independently of the channels.
            EXPECT_EQ(Signal() & kRequestBits, c.bit) << "channel " << c.channel << " at " << value;
        }
    }
    // Channels the soldier does not read set nothing.
    for (int32_t channel : {0, 1, 7, 9, 22, 28, 38, 62}) {
        // These channels are checked one at a time, each from a fresh STAND.
        Hold(HUMANSOLDIER_STATE_STAND);
        Tick({{channel}});
        EXPECT_EQ(Signal() & kRequestBits, 0u) << "channel " << channel;
    }
}

TEST_F(HumanSoldierTest, TheRebuildKeepsOnlyTheCarriedBits) {
    // Every bit set, then a rebuild with walk off, shows which bits survive a rebuild.
    h_->tState.bStateSignal = 0xFFFFFFFFu;
    s_->isWalk = 0;
    const uint32_t word = HumanSoldier_StateSignalHandler(&h_->tState, soldier_);
    // Apart from the two animation-done bits, what remains must equal this fixed carried mask
    // exactly.
    EXPECT_EQ(word & ~(HUMANSOLDIER_SIGNAL_ANIM_DONE | HUMANSOLDIER_SIGNAL_UPPER_ANIM_DONE), 0x1803C00Eu);
    // The handler writes the word it returns back into the state record.
    EXPECT_EQ(h_->tState.bStateSignal, word);
    s_->isWalk = 1;
    // With walk mode on the rebuild adds the walk bit, even though it is not carried.
    EXPECT_NE(HumanSoldier_StateSignalHandler(&h_->tState, soldier_) & HUMANSOLDIER_SIGNAL_WALK, 0u);
    // The hit is cleared after every update; the triggers' bits stay for their states.
    h_->tState.bStateSignal = HUMANSOLDIER_SIGNAL_HIT | HUMANSOLDIER_SIGNAL_GRENADE_RELEASE;
    Hold(HUMANSOLDIER_STATE_STAND);
    // An empty tick: no requests, only the rebuild and the update.
    Tick({});
    EXPECT_EQ(Signal() & HUMANSOLDIER_SIGNAL_HIT, 0u);
    EXPECT_NE(Signal() & HUMANSOLDIER_SIGNAL_GRENADE_RELEASE, 0u);
}

TEST_F(HumanSoldierTest, AWalkToggleHeldForTicksTogglesEveryTick) {
    ASSERT_EQ(s_->isWalk, 1);
    for (int32_t tick = 0; tick < 3; ++tick) {
        const uint8_t before = s_->isWalk;
        Hold(HUMANSOLDIER_STATE_STAND);
        Tick({{HUMANSOLDIER_CHANNEL_WALK_TOGGLE}});
        // A held toggle flips the mode on every tick, not once per press: 1, 0, 1, 0 over three
        // ticks.
        EXPECT_EQ(s_->isWalk, before ? 0 : 1) << tick;
        // The word of the tick was built before the toggle.
        EXPECT_EQ((Signal() & HUMANSOLDIER_SIGNAL_WALK) != 0, before != 0) << tick;
    }
    // Three flips from the starting 1 end at 0.
    EXPECT_EQ(s_->isWalk, 0);
    Tick({});
    EXPECT_EQ(s_->isWalk, 0) << "a released toggle leaves the mode";
}

TEST_F(HumanSoldierTest, ALockedBodyKeepsItsPreviousRequests) {
    Hold(HUMANSOLDIER_STATE_STAND);
    // Channels 4 and 29 set request bits 7 and 23, per the table in
    // EachRequestChannelSetsItsSignalBit.
    Tick({{4}, {29}});
    // Locked as the activation states lock it, holding what came last.
    h_->isLockChannel = 1;
    Hold(HUMANSOLDIER_STATE_STAND);
    // Channel 2 is offered while locked and must not replace the kept requests.
    Tick({{2}});
    EXPECT_EQ(h_->avChannel[4], 1.0f);
    EXPECT_EQ(h_->avChannel[2], 0.0f);
    // Only bits 7 and 23 appear, from the held channels 4 and 29; channel 2's bit 5 is absent.
    EXPECT_EQ(Signal() & kRequestBits, (1u << 7) | (1u << 23)) << "the states run on the kept requests";
    h_->isLockChannel = 0;
    Hold(HUMANSOLDIER_STATE_STAND);
    // Once unlocked, channel 2 reaches the body on the next tick.
    Tick({{2}});
    EXPECT_EQ(h_->avChannel[2], 1.0f);
    EXPECT_EQ(h_->avLastChannel[4], 1.0f) << "the last requests are the kept ones";
}

TEST_F(HumanSoldierTest, TheSpeedScaleIsZeroUntilTheFirstDelayedPassAndOneWhenNotSet) {
    EXPECT_EQ(s_->vMovementSpeedScale, 0.0f);
    float frame[HUMAN_NUM_CHANNELS];
    // A frame with no requests; the update below is given it directly, without a tick.
    Frame(frame, {});
    QTask_TriggerQTaskEvent(soldier_, Human_GetHumanUpdateQTaskEvent(), frame);
    EXPECT_EQ(s_->vMovementSpeedScale, 0.0f) << "the first update runs unscaled by nothing";
    // The delayed pass is where the scale is set back to 1.0 until a later call changes it.
    QTask_TriggerQTaskEventNoContext(soldier_, RunDelayed_GetQTaskEvent());
    EXPECT_EQ(s_->vMovementSpeedScale, 1.0f);
    // A scale set between passes is applied by the next update and lasts until the following
    // delayed pass.
    HumanSoldier_SetMovementSpeedScale(soldier_, 0.4f);
    QTask_TriggerQTaskEvent(soldier_, Human_GetHumanUpdateQTaskEvent(), frame);
    EXPECT_EQ(s_->vMovementSpeedScale, 0.4f);
    QTask_TriggerQTaskEventNoContext(soldier_, RunDelayed_GetQTaskEvent());
    EXPECT_EQ(s_->vMovementSpeedScale, 1.0f) << "a tick that does not set it runs at 1.0";
    // The delayed pass also puts the animation's time step back.
    const AnimController* lower = AnimController_Get(h_->tAnim.ptActiveLowerController);
    const int32_t step = lower->nStep;
    // Scaling by 2.0 doubles the controller's step; the next delayed pass restores the value read
    // before it.
    HumanAnim_ScaleAnimationTimeStep(soldier_, 2.0f);
    EXPECT_EQ(lower->nStep, 2 * step);
    QTask_TriggerQTaskEventNoContext(soldier_, RunDelayed_GetQTaskEvent());
    EXPECT_EQ(lower->nStep, step);
}

TEST_F(HumanSoldierTest, TheActivationChannelActivatesTheNamedObjectOnce) {
    // Watching the mount state shows whether an activation enters it within the tick.
    WatchEntry(HUMANSOLDIER_STATE_STATIONARY_GUN);
    Entered().clear();
    const struct {
        float value;
        int32_t kind;
        int32_t state;  // before the tick
        int32_t activations;
        bool isCleared;
        const char* what;
    } cases[] = {
        {float(kProbeID), 0, HUMANSOLDIER_STATE_STAND, 1, true, "a plain object"},
        {float(kProbeID) + 0.75f, 0, HUMANSOLDIER_STATE_STAND, 1, true, "truncated"},
        {float(kProbeID), 0, HUMANSOLDIER_STATE_STATIONARY_GUN, 0, false, "on a mounted gun"},
        {101.0f, 0, HUMANSOLDIER_STATE_STAND, 0, true, "no such object"},
        {-float(kProbeID), 0, HUMANSOLDIER_STATE_STAND, 0, true, "negative"},
        {4096.0f + kProbeID, 0, HUMANSOLDIER_STATE_STAND, 0, true, "beyond the level ids"},
        {std::numeric_limits<float>::infinity(), 0, HUMANSOLDIER_STATE_STAND, 0, true, "infinite"},
        {std::numeric_limits<float>::quiet_NaN(), 0, HUMANSOLDIER_STATE_STAND, 0, true, "not a number"},
    };
    for (const auto& c : cases) {
        probe_->eKind = c.kind;
        probe_->nActivations = 0;
        probe_->ptActivator = nullptr;
        // Each case starts with no activate task, so a task found afterwards came from this tick.
        Human_SetActivateTask(soldier_, nullptr);
        // nActivateTime rises by one per activation, so its difference must equal the expected
        // count.
        const int32_t before = h_->nActivateTime;
        // The mounted-gun case is only held, not entered, so no entry is recorded for it.
        Hold(c.state);
        Tick({{HUMANSOLDIER_CHANNEL_ACTIVATE, c.value}});
        EXPECT_EQ(probe_->nActivations, c.activations) << c.what;
        EXPECT_EQ(h_->nActivateTime - before, c.activations) << c.what;
        // Every case clears the channel except the one on a mounted gun, which keeps its request:
        // 100.75 truncates to 100 and activates, while 101, -100, 4196, infinity and NaN clear it
        // without activating.
        EXPECT_EQ(h_->avChannel[HUMANSOLDIER_CHANNEL_ACTIVATE] == 0.0f, c.isCleared) << c.what;
        if (c.activations) {
            EXPECT_EQ(probe_->ptActivator, soldier_) << c.what;
            EXPECT_EQ(Human_GetActivateTask(soldier_), &probe_->tQTask) << c.what;
            EXPECT_EQ(s_->nActivationTarget, kProbeID) << c.what;
        }
    }
    // None of the kind-0 cases entered the mount state; a kind-0 object is activated in place.
    EXPECT_TRUE(Entered().empty());
    // A mounted gun or a door puts the soldier in its state in the same tick
    // (an object that only answers as a door is not toggled as one).
    WatchEntry(HUMANSOLDIER_STATE_DOOR);
    // Kinds matter now: each one must lead to its own state's entry in the same tick, and each
    // activates the probe once.
    for (int32_t kind : {GAMEFUNCTIONS_ACTIVATE_STATIONARY_GUN, GAMEFUNCTIONS_ACTIVATE_DOOR}) {
        Entered().clear();
        probe_->eKind = kind;
        probe_->nActivations = 0;
        Hold(HUMANSOLDIER_STATE_STAND);
        Tick({{HUMANSOLDIER_CHANNEL_ACTIVATE, float(kProbeID)}});
        const int32_t state = kind == GAMEFUNCTIONS_ACTIVATE_DOOR ? HUMANSOLDIER_STATE_DOOR
                                                                  : HUMANSOLDIER_STATE_STATIONARY_GUN;
        EXPECT_EQ(Entered(), std::vector<int32_t>{state}) << kind;
        EXPECT_EQ(probe_->nActivations, 1) << kind;
    }
}

TEST_F(HumanSoldierTest, TheWeaponChannelSwitchesToAKnownWeapon) {
    WeaponType* other = defs_->AddWeapon("WEAPON_ID_OTHER", "other", WEAPONCATEGORY_PRIMARY, WEAPONTYPE_GUN);
    // A positive id shows the new weapon type was registered; the channel below names it by that
    // id.
    ASSERT_GT(other->iWeaponID, 0);
    // An inventory holds the types defined when its body was made.
    QTask* body = NewSoldier({2 * M, 0, 0});
    WeaponHandler* weapon = Human_Get(body)->ptWeapon;
    // The handler of a body the level placed switches without asking a server.
    weapon->iOwnerLevelID = kProbeID + 2;
    Weapon_EnableWeaponType(weapon, "WEAPON_ID_TEST", 1);
    Weapon_EnableWeaponType(weapon, "WEAPON_ID_OTHER", 1);
    Weapon_Activate(weapon, "WEAPON_ID_TEST", 1);
    ASSERT_EQ(Weapon_GetCurrentWeaponType(weapon), type_);
    // 100, -1, NaN and 57 each leave the current weapon unchanged.
    for (float bad : {100.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 57.0f}) {
        Tick({{HUMANSOLDIER_CHANNEL_WEAPON, bad}}, body);
        EXPECT_EQ(Weapon_GetCurrentWeaponType(weapon), type_) << bad;
    }
    // The weapon id passed as a float selects the type that carries it.
    Tick({{HUMANSOLDIER_CHANNEL_WEAPON, float(other->iWeaponID)}}, body);
    EXPECT_EQ(Weapon_GetCurrentWeaponType(weapon), other);
}

TEST_F(HumanSoldierTest, TheTriggerTableReachesTheAnimatedSoldierThroughItsType) {
    // The table calls the type's handler with no task, as a script's
    // DefineAnimTrigger(11, TASKTYPE_HUMANSOLDIER) makes it.
    auto fire = [](QTask* object, int32_t id) {
        // The request names the object and the trigger id, with the task left null, as the table
        // passes it.
        AnimTriggerRequest r{object, nullptr, id, nullptr};
        QTask_QTaskTypeTriggerQTaskEvent(HumanSoldier_GetQTaskType(), AnimTrigger_GetTriggerAnimTriggerQTaskEvent(),
                                         &r);
    };
    h_->tState.bStateSignal = 0;
    // With no object the type handler sets no bit.
    fire(nullptr, 11);
    EXPECT_EQ(Signal(), 0u);
    fire(soldier_, 11);
    // Triggers 11 and 12 each add their own bit and keep earlier ones, so after both the word
    // holds two bits.
    EXPECT_EQ(Signal(), HUMANSOLDIER_SIGNAL_GRENADE_RELEASE);
    fire(soldier_, 12);
    EXPECT_EQ(Signal(), HUMANSOLDIER_SIGNAL_GRENADE_RELEASE | HUMANSOLDIER_SIGNAL_CLOSE_COMBAT_STRIKE);
}

TEST_F(HumanSoldierTest, TriggersElevenAndTwelveSignalTheirStatesAndOthersWarnOnce) {
    // Static so the captureless warning handler, a plain function pointer, can reach it.
    static std::vector<std::string> warnings;
    warnings.clear();
    LDebug_SetWarning([](const char* text) { warnings.push_back(text); });
    auto trigger = [this](int32_t id) {
        AnimTriggerRequest r{};
        r.ptObject = soldier_;
        r.nID = id;
        QTask_TriggerQTaskEvent(soldier_, AnimTrigger_GetTriggerAnimTriggerQTaskEvent(), &r);
    };
    h_->tState.bStateSignal = 0;
    trigger(11);
    EXPECT_EQ(Signal(), HUMANSOLDIER_SIGNAL_GRENADE_RELEASE);
    trigger(12);
    EXPECT_EQ(Signal(), HUMANSOLDIER_SIGNAL_GRENADE_RELEASE | HUMANSOLDIER_SIGNAL_CLOSE_COMBAT_STRIKE);
    // 99 twice, 98, -5, 100000 and 99 again give three warnings: each known id warns once, and
    // out-of-table ids share one warning, so only -5 reports.
    for (int32_t id : {99, 99, 98, -5, 100000, 99})
        trigger(id);
    // The handler is removed before the assertion, so an early return cannot leave it pointing at
    // this test's list.
    LDebug_SetWarning(nullptr);
    ASSERT_EQ(warnings.size(), 3u) << "99, 98 and the first id out of the table";
    EXPECT_NE(warnings[0].find("99"), std::string::npos);
    // Unknown triggers set no bits; the word still holds only the 11 and 12 bits.
    EXPECT_EQ(Signal(), HUMANSOLDIER_SIGNAL_GRENADE_RELEASE | HUMANSOLDIER_SIGNAL_CLOSE_COMBAT_STRIKE);
}

TEST_F(HumanSoldierTest, ABodyWithoutAnAgentGetsNoRequestsAndStands) {
    ASSERT_EQ(h_->ptHumanAI, nullptr);
    for (int32_t tick = 0; tick < 3; ++tick) {
        // Run and delayed pass with no agent: no requests reach the body over three ticks.
        QTask_TriggerQTaskEventNoContext(soldier_, QTASK_EVENT_RUN);
        QTask_TriggerQTaskEventNoContext(soldier_, RunDelayed_GetQTaskEvent());
    }
    EXPECT_EQ(State(), HUMANSOLDIER_STATE_STAND);
    // Without an agent or a sector the body reports none, both by query and in its own field.
    EXPECT_EQ(HumanSoldier_GetCurrentSectorQTask(soldier_), nullptr);
    EXPECT_EQ(h_->ptSector, nullptr);
    ShadowInfo info{};
    // Shadow info names the soldier as owner and asks for a blob, not a cast shadow.
    QTask_TriggerQTaskEvent(soldier_, ShadowVolume_GetGetShadowInfoQTaskEvent(), &info);
    EXPECT_EQ(info.ptOwner, soldier_);
    EXPECT_EQ(info.isCast, 0) << "a blob shadow";
    WeaponParentParameters p{};
    // Only that the parent-parameters query runs on a body without an agent; nothing in p is
    // checked.
    QTask_TriggerQTaskEvent(soldier_, Weapon_GetGetParentParametersQTaskEvent(), &p);
}

TEST_F(HumanSoldierTest, ALoadedBodyRestartsStandingOrLiesDead) {
    WatchEntry(HUMANSOLDIER_STATE_STAND);
    WatchEntry(HUMANSOLDIER_STATE_DEAD);
    // An agent is needed so a dead reload can be seen marking its death handled.
    HumanAI* agent = GiveAgent();
    // The soldier gets its own level id for the save and load, cleared again at the end.
    Level_DefineQTaskID(kProbeID + 1, soldier_);
    const struct {
        uint8_t isDead;
        int32_t state;
        int32_t progress;
    } cases[] = {{0, HUMANSOLDIER_STATE_STAND, HUMANSOLDIER_ALIVE},
                 {1, HUMANSOLDIER_STATE_DEAD, HUMANSOLDIER_DEAD_AT_REST}};
    for (const auto& c : cases) {
        h_->isDead = c.isDead;
        s_->isSeenDeadByCamera = 1;
        s_->abSeenDeadBySquadBitField1 = 0x80000001u;
        // A state other than the restart targets, so the entry recorded after loading comes from
        // the load.
        Hold(HUMANSOLDIER_STATE_KNEEL);
        // A loaded save is compiled beside its text: each case has its own file.
        const std::string path = std::string("soldier") + (c.isDead ? "_dead" : "_alive") + ".qsc";
        // Seen-dead fields are set before saving, so their values must come back from the file.
        Serialize_Serialize(path.c_str(), root_);
        // Every field changed here after saving must be either restored from the save or reset by
        // the load.
        s_->isSeenDeadByCamera = 0;
        s_->abSeenDeadBySquadBitField1 = 0;
        s_->isWalk = 1;
        s_->bSoldierFlags = HUMANSOLDIER_FLAG_FULL_BODY;
        s_->vDamageTaken = 3.0f;
        s_->pfUpperBodyState = nullptr;
        s_->nDeathProgress = HUMANSOLDIER_DYING;
        Entered().clear();
        Serialize_DeSerialize(path.c_str(), root_);
        ASSERT_EQ(h_->isDead, c.isDead);
        // The load enters exactly one state: STAND when alive, DEAD when dead.
        EXPECT_EQ(Entered(), std::vector<int32_t>{c.state}) << int(c.isDead);
        EXPECT_EQ(s_->nDeathProgress, c.progress);
        EXPECT_EQ(agent->isDeathHandled, c.isDead);
        EXPECT_EQ(h_->isBodyAtRest, c.isDead);
        EXPECT_EQ(h_->isLockOrientation, c.isDead);
        // The seen-dead flags are saved fields and come back as saved.
        EXPECT_EQ(s_->isSeenDeadByCamera, 1);
        EXPECT_EQ(s_->abSeenDeadBySquadBitField1, 0x80000001u);
        // Walk mode, flags, damage and the upper-body handler are reset on load rather than read
        // from the save.
        EXPECT_EQ(s_->isWalk, 0);
        EXPECT_EQ(s_->bSoldierFlags, 0u);
        EXPECT_EQ(s_->vDamageTaken, 0.0f);
        EXPECT_EQ(s_->pfUpperBodyState, HumanSoldier_IdleUpperBodySignalHandler);
    }
    Level_ClearQTaskID(kProbeID + 1);
}

TEST_F(HumanSoldierTest, TheAgentsRequestsWalkTheBodyAcrossTheFloor) {
    // Arm gives the body what it needs to move on the floor; the first empty tick settles it
    // standing.
    Arm();
    Tick({});
    ASSERT_EQ(State(), HUMANSOLDIER_STATE_STAND);
    ASSERT_NE(Signal() & HUMANSOLDIER_SIGNAL_ON_GROUND, 0u) << "standing on the floor";
    const double start = Human_GetPos(soldier_)->y;
    // Channel 4 for ten ticks; walk mode is on from creation, so it walks instead of running.
    for (int32_t tick = 0; tick < 10; ++tick) Tick({{4}});
    EXPECT_EQ(State(), HUMANSOLDIER_STATE_WALK_FORWARD) << "walk mode is on from creation";
    // More than 0.3 M along y in ten ticks, and z within 1.0 of the floor.
    EXPECT_GT(Human_GetPos(soldier_)->y, start + 0.3 * M);
    EXPECT_NEAR(Human_GetPos(soldier_)->z, 0.0, 1.0) << "still on the floor";
    // Two empty ticks bring the body back to STAND.
    Tick({});
    Tick({});
    EXPECT_EQ(State(), HUMANSOLDIER_STATE_STAND);
}

}  // namespace
