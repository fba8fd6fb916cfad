// Route search over the navigation graph: costs, vehicle changes, weights,
// dead ends, the shared pool, budgets and resuming, against a reference A*.
#include "ai/aigraphastar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <functional>
#include <queue>
#include <random>
#include <vector>

#include "ai/aigraph.h"
#include "common/chain_fixture.h"
#include "level/level.h"

namespace {

// The graph gets a fresh unique level QTask id, and the searches find it through id_, since
// CreatePath takes a graph id rather than a pointer. The search record is set up after the graph
// exists and cleared before the graph is deleted.
class AStarTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        graph_ = reinterpret_cast<AIGraph*>(QTask_NewFn(nullptr, AIGraph_GetQTaskType(), nullptr));
        Level_DefineQTaskID(Level_GetUniqueQTaskID(), &graph_->tGraph.tQTask);
        id_ = Level_GetLevelQTaskIDFromQTask(&graph_->tGraph.tQTask);
        AIGraphAStarSearch_InitSearchData(&search_);
    }
    void TearDown() override {
        AIGraphAStarSearch_Clear(&search_);
        QTask_Delete(&graph_->tGraph.tQTask);
        ChainFixture::TearDown();
    }
    void Node(int32_t id, double x, double y = 0, const char* criteria = "") {
        const Real64x3 at{x, y, 0};
        Graph_CreateNode(&graph_->tGraph, id, &at, 0.0f, 1.0f, nullptr, criteria, 0.0f, 0);
    }
    // This overwrites the length Graph_CreateLink computed, so route costs are exactly the numbers
    // given.
    void Link(int32_t a, int32_t b, float length) { Graph_CreateLink(&graph_->tGraph, a, b, 0)->fLength = length; }
    // Chain 0-1-2 of 10 and 10 with a direct link of 30 (positions on a line
    // 0, 5, 10 keep the estimate below every cost).
    void Chain(const char* middle = "") {
        Node(0, 0);
        Node(1, 5, 0, middle);
        Node(2, 10);
        Link(0, 1, 10);
        Link(1, 2, 10);
        // The direct link costs 30, against 20 through node 1.
        Link(0, 2, 30);
    }
    // GetPath returns the held route only for the start and goal it was built for. For any other
    // pair it gives null, which this helper turns into an empty vector.
    std::vector<int32_t> Route(int32_t start, int32_t goal) {
        std::vector<int32_t> ids;
        List* path = AIGraphAStarSearch_GetPath(&search_, id_, start, goal);
        // The type is written as ::Node because the fixture's member function Node hides the
        // global type name.
        for (::Node* n = path ? List_First(path) : nullptr; n; n = Node_Next(n))
            ids.push_back(reinterpret_cast<AStarSearchNode*>(n)->nNodeID);
        return ids;
    }

    AIGraph* graph_ = nullptr;
    int32_t id_ = -1;
    AIGraphAStarSearch search_{};
};

TEST_F(AStarTest, RoutesAndCosts) {
    Node(7, 0);
    // When start equals goal, the route is the one node and its cost is 0.
    ASSERT_EQ(AIGraphAStarSearch_CreatePath(&search_, id_, 7, 7, ASTAR_NO_BUDGET), 1);
    EXPECT_EQ(Route(7, 7), std::vector<int32_t>{7});
    EXPECT_EQ(search_.fPathCost, 0.0f);
    EXPECT_EQ(AIGraphAStarSearch_CreatePath(&search_, id_, 7, 7, ASTAR_NO_BUDGET), 1) << "a held route stays";
    EXPECT_EQ(Route(7, 7), std::vector<int32_t>{7});
    // Node 7 is removed so that Chain starts from a graph holding only its own ids.
    Graph_DeleteNode(Graph_GetNode(&graph_->tGraph, 7));

    Chain();
    ASSERT_EQ(AIGraphAStarSearch_CreatePath(&search_, id_, 0, 2, ASTAR_NO_BUDGET), 1);
    EXPECT_EQ(Route(0, 2), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(search_.fPathCost, 20.0f);
    EXPECT_TRUE(Route(1, 2).empty()) << "another start id";
    EXPECT_EQ(Route(0, 1), std::vector<int32_t>{}) << "another goal id";

    // Entering node 1 now costs 10 + 20480 + 10, far above the direct link's 30, so the search
    // takes the direct link.
    Graph_AddWeightToNode(&graph_->tGraph, 1, 20480.0f);
    ASSERT_EQ(AIGraphAStarSearch_CreatePath(&search_, id_, 2, 0, ASTAR_NO_BUDGET), 1);
    EXPECT_EQ(Route(2, 0), (std::vector<int32_t>{2, 0})) << "a weighted node is avoided";
    EXPECT_EQ(search_.fPathCost, 30.0f);
}

TEST_F(AStarTest, ChangingToAVehicleNodeCostsTwentyMetres) {
    // Going 0, 1, 2 would change to the vehicle node and back. The reference adds 81920 for each
    // change, so 20 + 2 × 81920 loses to the direct 30.
    Chain("NODECRITERIA_VEHICLE");
    ASSERT_EQ(AIGraphAStarSearch_CreatePath(&search_, id_, 0, 2, ASTAR_NO_BUDGET), 1);
    EXPECT_EQ(Route(0, 2), (std::vector<int32_t>{0, 2}));
    // With every node on the road the change costs nothing.
    Graph_GetNode(&graph_->tGraph, 0)->nCriteria = Graph_GetNode(&graph_->tGraph, 2)->nCriteria =
        AIGraph_GetVehicleNodeCriteria();
    // Once all three nodes carry the vehicle bit, no change is charged, and the route through node
    // 1 wins again at 20.
    ASSERT_EQ(AIGraphAStarSearch_CreatePath(&search_, id_, 2, 0, ASTAR_NO_BUDGET), 1);
    EXPECT_EQ(Route(2, 0), (std::vector<int32_t>{2, 1, 0}));
}

TEST_F(AStarTest, FailuresTellNoRouteFromMissingInput) {
    Chain();
    GraphNodeData* n0 = Graph_GetNode(&graph_->tGraph, 0);
    // Slot 0 emptied by hand: the scan stops there although slot 1 holds a link.
    GraphLink* first = n0->aptLinks[0];
    // Links are scanned from slot 0 and the scan stops at the first null. Node 0's two links
    // therefore both vanish: no route is found, NO_ROUTE is set, and nStartNodeID goes back to -1.
    n0->aptLinks[0] = nullptr;
    EXPECT_EQ(AIGraphAStarSearch_CreatePath(&search_, id_, 0, 2, ASTAR_NO_BUDGET), 0);
    EXPECT_EQ(search_.nFlags & ASTAR_FLAG_NO_ROUTE, ASTAR_FLAG_NO_ROUTE);
    EXPECT_EQ(search_.nStartNodeID, -1);
    n0->aptLinks[0] = first;

    ASSERT_EQ(AIGraphAStarSearch_CreatePath(&search_, id_, 0, 2, ASTAR_NO_BUDGET), 1);
    // A successful search clears the flags left by the failed one.
    EXPECT_EQ(search_.nFlags, 0);
    const struct {
        int32_t graph, start, goal;
    } missing[] = {{id_, 0, 9}, {id_, 9, 2}, {id_ + 1000, 0, 2}, {id_, -1, 2}, {id_, 0, 5000}};
    for (const auto& c : missing) {
        EXPECT_EQ(AIGraphAStarSearch_CreatePath(&search_, c.graph, c.start, c.goal, ASTAR_NO_BUDGET), 0)
            << c.graph << " " << c.start << " " << c.goal;
        // A call rejected for bad input keeps the previously held 0-1-2 route.
        EXPECT_EQ(Route(0, 2), (std::vector<int32_t>{0, 1, 2})) << "the record is left as it was";
    }
}

TEST_F(AStarTest, TheSharedPoolRunsOut) {
    Chain();
    std::vector<AStarSearchNode*> held;
    while (AStarSearchNode* n = AIGraphAStarSearch_ClaimSearchNode()) held.push_back(n);
    EXPECT_EQ(held.size(), size_t(ASTAR_POOL_NODES));
    EXPECT_EQ(AIGraphAStarSearch_CreatePath(&search_, id_, 0, 2, ASTAR_NO_BUDGET), 0);
    // Running out of pool nodes fails without NO_ROUTE, so a caller can tell exhaustion apart from
    // an unreachable goal.
    EXPECT_EQ(search_.nFlags & ASTAR_FLAG_NO_ROUTE, 0) << "not an unreachable goal";
    // Five free: the search takes three, the route's copy runs out.
    for (int32_t i = 0; i < 5; ++i) AIGraphAStarSearch_ReleaseSearchNode(held[size_t(i) * 1000]);
    EXPECT_EQ(AIGraphAStarSearch_CreatePath(&search_, id_, 0, 2, ASTAR_NO_BUDGET), 0);
    EXPECT_EQ(search_.nFlags & ASTAR_FLAG_NO_ROUTE, 0);
    EXPECT_TRUE(Route(0, 2).empty());
    AIGraphAStarSearch_ReleaseSearchNode(held[5000]);
    // With six nodes free the search succeeds. This shows the failed attempt gave back every node
    // it had taken.
    EXPECT_EQ(AIGraphAStarSearch_CreatePath(&search_, id_, 0, 2, ASTAR_NO_BUDGET), 1) << "nothing was lost";
    EXPECT_EQ(Route(0, 2).size(), 3u);
    // Dropping the head leaves the route starting at node 1.
    AIGraphAStarSearch_RemoveHeadFromCurrentPath(&search_);
    EXPECT_EQ(Route(0, 2), (std::vector<int32_t>{1, 2}));
    for (AStarSearchNode* n : held) AIGraphAStarSearch_ReleaseSearchNode(n);
}

TEST_F(AStarTest, ABudgetedSearchResumes) {
    Chain();
    int32_t calls = 0;
    while (Route(0, 2).empty() && calls < 10) {
        // A budget of 1 lets each call expand one node and report 1 while the route is still
        // unfinished.
        ASSERT_EQ(AIGraphAStarSearch_CreatePath(&search_, id_, 0, 2, 1), 1);
        ++calls;
    }
    EXPECT_EQ(calls, 3) << "one expansion per call, then the goal";
    EXPECT_EQ(Route(0, 2), (std::vector<int32_t>{0, 1, 2}));
    // Asking for other ids drops the unfinished search.
    ASSERT_EQ(AIGraphAStarSearch_CreatePath(&search_, id_, 0, 2, 0), 1);
    // New ids discard the old route and start a fresh search. After one expansion it has nothing
    // to show yet, so the path list is empty.
    ASSERT_EQ(AIGraphAStarSearch_CreatePath(&search_, id_, 2, 0, 1), 1);
    EXPECT_TRUE(Route(2, 0).empty());
    EXPECT_EQ(List_Length(&search_.tPathList), 0);
}

TEST_F(AStarTest, EqualCostsExpandInInsertionOrder) {
    AStarSearchNode* n[3];
    for (int32_t i = 0; i < 3; ++i) {
        n[i] = AIGraphAStarSearch_ClaimSearchNode();
        n[i]->nNodeID = i;
        // The fF values are 2, 1 and 2. The list is ordered by fF with ties kept in insertion
        // order, which gives 1, 0, 2.
        n[i]->fF = i == 1 ? 1.0f : 2.0f;
        AIGraphAStarSearch_AddNodeToSearchPrioriyList(&search_, n[i]);
    }
    std::vector<int32_t> order;
    for (::Node* x = List_First(&search_.tOpenList); x; x = Node_Next(x))
        order.push_back(reinterpret_cast<AStarSearchNode*>(x)->nNodeID);
    EXPECT_EQ(order, (std::vector<int32_t>{1, 0, 2}));
}

// Zero-length links between nodes at one place must not reopen each other
// for ever.
TEST_F(AStarTest, NodesAtOnePlaceEnd) {
    // Nodes 1 and 2 share x = 10 and are joined by a link of length 0. Node 3 has no links, so the
    // search must stop with only NO_ROUTE set.
    Node(0, 0);
    Node(1, 10);
    Node(2, 10);
    Node(3, 30);
    Link(0, 1, 10);
    Link(0, 2, 10);
    Link(1, 2, 0);
    EXPECT_EQ(AIGraphAStarSearch_CreatePath(&search_, id_, 0, 3, ASTAR_NO_BUDGET), 0);
    EXPECT_EQ(search_.nFlags, ASTAR_FLAG_NO_ROUTE);
}

// The reference: A* over a binary heap with the same real32 costs.
float ReferenceCost(Graph* g, int32_t start, int32_t goal) {
    const int32_t vehicle = AIGraph_GetVehicleNodeCriteria();
    auto dist = [&](int32_t a, int32_t b) {
        const GraphNodeData *x = Graph_GetNode(g, a), *y = Graph_GetNode(g, b);
        const float dx = float(x->vPosition.x - y->vPosition.x), dy = float(x->vPosition.y - y->vPosition.y),
                    dz = float(x->vPosition.z - y->vPosition.z);
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    // This holds the best known cost for each id, with INFINITY meaning not reached yet. Entries
    // are never removed from the heap; instead, stale ones are skipped when popped.
    std::vector<float> best(GRAPH_MAX_NODES, INFINITY);
    using Entry = std::pair<float, int32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    best[size_t(start)] = 0;
    open.push({dist(start, goal), start});
    while (!open.empty()) {
        const auto [f, id] = open.top();
        open.pop();
        const float g0 = best[size_t(id)];
        // An entry whose f is above the current best plus the estimate was pushed before a cheaper
        // cost was found, so it is skipped.
        if (f > g0 + dist(id, goal)) continue;
        if (id == goal) return g0;
        const GraphNodeData* c = Graph_GetNode(g, id);
        // Like the searched code, the scan stops at the first empty link slot.
        for (const GraphLink* link : c->aptLinks) {
            if (!link) break;
            // The neighbour is whichever end of the link is not the current node.
            const int32_t n = link->nNodeID1 == id ? link->nNodeID2 : link->nNodeID1;
            const GraphNodeData* nn = Graph_GetNode(g, n);
            float cost = g0 + link->fLength;
            // Moving between a vehicle node and a non-vehicle node, in either direction, costs
            // 81920 extra.
            if ((c->nCriteria & vehicle) != (nn->nCriteria & vehicle)) cost += 81920.0f;
            // Each node's weight is paid on entering it.
            cost += nn->fWeight;
            if (cost < best[size_t(n)]) {
                best[size_t(n)] = cost;
                open.push({cost + dist(n, goal), n});
            }
        }
    }
    // A return of -1 means the heap emptied without reaching the goal.
    return -1.0f;
}

TEST_F(AStarTest, CostsMatchABinaryHeapSearchOnRandomGraphs) {
    // The fixed seed makes every round the same on each run.
    std::mt19937 rng(1234);
    Graph* g = &graph_->tGraph;
    int32_t found = 0;
    for (int32_t round = 0; round < 100; ++round) {
        // Round 0 fills every node id up to GRAPH_MAX_NODES. The other rounds use 2 to 301 nodes.
        const int32_t count = round == 0 ? GRAPH_MAX_NODES : 2 + int32_t(rng() % 300);
        for (int32_t id = 0; id < GRAPH_MAX_NODES; ++id)
            if (GraphNodeData* n = Graph_GetNode(g, id)) Graph_DeleteNode(n);
        std::uniform_real_distribution<double> pos(0, 100 * 4096.0);
        for (int32_t id = 0; id < count; ++id)
            Node(id, pos(rng), pos(rng), rng() % 8 == 0 ? "NODECRITERIA_VEHICLE" : "");
        for (int32_t i = 0; i < count * 2; ++i) {
            const int32_t a = int32_t(rng() % uint32_t(count)), b = int32_t(rng() % uint32_t(count));
            if (a == b) continue;
            // Graph_CreateLink can return null, so only links it actually made are stretched, by a
            // factor of 1 to 4.
            if (GraphLink* l = Graph_CreateLink(g, a, b, 0)) l->fLength *= 1.0f + float(rng() % 4);
        }
        // About one node in ten gets weight 20480, and the same node may be drawn twice.
        for (int32_t i = 0; i < count / 10; ++i) Graph_AddWeightToNode(g, int32_t(rng() % uint32_t(count)), 20480.0f);
        const int32_t start = int32_t(rng() % uint32_t(count)), goal = int32_t(rng() % uint32_t(count));
        const float expected = ReferenceCost(g, start, goal);
        const int32_t got = AIGraphAStarSearch_CreatePath(&search_, id_, start, goal, ASTAR_NO_BUDGET);
        // Both searches must agree on whether the goal is reachable at all.
        ASSERT_EQ(got, expected >= 0 ? 1 : 0) << "round " << round;
        if (!got) continue;
        ++found;
        // A relative tolerance of 1e-5 allows for the float sums adding up in a different order.
        EXPECT_NEAR(search_.fPathCost, expected, expected * 1e-5f) << "round " << round;
        const std::vector<int32_t> route = Route(start, goal);
        ASSERT_FALSE(route.empty());
        EXPECT_EQ(route.front(), start);
        EXPECT_EQ(route.back(), goal);
    }
    // More than half of the 100 rounds must find a route, so the cost comparison is really
    // exercised.
    EXPECT_GT(found, 50);
}

}  // namespace

namespace {

TEST_F(AStarTest, ConnectivityReportListsTheLeastConnectedNodes) {
    Chain();
    // Node 3 has no links. View node 4 is linked to node 2.
    Node(3, 100);
    Node(4, 200, 0, "NODECRITERIA_VIEW");
    Link(2, 4, 100);
    // This writes GraphConnectivity<id>.txt to the working directory. After a header line, it
    // lists node ids, each followed in brackets by how many other nodes it reaches.
    AIGraph_ValidatePaths(graph_);
    char name[48];
    std::snprintf(name, sizeof name, "GraphConnectivity%i.txt", id_);
    std::FILE* f = std::fopen(name, "r");
    ASSERT_NE(f, nullptr);
    // The buffer is zeroed, and at most 255 bytes are read, so the text stays terminated.
    char text[256] = {};
    const size_t got = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    // Node 3 reaches nobody and takes the first slot from node 0; the view
    // node is not counted.
    char expected[128];
    std::snprintf(expected, sizeof expected, "\n 10 least connected nodes for Graph: %d \n3 (0), 1 (2), 2 (2), ", id_);
    EXPECT_EQ(std::string(text, got), expected);
}

}  // namespace
