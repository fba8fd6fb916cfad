// The transport's per-datagram and per-send costs: scanning datagrams of
// several packets, and the send pass over a long queue of which nothing is due.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "foundation/timer.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/network/network.h"
#include "multiplayer/networkconfig.h"

namespace {

std::vector<uint8_t> Packet(uint8_t kind, uint32_t id, size_t payload) {
    std::vector<uint8_t> p(NETWORKPACKET_OVERHEAD + payload);
    Network_InitPacket(p.data(), kind, uint16_t(payload));
    for (size_t i = 0; i < payload; ++i) p[NETWORKPACKET_HEADER_SIZE + i] = uint8_t(i * 13 + id);
    uint16_t sum = Network_CalculateCRC(p.data() + NETWORKPACKET_HEADER_SIZE, int32_t(payload));
    p[12] = uint8_t(sum >> 8);
    p[13] = uint8_t(sum);
    NetworkPacket_SetPacketID(p.data(), id);
    return p;
}

// 1400 bytes: five packets of game-message size.
void BM_ScanDatagram(benchmark::State& state) {
    std::vector<uint8_t> datagram;
    for (uint32_t i = 0; i < 5; ++i) {
        auto p = Packet(NETWORKPACKET_TYPE_UNRELIABLE, i + 1, 256);
        datagram.insert(datagram.end(), p.begin(), p.end());
    }
    datagram.resize(1400, 0x20);
    auto parse = std::make_unique<NetworkParseContext>();
    Network_ClearParseContext(parse.get());
    const uint8_t any[4] = {0, 0, 0, 0};
    NetworkAddress from;
    Network_MakeAddress(&from, any, 0);
    int64_t packets = 0;
    for (auto _ : state) {
        Network_SetupParsePacket(parse.get(), datagram.data(), int32_t(datagram.size()), &from);
        while (Network_ParsePacket(parse.get())) ++packets;
        benchmark::DoNotOptimize(parse->ptPacket);
    }
    if (packets != int64_t(state.iterations()) * 5) state.SkipWithError("packets lost");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(datagram.size()));
}
BENCHMARK(BM_ScanDatagram);

// 1000 queued guaranteed packets, all sent once, none due: the pass that
// follows every send.
void BM_SendPassNothingDue(benchmark::State& state) {
    Timer_Open();
    Network_Open();
    NetManager_LinkTransport();
    // Every send is "lost": the pass touches no socket even when one falls due.
    ServerConfig_tServerConfig.nPacketLoss = 1000;
    const uint8_t loopback[4] = {127, 0, 0, 1};
    NetworkAddress peer;
    for (int32_t id = 1; id <= 8; ++id) {
        Network_MakeAddress(&peer, loopback, 9000 + id);
        Network_AddIDItem(id, &peer);
    }
    uint8_t message[48] = {};
    for (int32_t i = 0; i < 1000; ++i) Network_AddPacketToQueue(1 + i % 8, 0, message, sizeof message);
    Network_HandleSendQueues();
    for (auto _ : state) Network_HandleSendQueues();
    Network_FreeQueues();
    Network_Close();
    ServerConfig_tServerConfig.nPacketLoss = 0;
}
BENCHMARK(BM_SendPassNothingDue)->MinTime(0.3)->Unit(benchmark::kMicrosecond);

}  // namespace
