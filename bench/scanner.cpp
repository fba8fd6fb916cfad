// The scanner's cost per byte for datagrams of the largest size: random
// bytes, valid packets, and the crafted datagram whose magics all point at a
// trailer far behind them; and a server pass's whole cost of one such
// datagram from a stranger, where a crafted one should cost at most about
// twice a random one.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "foundation/timer.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/network/network.h"

namespace {

std::vector<uint8_t> Random() {
    std::mt19937 r(7);
    std::vector<uint8_t> d(NETWORK_MAX_READ);
    for (uint8_t& b : d) b = uint8_t(r());
    return d;
}

std::vector<uint8_t> Valid() {
    std::vector<uint8_t> d;
    for (uint32_t id = 1; d.size() + NETWORKPACKET_OVERHEAD + 256 <= size_t(NETWORK_MAX_READ); ++id) {
        std::vector<uint8_t> p(NETWORKPACKET_OVERHEAD + 256);
        Network_InitPacket(p.data(), NETWORKPACKET_TYPE_UNRELIABLE, 256);
        for (size_t i = 0; i < 256; ++i) p[NETWORKPACKET_HEADER_SIZE + i] = uint8_t(i * 13 + id);
        const uint16_t sum = Network_CalculateCRC(p.data() + NETWORKPACKET_HEADER_SIZE, 256);
        p[12] = uint8_t(sum >> 8);
        p[13] = uint8_t(sum);
        d.insert(d.end(), p.begin(), p.end());
    }
    return d;
}

std::vector<uint8_t> Crafted() {
    static const uint8_t unit[8] = {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x00, 0x1F, 0xF4};
    std::vector<uint8_t> d(NETWORK_MAX_READ);
    for (size_t i = 0; i < d.size(); ++i) d[i] = unit[i % 8];
    const uint8_t trailer[4] = {0xBA, 0xDE, 0xAB, 0xEE};
    std::memcpy(d.data() + d.size() - 4, trailer, 4);
    return d;
}

void Scan(benchmark::State& state, const std::vector<uint8_t>& datagram) {
    auto parse = std::make_unique<NetworkParseContext>();
    Network_ClearParseContext(parse.get());
    const uint8_t loopback[4] = {127, 0, 0, 1};
    NetworkAddress from;
    Network_MakeAddress(&from, loopback, 4000);
    int64_t summed = 0;
    for (auto _ : state) {
        // No carry between rounds: each datagram is scanned on its own.
        Network_ClearParseContext(parse.get());
        Network_SetupParsePacket(parse.get(), datagram.data(), int32_t(datagram.size()), &from);
        while (Network_ParsePacket(parse.get())) benchmark::DoNotOptimize(parse->ptPacket);
        summed += parse->nSummed;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(datagram.size()));
    state.counters["summed/byte"] = double(summed) / double(int64_t(state.iterations()) * int64_t(datagram.size()));
}

// Random and crafted datagrams of the same size scanned in turn, each timed
// on its own, so that the ratio of their costs comes from one run.
void BM_ScanCraftedOverRandom(benchmark::State& state) {
    const std::vector<uint8_t> datagrams[2] = {Random(), Crafted()};
    auto parse = std::make_unique<NetworkParseContext>();
    Network_ClearParseContext(parse.get());
    const uint8_t loopback[4] = {127, 0, 0, 1};
    NetworkAddress from;
    Network_MakeAddress(&from, loopback, 4000);
    double seconds[2] = {0.0, 0.0};
    int64_t summed[2] = {0, 0};
    for (auto _ : state) {
        for (int32_t k = 0; k < 2; ++k) {
            const auto start = std::chrono::steady_clock::now();
            for (int32_t round = 0; round < 16; ++round) {
                Network_ClearParseContext(parse.get());
                Network_SetupParsePacket(parse.get(), datagrams[k].data(), int32_t(datagrams[k].size()), &from);
                while (Network_ParsePacket(parse.get())) benchmark::DoNotOptimize(parse->ptPacket);
                summed[k] += parse->nSummed;
            }
            seconds[k] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    if (summed[1] == 0) state.SkipWithError("the crafted datagram summed nothing");
    state.counters["crafted/random"] = seconds[1] / (seconds[0] > 0.0 ? seconds[0] : 1.0);
    state.SetBytesProcessed(int64_t(state.iterations()) * 32 * int64_t(datagrams[0].size()));
}
BENCHMARK(BM_ScanCraftedOverRandom)->Unit(benchmark::kMicrosecond);

void BM_ScanRandom(benchmark::State& state) { Scan(state, Random()); }
void BM_ScanValid(benchmark::State& state) { Scan(state, Valid()); }
void BM_ScanCrafted(benchmark::State& state) { Scan(state, Crafted()); }
BENCHMARK(BM_ScanRandom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanValid)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanCrafted)->Unit(benchmark::kMicrosecond);

int32_t NoEvents(void*, int32_t, NetworkEventInfo*) { return 0; }

// The server's whole cost of one stranger's datagram: sent over loopback,
// then read, handed off, scanned and dispatched by a server pass.
void Serve(benchmark::State& state, const std::vector<uint8_t>& datagram) {
    Timer_Open();
    Network_Open();
    NetManager_LinkTransport();
    NetworkServerEntry entry{};
    entry.aBind[0] = 127;
    entry.aBind[3] = 1;
    NetworkContext* server = Network_StartServer(&entry, NoEvents, nullptr);
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(uint16_t(Network_GetAddressPort(Network_GetLocalAddress())));
    int64_t read = 0;
    for (auto _ : state) {
        sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        read += Network_RunServer(server);
    }
    close(fd);
    Network_StopServer(server);
    Network_Close();
    state.counters["read/sent"] = double(read) / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(datagram.size()));
}

void BM_ServeRandom(benchmark::State& state) { Serve(state, Random()); }
void BM_ServeCrafted(benchmark::State& state) { Serve(state, Crafted()); }
BENCHMARK(BM_ServeRandom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ServeCrafted)->Unit(benchmark::kMicrosecond);

}  // namespace
