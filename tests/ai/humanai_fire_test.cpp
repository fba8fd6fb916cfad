// Fire control: bursts and their pauses, the accuracy bonus of a tracked
// target, reloading, timed fire at a node or object, the squad's fire order,
// the grenade order's safety checks and manning a mounted gun.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/humanai_fixture.h"
#include "common/test_fire_type.h"
#include "common/weapon_defs.h"
#include "weapons/stationarygun.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

using vaq2test::AgentFixture;
using vaq2test::TestFireType;
using vaq2test::WeaponDefs;

constexpr int32_t kEnemyTeam = 1;
// Indices into avChannel that the tests read for the reload and throw requests.
constexpr int32_t kChannelReload = 8;
constexpr int32_t kChannelThrow = 32;
// Weapon IDs registered as shooters in SetUp; Hold makes either one the current weapon.
constexpr char kAuto[] = "WEAPON_ID_TEST_AUTOMATIC";
constexpr char kSingle[] = "WEAPON_ID_TEST_SINGLESHOT";

class FireTest : public AgentFixture {
protected:
    void SetUp() override {
        AgentFixture::SetUp();
        // Both fire-at functions take the five arguments the scripts below pass.
        RegisterMissing({{"AIAction_FireAtNode", AIAction_FireAtNode, 5}, {"AIAction_FireAtTask", AIAction_FireAtTask, 5}});
        // One shot type shared by both test weapons; it is reset after defs_ in TearDown.
        shot_ = std::make_unique<TestFireType>("TestAIShot");
        defs_ = std::make_unique<WeaponDefs>();
        defs_->AddShooter(kAuto, WEAPONCATEGORY_PRIMARY, WEAPONTYPE_GUN, 3, shot_->Type());
        defs_->AddShooter(kSingle, WEAPONCATEGORY_PRIMARY, WEAPONTYPE_GUN, 1, shot_->Type());
        outside_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    }
    void TearDown() override {
        // Every squad body's current weapon item is cleared before defs_ and shot_ are reset.
        for (QTask* body = QTask_GetFirstChild(squad_); body; body = QTask_GetNextSibling(body))
            if (WeaponHandler* h = Human_Get(body)->ptWeapon) h->ptCurrent = nullptr;
        QTask_Delete(outside_);
        defs_.reset();
        shot_.reset();
        AgentFixture::TearDown();
    }

    // An agent facing +y holding the weapon with a full clip, with a constant
    // accuracy of 0.5 at every range.
    QTask* Shooter(const char* weapon, Real64x3 at = {}, int32_t id = kAgentID) {
        QTask* agent = NewAgent(id, at);
        Hold(agent, weapon, 30);
        HumanAI* a = A(agent);
        // Both eye positions sit at the agent, so ranges and aim are measured from its position.
        a->vEyePosition1 = a->vEyePosition2 = at;
        a->mEyeOrientation1 = a->mEyeOrientation2 = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        HumanAISettings& s = a->tSettings;
        // The same 0.5 at minimum, medium (10 m) and maximum (50 m) range makes the base hit
        // probability independent of distance.
        s.fMinRangeAccuracy = s.fMedRangeAccuracy = s.fMaxRangeAccuracy = 0.5f;
        s.fAccuracyMedRange = float(10 * M);
        s.fAccuracyMaxRange = float(50 * M);
        s.fAccuracyFactor1 = s.fAccuracyFactor2 = 1.0f;
        // Default share of the clip fired per burst: 0.2 of 30 rounds gives 6 rounds at 20 m.
        s.fPercentFiredPerBurst = 0.2f;
        return agent;
    }
    static WeaponHandler* Weapon(QTask* agent) { return Human_Get(HumanAI_GetBody(agent))->ptWeapon; }
    static void Hold(QTask* agent, const char* weapon, int32_t clip) {
        WeaponHandler* h = Weapon(agent);
        Weapon_EnableWeaponType(h, weapon, 1);
        WeaponItem* item = Weapon_GetWeaponTypeItemFromWeaponType(h, weapon);
        // Slot 0 of the clip gets the round count; a count of 0 leaves an empty clip.
        item->anClip[0] = clip;
        h->ptCurrent = item;
    }
    // An enemy outside the squad, seen in full since the given ticks ago and
    // made the agent's target.
    QTask* Enemy(QTask* agent, Real64x3 at, int32_t trackedTicks = 0) {
        QTask* enemy = Body(at, kEnemyTeam, outside_);
        AIDetection* d = &A(agent)->tDetection;
        AIDetectionListItem* item = AIDetection_NewListItem(d, &d->tOtherTeamList, enemy);
        for (int32_t i = 0; i < AIDETECTION_SAMPLE_POINTS; ++i) item->aisInView[i] = item->aisVisible[i] = 1;
        item->isSeen = 1;
        // Moving the first-seen tick back by trackedTicks makes the target tracked for that many
        // ticks, e.g. 120 gives the 0.75 case below.
        item->nFirstSeenTick = Level_GetTicks() - trackedTicks;
        // Only the target position is set here; the grenade test sets the aim position itself.
        A(agent)->vTargetPosition = at;
        return enemy;
    }
    // One call of the burst step as the sub-step of a bare item.
    static int32_t Burst(QTask* agent, HumanAIActionStackItem* item) {
        // Channels are zeroed first, so after the call only what this step wrote is nonzero.
        std::memset(A(agent)->avChannel, 0, sizeof A(agent)->avChannel);
        return HumanAIContent_FireAtTargetPositionCB(agent, item);
    }
    static void NewBurst(QTask* agent) {
        // With no rounds left and no pause, the next burst step sets up a new burst.
        A(agent)->nRoundsLeft = 0;
        A(agent)->nBurstPause = 0;
    }

    std::unique_ptr<TestFireType> shot_;
    std::unique_ptr<WeaponDefs> defs_;
    QTask* outside_ = nullptr;  // holds the enemies, who are no squad members
};

// ---- Bursts ----

TEST_F(FireTest, ABurstIsAShareOfTheClipFromFiveToTenDoubledUnderTenMetresForAutomatics) {
    const struct {
        const char* zWeapon;
        float fPercent;
        double fMetres;
        int32_t nRounds;
    } cases[] = {{kAuto, 0.2f, 20, 6},  {kAuto, 0.1f, 20, 5}, {kAuto, 0.5f, 20, 10}, {kAuto, 0.2f, 5, 12},
                 {kAuto, 0.1f, 5, 10},  {kAuto, 0.5f, 5, 20}, {kSingle, 0.2f, 5, 6},  {kSingle, 0.5f, 5, 10}};
    QTask* agent = Shooter(kAuto);
    HumanAIActionStackItem item{};
    for (const auto& c : cases) {
        Hold(agent, c.zWeapon, 30);
        Enemy(agent, {0, c.fMetres * M, 0});
        A(agent)->tSettings.fPercentFiredPerBurst = c.fPercent;
        // The fire order is set so the test can show that setting up a burst clears it.
        A(agent)->isFireOrder = 1;
        NewBurst(agent);
        EXPECT_EQ(Burst(agent, &item), 0);
        EXPECT_EQ(A(agent)->nRoundsLeft, c.nRounds) << c.zWeapon << " " << c.fPercent << " " << c.fMetres;
        EXPECT_EQ(A(agent)->isFireOrder, 0) << "setting up a burst waits for the next order";
        HumanAI_ClearTargetList(agent);
    }
}

TEST_F(FireTest, SingleShotsPauseThreeOrFourTicksAndAnAutomaticInASquadOfFourTwelveToTwentyThree) {
    QTask* agent = Shooter(kSingle);
    // Three mates at 2, 4 and 6 m along x make a squad of four with the agent.
    for (int32_t i = 0; i < 3; ++i) NewAgent(kOtherAgentID + i, {(i + 1) * 2 * M, 0, 0});
    GatherSquad();
    ASSERT_EQ(AISquad_GetMemberCount(squad_), 4);
    Enemy(agent, {0, 20 * M, 0});
    HumanAIActionStackItem item{};
    const struct {
        const char* zWeapon;
        int32_t nLeast, nMost, nSpread;
    } cases[] = {{kSingle, 3, 4, 1}, {kAuto, 12, 23, 8}};
    for (const auto& c : cases) {
        Hold(agent, c.zWeapon, 30);
        int32_t least = 1000, most = -1;
        // 300 setups sample the drawn pause; the spread check proves it is not constant, e.g. an
        // automatic must show both values at least 8 apart within 12 to 23.
        for (int32_t i = 0; i < 300; ++i) {
            NewBurst(agent);
            Burst(agent, &item);
            least = std::min(least, A(agent)->nBurstPause);
            most = std::max(most, A(agent)->nBurstPause);
        }
        EXPECT_GE(least, c.nLeast) << c.zWeapon;
        EXPECT_LE(most, c.nMost) << c.zWeapon;
        EXPECT_GE(most - least, c.nSpread) << c.zWeapon << ": the pause is drawn";
    }
}

TEST_F(FireTest, ABurstPausesThenFiresOneRoundPerShotOnlyUnderAFireOrder) {
    QTask* agent = Shooter(kAuto);
    Enemy(agent, {0, 20 * M, 0});
    HumanAIActionStackItem item{};
    HumanAI* a = A(agent);
    // The first call, without a fire order, sets up a 6-round burst and a pause of at least 12
    // ticks.
    Burst(agent, &item);
    ASSERT_EQ(a->nRoundsLeft, 6);
    const int32_t pause = a->nBurstPause;
    ASSERT_GE(pause, 12);
    // Each call in the pause counts it down without firing, so after exactly pause calls it is 0.
    for (int32_t i = 0; i < pause; ++i) {
        EXPECT_EQ(HumanAIContent_IsBurstUnderWay(agent), 0);
        EXPECT_EQ(Burst(agent, &item), 0);
        EXPECT_EQ(a->avChannel[HUMANSOLDIER_CHANNEL_FIRE], 0.0f);
    }
    EXPECT_EQ(a->nBurstPause, 0);
    Burst(agent, &item);
    EXPECT_EQ(a->avChannel[HUMANSOLDIER_CHANNEL_FIRE], 0.0f) << "nothing is fired without a fire order";
    EXPECT_EQ(a->nRoundsLeft, 6);
    // The fire order lets the burst run: each of the next six calls fires one round.
    HumanAIContent_FireOnTarget(agent, nullptr, 0);
    for (int32_t shot = 0; shot < 6; ++shot) {
        EXPECT_EQ(HumanAIContent_IsBurstUnderWay(agent), 1);
        EXPECT_EQ(Burst(agent, &item), 0);
        EXPECT_EQ(a->avChannel[HUMANSOLDIER_CHANNEL_FIRE], 1.0f);
        EXPECT_EQ(a->avChannel[30], 1.0f) << "the weapon is raised";
    }
    EXPECT_EQ(a->nRoundsLeft, 0);
    EXPECT_EQ(HumanAIContent_IsBurstUnderWay(agent), 0);
    // With the burst spent, the next call sets up a new 6-round burst and clears the order again.
    Burst(agent, &item);
    EXPECT_EQ(a->nRoundsLeft, 6) << "the next burst is set up";
    EXPECT_EQ(a->isFireOrder, 0);
}

TEST_F(FireTest, WithoutAVisibleTargetOrATargetBehindNoShotIsCompleted) {
    QTask* agent = Shooter(kAuto);
    HumanAIActionStackItem item{};
    // Returning 1 tells the caller the step is finished.
    EXPECT_EQ(Burst(agent, &item), 1) << "no visible target: the step is finished";
    // The agent faces +y, so an enemy at -20 m y is behind it.
    Enemy(agent, {0, -20 * M, 0});
    EXPECT_EQ(HumanAIContent_RunFire(agent), 0) << "still turning towards a target behind";
    EXPECT_EQ(A(agent)->avChannel[HUMANSOLDIER_CHANNEL_FIRE], 0.0f);
}

TEST_F(FireTest, AnEmptyClipSwitchesToReloadingUntilTheClipIsRefilled) {
    QTask* agent = Shooter(kAuto);
    Enemy(agent, {0, 20 * M, 0});
    HumanAIActionStackItem* item = PushAction(agent, nullptr);
    item->pfSubStep = HumanAIContent_FireAtTargetPositionCB;
    // Rounds are left in the burst but the clip is emptied, so the step switches the sub-step to
    // reloading and drops the remaining rounds.
    A(agent)->nRoundsLeft = 4;
    Hold(agent, kAuto, 0);
    EXPECT_EQ(Burst(agent, item), 0);
    EXPECT_EQ(item->pfSubStep, HumanAIContent_ReloadWeaponCB);
    EXPECT_EQ(A(agent)->nRoundsLeft, 0);
    EXPECT_TRUE(HumanAI_IsReloading(agent));
    // The fire channel is set by hand to show the reload step lets the trigger go.
    A(agent)->avChannel[HUMANSOLDIER_CHANNEL_FIRE] = 1.0f;
    // While the clip is empty the reload step returns 0 and asks for a reload.
    EXPECT_EQ(HumanAIContent_ReloadWeaponCB(agent, item), 0);
    EXPECT_EQ(A(agent)->avChannel[kChannelReload], 1.0f);
    EXPECT_EQ(A(agent)->avChannel[HUMANSOLDIER_CHANNEL_FIRE], 0.0f) << "the trigger is let go";
    Hold(agent, kAuto, 30);
    // Once the clip is refilled the reload step returns 1.
    EXPECT_EQ(HumanAIContent_ReloadWeaponCB(agent, item), 1);
}

// ---- Aiming ----

TEST_F(FireTest, ATrackedTargetIsHitWithUpToTwiceTheBaseProbabilityNeverAboveOne) {
    const struct {
        float fBase;
        int32_t nTracked;  // ticks; -1: not visible
        float fExpected;
    } cases[] = {{0.5f, 0, 0.5f},   {0.5f, 120, 0.75f}, {0.4f, 120, 0.6f}, {0.5f, 240, 1.0f},
                 {0.5f, 900, 1.0f}, {0.8f, 120, 1.0f},  {0.5f, -1, 0.5f}};
    QTask* agent = Shooter(kAuto);
    for (const auto& c : cases) {
        HumanAISettings& s = A(agent)->tSettings;
        s.fMinRangeAccuracy = s.fMedRangeAccuracy = s.fMaxRangeAccuracy = c.fBase;
        QTask* enemy = Enemy(agent, {0, 20 * M, 0}, std::max(c.nTracked, 0));
        // For the not-visible case every visible flag of the entry is cleared, leaving the in-view
        // flags set.
        if (c.nTracked < 0)
            for (uint8_t& v : AIDetection_GetListItemFromQTask(&A(agent)->tDetection, enemy)->aisVisible) v = 0;
        // RunFire returns 1 here because the visible target lies ahead along +y.
        EXPECT_EQ(HumanAIContent_RunFire(agent), 1);
        EXPECT_FLOAT_EQ(Weapon_GetWeaponHitProbability(Weapon(agent)), c.fExpected) << c.fBase << " " << c.nTracked;
        EXPECT_EQ(A(agent)->avChannel[HUMANSOLDIER_CHANNEL_FIRE], 1.0f);
        HumanAI_ClearTargetList(agent);
    }
}

// ---- Fire-at actions ----

TEST_F(FireTest, AFireAtActionRunsWhileItsDurationLastsAndEndsWithoutItsTarget) {
    const struct {
        const char* zCall;
        int32_t nTicksOnStack;  // ticks after the first with the action still on the stack
    } cases[] = {{"AIAction_FireAtNode(2, 0.0, 0.0, 0, AIACTIONFLAG_NONE)", 0},
                 {"AIAction_FireAtNode(2, 0.1, 0.0, 0, AIACTIONFLAG_NONE)", 3},
                 {"AIAction_FireAtNode(99, 1.0, 0.0, 0, AIACTIONFLAG_NONE)", -1},
                 {"AIAction_FireAtTask(139, 1.0, 0.0, 0, AIACTIONFLAG_NONE)", -1}};
    // An object that has no position.
    Level_DefineQTaskID(139, QTask_NewFn(outside_, QTask_GetBaseQTaskType(), nullptr));
    // Each case uses a fresh ID from 135 up, with a script and an agent of its own.
    int32_t id = 135;
    for (const auto& c : cases) {
        WriteScript(id, std::string("Test_Run();\n") + c.zCall + ";\n");
        // The agent stands at (8 m, -10 m), away from the origin.
        QTask* agent = Shooter(kAuto, {8 * M, -10 * M, 0}, id);
        // The hook asserts that any event reaching the agent is its creation event.
        onRun_ = [](QTask*, HumanAIEvent* event) { ASSERT_EQ(event->eType, AIEVENT_CREATE); };
        Tick(agent);
        const bool isRunning = !StackTags(agent).empty();
        // Node 99 and the task with no position end the action on the first tick; node 2 with
        // duration 0.0 also ends then, while 0.1 keeps it on the stack for three more ticks.
        EXPECT_EQ(isRunning, c.nTicksOnStack >= 0) << c.zCall;
        if (isRunning) {
            EXPECT_EQ(HumanAI_GetTopActionStackItem(agent)->pfRun, HumanAIContent_FireAtNodeRunCB);
            EXPECT_EQ(Human_Get(HumanAI_GetBody(agent))->avChannel[HUMANSOLDIER_CHANNEL_FIRE], 1.0f)
                << "the first run fires";
            for (int32_t i = 0; i < c.nTicksOnStack; ++i) {
                Tick(agent);
                EXPECT_FALSE(StackTags(agent).empty()) << c.zCall << " tick " << i;
            }
            Tick(agent);
            EXPECT_TRUE(StackTags(agent).empty()) << c.zCall << " ends";
        }
        onRun_ = nullptr;
        Level_ClearQTaskID(id);
        // The body is deleted once the case's ID is cleared, before the next case's agent is made.
        QTask_Delete(HumanAI_GetBody(agent));
        ++id;
    }
    Level_ClearQTaskID(139);
}

TEST_F(FireTest, AFireAtActionWithAnEmptyClipAsksTheBodyToReloadByAnimation) {
    // Unlike the cases above, the fourth argument is 1, and the clip is emptied before the first
    // tick.
    WriteScript(135, "Test_Run();\nAIAction_FireAtNode(2, 5.0, 0.0, 1, AIACTIONFLAG_NONE);\n");
    QTask* agent = Shooter(kAuto, {8 * M, -10 * M, 0}, 135);
    Hold(agent, kAuto, 0);
    Tick(agent);
    Human* body = Human_Get(HumanAI_GetBody(agent));
    // The body, not the AI, carries the reload request, and nothing is fired.
    EXPECT_EQ(body->avChannel[kChannelReload], 1.0f) << "by animation: the body is asked to reload";
    EXPECT_EQ(body->avChannel[HUMANSOLDIER_CHANNEL_FIRE], 0.0f);
    EXPECT_FALSE(StackTags(agent).empty());
    Level_ClearQTaskID(135);
}

// ---- The squad's fire order ----

TEST_F(FireTest, AFireOrderGivesTheTopActionTheBurstStepOnlyWithAFullyVisibleTarget) {
    QTask* agent = Shooter(kAuto);
    // With no action and no target the order only sets the byte.
    HumanAIContent_FireOnTarget(agent, nullptr, 0);
    EXPECT_EQ(A(agent)->isFireOrder, 1) << "the byte is set even without an action";
    HumanAIActionStackItem* item = PushAction(agent, nullptr);
    QTask* enemy = Enemy(agent, {0, 20 * M, 0});
    // With no sample point visible the order leaves the top action's sub-step empty.
    for (uint8_t& v : AIDetection_GetListItemFromQTask(&A(agent)->tDetection, enemy)->aisVisible) v = 0;
    HumanAIContent_FireOnTarget(agent, nullptr, 0);
    EXPECT_EQ(item->pfSubStep, nullptr) << "no target in full view";
    // One visible sample point, with all points still in view, is enough for the order to install
    // the burst step.
    AIDetection_GetListItemFromQTask(&A(agent)->tDetection, enemy)->aisVisible[1] = 1;
    HumanAIContent_FireOnTarget(agent, nullptr, 0);
    EXPECT_EQ(item->pfSubStep, HumanAIContent_FireAtTargetPositionCB);
    // A sub-step already set, here reloading, is not replaced by the order.
    item->pfSubStep = HumanAIContent_ReloadWeaponCB;
    HumanAIContent_FireOnTarget(agent, nullptr, 0);
    EXPECT_EQ(item->pfSubStep, HumanAIContent_ReloadWeaponCB) << "a sub-step under way is kept";
}

// ---- Grenade order ----

TEST_F(FireTest, AGrenadeOrderThrowsOnlyFromSevenToFortyMetresWithNoTeamMateNearTheTarget) {
    const struct {
        double fMetres;
        int32_t nNearTeam;  // team of a soldier 5 m from the target, -1 none
        bool hasGrenade;
        bool isThrown;
    } cases[] = {{20, -1, true, true}, {6, -1, true, false},  {45, -1, true, false},
                 {20, 0, true, false}, {20, 1, true, true},   {20, -1, false, false}};
    QTask* agent = Shooter(kAuto);
    for (const auto& c : cases) {
        const Real64x3 target{0, c.fMetres * M, 0};
        // The soldier stands 5 m along x from the target point.
        QTask* near = c.nNearTeam >= 0 ? Body({5 * M, c.fMetres * M, 0}, c.nNearTeam, outside_) : nullptr;
        A(agent)->hasGrenade = c.hasGrenade;
        A(agent)->vAimPosition = target;
        std::memset(A(agent)->avChannel, 0, sizeof A(agent)->avChannel);
        HumanAIActionStackItem* item = PushAction(agent, HumanAIContent_CombatStandFireGrenadeInitCB);
        // A throw shows as the action staying on top with the throw channel set; a refused throw
        // leaves it off the stack.
        const bool isKept = HumanAI_GetTopActionStackItem(agent) == item;
        EXPECT_EQ(isKept, c.isThrown) << c.fMetres << " " << c.nNearTeam << " " << c.hasGrenade;
        EXPECT_EQ(A(agent)->avChannel[kChannelThrow], c.isThrown ? 1.0f : 0.0f);
        HumanAI_ClearActionStack(agent);
        if (near) QTask_Delete(near);
    }
}

// ---- Mounted gun ----

TEST_F(FireTest, AMountedGunIsLeftAfter151TicksWithoutAVisibleTarget) {
    QTask* agent = Shooter(kAuto);
    QTask* body = HumanAI_GetBody(agent);
    // The gun gets the automatic's weapon ID, and its update-internal-data event is fired with
    // loading 0 to set it up before use.
    QTask* gun = QTask_NewFn(nullptr, StationaryGun_GetQTaskType(), nullptr);
    std::strcpy(StationaryGun_Get(gun)->zWeaponID, kAuto);
    int32_t loading = 0;
    QTask_TriggerQTaskEvent(gun, ParameterList_GetUpdateInternalDataQTaskEvent(), &loading);
    // ID 136 is the value the agent reports as its gunner ID while manning the gun.
    Level_DefineQTaskID(136, gun);

    HumanAIActionStackItem* item = PushAction(agent, HumanAIContent_CombatStationaryGunInitCB);
    HumanAI_RunActionStack(agent);
    // Without an activate task on the body the action ends at once and the gunner ID stays -1.
    EXPECT_TRUE(StackTags(agent).empty()) << "without a gun the action ends at once";
    EXPECT_EQ(A(agent)->nGunnerID, -1);

    Human_SetActivateTask(body, gun);
    item = PushAction(agent, HumanAIContent_CombatStationaryGunInitCB);
    EXPECT_TRUE(HumanAI_IsUsingStationaryGun(agent));
    // 151 runs without a visible target keep the action on top; the 152nd ends it.
    for (int32_t tick = 0; tick < 151; ++tick) HumanAI_RunActionStack(agent);
    EXPECT_EQ(HumanAI_GetTopActionStackItem(agent), item);
    EXPECT_EQ(A(agent)->nGunnerID, 136);
    HumanAI_RunActionStack(agent);
    EXPECT_TRUE(StackTags(agent).empty());
    EXPECT_EQ(A(agent)->nGunnerID, -1) << "the exit lets the gun go";

    // The body's activate task is cleared before the gun's ID is cleared and the gun deleted.
    Human_SetActivateTask(body, nullptr);
    Level_ClearQTaskID(136);
    QTask_Delete(gun);
}

}  // namespace
