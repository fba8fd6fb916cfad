// The sample data of the AI: the level's navigation graph (its walkable grid
// with the door nodes, a route over it, and the cover file the level loads,
// which matches what the cover computation finds in the yard), its patrol
// path over that graph, and the tuning file read at start-up.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ai/aigraph.h"
#include "ai/aigraphastar.h"
#include "ai/aigraphcover.h"
#include "ai/humanaiconfig.h"
#include "ai/patrolpath.h"
#include "ai/patrolpathcommand.h"
#include "common/sample_game_fixture.h"
#include "foundation/qtask.h"
#include "humans/human.h"
#include "level/level.h"
#include "world/world.h"
#include "world/worldquery.h"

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
    EXPECT_EQ(g->tGraph.nNodeCount, 36);
    EXPECT_EQ(g->tGraph.nLinkCount, 53);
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

TEST_F(SampleAIGraphTest, ThePatrolPathWalksTheGraphRoundAndRound) {
    AIGraph* g = Graph21();
    ASSERT_NE(g, nullptr);
    PatrolPathWalker walker{};
    PatrolPath_InitPatrolPath(&walker, 22, 0);
    ASSERT_NE(QReference_GetQTask(walker.ptPatrolPath), nullptr);
    std::vector<std::pair<int32_t, int32_t>> commands;
    for (int32_t i = 0; i < 8; ++i) {
        const QTask* c = PatrolPath_GetCurrentCommand(&walker);
        ASSERT_NE(c, nullptr);
        commands.emplace_back(PatrolPathCommand_GetCommand(c), PatrolPathCommand_GetParameter(c));
        if (commands.back().first == PATROLPATHCOMMAND_WALKTO) {
            EXPECT_NE(Graph_GetNode(&g->tGraph, commands.back().second), nullptr) << commands.back().second;
        }
        ASSERT_NE(PatrolPath_StepPatrolPathForward(&walker), nullptr);
    }
    const int32_t WALK = PATROLPATHCOMMAND_WALKTO, DELAY = PATROLPATHCOMMAND_DELAY;
    EXPECT_EQ(commands, (std::vector<std::pair<int32_t, int32_t>>{
                            {WALK, 29}, {WALK, 31}, {DELAY, 60}, {WALK, 32}, {WALK, 33}, {DELAY, 90}, {WALK, 28},
                            {WALK, 29}}));
    PatrolPath_ReleasePatrolPathWalker(&walker);
}

// The patrol's ring stands on open ground: straight down from each node the
// first thing met is the ground at the node's own height (no roof, box or
// ditch), and a walker's chest-high line along each of the ring's links and
// the link joining it to the grid crosses nothing.
TEST_F(SampleAIGraphTest, ThePatrolRingStandsOnOpenGroundWithClearLinks) {
    AIGraph* g = Graph21();
    ASSERT_NE(g, nullptr);
    World* world = World_ptActiveWorld;
    ASSERT_NE(world, nullptr);
    // The squad's soldier stands on the ring's first node with his pistol:
    // he is no part of the ground.
    QTask* squad = Level_GetQTaskFromLevelQTaskID(210);
    ASSERT_NE(squad, nullptr);
    QTask_Delete(squad);
    const uint32_t allButPeople = ~HUMAN_QTASK_GROUP;
    const auto nodeAt = [&](int32_t id) {
        GraphNodeData* n = Graph_GetNode(&g->tGraph, id);
        EXPECT_NE(n, nullptr) << id;
        return n ? n->vPosition : Real64x3{};
    };
    for (int32_t id = 28; id <= 35; ++id) {
        const Real64x3 node = nodeAt(id);
        const Real64x3 above{node.x, node.y, node.z + 10 * M};
        const double depth = -20 * M;
        TraceLinesResult probe{};
        World_GetNextZ(world, &probe, &above, 1, &depth, QTASK_EVENT_NULL, nullptr, allButPeople);
        ASSERT_EQ(probe.isHit, 1) << id;
        EXPECT_NEAR(probe.vHitPoint.z, node.z, 0.05 * M) << "node " << id;
    }
    const std::pair<int32_t, int32_t> links[] = {{28, 29}, {29, 30}, {30, 31}, {31, 32}, {32, 33},
                                                 {33, 34}, {34, 28}, {24, 35}, {35, 28}};
    for (const auto& [a, b] : links) {
        Real64x3 from = nodeAt(a), to = nodeAt(b);
        from.z += 1.2 * M;
        to.z += 1.2 * M;
        LineOfSightResult crossed{};
        EXPECT_EQ(World_LineOfSight(world, &from, &to, QTASK_EVENT_NULL, nullptr, allButPeople, 0xFFFFFFFFu, &crossed),
                  1)
            << a << " to " << b << " crosses "
            << (crossed.ptNearestObject ? QTask_GetQTaskTypeName(crossed.ptNearestObject->nType) : "nothing");
    }
}

TEST_F(SampleAIGraphTest, TheTuningFileGivesEachSoldierTypeItsItem) {
    const HumanAIConfig* c = HumanAIConfig_GetHumanAIConfigQTask();
    ASSERT_NE(c, nullptr);
    const float minRange[HUMANAICONFIG_TYPES] = {40, 50, 50, 60, 60, 70};
    const float detectionToAttack[HUMANAICONFIG_TYPES] = {2.5f, 2, 2, 1.5f, 1.5f, 1};
    for (int32_t i = 0; i < HUMANAICONFIG_TYPES; ++i) {
        ASSERT_NE(c->aptType[i], nullptr);
        EXPECT_EQ(c->aptType[i]->nIndex, i);
        EXPECT_EQ(c->aptType[i]->fMinRangeAccuracy, minRange[i]) << i;
        EXPECT_EQ(c->aptType[i]->fDetectionToAttackTime, detectionToAttack[i]) << i;
        EXPECT_EQ(c->aptType[i]->afDamageMultiplier[16], i % 2 ? 0.8f : 1.0f) << i;
        // Every value is given: none is left at a scale's 1.0.
        EXPECT_EQ(c->aptType[i]->fHitPoints, 100.0f) << i;
        EXPECT_EQ(c->aptType[i]->fMinFireInterval, 0.3f) << i;
    }
    // The file's six items come first; the three scales are built in after them.
    const QTask* t = QTask_GetFirstChild(&c->tQTask);
    for (int32_t i = 0; i < HUMANAICONFIG_TYPES && t; ++i) t = QTask_GetNextSibling(t);
    for (const HumanAIConfigItem* scale : c->aptScale) {
        ASSERT_EQ(&scale->tQTask, t);
        EXPECT_EQ(scale->fDetectionToAttackTime, 0.5f);
        t = QTask_GetNextSibling(t);
    }
}

}  // namespace
