// The squad's states, its formations and saving the states' references.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/aisquad.h"
#include "ai/aisquad_fixture.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "game/level.h"
#include "game/levelobjects/levelflow.h"
#include "humans/human.h"

namespace {

using vaq2test::SeenOrder;
using vaq2test::SquadTest;

constexpr int32_t kEnemyID = 160;
constexpr int32_t kPathID = 161;

class StatesTest : public SquadTest {
protected:
    void SetUp() override {
        SquadTest::SetUp();
        flow_.nTick = 1000;
        LevelFlow_ptLevelFlow = &flow_;
    }
    void TearDown() override {
        LevelFlow_ptLevelFlow = savedFlow_;
        Level_ClearQTaskID(kEnemyID);
        Level_ClearQTaskID(kPathID);
        SquadTest::TearDown();
    }

    // Switches as the script does: the top state leaves with the transition
    // (filled from the current event), the rest is cleared, the state enters.
    void Enter(int32_t state, AISquadTransition t = AISquadTransition{}) {
        t.eNext = state;
        t.isPopMembers = 1;
        AISquad_PopActionStack(squad_, &t);
        AISquad_ClearActionStack(squad_, 1, 0);
        AISquadActionStackItem item{};
        item.eState = state;
        AISquad_SetStateHandlers(&item);
        AISquad_PushOntoActionStack(squad_, &item, &t);
    }
    // One run of the top state, without the rest of the squad's tick.
    void Run(int32_t n = 1) {
        for (int32_t i = 0; i < n; ++i) AISquad_RunActionStack(squad_);
    }
    AISquadActionStackItem* TopState() { return S()->nActions > 0 ? &S()->atAction[S()->nActions - 1] : nullptr; }
    int32_t Word(int32_t offset) { return AISquadData_GetInt32(TopState(), offset); }
    // The orders of the kind, in the order sent.
    std::vector<SeenOrder> OrdersOf(int32_t kind) {
        std::vector<SeenOrder> seen;
        for (const SeenOrder& o : orders_)
            if (o.eKind == kind) seen.push_back(o);
        return seen;
    }
    static void StandOn(QTask* agent, int32_t node) {
        A(agent)->nCurrentNode = node;
        A(agent)->nDestinationNode = node;
    }
    static Real64x3 NodeAt(int32_t i) { return Real64x3{i * 4 * M, 0, 0}; }
    // A soldier of the other team at the position with a level id.
    QTask* Foe(Real64x3 at = {}) {
        QTask* body = Body(at, 1, Enemy());
        Level_DefineQTaskID(kEnemyID, body);
        return body;
    }

    LevelFlow flow_{};
    LevelFlow* savedFlow_ = LevelFlow_ptLevelFlow;
};

}  // namespace

namespace {

// ---- Formations ----

TEST_F(StatesTest, FormationOrdersScaleTheSlotByTheFormationDistanceAndSkipMembersAlreadyInFormation) {
    const std::vector<QTask*> a = Members(5);
    S()->fFormationDistance = 2.0f;
    AISquad_SetFormation(squad_, 0, AISquadFormation_Wedge);
    std::vector<SeenOrder> sent = OrdersOf(SQUADORDER_MOVEINFORMATION);
    ASSERT_EQ(sent.size(), 4u) << "every member but the leader";
    EXPECT_EQ(sent[2].ptAgent, a[3]);
    const AISquadOrder& wedge3 = sent[2].tOrder;
    EXPECT_EQ(wedge3.vOffset.x, -16384.0f);
    EXPECT_EQ(wedge3.vOffset.y, -16384.0f);
    EXPECT_EQ(wedge3.vOffset.z, 0.0f);
    EXPECT_EQ(wedge3.vFacing.x, 0.0f);
    EXPECT_EQ(wedge3.vFacing.y, 1.0f);
    EXPECT_EQ(wedge3.ptLeader, a[0]);
    EXPECT_GE(wedge3.nDelay, 15) << "an idle squad's order delay";

    // They now move in formation: no second order.
    orders_.clear();
    AISquad_SetFormation(squad_, 0, AISquadFormation_Column);
    EXPECT_TRUE(OrdersOf(SQUADORDER_MOVEINFORMATION).empty());
    HumanAI_ClearActionStack(a[4]);
    AISquad_SetFormation(squad_, 0, AISquadFormation_Column);
    sent = OrdersOf(SQUADORDER_MOVEINFORMATION);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].ptAgent, a[4]);
    EXPECT_EQ(sent[0].tOrder.vOffset.x, 8192.0f);
    EXPECT_EQ(sent[0].tOrder.vOffset.y, -32768.0f);
    EXPECT_EQ(sent[0].tOrder.vFacing.x, 1.0f);
    EXPECT_EQ(sent[0].tOrder.vFacing.y, 1.0f);
}

TEST_F(StatesTest, TheFormationTableFollowsItsFormulas) {
    const struct {
        int32_t nFormation, nSlot;
        Real32x3 vOffset, vFacing;
    } cases[] = {
        {AISquadFormation_Cluster, 5, {0, 0, 0}, {0, 0, 0}},
        {AISquadFormation_Wedge, 0, {0, 0, 0}, {0, 0, 0}},
        {AISquadFormation_Wedge, 7, {-4, -4, 0}, {0, 1, 0}},
        {AISquadFormation_Ring, 2, {-1, -1, 0}, {-1, 0, 0}},
        {AISquadFormation_Ring, 4, {0, -2, 0}, {0, -1, 0}},
        {AISquadFormation_Column, 3, {-1, -3, 0}, {-1, 1, 0}},
        {AISquadFormation_ForwardWedge, 2, {1, 1.5f, 0}, {0, 1, 0}},
        {AISquadFormation_ForwardWedge, 5, {-3, 3, 0}, {0, 1, 0}},
        {7, 1, {0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        Real32x3 offset{9, 9, 9}, facing{9, 9, 9};
        AISquad_GetFormationSlot(c.nFormation, c.nSlot, &offset, &facing);
        const std::string where = std::to_string(c.nFormation) + "/" + std::to_string(c.nSlot);
        EXPECT_NEAR(offset.x, c.vOffset.x, 1e-6) << where;
        EXPECT_NEAR(offset.y, c.vOffset.y, 1e-6) << where;
        EXPECT_NEAR(facing.x, c.vFacing.x, 1e-6) << where;
        EXPECT_NEAR(facing.y, c.vFacing.y, 1e-6) << where;
        EXPECT_EQ(offset.z, 0.0f) << where;
    }
}

// ---- The stack and the common exit handler ----

TEST_F(StatesTest, APushOntoFourStackedStatesIsIgnoredWithoutItsInit) {
    Members(2);
    for (int32_t i = 0; i < 3; ++i) PushSquadState(AISquadState_HoldArea);
    ASSERT_EQ(S()->nActions, AISQUAD_MAX_STATES);
    AISquadActionStackItem item{};
    item.eState = AISquadState_Patrol;
    AISquad_SetStateHandlers(&item);
    AISquadTransition t{};
    t.nPatrolPathID = 7;
    AISquad_PushOntoActionStack(squad_, &item, &t);
    EXPECT_EQ(S()->nActions, AISQUAD_MAX_STATES);
    EXPECT_EQ(AISquad_GetState(squad_), AISquadState_HoldArea);
    EXPECT_TRUE(orders_.empty()) << "Patrol's init would order the leader";
}

TEST_F(StatesTest, TheExitHandlerFillsTheTransitionFromTheCurrentEventForTheNextState) {
    const std::vector<QTask*> a = Members(2);
    QTask* foe = Foe();
    const Real64x3 at{3 * M, 5 * M, 0};
    AISquadEvent e{};
    e.eKind = AIEVENT_GUNSHOT;
    e.vPosition = at;
    e.vDirection = Real32x3{0, 1, 0};
    e.ptObject = QTask_NewQTaskRef(foe);
    e.aptReceiver[0] = QTask_NewQTaskRef(a[1]);
    e.nReceivers = 1;
    AISquad_ReceiveEvent(squad_, &e);
    QTask_DeleteQTaskRef(e.ptObject);
    QTask_DeleteQTaskRef(e.aptReceiver[0]);
    const struct {
        int32_t eNext;
        bool isPosition, isDirection;
        QTask *ptReceiver, *ptTarget;
    } cases[] = {
        {AISquadState_Inquire, true, false, a[1], nullptr},
        {AISquadState_SearchArea, true, false, nullptr, nullptr},
        {AISquadState_Move, true, false, nullptr, nullptr},
        {AISquadState_Leapfrog, true, false, nullptr, foe},
        {AISquadState_MoveSearchInDirection, true, true, nullptr, nullptr},
        {AISquadState_LookSearchInDirection, true, true, nullptr, nullptr},
        {AISquadState_Danger, true, true, nullptr, nullptr},
        {AISquadState_Patrol, false, false, nullptr, nullptr},
        {AISquadState_HoldArea, false, false, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        AISquadTransition t{};
        t.eNext = c.eNext;
        t.eLeft = -1;
        AISquad_SquadActionDefaultDeInitHandler(squad_, &t);
        EXPECT_EQ(t.eLeft, AISquadState_Idle) << c.eNext;
        EXPECT_EQ(t.vPosition.y, c.isPosition ? at.y : 0.0) << c.eNext;
        EXPECT_EQ(t.vDirection.y, c.isDirection ? 1.0f : 0.0f) << c.eNext;
        EXPECT_EQ(t.ptReceiver, c.ptReceiver) << c.eNext;
        EXPECT_EQ(t.ptTarget, c.ptTarget) << c.eNext;
    }
    QTask_Delete(others_.back());
    others_.pop_back();
    AISquadTransition t{};
    t.eNext = AISquadState_Leapfrog;
    AISquad_SquadActionDefaultDeInitHandler(squad_, &t);
    EXPECT_EQ(t.ptTarget, nullptr) << "the object no longer exists";
}

TEST_F(StatesTest, LeavingAStatePopsOrClearsTheMembersActionsAndSpeaksUnlessSilent) {
    const std::vector<QTask*> a = Members(2);
    Tick(a[0]);  // its creation run ranks the events it takes
    const int32_t kLostTarget = AIVOICE_LOSTTARGET;
    const struct {
        int32_t eLeft, eNext, isPopMembers, isSilent;
        size_t nStackLeft;
        bool isVoice, isCombatIdleEventLeft;
    } cases[] = {
        {AISquadState_Idle, AISquadState_Danger, 1, 0, 2, false, true},
        {AISquadState_Patrol, AISquadState_Danger, 1, 0, 2, false, true},
        {AISquadState_Danger, AISquadState_Move, 1, 0, 1, false, true},
        {AISquadState_HoldArea, AISquadState_Danger, 0, 0, 2, true, true},
        {AISquadState_SearchArea, AISquadState_Danger, 1, 1, 1, false, true},
        {AISquadState_LookSearchInDirection, AISquadState_Idle, 0, 0, 2, true, false},
        {AISquadState_Move, AISquadState_Idle, 1, 0, 0, false, false},
    };
    for (const auto& c : cases) {
        flow_.nTick += 200;
        SetSquadState(c.eLeft);
        HumanAI_ClearActionStack(a[0]);
        HumanAI_PushActionStackItem(a[0], Item(a[0], "below", 1, AIACTIONFLAG_PUSHABLE));
        HumanAI_PushActionStackItem(a[0], Item(a[0], "top", 0));
        Send(a[0], Info(AIEVENT_SQUADCOMBATIDLE));
        ASSERT_GT(QueuedEvents(a[0]), 0);
        AISquadTransition t{};
        t.eNext = c.eNext;
        t.isPopMembers = c.isPopMembers;
        t.isSilent = c.isSilent;
        AISquad_PopActionStack(squad_, &t);
        EXPECT_EQ(t.eLeft, c.eLeft);
        EXPECT_EQ(StackTags(a[0]).size(), c.nStackLeft) << c.eLeft << " to " << c.eNext;
        EXPECT_EQ(AISquad_GetVoiceLastPlayed(kLostTarget) == flow_.nTick, c.isVoice) << c.eLeft << " to " << c.eNext;
        EXPECT_EQ(QueuedEvents(a[0]) > 0, c.isCombatIdleEventLeft) << c.eLeft << " to " << c.eNext;
        HumanAI_RemoveEvents(a[0]);
    }
}

// ---- Idle ----

TEST_F(StatesTest, IdleMakesOneTeamForgetsTargetsAndDangerAndClearsTheMembersActions) {
    const std::vector<QTask*> a = Members(4);
    Pass(AIEVENT_ENEMYDETECTION, 1, a[0], Foe());
    ASSERT_EQ(S()->nTargets, 1);
    AISquad_MakeTwoTeams(squad_);
    S()->atTeam[0].isFirePermitted = 0;
    S()->nFlags = AISQUAD_FLAG_DANGER | AISQUAD_FLAG_PLAYER_SPOTTED | 1;
    HumanAI_PushActionStackItem(a[2], Item(a[2], "x", 0));
    Enter(AISquadState_Idle);
    EXPECT_EQ(S()->nTeams, 1);
    EXPECT_EQ(S()->atTeam[0].nMembers, 4);
    EXPECT_EQ(S()->nTargets, 0);
    EXPECT_EQ(S()->atTeam[0].isFirePermitted, 1);
    EXPECT_EQ(S()->nFlags, 1);
    EXPECT_TRUE(StackTags(a[2]).empty());
}

// ---- Patrol ----

TEST_F(StatesTest, PatrolOrdersTheLeaderAlongThePathAndEndsOnceTheLeaderStopsPatrolling) {
    const std::vector<QTask*> a = Members(3);
    S()->nFormationCycle = 10;
    QTask* path = NewPatrolPath(kPathID, {{PATROLPATHCOMMAND_WALKTO, 1}, {PATROLPATHCOMMAND_WALKTO, 2}});
    others_.push_back(path);
    AISquadTransition t{};
    t.nPatrolPathID = kPathID;
    Enter(AISquadState_Patrol, t);
    ASSERT_EQ(AISquad_GetState(squad_), AISquadState_Patrol);
    EXPECT_EQ(Word(0), kPathID);
    const std::vector<SeenOrder> patrol = OrdersOf(SQUADORDER_PATROL);
    ASSERT_EQ(patrol.size(), 1u);
    EXPECT_EQ(patrol[0].ptAgent, a[0]);
    EXPECT_EQ(patrol[0].tOrder.nPathID, kPathID);
    EXPECT_EQ(OrdersOf(SQUADORDER_MOVEINFORMATION).size(), 2u) << "the others follow in a column";
    ASSERT_TRUE(HumanAI_IsPatrolling(a[0]));
    Run(5);
    EXPECT_EQ(AISquad_GetState(squad_), AISquadState_Patrol);
    // Busy with something it saw: the patrol waits.
    HumanAI_ClearActionStack(a[0]);
    HumanAI_SetEventPriority(a[0], AIEVENT_SEENSOMETHING);
    HumanAI_PushActionStackItem(a[0], Item(a[0], "look", HumanAI_GetEventPriority(a[0], AIEVENT_SEENSOMETHING)));
    Run();
    EXPECT_EQ(S()->nActions, 1);
    HumanAI_ClearActionStack(a[0]);
    Run();
    EXPECT_EQ(S()->nActions, 0) << "the leader no longer patrols";
}

TEST_F(StatesTest, SwitchingToPatrolThroughTheScriptPushesNothingAndIdleFollowsInTheSameTick) {
    Members(2);
    WriteSquadScript("AISquad_SwitchState(AISquadState_Patrol);\n");
    SetSquadState(AISquadState_HoldArea);
    Pass(AIEVENT_GUNSHOT, 1);
    SquadTick();
    EXPECT_EQ(S()->nActions, 1);
    EXPECT_EQ(AISquad_GetState(squad_), AISquadState_Idle);
    EXPECT_TRUE(OrdersOf(SQUADORDER_PATROL).empty());
}

// ---- Move ----

TEST_F(StatesTest, MoveRunsTheLeaderToTheNodeNearestThePositionReordersAndEndsOnArrival) {
    const std::vector<QTask*> a = Members(3);
    S()->nFormationCycle = 10;
    for (QTask* agent : a) StandOn(agent, 0);
    AISquadTransition t{};
    t.vPosition = Real64x3{8 * M + 100, 50, 0};
    Enter(AISquadState_Move, t);
    ASSERT_EQ(AISquad_GetState(squad_), AISquadState_Move);
    EXPECT_EQ(Word(0), 2);
    std::vector<SeenOrder> moves = OrdersOf(SQUADORDER_MOVETONODE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].ptAgent, a[0]);
    EXPECT_EQ(moves[0].tOrder.nNodeID, 2);
    EXPECT_EQ(moves[0].tOrder.isRun, 1);
    EXPECT_EQ(OrdersOf(SQUADORDER_MOVEINFORMATION).size(), 2u);
    EXPECT_EQ(QReference_GetQTask(TopState()->ptDataRef), a[0]);

    Run();
    EXPECT_EQ(OrdersOf(SQUADORDER_MOVETONODE).size(), 1u) << "the ordered leader is moving";
    // A new leader is ordered afresh.
    AISquad_MakeTeamLeader(squad_, 0, 1);
    Run();
    moves = OrdersOf(SQUADORDER_MOVETONODE);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[1].ptAgent, a[1]);
    EXPECT_EQ(QReference_GetQTask(TopState()->ptDataRef), a[1]);
    StandOn(a[1], 2);
    Run();
    EXPECT_EQ(S()->nActions, 0);
}

TEST_F(StatesTest, MoveWithTheLeaderAlreadyOnTheNodeOrdersNothingAndEndsOnItsFirstRun) {
    const std::vector<QTask*> a = Members(2);
    StandOn(a[0], 1);
    AISquadTransition t{};
    t.vPosition = NodeAt(1);
    Enter(AISquadState_Move, t);
    EXPECT_TRUE(orders_.empty());
    EXPECT_EQ(TopState()->ptDataRef, nullptr);
    Run();
    EXPECT_EQ(S()->nActions, 0);
}

// ---- Saving ----

TEST_F(StatesTest, SavingKeepsMovesLeaderAndLeapfrogsTargetByLevelIdAndAnUnknownIdGivesNone) {
    const std::vector<QTask*> a = Members(2);
    QTask* foe = Foe();
    StandOn(a[0], 0);
    AISquadTransition move{};
    move.vPosition = NodeAt(3);
    Enter(AISquadState_Move, move);
    ASSERT_EQ(QReference_GetQTask(TopState()->ptDataRef), a[0]);
    AISquadActionStackItem leap{};
    leap.eState = AISquadState_Leapfrog;
    AISquad_SetStateHandlers(&leap);
    AISquadTransition t{};
    t.ptTarget = foe;
    AISquad_PushOntoActionStack(squad_, &leap, &t);
    ASSERT_EQ(S()->nActions, 2);
    ASSERT_EQ(QReference_GetQTask(TopState()->ptDataRef), foe);

    AISquad_EncodeActionStack(S());
    const uint8_t* saved = S()->abSavedActions;
    EXPECT_EQ(saved[4] | saved[5] << 8, vaq2test::AgentFixture::kAgentID);
    EXPECT_EQ(saved[7], 0);
    const uint8_t* second = saved + AISQUAD_SAVED_STATE_SIZE;
    EXPECT_EQ(second[16] | second[17] << 8, kEnemyID);
    EXPECT_EQ(second[264], AISquadState_Leapfrog);

    AISquad_ClearActionStack(squad_, 0, 1);
    S()->nActions = 2;
    AISquad_DecodeActionStack(S());
    EXPECT_EQ(QReference_GetQTask(S()->atAction[0].ptDataRef), a[0]);
    EXPECT_EQ(QReference_GetQTask(S()->atAction[1].ptDataRef), foe);
    EXPECT_EQ(AISquadData_GetInt32(&S()->atAction[0], 0), 3) << "the target node";

    // An id that names no task: none after a restore.
    AISquad_EncodeActionStack(S());
    S()->abSavedActions[AISQUAD_SAVED_STATE_SIZE + 16] = 199;
    AISquad_ClearActionStack(squad_, 0, 1);
    S()->nActions = 2;
    AISquad_DecodeActionStack(S());
    EXPECT_EQ(S()->atAction[1].ptDataRef, nullptr);
    EXPECT_EQ(QReference_GetQTask(S()->atAction[0].ptDataRef), a[0]);
    // A Leapfrog without its target ends on its first run.
    Run();
    EXPECT_EQ(AISquad_GetState(squad_), AISquadState_Move);
}

}  // namespace
