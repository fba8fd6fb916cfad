// The AI navigation graph: its criteria, the nearest-node query, the walk
// towards a position, the border crossing and the heading of a direction.
#include "ai/aigraph.h"

#include <gtest/gtest.h>

#include "common/chain_fixture.h"
#include "level/parameterlist.h"
#include "script/script.h"
#include "common/units.h"

namespace {


// Each test gets a new, empty AIGraph task on the chain fixture. SetUp creates it, and TearDown
// deletes it through the embedded tGraph.tQTask before the chain is torn down.
class AIGraphTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        graph_ = reinterpret_cast<AIGraph*>(QTask_NewFn(nullptr, AIGraph_GetQTaskType(), nullptr));
    }
    void TearDown() override {
        QTask_Delete(&graph_->tGraph.tQTask);
        ChainFixture::TearDown();
    }
    // The criteria string is parsed as a script expression, so "NODECRITERIA_DOOR |
    // NODECRITERIA_STAIR" works. Radius defaults to 1, the other node arguments are zero or null,
    // and the new node is returned so tests can read it back.
    GraphNodeData* Node(int32_t id, Real64x3 at, const char* criteria = "", float radius = 1.0f) {
        return Graph_CreateNode(&graph_->tGraph, id, &at, 0.0f, radius, nullptr, criteria, 0.0f, 0);
    }
    void Link(int32_t a, int32_t b) { Graph_CreateLink(&graph_->tGraph, a, b, 0); }

    AIGraph* graph_ = nullptr;
};

// The four getters must give the bits 1, 2, 4 and 8 in the order vehicle, door, view, stair, and
// each script constant must parse to the same bit.
TEST_F(AIGraphTest, FourCriteriaAreScriptConstants) {
    const struct {
        const char* name;
        int32_t bit;
    } criteria[] = {
        {"NODECRITERIA_VEHICLE", AIGraph_GetVehicleNodeCriteria()},
        {"NODECRITERIA_DOOR", AIGraph_GetDoorNodeCriteria()},
        {"NODECRITERIA_VIEW", AIGraph_GetViewNodeCriteria()},
        {"NODECRITERIA_STAIR", AIGraph_GetStairNodeCriteria()},
    };
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(criteria[i].bit, 1 << i) << criteria[i].name;
        EXPECT_EQ(Script_ParseLineInt32(criteria[i].name), 1 << i) << criteria[i].name;
    }
    GraphNodeData* n = Node(0, {0, 0, 0}, "NODECRITERIA_DOOR | NODECRITERIA_STAIR");
    // Door is 2 and stair is 8, so the OR is 10.
    EXPECT_EQ(n->nCriteria, 10);
    EXPECT_EQ(AIGraph_CheckNodeCriteria(n, AIGraph_GetDoorNodeCriteria()), 1);
    EXPECT_EQ(AIGraph_CheckNodeCriteria(n, AIGraph_GetViewNodeCriteria()), 0);
    EXPECT_EQ(graph_->fNodeCoverMidOffset, 1.0);
    EXPECT_EQ(graph_->fMaxLinkLength, 30.0);
}

// The last argument of AIGraph_GetClosestNode lets vehicle nodes be chosen when it is 1. View
// nodes are skipped either way, so a graph with only a view node answers 0 and leaves out null.
TEST_F(AIGraphTest, NearestNodeSkipsViewAndVehicleNodes) {
    GraphNodeData* out = nullptr;
    const Real64x3 origin{0, 0, 0};
    Node(5, {M, 0, 0}, "NODECRITERIA_VIEW");
    EXPECT_EQ(AIGraph_GetClosestNode(&out, graph_, &origin, 1), 0) << "a lone view node";
    EXPECT_EQ(out, nullptr);
    // Nodes 9 and 7 are both 3 M from the origin. The tie goes to 7, the lower id.
    Node(9, {0, 3 * M, 0});
    Node(7, {-3 * M, 0, 0});
    EXPECT_EQ(AIGraph_GetClosestNode(&out, graph_, &origin, 0), 1);
    EXPECT_EQ(out->nID, 7) << "equally near: the lower id";
    // Vehicle node 3 is nearer, at 2 M, but it wins only when the last argument is 1.
    Node(3, {0, -2 * M, 0}, "NODECRITERIA_VEHICLE");
    EXPECT_EQ(AIGraph_GetClosestNode(&out, graph_, &origin, 0), 1);
    EXPECT_EQ(out->nID, 7);
    EXPECT_EQ(AIGraph_GetClosestNode(&out, graph_, &origin, 1), 1);
    EXPECT_EQ(out->nID, 3);
}

// A node of radius 2 contains a point 1.5 M away, which answers 2. At 2.5 M the point is outside
// but a node is still found, which answers 1.
TEST_F(AIGraphTest, InsideTheRadiusAnswersTwo) {
    Node(0, {0, 0, 0}, "", 2.0f);
    GraphNodeData* out = nullptr;
    const Real64x3 near{1.5 * M, 0, 0}, far{2.5 * M, 0, 0};
    EXPECT_EQ(AIGraph_GetClosestNode(&out, graph_, &near, 0), 2);
    EXPECT_EQ(AIGraph_GetClosestNode(&out, graph_, &far, 0), 1);
}

TEST_F(AIGraphTest, TheWalkStepsToNearerNeighboursAndNotOntoVehicleNodes) {
    // Nodes 0 to 3 sit 10 M apart along x and are linked in a line. Vehicle node 4 lies 10 M north
    // of node 0 and hangs off it.
    for (int32_t id = 0; id < 4; ++id) Node(id, {id * 10 * M, 0, 0});
    Node(4, {0, 10 * M, 0}, "NODECRITERIA_VEHICLE");
    Link(0, 1);
    Link(1, 2);
    Link(2, 3);
    Link(0, 4);
    GraphNodeData* start = Graph_GetNode(&graph_->tGraph, 0);
    const Real64x3 east{40 * M, 0, 0}, north{0, 11 * M, 0};
    const struct {
        const char* what;
        Real64x3 target;
        int32_t steps;
        int32_t id;
    } cases[] = {
        {"no steps", east, 0, 0},
        {"one step", east, 1, 1},
        {"to the end", east, 10, 3},
        // Node 1 first (the first step is always taken), then back to 0: never node 4.
        {"never onto a vehicle node", north, 10, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AIGraph_GetClosestNodeFromStartingNode(graph_, start, &c.target, c.steps)->nID, c.id) << c.what;
    // From a vehicle node every neighbour may be entered.
    GraphNodeData* vehicle = Graph_GetNode(&graph_->tGraph, 4);
    // Starting on vehicle node 4, the walk may leave the road: it enters node 0 and then follows
    // the line to node 3.
    EXPECT_EQ(AIGraph_GetClosestNodeFromStartingNode(graph_, vehicle, &east, 10)->nID, 3);
}

TEST_F(AIGraphTest, OffsetsGivenInWorldUnitsBecomeMetres) {
    graph_->fNodeCoverMidOffset = 4096.0;
    graph_->fNodeCoverTopOffset = 50.0;
    // The loading flag is passed as the event context.
    int32_t loading = 1;
    QTask_TriggerQTaskEvent(&graph_->tGraph.tQTask, ParameterList_GetUpdateInternalDataQTaskEvent(), &loading);
    // A mid offset of 4096 comes back as 1.0, while a top offset of 50 is kept unchanged.
    EXPECT_EQ(graph_->fNodeCoverMidOffset, 1.0);
    EXPECT_EQ(graph_->fNodeCoverTopOffset, 50.0);
    EXPECT_GE(graph_->tGraph.nLevelID, 0) << "a graph without a level id gets one";
}

TEST_F(AIGraphTest, BorderCrossingsAndHeadings) {
    GraphNodeData* n = Node(0, {0, 0, 0});
    Real64x3 out;
    const Real64x3 west{-2 * M, 0, 0}, east{2 * M, 0, 4 * M}, inside{0.5 * M, 0, 0};
    // The line runs from x = -2 M to 2 M while z climbs to 4 M. It meets the unit circle at x =
    // -M, a quarter of the way along, so z there is 4 M / 4 = M.
    EXPECT_EQ(AIGraph_GetLineNodeBorder2DCollision(&out, n, &west, &east), 1);
    EXPECT_DOUBLE_EQ(out.x, -M);
    EXPECT_DOUBLE_EQ(out.z, M);
    // A line whose two ends both lie inside the node crosses no border.
    EXPECT_EQ(AIGraph_GetLineNodeBorder2DCollision(&out, n, &inside, &inside), 0);
    const Real32x9 identity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    const struct {
        Real32x3 direction;
        int32_t degrees;
    } headings[] = {
        {{0, 0, 0}, 0}, {{0, 1, 0}, 0}, {{1, 0, 0}, 90}, {{-1, 0, 0}, 269}, {{0, -1, 0}, 179},
    };
    // Headings are measured clockwise from +y, so +x gives 90. A zero direction gives 0, and the
    // expected values for -x and -y are one below 270 and 180.
    for (const auto& h : headings)
        EXPECT_EQ(AIGraph_FindAngle(&identity, &h.direction), h.degrees) << h.direction.x << "," << h.direction.y;
}

}  // namespace
