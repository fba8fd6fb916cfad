// Where an agent stands and how it throws: the cover search, dispersal and
// the walk over the graph, the grenade arc, roll clearance, lines across a
// node, voices and the weapon queries.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "ai/aigraphcover.h"
#include "ai/humanai_fixture.h"
#include "common/solid_world.h"
#include "common/weapon_defs.h"
#include "vehicles/missile.h"
#include "presentation/soundsys.h"
#include "weapons/gun.h"
#include "weapons/weapon.h"

namespace {

using vaq2test::AgentFixture;
using vaq2test::WeaponDefs;


// Fixture for position tests: Cover appends cover items to graph_'s cover list and Link joins two
// graph nodes, so each test builds only the cover and links it needs.
class PositionTest : public AgentFixture {
protected:
    void TearDown() override {
        // Cover items added by Cover are released here, before the base fixture's own teardown
        // runs.
        AIGraph_FreeCoverItems(graph_);
        AgentFixture::TearDown();
    }
    // A cover item for the node, protecting from every side or from none.
    AIGraphCoverItem* Cover(int32_t node, bool isProtecting, bool isLocked = false) {
        auto* item = new AIGraphCoverItem{};
        item->nNodeID = node;
        item->nFlags = isLocked ? AIGRAPH_COVER_LOCKED : 0;
        // Every direction mask gets the same value, so an item either protects from any threat
        // direction or from none.
        for (int32_t& mask : item->anDirectionMasks) mask = isProtecting ? 1 : 0;
        // Appending at the tail keeps scan order equal to creation order; the locked-item test
        // relies on the locked item being index 0 and the free one index 1.
        List_AddTail(&graph_->tCoverList, &item->tNode);
        return item;
    }
    void Link(int32_t a, int32_t b) { Graph_CreateLink(&graph_->tGraph, a, b, 0); }
};

// ---- Cover search ----

TEST_F(PositionTest, AFruitlessSearchOfFiveItemsEndsIdleOnItsFourthCall) {
    // Five non-protecting items, so nothing can be accepted and the search must run through the
    // whole list.
    QTask* agent = NewAgent(kAgentID);
    for (int32_t i = 0; i < 5; ++i) Cover(i % kNodes, false);
    const Real64x3 threat{0, 20 * M, 0};
    // Expected state and scan index after each call: the first call only starts at 0, the next two
    // calls each move the index on by two, and the fourth reaches 5, past the last item, and goes
    // idle.
    struct Step {
        int32_t eState, nIndex;
    } expected[] = {{HUMANAI_COVERSEARCH_SEARCHING, 0},
                    {HUMANAI_COVERSEARCH_SEARCHING, 2},
                    {HUMANAI_COVERSEARCH_SEARCHING, 4},
                    {HUMANAI_COVERSEARCH_IDLE, 5}};
    for (const Step& s : expected) {
        EXPECT_EQ(HumanAI_HandleCoverSearch(agent, &threat), 0);
        EXPECT_EQ(A(agent)->tCoverSearch.eState, s.eState);
        EXPECT_EQ(A(agent)->tCoverSearch.nScanIndex, s.nIndex);
    }
    // A search that finds nothing leaves the agent without a cover node.
    EXPECT_EQ(A(agent)->nCoverNode, -1);
}

// A locked item is not taken, and meeting it ends the current call instead of scanning on.
TEST_F(PositionTest, ALockedItemEndsTheCallAndTheNextCallFindsTheItemAfterIt) {
    QTask* agent = NewAgent(kAgentID);
    Cover(0, true, true);
    AIGraphCoverItem* free = Cover(1, true);
    const Real64x3 threat{0, 20 * M, 0};
    EXPECT_EQ(HumanAI_HandleCoverSearch(agent, &threat), 0) << "the first call only starts";
    EXPECT_EQ(HumanAI_HandleCoverSearch(agent, &threat), 0);
    EXPECT_EQ(A(agent)->tCoverSearch.nScanIndex, 1) << "the locked item ended the call";
    EXPECT_EQ(HumanAI_HandleCoverSearch(agent, &threat), 1);
    EXPECT_EQ(A(agent)->nCoverNode, 1);
    // Node 1 lies 4 m from the agent at the origin, and that distance is recorded for the chosen
    // item.
    EXPECT_FLOAT_EQ(A(agent)->tCoverSearch.fDistance, float(4 * M));
    EXPECT_TRUE(free->nFlags & AIGRAPH_COVER_LOCKED) << "the chosen item is taken";
    EXPECT_EQ(HumanAI_HandleCoverSearch(agent, &threat), 1) << "found stays found";
    // Only the destination points at the cover node here, which counts as on the way but not yet
    // on it.
    A(agent)->nDestinationNode = 1;
    EXPECT_TRUE(HumanAI_IsOnTheWayToCoverNode(agent));
    EXPECT_FALSE(HumanAI_IsOnCoverNode(agent));
    HumanAI_SetCurrentNode(agent, 1);
    EXPECT_TRUE(HumanAI_IsOnCoverNode(agent));
}

// Each case runs a fresh search over a single item with a threat 20 m out along y; the first call
// only starts the search and the second gives the verdict.
TEST_F(PositionTest, ACoverNodeAgainstAThreatIsNearLevelAndProtecting) {
    struct Case {
        int32_t nNode;  // 4 m apart along x
        bool isProtecting;
        bool isFound;
    } cases[] = {{1, true, true}, {1, false, false}, {2, true, false}};
    const Real64x3 agentAt{0, 0, 0};
    QTask* agent = NewAgent(kAgentID, agentAt);
    for (const Case& c : cases) {
        AIGraph_FreeCoverItems(graph_);
        // Resetting the search state keeps one case's scan position from carrying into the next.
        A(agent)->tCoverSearch = HumanAICoverSearch{};
        Cover(c.nNode, c.isProtecting);
        const Real64x3 threat{0, 20 * M, 0};
        HumanAI_HandleCoverSearch(agent, &threat);
        EXPECT_EQ(HumanAI_HandleCoverSearch(agent, &threat), c.isFound) << c.nNode << " " << c.isProtecting;
    }
}

// With no threat passed in, the search uses the target from the agent's detection list, and only a
// visible one.
TEST_F(PositionTest, WithoutAThreatACoverNodeLiesBetweenTheAgentAndItsVisibleTarget) {
    struct Case {
        double fTargetX;
        bool isVisible;
        int32_t nFound;  // -1 none
    } cases[] = {{24 * M, true, 1}, {24 * M, false, -1}, {4.5 * M, true, -1}};
    QTask* agent = NewAgent(kAgentID);
    QTask* enemy = Body({}, 1);
    for (const Case& c : cases) {
        AIGraph_FreeCoverItems(graph_);
        A(agent)->tCoverSearch = HumanAICoverSearch{};
        // Cleared so that a node found in an earlier case is not mistaken for this case's result.
        A(agent)->nCoverNode = -1;
        Cover(1, true);
        Place(enemy, {c.fTargetX, 0, 0});
        HumanAI_ClearTargetList(agent);
        AIDetectionListItem* item =
            AIDetection_NewListItem(&A(agent)->tDetection, &A(agent)->tDetection.tOtherTeamList, enemy);
        item->aisVisible[0] = c.isVisible;
        HumanAI_HandleCoverSearch(agent, nullptr);
        EXPECT_EQ(HumanAI_HandleCoverSearch(agent, nullptr), c.nFound >= 0) << c.fTargetX << " " << c.isVisible;
        EXPECT_EQ(A(agent)->nCoverNode, c.nFound);
    }
}

// ---- Dispersal and the walk over the graph ----

TEST_F(PositionTest, TheWalkIsBreadthFirstFromTheStartAndStopsQueueingAtTheLimit) {
    // Links 0-1, 1-2 and 0-3 make node 2 two steps from the start and nodes 1 and 3 one step, so
    // breadth-first order visits 0, 1, 3, 2.
    QTask* agent = NewAgent(kAgentID);
    Link(0, 1);
    Link(1, 2);
    Link(0, 3);
    struct Visit {
        std::vector<int32_t> anOrder;
        int32_t nAccept;
    };
    // Records each visited node; returning 1 for the wanted id stops the walk, which then returns
    // 1, while nAccept of -1 never matches.
    auto test = [](QTask*, GraphNodeData* node, void* user) -> int32_t {
        auto* v = static_cast<Visit*>(user);
        v->anOrder.push_back(node->nID);
        return node->nID == v->nAccept ? 1 : 0;
    };
    GraphNodeData* start = Graph_GetNode(&graph_->tGraph, 0);
    Visit all{{}, -1};
    EXPECT_EQ(HumanAI_RecurseNodesFromNode(agent, start, 100, test, &all), 0);
    EXPECT_EQ(all.anOrder, (std::vector<int32_t>{0, 1, 3, 2}));
    Visit limited{{}, -1};
    HumanAI_RecurseNodesFromNode(agent, start, 2, test, &limited);
    // With a limit of 2, only nodes 0 and 1 are queued, so neither 3 nor 2 is ever tested.
    EXPECT_EQ(limited.anOrder, (std::vector<int32_t>{0, 1})) << "two nodes queued in all";
    Visit found{{}, 3};
    EXPECT_EQ(HumanAI_RecurseNodesFromNode(agent, start, 100, test, &found), 1);
    // The walk stops at node 3, so node 2 is never visited.
    EXPECT_EQ(found.anOrder, (std::vector<int32_t>{0, 1, 3}));
}

TEST_F(PositionTest, ACrowdedAgentMovesToAFreeNodeNearbyAndALeaderOrMoverStays) {
    Link(0, 1);
    Link(1, 2);
    // Both agents start half a metre apart and so share node 0.
    QTask* agent = NewAgent(kAgentID, {0, 0, 0});
    QTask* other = NewAgent(kOtherAgentID, {M / 2, 0, 0});
    ASSERT_EQ(A(agent)->nCurrentNode, 0);
    ASSERT_EQ(A(other)->nCurrentNode, 0);
    A(agent)->nDestinationNode = 0;
    A(other)->nDestinationNode = 1;
    EXPECT_EQ(HumanAI_HandleDispersal(agent), 0) << "a neighbour on its way elsewhere is no crowd";
    EXPECT_EQ(A(agent)->nDestinationNode, 0);
    A(other)->nDestinationNode = 0;
    bool isMoved = false;
    // Dispersal is random, so it is retried; each failed try is checked to leave the destination
    // at node 0.
    for (int32_t i = 0; i < 32 && !isMoved; ++i) {
        A(agent)->nDestinationNode = 0;
        isMoved = HumanAI_HandleDispersal(agent) != 0;
        if (!isMoved) {
            EXPECT_EQ(A(agent)->nDestinationNode, 0) << "a failed try stands still again";
        }
    }
    ASSERT_TRUE(isMoved) << "each node is taken half the time: 32 tries find one";
    EXPECT_NE(A(agent)->nDestinationNode, 0);
    // A successful move picks a real node other than the crowded one.
    EXPECT_NE(A(agent)->nDestinationNode, -1);
    A(agent)->nDestinationNode = 2;
    EXPECT_EQ(HumanAI_HandleDispersal(agent), 0) << "an agent on its way does not disperse";
}

// A no-op init used both as the formation action kind and as the pushed item's init, so the item
// matches that kind without running any real formation behaviour.
void FormationInit(QTask*, HumanAIActionStackItem*) {}

TEST_F(PositionTest, TheFormationSlotIsTheLeadersScaledOffsetTurnedOntoTheNearestNode) {
    // A chain of nodes along x, 4 m apart, with the leader on node 0 and the agent at 12 m on node
    // 3.
    for (int32_t i = 1; i < kNodes; ++i) Link(i - 1, i);
    QTask* leader = NewAgent(kOtherAgentID, {0, 0, 0});
    QTask* agent = NewAgent(kAgentID, {12 * M, 0, 0});
    const HumanAIActionFn saved = HumanAI_tActionKinds.pfMoveInFormation;
    HumanAI_tActionKinds.pfMoveInFormation = FormationInit;
    HumanAIActionStackItem* item = HumanAI_GetFreeActionStackItem(agent);
    item->pfInit = FormationInit;
    item->ptData = HumanAI_CreateActionContext(agent);
    auto* data = reinterpret_cast<HumanAIFormationData*>(item->ptData->abData);
    *data = HumanAIFormationData{{1, 0, 0}, QTask_NewQTaskRef(leader), -1};
    HumanAI_PushActionStackItem(agent, item);
    HumanAI_RefreshFormationPosition(agent, float(8 * M));
    // The unit offset scaled to the requested 8 m gives x = 8 m.
    EXPECT_FLOAT_EQ(data->vOffset.x, float(8 * M)) << "the offset keeps the new length";
    // The leader at 0 plus 8 m along x lands exactly on node 2.
    EXPECT_EQ(data->nFormationNode, 2);
    // The leader turned a quarter left: the slot is now ahead of it, nearest node 0.
    Real32x9& turned = Human_Get(HumanAI_GetBody(leader))->tBoneDynCubeObj.tModelObj.mOrientation;
    turned = Real32x9{0, -1, 0, 1, 0, 0, 0, 0, 1, 0};
    HumanAI_RefreshFormationPosition(agent, float(8 * M));
    EXPECT_EQ(data->nFormationNode, 0);
    data->vOffset = Real32x3{0, 0, 0};
    data->nFormationNode = 3;
    HumanAI_RefreshFormationPosition(agent, float(8 * M));
    EXPECT_EQ(data->nFormationNode, 3) << "a zero offset changes nothing";
    // The leader reference is released and nulled before the stack is cleared, and the real
    // formation kind is restored afterwards.
    QTask_DeleteQTaskRef(data->ptLeader);
    data->ptLeader = nullptr;
    HumanAI_ClearActionStack(agent);
    HumanAI_tActionKinds.pfMoveInFormation = saved;
}

// ---- Throwing ----

TEST_F(PositionTest, AGrenadeTargetTenMetresAwayOnFlatGroundGetsTheSixtyDegreeArc) {
    QTask* agent = NewAgent(kAgentID);
    const Real64x3 start{0, 0, 0};
    struct Case {
        Real64x3 tAim;
        int32_t isArc;
    } cases[] = {{{0, 10 * M, 0}, 1}, {{0, 60 * M, 0}, 0}, {{0, 0, 5 * M}, 0}};
    for (const Case& c : cases) {
        A(agent)->vAimPosition = c.tAim;
        Real32x9 o{};
        Real32x3 v{};
        int32_t ticks = -1;
        EXPECT_EQ(HumanAI_GetGrenadeOrientationAndSpeedToTarget(&o, &v, agent, &start, &ticks), c.isArc) << c.tAim.y;
        // The orientation's diagonal entries are 1 in every case, whether or not an arc is found.
        EXPECT_EQ(o.m00, 1.0f);
        EXPECT_EQ(o.m11, 1.0f);
        if (!c.isArc) continue;
        const double tangent = std::tan(REAL64_PI_NEAREST / 3);
        // Horizontal speed from g·d²/(2·d·tanθ) with g = 9.8, d = 10 and θ = 60°: tan 60° ≈ 1.732,
        // 980 / 34.64 ≈ 28.29, sqrt ≈ 5.319, times the test's scale factor 136 ≈ 723.4; vertical
        // speed is that times tan 60° ≈ 1253.
        const double speed = std::sqrt(9.8 * 100 / (2 * 10 * tangent)) * 136;
        EXPECT_NEAR(v.y, speed, 0.01);
        EXPECT_NEAR(v.z, speed * tangent, 0.01) << "the steepest elevation first";
        EXPECT_GT(ticks, 40);
        EXPECT_LT(ticks, 2 * speed * tangent / 44.600887) << "the flight ends within reach of the target";
    }
}

TEST_F(PositionTest, AnArcBlockedOverheadFallsBackToTheNextElevation) {
    QTask* agent = NewAgent(kAgentID);
    World* world = World_New(3500);
    // The trace only meets the solids through the active world, so it is set here and cleared
    // before the world is deleted.
    World_ptActiveWorld = world;
    vaq2test::SolidWorld solids;
    solids.Open(world);
    // A slab at 3.5 to 4 m over the middle of the throw: the 60 degree arc
    // peaks at 4.3 m, the 45 degree one at 2.5 m.
    solids.AddBox({-M, 3 * M, 3.5 * M}, {M, 7 * M, 4 * M});
    const Real64x3 start{0, 0, 0};
    A(agent)->vAimPosition = {0, 10 * M, 0};
    Real32x9 o{};
    Real32x3 v{};
    int32_t ticks = 0;
    EXPECT_EQ(HumanAI_GetGrenadeOrientationAndSpeedToTarget(&o, &v, agent, &start, &ticks), 1);
    EXPECT_NEAR(v.z, v.y, 0.01) << "the 45 degree arc";
    // A second slab at 2 to 2.2 m blocks the 45° arc; the 30° arc peaks at 10 · 0.577 / 4 ≈ 1.44
    // m, below both slabs.
    solids.AddBox({-M, 3 * M, 2 * M}, {M, 7 * M, 2.2 * M});
    EXPECT_EQ(HumanAI_GetGrenadeOrientationAndSpeedToTarget(&o, &v, agent, &start, &ticks), 1);
    EXPECT_NEAR(v.z, v.y * std::tan(REAL64_PI_NEAREST / 6), 0.01) << "the 30 degree arc passes under both";
    solids.Close();
    World_ptActiveWorld = nullptr;
    World_Delete(world);
}

TEST_F(PositionTest, AnArcPastTheTargetIsClearAndOneThatNeverArrivesIsBlocked) {
    const Real64x3 start{0, 0, 0};
    const Real64x3 target{0, 4 * M, 0};
    // At this velocity the trajectory clears the target early, and the trace counts that as
    // reaching it.
    const Real32x3 over{0, 2000, 2000};  // far above the target when it passes it
    int32_t steps = -1;
    EXPECT_EQ(TraceTrajectory(&start, &over, &target, 6144, &steps), 1);
    EXPECT_GE(steps, 1);
    // Moving away from the target, the trajectory never reaches it.
    const Real32x3 away{0, -10, 0};
    EXPECT_EQ(TraceTrajectory(&start, &away, &target, 6144, &steps), 0);
    EXPECT_EQ(steps, HUMANAI_TRAJECTORY_MAX_STEPS) << "the trace gives up after 300 steps";
}

TEST_F(PositionTest, ATargetAtTheSixtyDegreeSlopeGetsNoArcAndNoBrokenNumbers) {
    QTask* agent = NewAgent(kAgentID);
    const Real64x3 start{0, 0, 0};
    // The target height equals d·tan 60°, so in the level-arc speed formula d·tanθ − h is zero for
    // 60° and negative for the lower elevations.
    A(agent)->vAimPosition = {0, 10 * M, 10 * std::tan(60.0 * REAL64_PI_NEAREST / 180.0) * M};
    Real32x9 o{};
    // Prefilled with sevens so that any write to the velocity would be seen.
    Real32x3 v{7, 7, 7};
    int32_t ticks = 0;
    EXPECT_EQ(HumanAI_GetGrenadeOrientationAndSpeedToTarget(&o, &v, agent, &start, &ticks), 0);
    EXPECT_EQ(v.x, 7.0f) << "no velocity is written";
}

// ---- Node queries ----

TEST_F(PositionTest, ARollSideIsAllowedOnlyWhenItsPointThreeMetresAsideIsOnTheNode) {
    struct Case {
        float fRadius;  // metres
        double fOffset;  // the body from the node's centre along x
        int32_t nBits;
    } cases[] = {{1.0f, 0, 0}, {4.0f, 0, 3}, {4.0f, 2 * M, 1}, {4.0f, -2 * M, 2}};
    QTask* agent = NewAgent(kAgentID);
    GraphNodeData* node = Graph_GetNode(&graph_->tGraph, 0);
    for (const Case& c : cases) {
        node->fRadius = c.fRadius;
        Place(HumanAI_GetBody(agent), {c.fOffset, 0, 0});
        EXPECT_EQ(HumanAI_ValidateRollDirection(agent), c.nBits) << c.fRadius << " " << c.fOffset;
    }
    // Without a current node there is no node to test the points against.
    A(agent)->nCurrentNode = -1;
    EXPECT_EQ(HumanAI_ValidateRollDirection(agent), 0) << "no node, no roll";
}

// Node 1 is centred at x = 4 m with radius 1 m, so its square runs from 3 to 5 m in x and from −1
// to 1 m in y.
TEST_F(PositionTest, ALineFromTheCentreLeavesTheNodesSquareAtItsEdge) {
    GraphNodeData* node = Graph_GetNode(&graph_->tGraph, 1);
    node->fRadius = 1.0f;
    const Real64x3 centre{4 * M, 0, 2 * M};
    struct Case {
        Real32x3 vDirection;
        int32_t isAdd;
        double fX, fY;
    } cases[] = {{{1, 0, 0}, 1, 5 * M, 0},   {{1, 0, 0}, 0, 3 * M, 0}, {{1, 1, 0}, 1, 5 * M, M},
                 {{0, -3, 9}, 1, 4 * M, -M}, {{0, 0, 0}, 1, 4 * M, 0}};
    for (const Case& c : cases) {
        Real64x3 out{};
        HumanAI_FindLineCollisionOnNode(&out, node, &centre, &c.vDirection, c.isAdd);
        EXPECT_NEAR(out.x, c.fX, 1e-3) << c.vDirection.x << "," << c.vDirection.y;
        EXPECT_NEAR(out.y, c.fY, 1e-3) << c.vDirection.x << "," << c.vDirection.y;
        // The result always keeps the centre's height, whatever the direction's z.
        EXPECT_EQ(out.z, centre.z);
    }
}

// A see-through solid: a line crossing it keeps this share of the view.
float g_seeThrough = 0.0f;
// A line-of-sight handler: a line that meets the solid is marked blocked and its visibility scaled
// by g_seeThrough, and a line that misses it is left as it was.
void* SeeThroughHandler(QTask* task, void* context) {
    auto* r = static_cast<LineOfSightRequest*>(context);
    double t = 0.0;
    Real32x3 normal;
    if (!vaq2test::Solid_Intersect(vaq2test::Solid_Get(task), *r->ptFrom, *r->ptTo, &t, &normal)) return nullptr;
    r->isBlocked = 1;
    r->fVisibility *= g_seeThrough;
    return nullptr;
}

TEST_F(PositionTest, ANodeSeesTheTargetFromItsEyeHeightPastWhatLeavesFourFifthsOfTheView) {
    QTask* agent = NewAgent(kAgentID);
    World* world = World_New(3500);
    World_ptActiveWorld = world;
    vaq2test::SolidWorld solids;
    solids.Open(world, true);
    GraphNodeData* node = Graph_GetNode(&graph_->tGraph, 0);
    // The target is 10 m ahead at a height of 1.5 m, and the eye is at the node plus
    // fNodeCoverTopOffset.
    A(agent)->vTargetPosition = {0, 10 * M, 1.5 * M};
    graph_->fNodeCoverTopOffset = 1.5f;
    EXPECT_EQ(HumanAI_NodeLineOfSightCheck(node, agent), 1) << "nothing between";
    // A wall 1.2 m high halfway: seen over from 1.5 m, not from 0.5 m.
    QTask* wall = solids.AddBox({-M, 4 * M, 0}, {M, 5 * M, 1.2 * M});
    EXPECT_EQ(HumanAI_NodeLineOfSightCheck(node, agent), 1) << "over the wall";
    graph_->fNodeCoverTopOffset = 0.5f;
    // From 0.5 m to 1.5 m, the line is about 0.95 m high midway across the wall, below its 1.2 m
    // top.
    EXPECT_EQ(HumanAI_NodeLineOfSightCheck(node, agent), 0) << "into the wall";
    // From here on, the wall keeps a share of the view instead of blocking it fully, and the eye
    // stays at 0.5 m so every line crosses the wall.
    QTask_LinkQTaskEventHandlerFn(wall->nType, QTaskEvent(QTASK_EVENT_LINE_OF_SIGHT), SeeThroughHandler);
    // A share of 0.8 is still seen, while 0.78 and 0 are not.
    for (const auto& [share, isSeen] : {std::pair{0.8f, 1}, std::pair{0.78f, 0}, std::pair{0.0f, 0}}) {
        g_seeThrough = share;
        EXPECT_EQ(HumanAI_NodeLineOfSightCheck(node, agent), isSeen) << share;
    }
    solids.Close();
    World_ptActiveWorld = nullptr;
    World_Delete(world);
}

TEST_F(PositionTest, APositionMakesItsClosestNodeCurrentStartAndDestination) {
    QTask* agent = NewAgent(kAgentID);
    const Real64x3 at{8.5 * M, 0.5 * M, 0};
    // Node 2 at 8 m is the nearest to (8.5 m, 0.5 m).
    HumanAI_UpdateNodeIdFromPostition(agent, &at);
    EXPECT_EQ(A(agent)->nCurrentNode, 2);
    EXPECT_EQ(A(agent)->nCurrentStartNode, 2);
    EXPECT_EQ(A(agent)->nDestinationNode, 2);
    HumanAIMovementQueueItem item{};
    item.vPosition = at;
    // The getter returns a pointer to the item's own stored position.
    EXPECT_EQ(HumanAI_GetMovementQueueItemPosition(&item)->x, at.x);
}

// ---- Voices and weapons ----

TEST_F(PositionTest, AVoiceIsQueuedWhileTheLastRunsAndNothingComesFromTheDying) {
    QTask* agent = NewAgent(kAgentID);
    // A nonzero countdown means a voice is still running.
    A(agent)->nSoundCountdown = 10;
    EXPECT_EQ(HumanAI_PlaySoundAtPosition(agent, "hey", 1), nullptr);
    // With 0 as its last argument, a sound asked while the voice is busy is dropped instead of
    // queued.
    EXPECT_EQ(HumanAI_PlaySoundAtPosition(agent, "you", 0), nullptr);
    ASSERT_EQ(A(agent)->nSounds, 1) << "only the sound asked to wait waits";
    EXPECT_STREQ(A(agent)->azSound[0], "hey");
    A(agent)->nSoundCountdown = 0;
    // An undefined sound plays nothing and does not start the countdown.
    EXPECT_EQ(HumanAI_PlaySoundAtPosition(agent, "unknown sound", 1), nullptr);
    EXPECT_EQ(A(agent)->nSoundCountdown, 0) << "a sound that did not start keeps the voice free";
    EnableSounds({"hey", "you"});
    EXPECT_NE(HumanAI_PlaySoundAtPosition(agent, "hey", 1), nullptr);
    EXPECT_EQ(A(agent)->nSoundCountdown, 60) << "a started voice keeps the next waiting two seconds";
    const char* const pair[] = {"hey", "you"};
    // While the voice is busy, a random voice is neither played nor added to the queue.
    EXPECT_EQ(HumanAI_PlayRandomSoundAtPosition(agent, 2, pair), nullptr);
    EXPECT_EQ(A(agent)->nSounds, 1) << "a random voice is never queued";
    A(agent)->nSoundCountdown = 0;
    EXPECT_NE(HumanAI_PlayRandomSoundAtPosition(agent, 2, pair), nullptr);
    // Once the body is dead, even a free voice plays nothing and queues nothing.
    Human_Get(HumanAI_GetBody(agent))->isDead = 1;
    A(agent)->nSoundCountdown = 0;
    EXPECT_EQ(HumanAI_PlaySoundAtPosition(agent, "hey", 1), nullptr) << "the dying say nothing";
    EXPECT_EQ(A(agent)->nSounds, 1);
}

TEST_F(PositionTest, WithoutASoundOutputADefinedVoiceStillRunsItsCountdownAndItsQueue) {
    QTask* agent = NewAgent(kAgentID);
    EnableSounds({"hey", "you"});
    // Sound definitions stay in place while output is detached.
    SoundSys_DetachOutput();  // as on a dedicated server: definitions, no output
    ASSERT_EQ(SoundSys_IsSoundDisabled(), 1);
    EXPECT_EQ(HumanAI_PlaySoundAtPosition(agent, "unknown sound", 1), nullptr);
    EXPECT_EQ(A(agent)->nSoundCountdown, 0) << "a voice nobody defined is not spoken";
    // A defined voice starts the countdown even though no sound task is returned.
    EXPECT_EQ(HumanAI_PlaySoundAtPosition(agent, "hey", 1), nullptr) << "no sound task without an output";
    EXPECT_EQ(A(agent)->nSoundCountdown, 60) << "but the voice was spoken";
    EXPECT_EQ(HumanAI_PlaySoundAtPosition(agent, "you", 1), nullptr);
    ASSERT_EQ(A(agent)->nSounds, 1) << "the next voice waits for the first";
    // While the countdown runs, maintaining the queue leaves the waiting sound in place.
    HumanAI_MaintainSoundQueue(agent);
    EXPECT_EQ(A(agent)->nSounds, 1);
    A(agent)->nSoundCountdown = 0;
    // At zero the waiting voice is taken off the queue and spoken, which restarts the countdown.
    HumanAI_MaintainSoundQueue(agent);
    EXPECT_EQ(A(agent)->nSounds, 0) << "the queue moves on when the countdown ends";
    EXPECT_EQ(A(agent)->nSoundCountdown, 60);
}

TEST_F(PositionTest, TheWeaponQueriesReadTheCurrentWeapon) {
    WeaponDefs defs;
    WeaponType* sniper = defs.AddWeapon("WEAPON_ID_TEST_SNIPER", "sniper", WEAPONCATEGORY_PRIMARY, WEAPONTYPE_GUN);
    // The sniper type carries eSightDisplayType 8; the other types leave it unset.
    sniper->eSightDisplayType = 8;
    WeaponType* shotgun =
        defs.AddWeapon("WEAPON_ID_TEST_SHOTGUN", "shotgun", WEAPONCATEGORY_PRIMARY, WEAPONTYPE_SHOTGUN);
    WeaponType* rpg = defs.AddWeapon("WEAPON_ID_TEST_RPG", "rpg", WEAPONCATEGORY_PRIMARY, WEAPONTYPE_GUN);
    QTask* gun = WeaponDefs::SetGun(rpg, 0, 100.0f);
    ASSERT_NE(gun, nullptr);
    // Its projectile type is set to the missile task type.
    reinterpret_cast<Gun*>(gun)->eProjectileType = int32_t(Missile_GetQTaskType());
    QTask* agent = NewAgent(kAgentID);
    WeaponHandler* handler = Human_Get(HumanAI_GetBody(agent))->ptWeapon;
    ASSERT_NE(handler, nullptr);
    struct Case {
        WeaponType* ptType;
        int32_t isSniper, isShotgun, isRPG;
    } cases[] = {{sniper, 1, 0, 0}, {shotgun, 0, 1, 0}, {rpg, 0, 0, 1}, {nullptr, 0, 0, 0}};
    for (const Case& c : cases) {
        // The handler's item for the type becomes current; a null type leaves no current weapon,
        // and then every query returns 0.
        handler->ptCurrent = c.ptType ? Weapon_GetWeaponTypeItemFromWeaponType(handler, c.ptType) : nullptr;
        EXPECT_EQ(HumanAI_IsSniper(agent), c.isSniper);
        EXPECT_EQ(HumanAI_IsShotGunSholdier(agent), c.isShotgun);
        EXPECT_EQ(HumanAI_IsRPGSoldier(agent), c.isRPG);
    }
}

}  // namespace
