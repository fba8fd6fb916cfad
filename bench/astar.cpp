// Corner-to-corner route searches over a 50 x 40 grid graph (2,000 nodes,
// 4 metres apart, a few weighted nodes) with no budget: searches per second.
#include <benchmark/benchmark.h>

#include "ai/aigraph.h"
#include "ai/aigraphastar.h"
#include "ai/graphnode.h"
#include "foundation/callqueue.h"
#include "foundation/ldebug.h"
#include "foundation/qtask.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "models/attach.h"
#include "script/script.h"

namespace {

// The grid has 50 × 40 = 2000 nodes with ids y·50 + x, so the far corner is 1999.
constexpr int32_t kWidth = 50;
constexpr int32_t kHeight = 40;

// Opens the modules a graph search needs, builds the grid as an AIGraph task, and gives that task
// a level ID, which is what the search takes to find the graph.
struct GridGraph {
    AIGraph* ptGraph = nullptr;
    int32_t nLevelID = -1;

    GridGraph() {
        // Silences warnings with a no-op handler.
        LDebug_SetWarning([](const char*) {});
        Script_Open();
        QTask_Open();
        CallQueue_Open();
        ParameterList_Open();
        Level_Open();
        Attach_Open();
        Graph_Open();
        GraphNode_Open();
        AIGraph_Open();
        ptGraph = reinterpret_cast<AIGraph*>(QTask_NewFn(nullptr, AIGraph_GetQTaskType(), nullptr));
        // Registers the graph under a fresh level ID and reads the ID back for the searches.
        Level_DefineQTaskID(Level_GetUniqueQTaskID(), &ptGraph->tGraph.tQTask);
        nLevelID = Level_GetLevelQTaskIDFromQTask(&ptGraph->tGraph.tQTask);
        Graph* g = &ptGraph->tGraph;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                // Nodes 4 m apart at 4096 units per metre: node (x, y) sits at (16384·x, 16384·y).
                const Real64x3 at{x * 4.0 * 4096.0, y * 4.0 * 4096.0, 0};
                Graph_CreateNode(g, y * kWidth + x, &at, 0.0f, 1.0f, nullptr, "", 0.0f, 0);
            }
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const int32_t id = y * kWidth + x;
                // Only the right and upper neighbours are linked from each node: 49·40 + 50·39 =
                // 3910 links.
                if (x + 1 < kWidth) Graph_CreateLink(g, id, id + 1, 0);
                if (y + 1 < kHeight) Graph_CreateLink(g, id, id + kWidth, 0);
                // About one node in eleven gets extra weight, e.g. (0,0) and (11,0); the start
                // node 0 is one of them.
                if ((x * 7 + y * 3) % 11 == 0) Graph_AddWeightToNode(g, id, 20480.0f);
            }
    }
    // Deletes the graph task first, then closes the modules in reverse order of opening.
    ~GridGraph() {
        QTask_Delete(&ptGraph->tGraph.tQTask);
        AIGraph_Close();
        GraphNode_Close();
        Graph_Close();
        Attach_Close();
        Level_Close();
        ParameterList_Close();
        CallQueue_Close();
        QTask_Close();
        Script_Close();
    }
};

void BM_CornerToCorner(benchmark::State& state) {
    // Static: the grid is built on the first run and kept until the program exits.
    static GridGraph grid;
    AIGraphAStarSearch search;
    AIGraphAStarSearch_InitSearchData(&search);
    const int32_t goal = kWidth * kHeight - 1;
    for (auto _ : state) {
        // With no budget, one call completes the whole search from node 0 to node 1999. On failure
        // the run is marked and stops.
        if (!AIGraphAStarSearch_CreatePath(&search, grid.nLevelID, 0, goal, ASTAR_NO_BUDGET)) {
            state.SkipWithError("no route");
            break;
        }
        benchmark::DoNotOptimize(search.fPathCost);
        // Clearing after each search lets the same search data serve the next iteration.
        AIGraphAStarSearch_Clear(&search);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CornerToCorner);

}  // namespace
