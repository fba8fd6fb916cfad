// The sample level's navigation graph for the AI: its walkable grid with the
// door nodes, a route over it, and the cover file the level loads, which
// matches what the cover computation finds in the yard.
#include <gtest/gtest.h>

#include <vector>

#include "ai/aigraph.h"
#include "ai/aigraphastar.h"
#include "ai/aigraphcover.h"
#include "common/sample_game_fixture.h"

namespace {

constexpr int32_t kGraphID = 21;
constexpr float M = 4096.0f;

struct CoverRecord {
    int32_t nNodeID;
    std::vector<int32_t> anMasks;
    bool operator==(const CoverRecord&) const = default;
};

std::vector<CoverRecord> CoverRecords(const AIGraph* g) {
    std::vector<CoverRecord> records;
    for (const Node* n = List_First(&g->tCoverList); n; n = Node_Next(n)) {
        const auto* item = reinterpret_cast<const AIGraphCoverItem*>(n);
        records.push_back({item->nNodeID, {std::begin(item->anDirectionMasks), std::end(item->anDirectionMasks)}});
        EXPECT_EQ(item->nFlags, 0);
    }
    return records;
}

class SampleAIGraphTest : public vaq2test::SampleGameFixture {
protected:
    AIGraph* Graph21() {
        Graph* g = Graph_GetGraph(kGraphID);
        if (!g || g->tQTask.nType != AIGraph_GetQTaskType()) return nullptr;
        return reinterpret_cast<AIGraph*>(g);
    }
};

TEST_F(SampleAIGraphTest, TheGridHasItsTwoDoorNodesAndARouteToThem) {
    AIGraph* g = Graph21();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->tGraph.nCapacity, 100);
    EXPECT_EQ(g->tGraph.nNodeCount, 28);
    EXPECT_EQ(g->tGraph.nLinkCount, 44);
    EXPECT_EQ(g->fNodeCoverMidOffset, 1.0);
    EXPECT_EQ(g->fNodeCoverTopOffset, 2.0);
    std::vector<int32_t> doors;
    for (int32_t id = 0; id < g->tGraph.nCapacity; ++id)
        if (GraphNodeData* n = Graph_GetNode(&g->tGraph, id); n && n->nCriteria) {
            EXPECT_EQ(n->nCriteria, AIGraph_GetDoorNodeCriteria()) << id;
            doors.push_back(id);
        }
    EXPECT_EQ(doors, (std::vector<int32_t>{26, 27}));
    // Nearest nodes: a grid node under a position on it; a door side beside it.
    GraphNodeData* nearest = nullptr;
    const Real64x3 onNode12{-24 * M, 8 * M, 0};
    EXPECT_EQ(AIGraph_GetClosestNode(&nearest, g, &onNode12, 0), 2);
    ASSERT_NE(nearest, nullptr);
    EXPECT_EQ(nearest->nID, 12);
    const Real64x3 byTheDoor{-1 * M, 9 * M, 0};
    EXPECT_EQ(AIGraph_GetClosestNode(&nearest, g, &byTheDoor, 0), 1);
    EXPECT_EQ(nearest->nID, 27);
    // Corner 0 to the door's far side: six grid links to node 14, then 3 m and 3 m.
    AIGraphAStarSearch search;
    AIGraphAStarSearch_InitSearchData(&search);
    ASSERT_EQ(AIGraphAStarSearch_CreatePath(&search, kGraphID, 0, 27, ASTAR_NO_BUDGET), 1);
    std::vector<int32_t> route;
    for (const Node* n = List_First(&search.tPathList); n; n = Node_Next(n))
        route.push_back(reinterpret_cast<const AStarSearchNode*>(n)->nNodeID);
    ASSERT_EQ(route.size(), 9u);
    EXPECT_EQ(route.front(), 0);
    EXPECT_EQ(std::vector<int32_t>(route.end() - 3, route.end()), (std::vector<int32_t>{14, 26, 27}));
    EXPECT_FLOAT_EQ(search.fPathCost, 54 * M);
    AIGraphAStarSearch_Clear(&search);
}

TEST_F(SampleAIGraphTest, TheCoverFileMatchesTheYard) {
    AIGraph* g = Graph21();
    ASSERT_NE(g, nullptr);
    const std::vector<CoverRecord> loaded = CoverRecords(g);
    std::vector<int32_t> masks(AIGRAPH_COVER_DIRECTIONS, 0);
    for (int32_t d : {14, 15, 16, 17}) masks[size_t(d)] = 3;
    masks[18] = masks[19] = 1;
    EXPECT_EQ(loaded, (std::vector<CoverRecord>{{25, masks}}));
    // The crate east of node 25 covers it from the west only.
    const auto* item = reinterpret_cast<const AIGraphCoverItem*>(List_First(&g->tCoverList));
    ASSERT_NE(item, nullptr);
    const Real64x3 west{-40 * M, 20 * M, 0}, east{0, 20 * M, 0};
    EXPECT_EQ(AIGraph_CoverNodeProvidesCoverFromPosition(g, item, &west), 1);
    EXPECT_EQ(AIGraph_CoverNodeProvidesCoverFromPosition(g, item, &east), 0);
    // Computing the cover in the loaded level finds the same items.
    AIGraph_UpdateNodeCover(g);
    EXPECT_EQ(CoverRecords(g), loaded);
}

}  // namespace
