// The squad's states, its formations and saving the states' references.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/aidetection.h"
#include "ai/aigraphcover.h"
#include "ai/aisquad.h"
#include "ai/aisquad_fixture.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "common/weapon_defs.h"
#include "game/config.h"
#include "level/level.h"
#include "levelobjects/levelflow.h"
#include "humans/human.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

using vaq2test::SeenOrder;
using vaq2test::ClockedSquadTest;

// Level ids for the test's foe and patrol path, cleared again in TearDown, and the number of
// HoldArea runs without targets before that state ends.
constexpr int32_t kEnemyID = 160;
constexpr int32_t kPathID = 161;
constexpr int32_t kHoldTicks = 150;

// Drives single states directly: Enter replays the script's state switch, and Run runs the top
// state alone, without the squad's event handling.
class StatesTest : public ClockedSquadTest {
protected:
    void TearDown() override {
        // Clears both ids even in tests that never define them, so no test leaves a level id
        // behind.
        Level_ClearQTaskID(kEnemyID);
        Level_ClearQTaskID(kPathID);
        ClockedSquadTest::TearDown();
    }

    // Switches as the script does: the top state leaves with the transition
    // (filled from the current event), the rest is cleared, the state enters.
    void Enter(int32_t state, AISquadTransition t = AISquadTransition{}) {
        // The exit handler reads eNext to decide which fields of t to fill from the current event,
        // so it must be set before the pop.
        t.eNext = state;
        t.isPopMembers = 1;
        // The pop runs before the clear, so the top state's exit handler fills t before the rest
        // of the stack is thrown away.
        AISquad_PopActionStack(squad_, &t);
        AISquad_ClearActionStack(squad_, 1, 0);
        AISquadActionStackItem item{};
        item.eState = state;
        // Gives the item its state's handlers, which the push then uses to run the init with t.
        AISquad_SetStateHandlers(&item);
        AISquad_PushOntoActionStack(squad_, &item, &t);
    }
    // One run of the top state, without the rest of the squad's tick.
    void Run(int32_t n = 1) {
        // Each call is one run of the top state; a state that ends pops itself and leaves nothing
        // further to run.
        for (int32_t i = 0; i < n; ++i) AISquad_RunActionStack(squad_);
    }
    // Null when the stack is empty.
    AISquadActionStackItem* TopState() { return S()->nActions > 0 ? &S()->atAction[S()->nActions - 1] : nullptr; }
    // Reads the 32-bit value at the given byte offset of the top state's data.
    int32_t Word(int32_t offset) { return AISquadData_GetInt32(TopState(), offset); }
    // The orders of the kind, in the order sent.
    std::vector<SeenOrder> OrdersOf(int32_t kind) {
        // Keeps the order in which the orders were sent, so tests can index the first, second and
        // so on of one kind.
        std::vector<SeenOrder> seen;
        for (const SeenOrder& o : orders_)
            if (o.eKind == kind) seen.push_back(o);
        return seen;
    }
    static void StandOn(QTask* agent, int32_t node) {
        // Setting both the current and destination node makes the agent count as already on the
        // node and not heading anywhere else.
        A(agent)->nCurrentNode = node;
        A(agent)->nDestinationNode = node;
    }
    // Node i lies at i times 4 m along x; for example NodeAt(3) is at 12 m.
    static Real64x3 NodeAt(int32_t i) { return Real64x3{i * 4 * M, 0, 0}; }
    // A soldier of the other team at the position with a level id.
    QTask* Foe(Real64x3 at = {}) {
        // The body belongs to the other team and is registered under kEnemyID, so a saved state
        // can name it by level id.
        QTask* body = Body(at, 1, Enemy());
        Level_DefineQTaskID(kEnemyID, body);
        return body;
    }

    // The agent sees the task (fully visible).
    static void Sees(QTask* agent, QTask* task) {
        AIDetection* d = &A(agent)->tDetection;
        // Added to the agent's list for the other team with index 0 in view and visible, which
        // counts as seeing the task.
        AIDetectionListItem* item = AIDetection_NewListItem(d, &d->tOtherTeamList, task);
        item->aisInView[0] = item->aisVisible[0] = 1;
    }
    static Real64x3 PosOfNode(Graph* graph, int32_t id) {
        Real64x3 at{};
        // Returns the origin when the graph has no node with that id.
        if (const GraphNodeData* node = Graph_GetNode(graph, id)) Graph_GetNodePos(&at, node);
        return at;
    }
    // The squad's queued events of the kind.
    int32_t Raised(int32_t kind) {
        int32_t n = 0;
        for (int32_t k : QueuedKinds()) n += k == kind ? 1 : 0;
        return n;
    }

};

// With the difficulty level of the test; the old one comes back after.
class DifficultyScope {
public:
    explicit DifficultyScope(int32_t level) : saved_(Config_GetActivePlayerProfile()->eDifficulty) {
        Config_GetActivePlayerProfile()->eDifficulty = level;
    }
    ~DifficultyScope() { Config_GetActivePlayerProfile()->eDifficulty = saved_; }
    // Copying is deleted so the saved difficulty is restored exactly once.
    DifficultyScope(const DifficultyScope&) = delete;
    DifficultyScope& operator=(const DifficultyScope&) = delete;

private:
    int32_t saved_;
};

}  // namespace

namespace {

// ---- Formations ----

TEST_F(StatesTest, FormationOrdersScaleTheSlotByTheFormationDistanceAndSkipMembersAlreadyInFormation) {
    // A wedge for five members sends one order to each follower, with the slot offset from the
    // table scaled by fFormationDistance and the leader named in the order.
    const std::vector<QTask*> a = Members(5);
    S()->fFormationDistance = 2.0f;
    AISquad_SetFormation(squad_, 0, AISquadFormation_Wedge);
    std::vector<SeenOrder> sent = OrdersOf(SQUADORDER_MOVEINFORMATION);
    ASSERT_EQ(sent.size(), 4u) << "every member but the leader";
    // The third order goes to a[3].
    EXPECT_EQ(sent[2].ptAgent, a[3]);
    const AISquadOrder& wedge3 = sent[2].tOrder;
    EXPECT_EQ(wedge3.vOffset.x, -16384.0f);
    EXPECT_EQ(wedge3.vOffset.y, -16384.0f);
    EXPECT_EQ(wedge3.vOffset.z, 0.0f);
    // The facing comes straight from the table and is not scaled.
    EXPECT_EQ(wedge3.vFacing.x, 0.0f);
    EXPECT_EQ(wedge3.vFacing.y, 1.0f);
    EXPECT_EQ(wedge3.ptLeader, a[0]);
    EXPECT_GE(wedge3.nDelay, 15) << "an idle squad's order delay";

    // They now move in formation: no second order.
    orders_.clear();
    // Every follower is already moving in formation, so switching to a column sends nothing.
    AISquad_SetFormation(squad_, 0, AISquadFormation_Column);
    EXPECT_TRUE(OrdersOf(SQUADORDER_MOVEINFORMATION).empty());
    // Clearing a[4]'s stack takes it out of formation, so the next column order goes to a[4]
    // alone.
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

// Each case checks one formation slot against its expected offset and facing; a cluster, slot 0 of
// a wedge, and the unknown formation 7 all give zero vectors.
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
        // Filled with 9s so a zero in the result shows the function wrote it.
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
    // Members(2) starts with one state; three pushes fill the stack to AISQUAD_MAX_STATES.
    Members(2);
    for (int32_t i = 0; i < 3; ++i) PushSquadState(AISquadState_HoldArea);
    ASSERT_EQ(S()->nActions, AISQUAD_MAX_STATES);
    AISquadActionStackItem item{};
    item.eState = AISquadState_Patrol;
    AISquad_SetStateHandlers(&item);
    AISquadTransition t{};
    t.nPatrolPathID = 7;
    // With the stack full, the Patrol push must be ignored before its init runs, since that init
    // would order the leader.
    AISquad_PushOntoActionStack(squad_, &item, &t);
    EXPECT_EQ(S()->nActions, AISQUAD_MAX_STATES);
    EXPECT_EQ(AISquad_GetState(squad_), AISquadState_HoldArea);
    EXPECT_TRUE(orders_.empty()) << "Patrol's init would order the leader";
}

// A gunshot with a position, direction, object and one receiver becomes the current event; the
// exit handler then copies from it only the fields the next state uses.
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
    // The test gives up its own references once the event is handed to the squad.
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
        // Preset to -1 so the check shows the handler wrote the state being left, Idle.
        t.eLeft = -1;
        AISquad_SquadActionDefaultDeInitHandler(squad_, &t);
        EXPECT_EQ(t.eLeft, AISquadState_Idle) << c.eNext;
        EXPECT_EQ(t.vPosition.y, c.isPosition ? at.y : 0.0) << c.eNext;
        EXPECT_EQ(t.vDirection.y, c.isDirection ? 1.0f : 0.0f) << c.eNext;
        EXPECT_EQ(t.ptReceiver, c.ptReceiver) << c.eNext;
        EXPECT_EQ(t.ptTarget, c.ptTarget) << c.eNext;
    }
    // others_.back() is the foe's body, so deleting it leaves the event's object naming nothing.
    QTask_Delete(others_.back());
    others_.pop_back();
    AISquadTransition t{};
    t.eNext = AISquadState_Leapfrog;
    AISquad_SquadActionDefaultDeInitHandler(squad_, &t);
    EXPECT_EQ(t.ptTarget, nullptr) << "the object no longer exists";
}

// a[0] holds a pushable "below" item under a "top" item and a queued combat-idle event; each case
// checks how many items survive the pop, whether the lost-target voice plays, and whether the
// event survives.
TEST_F(StatesTest, LeavingAStatePopsOrClearsTheMembersActionsAndSpeaksUnlessSilent) {
    const std::vector<QTask*> a = Members(2);
    // a[0] must run once first, since its first run ranks the events it takes.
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
        // Each case moves on 200 ticks, past the 150-tick voice cooldown, so a voice from the case
        // before cannot hide this one.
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
        // Popping members removes only the top item, leaving 1; not popping leaves both; leaving
        // Move for Idle clears them all.
        EXPECT_EQ(StackTags(a[0]).size(), c.nStackLeft) << c.eLeft << " to " << c.eNext;
        // Only HoldArea into Danger and LookSearchInDirection into Idle play the voice; SearchArea
        // is left silently because isSilent is set.
        EXPECT_EQ(AISquad_GetVoiceLastPlayed(kLostTarget) == flow_.nTick, c.isVoice) << c.eLeft << " to " << c.eNext;
        EXPECT_EQ(QueuedEvents(a[0]) > 0, c.isCombatIdleEventLeft) << c.eLeft << " to " << c.eNext;
        HumanAI_RemoveEvents(a[0]);
    }
}

// ---- Idle ----

TEST_F(StatesTest, IdleMakesOneTeamForgetsTargetsAndDangerAndClearsTheMembersActions) {
    // Before the entry the squad has a target, two teams, no fire permission for team 0 and
    // several flags; Idle resets them all except flag bit 1.
    const std::vector<QTask*> a = Members(4);
    Pass(AIEVENT_ENEMYDETECTION, 1, a[0], Foe());
    ASSERT_EQ(S()->nTargets, 1);
    AISquad_MakeTwoTeams(squad_);
    S()->atTeam[0].isFirePermitted = 0;
    // Danger and player-spotted are set along with bit 1, which is the only flag Idle keeps.
    S()->nFlags = AISQUAD_FLAG_DANGER | AISQUAD_FLAG_PLAYER_SPOTTED | 1;
    HumanAI_PushActionStackItem(a[2], Item(a[2], "x", 0));
    Enter(AISquadState_Idle);
    EXPECT_EQ(S()->nTeams, 1);
    EXPECT_EQ(S()->atTeam[0].nMembers, 4);
    EXPECT_EQ(S()->nTargets, 0);
    EXPECT_EQ(S()->atTeam[0].isFirePermitted, 1);
    // Only bit 1 is left after the entry.
    EXPECT_EQ(S()->nFlags, 1);
    EXPECT_TRUE(StackTags(a[2]).empty());
}

// ---- Patrol ----

TEST_F(StatesTest, PatrolOrdersTheLeaderAlongThePathAndEndsOnceTheLeaderStopsPatrolling) {
    // The path has two walk-to steps; the leader gets the patrol order and the state keeps running
    // only while the leader is patrolling.
    const std::vector<QTask*> a = Members(3);
    S()->nFormationCycle = 10;
    QTask* path = NewPatrolPath(kPathID, {{PATROLPATHCOMMAND_WALKTO, 1}, {PATROLPATHCOMMAND_WALKTO, 2}});
    others_.push_back(path);
    AISquadTransition t{};
    t.nPatrolPathID = kPathID;
    Enter(AISquadState_Patrol, t);
    ASSERT_EQ(AISquad_GetState(squad_), AISquadState_Patrol);
    // The top state's first word holds the path id from the transition.
    EXPECT_EQ(Word(0), kPathID);
    const std::vector<SeenOrder> patrol = OrdersOf(SQUADORDER_PATROL);
    ASSERT_EQ(patrol.size(), 1u);
    EXPECT_EQ(patrol[0].ptAgent, a[0]);
    EXPECT_EQ(patrol[0].tOrder.nPathID, kPathID);
    // The two followers are ordered to follow in formation.
    EXPECT_EQ(OrdersOf(SQUADORDER_MOVEINFORMATION).size(), 2u) << "the others follow in a column";
    ASSERT_TRUE(HumanAI_IsPatrolling(a[0]));
    Run(5);
    EXPECT_EQ(AISquad_GetState(squad_), AISquadState_Patrol);
    // Busy with something it saw: the patrol waits.
    HumanAI_ClearActionStack(a[0]);
    // With the leader busy on a look item at its seen-something priority, the patrol state waits
    // and keeps its place on the stack.
    HumanAI_SetEventPriority(a[0], AIEVENT_SEENSOMETHING);
    HumanAI_PushActionStackItem(a[0], Item(a[0], "look", HumanAI_GetEventPriority(a[0], AIEVENT_SEENSOMETHING)));
    Run();
    EXPECT_EQ(S()->nActions, 1);
    HumanAI_ClearActionStack(a[0]);
    Run();
    // With the leader's stack cleared it is no longer patrolling, so the state ends.
    EXPECT_EQ(S()->nActions, 0) << "the leader no longer patrols";
}

// The script's switch carries no patrol path, so nothing is pushed and Idle is pushed in the same
// tick instead.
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
    // The wanted position is a little off node 2, which lies at 8 m; the leader is ordered to run
    // there and the state remembers the node and the ordered leader.
    const std::vector<QTask*> a = Members(3);
    S()->nFormationCycle = 10;
    for (QTask* agent : a) StandOn(agent, 0);
    AISquadTransition t{};
    t.vPosition = Real64x3{8 * M + 100, 50, 0};
    Enter(AISquadState_Move, t);
    ASSERT_EQ(AISquad_GetState(squad_), AISquadState_Move);
    // Word 0 holds the chosen node, 2, the one nearest 8 m plus 100 units.
    EXPECT_EQ(Word(0), 2);
    std::vector<SeenOrder> moves = OrdersOf(SQUADORDER_MOVETONODE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].ptAgent, a[0]);
    EXPECT_EQ(moves[0].tOrder.nNodeID, 2);
    EXPECT_EQ(moves[0].tOrder.isRun, 1);
    EXPECT_EQ(OrdersOf(SQUADORDER_MOVEINFORMATION).size(), 2u);
    // The state's data reference holds the leader that was ordered, so a change of leader can be
    // noticed.
    EXPECT_EQ(QReference_GetQTask(TopState()->ptDataRef), a[0]);

    Run();
    // The same leader is already on its way, so no second order is sent.
    EXPECT_EQ(OrdersOf(SQUADORDER_MOVETONODE).size(), 1u) << "the ordered leader is moving";
    // A new leader is ordered afresh.
    AISquad_MakeTeamLeader(squad_, 0, 1);
    Run();
    moves = OrdersOf(SQUADORDER_MOVETONODE);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[1].ptAgent, a[1]);
    EXPECT_EQ(QReference_GetQTask(TopState()->ptDataRef), a[1]);
    // The current leader standing on the target node ends the state.
    StandOn(a[1], 2);
    Run();
    EXPECT_EQ(S()->nActions, 0);
}

TEST_F(StatesTest, MoveWithTheLeaderAlreadyOnTheNodeOrdersNothingAndEndsOnItsFirstRun) {
    // The leader already stands on node 1, the node nearest the wanted position, so entry orders
    // nothing and remembers no leader.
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
    // A Move remembering its leader sits under a Leapfrog remembering its target; encoding writes
    // both references as level ids, and decoding turns the ids back into tasks.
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
    // The first state's saved record keeps the leader's level id at bytes 4 and 5, low byte first,
    // and byte 7 is 0.
    EXPECT_EQ(saved[4] | saved[5] << 8, vaq2test::AgentFixture::kAgentID);
    EXPECT_EQ(saved[7], 0);
    // The second state's record starts one AISQUAD_SAVED_STATE_SIZE further on.
    const uint8_t* second = saved + AISQUAD_SAVED_STATE_SIZE;
    // The Leapfrog record keeps the target's level id at bytes 16 and 17, and its state at byte
    // 264.
    EXPECT_EQ(second[16] | second[17] << 8, kEnemyID);
    EXPECT_EQ(second[264], AISquadState_Leapfrog);

    AISquad_ClearActionStack(squad_, 0, 1);
    // The clear empties the stack, so the count is set back to 2 for the decode to rebuild both
    // entries.
    S()->nActions = 2;
    AISquad_DecodeActionStack(S());
    EXPECT_EQ(QReference_GetQTask(S()->atAction[0].ptDataRef), a[0]);
    EXPECT_EQ(QReference_GetQTask(S()->atAction[1].ptDataRef), foe);
    // The Move's target node, 3, comes back with the rest of its data.
    EXPECT_EQ(AISquadData_GetInt32(&S()->atAction[0], 0), 3) << "the target node";

    // An id that names no task: none after a restore.
    AISquad_EncodeActionStack(S());
    // kEnemyID is below 256, so its high byte is 0; writing 199 into the low byte gives id 199,
    // which names no task.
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


// ---- Inquire ----

TEST_F(StatesTest, InquireForAnAgentNoLongerInTheSquadEndsAtOnceAndIdleFollowsInTheSameTick) {
    Members(2);
    // The stranger's body belongs to the enemy side, so its AI is not a squad member.
    QTask* stranger = QTask_NewFn(Body({}, 0, Enemy()), HumanAI_GetQTaskType(), nullptr);
    WriteSquadScript("AISquad_SwitchState(AISquadState_Inquire);\n");
    Pass(AIEVENT_GUNSHOT, 1, stranger, nullptr, Real64x3{5 * M, 0, 0});
    SquadTick();
    // Inquire for the stranger ends as soon as it is entered, and the Idle pushed in the same tick
    // is left as the only state.
    EXPECT_EQ(S()->nActions, 1);
    EXPECT_EQ(AISquad_GetState(squad_), AISquadState_Idle);
    EXPECT_TRUE(OrdersOf(SQUADORDER_INQUIRE).empty());
}

// Inquire hands the lead to the receiver, withholds fire, has every member look at the position,
// then orders the receiver to inquire; once its time is up, the timeout is raised on every run.
TEST_F(StatesTest, InquireLetsTheReceiverLeadAndRaisesItsTimeoutEveryTickOnceTheTimeIsUp) {
    const std::vector<QTask*> a = Members(3);
    // One second of inquiry: the timeout is first raised on the 31st run.
    S()->fInquireTime = 1.0f;
    AISquadTransition t{};
    t.vPosition = Real64x3{20 * M, 0, 0};
    t.ptReceiver = a[2];
    Enter(AISquadState_Inquire, t);
    ASSERT_EQ(AISquad_GetState(squad_), AISquadState_Inquire);
    EXPECT_EQ(AISquad_GetTeamLeader(squad_, 0), a[2]);
    EXPECT_EQ(S()->atTeam[0].isFirePermitted, 0);
    const std::vector<SeenOrder> looks = OrdersOf(SQUADORDER_LOOKATPOSITION);
    ASSERT_EQ(looks.size(), 3u);
    for (const SeenOrder& o : looks) {
        // All three looks share one delay, so the members turn together.
        EXPECT_EQ(o.tOrder.nDelay, looks[0].tOrder.nDelay) << "one shared delay";
        EXPECT_EQ(o.tOrder.vPosition.x, 20 * M);
    }
    const std::vector<SeenOrder> inquire = OrdersOf(SQUADORDER_INQUIRE);
    ASSERT_EQ(inquire.size(), 1u);
    EXPECT_EQ(inquire[0].ptAgent, a[2]);
    // The inquire order is sent last, after every look.
    EXPECT_EQ(orders_.back().eKind, SQUADORDER_INQUIRE) << "after the looks";

    Run(30);
    EXPECT_EQ(Raised(AIEVENT_INQUIRETIMEOUT), 0);
    Run();
    ASSERT_EQ(Raised(AIEVENT_INQUIRETIMEOUT), 1);
    // With no target, the timeout is placed at the leader's body, a[2] at 8 m.
    EXPECT_EQ(S()->atEvent[S()->nEvents - 1].vPosition.x, 8 * M) << "the leader's body without a target";
    Run();
    // The time stays up, so the next run raises a second timeout.
    EXPECT_EQ(Raised(AIEVENT_INQUIRETIMEOUT), 2);
}

// ---- HoldArea ----

TEST_F(StatesTest, HoldAreaEndsAfter150TicksWithoutTargetsAndLooksIdleMembersAtTheNearestTarget) {
    // Without targets, HoldArea stays through kHoldTicks runs and ends on the run after.
    const std::vector<QTask*> a = Members(3);
    Enter(AISquadState_HoldArea);
    Run(kHoldTicks);
    EXPECT_EQ(AISquad_GetState(squad_), AISquadState_HoldArea);
    Run();
    EXPECT_EQ(S()->nActions, 0);

    Enter(AISquadState_HoldArea);
    // Two targets: the foe at -10 m and the enemy at 20 m.
    Pass(AIEVENT_ENEMYDETECTION, 1, a[0], Foe(), Real64x3{-10 * M, 0, 0});
    Pass(AIEVENT_ENEMYDETECTION, 1, a[0], Enemy(), Real64x3{20 * M, 0, 0});
    HumanAI_PushActionStackItem(a[2], Item(a[2], "combat idle", 0));
    // This init callback marks a[2]'s top item as combat idle, which is the only kind of member
    // HoldArea turns toward a target.
    HumanAI_GetTopActionStackItem(a[2])->pfInit = HumanAIContent_CombatIdleInitCB;
    Run();
    const std::vector<SeenOrder> looks = OrdersOf(SQUADORDER_LOOKATPOSITION);
    ASSERT_EQ(looks.size(), 1u) << "only the combat-idle member without a target";
    EXPECT_EQ(looks[0].ptAgent, a[2]);
    // a[2] stands at 8 m, so the target at 20 m is 12 m away and nearer than the one at -10 m, 18
    // m away.
    EXPECT_EQ(looks[0].tOrder.vPosition.x, 20 * M);
    EXPECT_EQ(looks[0].tOrder.nDelay, 0);
}

// ---- SearchArea ----

class SearchTest : public StatesTest {
protected:
    // SetUp adds a 7 by 7 grid of nodes 15 m apart, numbered from kFirstNode and centred at
    // kCentreY; Search runs the state to its end and records where each team's leader was sent.
    static constexpr int32_t kFirstNode = 10;
    static constexpr double kCentreY = 400 * M;
    void SetUp() override {
        StatesTest::SetUp();
        // A 7 x 7 grid 15 m apart round the centre.
        int32_t id = kFirstNode;
        for (int32_t i = -3; i <= 3; ++i) {
            for (int32_t j = -3; j <= 3; ++j) {
                const Real64x3 at{i * 15 * M, kCentreY + j * 15 * M, 0};
                // Ids run from 10 to 58, row by row along x.
                Graph_CreateNode(&graph_->tGraph, id++, &at, 0.0f, 1.0f, nullptr, "", 0.0f, 0);
            }
        }
    }
    // Runs the search with its leaders arriving at once; each leader's
    // destinations (as offsets from the centre, in metres) and the number of
    // rounds the search voice started.
    struct Walk {
        // Offsets from the centre in metres, one list per team; isRun keeps the run flag of the
        // last move order and stays -1 if none was sent.
        std::vector<std::pair<double, double>> at[2];
        int32_t nVoices = 0;
        int32_t isRun = -1;
    };
    Walk Search(const std::vector<QTask*>& a) {
        // Every member stands on node 0 before the state is entered.
        for (QTask* agent : a) StandOn(agent, 0);
        AISquadTransition t{};
        t.vPosition = Real64x3{0, kCentreY, 0};
        Enter(AISquadState_SearchArea, t);
        Walk walk;
        // Ends when the stack empties, or after at most 200 runs.
        for (int32_t n = 0; n < 200 && S()->nActions > 0; ++n) {
            // Each run moves 200 ticks on, past the voice cooldown, so every search voice the
            // state asks for is heard and counted.
            flow_.nTick += 200;
            orders_.clear();
            Run();
            walk.nVoices += AISquad_GetVoiceLastPlayed(AIVOICE_SEARCHAREA) == flow_.nTick ? 1 : 0;
            for (const SeenOrder& o : OrdersOf(SQUADORDER_MOVETONODE)) {
                const Real64x3 at = PosOfNode(&graph_->tGraph, o.tOrder.nNodeID);
                walk.at[AISquad_GetTeamFromMember(squad_, o.ptAgent)].push_back({at.x / M, (at.y - kCentreY) / M});
                walk.isRun = o.tOrder.isRun;
                // Placing the leader on the ordered node makes it arrive at once, so the next run
                // takes the next step.
                StandOn(o.ptAgent, o.tOrder.nNodeID);
            }
        }
        return walk;
    }
    // The pattern's points in order, scaled by each round in turn.
    static std::vector<std::pair<double, double>> Pattern(int32_t rounds, bool isReversed) {
        const double corners[5][2] = {{0, 0}, {-15, -15}, {15, -15}, {15, 15}, {-15, 15}};
        std::vector<std::pair<double, double>> points;
        for (int32_t r = 1; r <= rounds; ++r)
            for (int32_t k = 0; k < 5; ++k) {
                const double* c = corners[isReversed ? 4 - k : k];
                points.push_back({c[0] * r, c[1] * r});
            }
        return points;
    }
};

// Difficulty 0 gives one walking round; 1 gives two running rounds; 2 gives three running rounds
// reaching 15, 30 and 45 m; the unknown 7 gives one running round.
TEST_F(SearchTest, TheSearchTakesOneWalkingRoundAtLevel0AndThreeRunningRoundsOf15_30And45mAtLevel2) {
    const std::vector<QTask*> a = Members(2);
    const struct {
        int32_t nLevel, nRounds, isRun;
    } cases[] = {{0, 1, 0}, {2, 3, 1}, {1, 2, 1}, {7, 1, 1}};
    for (const auto& c : cases) {
        DifficultyScope difficulty(c.nLevel);
        const Walk walk = Search(a);
        EXPECT_EQ(S()->nActions, 0) << c.nLevel << ": the search is over";
        // Team 0 walks the pattern forward and team 1 walks it reversed.
        EXPECT_EQ(walk.at[0], Pattern(c.nRounds, false)) << c.nLevel;
        EXPECT_EQ(walk.at[1], Pattern(c.nRounds, true)) << c.nLevel;
        // No voice is played for the first round, so the count is one less than the rounds.
        EXPECT_EQ(walk.nVoices, c.nRounds - 1) << c.nLevel << ": a voice at each new round";
        EXPECT_EQ(walk.isRun, c.isRun) << c.nLevel;
    }
}

TEST_F(SearchTest, ALeaderHeadingElsewhereIsSentBackToItsTeamsNodeBeforeTheSearchGoesOn) {
    // At entry the two leaders are sent to the team's starting node; a leader heading elsewhere is
    // sent back there before any step of the pattern.
    const std::vector<QTask*> a = Members(2);
    DifficultyScope difficulty(0);
    for (QTask* agent : a) StandOn(agent, 0);
    AISquadTransition t{};
    t.vPosition = Real64x3{0, kCentreY, 0};
    Enter(AISquadState_SearchArea, t);
    EXPECT_EQ(S()->nTeams, 2);
    // Neither team may fire during the search.
    EXPECT_EQ(S()->atTeam[0].isFirePermitted, 0);
    EXPECT_EQ(S()->atTeam[1].isFirePermitted, 0);
    // a[1] now heads to node 3 instead of its team's node.
    A(a[1])->nDestinationNode = 3;
    Run();
    const std::vector<SeenOrder> moves = OrdersOf(SQUADORDER_MOVETONODE);
    ASSERT_EQ(moves.size(), 2u) << "both leaders";
    EXPECT_EQ(moves[1].ptAgent, a[1]);
    // a[1] is sent back to node 0 with no delay.
    EXPECT_EQ(moves[1].tOrder.nNodeID, 0);
    EXPECT_EQ(moves[1].tOrder.nDelay, 0);
    // The word at byte 16 stays 0: the pattern has not advanced while a leader was away.
    EXPECT_EQ(AISquadData_GetInt32(TopState(), 16), 0) << "no step taken";
}

// ---- Leapfrog ----

TEST_F(StatesTest, ALeapfrogWhereEveryMemberSeesItsTargetNearLeavesTheMovingTeamEmptyAndMerges) {
    // Every member sees the foe at 10 m, so all three cover in team 0 and the moving team starts
    // empty; the state's words and real at offsets 4, 8 and 20 hold what the entry set up.
    const std::vector<QTask*> a = Members(3);
    QTask* foe = Foe(Real64x3{0, 10 * M, 0});
    for (QTask* agent : a) Sees(agent, foe);
    Pass(AIEVENT_ENEMYDETECTION, 1, a[0], foe, Real64x3{0, 10 * M, 0});
    AISquadTransition t{};
    t.ptTarget = foe;
    Enter(AISquadState_Leapfrog, t);
    ASSERT_EQ(AISquad_GetState(squad_), AISquadState_Leapfrog);
    EXPECT_EQ(S()->nTeams, 2);
    EXPECT_EQ(S()->atTeam[0].nMembers, 3);
    EXPECT_EQ(S()->atTeam[1].nMembers, 0);
    EXPECT_EQ(AISquadData_GetInt32(TopState(), 4), 1);
    EXPECT_EQ(AISquadData_GetInt32(TopState(), 8), 3);
    EXPECT_EQ(AISquadData_GetReal32(TopState(), 20), 20480.0f);
    // The next tick merges the empty team and the advance deals them out again.
    SquadTick(4);
    EXPECT_EQ(S()->atTeam[0].nMembers, 3);
    EXPECT_EQ(S()->atTeam[1].nMembers, 0);
    EXPECT_TRUE(OrdersOf(SQUADORDER_MOVETONODE).empty()) << "the moving team stays without orders";
}

TEST_F(StatesTest, TheMovingTeamsFirstMemberWithoutASightOfTheTargetLeadsItToTheNodeNearestTheTarget) {
    // The foe stands on node 3 at 12 m; a[0] and a[2] see it, and a[1] and a[2] have been in place
    // for 500 ticks.
    const std::vector<QTask*> a = Members(3);
    for (QTask* agent : a) StandOn(agent, 0);
    QTask* foe = Foe(NodeAt(3));
    Sees(a[0], foe);
    Sees(a[2], foe);
    A(a[1])->nTickCounter = A(a[2])->nTickCounter = 500;
    Pass(AIEVENT_ENEMYDETECTION, 1, a[0], foe, NodeAt(3));
    AISquadTransition t{};
    t.ptTarget = foe;
    Enter(AISquadState_Leapfrog, t);
    // Within 30 m a member that sees the target covers, so a[0] and a[2] stay in team 0 and a[1],
    // which cannot see it, leads the moving team.
    EXPECT_EQ(S()->atTeam[0].nMembers, 2) << "within 30 m those seeing the target cover";
    EXPECT_EQ(AISquad_GetTeamLeader(squad_, 1), a[1]);
    // Beyond 30 m one seeing it but long in place moves too.
    Place(HumanAI_GetBody(a[0]), Real64x3{0, -40 * M, 0});
    Run();
    ASSERT_EQ(S()->atTeam[1].nMembers, 2);
    EXPECT_EQ(S()->atTeam[0].nMembers, 1);
    std::vector<SeenOrder> moves = OrdersOf(SQUADORDER_MOVETONODE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].ptAgent, a[1]);
    EXPECT_EQ(moves[0].tOrder.nNodeID, 3);
    // The moving leader is ordered to run to node 3, the node nearest the target, and word 0 keeps
    // that node.
    EXPECT_EQ(moves[0].tOrder.isRun, 1);
    EXPECT_EQ(AISquadData_GetInt32(TopState(), 0), 3);
    // Both movers' tick counters start again from 0.
    EXPECT_EQ(A(a[1])->nTickCounter, 0);
    EXPECT_EQ(A(a[2])->nTickCounter, 0);
    EXPECT_EQ(AISquad_GetVoiceLastPlayed(AIVOICE_ENGAGING), flow_.nTick);
    // The advance waits 30 ticks before the next split.
    orders_.clear();
    // For the 30 runs after the advance, no new split sends anyone.
    Run(30);
    EXPECT_TRUE(OrdersOf(SQUADORDER_MOVETONODE).empty());
    // The target gone, the state ends.
    Level_ClearQTaskID(kEnemyID);
    QTask_Delete(others_.back());
    others_.pop_back();
    Run();
    EXPECT_EQ(S()->nActions, 0);
}

TEST_F(StatesTest, TheSpreadOutCentreMovesAwayFromAnOverlappingLivingSquad) {
    // An other squad with a single member stands at fOtherX; only the case 3 m away, alive, moves
    // the centre out to 4 m.
    Members(2);  // leader at the origin, radius 4 m
    const struct {
        double fOtherX;
        bool isDead;
        double fExpectedX;
    } cases[] = {{-3 * M, false, 4 * M}, {-5 * M, false, 0}, {-0.5 * M, false, 0}, {-3 * M, true, 0}};
    for (const auto& c : cases) {
        QTask* other = QTask_NewFn(nullptr, AISquad_GetQTaskType(), nullptr);
        QTask_NewFn(Body(Real64x3{c.fOtherX, 0, 0}, 0, other), HumanAI_GetQTaskType(), nullptr);
        // Runs the other squad's after-load update before the centre is computed.
        QTask_TriggerQTaskEventNoContext(other, Level_GetUpdateInternalDataAfterLoadEvent());
        AISquad_Get(other)->isDead = c.isDead ? 1 : 0;
        // Preset to 1s so the check shows the function wrote every axis.
        Real64x3 centre{1, 1, 1};
        AISquad_FindSpreadOutCenter(squad_, &centre);
        EXPECT_NEAR(centre.x, c.fExpectedX, 1e-6) << c.fOtherX << " " << c.isDead;
        EXPECT_EQ(centre.y, 0.0) << c.fOtherX;
        QTask_Delete(other);
    }
}

TEST_F(StatesTest, FarFromTheTargetACoveringMemberLowOnAmmoSideStepsOneFormationDistanceOffTheLine) {
    // The weapon definitions must exist before Members runs, since the soldiers' inventories list
    // the known weapon types.
    vaq2test::WeaponDefs defs;  // before the soldiers, whose inventories list the known weapons
    WeaponType* type = defs.AddWeapon("WEAPON_ID_TEST_SIDESTEP", "sidestep", WEAPONCATEGORY_PRIMARY, WEAPONTYPE_GUN);
    QTask* gun = vaq2test::WeaponDefs::SetGun(type, 0, 50.0f);
    ASSERT_NE(gun, nullptr);
    // A full clip holds 10 rounds; the cases load 1 round to be low on ammo and 10 to be full.
    vaq2test::WeaponDefs::SetInt(gun, "Rounds Per Clip", 10);
    vaq2test::WeaponDefs::Update(gun);
    vaq2test::WeaponDefs::Update(&type->tQTask);
    const std::vector<QTask*> a = Members(2);
    // Node 20 lies 2 m to the left of the leader, linked to its node.
    const Real64x3 left{-2 * M, 0, 0};
    // Node 20 is the only side-step target: 2 m to the left and linked to node 0.
    Graph_CreateNode(&graph_->tGraph, 20, &left, 0.0f, 1.0f, nullptr, "", 0.0f, 0);
    Graph_CreateLink(&graph_->tGraph, 0, 20, 0);
    // The foe stands 100 m ahead, far from the members.
    QTask* foe = Foe(Real64x3{0, 100 * M, 0});
    const struct {
        int32_t nClip;
        bool isSideStep;
    } cases[] = {{1, true}, {10, false}};
    for (const auto& c : cases) {
        for (QTask* agent : a) {
            StandOn(agent, 0);
            Sees(agent, foe);
            A(agent)->nTickCounter = 500;
            // Pose 2 is prone, which lets a member cover at any range.
            Human_Get(HumanAI_GetBody(agent))->ePose = 2;  // prone: covers at any range
            WeaponHandler* h = Human_Get(HumanAI_GetBody(agent))->ptWeapon;
            Weapon_EnableWeaponType(h, "WEAPON_ID_TEST_SIDESTEP", 1);
            WeaponItem* item = Weapon_GetWeaponTypeItemFromWeaponType(h, "WEAPON_ID_TEST_SIDESTEP");
            ASSERT_NE(item, nullptr);
            item->anClip[0] = c.nClip;
            // Makes the test weapon the current one, so its clip count is what the state reads.
            h->ptCurrent = item;
        }
        Pass(AIEVENT_ENEMYDETECTION, 1, a[0], foe, Real64x3{0, 100 * M, 0});
        AISquadTransition t{};
        t.ptTarget = foe;
        Enter(AISquadState_Leapfrog, t);
        ASSERT_EQ(S()->atTeam[0].nMembers, 2);
        // The round robin starts from 0 in each case.
        S()->nRoundRobin = 0;
        // The draw must come up at least 0.5; each advance draws once.
        for (int32_t n = 0; n < 40 && A(a[0])->nDestinationNode != 20; ++n) {
            // Zeroing word 12 before each run lets every run make an advance, and each advance
            // makes one draw that must come up at least 0.5 to side-step.
            AISquadData_SetInt32(TopState(), 12, 0);
            Run();
        }
        // Only the member with 1 round side-steps to node 20; with 10 rounds it never does in 40
        // tries.
        EXPECT_EQ(A(a[0])->nDestinationNode == 20, c.isSideStep) << c.nClip;
        if (!c.isSideStep) continue;
        EXPECT_EQ(A(a[0])->nTickCounter, 0);
        // A side-step starts a countdown of 150 in word 28 and writes the two positions at offsets
        // 56 and 80, mirrored in x across the leader's line.
        EXPECT_EQ(Word(28), 150);
        const Real64x3 even = AISquadData_GetReal64x3(TopState(), 56);
        const Real64x3 odd = AISquadData_GetReal64x3(TopState(), 80);
        EXPECT_EQ(even.x, -8192.0);
        EXPECT_EQ(odd.x, 8192.0);
        EXPECT_EQ(odd.y, 0.0);
        AISquadData_SetInt32(TopState(), 12, 0);
        Run();
        // The countdown runs before anything else on the next run, dropping it to 149.
        EXPECT_EQ(Word(28), 149) << "the side-step countdown runs first";
    }
    // Drops the bodies' current weapon before defs goes out of scope.
    for (QTask* agent : a) Human_Get(HumanAI_GetBody(agent))->ptWeapon->ptCurrent = nullptr;
}

// ---- Danger ----

TEST_F(StatesTest, DangerTakesCoverThenLooksAroundAndTimesOutAndReenteringSkipsTheCover) {
    // Danger times the cover, the look-around and the timeout from its entry; re-entering while
    // the danger flag is still set skips straight to the timeout.
    const std::vector<QTask*> a = Members(2);
    // One second of danger time.
    S()->fDangerTime = 1.0f;
    AISquadTransition t{};
    t.vPosition = Real64x3{5 * M, 5 * M, 0};
    t.vDirection = Real32x3{0, -1, 0};
    Enter(AISquadState_Danger, t);
    EXPECT_NE(S()->nFlags & AISQUAD_FLAG_DANGER, 0);
    Run(14);
    EXPECT_TRUE(orders_.empty());
    // Cover is ordered on the 15th run, to both members with one shared delay, toward the event's
    // position and direction.
    Run();
    const std::vector<SeenOrder> cover = OrdersOf(SQUADORDER_TAKECOVER);
    ASSERT_EQ(cover.size(), 2u);
    EXPECT_EQ(cover[0].tOrder.nDelay, cover[1].tOrder.nDelay);
    EXPECT_EQ(cover[1].tOrder.vPosition.x, 5 * M);
    EXPECT_EQ(cover[1].tOrder.vDirection.y, -1.0f);
    Run(31);
    EXPECT_TRUE(OrdersOf(SQUADORDER_LOOKAROUND).empty());
    // The look-around comes 32 runs after the cover, with no delay and a crouch flag of 0 or 1.
    Run();
    const std::vector<SeenOrder> around = OrdersOf(SQUADORDER_LOOKAROUND);
    ASSERT_EQ(around.size(), 2u);
    for (const SeenOrder& o : around) {
        EXPECT_EQ(o.tOrder.nDelay, 0);
        EXPECT_TRUE(o.tOrder.isCrouch == 0 || o.tOrder.isCrouch == 1);
    }
    Run(28);
    EXPECT_EQ(Raised(AIEVENT_DANGERSTATETIMEOUT), 0);
    // The timeout is raised 29 runs after the look-around, carrying the entry direction.
    Run();
    ASSERT_EQ(Raised(AIEVENT_DANGERSTATETIMEOUT), 1);
    EXPECT_EQ(S()->atEvent[S()->nEvents - 1].vDirection.y, -1.0f);
    // The run after the timeout ends the state.
    Run();
    EXPECT_EQ(S()->nActions, 0);

    // Not yet back in Idle: the next danger times out on its first run.
    orders_.clear();
    // The danger flag is still set because Idle has not been entered, so this entry orders no
    // cover and times out on its first run.
    Enter(AISquadState_Danger, t);
    Run();
    EXPECT_EQ(Raised(AIEVENT_DANGERSTATETIMEOUT), 2);
    EXPECT_TRUE(OrdersOf(SQUADORDER_TAKECOVER).empty());
    Run();
    EXPECT_EQ(S()->nActions, 0);
    // Entering Idle is what clears the danger flag.
    Enter(AISquadState_Idle);
    EXPECT_EQ(S()->nFlags & AISQUAD_FLAG_DANGER, 0);
}

TEST_F(StatesTest, LookingAroundInDangerNeverCrouchesAMemberTakingCoverThatReaches1_2m) {
    // a[0] takes cover at node 1 through an order the test sends itself; when that cover reaches
    // 1.2 m, the look-around never crouches a[0].
    const std::vector<QTask*> a = Members(2);
    StandOn(a[0], 0);
    AIGraphCoverItem cover{};
    cover.nNodeID = 1;
    List_AddTail(&graph_->tCoverList, &cover.tNode);
    // Just over one tick of danger, so each entry looks around on its first run.
    S()->fDangerTime = 1.0f / 30.0f + 0.001f;  // one tick: each entry looks around at once
    const struct {
        int32_t nMask;
        bool isHigh;
    } cases[] = {{1, false}, {1 | 4, true}};
    for (const auto& c : cases) {
        for (int32_t& mask : cover.anDirectionMasks) mask = c.nMask;
        int32_t crouched[2] = {0, 0};
        for (int32_t n = 0; n < 24; ++n) {
            // With the flag already set, the Danger entry orders no cover itself, so the test's
            // hand-sent order is the only one.
            S()->nFlags |= AISQUAD_FLAG_DANGER;
            Enter(AISquadState_Danger);
            // Each round starts with the cover's flags cleared.
            cover.nFlags = 0;
            HumanAI_ClearActionStack(a[0]);
            AISquadOrder order{};
            order.eKind = SQUADORDER_TAKECOVER;
            order.vPosition = Real64x3{20 * M, 4 * M, 0};
            HumanAIContent_ReceiveSquadOrder(a[0], &order);
            ASSERT_EQ(HumanAI_IsTakingHighCover(a[0]), c.isHigh ? 1 : 0) << c.nMask;
            orders_.clear();
            Run();
            for (const SeenOrder& o : OrdersOf(SQUADORDER_LOOKAROUND))
                crouched[o.ptAgent == a[0] ? 0 : 1] += o.tOrder.isCrouch;
        }
        EXPECT_EQ(crouched[0] == 0, c.isHigh) << c.nMask;
        // Crouching is drawn at random for the other member, so over 24 entries it crouches at
        // least once.
        EXPECT_GT(crouched[1], 0) << "the other member crouches at random";
    }
    // The cover item lives on the stack, so it leaves the graph's list before the test returns.
    Node_Remove(&cover.tNode);
}

// ---- Searching in a direction ----

TEST_F(StatesTest, MoveSearchGoesToTheEventsNodeThen30mOnAndReportsTheSearchOverThere) {
    // The leader goes first to the node nearest the event, then to the node nearest 30 m on in the
    // event's direction, and on arrival there raises a search-over event.
    const std::vector<QTask*> a = Members(2);
    StandOn(a[0], 0);
    AISquadTransition t{};
    // 4 m plus 300 units is nearest node 1, at 4 m.
    t.vPosition = Real64x3{4 * M + 300, 0, 0};
    t.vDirection = Real32x3{2, 0, 0};
    Enter(AISquadState_MoveSearchInDirection, t);
    ASSERT_EQ(AISquad_GetState(squad_), AISquadState_MoveSearchInDirection);
    std::vector<SeenOrder> moves = OrdersOf(SQUADORDER_MOVETONODE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].tOrder.nNodeID, 1);
    EXPECT_EQ(moves[0].tOrder.nDelay, 0);
    StandOn(a[0], 1);
    Run();
    // Standing on node 1 is not enough: the body is still at the origin, 4 m from the node.
    EXPECT_EQ(OrdersOf(SQUADORDER_MOVETONODE).size(), 1u) << "the body is still 4 m away";
    Place(HumanAI_GetBody(a[0]), NodeAt(1));
    Run();
    moves = OrdersOf(SQUADORDER_MOVETONODE);
    ASSERT_EQ(moves.size(), 2u);
    // Node 3 is chosen as the node nearest a point 30 m on from node 1.
    EXPECT_EQ(moves[1].tOrder.nNodeID, 3) << "the node nearest 30 m on";
    Run();
    EXPECT_EQ(Raised(AIEVENT_SEARCHOVER), 0);
    StandOn(a[0], 3);
    Run();
    ASSERT_EQ(Raised(AIEVENT_SEARCHOVER), 1);
    const AISquadEvent& over = S()->atEvent[S()->nEvents - 1];
    // The event is placed at the first node and keeps the direction as given, (2, 0, 0), without
    // scaling it.
    EXPECT_EQ(over.vPosition.x, 4 * M) << "at the first node";
    EXPECT_EQ(over.vDirection.x, 2.0f);
}

TEST_F(StatesTest, LookSearchLooksFirstThenWalks30mOnAndEndsThere) {
    // The leader first looks at the position; after 90 runs it walks to the node nearest 30 m on
    // and the state ends when it arrives.
    const std::vector<QTask*> a = Members(2);
    StandOn(a[0], 0);
    AISquadTransition t{};
    t.vPosition = Real64x3{0, 10 * M, 0};
    t.vDirection = Real32x3{1, 0, 0};
    Enter(AISquadState_LookSearchInDirection, t);
    const std::vector<SeenOrder> looks = OrdersOf(SQUADORDER_LOOKATPOSITION);
    ASSERT_EQ(looks.size(), 1u);
    EXPECT_EQ(looks[0].ptAgent, a[0]);
    EXPECT_EQ(looks[0].tOrder.vPosition.y, 10 * M);
    Run(90);
    // For the first 90 runs it only looks.
    EXPECT_TRUE(OrdersOf(SQUADORDER_MOVETONODE).empty());
    Run();
    std::vector<SeenOrder> moves = OrdersOf(SQUADORDER_MOVETONODE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].tOrder.nNodeID, 3);
    // The walk to node 3 is not a run.
    EXPECT_EQ(moves[0].tOrder.isRun, 0);
    Run();
    // The leader's destination is not node 3, so the next run orders it there again.
    EXPECT_EQ(OrdersOf(SQUADORDER_MOVETONODE).size(), 2u) << "not heading there: ordered again";
    A(a[0])->nDestinationNode = 3;
    Run();
    // With its destination set to node 3, the leader is not reordered and the state stays.
    EXPECT_EQ(S()->nActions, 1);
    StandOn(a[0], 3);
    Run();
    EXPECT_EQ(S()->nActions, 0);
}

// Either search in a direction ends during its entry if the squad has no leader or the transition
// has no direction, and sends no order.
TEST_F(StatesTest, SearchingInADirectionWithoutADirectionOrALeaderEndsAtOnce) {
    for (const int32_t state : {AISquadState_MoveSearchInDirection, AISquadState_LookSearchInDirection}) {
        // First case: no leader, though a direction is given.
        SetSquadLeader(nullptr);
        AISquadTransition t{};
        t.vDirection = Real32x3{1, 0, 0};
        Enter(state, t);
        EXPECT_EQ(S()->nActions, 0) << state;
    }
    const std::vector<QTask*> a = Members(1);
    for (const int32_t state : {AISquadState_MoveSearchInDirection, AISquadState_LookSearchInDirection}) {
        // Second case: a leader, but an empty transition with no direction.
        Enter(state);
        EXPECT_EQ(S()->nActions, 0) << state;
    }
    EXPECT_TRUE(orders_.empty());
}

}  // namespace
