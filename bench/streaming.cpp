// The server's update stream: one send pass over 32 players who all see each
// other, and packing plus reading a 31-entry ZNUP.
#include <benchmark/benchmark.h>

#include <vector>

#include "common/stream_world.h"
#include "foundation/timer.h"
#include "multiplayer/client.h"
#include "multiplayer/server.h"
#include "multiplayer/serverstream.h"

namespace {

constexpr double M = 4096.0;
constexpr int32_t PLAYERS = 32;

int64_t g_bytes = 0;
int32_t CountBytes(int32_t, int32_t, int32_t, const void*, int32_t size) {
    g_bytes += size;
    return 1;
}

// 32 bodies on a 6 x 6 grid 8 m apart; every eye stands 200 m behind the
// crowd looking at it, so every pair beyond the near distance is projected
// and found in view.
struct Crowd {
    vaq2test::StreamWorld world;
    std::vector<NetworkClient*> apClients;

    Crowd() {
        world.Open();
        for (int32_t i = 0; i < PLAYERS; ++i) {
            const Real64x3 p{(i % 6) * 8.0 * M, (i / 6) * 8.0 * M, 0.0};
            NetworkClient* c = world.AddClient(i + 1, HumanRemote_GetQTaskType(), p, true, 1000);
            vaq2test::StreamWorld::ViewOf(c)->tPos = Real64x3{20.0 * M, -200.0 * M, 0.0};
            // Moving bodies: their records carry velocities (units per ms on the spline).
            HumanRemote* r = HumanRemote_Get(QReference_GetQTask(c->ptHuman));
            const Real64x3 v{0.1 * i, -0.05, 0.0};
            Spline_Initialize(&r->tPositionSpline, &p, &p, &v, &v, Timer_Read(), 100);
            apClients.push_back(c);
        }
        Server_SetStreamSendHook(CountBytes);
    }
    ~Crowd() {
        Server_SetStreamSendHook(nullptr);
        world.Close();
    }
};

// The high interval due for everybody: every pair rated, 31 records each.
void BM_SendPassAllInView(benchmark::State& state) {
    Crowd crowd;
    NetworkServer server{};
    g_bytes = 0;
    int64_t passes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (NetworkClient* c : crowd.apClients) {
            c->nLastHighRateSend = -1;
            c->nLastLowRateSend = Timer_Read();
        }
        state.ResumeTiming();
        Server_SendGameMessageAll(&server);
        ++passes;
    }
    state.counters["bytes_per_pass"] = passes ? static_cast<double>(g_bytes) / static_cast<double>(passes) : 0.0;
}
BENCHMARK(BM_SendPassAllInView)->Unit(benchmark::kMicrosecond);

// Both intervals due: everybody goes without rating.
void BM_SendPassBothDue(benchmark::State& state) {
    Crowd crowd;
    NetworkServer server{};
    for (auto _ : state) {
        state.PauseTiming();
        for (NetworkClient* c : crowd.apClients) c->nLastHighRateSend = c->nLastLowRateSend = -1;
        state.ResumeTiming();
        Server_SendGameMessageAll(&server);
    }
}
BENCHMARK(BM_SendPassBothDue)->Unit(benchmark::kMicrosecond);

void BM_PackAndReadZnup31(benchmark::State& state) {
    ServerGatheredMessage m{};
    for (int32_t i = 0; i < 31; ++i) {
        ClientUpdate& r = m.atRecords[m.nCount++];
        r.nNetworkID = static_cast<uint8_t>(i + 1);
        r.tPosition = Int32x3{-250000 + 311 * i, 90000 + 277 * (i % 7), 1500 + 13 * i};
        r.nGamma = static_cast<uint16_t>(2000 * i);
    }
    Int32x3 lo{}, hi{};
    Server_GetMinMax(&m, &lo, &hi);
    uint8_t out[SERVER_ZNUP_MAX_SIZE];
    ClientUpdate records[SERVER_RECEIVED_MAX];
    for (auto _ : state) {
        const int32_t length = Server_BuildOffsetMessage(&m, &lo, 14, 12, 9, 1234, out, sizeof out);
        int32_t stamp = 0;
        benchmark::DoNotOptimize(Client_ReadZUpdateMessage(out, length, records, SERVER_RECEIVED_MAX, &stamp));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PackAndReadZnup31);

}  // namespace
