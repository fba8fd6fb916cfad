// Agents moving over the graph: the shared pool of steps and the node
// weights they carry, routes turned into steps (doors, flash-bang throws),
// walking a route to its end, unreachable goals, the choice and hysteresis
// of the steering mode, the four steering forms, facing, the gait, doors
// opened and held, and the throw into a room.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "ai/aidetection.h"
#include "ai/aigraphastar.h"
#include "ai/humanai_internal.h"
#include "ai/humanai_fixture.h"
#include "common/weapon_defs.h"
#include "humans/human.h"
#include "humans/player/humanplayer.h"
#include "objects/door.h"

namespace vaq2test {
namespace {

// Converts degrees to radians, so the tolerances and turn limits in the tables can be written in
// degrees.
constexpr double kDegree = REAL64_PI_NEAREST / 180.0;
// The weight one agent adds to a node; node weights in these tests are counted in multiples of it.
constexpr float kWeight = HUMANAI_NODE_WEIGHT;

// The body turned so that its forward axis (+y at rest) points along +x.
const Real32x9 kFacingEast{0, 1, 0, -1, 0, 0, 0, 0, 1, 0};
// The identity orientation, the body at rest with its forward axis on +y; Place uses it unless
// told otherwise.
const Real32x9 kFacingNorth{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};

// A kind and a node of one queued step.
using Step = std::pair<int32_t, int32_t>;

// Adds to the agent fixture a chain of the four nodes (0 at x = 0, 1 at 4 m, 2 at 8 m, 3 at 12 m)
// and one agent standing on node 0, with helpers that read its movement queue, node weights and
// control channels.
class MovementTest : public AgentFixture {
protected:
    void SetUp() override {
        AgentFixture::SetUp();
        // Links each node only to the next, so 0-1-2-3 is the one route between any two of them; a
        // node a test adds is reachable only through links that test creates.
        for (int32_t id = 0; id + 1 < kNodes; ++id) Graph_CreateLink(&graph_->tGraph, id, id + 1, 0);
        agent_ = NewAgent(kAgentID);
        body_ = HumanAI_GetBody(agent_);
        // Puts the agent on node 0 at the identity facing with zeroed channels, the start of every
        // test.
        Place(NodePos(0));
    }

    // Reads the node's position from the graph instead of recomputing id × 4 m.
    Real64x3 NodePos(int32_t id) {
        Real64x3 p{};
        Graph_GetNodePos(&p, Graph_GetNode(&graph_->tGraph, id));
        return p;
    }
    // Reads the weight field off the node, where both the standing agent and its queued steps show
    // up.
    float Weight(int32_t id) { return Graph_GetNode(&graph_->tGraph, id)->fWeight; }
    // Moves the body (and its eye, as the agent's tick refreshes it) and
    // clears the requests of the last step.
    void Place(const Real64x3& at, const Real32x9& facing = kFacingNorth) { PlaceAgent(agent_, at, facing); }
    // Zeroes every channel so a repeated call can be checked without the first call's values.
    void ClearChannels() { std::fill(std::begin(A(agent_)->avChannel), std::end(A(agent_)->avChannel), 0.0f); }
    float Channel(int32_t i) { return A(agent_)->avChannel[i]; }
    // Walks the movement queue in order, pairing each step's kind with its node, for whole-route
    // comparisons.
    std::vector<Step> Steps(QTask* agent) {
        std::vector<Step> steps;
        for (Node* n = List_First(&A(agent)->tMovementQueue); n; n = Node_Next(n)) {
            const auto* item = reinterpret_cast<const HumanAIMovementQueueItem*>(n);
            steps.push_back({item->eKind, item->nNode});
        }
        return steps;
    }
    HumanAIMovementQueueItem* First() {
        return reinterpret_cast<HumanAIMovementQueueItem*>(List_First(&A(agent_)->tMovementQueue));
    }
    // Moves to the first step's position and walks the step.
    int32_t ArriveAtFirst() {
        // Keeps the body's current orientation while moving it onto the step, so arriving does not
        // reset the facing; the returned value is 0 in these tests when the step was taken and
        // dropped from the queue.
        Place(First()->vPosition, Human_Get(body_)->tBoneDynCubeObj.tModelObj.mOrientation);
        return HumanAI_MoveCharacter(agent_);
    }
    AISquad* Squad() { return reinterpret_cast<AISquad*>(squad_); }
    // Sets the door criterion on each listed node, which route building turns into door steps.
    void SetDoorNodes(std::initializer_list<int32_t> ids) {
        for (int32_t id : ids) Graph_GetNode(&graph_->tGraph, id)->nCriteria = AIGraph_GetDoorNodeCriteria();
    }

    QTask* agent_ = nullptr;
    // The agent's soldier body, whose position, orientation and state the tests set directly.
    QTask* body_ = nullptr;
};

// The agent stands at the origin, so each offset is the destination relative to it. At 4096 units
// a metre, 30 cm is 1228.8: the rows accept 1228.8 on x and y together, a diagonal of about 1738,
// so each horizontal axis is bounded on its own, while 1229 on x alone fails. Height passes up to
// 2 m (8192) above or below and fails one unit further.
TEST_F(MovementTest, AStepIsReachedOnlyWithin30CentimetresAcrossAnd2MetresInHeight) {
    const struct {
        Real64x3 vOffset;
        int32_t isReached;
    } rows[] = {
        {{M, 0, 0}, 0},           {{0, M, 0}, 0},           {{0, 0, 2.5 * M}, 0},         {{0, 0, -2.5 * M}, 0},
        {{1228.8, 1228.8, -2 * M}, 1}, {{-1228.8, -1228.8, 2 * M}, 1}, {{1229.0, 0, 0}, 0}, {{0, 0, 2 * M + 1.0}, 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(HumanAI_IsDestinationReached(agent_, &row.vOffset), row.isReached)
            << row.vOffset.x << " " << row.vOffset.y << " " << row.vOffset.z;
}

// The route to node 3 holds four steps, node 0 included, so four items leave the pool. Node 0 then
// weighs twice kWeight (standing plus a step) and nodes 1-3 once each. Clearing returns all four
// and drops the step weights to zero, leaving only the standing weight on node 0.
TEST_F(MovementTest, QueuedStepsWeighTheirNodesAndGoBackToTheSharedPool) {
    EXPECT_EQ(HumanAI_GetFreeMovementQueueItemCount(), HUMANAI_MOVEMENT_POOL);
    EXPECT_EQ(Weight(0), kWeight) << "the agent stands there";
    EXPECT_EQ(HumanAI_MoveCharacterToNode(agent_, 3), 0);
    EXPECT_EQ(Steps(agent_), (std::vector<Step>{{0, 0}, {0, 1}, {0, 2}, {0, 3}}));
    EXPECT_EQ(A(agent_)->nDestinationNode, 3);
    EXPECT_EQ(A(agent_)->nCurrentStartNode, 0);
    EXPECT_EQ(HumanAI_GetFreeMovementQueueItemCount(), HUMANAI_MOVEMENT_POOL - 4);
    EXPECT_EQ(Weight(0), 2 * kWeight);
    for (int32_t id = 1; id < 4; ++id) EXPECT_EQ(Weight(id), kWeight) << id;

    // Empties the queue, resets the destination and removes the step weights in one call.
    HumanAI_ClearMovementData(agent_);
    EXPECT_EQ(HumanAI_IsEmptyMovementQueue(agent_), 1);
    EXPECT_EQ(A(agent_)->nDestinationNode, 0);
    EXPECT_EQ(HumanAI_GetFreeMovementQueueItemCount(), HUMANAI_MOVEMENT_POOL);
    EXPECT_EQ(Weight(0), kWeight);
    for (int32_t id = 1; id < 4; ++id) EXPECT_EQ(Weight(id), 0.0f) << id;

    // The pool is shared: what one agent holds, another cannot draw.
    QTask* other = NewAgent(kOtherAgentID, NodePos(3));
    // Counts draws until the pool runs dry; it equals the full pool because the first agent holds
    // nothing after the clear.
    int32_t drawn = 0;
    while (HumanAI_GetFreeMovementQueueItem(other)) ++drawn;
    EXPECT_EQ(drawn, HUMANAI_MOVEMENT_POOL);
    // With the other agent holding every item, a draw for the first agent yields null.
    EXPECT_EQ(HumanAI_GetFreeMovementQueueItem(agent_), nullptr);
    // Deleting the agent alone returns its items; its queue is not cleared first.
    QTask_Delete(other);
    EXPECT_EQ(HumanAI_GetFreeMovementQueueItemCount(), HUMANAI_MOVEMENT_POOL) << "deletion gives the steps back";
}

// Two items are left free but the route 0-3 needs four: the move takes none, puts no step weight
// on any node and leaves the soldier alive. Once the other agent's queue is cleared the same call
// finds room and queues all four steps.
TEST_F(MovementTest, ARouteThatDoesNotFitThePoolIsDroppedWholeAndSearchedAgain) {
    QTask* other = NewAgent(kOtherAgentID, NodePos(3));
    while (HumanAI_GetFreeMovementQueueItemCount() > 2) HumanAI_GetFreeMovementQueueItem(other);
    // Returns 0 as a move still under way although nothing was queued, so the next call searches
    // again.
    EXPECT_EQ(HumanAI_MoveCharacterToNode(agent_, 3), 0);
    EXPECT_EQ(HumanAI_IsEmptyMovementQueue(agent_), 1) << "never half a route";
    EXPECT_EQ(HumanAI_GetFreeMovementQueueItemCount(), 2);
    EXPECT_EQ(Weight(2), 0.0f);
    EXPECT_EQ(Human_IsDead(body_), 0);

    HumanAI_ClearMovementQueue(other);
    EXPECT_EQ(HumanAI_MoveCharacterToNode(agent_, 3), 0);
    EXPECT_EQ(Steps(agent_).size(), 4u);
    QTask_Delete(other);
}

// Two failures are told apart: a search that runs out of A* search nodes leaves the soldier alive
// with an empty queue and succeeds once they are released, while a search to a node no link
// reaches kills the soldier by pushing its damage past its maximum.
TEST_F(MovementTest, OnlyAGoalTheSearchProvesUnreachableKillsTheSoldier) {
    // Every search node taken: the search fails for want of nodes, not of a route.
    std::vector<AStarSearchNode*> claimed;
    while (AStarSearchNode* n = AIGraphAStarSearch_ClaimSearchNode()) claimed.push_back(n);
    EXPECT_EQ(HumanAI_MoveCharacterToNode(agent_, 3), 0);
    EXPECT_EQ(Human_IsDead(body_), 0);
    EXPECT_EQ(HumanAI_IsEmptyMovementQueue(agent_), 1);
    // Gives the claimed nodes back to the search, so the repeated call can find the route.
    for (AStarSearchNode* n : claimed) AIGraphAStarSearch_ReleaseSearchNode(n);
    EXPECT_EQ(HumanAI_MoveCharacterToNode(agent_, 3), 0) << "tried again next tick";
    EXPECT_EQ(Steps(agent_).size(), 4u);

    // A node no link reaches.
    const Real64x3 island{0, 40 * M, 0};
    // Node 9 lies 40 m north with no link, so no search can reach it.
    Graph_CreateNode(&graph_->tGraph, 9, &island, 0.0f, 1.0f, nullptr, "", 0.0f, 0);
    // Drops the route to node 3 so the move to node 9 starts a fresh search.
    HumanAI_ClearMovementData(agent_);
    EXPECT_EQ(HumanAI_MoveCharacterToNode(agent_, 9), 0);
    EXPECT_EQ(Human_IsDead(body_), 1);
    EXPECT_GT(Human_Get(body_)->Damage.vDamage, Human_Get(body_)->Damage.vMaxDamage);
}

// Walks the route 0→1→2 by placing the agent on each step in turn. Each arrival makes that node
// current and the former current node previous (-1 before the first), and sets the legal pair to
// the current and next node, in use while steps remain; on node 2 the pair is (2, 2), out of use,
// and the queue is empty.
TEST_F(MovementTest, WalkingARouteMakesEachNodeCurrentAndKeepsTheLegalPair) {
    EXPECT_EQ(HumanAI_MoveCharacterToNode(agent_, 2), 0);
    struct Expect {
        int32_t nCurrent, nPrevious, nLegal1, nLegal2, isUse;
        size_t nLeft;
    };
    const Expect expected[] = {{0, -1, 0, 1, 1, 2}, {1, 0, 1, 2, 1, 1}, {2, 1, 2, 2, 0, 0}};
    for (const Expect& e : expected) {
        EXPECT_EQ(ArriveAtFirst(), 0);
        HumanAI* a = A(agent_);
        EXPECT_EQ(a->nCurrentNode, e.nCurrent);
        EXPECT_EQ(a->nPreviousNode, e.nPrevious);
        EXPECT_EQ(a->nLegalNode1, e.nLegal1);
        EXPECT_EQ(a->nLegalNode2, e.nLegal2);
        EXPECT_EQ(a->isUseLegalNodes, e.isUse);
        EXPECT_EQ(Steps(agent_).size(), e.nLeft);
    }
    EXPECT_EQ(Weight(2), kWeight) << "only the agent's own weight is left";
    // On node 2 with an empty queue, asking for node 2 returns 1 and walking returns 2, while the
    // destination stays node 2.
    EXPECT_EQ(HumanAI_MoveCharacterToNode(agent_, 2), 1) << "there";
    EXPECT_EQ(HumanAI_MoveCharacter(agent_), 2);
    EXPECT_EQ(A(agent_)->nDestinationNode, 2);
}

// The agent stands at x = 5 m, between nodes 1 (4 m) and 2 (8 m), with node 0 as its current node.
// Normally the route back to node 0 starts at node 1, the legal node nearer the goal. In a vehicle
// squad a goal equal to the current node counts as reached at once, while a route to node 3 still
// starts from node 2.
TEST_F(MovementTest, OnItsCurrentNodeAVehicleSquadsAgentHasNothingToDoEvenAwayFromIt) {
    // Between nodes 1 and 2 and 5 m from node 0, its current node.
    Place(Real64x3{5 * M, 0, 0});
    HumanAI* a = A(agent_);
    a->nLegalNode1 = 1;
    a->nLegalNode2 = 2;
    a->isUseLegalNodes = 1;
    EXPECT_EQ(HumanAI_MoveCharacterToNode(agent_, 0), 0) << "walks back from node 1";
    EXPECT_EQ(Steps(agent_), (std::vector<Step>{{0, 1}, {0, 0}}));
    HumanAI_ClearMovementData(agent_);
    Squad()->eSquadType = AIType_OnVehicle;
    // Returns 1, reached, with nothing queued, although the body stands 5 m from the node.
    EXPECT_EQ(HumanAI_MoveCharacterToNode(agent_, 0), 1);
    EXPECT_EQ(HumanAI_IsEmptyMovementQueue(agent_), 1);
    EXPECT_EQ(HumanAI_MoveCharacterToNode(agent_, 3), 0) << "another node is still walked to";
    EXPECT_EQ(Steps(agent_), (std::vector<Step>{{0, 2}, {0, 3}}));
}

// Resuming queues the route from node 0 to node 3 without node 0 itself and sets the same
// destination and start node a move would; a following move to the same goal keeps those three
// steps.
TEST_F(MovementTest, AResumedRouteStartsPastTheCurrentNode) {
    HumanAI_ResumeRoute(agent_, 3);
    EXPECT_EQ(Steps(agent_), (std::vector<Step>{{0, 1}, {0, 2}, {0, 3}}));
    EXPECT_EQ(A(agent_)->nDestinationNode, 3);
    EXPECT_EQ(A(agent_)->nCurrentStartNode, 0);
    EXPECT_EQ(HumanAI_MoveCharacterToNode(agent_, 3), 0) << "the held route is walked, not searched again";
    EXPECT_EQ(Steps(agent_).size(), 3u);
}

// With the agent at x = 6 m between its two legal nodes, the route starts from whichever lies
// nearer the goal. In the third row node 5 (12 m, 4 m) is 4 m from node 3 against 8 m for node 1,
// so the search starts at 5 and finds 5-1-2-3; as node 1 is the other legal node, step 5 is
// dropped, leaving 1, 2, 3.
TEST_F(MovementTest, BetweenTwoNodesARouteStartsFromTheOneNearerTheGoal) {
    // Node 5 lies near node 3 but is linked only to node 1.
    const Real64x3 side{12 * M, 4 * M, 0};
    // Node 5 adds a second way into node 1 only; it has no link to node 3.
    Graph_CreateNode(&graph_->tGraph, 5, &side, 0.0f, 1.0f, nullptr, "", 0.0f, 0);
    Graph_CreateLink(&graph_->tGraph, 5, 1, 0);
    const struct {
        int32_t nLegal1, nLegal2, nGoal;
        std::vector<int32_t> anNodes;
    } rows[] = {
        {1, 2, 3, {2, 3}},  // from the nearer one
        {1, 2, 0, {1, 0}},
        {1, 5, 3, {1, 2, 3}},  // from 5, whose next node is the other legal one: the first step is dropped
        {0, 1, 1, {1}},  // the nearer one is the goal: from the current node, already between
    };
    Place(Real64x3{6 * M, 0, 0});
    for (const auto& row : rows) {
        // Each row starts from an empty queue with only the legal pair and the goal changed.
        HumanAI_ClearMovementData(agent_);
        HumanAI* a = A(agent_);
        a->nLegalNode1 = row.nLegal1;
        a->nLegalNode2 = row.nLegal2;
        a->isUseLegalNodes = 1;
        HumanAI_MoveCharacterToNode(agent_, row.nGoal);
        std::vector<int32_t> nodes;
        for (const Step& s : Steps(agent_)) nodes.push_back(s.second);
        EXPECT_EQ(nodes, row.anNodes) << row.nLegal1 << "," << row.nLegal2 << "->" << row.nGoal;
    }
}

// The destination lies 4 m north of the north-facing body. Walking backward needs ALERTED without
// ACTIVATING, an aim behind other than the agent's own position, and a seen target; strafing
// toward a side aim is chosen with or without one, left for an aim east and right for one west. An
// aim straight above has no horizontal direction and keeps forward. Every choice restarts the
// countdown at 30.
TEST_F(MovementTest, AnAlertedAgentWalksBackwardFromItsAimOnlyWhileItSeesATarget) {
    const Real64x3 north{0, 4 * M, 0};
    const struct {
        int32_t nFlags;
        Real64x3 vAim;
        int8_t isDetection;
        int32_t eMode;
    } rows[] = {
        {0, {0, -10 * M, 0}, 1, HUMANAI_STEER_FORWARD},
        {HUMANAI_FLAG_ALERTED | HUMANAI_FLAG_ACTIVATING, {0, -10 * M, 0}, 1, HUMANAI_STEER_FORWARD},
        {HUMANAI_FLAG_ALERTED, {0, 0, 0}, 1, HUMANAI_STEER_FORWARD},
        {HUMANAI_FLAG_ALERTED, {0, -10 * M, 0}, 1, HUMANAI_STEER_BACKWARD},
        {HUMANAI_FLAG_ALERTED, {0, -10 * M, 0}, 0, HUMANAI_STEER_FORWARD},
        {HUMANAI_FLAG_ALERTED, {0, 10 * M, 0}, 1, HUMANAI_STEER_FORWARD},
        {HUMANAI_FLAG_ALERTED, {10 * M, 0, 0}, 1, HUMANAI_STEER_LEFT},
        {HUMANAI_FLAG_ALERTED, {-10 * M, 0, 0}, 0, HUMANAI_STEER_RIGHT},
        {HUMANAI_FLAG_ALERTED, {0, 0, 10 * M}, 1, HUMANAI_STEER_FORWARD},  // straight above: no direction
    };
    for (const auto& row : rows) {
        HumanAI* a = A(agent_);
        // Resets mode and countdown so each row's choice is made fresh, not held over from the
        // last.
        a->eSteeringMode = 0;
        a->nSteeringCountdown = 0;
        a->nFlags = row.nFlags;
        a->vAimPosition = row.vAim;
        a->isDetection = row.isDetection;
        HumanAI_PointCharacterTowardsDestination(agent_, &north);
        EXPECT_EQ(a->eSteeringMode, row.eMode) << row.nFlags << " " << row.vAim.x << "," << row.vAim.y;
        EXPECT_EQ(a->nSteeringCountdown, 30);
    }
}

// A large tense timer keeps the agent alerted each tick. After a left strafe the aim moves ahead;
// the mode stays left while the countdown runs and turns forward on the 30th tick, the 30 each
// choice sets. A switch from left to right does not wait.
TEST_F(MovementTest, AChangeFromStrafingToForwardWaitsForTheCountdown) {
    Squad()->nTenseTimer = 1000;  // alerted on every tick
    // One tick first, so the alert state comes from the squad timer before the first choice.
    Tick(agent_);
    HumanAI* a = A(agent_);
    const Real64x3 north{0, 4 * M, 0};
    a->vAimPosition = Real64x3{10 * M, 0, 0};
    HumanAI_PointCharacterTowardsDestination(agent_, &north);
    ASSERT_EQ(a->eSteeringMode, HUMANAI_STEER_LEFT);
    a->vAimPosition = Real64x3{0, 10 * M, 0};
    int32_t ticks = 0;
    // Capped at 40 ticks so a mode that never changes fails the count instead of looping forever.
    for (; ticks < 40 && a->eSteeringMode == HUMANAI_STEER_LEFT; ++ticks) {
        Tick(agent_);
        HumanAI_PointCharacterTowardsDestination(agent_, &north);
    }
    EXPECT_EQ(ticks, 30);
    EXPECT_EQ(a->eSteeringMode, HUMANAI_STEER_FORWARD);
    // From one side to the other at once.
    a->eSteeringMode = HUMANAI_STEER_LEFT;
    a->vAimPosition = Real64x3{-10 * M, 0, 0};
    Tick(agent_);
    HumanAI_PointCharacterTowardsDestination(agent_, &north);
    EXPECT_EQ(a->eSteeringMode, HUMANAI_STEER_RIGHT);
}

// Each row places the agent at node 0 facing north and calls one form. A roll is asked for only
// with a seen target and a destination 2.5 to 3 m aside: 2.75 m rolls, 2 m and 3.5 m do not, nor
// does one about 4 degrees off the side (atan(0.2 / 2.75)), nor the backward form. A destination
// 90 degrees off leaves the move channel at 0. After a roll the 300-tick countdown blocks the
// next.
TEST_F(MovementTest, TheStrafingFormsRollOnlyToADestinationTwoAndAHalfToThreeMetresAside) {
    using Form = void (*)(QTask*, const Real64x3*);
    const struct {
        Form pfForm;
        Real64x3 vDestination;
        int8_t isDetection;
        int32_t nMoveChannel;
        float fMove;
        int32_t nRollChannel;  // -1 none
    } rows[] = {
        {HumanAI_PointCharacterTowardsDestinationLeft, {-2.75 * M, 0, 0}, 1, 2, 1.0f, 36},
        {HumanAI_PointCharacterTowardsDestinationRight, {2.75 * M, 0, 0}, 1, 3, 1.0f, 37},
        {HumanAI_PointCharacterTowardsDestinationLeft, {-2 * M, 0, 0}, 1, 2, 1.0f, -1},
        {HumanAI_PointCharacterTowardsDestinationLeft, {-3.5 * M, 0, 0}, 1, 2, 1.0f, -1},
        {HumanAI_PointCharacterTowardsDestinationRight, {2.75 * M, 0, 0}, 0, 3, 1.0f, -1},
        {HumanAI_PointCharacterTowardsDestinationBackward, {0, -2.75 * M, 0}, 1, 5, 1.0f, -1},
        {HumanAI_PointCharacterTowardsDestinationLeft, {0, 4 * M, 0}, 1, 2, 0.0f, -1},  // 90 degrees off
        {HumanAI_PointCharacterTowardsDestinationRight, {2.75 * M, 0.2 * M, 0}, 1, 3, 1.0f, -1},  // 4 degrees off
    };
    for (const auto& row : rows) {
        Place(NodePos(0));
        HumanAI* a = A(agent_);
        a->isDetection = row.isDetection;
        // A zero roll countdown lets every row roll.
        a->nRollCountdown = 0;
        row.pfForm(agent_, &row.vDestination);
        EXPECT_EQ(Channel(row.nMoveChannel), row.fMove) << row.vDestination.x << "," << row.vDestination.y;
        // The two roll channels summed: exactly one is set when a roll is expected, neither
        // otherwise.
        EXPECT_EQ(Channel(36) + Channel(37), row.nRollChannel < 0 ? 0.0f : 1.0f) << row.vDestination.x;
        if (row.nRollChannel >= 0) {
            EXPECT_EQ(Channel(row.nRollChannel), 1.0f);
            EXPECT_EQ(a->nRollCountdown, 300);
            ClearChannels();
            row.pfForm(agent_, &row.vDestination);
            EXPECT_EQ(Channel(row.nRollChannel), 0.0f) << "not again while the countdown runs";
        }
    }
}

// Facing north at node 0, a destination straight ahead presses forward without turning. One 45
// degrees aside turns at the full limit, the channel holding fGammaTurnLimit over π, signed by
// side, and presses forward only when the body state is already 5 or 6; one behind turns without
// walking. Each call leaves the mode at forward.
TEST_F(MovementTest, WalkingForwardPressesOnlyWhenHeadedAtTheDestinationOrAlreadyWalking) {
    HumanAI* a = A(agent_);
    const struct {
        Real64x3 vDestination;
        int32_t nState;
        float fForward;
        float fTurn;
    } rows[] = {
        {{0, 4 * M, 0}, 0, 1.0f, 0.0f},
        // 45 degrees right: slowed, turning
        {{4 * M, 4 * M, 0}, 0, 0.0f, a->fGammaTurnLimit / float(REAL64_PI_NEAREST)},
        {{-4 * M, 4 * M, 0}, 0, 0.0f, -a->fGammaTurnLimit / float(REAL64_PI_NEAREST)},
        {{4 * M, 4 * M, 0}, 5, 1.0f, a->fGammaTurnLimit / float(REAL64_PI_NEAREST)},  // already running forward
        {{4 * M, 4 * M, 0}, 6, 1.0f, a->fGammaTurnLimit / float(REAL64_PI_NEAREST)},
        {{0, -4 * M, 0}, 0, 0.0f, a->fGammaTurnLimit / float(REAL64_PI_NEAREST)},
    };
    for (const auto& row : rows) {
        Place(NodePos(0));
        // The body state decides whether forward is pressed while turning, so each row sets it.
        Human_Get(body_)->tState.nStateState = row.nState;
        HumanAI_PointCharacterTowardsDestinationForward(agent_, &row.vDestination);
        EXPECT_EQ(Channel(4), row.fForward) << row.vDestination.x << "," << row.vDestination.y << " " << row.nState;
        EXPECT_FLOAT_EQ(Channel(0), row.fTurn) << row.vDestination.x << "," << row.vDestination.y;
        EXPECT_EQ(a->eSteeringMode, HUMANAI_STEER_FORWARD);
    }
    // At the destination only the move channel is written.
    Place(NodePos(0));
    Human_Get(body_)->tState.nStateState = 0;
    const Real64x3 here = NodePos(0);
    HumanAI_PointCharacterTowardsDestinationForward(agent_, &here);
    EXPECT_EQ(Channel(4), 0.0f);
    EXPECT_EQ(Channel(0), 0.0f);
}

// The turn channel carries the yaw error over π, clamped to ±fGammaTurnLimit/π; the look channel
// does the same for pitch when not levelled. Inside the tolerance the call returns 1 and leaves
// channel 34 at 0, outside it returns 0 and sets it to 1. Worked row: 0.1 m aside at 10 m is
// atan(0.01), about 0.57 degrees, inside 2 degrees, so the turn is atan(0.01)/π, about 0.0032.
TEST_F(MovementTest, FacingTurnsWithinTheLimitsAndTurnsOnTheSpotUntilWithinTheTolerance) {
    HumanAI* a = A(agent_);
    const float turn = a->fGammaTurnLimit / float(REAL64_PI_NEAREST);
    const float look = a->fAlphaTurnLimit / float(REAL64_PI_NEAREST);
    // Targets at this height are level with the eye, so only yaw counts in those rows.
    const double eye = 1.6 * M;
    const struct {
        Real64x3 vPosition;
        double fTolerance;
        int32_t isLevel;
        int32_t isFacing;
        float fTurn, fLook;
    } rows[] = {
        {{0, 10 * M, eye}, 2, 1, 1, 0.0f, 0.0f},
        {{10 * M, 10 * M, eye}, 5, 1, 0, turn, 0.0f},
        {{-10 * M, 10 * M, eye}, 5, 1, 0, -turn, 0.0f},
        {{0.1 * M, 10 * M, eye}, 2, 1, 1, float(std::atan(0.01) / REAL64_PI_NEAREST), 0.0f},
        {{0, 10 * M, 20 * M}, 2, 1, 1, 0.0f, 0.0f},  // levelled: the height does not count
        {{0, 10 * M, 20 * M}, 2, 0, 1, 0.0f, look},
        {{0, -10 * M, 20 * M}, 5, 0, 0, -turn, 0.0f},  // behind: the eye keeps its pitch
    };
    for (const auto& row : rows) {
        Place(NodePos(0));
        EXPECT_EQ(HumanAI_FacePosition(agent_, &row.vPosition, float(row.fTolerance * kDegree), row.isLevel),
                  row.isFacing)
            << row.vPosition.x << "," << row.vPosition.y << "," << row.vPosition.z;
        EXPECT_NEAR(Channel(0), row.fTurn, 1e-6f) << row.vPosition.x << "," << row.vPosition.y;
        EXPECT_NEAR(Channel(1), row.fLook, 1e-6f) << row.vPosition.z;
        EXPECT_EQ(Channel(34), row.isFacing ? 0.0f : 1.0f);
    }
}

TEST_F(MovementTest, FacingSelectsItsSpeedFromTheAlertAndTheTargetNeedsAnAimPosition) {
    HumanAI* a = A(agent_);
    const Real64x3 right{10 * M, 0, 1.6 * M};
    const struct {
        int32_t nFlags;
        double fLook, fTurn;
    } rows[] = {{HUMANAI_FLAG_ALERTED, 24, 12}, {0, 12, 6}};
    for (const auto& row : rows) {
        Place(NodePos(0));
        a->nFlags = row.nFlags;
        EXPECT_EQ(HumanAI_FacePositionSelectSpeed(agent_, &right, float(5 * kDegree), 1), 0);
        EXPECT_NEAR(a->fAlphaTurnLimit, row.fLook * kDegree, 1e-6);
        EXPECT_NEAR(a->fGammaTurnLimit, row.fTurn * kDegree, 1e-6);
        EXPECT_NEAR(Channel(0), row.fTurn / 180.0, 1e-6);
    }
    Place(NodePos(0));
    a->vAimPosition = Real64x3{};
    EXPECT_EQ(HumanAI_FaceTarget(agent_), 0);
    EXPECT_EQ(Channel(34), 0.0f) << "no aim position: nothing";
    a->vAimPosition = Real64x3{0.2 * M, 10 * M, 0};
    EXPECT_EQ(HumanAI_FaceTarget(agent_), 1) << "within 5 degrees";
    a->vAimPosition = Real64x3{2 * M, 10 * M, 0};
    EXPECT_EQ(HumanAI_FaceTarget(agent_), 0);
}

// Patrol moves set both limits to 0.20944 rad (12 degrees), attack moves to 0.314159 (18 degrees).
// Channel 23 is 0 on a new soldier, stays 0 after walk and becomes 1 after run.
TEST_F(MovementTest, TheTurnLimitsOfPatrolAndAttackMovesAndTheGaitToggle) {
    HumanAI* a = A(agent_);
    HumanAI_PatrolMoveCharacterToNode(agent_, 1);
    EXPECT_FLOAT_EQ(a->fGammaTurnLimit, 0.20944f);
    EXPECT_FLOAT_EQ(a->fAlphaTurnLimit, 0.20944f);
    HumanAI_AttackMoveCharacterToNode(agent_, 1);
    EXPECT_FLOAT_EQ(a->fGammaTurnLimit, 0.314159f);
    EXPECT_FLOAT_EQ(a->fAlphaTurnLimit, 0.314159f);
    // A new soldier walks: only running changes the gait.
    HumanAI_MakeAIWalk(agent_);
    EXPECT_EQ(Channel(23), 0.0f);
    HumanAI_MakeAIRun(agent_);
    EXPECT_EQ(Channel(23), 1.0f);
}

// The base fixture defines no flash-bang, so a throw step set by hand is walked toward node 1 like
// a walk step: the call returns 1, channels 32 and 34 stay 0 and the mode is forward.
TEST_F(MovementTest, WithoutAFlashBangAThrowStepIsWalkedLikeAnyOther) {
    ASSERT_EQ(WeaponType_GetWeaponTypeScriptID("WEAPON_ID_FLASHBANG"), nullptr);
    // Drawn for this agent and filled in by hand as a throw at node 1; no route search is
    // involved.
    HumanAIMovementQueueItem* item = HumanAI_GetFreeMovementQueueItem(agent_);
    item->eKind = HUMANAI_MOVE_THROW;
    item->nNode = 1;
    item->vPosition = NodePos(1);
    EXPECT_EQ(HumanAI_MoveCharacter(agent_), 1);
    EXPECT_EQ(Channel(32), 0.0f);
    EXPECT_EQ(Channel(34), 0.0f) << "no turn on the spot to face a throw";
    EXPECT_EQ(A(agent_)->eSteeringMode, HUMANAI_STEER_FORWARD);
}

// ---- Doors and throws ----

// Nodes 1 and 2 stand either side of a door; node 2 is inside a room.
class DoorMovementTest : public MovementTest {
protected:
    // Marks nodes 1 and 2 as door nodes, gives node 2 a sector, puts a door at x = 6 m, midway
    // between them, and defines the flash-bang and grenade weapons.
    void SetUp() override {
        MovementTest::SetUp();
        SetDoorNodes({1, 2});
        room_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        // The sector on the far door node; the route table below plans a throw only while it is
        // set.
        Graph_GetNode(&graph_->tGraph, 2)->ptSector = room_;
        door_ = QTask_NewFn(nullptr, Door_GetQTaskType(), nullptr);
        ModelObj_Get(door_)->tDynCubeObj.tQObj.vPosition = Real64x3{6 * M, 0, 0};
        defs_ = std::make_unique<WeaponDefs>();
        defs_->AddWeapon("WEAPON_ID_FLASHBANG", "flashbang", 0, 0);
        defs_->AddWeapon("WEAPON_ID_GRENADE", "grenade", 0, 0);
    }
    void TearDown() override {
        // The weapon definitions go first, before the tasks and the base fixture are torn down.
        defs_.reset();
        QTask_Delete(door_);
        QTask_Delete(room_);
        MovementTest::TearDown();
    }
    // A tough leader of a squad searching an area.
    void MakeThrower() {
        // Type 1, one of the types the route table shows throwing.
        A(agent_)->eAIType = 1;
        SetSquadState(AISquadState_SearchArea);
        SetSquadLeader(agent_);
    }
    Door* D() { return Door_Get(door_); }

    QTask* room_ = nullptr;
    QTask* door_ = nullptr;
    std::unique_ptr<WeaponDefs> defs_;
};

// In these rows a throw is planned only when the type is non-zero, the squad is in one of the
// three search states, the agent leads team 0 and the far door node has a sector. Then the door
// step at node 1 is followed by a throw step and a second door step; otherwise the route has one
// door step.
TEST_F(DoorMovementTest, ADoorBetweenTwoDoorNodesMakesADoorStepAndAToughSearchingLeaderThrowsFirst) {
    constexpr int32_t W = HUMANAI_MOVE_WALK, D = HUMANAI_MOVE_DOOR, T = HUMANAI_MOVE_THROW;
    const std::vector<Step> plain{{W, 0}, {D, 1}, {W, 2}, {W, 3}};
    const std::vector<Step> thrown{{W, 0}, {D, 1}, {T, 1}, {D, 1}, {W, 2}, {W, 3}};
    const struct {
        int32_t eAIType, eSquadState;
        bool isLeader, isRoom;
        const std::vector<Step>* ptSteps;
    } rows[] = {
        {0, AISquadState_SearchArea, true, true, &plain},
        {1, AISquadState_Idle, true, true, &plain},
        {1, AISquadState_SearchArea, false, true, &plain},
        {1, AISquadState_SearchArea, true, false, &plain},
        {3, AISquadState_MoveSearchInDirection, true, true, &thrown},
        {5, AISquadState_LookSearchInDirection, true, true, &thrown},
        {1, AISquadState_SearchArea, true, true, &thrown},
    };
    for (const auto& row : rows) {
        HumanAI_ClearMovementData(agent_);
        A(agent_)->eAIType = row.eAIType;
        SetSquadState(row.eSquadState);
        SetSquadLeader(row.isLeader ? agent_ : nullptr);
        Graph_GetNode(&graph_->tGraph, 2)->ptSector = row.isRoom ? room_ : nullptr;
        // The last row leaves the thrown route queued for the position checks that follow.
        HumanAI_MoveCharacterToNode(agent_, 3);
        EXPECT_EQ(Steps(agent_), *row.ptSteps) << row.eAIType << " " << row.eSquadState << " " << row.isLeader;
    }
    // The throw lands 1.5 m past the far door node and 0.5 m up; the second
    // door step stands on that node.
    auto* item = reinterpret_cast<HumanAIMovementQueueItem*>(Node_Next(Node_Next(&First()->tNode)));
    EXPECT_EQ(item->vPosition.x, 8 * M + 1.5 * M);
    EXPECT_EQ(item->vPosition.y, 0.0);
    EXPECT_EQ(item->vPosition.z, 0.5 * M);
    auto* second = reinterpret_cast<HumanAIMovementQueueItem*>(Node_Next(&item->tNode));
    EXPECT_EQ(second->vPosition.x, 8 * M);
}

// The door step goes in phases: 2 m short, the agent walks on and looks up no door; 25 cm short
// (1024 units), inside the 30 cm reach, the door is found, toggled open and faced. While opening
// it is faced, while closing toggled open again; once open it is held for 300 ticks, the step
// completes, node 1 becomes current and the door reference is cleared.
TEST_F(DoorMovementTest, AClosedDoorIsOpenedFacedWhileItOpensAndHeldWhileWalkedThrough) {
    HumanAI_MoveCharacterToNode(agent_, 3);
    EXPECT_EQ(ArriveAtFirst(), 0);
    ASSERT_EQ(First()->eKind, HUMANAI_MOVE_DOOR);
    // Short of the door step: walk to it.
    Place(Real64x3{2 * M, 0, 0}, kFacingEast);
    EXPECT_EQ(HumanAI_MoveCharacter(agent_), 1);
    EXPECT_EQ(A(agent_)->isDoorLookedUp, 0);
    EXPECT_EQ(Channel(4), 1.0f);
    // At it, 25 cm short and facing north: the closed door is toggled open and faced.
    Place(Real64x3{4 * M - 1024.0, 0, 0});
    EXPECT_EQ(HumanAI_MoveCharacter(agent_), 1);
    EXPECT_EQ(A(agent_)->isDoorLookedUp, 1);
    EXPECT_EQ(QReference_GetQTask(A(agent_)->ptDoor), door_);
    EXPECT_EQ(D()->isOpenDoor, 1);
    EXPECT_EQ(Door_GetDoorStatus(door_), DOOR_STATUS_OPENING);
    EXPECT_GT(Channel(0), 0.0f) << "turning right toward the door step";
    EXPECT_EQ(Channel(34), 1.0f);
    // Opening: faced, not toggled again. An enemy only reported is forgotten
    // at the door; one seen is kept.
    AIDetection* detection = &A(agent_)->tDetection;
    // An enemy entry tied to the room sector in the other-team list, used to show what the door
    // step keeps.
    AIDetectionListItem* enemy = AIDetection_NewListItem(detection, &detection->tOtherTeamList, room_);
    ASSERT_NE(enemy, nullptr);
    // Unreported first, so the entry survives; the reported pass then empties the list.
    for (const uint8_t isReported : {0, 1}) {
        enemy->isReported = isReported;
        Place(Real64x3{4 * M - 1024.0, 0, 0});
        EXPECT_EQ(HumanAI_MoveCharacter(agent_), 1);
        EXPECT_EQ(D()->isOpenDoor, 1);
        EXPECT_EQ(Channel(34), 1.0f);
        EXPECT_EQ(List_IsEmpty(&detection->tOtherTeamList), isReported == 1);
    }
    // Closing again: toggled back open.
    D()->isOpenDoor = 0;
    D()->isClosed = 0;
    ASSERT_EQ(Door_GetDoorStatus(door_), DOOR_STATUS_CLOSING);
    EXPECT_EQ(HumanAI_MoveCharacter(agent_), 1);
    EXPECT_EQ(D()->isOpenDoor, 1);
    // Open: held for 300 ticks and the step is taken.
    D()->isOpen = 1;
    D()->fSlider = 1.0f;
    ASSERT_EQ(Door_GetDoorStatus(door_), DOOR_STATUS_OPEN);
    EXPECT_EQ(HumanAI_MoveCharacter(agent_), 0);
    EXPECT_EQ(D()->nHoldTimer, 300);
    EXPECT_EQ(A(agent_)->nCurrentNode, 1);
    EXPECT_EQ(A(agent_)->ptDoor, nullptr) << "forgotten on arrival";
    EXPECT_EQ(A(agent_)->isDoorLookedUp, 0);
}

// The player is on team 1 at the door step's x and the given distance north. With the door blocked
// and the player 2.9 m away the agent gets one visual gunshot event whose direction runs from the
// door step to the next step; at 3.1 m, or with an unblocked door, none comes.
TEST_F(DoorMovementTest, ABlockedDoorWithThePlayerCloseByIsTakenForAGunshotAtTheNextStep) {
    Tick(agent_);  // past the creation run: the agent takes events
    QTask* player = QTask_NewFn(nullptr, HumanPlayer_GetQTaskType(), nullptr);
    EXPECT_EQ(HumanPlayer_GetQTask(), player);
    Human_Get(player)->eTeam = 1;
    AIDetection* detection = &A(agent_)->tDetection;
    // The agent's visual gunshot queue, counted after each door step.
    const List& heard = A(agent_)->atEventQueue[AIEVENT_VISUAL_GUNSHOT];
    const struct {
        double fPlayerAside;  // metres from the door step
        bool isBlocked;
        bool isAlarm;
    } cases[] = {{2.9, true, true}, {3.1, true, false}, {2.9, false, false}};
    for (const auto& c : cases) {
        // Drops the last case's events so each count starts at zero.
        HumanAI_RemoveEvents(agent_);
        // Back at the start of the route.
        HumanAI_ClearMovementData(agent_);
        A(agent_)->isUseLegalNodes = 0;
        // Node 0 current again, so the route is searched from the start in each case.
        HumanAI_SetCurrentNode(agent_, 0);
        Place(NodePos(0));
        HumanAI_MoveCharacterToNode(agent_, 3);
        EXPECT_EQ(ArriveAtFirst(), 0);
        // Stops the loop instead of reading past a door step that was never queued.
        if (!First() || First()->eKind != HUMANAI_MOVE_DOOR) {
            ADD_FAILURE() << "no door step";
            break;
        }
        // The step after the door step; the event's direction is measured to it.
        const Real64x3 next = reinterpret_cast<HumanAIMovementQueueItem*>(Node_Next(&First()->tNode))->vPosition;
        // Held shut by something in its way.
        D()->isStopOnCollision = c.isBlocked ? 1 : 0;
        // A closed door with a short hold; collision stop is set per case to make it blocked or
        // not.
        D()->nHoldTimer = 5;
        D()->isOpen = D()->isOpenDoor = 0;
        D()->isClosed = 1;
        EXPECT_EQ(Door_IsBlocked(door_), c.isBlocked ? 1 : 0);
        // A fresh reported enemy each case, to show whether the door step forgets it.
        AIDetection_ClearDetection(detection);
        if (AIDetectionListItem* enemy = AIDetection_NewListItem(detection, &detection->tOtherTeamList, room_))
            enemy->isReported = 1;
        // At the door step, the player that far aside.
        Place(First()->vPosition);
        AgentFixture::Place(player, Real64x3{First()->vPosition.x, c.fPlayerAside * M, 0});
        EXPECT_EQ(HumanAI_MoveCharacter(agent_), 1) << c.fPlayerAside;
        EXPECT_EQ(D()->isOpenDoor, 1) << "the closed door is opened all the same";
        EXPECT_EQ(List_Length(&heard), c.isAlarm ? 1 : 0) << c.fPlayerAside << " " << c.isBlocked;
        // A reported enemy is forgotten only at a door that is not blocked.
        EXPECT_EQ(List_IsEmpty(&detection->tOtherTeamList), !c.isBlocked) << c.fPlayerAside;
        // Reads the event only when one is expected and was queued.
        if (!c.isAlarm || List_IsEmpty(&heard)) continue;
        // Sent from the next step (the agent then looks to the shooter himself).
        const auto* e = reinterpret_cast<const HumanAIEvent*>(List_First(&heard));
        EXPECT_EQ(e->vDirection.x, float(next.x - First()->vPosition.x));
        EXPECT_EQ(e->vDirection.y, float(next.y - First()->vPosition.y));
        EXPECT_EQ(e->iTeam, 1);
        EXPECT_EQ(QReference_GetQTask(e->ptSource), player);
    }
    // Clears level id 0 only when it names the player, so no id points at the deleted task.
    if (Level_GetQTaskFromLevelQTaskID(0) == player) Level_ClearQTaskID(0);
    QTask_Delete(player);
}

// With the door already open, the walk and door steps pass and the throw step leads. Facing north
// the agent only turns; facing east it asks for the throw, flash-bang as weapon and the throw
// position as aim, until the body state turns the step into a throw-wait. While waiting, each call
// refreshes the door's hold to 300 and the squad's rush timer to 150; once the state clears, the
// step ends and the grenade is the next throw weapon.
TEST_F(DoorMovementTest, AToughLeaderThrowsAFlashBangThroughTheDoorBeforeGoingIn) {
    MakeThrower();
    D()->isOpen = 1;
    D()->fSlider = 1.0f;
    HumanAI_MoveCharacterToNode(agent_, 3);
    EXPECT_EQ(ArriveAtFirst(), 0);
    EXPECT_EQ(ArriveAtFirst(), 0) << "through the open door";
    HumanAIMovementQueueItem* throwItem = First();
    ASSERT_EQ(throwItem->eKind, HUMANAI_MOVE_THROW);
    HumanAI* a = A(agent_);
    // Facing north, the throw lies east: turn first.
    Place(NodePos(1));
    EXPECT_EQ(HumanAI_MoveCharacter(agent_), 1);
    EXPECT_EQ(Channel(32), 0.0f);
    EXPECT_EQ(Channel(34), 1.0f);
    // Facing it: the throw is asked for until the body throws.
    Place(NodePos(1), kFacingEast);
    EXPECT_EQ(HumanAI_MoveCharacter(agent_), 1);
    EXPECT_EQ(Channel(32), 1.0f);
    EXPECT_EQ(a->nThrowWeaponID, WeaponType_GetIDFromScriptID("WEAPON_ID_FLASHBANG"));
    EXPECT_EQ(a->vAimPosition.x, throwItem->vPosition.x);
    EXPECT_EQ(throwItem->eKind, HUMANAI_MOVE_THROW);
    // The body state 12 moves the step on to throw-wait.
    Human_Get(body_)->tState.nStateState = 12;
    EXPECT_EQ(HumanAI_MoveCharacter(agent_), 1);
    EXPECT_EQ(throwItem->eKind, HUMANAI_MOVE_THROW_WAIT);
    // While the body throws: the door is held and the squad rushes.
    D()->nHoldTimer = 0;
    EXPECT_EQ(HumanAI_MoveCharacter(agent_), 1);
    EXPECT_EQ(D()->nHoldTimer, 300);
    EXPECT_EQ(Squad()->nRushTimer, 150);
    // Thrown: the grenade is the next throw, the step ends where the body stands.
    Human_Get(body_)->tState.nStateState = 0;
    EXPECT_EQ(HumanAI_MoveCharacter(agent_), 0);
    EXPECT_EQ(a->nThrowWeaponID, WeaponType_GetIDFromScriptID("WEAPON_ID_GRENADE"));
    EXPECT_EQ(Steps(agent_), (std::vector<Step>{{HUMANAI_MOVE_DOOR, 1}, {HUMANAI_MOVE_WALK, 2}, {HUMANAI_MOVE_WALK, 3}}));
}

}  // namespace
}  // namespace vaq2test
