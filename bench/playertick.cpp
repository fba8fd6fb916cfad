// The local player's whole tick (states, signal word, view, move with its
// collisions, flashes) running and turning among 2,000 generated boxes on a
// floor, then its delayed-run bookkeeping (visibility, zoom, fatigue,
// collision heights) and the update record it sends. Target: 20,000 ticks a
// second on one core. Any heap allocation in the timed loop is an error.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "box_field.h"
#include "foundation/memory.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayer_states.h"
#include "models/modelobj.h"
#include "multiplayer/clientupdate.h"
#include "world/world.h"

namespace {

constexpr double M = 4096.0;
constexpr int32_t BOXES = 2000;
constexpr double AREA = 300.0 * M;

struct PlayerScene {
    HumanPlayerGeneral tSaved = HumanPlayer_tGeneral;
    boxfield::BoxField field{BOXES, AREA};
    QTask* ptPlayer = nullptr;

    PlayerScene() {
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        HumanPlayer_tGeneral.vMaxDamageScale = 100.0f;
        HumanPlayer_tGeneral.vMovementSpeedScale = 1.0f;
        ModelObjCreateRecord record{};
        record.ptWorld = field.world.ptWorld;
        const Real64x3 origin{};
        ptPlayer = HumanPlayer_New(field.world.ptRoot, &origin, 0.0f, nullptr, 0, &record);
        Human_SnapToGround(ptPlayer);
    }
    ~PlayerScene() {
        World_RemoveDynCubeObj(field.world.ptWorld, ptPlayer);
        HumanPlayer_tGeneral = tSaved;
    }
};

void BM_PlayerTick(benchmark::State& state) {
    PlayerScene scene;
    QTask* player = scene.ptPlayer;
    float frame[HUMAN_NUM_CHANNELS] = {};
    ClientUpdate record{};
    const int32_t blocks = Mem_GetCurrentAllocations();
    int64_t ticks = 0, moving = 0;
    for (auto _ : state) {
        // Run forward, turning slowly, with a strafe every other second.
        frame[HUMANPLAYER_CHANNEL_FORWARD] = 1.0f;
        frame[HUMANPLAYER_CHANNEL_TURN] = 0.01f;
        frame[HUMANPLAYER_CHANNEL_RIGHT] = (ticks / 30) % 2 ? 1.0f : 0.0f;
        HumanPlayer_HumanUpdateHandler(player, frame);
        HumanPlayer_RunDelayedHandler(player);
        HumanPlayer_FillGameMessageUpdate(player, &record);
        benchmark::DoNotOptimize(record);
        moving += Human_GetState(player) >= 3 && Human_GetState(player) <= 10;
        ++ticks;
    }
    if (Mem_GetCurrentAllocations() != blocks) state.SkipWithError("the tick allocated memory");
    state.SetItemsProcessed(state.iterations());
    state.counters["running_share"] = static_cast<double>(moving) / static_cast<double>(ticks > 0 ? ticks : 1);
}
BENCHMARK(BM_PlayerTick)->Unit(benchmark::kMicrosecond);

}  // namespace
