// The heads-up display's feed on a server: a kill line shown, written to the
// multiplayer log (two log calls a line) with no allocation per line. A line
// that does not reach the log after the timed ones is an error.
#include <benchmark/benchmark.h>

#include <cstring>

#include "common/chain_fixture.h"
#include "common/test_support.h"
#include "level/gamestate.h"
#include "multiplayer/netmanager.h"
#include "presentation/uilink.h"
#include "ui/hud/statusscreen.h"

namespace {

constexpr char kLine[] = "Bot1 was shot in the head by Bot2 [Glock]";
int32_t gLogged = 0;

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
    for (auto _ : state) StatusScreen_ShowMessage(kLine, 1);
    gLogged = 0;
    NetManager_SetLogObserver([](const char* line) { gLogged += std::strstr(line, kLine) != nullptr; });
    StatusScreen_ShowMessage(kLine, 1);
    NetManager_SetLogObserver(nullptr);
    if (gLogged != 1) state.SkipWithError("the line did not reach the log");
    state.SetItemsProcessed(state.iterations());
    QTask_Delete(root);
    vaq2test::CloseChain();
}
BENCHMARK(BM_FeedLine)->Unit(benchmark::kMicrosecond);

}  // namespace
