// An AI agent walking a row of 40 navigation nodes (4 metres apart) back and
// forth: each iteration is one tick of its movement toward the far end, the
// body set down at the step it heads for, so a tick arrives at a node and about
// every 41st searches a new route and turns it into steps. Any heap allocation
// in the timed loop is an error.
#include <benchmark/benchmark.h>

#include <cstring>

#include "ai/humanai_fixture.h"
#include "foundation/memory.h"

namespace {

constexpr int32_t NODES = 40;

class WalkScene : public vaq2test::AgentFixture {
public:
    void TestBody() override {}

    void Open() {
        SetUp();
        for (int32_t id = kNodes; id < NODES; ++id) {
            const Real64x3 at{id * 4 * M, 0, 0};
            Graph_CreateNode(&graph_->tGraph, id, &at, 0.0f, 1.0f, nullptr, "", 0.0f, 0);
        }
        for (int32_t id = 0; id + 1 < NODES; ++id) Graph_CreateLink(&graph_->tGraph, id, id + 1, 0);
        ptAgent = NewAgent(kAgentID);
        ptBody = HumanAI_GetBody(ptAgent);
    }
    void Close() { TearDown(); }

    // One tick of the agent's movement; arrivals and turnarounds counted.
    void Tick() {
        HumanAI* a = A(ptAgent);
        std::memset(a->avChannel, 0, sizeof a->avChannel);
        if (HumanAI_MoveCharacterToNode(ptAgent, nGoal)) {
            nGoal = nGoal == 0 ? NODES - 1 : 0;
            ++nTurns;
            return;
        }
        if (Node* first = List_First(&a->tMovementQueue))
            Human_Get(ptBody)->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.vPosition =
                reinterpret_cast<HumanAIMovementQueueItem*>(first)->vPosition;
    }

    QTask* ptAgent = nullptr;
    QTask* ptBody = nullptr;
    int32_t nGoal = NODES - 1;
    int64_t nTurns = 0;
};

void BM_AgentWalkTick(benchmark::State& state) {
    WalkScene scene;
    scene.Open();
    for (int32_t i = 0; i < 4 * NODES; ++i) scene.Tick();  // a round trip first
    const int32_t blocks = Mem_GetCurrentAllocations();
    for (auto _ : state) scene.Tick();
    if (Mem_GetCurrentAllocations() != blocks) state.SkipWithError("a movement tick allocated memory");
    if (scene.nTurns < 2) state.SkipWithError("the agent never walked the row");
    state.SetItemsProcessed(state.iterations());
    state.counters["turns"] = double(scene.nTurns);
    scene.Close();
}
BENCHMARK(BM_AgentWalkTick)->Unit(benchmark::kMicrosecond);

}  // namespace
