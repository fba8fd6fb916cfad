// The squad script functions and the voices members speak for their squad.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ai/aisquad.h"
#include "ai/aisquad_fixture.h"
#include "ai/aisquad_internal.h"
#include "ai/humansoldier.h"
#include "level/level.h"
#include "levelobjects/levelflow.h"
#include "humans/human.h"
#include "objects/alarmcontrol.h"
#include "world/qobj.h"

namespace {

using vaq2test::ClockedSquadTest;

// Voice ids handed to AISquad_SelectAndPlaySoundAtMembersPos; kVoiceManDown is also what the test
// expects to hear when the script asks for an out-of-range voice id such as 25.
constexpr int32_t kVoiceEnemySpotted = 6;
constexpr int32_t kVoiceWhatsThat = 10;
constexpr int32_t kVoiceSearchArea = 3;
constexpr int32_t kVoiceManDown = 18;
// Level ids the alarm test registers for its control and trigger tasks and writes into the squad's
// nAlarmControlID and nAlarmTriggerID fields.
constexpr int32_t kAlarmControlID = 148;
constexpr int32_t kAlarmTriggerID = 149;

// Adds one helper that drives the squad script through a whole event, and one that calls a script
// function directly, outside any script run.
class SquadScriptTest : public ClockedSquadTest {
protected:
    // Runs the script text once for an event the agent passed up.
    void RunScriptFor(const std::string& text, QTask* receiver, int32_t kind = AIEVENT_GUNSHOT,
                      Real64x3 at = Real64x3{}) {
        // The script must be written before the tick, because the tick is what runs it for the
        // event passed just below.
        WriteSquadScript(text);
        // One event of the kind, with the receiver and position the test gives; a null receiver
        // leaves the event without one.
        Pass(kind, 1, receiver, nullptr, at);
        // A single squad tick consumes the queued event and runs the script, which fills notes_
        // and orders_ for the checks that follow.
        SquadTick();
    }
    // Looks the function up by its script name and calls it with no arguments; the caller must
    // first make sure the lookup gave a non-null function.
    static ScriptValue Call(const char* name) { return AISquad_GetScriptFunction(name)(0, nullptr); }

};

// Called outside a squad tick, no event is being handled, so every function must return its
// neutral value and leave the squad as it was.
TEST_F(SquadScriptTest, WithoutACurrentSquadTheFunctionsChangeNothingAndAnswerNeutrally) {
    Members(1);
    const struct {
        const char* zName;
        int32_t nResult;
    } cases[] = {{"AISquad_GetState", 0},
                 {"AISquad_GetEvent", -1},
                 {"AISquad_SwitchState", 1},
                 {"AISquad_GetSquadType", -1},
                 {"AISquad_HasTarget", 0},
                 {"AISquad_ReceiverLookAtEvent", 1},
                 {"AISquad_ReceiverLookInApproxEventDirection", 1},
                 {"AISquad_TriggerAlarm", 1},
                 {"AISquad_ManStationaryGun", 1},
                 {"AISquad_MoveToNode", 0},
                 {"AISquad_Patrol", 0},
                 {"AISquad_ThrowGrenade", 0},
                 {"AISquad_GetCurrentPatrolID", -1},
                 {"AISquad_GetEventSpecificInt32", -1},
                 {"AISquad_GetDistanceToEvent", -1},
                 {"AISquad_DefaultHandler", 1},
                 {"AISquad_ReceiverHasTarget", 0},
                 {"AISquad_PlaySoundAtReceiversPos", 1},
                 {"AISquad_TriggerEvent", 1}};
    // An event is queued before the calls so the test can show that none of them consumes or
    // handles it.
    Pass(AIEVENT_GUNSHOT, 1, AISquad_GetMember(squad_, 0));
    // Taken before the calls, so any push or pop a function made would show as a change in the
    // action count.
    const int32_t stacked = S()->nActions;
    for (const auto& c : cases) {
        // Checked first so a missing name fails here instead of calling a null function.
        ASSERT_NE(AISquad_GetScriptFunction(c.zName), nullptr) << c.zName;
        EXPECT_EQ(Call(c.zName).nInteger, c.nResult) << c.zName;
    }
    EXPECT_TRUE(orders_.empty());
    EXPECT_EQ(S()->nActions, stacked);
    // The one event passed above is still queued, so no call treated it as the current event.
    EXPECT_EQ(S()->nEvents, 1);
}

// The receiver is a[2]; each Test_Note records one function's answer in order, and the final call
// turns into a look order for the receiver.
TEST_F(SquadScriptTest, TheScriptReadsItsEventAndItsReceiversLookAtIt) {
    const std::vector<QTask*> a = Members(3);
    RunScriptFor(
        "Test_Note(AISquad_GetEvent());\n"
        "Test_Note(AISquad_GetEventSpecificInt32());\n"
        "Test_Note(AISquad_GetDistanceToEvent());\n"
        "Test_Note(AISquad_ReceiverHasTarget());\n"
        "Test_Note(AISquad_GetSquadType());\n"
        "Test_Note(AISquad_ReceiverLookAtEvent());\n",
        a[2], AIEVENT_GUNSHOT, Real64x3{8 * M + 10 * M, 0, 0});
    // The event specific value reads 0 for a gunshot here, and the distance reads 10: the event
    // was placed at 8 m plus 10 m.
    EXPECT_EQ(notes_, (std::vector<int32_t>{AIEVENT_GUNSHOT, 0, 10, 0, AIType_Offensive, 1}));
    ASSERT_EQ(orders_.size(), 1u);
    EXPECT_EQ(orders_[0].ptAgent, a[2]);
    EXPECT_EQ(orders_[0].eKind, SQUADORDER_LOOKATEVENT);
    // The look goes to the event's position as passed, 18 m along x.
    EXPECT_EQ(orders_[0].tOrder.vPosition.x, 18 * M);
    // The order takes the receiver's own priority for reacting to suspicion, not the gunshot's
    // priority.
    EXPECT_EQ(orders_[0].tOrder.nPriority, HumanAI_GetEventPriority(a[2], AIEVENT_REACTTOSUSPICION));
    // The delay is only bounded below, because it may vary between runs.
    EXPECT_GE(orders_[0].tOrder.nDelay, 15);
}

// With no receiver: node 99 is refused (0), node 0 is accepted (1) while the state still reads
// Idle, node 2 switches the squad to Move, and Patrol(7) sets the patrol id that
// GetCurrentPatrolID then returns.
TEST_F(SquadScriptTest, MovingAndPatrollingReplaceTheStackOnlyWithALeaderAndAKnownNode) {
    Members(2);
    RunScriptFor(
        "Test_Note(AISquad_MoveToNode(99));\n"
        "Test_Note(AISquad_MoveToNode(0));\n"
        "Test_Note(AISquad_GetState());\n"
        "Test_Note(AISquad_MoveToNode(2));\n"
        "Test_Note(AISquad_GetState());\n"
        "Test_Note(AISquad_GetCurrentPatrolID());\n"
        "Test_Note(AISquad_Patrol(7));\n"
        "Test_Note(AISquad_GetCurrentPatrolID());\n",
        nullptr);
    EXPECT_EQ(notes_, (std::vector<int32_t>{0, 1, AISquadState_Idle, 1, AISquadState_Move, -1, 1, 7}));
    // Patrol 7 names no path, so the leader never starts patrolling and the state ends on its
    // first run, leaving an empty stack.
    EXPECT_EQ(S()->nActions, 0) << "no path 7: the leader never patrols, so Patrol ends on its first run";
}

// Each case starts from a two-deep stack, so a single remaining entry afterwards shows the switch
// cleared everything below the new state.
TEST_F(SquadScriptTest, SwitchingStatePushesTheNewStateAndPatrolOrUnknownIdsLeaveIdleToFollow) {
    Members(1);
    const struct {
        const char* zCall;
        int32_t eState;
    } cases[] = {{"AISquad_SwitchState(AISquadState_Danger);", AISquadState_Danger},
                 {"AISquad_SwitchState(AISquadState_Patrol);", AISquadState_Idle},
                 {"AISquad_SwitchState(42);", AISquadState_Idle},
                 {"AISquad_SwitchState(AISquadState_HoldArea, AIVoice_Stop);", AISquadState_HoldArea}};
    for (const auto& c : cases) {
        // Inquire is set first and SearchArea is pushed on top of it, giving the two-deep stack
        // the switch has to clear.
        SetSquadState(AISquadState_Inquire);
        PushSquadState(AISquadState_SearchArea);
        RunScriptFor(std::string(c.zCall) + "\n", nullptr);
        EXPECT_EQ(S()->nActions, 1) << c.zCall << ": the rest of the stack is cleared";
        // Patrol without a path, and the unknown id 42, push nothing, so the Idle that follows is
        // what remains; Danger and HoldArea are pushed as asked.
        EXPECT_EQ(AISquad_GetState(squad_), c.eState) << c.zCall;
    }
}

// The second squad is built by hand: a squad task, a soldier body beneath it marked alive and
// active, and an AI beneath the body that speaks for it.
TEST_F(SquadScriptTest, TwoSquadsCallingOneVoiceWithin150TicksAreHeardOnce) {
    EnableSounds({"GV_26_01", "GV_26_02", "GV_27_01", "GV_27_02"});
    const std::vector<QTask*> a = Members(1);
    QTask* other = QTask_NewFn(nullptr, AISquad_GetQTaskType(), nullptr);
    QTask* body = QTask_NewFn(other, HumanSoldier_GetQTaskType(), nullptr);
    Human_Get(body)->isActive = 1;
    Human_Get(body)->isDead = 0;
    QTask* speaker = QTask_NewFn(body, HumanAI_GetQTaskType(), nullptr);
    // Runs the hand-built squad's after-load update before it is asked to speak.
    QTask_TriggerQTaskEventNoContext(other, Level_GetUpdateInternalDataAfterLoadEvent());
    // The first squad calls the voice at the current tick, which starts the 150-tick window the
    // other squad must respect.
    EXPECT_NE(AISquad_SelectAndPlaySoundAtMembersPos(squad_, kVoiceEnemySpotted, a[0]), nullptr);
    flow_.nTick += 149;
    // 149 ticks later the window is still open, so the other squad's call returns null.
    EXPECT_EQ(AISquad_SelectAndPlaySoundAtMembersPos(other, kVoiceEnemySpotted, speaker), nullptr);
    flow_.nTick += 1;
    // At exactly 150 ticks the window has closed and the call plays, leaving the other squad with
    // one sound.
    EXPECT_NE(AISquad_SelectAndPlaySoundAtMembersPos(other, kVoiceEnemySpotted, speaker), nullptr);
    EXPECT_EQ(AISquad_Get(other)->nSounds, 1);
    QTask_Delete(other);
}

// The voice is played once, and 50 ticks later two switches ask for the same voice; only Inquire
// plays it despite the cooldown.
TEST_F(SquadScriptTest, InquireWithWhatsThatPlaysDespiteTheCooldownAndWaitsForTheVoice) {
    EnableSounds({"GV_47_01", "GV_48_01"});
    const std::vector<QTask*> a = Members(2);
    EXPECT_NE(AISquad_SelectAndPlaySoundAtMembersPos(squad_, kVoiceWhatsThat, a[0]), nullptr);
    flow_.nTick += 50;
    // Clears the member's own countdown, so only the shared 150-tick cooldown can hold the
    // HoldArea voice back.
    A(a[0])->nSoundCountdown = 0;
    RunScriptFor("AISquad_SwitchState(AISquadState_HoldArea, AIVoice_WhatsThat);\n", nullptr);
    // HoldArea's voice was held back, so its top state has nothing to wait on.
    EXPECT_EQ(S()->atAction[0].ptWait, nullptr) << "held back by the cooldown";
    RunScriptFor("AISquad_SwitchState(AISquadState_Inquire, AIVoice_WhatsThat);\n", a[1]);
    ASSERT_EQ(AISquad_GetState(squad_), AISquadState_Inquire);
    // Inquire's voice did play, and the state keeps a reference to it in ptWait.
    QTask* voice = QReference_GetQTask(S()->atAction[0].ptWait);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(AISquad_GetVoiceLastPlayed(kVoiceWhatsThat), flow_.nTick);
    SquadTick();
    EXPECT_NE(S()->atAction[0].ptWait, nullptr) << "waits while the voice plays";
    // Deleting the voice task ends it; the next tick sees the reference gone and stops waiting.
    QTask_Delete(voice);
    SquadTick();
    EXPECT_EQ(S()->atAction[0].ptWait, nullptr);
    // The Inquire voice task is deleted, so only the voice played at the start still counts.
    EXPECT_EQ(S()->nSounds, 1) << "only the first voice is still playing";
}

// In a squad of one, the listed ids must keep a last-played tick of 0; every other id must record
// the current tick.
TEST_F(SquadScriptTest, ASquadOfOneNeverPlaysTheVoicesThatNeedAnother) {
    const std::vector<QTask*> a = Members(1);
    const std::vector<int32_t> forbidden{0, 1, 2, 3, 5, 11, 12, 14};
    // Walks every voice id from 0 up to AISQUAD_NUM_VOICES, with a single speaker each time.
    for (int32_t voice = 0; voice < AISQUAD_NUM_VOICES; ++voice) {
        AISquad_SelectAndPlaySoundAtMembersPos(squad_, voice, a[0]);
        const bool isForbidden = std::find(forbidden.begin(), forbidden.end(), voice) != forbidden.end();
        EXPECT_EQ(AISquad_GetVoiceLastPlayed(voice), isForbidden ? 0 : flow_.nTick) << voice;
    }
}

// Each speaker draws its voice from its own set; ids past the end of the table fall back to
// ManDown, and a dying speaker stays silent.
TEST_F(SquadScriptTest, AVoiceIsTheVariantWithTheSpeakersSetAndOutOfRangeIdsPlayManDown) {
    EnableSounds({"GV_13_02", "GV_60_01"});
    const std::vector<QTask*> a = Members(2);  // level ids 101 and 146
    // The two members get sets 1 and 2, so the same voice id selects a different variant for each.
    EXPECT_EQ(AISquad_GetVoiceSet(a[0]), 1);
    EXPECT_EQ(AISquad_GetVoiceSet(a[1]), 2);
    // For a[0]'s set, voice 3 has no variant among the enabled sounds, so nothing plays.
    EXPECT_EQ(AISquad_SelectAndPlaySoundAtMembersPos(squad_, kVoiceSearchArea, a[0]), nullptr) << "no GV_13_01";
    // Moves past the 150-tick cooldown before a[1] speaks.
    flow_.nTick += 150;
    EXPECT_NE(AISquad_SelectAndPlaySoundAtMembersPos(squad_, kVoiceSearchArea, a[1]), nullptr);
    // Asking for voice 25 returns 0 to the script and plays ManDown at the receiver's position
    // instead.
    RunScriptFor("Test_Note(AISquad_PlaySoundAtReceiversPos(25));\n", a[0]);
    EXPECT_EQ(notes_, (std::vector<int32_t>{0}));
    EXPECT_EQ(AISquad_GetVoiceLastPlayed(kVoiceManDown), flow_.nTick);
    // The voice from a[1] and the fallback ManDown voice are both still playing.
    EXPECT_EQ(S()->nSounds, 2);
    // A dying speaker says nothing.
    flow_.nTick += 150;
    HumanSoldier_SetDeathProgress(HumanAI_GetBody(a[0]), 1);
    EXPECT_EQ(AISquad_SelectAndPlaySoundAtMembersPos(squad_, kVoiceManDown, a[0]), nullptr);
    // The last-played tick still holds the earlier ManDown, 150 ticks back.
    EXPECT_EQ(AISquad_GetVoiceLastPlayed(kVoiceManDown), flow_.nTick - 150);
}

// AISQUAD_MAX_SOUNDS voices may play at once; a sixth is refused without creating a task, and the
// speaker's death stops every voice it is playing.
TEST_F(SquadScriptTest, ASquadKeepsFiveVoicesAndStopsTheVoiceOfASpeakerWhoDies) {
    EnableSounds({"GV_15_01", "GV_16_01", "GV_17_01", "GV_26_01", "GV_27_01", "GV_30_01", "GV_31_01", "GV_34_01",
                  "GV_35_01", "GV_36_01", "GV_40_01", "GV_41_01", "GV_80_01", "GV_81_01", "GV_82_01"});
    const std::vector<QTask*> a = Members(2);
    std::vector<QTask*> played;
    for (int32_t voice : {4, 6, 7, 8, 9}) {
        // Resets the speaker's own countdown before each voice, so only the squad's limit can
        // refuse one.
        A(a[0])->nSoundCountdown = 0;
        played.push_back(AISquad_SelectAndPlaySoundAtMembersPos(squad_, voice, a[0]));
        ASSERT_NE(played.back(), nullptr) << voice;
    }
    A(a[0])->nSoundCountdown = 0;
    // The task count taken before the sixth call shows the refusal created no sound task.
    const int32_t tasks = QTask_GetNumberOfQTasks();
    EXPECT_EQ(AISquad_SelectAndPlaySoundAtMembersPos(squad_, 13, a[0]), nullptr) << "a sixth is stopped";
    EXPECT_EQ(QTask_GetNumberOfQTasks(), tasks);
    EXPECT_EQ(S()->nSounds, AISQUAD_MAX_SOUNDS);
    Human_Get(HumanAI_GetBody(a[0]))->isDead = 1;
    // One tick after the body is marked dead, the squad has dropped all of the speaker's voices
    // and deleted their tasks.
    SquadTick();
    EXPECT_EQ(S()->nSounds, 0);
    EXPECT_EQ(QTask_GetNumberOfQTasks(), tasks - AISQUAD_MAX_SOUNDS);
}

// The receiver a[1] raises two events through the script; the check looks only at a[0]'s distress
// queue.
TEST_F(SquadScriptTest, ADistressCallGoesOutFromTheReceiversBody) {
    // Adds distress calls to the kinds the fixture's agents rank, so a[0] can hear them.
    ranks_.push_back(AIEVENT_DISTRESSCALL);
    const std::vector<QTask*> a = Members(2);
    // a[0] must run once before the event is raised, since that first run is when it ranks the
    // kinds it hears.
    Tick(a[0]);  // its creation run ranks the kinds it hears
    RunScriptFor(
        "Test_Note(AISquad_TriggerEvent(AIEVENT_ALERT, 20));\n"
        "Test_Note(AISquad_TriggerEvent(AIEVENT_DISTRESSCALL, 20));\n",
        a[1]);
    // TriggerEvent answers 0 for both kinds.
    EXPECT_EQ(notes_, (std::vector<int32_t>{0, 0}));
    List* heard = &A(a[0])->atEventQueue[AIEVENT_DISTRESSCALL];
    ASSERT_EQ(List_Length(heard), 1);
    const auto* e = reinterpret_cast<const HumanAIEvent*>(List_First(heard));
    // a[1]'s body stands 4 m along x, and that is where the call is heard from.
    EXPECT_EQ(e->vPosition.x, 4 * M) << "from the receiver's body";
    EXPECT_EQ(QReference_GetQTask(e->ptSource), HumanAI_GetBody(a[1]));
}

// Three runs of TriggerAlarm: an alarm already on orders nobody; a trigger out of reach orders
// nobody but changes the leader; a trigger in reach sends the nearest member to it.
TEST_F(SquadScriptTest, AnAlarmAlreadyOnOrFarAwayOrdersNobody) {
    EnableSounds({"gv_22_03"});
    const std::vector<QTask*> a = Members(2);
    QTask* control = QTask_NewFn(nullptr, AlarmControl_GetQTaskType(), nullptr);
    QTask* trigger = QTask_NewFn(nullptr, QObj_GetQTaskType(), nullptr);
    // The control and trigger are registered by level id, and the squad refers to them only by
    // these ids.
    Level_DefineQTaskID(kAlarmControlID, control);
    Level_DefineQTaskID(kAlarmTriggerID, trigger);
    S()->nAlarmControlID = kAlarmControlID;
    S()->nAlarmTriggerID = kAlarmTriggerID;
    // The trigger stands 2 m behind the leader at the origin, close enough to be in reach.
    QObj_Get(trigger)->vPosition = Real64x3{-2 * M, 0, 0};
    AlarmControl_Get(control)->isAlarm = 1;
    RunScriptFor("AISquad_TriggerAlarm();\n", nullptr);
    EXPECT_TRUE(orders_.empty());
    // No order was given, and the leader is unchanged.
    EXPECT_EQ(AISquad_GetTeamLeader(squad_, 0), a[0]);
    // Too far: nobody runs, but the nearest stops leading.
    AlarmControl_Get(control)->isAlarm = 0;
    // At 40 m the trigger is out of reach.
    QObj_Get(trigger)->vPosition = Real64x3{-40 * M, 0, 0};
    RunScriptFor("AISquad_TriggerAlarm();\n", nullptr);
    EXPECT_TRUE(orders_.empty());
    // a[0], the member nearest the trigger, is no longer team 0's leader; a[1] leads instead.
    EXPECT_EQ(AISquad_GetTeamLeader(squad_, 0), a[1]);
    // In reach: the nearest runs to it.
    QObj_Get(trigger)->vPosition = Real64x3{-2 * M, 0, 0};
    RunScriptFor("AISquad_TriggerAlarm();\n", nullptr);
    ASSERT_EQ(orders_.size(), 1u);
    // a[0] is still the nearest at 2 m, so it is sent even though a[1] now leads.
    EXPECT_EQ(orders_[0].ptAgent, a[0]);
    EXPECT_EQ(orders_[0].eKind, SQUADORDER_ACTIVATE);
    EXPECT_EQ(orders_[0].tOrder.nTaskID, kAlarmTriggerID);
    // The member sent to the alarm plays one voice.
    EXPECT_EQ(S()->nSounds, 1) << "the runner calls out";
    // Clears the level ids before deleting the tasks they name.
    Level_ClearQTaskID(kAlarmControlID);
    Level_ClearQTaskID(kAlarmTriggerID);
    QTask_Delete(trigger);
    QTask_Delete(control);
}

// a[0] has no grenade and a[1] aims at 60 m instead of 20 m, leaving a[2], a[3] and a[4]; only the
// first two of these are ordered, and the call returns 1.
TEST_F(SquadScriptTest, OfFiveGrenadiersInRangeTheFirstTwoThrow) {
    const std::vector<QTask*> a = Members(5);
    for (QTask* agent : a) {
        A(agent)->hasGrenade = 1;
        A(agent)->vAimPosition = Real64x3{0, 20 * M, 0};
    }
    A(a[0])->hasGrenade = 0;
    A(a[1])->vAimPosition = Real64x3{0, 60 * M, 0};
    RunScriptFor("Test_Note(AISquad_ThrowGrenade());\n", nullptr);
    EXPECT_EQ(notes_, (std::vector<int32_t>{1}));
    ASSERT_EQ(orders_.size(), 2u);
    EXPECT_EQ(orders_[0].ptAgent, a[2]);
    EXPECT_EQ(orders_[1].ptAgent, a[3]);
    for (const auto& o : orders_) EXPECT_EQ(o.eKind, SQUADORDER_THROWGRENADE);
}

}  // namespace
