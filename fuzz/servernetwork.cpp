// Datagrams from four loopback addresses into the sample game's server,
// through its own road: the flow's network pass reads them from the server's
// socket, the transport frames and checks them, and the server's event
// handler answers connects, information requests, quits and game messages
// (the connect road of the session manager). Input: records of
// [sender][length, 2 bytes little-endian][datagram]; the seeds, made here,
// connect one address to the sample mission and ask for the server's
// information from another.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_game.h"
#include "fuzz_network.h"
#include "fuzz_seeds.h"
#include "multiplayer/network/network.h"

namespace {

constexpr int kSenders = 4;
int g_socket[kSenders] = {-1, -1, -1, -1};
sockaddr_in g_server{};

void Open() {
    fuzzgame::OpenSampleGame();
    for (int i = 0; i < kSenders; ++i) g_socket[i] = fuzznetwork::OpenLoopback(uint8_t(1 + i));
    g_server.sin_family = AF_INET;
    g_server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    g_server.sin_port = htons(uint16_t(fuzzgame::GamePort()));
}

// One pass of the flow with the clock moved past the network's pacing.
void Serve() {
    fuzzgame::Now() += 16;
    App_Run();
}

// What the server answered is read and dropped, so no socket fills up.
void Drain() {
    static uint8_t buffer[NETWORK_BUFFER_SIZE];
    for (int s : g_socket)
        while (recv(s, buffer, sizeof buffer, 0) > 0) {
        }
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A transport packet: header, payload and trailer, its checksum the byte sum.
std::vector<uint8_t> Packet(uint8_t kind, uint32_t packetID, const std::vector<uint8_t>& payload) {
    uint32_t sum = 0;
    for (uint8_t b : payload) sum += b;
    std::vector<uint8_t> p = {0xDE, 0xAD, 0xBE, 0xEF};
    Put32(p, packetID);
    Put32(p, 0);
    p.push_back(uint8_t(sum >> 8));
    p.push_back(uint8_t(sum));
    p.push_back(uint8_t(payload.size() >> 8));
    p.push_back(uint8_t(payload.size()));
    p.insert(p.end(), {kind, 0, 0, 0});
    p.insert(p.end(), payload.begin(), payload.end());
    p.insert(p.end(), {0xBA, 0xDE, 0xAB, 0xEE});
    return p;
}

void Record(std::vector<uint8_t>& out, uint8_t sender, const std::vector<uint8_t>& datagram) {
    out.push_back(sender);
    out.push_back(uint8_t(datagram.size()));
    out.push_back(uint8_t(datagram.size() >> 8));
    out.insert(out.end(), datagram.begin(), datagram.end());
}

std::vector<fuzzsupport::Seed> Seeds() {
    std::vector<uint8_t> connect;
    Put32(connect, 101);  // the sample mission
    connect.resize(20, 0);  // no password
    std::vector<uint8_t> join, info;
    Record(join, 0, Packet(NETWORKPACKET_TYPE_CLIENTCONNECT, 0, connect));
    Record(join, 1, Packet(NETWORKPACKET_TYPE_SERVERINFOREQUEST, 0, {}));
    Record(join, 0, Packet(NETWORKPACKET_TYPE_QUIT, 0, {}));
    Record(info, 2, Packet(NETWORKPACKET_TYPE_SERVERINFOREQUEST, 0, {}));
    Record(info, 3, Packet(NETWORKPACKET_TYPE_GUARANTEED, 0, {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'C', 'H', 'A', 'T'}));
    return {{"join", join}, {"info", info}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::SeedCorpus(argc, argv, Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool opened = false;
    if (!opened) {
        Open();
        opened = true;
    }
    if (size > 1 << 16) return 0;
    size_t i = 0;
    while (i + 3 <= size) {
        const int sender = data[i] % kSenders;
        size_t n = size_t(data[i + 1]) | size_t(data[i + 2]) << 8;
        i += 3;
        if (n > size - i) n = size - i;
        if (n > size_t(NETWORK_MAX_READ)) n = NETWORK_MAX_READ;
        sendto(g_socket[sender], data + i, n, 0, reinterpret_cast<const sockaddr*>(&g_server), sizeof g_server);
        i += n;
        Serve();
    }
    Serve();
    Drain();
    return 0;
}
