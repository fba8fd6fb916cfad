// The request channels and state tests the action behaviours steer the body
// through, and the actions the scripts queue: wait, idle, patrol, activate
// and the grenade panic.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/humanai_fixture.h"
#include "ai/humansoldier.h"
#include "ai/patrolpath.h"
#include "ai/patrolpathcommand.h"
#include "levelobjects/levelflow.h"
#include "objects/switch.h"
#include "world/qobj.h"

namespace {

using vaq2test::AgentFixture;

class HumanAIBehavioursTest : public AgentFixture {};

// For AI types 0, 5, 9 and -1, request r always writes its value to channel `expected[r]`, so
// every type here shares the same row.
TEST_F(HumanAIBehavioursTest, RequestsMapToSoldierChannelsAndOthersAreIgnored) {
    QTask* agent = NewAgent(kAgentID);
    const int32_t expected[] = {23, 24, 25, 26, 27, 30, 31, 32, 33, 34, 35};
    for (int32_t type : {0, 5, 9, -1}) {  // a type out of range uses the first row
        A(agent)->eAIType = type;
        for (int32_t r = 0; r < HUMANAI_NUM_REQUESTS; ++r) {
            std::fill(std::begin(A(agent)->avChannel), std::end(A(agent)->avChannel), 0.0f);
            HumanAIContent_SetChannel(agent, r, 2.5f);
            EXPECT_EQ(A(agent)->avChannel[expected[r]], 2.5f) << "type " << type << " request " << r;
        }
    }
    std::fill(std::begin(A(agent)->avChannel), std::end(A(agent)->avChannel), 0.0f);
    // Requests outside 0..`HUMANAI_NUM_REQUESTS`-1, both negative and very large, write no
    // channel. The null agent call only has to return.
    for (int32_t r : {-1, 11, 1 << 30}) HumanAIContent_SetChannel(agent, r, 1.0f);
    for (float v : A(agent)->avChannel) EXPECT_EQ(v, 0.0f);
    HumanAIContent_SetChannel(nullptr, 0, 1.0f);
}

TEST_F(HumanAIBehavioursTest, StateTestsCompareTheBodysState) {
    QTask* agent = NewAgent(kAgentID);
    QTask* body = HumanAI_GetBody(agent);
    // Each state test j answers 1 for exactly the body state `states[j]` and 0 for the others. The
    // test indexes -1 and 7 always answer 0.
    const int32_t states[] = {0, 1, 27, 36, 84, 85, 100};
    for (int32_t i = 0; i < HUMANAI_NUM_STATE_TESTS; ++i) {
        Human_Get(body)->tState.nStateState = states[i];
        for (int32_t j = 0; j < HUMANAI_NUM_STATE_TESTS; ++j) EXPECT_EQ(HumanAIContent_IsState(agent, j), i == j ? 1 : 0);
        EXPECT_EQ(HumanAIContent_IsState(agent, -1), 0);
        EXPECT_EQ(HumanAIContent_IsState(agent, 7), 0);
    }
    EXPECT_EQ(HumanAIContent_IsState(nullptr, 0), 0);
}

// ---- The actions ----

const Real32x9 kFacingEast{0, 1, 0, -1, 0, 0, 0, 0, 1, 0};
// The default facing for `PlaceOnNode`; the idle test shows that an agent started facing this way
// treats it as its initial direction.
const Real32x9 kFacingNorth{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
// Scripts name these ids as the literals 130 and 132, so the values must stay in step with the
// script lines below.
constexpr int32_t kPathID = 130;
constexpr int32_t kSwitchID = 132;

// Each export is a script name, its function and its argument count. `SetUp` registers them all
// and `TearDown` removes them; a call with any other count queues nothing.
const ScriptExport kActions[] = {
    {"AIAction_Wait", AIAction_Wait, 2},          {"AIAction_Idle", AIAction_Idle, 1},
    {"AIAction_Patrol", AIAction_Patrol, 3},      {"AIAction_Activate", AIAction_Activate, 3},
    {"AIAction_RunPanicking", AIAction_RunPanicking, 2}, {"AIAction_Stunned", AIAction_Stunned, 2},
    {"AIAction_FallFlat", AIAction_FallFlat, 2},  {"AIAction_WalkToNode", AIAction_WalkToNode, 2},
    {"AIAction_RunToNode", AIAction_RunToNode, 2}, {"AIAction_Dead", AIAction_Dead, 1},
    {"AIAction_PlaySound", AIAction_PlaySound, 3}, {"AIAction_PlayAnimation", AIAction_PlayAnimation, 2},
    {"AIAction_MoveToEvent", AIAction_MoveToEvent, 2}, {"AIAction_KickGrenade", AIAction_KickGrenade, 1},
    {"AIAction_DelayedEventPassOn", AIAction_DelayedEventPassOn, 1},
};

class BehaviourActionTest : public AgentFixture {
protected:
    void SetUp() override {
        AgentFixture::SetUp();
        for (const ScriptExport& f : kActions) Script_RegisterFunction(f.zName, f.pf, 0, f.nArgs);
        ranks_.push_back(AIEVENT_GRENADESHOUT);
        // Links node n to n + 1 along the whole graph, so a route exists between any two nodes for
        // walking and patrol legs.
        for (int32_t id = 0; id + 1 < kNodes; ++id) Graph_CreateLink(&graph_->tGraph, id, id + 1, 0);
        // The fixture's `flow_` becomes the global level flow, so tests move time by changing
        // `flow_.nTick`. `TearDown` restores the saved pointer.
        savedFlow_ = LevelFlow_ptLevelFlow;
        LevelFlow_ptLevelFlow = &flow_;
        agent_ = Started(kAgentID);
        PlaceOnNode(0);
    }
    void TearDown() override {
        // Created tasks are deleted and their level ids cleared before the flow and the script
        // symbols are put back.
        for (QTask* t : tasks_) QTask_Delete(t);
        for (int32_t id : ids_) Level_ClearQTaskID(id);
        LevelFlow_ptLevelFlow = savedFlow_;
        for (const ScriptExport& f : kActions) Script_RemoveSymbol(f.zName);
        AgentFixture::TearDown();
    }

    // An agent past its creation run.
    QTask* Started(int32_t id, Real64x3 at = {}, int32_t team = 0) {
        // The fixture's own agent already has a script. Any other id gets one that calls
        // `Test_Run` before the agent is made and ticked once.
        if (id != kAgentID) WriteScript(id, "Test_Run();\n");
        QTask* agent = NewAgent(id, at, team);
        Tick(agent);
        return agent;
    }
    Real64x3 NodePos(int32_t id) {
        Real64x3 p{};
        Graph_GetNodePos(&p, Graph_GetNode(&graph_->tGraph, id));
        return p;
    }
    void PlaceOnNode(int32_t node, const Real32x9& facing = kFacingNorth) {
        PlaceAgent(agent_, NodePos(node), facing);
        HumanAI_SetCurrentNode(agent_, node);
    }

    // Runs the line as the agent's script for the event (none: an empty
    // queue), pushes what it queued and answers its value.
    int32_t Script(const std::string& line, HumanAIEvent* event = nullptr, QTask* agent = nullptr) {
        if (!agent) agent = agent_;
        List local, events;
        List_Init(&local);
        List_Init(&events);
        if (event) List_AddTail(&events, &event->tNode);
        // These globals make the parsed line act like an agent's handler: the current agent, an
        // event stack holding at most the given event, a local action list and handler priority 3.
        HumanAI_ptCurrentHumanAI = agent;
        HumanAI_ptCurrentEventStack = &events;
        HumanAI_ptLocalActionList = &local;
        HumanAI_nHandlerPriority = 3;
        const int32_t result = Script_ParseLineInt32(line.c_str());
        // The globals are cleared before pushing, so the queued list is pushed as an ordinary push
        // and not from inside a script run.
        HumanAI_ptCurrentHumanAI = nullptr;
        HumanAI_ptCurrentEventStack = nullptr;
        HumanAI_ptLocalActionList = nullptr;
        // The event lives on the caller's stack, so its node is unlinked before the local event
        // list goes away.
        if (event) Node_Remove(&event->tNode);
        HumanAI_PushActionStackList(agent, &local);
        return result;
    }
    bool Busy() { return HumanAI_GetTopActionStackItem(agent_) != nullptr; }
    // Runs the top action up to `limit` times; the number of runs until the
    // stack is empty, or limit + 1 while an action stays.
    int32_t RunsUntilDone(int32_t limit) {
        for (int32_t n = 0; n < limit; ++n) {
            if (!Busy()) return n;
            HumanAI_RunActionStack(agent_);
        }
        // Example: `Wait(1.0)` needs 31 runs, so with limit 100 the loop returns 31. If the stack
        // only empties on the very last allowed run, the answer is `limit`.
        return Busy() ? limit + 1 : limit;
    }
    float Channel(int32_t i) { return A(agent_)->avChannel[i]; }
    void ClearChannels() { std::fill(std::begin(A(agent_)->avChannel), std::end(A(agent_)->avChannel), 0.0f); }

    // A patrol path of the commands (kind, parameter), level id kPathID.
    void Path(const std::vector<std::pair<int32_t, int32_t>>& commands) {
        // The walker task is kept for deletion and its id for `Level_ClearQTaskID` in `TearDown`.
        tasks_.push_back(NewPatrolPath(kPathID, commands));
        ids_.push_back(kPathID);
    }
    int32_t CurrentCommandParameter() {
        // The top walker sits at stack position minus one, so this needs at least one pushed
        // patrol path.
        const PatrolPathWalker& w = A(agent_)->atPatrolPath[A(agent_)->nPatrolPathStackPos - 1];
        return PatrolPathCommand_GetParameter(PatrolPath_GetCurrentCommand(&w));
    }
    // A switch of level id kSwitchID beside node 0.
    QTask* NewSwitch() {
        QTask* s = QTask_NewFn(nullptr, Switch_GetQTaskType(), nullptr);
        Track(s, kSwitchID);
        // Both the switch's own position and its object position are set, and `Track` registers
        // the id so that `AIAction_Activate(132, …)` finds the switch.
        Switch_Get(s)->vPosition = QObj_Get(s)->vPosition = Real64x3{0, 2 * M, 0};
        return s;
    }
    void Track(QTask* task, int32_t id) {
        tasks_.push_back(task);
        ids_.push_back(id);
        Level_DefineQTaskID(id, task);
    }
    // A queued event of the kind at the position, with the words' reals.
    static HumanAIEvent Event(int32_t type, Real64x3 at, Real32x3 words = {}) {
        HumanAIEvent e{};
        e.eType = type;
        // Team -1 and the given position. The three reals are copied into the start of `anData`;
        // the thrown-grenade test uses them as the flight direction.
        e.iTeam = -1;
        e.vPosition = at;
        std::memcpy(e.anData, &words, sizeof words);
        return e;
    }

    QTask* agent_ = nullptr;
    LevelFlow flow_{};
    LevelFlow* savedFlow_ = nullptr;
    std::vector<QTask*> tasks_;
    std::vector<int32_t> ids_;
};

TEST_F(BehaviourActionTest, AWaitLastsItsTicksAndOneRunMore) {
    const struct {
        const char* zSeconds;
        int32_t nRuns;
    } cases[] = {{"0.0", 1}, {"1.0", 31}, {"0.5", 16}, {"-2.0", 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(Script(std::string("AIAction_Wait(") + c.zSeconds + ", AIACTIONFLAG_NONE)"), 1);
        EXPECT_EQ(RunsUntilDone(100), c.nRuns) << c.zSeconds;
    }
    EXPECT_EQ(Script("AIAction_Wait(AIACTIONFLAG_NONE)"), 1) << "a wrong count queues nothing";
    EXPECT_FALSE(Busy());
}

TEST_F(BehaviourActionTest, WrongArgumentCountsAndCallsWithoutAnAgentQueueNothing) {
    // Every call has an argument count other than its registered one: one short for most, one
    // extra for Idle, KickGrenade and DelayedEventPassOn. Each returns 1 and queues nothing.
    const char* calls[] = {"AIAction_Wait(1.0)", "AIAction_Idle(0, 0)", "AIAction_Patrol(130, 0)",
                           "AIAction_Activate(132, 0)", "AIAction_RunPanicking(1.0)", "AIAction_Stunned(1.0)",
                           "AIAction_FallFlat(1.0)", "AIAction_WalkToNode(1)", "AIAction_RunToNode(1)",
                           "AIAction_Dead()", "AIAction_PlaySound(\"x\", 0)", "AIAction_PlayAnimation(0)",
                           "AIAction_MoveToEvent(0)", "AIAction_KickGrenade(0, 0)", "AIAction_DelayedEventPassOn()"};
    HumanAIEvent e = Event(AIEVENT_GUNSHOT, {M, 0, 0});
    for (const char* call : calls) {
        EXPECT_EQ(Script(call, &e), 1) << call;
        EXPECT_FALSE(Busy()) << call;
    }
    // The remote console evaluates lines with no agent's script running.
    const int32_t free = List_Length(&A(agent_)->tFreeActionContexts);
    for (const char* call : {"AIAction_Wait(1.0, 0)", "AIAction_Dead(0)", "AIAction_RunToNode(1, 0)"})
        EXPECT_EQ(Script_ParseLineInt32(call), 1) << call;
    EXPECT_EQ(List_Length(&A(agent_)->tFreeActionContexts), free);
}

TEST_F(BehaviourActionTest, WalkingAndRunningEndAtTheNodeAndAMissingNodeEndsAtOnce) {
    for (const char* call : {"AIAction_WalkToNode(1, 0)", "AIAction_RunToNode(1, 0)"}) {
        PlaceOnNode(0);
        // The first run sets node 1 as the destination and keeps the action. Once the agent stands
        // on node 1, the next run ends it.
        EXPECT_EQ(Script(call), 2);
        HumanAI_RunActionStack(agent_);
        EXPECT_TRUE(Busy()) << call << " on the way";
        EXPECT_EQ(A(agent_)->nDestinationNode, 1);
        PlaceOnNode(1);
        HumanAI_RunActionStack(agent_);
        EXPECT_FALSE(Busy()) << call << " there";
    }
    // Node 77 is not in the graph, so the run-to action ends without staying on the stack.
    EXPECT_EQ(Script("AIAction_RunToNode(77, 0)"), 2);
    EXPECT_FALSE(Busy());
}

TEST_F(BehaviourActionTest, MovingToAnEventHeadsForTheNodeClosestToIt) {
    // An event at (8.5 M, M) makes node 2 the destination as the nearest node. Without an event
    // the action ends at once.
    HumanAIEvent e = Event(AIEVENT_GUNSHOT, {8.5 * M, M, 0});
    EXPECT_EQ(Script("AIAction_MoveToEvent(1, 0)", &e), 2);
    HumanAI_RunActionStack(agent_);
    EXPECT_EQ(A(agent_)->nDestinationNode, 2);
    PlaceOnNode(2);
    HumanAI_RunActionStack(agent_);
    EXPECT_FALSE(Busy());
    EXPECT_EQ(Script("AIAction_MoveToEvent(1, 0)"), 2);
    EXPECT_FALSE(Busy()) << "no event";
}

TEST_F(BehaviourActionTest, KickingAGrenadeHoldsTheAgentUntilReplaced) {
    QTask* grenade = Body({M, M, 0}, 1);
    HumanAIEvent e = Event(AIEVENT_GRENADELAND, {M, M, 0});
    // With no grenade in `ptRelated` nothing is queued. With one, the action keeps the agent
    // beyond any run limit until the stack is cleared, which gives back every data block.
    EXPECT_EQ(Script("AIAction_KickGrenade(0)", &e), 1);
    EXPECT_FALSE(Busy()) << "no grenade named";
    e.ptRelated = QTask_NewQTaskRef(grenade);
    EXPECT_EQ(Script("AIAction_KickGrenade(0)", &e), 1);
    QTask_DeleteQTaskRef(e.ptRelated);
    EXPECT_EQ(RunsUntilDone(50), 51);
    HumanAI_ClearActionStack(agent_);
    EXPECT_EQ(List_Length(&A(agent_)->tFreeActionContexts), HUMANAI_MAX_ACTIONS);
}

TEST_F(BehaviourActionTest, StunnedAndFallingFlatRequestTheirPoseUntilTheTimeIsOver) {
    const struct {
        const char* zCall;
        int32_t nChannel;
    } cases[] = {{"AIAction_Stunned(1.0, 0)", 26}, {"AIAction_FallFlat(1.0, 0)", 25}};
    for (const auto& c : cases) {
        EXPECT_EQ(Script(c.zCall), 2);
        int32_t runs = 0;
        // The tick moves on each run, and the channels are cleared first so each check sees only
        // that run's request. Channel 26 is the stunned channel and 25 the fall-flat one.
        for (; Busy() && runs < 100; ++runs, ++flow_.nTick) {
            ClearChannels();
            HumanAI_RunActionStack(agent_);
            if (Busy()) {
                EXPECT_EQ(Channel(c.nChannel), 1.0f) << c.zCall << " run " << runs;
            }
        }
        EXPECT_EQ(runs, 32) << c.zCall << ": the end tick is 30 ticks on and passed one tick later";
    }
    // Standing in the stand action, the stunned soldier asks for nothing more.
    Script("AIAction_Stunned(1.0, 0)");
    // Once the body is in state 84 the stunned action makes no request on channel 26.
    Human_Get(HumanAI_GetBody(agent_))->tState.nStateState = 84;
    ClearChannels();
    HumanAI_RunActionStack(agent_);
    EXPECT_EQ(Channel(26), 0.0f);
}

TEST_F(BehaviourActionTest, NobodyFallsFlatOnStairsOrBeforeANearShooter) {
    // A gunshot whose source stands 20 M away stops the fall; one 40 M away allows it. A stair
    // node under the agent also stops the fall, even with no event.
    QTask* shooter = Body({20 * M, 0, 0}, 1);
    HumanAIEvent e = Event(AIEVENT_GUNSHOT, {20 * M, 0, 0});
    e.ptSource = QTask_NewQTaskRef(shooter);
    EXPECT_EQ(Script("AIAction_FallFlat(1.0, 0)", &e), 2);
    EXPECT_FALSE(Busy()) << "a shooter 20 m away";
    Place(shooter, {40 * M, 0, 0});
    EXPECT_EQ(Script("AIAction_FallFlat(1.0, 0)", &e), 2);
    EXPECT_TRUE(Busy()) << "a shooter 40 m away";
    HumanAI_ClearActionStack(agent_);
    QTask_DeleteQTaskRef(e.ptSource);
    // OR-ing in the stair criteria keeps the node's other criteria.
    Graph_GetNode(&graph_->tGraph, 0)->nCriteria |= AIGraph_GetStairNodeCriteria();
    EXPECT_EQ(Script("AIAction_FallFlat(1.0, 0)"), 2);
    EXPECT_FALSE(Busy()) << "on a stair node";
}

TEST_F(BehaviourActionTest, AnAnimationIsRequestedStandingAndEndsOnceTheStandActionIsOver) {
    int32_t& state = Human_Get(HumanAI_GetBody(agent_))->tState.nStateState;
    // The animation sets the stand-action repeat to 1. The rows then show the request on channel
    // 26 only in state 0 before state 84 is seen; after 84 is followed by 0, the action ends.
    EXPECT_EQ(Script("AIAction_PlayAnimation(1, 0)"), 2);
    EXPECT_EQ(HumanSoldier_GetStandActionRepeat(HumanAI_GetBody(agent_)), 1);
    const struct {
        int32_t nState;
        float fRequest;
        bool isBusy;
    } runs[] = {{27, 0.0f, true}, {0, 1.0f, true}, {84, 0.0f, true}, {84, 0.0f, true}, {0, 0.0f, false}};
    for (const auto& r : runs) {
        state = r.nState;
        ClearChannels();
        HumanAI_RunActionStack(agent_);
        EXPECT_EQ(Channel(26), r.fRequest) << "state " << r.nState;
        EXPECT_EQ(Busy(), r.isBusy) << "state " << r.nState;
    }
}

TEST_F(BehaviourActionTest, APassOnWaitsBetween9And45Ticks) {
    // With a factor of 1, an event at 0 m takes 10 runs (9 ticks plus one) and one at 1000 m takes
    // 46 (45 plus one), the test's lower and upper limits.
    A(agent_)->tSettings.fDetectionTimeDistanceFactor = 1.0f;
    for (const auto& [metres, runs] : {std::pair{0.0, 10}, std::pair{1000.0, 46}}) {
        HumanAIEvent e = Event(AIEVENT_GUNSHOT, {0, metres * M, 0});
        EXPECT_EQ(Script("AIAction_DelayedEventPassOn(0)", &e), 0);
        EXPECT_TRUE(HumanAI_IsRunningDelayedPassOn(agent_));
        EXPECT_EQ(RunsUntilDone(100), runs) << metres << " m";
    }
    EXPECT_EQ(Script("AIAction_DelayedEventPassOn(0)"), 0);
    EXPECT_FALSE(Busy()) << "no event";
}

TEST_F(BehaviourActionTest, IdleCountsDownOnlyAtHomeFacingTheInitialDirection) {

    // Away from node 0, or at node 0 but facing east, idle never ends within 600 runs. Back at
    // node 0 facing north, it ends after 300 to 570 runs.
    Script("AIAction_Idle(AIACTIONFLAG_NONE)");
    ASSERT_TRUE(HumanAI_IsIdle(agent_) && Busy());
    PlaceOnNode(1);
    EXPECT_EQ(RunsUntilDone(600), 601) << "away from home it walks back";
    PlaceOnNode(0, kFacingEast);
    EXPECT_EQ(RunsUntilDone(600), 601) << "at home it turns first";
    PlaceOnNode(0);
    const int32_t runs = RunsUntilDone(600);
    EXPECT_GE(runs, 300);
    EXPECT_LE(runs, 570);
}

TEST_F(BehaviourActionTest, APatrolKeepsMovingBetweenLegsAndStopsBeforeAnEnd) {
    Path({{PATROLPATHCOMMAND_WALKTO, 1},
          {PATROLPATHCOMMAND_RUNTO, 2},
          {PATROLPATHCOMMAND_WALKTO, 3},
          {PATROLPATHCOMMAND_END, 0}});
    // Node 0 has no command of its own, so the first run heads for node 1.
    EXPECT_EQ(Script("AIAction_Patrol(130, 0, AIACTIONFLAG_NONE)"), 3);
    ASSERT_TRUE(HumanAI_IsPatrolling(agent_));
    HumanAI_RunActionStack(agent_);
    EXPECT_EQ(CurrentCommandParameter(), 1) << "on the way";
    const struct {
        int32_t nNode;
        float fForward;  // channel 4 once the leg ends
    } legs[] = {{1, 1.0f}, {2, 1.0f}, {3, 0.0f}};
    // Channel 4 stays 1 when reaching nodes 1 and 2, because another leg follows. It is 0 at node
    // 3, where END comes next.
    for (const auto& leg : legs) {
        PlaceOnNode(leg.nNode);
        HumanAI_RunActionStack(agent_);
        EXPECT_EQ(Channel(4), leg.fForward) << "leg to node " << leg.nNode;
    }
    // The END keeps the action on the stack and the walker pushed. Clearing the stack pops the
    // walker.
    EXPECT_EQ(RunsUntilDone(50), 51) << "the END holds the agent";
    EXPECT_EQ(A(agent_)->nPatrolPathStackPos, 1);
    HumanAI_ClearActionStack(agent_);
    EXPECT_EQ(A(agent_)->nPatrolPathStackPos, 0) << "leaving pops the walker";
}

TEST_F(BehaviourActionTest, AResumedPatrolRestartsAtItsCommand) {
    Path({{PATROLPATHCOMMAND_WALKTO, 1}, {PATROLPATHCOMMAND_WALKTO, 2}, {PATROLPATHCOMMAND_WALKTO, 3}});
    HumanAI_PushPatrolPathStack(agent_, kPathID, 0);
    // Two steps forward leave the walker on the command with parameter 3.
    PatrolPath_StepPatrolPathForward(&A(agent_)->atPatrolPath[0]);
    PatrolPath_StepPatrolPathForward(&A(agent_)->atPatrolPath[0]);
    ASSERT_EQ(CurrentCommandParameter(), 3);
    // A patrol on a path already on the walker stack reuses the walker: the position stays 1 and
    // the command stays 3.
    Script("AIAction_Patrol(130, 0, AIACTIONFLAG_NONE)");
    EXPECT_EQ(A(agent_)->nPatrolPathStackPos, 1);
    EXPECT_EQ(CurrentCommandParameter(), 3);

    // The patrol a load resumes is the same action.
    HumanAI_ClearActionStack(agent_);
    // Pushing with 1 starts the walker on the command with parameter 2. The path id is copied to
    // the start of the data block, where the patrol init reads it.
    HumanAI_PushPatrolPathStack(agent_, kPathID, 1);
    HumanAIActionStackItem* item = HumanAI_GetFreeActionStackItem(agent_);
    item->pfInit = HumanAI_PatrolActionInit;
    item->ptData = HumanAI_CreateActionContext(agent_);
    std::memcpy(item->ptData->abData, &kPathID, sizeof kPathID);
    HumanAI_AddAction(agent_, item);
    EXPECT_TRUE(HumanAI_IsPatrolling(agent_));
    EXPECT_EQ(CurrentCommandParameter(), 2);
}

TEST_F(BehaviourActionTest, APatrolLooksAtANodeUntilFacingItBeforeAPause) {
    Path({{PATROLPATHCOMMAND_LOOKATNODE, 3}, {PATROLPATHCOMMAND_DELAY, 100}, {PATROLPATHCOMMAND_END, 0}});
    Script("AIAction_Patrol(130, 0, AIACTIONFLAG_NONE)");
    // Five runs facing north leave the look-at command in place. Facing east, the next run moves
    // on to the delay of 100.
    for (int32_t i = 0; i < 5; ++i) HumanAI_RunActionStack(agent_);
    EXPECT_EQ(CurrentCommandParameter(), 3) << "still turning towards node 3 in the east";
    PlaceOnNode(0, kFacingEast);
    HumanAI_RunActionStack(agent_);
    EXPECT_EQ(CurrentCommandParameter(), 100);
}

TEST_F(BehaviourActionTest, AMissingPatrolPathEndsTheActionAtInit) {
    // Path 134 is not defined, so the patrol's init ends the action and pushes no walker.
    EXPECT_EQ(Script("AIAction_Patrol(134, 0, AIACTIONFLAG_NONE)"), 3);
    EXPECT_FALSE(Busy());
    EXPECT_EQ(A(agent_)->nPatrolPathStackPos, 0);
}

TEST_F(BehaviourActionTest, ASwitchPressedWithin30TicksEndsTheActivation) {
    QTask* s = NewSwitch();
    // The switch is pressed at tick 1000. With the clock 29 ticks later, the first run ends the
    // activation; at 30 ticks it goes on.
    for (const auto& [ago, isGoingAhead] : {std::pair{29, false}, std::pair{30, true}}) {
        flow_.nTick = 1000;
        Switch_Pressed(s, -1);
        flow_.nTick += ago;
        EXPECT_EQ(Script("AIAction_Activate(132, 0, AIACTIONFLAG_NONE)"), 3);
        ASSERT_TRUE(HumanAI_IsActivating(agent_));
        HumanAI_RunActionStack(agent_);
        EXPECT_EQ(HumanAI_IsActivating(agent_), isGoingAhead ? 1 : 0) << ago << " ticks ago";
        // Clearing the stack resets both the agent's activating flag and the switch's activation
        // status.
        HumanAI_ClearActionStack(agent_);
        EXPECT_EQ(A(agent_)->nFlags & HUMANAI_FLAG_ACTIVATING, 0);
        EXPECT_EQ(HumanAI_GetActivationStatus(s), 0);
    }
}

TEST_F(BehaviourActionTest, AnObjectAnotherAgentActivatesIsRefused) {
    QTask* s = NewSwitch();
    QTask* other = Started(131, {M, 0, 0});
    // The other agent claims the switch first. `agent_`'s activate call then returns 0 and queues
    // nothing, and so does id 133, which names no object.
    ASSERT_EQ(Script("AIAction_Activate(132, 1, AIACTIONFLAG_NONE)", nullptr, other), 3);
    EXPECT_EQ(HumanAI_GetActivatingAI(s), other);
    EXPECT_EQ(Script("AIAction_Activate(132, 0, AIACTIONFLAG_NONE)"), 0);
    EXPECT_FALSE(Busy());
    EXPECT_EQ(Script("AIAction_Activate(133, 0, AIACTIONFLAG_NONE)"), 0) << "no such object";
    EXPECT_FALSE(Busy());
}

TEST_F(BehaviourActionTest, AGrenadeFartherThan30MetresCausesNoPanic) {
    const Real64x3 eye = A(agent_)->vEyePosition2;
    for (const auto& [metres, isPanic] : {std::pair{29.0, true}, std::pair{31.0, false}}) {
        // Distances are measured from `vEyePosition2`: a grenade 29 m away starts the panic, one
        // 31 m away does not.
        HumanAIEvent e = Event(AIEVENT_GRENADELAND, {eye.x, eye.y + metres * M, eye.z});
        EXPECT_EQ(Script("AIAction_RunPanicking(5.0, AIACTIONFLAG_NONE)", &e), 0);
        EXPECT_EQ(Busy(), isPanic) << metres << " m";
        HumanAI_ClearActionStack(agent_);
    }
}

TEST_F(BehaviourActionTest, OnlyAGrenadeFlyingAtTheAgentPanicsItAndWarnsTeamMatesWithin10Metres) {
    // The shout reaches team-mates within 10 m of the grenade.
    const Real64x3 grenade{0, 8 * M, 0};
    // Seen from the grenade at (0, 8 M), "near" is 5 M away, "far" 15 M, and the enemy of team 1
    // is 4 M away.
    QTask* near = Started(131, {5 * M, 8 * M, 0});
    QTask* far = Started(133, {15 * M, 8 * M, 0});
    QTask* enemy = Started(134, {0, 12 * M, 0}, 1);
    const struct {
        const char* zName;
        Real32x3 vFlight;
        bool isPanic;
    } cases[] = {{"flying away", {0, 1, 0}, false}, {"flying at it", {0, -1, 0}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zName);
        HumanAIEvent e = Event(AIEVENT_GRENADETHROWN, grenade, c.vFlight);
        EXPECT_EQ(Script("AIAction_RunPanicking(5.0, AIACTIONFLAG_NONE)", &e), 0);
        EXPECT_EQ(Busy(), c.isPanic);
        // The shout reaches only the team-mate within 10 M. The far team-mate, the enemy and the
        // agent itself get none.
        EXPECT_EQ(List_Length(&A(near)->atEventQueue[AIEVENT_GRENADESHOUT]), c.isPanic ? 1 : 0);
        EXPECT_EQ(List_Length(&A(far)->atEventQueue[AIEVENT_GRENADESHOUT]), 0);
        EXPECT_EQ(List_Length(&A(enemy)->atEventQueue[AIEVENT_GRENADESHOUT]), 0);
        EXPECT_EQ(List_Length(&A(agent_)->atEventQueue[AIEVENT_GRENADESHOUT]), 0) << "not to itself";
    }
}

}  // namespace
