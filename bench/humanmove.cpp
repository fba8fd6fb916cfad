// Walking bodies: one tick of the body update and the move, with its object,
// ground and human collisions, for 32 humans among 2,000 generated boxes on a
// floor, and of the same crowd dead. Any heap allocation in the timed loop is
// an error.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "box_field.h"
#include "foundation/memory.h"
#include "game/game.h"
#include "humans/human.h"
#include "models/modelobj.h"
#include "world/world.h"

namespace {

constexpr double M = 4096.0;
constexpr int32_t HUMANS = 32;
constexpr int32_t BOXES = 2000;
constexpr double AREA = 300.0 * M;  // the boxes' square, centred on 0
constexpr float WALK = 204.8f;      // 1.5 m/s

struct Walkers {
    boxfield::BoxField field{BOXES, AREA};
    std::vector<QTask*> aptBodies;

    Walkers() {
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        // The walkers start 4 m apart in the middle, each heading its own way.
        World* world = field.world.ptWorld;
        for (int32_t i = 0; i < HUMANS; ++i) {
            QTask* body = QTask_NewFn(field.world.ptRoot, Human_GetQTaskType(), nullptr);
            Human* h = Human_Get(body);
            h->isObjectCollision = 1;
            h->isHumanCollision = 1;
            const Real64x3 p = {(i % 6 - 3) * 4 * M, (i / 6 - 3) * 4 * M, 0};
            ModelObj_Get(body)->ptWorld = world;
            World_RegisterDynCubeObjFirstTimeRadius(world, body, &p, 2048.0f, 2);
            Human_PopOrientation(body, static_cast<float>(i) * 0.7f);
            Human_SnapToGround(body);
            aptBodies.push_back(body);
        }
    }
    ~Walkers() {
        for (QTask* body : aptBodies) World_RemoveDynCubeObj(field.world.ptWorld, body);
    }
};

void BM_WalkingTick(benchmark::State& state) {
    Walkers w;
    const int32_t blocks = Mem_GetCurrentAllocations();
    int64_t ticks = 0, stuck = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < HUMANS; ++i) {
            QTask* body = w.aptBodies[static_cast<size_t>(i)];
            Human* h = Human_Get(body);
            // A slow turn one way or the other keeps them wandering.
            h->avChannel[0] = (i & 1) ? 0.01f : -0.01f;
            Human_MoveOnGround(body, WALK, 0.0f);
            Human_UpdateBody(body);
            Human_Move(body);
            stuck += h->tMoveDelta.x == 0.0f && h->tMoveDelta.y == 0.0f;
        }
        ++ticks;
    }
    if (Mem_GetCurrentAllocations() != blocks) state.SkipWithError("the tick allocated memory");
    state.SetItemsProcessed(state.iterations() * HUMANS);
    state.counters["stuck_share"] = static_cast<double>(stuck) / static_cast<double>(ticks > 0 ? ticks * HUMANS : 1);
}
BENCHMARK(BM_WalkingTick)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The same crowd dead from the start: every tick each body runs its bone
// lines (its death animation never ends, so none comes to rest).
void BM_DeadBodiesTick(benchmark::State& state) {
    Walkers w;
    boxfield::DropDead(w.aptBodies);
    const int32_t blocks = Mem_GetCurrentAllocations();
    for (auto _ : state)
        for (QTask* body : w.aptBodies) {
            Human_UpdateBody(body);
            Human_Move(body);
        }
    if (Mem_GetCurrentAllocations() != blocks) state.SkipWithError("the tick allocated memory");
    state.SetItemsProcessed(state.iterations() * HUMANS);
}
BENCHMARK(BM_DeadBodiesTick)->Unit(benchmark::kMicrosecond);

}  // namespace
