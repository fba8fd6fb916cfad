// The heads-up display's feed on a server: a kill line shown, written to the
// multiplayer log (two log calls a line) with no allocation per line.
#include <benchmark/benchmark.h>

#include "common/chain_fixture.h"
#include "common/test_support.h"
#include "level/gamestate.h"
#include "presentation/uilink.h"
#include "ui/hud/statusscreen.h"

namespace {

void BM_FeedLine(benchmark::State& state) {
    vaq2test::TempDir dir;
    if (!vaq2test::InstallSampleData(dir.path())) {
        state.SkipWithError("the sample data is not built");
        return;
    }
    vaq2test::ScopedCwd cwd(dir.path());
    vaq2test::OpenChain();
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    QTask* root = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    StatusScreen_New(root);
    for (auto _ : state) StatusScreen_ShowMessage("Bot1 was shot in the head by Bot2 [Glock]", 1);
    state.SetItemsProcessed(state.iterations());
    QTask_Delete(root);
    vaq2test::CloseChain();
}
BENCHMARK(BM_FeedLine)->Unit(benchmark::kMicrosecond);

}  // namespace
