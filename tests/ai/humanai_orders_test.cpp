// Squad orders, the looking actions, the squad movement actions and the view
// cones of an agent in a squad of four.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "ai/humanai_fixture.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/mtpmodel.h"
#include "objects/switch.h"
#include "world/buildings/sectorobject.h"

namespace {

using vaq2test::AgentFixture;
using Tags = std::vector<std::string>;

// SetUp creates this node at (0, 8 m, 0) and links it to node 0; the look-at-node tests aim at it
// by this ID.
constexpr int32_t kNorthNode = 10;  // 8 m ahead of the agent
// Priorities that the tests expect on pushed actions, compared directly with each item's
// nPriority.
constexpr int32_t kRankEnemy = 11;
constexpr int32_t kRankSuspicion = 12;
constexpr int32_t kRankSquad = 7;
constexpr int32_t kRankIdle = 5;
// Its position is set in the first test, 2 m north of the agent, and the activate order finds it
// through nTaskID.
constexpr int32_t kSwitchID = 141;  // beside node 0: an object the activate order can use
constexpr int32_t kPathID = 142;  // a patrol over nodes 1 and 2 for the patrol order
// Indices into the agent's avChannel array that the tests reset to 0 before a run and read back
// afterwards.
constexpr int32_t kChannelCrouch = 24;
constexpr int32_t kChannelTurnOnSpot = 34;

// Script functions that SetUp registers so the Script helper's expressions can call them; each
// entry gives the name, the function and the argument count passed to Script_RegisterFunction.
const ScriptExport kActions[] = {
    {"AIAction_LookAtEvent", AIAction_LookAtEvent, -1},
    {"AIAction_LookInApproximateEventDirection", AIAction_LookInApproximateEventDirection, -1},
    {"AIAction_LookAround", AIAction_LookAround, -1},
    {"AIAction_LookAtNode", AIAction_LookAtNode, -1},
};

// Builds one scripted agent with three unscripted mates on a graph of linked nodes, plus an extra
// node to the north, and offers helpers to send orders, push tagged items, run the stack, add
// enemies and cover, and evaluate script lines inside an event.
class HumanAIOrdersTest : public AgentFixture {
protected:
    void SetUp() override {
        AgentFixture::SetUp();
        for (const auto& a : kActions) {
            Symbol* symbol = nullptr;
            // Names that are already defined are skipped, so registered_ holds only what this
            // fixture added, and TearDown removes only those.
            if (Symbol_Find(a.zName, &symbol)) continue;
            Script_RegisterFunction(a.zName, a.pf, 0, a.nArgs);
            registered_.push_back(a.zName);
        }
        // Links each node to the next, so routes from node 0 reach nodes 1 to 3 for the move and
        // cover tests.
        for (int32_t id = 0; id + 1 < kNodes; ++id) Graph_CreateLink(&graph_->tGraph, id, id + 1, 0);
        const Real64x3 north{0, 8 * M, 0};
        Graph_CreateNode(&graph_->tGraph, kNorthNode, &north, 0.0f, 1.0f, nullptr, "", 0.0f, 0);
        Graph_CreateLink(&graph_->tGraph, 0, kNorthNode, 0);
        // Appends these three event types to the fixture's ranks_, after any entries it already
        // holds.
        ranks_.insert(ranks_.end(), {AIEVENT_ENEMYDETECTION, AIEVENT_REACTTOSUSPICION, AIEVENT_DONELOOKING});
        agent_ = NewAgent(kAgentID);
        // The squad of four: three more soldiers without scripts.
        for (int32_t i = 1; i < 4; ++i) mates_.push_back(NewAgent(kOtherAgentID + i, {i * 4 * M, -8 * M, 0}));
        // One tick settles the new agent; clearing log_ afterwards means each test starts with no
        // logged exits.
        Tick(agent_);
        log_.clear();
    }
    void TearDown() override {
        // Cover items live in the fixture's array, so any that are still linked into the graph's
        // cover list are unlinked before the fixture goes away.
        for (AIGraphCoverItem& item : cover_)
            if (item.tNode.ptNext) Node_Remove(&item.tNode);
        for (const char* name : registered_) Script_RemoveSymbol(name);
        AgentFixture::TearDown();
    }

    // The order is value-initialised, so every field other than the kind and the delay is zero
    // unless a test sets it.
    static AISquadOrder Order(int32_t kind, int32_t delay = 0) {
        AISquadOrder o{};
        o.eKind = kind;
        o.nDelay = delay;
        return o;
    }
    // A null agent means the fixture's own agent, and the same holds for Top, StackSize and
    // BodyPos.
    void Receive(const AISquadOrder& order, QTask* agent = nullptr) {
        HumanAIContent_ReceiveSquadOrder(agent ? agent : agent_, &order);
    }
    HumanAIActionStackItem* Top(QTask* agent = nullptr) { return HumanAI_GetTopActionStackItem(agent ? agent : agent_); }
    int32_t StackSize(QTask* agent = nullptr) { return List_Length(&A(agent ? agent : agent_)->tActionStack); }
    // Pushes a fixture item tagged tag; the tests later see its exit in log_ as "exit <tag>".
    void Push(const char* tag, int32_t priority, int32_t flags = AIACTIONFLAG_NONE) {
        HumanAI_PushActionStackItem(agent_, Item(agent_, tag, priority, flags));
    }
    // Runs the agent's stack until its top is no longer the item or the
    // limit is reached; the number of runs.
    int32_t RunUntilGone(QTask* agent, HumanAIActionStackItem* item, int32_t limit) {
        // Counting starts at 1, so a return of n means the n-th run removed the item. A return of
        // limit + 1 means the item was still on top after all the runs; for example, a limit of 16
        // returns 17 while the item keeps running.
        for (int32_t n = 1; n <= limit; ++n) {
            HumanAI_RunActionStack(agent);
            if (Top(agent) != item) return n;
        }
        return limit + 1;
    }
    // A living soldier of the other team seen by the agent; pending: not yet identified.
    QTask* Enemy(Real64x3 at, bool isPending = false) {
        QTask* enemy = Body(at, 1);
        AIDetection* d = &A(agent_)->tDetection;
        // The enemy is added to the agent's other-team detection list, and slot 0 of its in-view
        // and visible flags is set, so the agent counts it as seen.
        AIDetectionListItem* item = AIDetection_NewListItem(d, &d->tOtherTeamList, enemy);
        item->aisInView[0] = item->aisVisible[0] = 1;
        item->isPending = isPending ? 1 : 0;
        return enemy;
    }
    // A cover item on the node, giving low cover all round.
    AIGraphCoverItem* Cover(int32_t node, bool isLocked) {
        // The array holds four items, so a fifth call throws from at(); tests that rebuild cover
        // reset coverCount_ first.
        AIGraphCoverItem& item = cover_.at(coverCount_++);
        item = AIGraphCoverItem{};
        item.nNodeID = node;
        item.nFlags = isLocked ? AIGRAPH_COVER_LOCKED : 0;
        // Every direction mask is set to 1.
        for (int32_t& mask : item.anDirectionMasks) mask = 1;
        // Appended to the graph's cover list, which is where the take-cover order looks for cover.
        List_AddTail(&graph_->tCoverList, &item.tNode);
        return &item;
    }
    // The agent's script run for an event of the kind (at the position)
    // evaluating the expression; its result.
    int32_t Script(const char* expression, int32_t type = AIEVENT_IDLE, const Real64x3* at = nullptr) {
        // Stays -1 if no event of the given type reaches the script hook.
        int32_t result = -1;
        onRun_ = [&](QTask*, HumanAIEvent* e) {
            if (e->eType == type) result = Script_ParseLineInt32(expression);
        };
        Send(agent_, Info(type, 0, at));
        HumanAI_RunScriptEvent(agent_, type, HumanAI_GetEventPriority(agent_, type));
        // Any events of this type still queued are removed, so the next Script call starts from an
        // empty queue for that type.
        HumanAI_RemoveEventsOfType(agent_, type);
        onRun_ = nullptr;
        return result;
    }
    // Returns a reference to the body's position, so reads made after a run see the current
    // position.
    const Real64x3& BodyPos(QTask* agent = nullptr) { return *Human_GetPos(HumanAI_GetBody(agent ? agent : agent_)); }

    QTask* agent_ = nullptr;
    // Owned by the fixture's agent list; the tests pick mates_[0] as the formation leader and as
    // the second look-around agent.
    std::vector<QTask*> mates_;
    std::vector<const char*> registered_;
    // Fixed storage whose addresses stay valid while linked into the graph's cover list;
    // coverCount_ says how many are in use.
    std::array<AIGraphCoverItem, 4> cover_{};
    int32_t coverCount_ = 0;
};

// ---- Orders ----

TEST_F(HumanAIOrdersTest, EachOrderPushesItsActionWithItsFlagsDelayAndRank) {
    // With a grenade the throw order gets as far as pushing its action; the next test shows that
    // without one it is dropped.
    A(agent_)->hasGrenade = 1;
    // A switch 2 m north of the agent under kSwitchID gives the activate order a target to find.
    QTask* target = QTask_NewFn(nullptr, Switch_GetQTaskType(), nullptr);
    Level_DefineQTaskID(kSwitchID, target);
    QObj_Get(target)->vPosition = Real64x3{0, 2 * M, 0};
    // A patrol walking to nodes 1 then 2, under kPathID for the patrol order.
    QTask* path = NewPatrolPath(kPathID, {{PATROLPATHCOMMAND_WALKTO, 1}, {PATROLPATHCOMMAND_WALKTO, 2}});
    // One row per order kind: the expected init callback, flags, delay and priority, whether the
    // pushable item below is removed, and whether the item carries data.
    const struct {
        int32_t kind;
        HumanAIActionFn init;
        int32_t flags, delay, priority;
        bool isCleared;  // the pushable action below is gone
        bool hasData;
        bool isEndedAtInit = false;  // the throw has no target: its init pops it again
    } cases[] = {
        {SQUADORDER_LOOKATPOSITION, HumanAIContent_LookAtPositionInitCB, 0, 4, kRankSuspicion, true, true},
        {SQUADORDER_LOOKATEVENT, HumanAIContent_LookAtEventInitCB, 0, 4, 9, true, true},
        {SQUADORDER_LOOKINAPPROXDIRECTION, HumanAIContent_LookInApproxDirectionInitCB, 0, 4, 9, true, true},
        {SQUADORDER_MOVETONODE, HumanAIContent_MoveToNodeSquadOrderInitCB, 0, 4, kRankSquad, false, true},
        {SQUADORDER_MOVEINFORMATION, HumanAIContent_MoveInFormationSquadOrderInitCB, 0, 4, kRankSquad, false, true},
        {SQUADORDER_INQUIRE, HumanAIContent_InquireSquadOrderInitCB, 0, 4, kRankSquad, false, true},
        {SQUADORDER_ACTIVATE, HumanAIContent_ActivateInitCB, AIACTIONFLAG_PUSHABLE, 0, kRankEnemy, false, true},
        {SQUADORDER_PATROL, HumanAIContent_PatrolInitCB, 0, 4, kRankSquad, false, true},
        {SQUADORDER_THROWGRENADE, HumanAIContent_CombatStandFireGrenadeInitCB, AIACTIONFLAG_PUSHABLE, 0, kRankEnemy,
         false, false, true},
        {SQUADORDER_TAKECOVER, HumanAIContent_TakeCoverInitCB, 0, 4, kRankSquad, false, true},
        {SQUADORDER_LOOKAROUND, HumanAIContent_LookAroundInitCB, 0, 4, kRankSquad, false, true},
    };
    // Each case starts from a stack holding one pushable item at priority 20, so a look that
    // clears it leaves a size of 1, while an action that stacks on top leaves 2.
    for (const auto& c : cases) {
        HumanAI_ClearActionStack(agent_);
        Push("below", 20, AIACTIONFLAG_PUSHABLE);
        // One order carries every field any kind reads, with a delay of 4 and a priority of 9. The
        // table shows how each kind uses them: two of the look kinds take priority 9, the
        // look-at-position order takes kRankSuspicion, and activate and throw ignore the delay and
        // are pushable at kRankEnemy.
        AISquadOrder order = Order(c.kind, 4);
        order.nPriority = 9;
        order.nDuration = 60;
        order.nCount = 4;
        order.vPosition = Real64x3{0, 8 * M, 0};
        order.ptLeader = mates_[0];
        order.nNodeID = 1;
        order.nTaskID = kSwitchID;
        order.nPathID = kPathID;
        Receive(order);
        HumanAIActionStackItem* top = Top();
        ASSERT_NE(top, nullptr) << c.kind;
        // The throw has no target, so only the pushable item at priority 20 remains.
        if (c.isEndedAtInit) {
            EXPECT_EQ(top->nPriority, 20) << c.kind;
            EXPECT_EQ(StackSize(), 1) << c.kind;
            continue;
        }
        EXPECT_EQ(top->pfInit, c.init) << c.kind;
        EXPECT_EQ(top->nFlags, c.flags) << c.kind;
        EXPECT_EQ(top->nDelay, c.delay) << c.kind;
        EXPECT_EQ(top->nPriority, c.priority) << c.kind;
        EXPECT_EQ(StackSize(), c.isCleared ? 1 : 2) << c.kind;
        EXPECT_EQ(top->ptData != nullptr, c.hasData) << c.kind;
    }
    HumanAI_ClearActionStack(agent_);
    // The IDs are cleared before their tasks are deleted.
    for (int32_t id : {kSwitchID, kPathID}) Level_ClearQTaskID(id);
    QTask_Delete(target);
    QTask_Delete(path);
}

TEST_F(HumanAIOrdersTest, OrdersOfNoKindAKnownNoActionOrAGrenadeTheSoldierLacksChangeNothing) {
    // Without a grenade the throw order joins the kinds that are ignored.
    A(agent_)->hasGrenade = 0;
    // Covers no kind, kinds the agent does not act on (fire on target, wait for leapfrog), the
    // throw without a grenade, and the unknown values 14, 99 and -1.
    for (const int32_t kind : {SQUADORDER_NONE, SQUADORDER_FIREONTARGET, SQUADORDER_WAITFORLEAPFROG,
                               SQUADORDER_THROWGRENADE, 14, 99, -1}) {
        Push("top", 20);
        log_.clear();
        Receive(Order(kind, 3));
        EXPECT_EQ(StackTags(agent_), Tags{"top"}) << kind;
        // An empty log shows the order made no item exit.
        EXPECT_TRUE(log_.empty()) << kind;
    }
}

TEST_F(HumanAIOrdersTest, ALookAtEventOrderYieldsOnlyToAMoreUrgentTop) {
    // The order carries priority 10. Per the table, a top at rank 5 keeps its place, while a top
    // at 10 or 12 is replaced.
    const struct {
        int32_t topRank;
        bool isReplaced;
    } cases[] = {{5, false}, {10, true}, {12, true}};
    for (const auto& c : cases) {
        HumanAI_ClearActionStack(agent_);
        Push("below", 30, AIACTIONFLAG_PUSHABLE);
        Push("top", c.topRank);
        log_.clear();
        AISquadOrder order = Order(SQUADORDER_LOOKATEVENT);
        order.nPriority = 10;
        Receive(order);
        if (c.isReplaced) {
            EXPECT_EQ(StackSize(), 1) << c.topRank;
            EXPECT_EQ(Top()->pfInit, HumanAIContent_LookAtEventInitCB) << c.topRank;
            // On replacement, both the top and the pushable item below exit, the top first,
            // leaving the look alone on the stack.
            EXPECT_EQ(log_, (Tags{"exit top", "exit below"})) << c.topRank;
        } else {
            EXPECT_EQ(StackTags(agent_), (Tags{"top", "below"})) << c.topRank;
            EXPECT_TRUE(log_.empty()) << c.topRank;
        }
    }
    HumanAI_ClearActionStack(agent_);
}

TEST_F(HumanAIOrdersTest, ANewLookTakesTheDelayOfTheLookItReplaces) {
    // The first look has delay 9 and priority 3. The second has delay 2 and priority 0, and
    // replacing the first look it keeps the delay 9.
    AISquadOrder first = Order(SQUADORDER_LOOKATEVENT, 9);
    first.nPriority = 3;
    Receive(first);
    AISquadOrder second = Order(SQUADORDER_LOOKATPOSITION, 2);
    Receive(second);
    ASSERT_EQ(StackSize(), 1);
    EXPECT_EQ(Top()->pfInit, HumanAIContent_LookAtPositionInitCB);
    EXPECT_EQ(Top()->nDelay, 9) << "the delay of the look it replaced";
    HumanAI_ClearActionStack(agent_);
    // With a non-look action on top instead, the look is pushed with its own delay of 2.
    Push("other", 20);
    Receive(second);
    EXPECT_EQ(Top()->nDelay, 2) << "the order's own delay after another action";
    EXPECT_EQ(HumanAI_IsLookingAtSomething(agent_), 1);
    HumanAI_ClearActionStack(agent_);
}

TEST_F(HumanAIOrdersTest, ALookInAnApproximateDirectionIsNotRestartedWhileItRuns) {
    AISquadOrder order = Order(SQUADORDER_LOOKINAPPROXDIRECTION);
    order.nPriority = 9;
    order.nDuration = 90;
    order.nCount = 6;
    order.vPosition = Real64x3{0, 20 * M, 0};
    Receive(order);
    HumanAIActionStackItem* first = Top();
    HumanAI_RunActionStack(agent_);
    // Records the look point chosen on the first run, to check that the second receipt does not
    // choose a new one.
    const Real64x3 look = A(agent_)->vAimPosition;
    // Even a more urgent priority of 1 does not restart a look in an approximate direction that is
    // already running.
    order.nPriority = 1;
    Receive(order);
    EXPECT_EQ(Top(), first);
    EXPECT_EQ(StackSize(), 1);
    HumanAI_RunActionStack(agent_);
    // Only x is compared.
    EXPECT_EQ(A(agent_)->vAimPosition.x, look.x) << "the same look point";
    HumanAI_ClearActionStack(agent_);
}

// ---- Looking ----

TEST_F(HumanAIOrdersTest, TwoLookAroundsStartToOppositeSidesThreeDegreesAtATime) {
    QTask* other = mates_[0];
    // Only the agent's order asks for a crouch; the mate's order leaves isCrouch at 0.
    AISquadOrder crouched = Order(SQUADORDER_LOOKAROUND);
    crouched.isCrouch = 1;
    Receive(crouched);
    Receive(Order(SQUADORDER_LOOKAROUND), other);
    // Zeroing both aims lets the loop tell a fresh look point from a leftover one.
    A(agent_)->vAimPosition = A(other)->vAimPosition = Real64x3{};
    double firstAngle[2] = {0, 0};
    QTask* agents[2] = {agent_, other};
    for (int32_t k = 0; k < 2; ++k) {
        // Runs each agent up to 20 times, until its aim leaves straight ahead. The crouch channel
        // is reset before every run, so reading 1.0 afterwards shows that the crouched look sets
        // it again on each run.
        for (int32_t n = 0; n < 20 && firstAngle[k] == 0.0; ++n) {
            A(agents[k])->avChannel[kChannelCrouch] = 0.0f;
            HumanAI_RunActionStack(agents[k]);
            EXPECT_EQ(A(agents[k])->avChannel[kChannelCrouch], k == 0 ? 1.0f : 0.0f) << k;
            const Real64x3& aim = A(agents[k])->vAimPosition;
            const Real64x3& at = BodyPos(agents[k]);
            const bool isSet = aim.x != 0.0 || aim.y != 0.0 || aim.z != 0.0;  // not while pausing
            // The angle is measured from north toward +x, so the first step of 3 degrees shows as
            // about ±0.0524 rad.
            if (isSet && aim.x != at.x) firstAngle[k] = std::atan2(aim.x - at.x, aim.y - at.y);
        }
    }
    EXPECT_NEAR(std::fabs(firstAngle[0]), 3 * REAL64_PI_NEAREST / 180, 1e-5);
    // The two first angles have the same size and opposite signs.
    EXPECT_NEAR(firstAngle[0], -firstAngle[1], 1e-9) << "the second starts to the other side";
    HumanAI_ClearActionStack(agent_);
    HumanAI_ClearActionStack(other);
}

TEST_F(HumanAIOrdersTest, ALookAroundEndsOnItsFirstRunAfterThePauseWhenAnEnemyIsInView) {
    for (const bool isEnemy : {false, true}) {
        if (isEnemy) Enemy({0, 10 * M, 0});
        Receive(Order(SQUADORDER_LOOKAROUND));
        HumanAIActionStackItem* item = Top();
        // With a limit of 16, a look-around that is still running returns 17.
        const int32_t runs = RunUntilGone(agent_, item, 16);
        if (!isEnemy) {
            EXPECT_EQ(runs, 17) << "sweeping on";
            HumanAI_ClearActionStack(agent_);
            continue;
        }
        // With an enemy 10 m ahead, the item has gone by the 15th run and leaves an empty stack.
        EXPECT_LE(runs, 15) << "at most half a second of pause";
        EXPECT_EQ(StackSize(), 0);
        const Real64x3& aim = A(agent_)->vAimPosition;
        EXPECT_NEAR(aim.x - BodyPos().x, 0.0, 1e-9) << "still looking straight ahead";
        EXPECT_NEAR(aim.y - BodyPos().y, 10 * M, 1e-6);
        // The aim is 10 m ahead at a height of M above the body.
        EXPECT_NEAR(aim.z - BodyPos().z, M, 1e-6);
    }
}

TEST_F(HumanAIOrdersTest, ALookInAnApproximateDirectionLooksFiveMetresOutWithinTheEventsSector) {
    // Each case gives the event's offset from the body, the number of sectors and the bounds of
    // the sector the look heading must fall in.
    const struct {
        Real64x3 offset;
        int32_t sectors;
        double from, to;  // degrees, counter-clockwise from north
    } cases[] = {{{0, 20 * M, 0}, 6, 0, 60},
                 {{-20 * M, 0, 2 * M}, 6, 60, 120},
                 {{10 * M, -10 * M, 0}, 4, 180, 270},
                 {{3 * M, 0, 0}, 1, 0, 360}};
    for (const auto& c : cases) {
        // Five receipts per case, and every resulting look point is checked.
        for (int32_t draw = 0; draw < 5; ++draw) {
            AISquadOrder order = Order(SQUADORDER_LOOKINAPPROXDIRECTION);
            order.nDuration = 90;
            order.nCount = c.sectors;
            order.vPosition = Real64x3{BodyPos().x + c.offset.x, BodyPos().y + c.offset.y, BodyPos().z + c.offset.z};
            Receive(order);
            HumanAI_RunActionStack(agent_);
            const Real64x3& aim = A(agent_)->vAimPosition;
            const double dx = aim.x - BodyPos().x, dy = aim.y - BodyPos().y;
            // The look point is 5 m from the body horizontally, and it keeps the event's height
            // offset.
            EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 5 * M, 0.01) << c.sectors;
            EXPECT_NEAR(aim.z - BodyPos().z, c.offset.z, 1e-6);
            // Negating dx gives headings counter-clockwise from north, matching the table's
            // bounds.
            double heading = std::atan2(-dx, dy) * 180 / REAL64_PI_NEAREST;
            if (heading < 0) heading += 360;
            EXPECT_GE(heading, c.from - 1e-4) << c.offset.x << " " << c.offset.y;
            EXPECT_LT(heading, c.to + 1e-4) << c.offset.x << " " << c.offset.y;
            HumanAI_ClearActionStack(agent_);
        }
    }
}

TEST_F(HumanAIOrdersTest, ALookInAnApproximateDirectionTurnsAlertAfterASecondAndTellsTheAgentWhenDone) {
    AISquadOrder order = Order(SQUADORDER_LOOKINAPPROXDIRECTION);
    // With one sector the look point lies due north, 5 m out.
    order.nDuration = 40;  // 32 to 40 ticks of looking
    order.nCount = 1;
    order.vPosition = Real64x3{0, 20 * M, 0};
    Receive(order);
    HumanAIActionStackItem* item = Top();
    // The body does not turn here: point its eye at the look point.
    HumanAI_RunActionStack(agent_);
    const Real64x3 look = A(agent_)->vAimPosition;
    // Uses the same counter-clockwise heading as the test above; the eye matrix built from it is
    // set as mEyeOrientation2 so the eye faces the look point.
    const double gamma = std::atan2(-(look.x - BodyPos().x), look.y - BodyPos().y);
    Real32x9 turn;
    Real32x9_CreateGamma(&turn, float(gamma));
    A(agent_)->mEyeOrientation2 = turn;
    const int32_t runs = RunUntilGone(agent_, item, 60);
    // The 32–40 ticks of looking allow the item to be gone at any run from 32 to 41.
    EXPECT_GE(runs, 32);
    EXPECT_LE(runs, 41);
    EXPECT_STREQ(A(agent_)->zStandAnim, "stand_alert");
    // Exactly one done-looking event is queued for the agent's own script.
    EXPECT_EQ(List_Length(&A(agent_)->atEventQueue[AIEVENT_DONELOOKING]), 1);
    EXPECT_EQ(A(agent_)->vAimPosition.y, 0.0) << "the squad's look clears the aim on exit";
}

TEST_F(HumanAIOrdersTest, ALookAtANodeLooksFiveSecondsUnlessAnIdentifiedTargetShowsUp) {
    const struct {
        // Runs of 151 mean the item was still on top after 150 runs, and it left on the next.
        int32_t target;  // 0 none, 1 being identified, 2 identified
        int32_t runs;
        double aimY;  // the node, or the target looked at instead
    } cases[] = {{0, 151, 8 * M}, {1, 151, 10 * M}, {2, 1, 8 * M}};
    for (const auto& c : cases) {
        if (c.target) Enemy({0, 10 * M, 0}, c.target == 1);
        // Run inside an alert event; the call returns 1 and queues a look-at-position item.
        EXPECT_EQ(Script("AIAction_LookAtNode(10, 0)", AIEVENT_ALERT), 1);
        HumanAIActionStackItem* item = Top();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->pfInit, HumanAIContent_LookAtPositionInitCB);
        EXPECT_EQ(RunUntilGone(agent_, item, 200), c.runs) << c.target;
        EXPECT_EQ(A(agent_)->vAimPosition.y, c.aimY) << c.target;
        HumanAI_ClearActionStack(agent_);
        // Clearing the target list keeps one case's enemy from affecting the next.
        HumanAI_ClearTargetList(agent_);
    }
}

TEST_F(HumanAIOrdersTest, AScriptsLookAtEventWaitsItsTimeThenReportsDoneLooking) {
    const Real64x3 at{0, 12 * M, 0};
    // Returns 2, and the item takes the alert event's priority and the pushable flag given as the
    // second argument.
    EXPECT_EQ(Script("AIAction_LookAtEvent(0.1, AIACTIONFLAG_PUSHABLE)", AIEVENT_ALERT, &at), 2);
    HumanAIActionStackItem* item = Top();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->pfInit, HumanAIContent_LookAtEventInitCB);
    EXPECT_EQ(item->nFlags, AIACTIONFLAG_PUSHABLE);
    EXPECT_EQ(item->nPriority, HumanAI_GetEventPriority(agent_, AIEVENT_ALERT));
    // A 0.1 s look spans three ticks, so the item leaves on the fourth run.
    EXPECT_EQ(RunUntilGone(agent_, item, 10), 4) << "three ticks of 0.1 s, then done";
    EXPECT_EQ(A(agent_)->vAimPosition.y, at.y) << "looking at the event";
    EXPECT_EQ(List_Length(&A(agent_)->atEventQueue[AIEVENT_DONELOOKING]), 1);
}

// The table shows, for these expressions, that a call missing an argument, a look-around given
// three arguments, or a node ID absent from the graph (77) returns 1 and queues nothing.
TEST_F(HumanAIOrdersTest, ScriptLookActionsCheckTheirArgumentsAndQueueTheirAction) {
    const struct {
        const char* expression;
        int32_t result;
        HumanAIActionFn init;  // null: nothing queued
    } cases[] = {
        {"AIAction_LookAtEvent(2.0, 0)", 2, HumanAIContent_LookAtEventInitCB},
        {"AIAction_LookAtEvent(2.0)", 1, nullptr},
        {"AIAction_LookInApproximateEventDirection(3.0, 6, 0)", 3, HumanAIContent_LookInApproxDirectionInitCB},
        {"AIAction_LookInApproximateEventDirection(3.0, 0, 0)", 3, HumanAIContent_LookInApproxDirectionInitCB},
        {"AIAction_LookInApproximateEventDirection(3.0, 6)", 1, nullptr},
        {"AIAction_LookAround(AILOOKAROUND_PATTERN_360_FAST, 0)", 1, HumanAIContent_LookAroundInitCB},
        {"AIAction_LookAround(0, 0, 0)", 1, nullptr},
        {"AIAction_LookAtNode(10, 0)", 1, HumanAIContent_LookAtPositionInitCB},
        {"AIAction_LookAtNode(77, 0)", 1, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Script(c.expression), c.result) << c.expression;
        HumanAIActionStackItem* top = Top();
        EXPECT_EQ(top ? top->pfInit : nullptr, c.init) << c.expression;
        if (top) {
            // Script defaults to the idle event, so each queued item gets the idle rank.
            EXPECT_EQ(top->nPriority, kRankIdle) << c.expression;
        }
        HumanAI_ClearActionStack(agent_);
    }
}

// ---- Squad movement ----

TEST_F(HumanAIOrdersTest, MovingInFormationEndsWithoutALiveLeaderOrAtTheLeadersNodeElseHeadsForItsPoint) {
    const struct {
        // Each case gives the formation offset, the leader's state and whether the agent should
        // still be moving after one run.
        Real32x3 offset;  // in the leader's frame
        int32_t leader;  // 0 alive, 1 dead, 2 deleted
        bool isMoving;
    } cases[] = {
        {{8 * float(M), 8 * float(M), 0}, 0, true},
        {{0, 0, 0}, 0, false},  // the leader's own node
        {{8 * float(M), 8 * float(M), 0}, 1, false},
        {{8 * float(M), 8 * float(M), 0}, 2, false},
    };
    for (const auto& c : cases) {
        // A fresh leader per case, standing at (4 m, -8 m); its ID is cleared at the end of the
        // loop so the next case can reuse it.
        QTask* leader = NewAgent(kOtherAgentID + 10, {4 * M, -8 * M, 0});
        Human_Get(HumanAI_GetBody(leader))->isDead = c.leader == 1 ? 1 : 0;
        AISquadOrder order = Order(SQUADORDER_MOVEINFORMATION);
        order.ptLeader = leader;
        order.vOffset = c.offset;
        Receive(order);
        // The formation flag is set on receipt, even for a dead leader.
        EXPECT_EQ(HumanAI_IsMovingInFormation(agent_), 1);
        // The deleted-leader case removes the leader's body after the order is received and before
        // the first run.
        if (c.leader == 2) QTask_Delete(HumanAI_GetBody(leader));
        HumanAIActionStackItem* item = Top();
        HumanAI_RunActionStack(agent_);
        EXPECT_EQ(Top() == item, c.isMoving) << c.leader << " " << c.offset.x;
        // When the move ends, nothing is left in the movement queue; while it continues, a route
        // is queued.
        EXPECT_EQ(HumanAI_IsEmptyMovementQueue(agent_), c.isMoving ? 0 : 1) << c.leader << " " << c.offset.x;
        HumanAI_ClearActionStack(agent_);
        HumanAI_ClearMovementQueue(agent_);
        // The body the deleted-leader case already removed is not deleted a second time.
        if (c.leader != 2) QTask_Delete(HumanAI_GetBody(leader));
        Level_ClearQTaskID(kOtherAgentID + 10);
    }
}

TEST_F(HumanAIOrdersTest, AMoveToNodeOrderWalksOrRunsThereAndEndsOnArrival) {
    constexpr int32_t kChannelGait = 23;
    for (const int32_t isRun : {0, 1}) {
        // Walk mode is set again before each case, so the running case starts from a walk too.
        HumanSoldier_SetWalkMode(HumanAI_GetBody(agent_), 1);
        AISquadOrder order = Order(SQUADORDER_MOVETONODE);
        order.nNodeID = 2;
        order.isRun = isRun;
        Receive(order);
        HumanAIActionStackItem* item = Top();
        // The gait channel is reset before the run, so its value afterwards shows what this run
        // set.
        A(agent_)->avChannel[kChannelGait] = 0.0f;
        HumanAI_RunActionStack(agent_);
        EXPECT_EQ(Top(), item) << isRun;
        EXPECT_EQ(HumanAI_IsEmptyMovementQueue(agent_), 0) << isRun;
        EXPECT_EQ(A(agent_)->avChannel[kChannelGait], isRun ? 1.0f : 0.0f) << "the gait switches only to run";
        // Nodes lie 4 m apart along x, so node 2 is at (8 m, 0, 0); placing the body there and
        // naming it the current node makes the next run end the order.
        Place(HumanAI_GetBody(agent_), {8 * M, 0, 0});
        HumanAI_SetCurrentNode(agent_, 2);
        HumanAI_RunActionStack(agent_);
        EXPECT_EQ(StackSize(), 0) << isRun;
        // Puts the agent back on node 0 for the next case.
        Place(HumanAI_GetBody(agent_), {});
        HumanAI_SetCurrentNode(agent_, 0);
    }
}

TEST_F(HumanAIOrdersTest, AnInquiryRunsToTheNodeNearTheSpotThenTurnsToItWithoutEnding) {
    const struct {
        Real64x3 at;
        bool isRunning;
    } cases[] = {{{12 * M, 0, 0}, true}, {{3 * M, 3 * M, 0}, false}};
    for (const auto& c : cases) {
        AISquadOrder order = Order(SQUADORDER_INQUIRE);
        order.vPosition = c.at;
        Receive(order);
        HumanAIActionStackItem* item = Top();
        // The turn-on-spot channel is reset so that reading 1.0 afterwards shows that the inquiry
        // set it.
        A(agent_)->avChannel[kChannelTurnOnSpot] = 0.0f;
        for (int32_t n = 0; n < 5; ++n) HumanAI_RunActionStack(agent_);
        EXPECT_EQ(Top(), item) << "an inquiry does not end by itself";
        EXPECT_EQ(HumanAI_IsEmptyMovementQueue(agent_), c.isRunning ? 0 : 1) << c.at.x;
        if (!c.isRunning) {
            EXPECT_EQ(A(agent_)->avChannel[kChannelTurnOnSpot], 1.0f);
        }
        HumanAI_ClearActionStack(agent_);
        HumanAI_ClearMovementQueue(agent_);
    }
}

// ---- Taking cover ----

TEST_F(HumanAIOrdersTest, TakeCoverRunsToTheNearestFreeCoverWithinTenMetresElseStaysAndFaces) {
    const struct {
        // The far cover on node 3 is 12 m away, beyond the 10 m reach, so only the near cover can
        // ever be chosen.
        bool isNearLocked;  // node 1, 4 m away
        bool isMoving;
    } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases) {
        coverCount_ = 0;
        // Unlinks the previous case's cover, so each case starts with exactly these two items in
        // the list.
        for (AIGraphCoverItem& item : cover_)
            if (item.tNode.ptNext) Node_Remove(&item.tNode);
        AIGraphCoverItem* near = Cover(1, c.isNearLocked);
        AIGraphCoverItem* far = Cover(3, false);  // 12 m away
        AISquadOrder order = Order(SQUADORDER_TAKECOVER);
        // The order's position gives the direction the agent turns to when it finds no free cover.
        order.vPosition = Real64x3{20 * M, 4 * M, 0};  // off to the right
        Receive(order);
        A(agent_)->avChannel[kChannelTurnOnSpot] = 0.0f;
        HumanAI_RunActionStack(agent_);
        EXPECT_EQ(far->nFlags & AIGRAPH_COVER_LOCKED, 0) << "too far";
        // The near cover ends up locked in both cases: either it was locked already, or the agent
        // locked it by taking it.
        EXPECT_EQ(near->nFlags & AIGRAPH_COVER_LOCKED, AIGRAPH_COVER_LOCKED);
        EXPECT_EQ(HumanAI_IsEmptyMovementQueue(agent_), c.isMoving ? 0 : 1);
        if (!c.isMoving) {
            EXPECT_EQ(A(agent_)->avChannel[kChannelTurnOnSpot], 1.0f) << "turning to the position";
        }
        EXPECT_EQ(HumanAI_IsDead(agent_), 0);
        HumanAI_ClearActionStack(agent_);
        // Clearing the stack does not release the lock the agent took.
        EXPECT_EQ(near->nFlags & AIGRAPH_COVER_LOCKED, AIGRAPH_COVER_LOCKED) << "the cover stays locked";
        HumanAI_ClearMovementQueue(agent_);
    }
}

// ---- View cones ----

class HumanAIConeTest : public HumanAIOrdersTest {
protected:
    void SetUp() override {
        HumanAIOrdersTest::SetUp();
        HumanAISettings& s = A(agent_)->tSettings;
        s.fCombatView1Alpha = 0.5f;
        s.fCombatView1Length = float(100 * M);
        s.fCombatView2Alpha = 1.0f;
        s.fCombatView2Length = float(60 * M);
        s.fIdleView1Alpha = 0.25f;
        s.fIdleView1Length = float(70 * M);
        s.fIdleView2Alpha = 0.75f;
        s.fIdleView2Length = float(40 * M);
        portalRoom_ = Room(&portalModel_, 2);
        plainRoom_ = Room(&plainModel_, 0);
    }
    void TearDown() override {
        for (QTask* room : {portalRoom_, plainRoom_}) {
            // The model data belongs to the fixture, so the room's pointer to it is cleared before
            // the room is deleted.
            ModelObj_Get(room)->ptLODVirModel = nullptr;
            QTask_Delete(room);
        }
        HumanAIOrdersTest::TearDown();
    }
    // A room model whose first level's mesh has the portals.
    struct RoomModel {
        Model tModel{};
        VirModel tLevel{};
        LODVirModel tSlot{};
    };
    // The portal count is set on the only level's model, so the sector's level-0 mesh reports that
    // many portals.
    static QTask* Room(RoomModel* m, int16_t portals) {
        m->tModel.tHeader.nPortals = portals;
        m->tLevel.ptModel = &m->tModel;
        m->tSlot.aptLevel[0] = &m->tLevel;
        m->tSlot.nLevels = 1;
        QTask* room = QTask_NewFn(nullptr, Sector_GetQTaskType(), nullptr);
        ModelObj_Get(room)->ptLODVirModel = &m->tSlot;
        return room;
    }

    RoomModel portalModel_, plainModel_;
    QTask* portalRoom_ = nullptr;
    QTask* plainRoom_ = nullptr;
};

TEST_F(HumanAIConeTest, InARoomWithPortalsCombatConesStopAtFiftyMetresAndUnlimitedIdleConesDoNot) {
    // With portals, a combat view caps both cones at 50 m whether or not the view-unlimited flag
    // is set. A limited idle view caps only the primary cone, 70 m to 50 m, since its 40 m
    // secondary is already below the cap. The view-unlimited flag keeps the idle view's 70 m.
    // Without portals, or outdoors, there is no cap.
    const double cap = 50 * M;
    const struct {
        bool isCombat, isUnlimited;
        int32_t room;  // 0 outdoors, 1 room without portals, 2 room with portals
        double primary, secondary;
    } cases[] = {
        {true, false, 2, cap, cap},           {true, true, 2, cap, cap},
        {false, false, 2, cap, 40 * M},       {false, true, 2, 70 * M, 40 * M},
        {true, false, 1, 100 * M, 60 * M},    {true, false, 0, 100 * M, 60 * M},
        {false, false, 0, 70 * M, 40 * M},
    };
    HumanAI* a = A(agent_);
    for (const auto& c : cases) {
        a->ptSector = c.room == 2 ? portalRoom_ : c.room == 1 ? plainRoom_ : nullptr;
        // The view-unlimited flag is set or cleared per case without touching the other flags.
        a->nFlags = c.isUnlimited ? (a->nFlags | HUMANAI_FLAG_VIEW_UNLIMITED) : (a->nFlags & ~HUMANAI_FLAG_VIEW_UNLIMITED);
        if (c.isCombat)
            HumanAIContent_UseCombatView(agent_);
        else
            HumanAIContent_UseIdleView(agent_);
        EXPECT_DOUBLE_EQ(a->tPrimaryCone.fLength, c.primary) << c.isCombat << c.isUnlimited << c.room;
        EXPECT_DOUBLE_EQ(a->tSecondaryCone.fLength, c.secondary) << c.isCombat << c.isUnlimited << c.room;
    }
    // In the combat view each cone's alpha and gamma both equal the configured alpha.
    HumanAIContent_UseCombatView(agent_);
    EXPECT_DOUBLE_EQ(a->tPrimaryCone.fAlpha, 0.5);
    EXPECT_DOUBLE_EQ(a->tPrimaryCone.fGamma, 0.5);
    EXPECT_DOUBLE_EQ(a->tSecondaryCone.fAlpha, 1.0);
    EXPECT_DOUBLE_EQ(a->tSecondaryCone.fGamma, 1.0);
}

TEST_F(HumanAIConeTest, EveryTickSetsTheIdleViewOfTheRoomTheAgentStandsIn) {
    // Putting the current node in the room with portals makes the tick's idle view apply the 50 m
    // cap: primary 70 m becomes 50 m, while the 40 m secondary is unchanged.
    Graph_GetNode(&graph_->tGraph, A(agent_)->nCurrentNode)->ptSector = portalRoom_;
    Tick(agent_);
    EXPECT_DOUBLE_EQ(A(agent_)->tPrimaryCone.fLength, 50 * M);
    EXPECT_DOUBLE_EQ(A(agent_)->tPrimaryCone.fAlpha, 0.25);
    EXPECT_DOUBLE_EQ(A(agent_)->tSecondaryCone.fLength, 40 * M);
    // The node's sector is reset so the next test starts outdoors.
    Graph_GetNode(&graph_->tGraph, A(agent_)->nCurrentNode)->ptSector = nullptr;
}

}  // namespace
