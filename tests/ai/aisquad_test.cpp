// The squad: its members and teams, the events its members pass up, its
// known targets, suspicion, its script run per event, and saving its states.
#include <gtest/gtest.h>

#include <vector>

#include "ai/aisquad.h"
#include "ai/aisquad_fixture.h"
#include "foundation/tasklist.h"
#include "level/level.h"
#include "level/serialize.h"
#include "humans/human.h"

namespace {

using vaq2test::SquadTest;
using vaq2test::SeenOrder;

TEST_F(SquadTest, ALoadedSquadListsItsSoldiersAgentsAndOneMemberSplitIntoTwoTeamsMergesOnTheNextTick) {
    const std::vector<QTask*> agents = Members(1);
    EXPECT_EQ(S()->nTeams, 1);
    EXPECT_EQ(AISquad_GetMemberCount(squad_), 1);
    EXPECT_EQ(AISquad_GetTeamLeader(squad_, 0), agents[0]);
    EXPECT_EQ(S()->nListIndex, 0);
    AISquad_MakeTwoTeams(squad_);
    EXPECT_EQ(S()->nTeams, 2);
    EXPECT_EQ(S()->atTeam[1].nMembers, 0);
    SquadTick();
    EXPECT_EQ(S()->nTeams, 1);
    EXPECT_EQ(AISquad_GetTeamLeader(squad_, 0), agents[0]);
    EXPECT_EQ(S()->isDead, 0);
    EXPECT_EQ(AISquad_GetState(squad_), AISquadState_Idle) << "an empty stack gets Idle";
    EXPECT_EQ(S()->nActions, 1);
}

// Five members split three and two: the last two, a[3] and a[4], form team 1, and a[4] leads it.
TEST_F(SquadTest, TwoTeamsTakeHalfTheMembersFromTheEndAndTheLeaderCanBeSwapped) {
    const std::vector<QTask*> a = Members(5);
    AISquad_MakeTwoTeams(squad_);
    EXPECT_EQ(S()->atTeam[0].nMembers, 3);
    EXPECT_EQ(S()->atTeam[1].nMembers, 2);
    EXPECT_EQ(AISquad_GetTeamLeader(squad_, 1), a[4]);
    EXPECT_EQ(AISquad_GetTeamFromMember(squad_, a[3]), 1);
    EXPECT_EQ(AISquad_GetTeamFromMember(squad_, a[2]), 0);
    EXPECT_EQ(AISquad_IsTeamLeader(squad_, a[4]), 1);
    EXPECT_EQ(AISquad_IsTeamLeader(squad_, a[1]), 0);
    // The new leader takes index 0 and the old leader a[0] moves to its slot, so team 0 reads
    // a[2], a[1], a[0].
    AISquad_MakeMemberQTaskTeamLeader(squad_, 0, a[2]);
    EXPECT_EQ(AISquad_GetTeamLeader(squad_, 0), a[2]);
    EXPECT_EQ(AISquad_GetMemberIndex(squad_, 0, a[0]), 2);
    const Real64x3 nearA1{4 * M + 1, 0, 0};
    // In the swapped order, index 1 is a[1]; indices are positions within the team, not within the
    // whole squad.
    EXPECT_EQ(AISquad_GetClosestMember(squad_, 0, &nearA1), 1);
    // A null position gives -1, the same value used for no member.
    EXPECT_EQ(AISquad_GetClosestMember(squad_, 1, nullptr), -1);
    AISquad_MakeOneTeam(squad_);
    EXPECT_EQ(S()->nTeams, 1);
    EXPECT_EQ(AISquad_GetMemberCount(squad_), 5);
    // Merging appends team 1, with leader a[4] first and then a[3], after team 0's three. The
    // order becomes a[2], a[1], a[0], a[4], a[3], so index 4 is a[3].
    EXPECT_EQ(AISquad_GetMember(squad_, 4), a[3]);
}

// A member's event joins a queued event of the same kind, and each passing member is added to
// aptReceiver in the order passed.
TEST_F(SquadTest, EventsOfOneKindFromTwoMembersMergeButTheSquadsOwnEventGetsItsOwnSlot) {
    const std::vector<QTask*> a = Members(3);
    Pass(AIEVENT_GUNSHOT, 4, a[0]);
    Pass(AIEVENT_GUNSHOT, 4, a[1]);
    ASSERT_EQ(S()->nEvents, 1);
    EXPECT_EQ(S()->atEvent[0].nReceivers, 2);
    EXPECT_EQ(QReference_GetQTask(S()->atEvent[0].aptReceiver[1]), a[1]);
    // An event passed with no member takes a new slot instead of merging into the gunshot slot.
    Pass(AIEVENT_GUNSHOT, 0);
    EXPECT_EQ(S()->nEvents, 2) << "no receiver: never merged";
    EXPECT_EQ(S()->atEvent[1].nReceivers, 0);
    // A ninth receiver is dropped; a full queue drops the event.
    for (int32_t i = 0; i < 8; ++i) Pass(AIEVENT_GUNSHOT, 4, a[2]);
    // Two receivers plus eight more passes exceed the cap, so the count stops at
    // AISQUAD_MAX_RECEIVERS and the slot is still kept.
    EXPECT_EQ(S()->atEvent[0].nReceivers, AISQUAD_MAX_RECEIVERS);
    // Each receiverless WALK takes its own slot, so forty of them fill the queue to
    // AISQUAD_MAX_EVENTS.
    for (int32_t i = 0; i < 40; ++i) Pass(AIEVENT_WALK, 0);
    EXPECT_EQ(S()->nEvents, AISQUAD_MAX_EVENTS);
}

TEST_F(SquadTest, EventsQueueByPriorityAndTheMostUrgentIsHandledFirst) {
    Members(1);
    WriteSquadScript("Test_SquadRun();\n");
    Pass(AIEVENT_GUNSHOT, 5);
    Pass(AIEVENT_WALK, 1);
    Pass(AIEVENT_DOOR, 2);
    // The queue keeps the largest priority number first: 5, then 2, then 1.
    EXPECT_EQ(QueuedKinds(), (std::vector<int32_t>{AIEVENT_GUNSHOT, AIEVENT_DOOR, AIEVENT_WALK}));
    // Equal priorities: the newest is handled first.
    Pass(AIEVENT_EXPLOSION, 1);
    SquadTick();
    // The queue is handled from its end, so smaller priority numbers run first. EXPLOSION, queued
    // behind WALK at the same priority 1, runs before it.
    EXPECT_EQ(seen_, (std::vector<Seen>{{AIEVENT_EXPLOSION, 1}, {AIEVENT_WALK, 1}, {AIEVENT_DOOR, 2},
                                       {AIEVENT_GUNSHOT, 5}}));
    // Every handled event leaves the queue, so nothing carries over to the next tick.
    EXPECT_EQ(S()->nEvents, 0);
}

TEST_F(SquadTest, EventsRaisedWhileTheScriptRunsWaitForTheNextTick) {
    Members(1);
    WriteSquadScript("Test_SquadRun();\n");
    onSquadRun_ = [this] {
        // The hook raises ALERT only while the first event is being handled, so it cannot re-raise
        // it on later calls.
        if (seen_.size() == 1) Pass(AIEVENT_ALERT, 0);
    };
    Pass(AIEVENT_GUNSHOT, 3);
    SquadTick();
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(QueuedKinds(), (std::vector<int32_t>{AIEVENT_ALERT}));
    // By the end of the tick, the event raised mid-script has moved from pending into the queue
    // but has not been handled; the second tick handles it.
    EXPECT_EQ(S()->nPendingEvents, 0);
    SquadTick();
    EXPECT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[1].eKind, AIEVENT_ALERT);
}

TEST_F(SquadTest, AnEventForAnotherSquadRaisedWhileAScriptRunsIsQueuedThereAtOnce) {
    Members(1);
    WriteSquadScript("Test_SquadRun();\n");
    // This second squad is a parentless task with no members and no script of its own.
    QTask* other = QTask_NewFn(nullptr, AISquad_GetQTaskType(), nullptr);
    onSquadRun_ = [other] {
        AISquadEvent e{};
        e.eKind = AIEVENT_DISTRESSCALL;
        AISquad_ReceiveEvent(other, &e);
    };
    Pass(AIEVENT_GUNSHOT, 3);
    SquadTick();
    // Only the running squad defers events raised during its script. The other squad queues the
    // event directly, so its pending count stays 0.
    EXPECT_EQ(AISquad_Get(other)->nPendingEvents, 0);
    ASSERT_EQ(AISquad_Get(other)->nEvents, 1);
    EXPECT_EQ(AISquad_GetCurrentEvent(other)->eKind, AIEVENT_DISTRESSCALL);
    QTask_Delete(other);
}

TEST_F(SquadTest, ASquadWithoutAScriptRemovesItsEventsUnseen) {
    Members(1);
    // The update has no script to load, so ptScript stays null while zScriptFile still names the
    // expected path.
    QTask_TriggerQTaskEvent(squad_, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    EXPECT_EQ(S()->ptScript, nullptr);
    EXPECT_STREQ(S()->zScriptFile, "MISSION:AI/Squad_145.qsc");
    Pass(AIEVENT_GUNSHOT, 3);
    SquadTick();
    // With no script, the tick still empties the queue, and the run hook never sees the event.
    EXPECT_EQ(S()->nEvents, 0);
    EXPECT_TRUE(seen_.empty());
}

TEST_F(SquadTest, ARushIgnoresNoiseAndDetectionsMakeTheSquadTense) {
    Members(1);
    S()->nRushTimer = 2;
    // While nRushTimer is nonzero, these four noise kinds are dropped before they reach the queue,
    // but FENCE is still queued.
    for (int32_t kind : {AIEVENT_WALK, AIEVENT_GROUNDIMPACT, AIEVENT_DOOR, AIEVENT_GUNSHOT}) Pass(kind, 1);
    EXPECT_EQ(S()->nEvents, 0);
    Pass(AIEVENT_FENCE, 1);
    EXPECT_EQ(S()->nEvents, 1);
    for (int32_t kind : {AIEVENT_ENEMYDETECTION, AIEVENT_TAKINGDAMAGE, AIEVENT_FRIENDLYDETECTION}) {
        // The timer is reset before each kind, so each detection kind must set it to 60 * 30 by
        // itself.
        S()->nTenseTimer = 0;
        Pass(kind, 1);
        EXPECT_EQ(AISquad_GetTenseTimer(squad_), 60 * 30) << kind;
    }
}

TEST_F(SquadTest, AListedEnemyIsRefreshedAndASixthIsNotListed) {
    const std::vector<QTask*> a = Members(1);
    std::vector<QTask*> enemies;
    for (int32_t i = 0; i < 6; ++i) enemies.push_back(Enemy());
    // Five different enemies fill the target list, each reported at x equal to its index.
    for (int32_t i = 0; i < 5; ++i) Pass(AIEVENT_ENEMYDETECTION, 2, a[0], enemies[size_t(i)], Real64x3{double(i), 0, 0});
    EXPECT_EQ(S()->nTargets, 5);
    // Each tick adds one to nTicksSinceReport for every target.
    SquadTick(3);
    EXPECT_EQ(S()->atTarget[1].nTicksSinceReport, 3);
    // A repeat report for a listed enemy adds no entry; it resets the counter and replaces the
    // stored position with (7, 8, 9).
    Pass(AIEVENT_ENEMYDETECTION, 2, a[0], enemies[1], Real64x3{7, 8, 9});
    EXPECT_EQ(S()->nTargets, 5);
    EXPECT_EQ(S()->atTarget[1].nTicksSinceReport, 0);
    Real64x3 last{};
    ASSERT_EQ(AISquad_GetLastTargetPosition(squad_, 1, &last), 1);
    EXPECT_EQ(last.y, 8);
    // With five targets listed, a sixth enemy is ignored and no existing entry is replaced.
    Pass(AIEVENT_ENEMYDETECTION, 2, a[0], enemies[5]);
    EXPECT_EQ(S()->nTargets, 5);
    for (int32_t i = 0; i < 5; ++i) EXPECT_NE(AISquad_GetTargetQTask(squad_, i), enemies[5]);
    // Index 5 lies past the list, so the getters return nullptr and 0, and `last` is left unused.
    EXPECT_EQ(AISquad_GetTargetQTask(squad_, 5), nullptr);
    EXPECT_EQ(AISquad_GetLastTargetPosition(squad_, 5, &last), 0);
}

TEST_F(SquadTest, AnUnreportedTargetGoesOnThe151stTickAndTheSquadLosesSight) {
    const std::vector<QTask*> a = Members(1);
    WriteSquadScript("Test_SquadRun();\n");
    Pass(AIEVENT_ENEMYDETECTION, 2, a[0], Enemy(), Real64x3{5 * M, 0, 0});
    SquadTick();
    // Clearing drops the detection event handled on the first tick, leaving only events caused by
    // the target's age.
    seen_.clear();
    SquadTick(149);
    // The target has now gone 1 + 149 = 150 ticks without a report and is still kept.
    EXPECT_EQ(S()->nTargets, 1) << "150 ticks after the report";
    EXPECT_TRUE(seen_.empty());
    double lostAt = 0;
    onSquadRun_ = [this, &lostAt] { lostAt = AISquad_GetCurrentEvent(squad_)->vPosition.x; };
    SquadTick();
    EXPECT_EQ(S()->nTargets, 0);
    // On tick 151 the target is removed, and a LOSTSIGHTOFENEMY event with priority 0 is queued
    // and handled in that same tick.
    EXPECT_EQ(seen_, (std::vector<Seen>{{AIEVENT_LOSTSIGHTOFENEMY, 0}}));
    // The lost-sight event carries the target's last reported position, 5 * M along x.
    EXPECT_EQ(lostAt, 5 * M);
}

TEST_F(SquadTest, ATargetWhoseTaskIsGoneIsRemovedAtOnce) {
    const std::vector<QTask*> a = Members(1);
    QTask* first = Enemy();
    Pass(AIEVENT_ENEMYDETECTION, 2, a[0], first);
    Pass(AIEVENT_ENEMYDETECTION, 2, a[0], Enemy());
    QTask_Delete(first);
    // others_ holds the enemies made by Enemy(). Erasing the deleted one leaves the second enemy
    // at others_[0], which the removal check then compares against.
    others_.erase(others_.begin());
    SquadTick();
    EXPECT_EQ(S()->nTargets, 1);
    EXPECT_EQ(AISquad_GetTargetQTask(squad_, 0), others_[0]);
}

TEST_F(SquadTest, SuspicionRisesByBlocksOf300AndReactsAbove630) {
    Members(1);
    const Real64x3 at{M, 2 * M, 0};
    // The first raise on a calm squad sets the level straight to 300.
    AISquad_IncreaseSuspicionLevel(squad_, &at);
    EXPECT_EQ(S()->nSuspicionLevel, 300);
    SquadTick(89);
    AISquad_IncreaseSuspicionLevel(squad_, &at);
    // After a raise, further raises within 90 ticks do nothing; 89 ticks is still inside that
    // block.
    EXPECT_EQ(S()->nSuspicionLevel, 300) << "within the block";
    SquadTick();
    AISquad_IncreaseSuspicionLevel(squad_, &at);
    EXPECT_EQ(S()->nSuspicionLevel, 600);
    // A level of 600 is not above 630, so no reaction event is queued.
    EXPECT_EQ(S()->nEvents, 0);
    SquadTick(90);
    AISquad_IncreaseSuspicionLevel(squad_, &at);
    EXPECT_EQ(S()->nSuspicionLevel, 900);
    ASSERT_EQ(S()->nEvents, 1);
    EXPECT_EQ(S()->atEvent[0].eKind, AIEVENT_REACTTOSUSPICION);
    // The reaction event keeps the position given to the raise, here y = 2 * M.
    EXPECT_EQ(S()->atEvent[0].vPosition.y, 2 * M);
    SquadTick(90);
    AISquad_IncreaseSuspicionLevel(squad_, &at);
    EXPECT_EQ(S()->nSuspicionLevel, AISQUAD_SUSPICION_CAP);
    // Unblocked, the level falls by one a tick.
    SquadTick(91);
    EXPECT_EQ(S()->nSuspicionLevel, AISQUAD_SUSPICION_CAP - 1);
}

TEST_F(SquadTest, FireOrdersGoRoundTheMembersWhileNoEarlierMemberFires) {
    const std::vector<QTask*> a = Members(3);
    Pass(AIEVENT_ENEMYDETECTION, 2, a[0], Enemy());
    SquadTick(3);
    // With one target, each tick gives one member a FIREONTARGET order carrying that single
    // target.
    ASSERT_EQ(orders_.size(), 3u);
    for (const SeenOrder& o : orders_) {
        EXPECT_EQ(o.eKind, SQUADORDER_FIREONTARGET);
        EXPECT_EQ(o.nTargets, 1);
    }
    // Orders start at a[1] and wrap round to a[0] on the third tick.
    EXPECT_EQ(orders_[0].ptAgent, a[1]);
    EXPECT_EQ(orders_[1].ptAgent, a[2]);
    EXPECT_EQ(orders_[2].ptAgent, a[0]);
    orders_.clear();
    // Clearing team 0's fire permission stops all orders, even with the target still listed.
    S()->atTeam[0].isFirePermitted = 0;
    SquadTick(3);
    EXPECT_TRUE(orders_.empty());
}

TEST_F(SquadTest, WhenTheLastMemberDiesTheBodiesStillRunButNoOrdersGoOut) {
    // The count is static so the captureless lambda, which must convert to a plain handler
    // function, can reach it.
    static int32_t childRuns = 0;
    childRuns = 0;
    const QTaskType counting = QTask_NewQTaskType("SquadTestChild", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerNoContextFn(counting, QTASK_EVENT_RUN, [](QTask*) -> void* {
        ++childRuns;
        return nullptr;
    });
    QTask* child = QTask_NewFn(squad_, counting, nullptr);
    const std::vector<QTask*> a = Members(1);
    Pass(AIEVENT_ENEMYDETECTION, 2, a[0], Enemy());
    SquadTick();
    EXPECT_EQ(orders_.size(), 1u);
    EXPECT_EQ(childRuns, 1);
    // Marking the only member's body dead empties the team on the next tick, which marks the squad
    // dead and clears its targets.
    Human_Get(HumanAI_GetBody(a[0]))->isDead = 1;
    orders_.clear();
    SquadTick(3);
    EXPECT_TRUE(orders_.empty());
    EXPECT_EQ(S()->isDead, 1);
    EXPECT_EQ(S()->nTargets, 0);
    EXPECT_EQ(AISquad_GetMemberCount(squad_), 0);
    // The child runs on every tick, one before the death and three after it, giving 4 even though
    // the squad is dead.
    EXPECT_EQ(childRuns, 4);
    EXPECT_EQ(AISquad_SquadIsDead(squad_), 1);
    QTask_Delete(child);
    QTask_DeleteQTaskType(counting);
}

TEST_F(SquadTest, SavingAndRestoringGiveTheSameStack) {
    Members(2);
    SquadTick();
    PushSquadState(AISquadState_HoldArea);
    uint8_t* data = S()->atAction[1].abData;
    // The pattern is i * 7 truncated to a byte, so each saved byte can be checked against its
    // index.
    for (int32_t i = 0; i < AISQUAD_STATE_DATA_SIZE; ++i) data[i] = uint8_t(i * 7);
    const std::vector<uint8_t> pushed(data, data + AISQUAD_STATE_DATA_SIZE);
    S()->nFlags = AISQUAD_FLAG_DANGER;
    S()->nSuspicionLevel = 444;
    S()->nRushTimer = 12;
    Serialize_Serialize("save.qsc", squad_);
    // The saved layout: state data, four zero handler words, the state id, a zero wait word.
    const uint8_t* saved = S()->abSavedActions + AISQUAD_SAVED_STATE_SIZE;
    // Byte 100 holds 100 * 7 = 700, stored as 700 % 256 = 188.
    EXPECT_EQ(saved[100], uint8_t(700 % 256));
    // Bytes 248 to 263 are the four zeroed handler words, and byte 264 is the state id.
    for (int32_t i = 248; i < 264; ++i) EXPECT_EQ(saved[i], 0) << i;
    EXPECT_EQ(saved[264], AISquadState_HoldArea);
    for (int32_t i = 265; i < 272; ++i) EXPECT_EQ(saved[i], 0) << i;

    // The stack and the saved fields are wiped first, so every matching value afterwards must come
    // from the file.
    AISquad_ClearActionStack(squad_, 0, 1);
    S()->nFlags = S()->nSuspicionLevel = S()->nRushTimer = 0;
    Serialize_DeSerialize("save.qsc", squad_);
    ASSERT_EQ(S()->nActions, 2);
    EXPECT_EQ(S()->atAction[0].eState, AISquadState_Idle);
    EXPECT_EQ(AISquad_GetState(squad_), AISquadState_HoldArea);
    EXPECT_EQ(std::vector<uint8_t>(data, data + AISQUAD_STATE_DATA_SIZE), pushed);
    // The handler and wait are not taken from the saved words; restoring sets the default event
    // handler and a null wait.
    EXPECT_EQ(S()->atAction[1].pfEvent, &AISquad_SquadActionDefaultEventHandler);
    EXPECT_EQ(S()->atAction[1].ptWait, nullptr);
    EXPECT_EQ(S()->nFlags, AISQUAD_FLAG_DANGER);
    EXPECT_EQ(S()->nSuspicionLevel, 444);
    EXPECT_EQ(S()->nRushTimer, 12);
    EXPECT_EQ(AISquad_GetMemberCount(squad_), 2) << "team 0 rebuilt from the children";
}

TEST_F(SquadTest, ARestoredStackOutOfRangeIsCutAndUnknownStatesBecomeIdle) {
    // A count of 9 is above AISQUAD_MAX_STATES, so decoding cuts it to the maximum.
    S()->nActions = 9;
    // The first record's state id is set to one the squad does not know, so it must decode as
    // Idle.
    S()->abSavedActions[264] = 77;
    AISquad_DecodeActionStack(S());
    EXPECT_EQ(S()->nActions, AISQUAD_MAX_STATES);
    EXPECT_EQ(S()->atAction[0].eState, AISquadState_Idle);
    // A negative count decodes to an empty stack.
    S()->nActions = -3;
    AISquad_DecodeActionStack(S());
    EXPECT_EQ(S()->nActions, 0);
}

TEST_F(SquadTest, The101stSquadIsNotListedButStillRunsItsChildren) {
    std::vector<QTask*> squads;
    // The fixture's squad_ counts toward the list, so the loop adds just enough squads to fill it.
    while (QTaskList_GetCount(AISquad_GetSquadList()) < AISQUAD_MAX_SQUADS)
        squads.push_back(QTask_NewFn(nullptr, AISquad_GetQTaskType(), nullptr));
    QTask* extra = QTask_NewFn(nullptr, AISquad_GetQTaskType(), nullptr);
    EXPECT_EQ(AISquad_Get(extra)->isListed, 0);
    QTask_TriggerQTaskEventNoContext(extra, Level_GetUpdateInternalDataAfterLoadEvent());
    EXPECT_EQ(AISquad_GetListIndex(extra), -1);
    // The unlisted squad still runs; with no members it marks itself dead.
    QTask_TriggerQTaskEventNoContext(extra, QTASK_EVENT_RUN);
    EXPECT_EQ(AISquad_Get(extra)->isDead, 1);
    QTask_Delete(extra);
    for (QTask* s : squads) QTask_Delete(s);
    // After deleting every squad made here, only the fixture's squad stays listed.
    EXPECT_EQ(QTaskList_GetCount(AISquad_GetSquadList()), 1u);
}

TEST_F(SquadTest, OrderDelaysDependOnWhetherTheSquadIsIdle) {
    Members(1);
    for (int32_t i = 0; i < 50; ++i) {
        // In Idle, each of fifty draws falls between 15 and 29.
        const int32_t idle = AISquad_GetOrderDelay(squad_);
        EXPECT_GE(idle, 15);
        EXPECT_LE(idle, 29);
    }
    SetSquadState(AISquadState_Danger);
    for (int32_t i = 0; i < 50; ++i) {
        // Once the state is Danger, each delay falls between 6 and 17 instead.
        const int32_t busy = AISquad_GetOrderDelay(squad_);
        EXPECT_GE(busy, 6);
        EXPECT_LE(busy, 17);
    }
}

}  // namespace
