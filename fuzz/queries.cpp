// Arbitrary query datagrams through the GameSpy and All-Seeing Eye responders
// of a server with players whose names come from the input too. Input: a
// player count byte, then the datagram; each player's 64-byte name field is
// filled from the input at its own offset and may lack its end. Replies go
// to a loopback socket of this process and are checked for their framing.
// The datagram and the GameSpy replies then go, as answers to its query, to
// the server list of the browser, whose rows and sorting read what it stored.
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_network.h"
#include "multiplayer/query/ase.h"
#include "multiplayer/query/asequery.h"
#include "multiplayer/query/gamespy.h"
#include "multiplayer/query/qr.h"
#include "multiplayer/query/serverlist.h"
#include "multiplayer/query/spybrowser.h"

namespace {

using fuzznetwork::AddressOf;
using fuzznetwork::OpenLoopback;

struct Server {
    int nGame = -1;
    int nSink = -1;
    sockaddr_in tSink{};
    NetworkAddress tSinkAddress{};  // the same, as the transport takes it
    sockaddr_in tEye{};
    QTask* ptNetManager = nullptr;
    bool isEye = false;
    // The browser's list and the peer it queries.
    GServerList ptList = nullptr;
    int nPeer = -1;
    uint16_t nPeerPort = 0;
};

Server& Open() {
    static Server s;
    static bool isOpen = false;
    if (isOpen) return s;
    isOpen = true;
    fuzznetwork::OpenNetworkModules();
    GameSpy_Open();
    ASE_Open();
    s.nGame = OpenLoopback();
    s.nSink = OpenLoopback();
    s.tSink = AddressOf(s.nSink);
    s.tSinkAddress = fuzznetwork::NetworkAddressOf(s.nSink);
    QTask* root = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    s.ptNetManager = NetManager_New(root);
    const sockaddr_in game = AddressOf(s.nGame);
    const GameSpyParams gs{s.nGame, ntohs(game.sin_port), 0};
    GameSpy_New(s.ptNetManager, &gs);
    const ASEParams ase{s.nGame, ntohs(game.sin_port)};
    QTask* eye = ASE_New(s.ptNetManager, &ase);
    s.isEye = reinterpret_cast<ASEQTask*>(eye)->isActive != 0;
    s.tEye = game;
    s.tEye.sin_port = htons(static_cast<uint16_t>(ntohs(game.sin_port) + ASEQUERY_PORT_OFFSET));
    s.ptList = ServerListNew("dorozidozo2d", "dorozidozo2d", "key", 10, nullptr, nullptr);
    s.nPeer = OpenLoopback();
    s.nPeerPort = ntohs(AddressOf(s.nPeer).sin_port);
    return s;
}

// Every reply datagram must be bounded; GameSpy ones end with their query id.
// The GameSpy ones are kept in replies.
void DrainAndCheck(int sink, std::vector<std::vector<char>>& replies) {
    static char buffer[65536];
    for (int i = 0; i < 256; ++i) {
        const ssize_t n = recv(sink, buffer, sizeof buffer, 0);
        if (n < 0) return;
        if (n >= 4 && std::memcmp(buffer, "EYE1", 4) == 0) {
            if (n > ASEQUERY_MAX_REPLY) std::abort();
            continue;
        }
        if (n > QR_MAX_DATAGRAM) std::abort();
        const char* id = static_cast<const char*>(memmem(buffer, static_cast<size_t>(n), "\\queryid\\", 9));
        if (!id) std::abort();
        replies.emplace_back(buffer, buffer + n);
    }
}

// The list queries the peer; the peer answers with the datagrams; then every
// stored server is read as the browser reads it.
void BrowseReplies(Server& s, const std::vector<std::vector<char>>& datagrams) {
    ServerListClear(s.ptList);
    if (ServerListAuxUpdate(s.ptList, "127.0.0.1", s.nPeerPort, 1, qt_status) != GE_NOERROR) std::abort();
    ServerListThink(s.ptList);
    char query[64];
    sockaddr_in list{};
    socklen_t size = sizeof list;
    if (recvfrom(s.nPeer, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&list), &size) != 8) std::abort();
    for (const std::vector<char>& d : datagrams)
        sendto(s.nPeer, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&list), sizeof list);
    ServerListThink(s.ptList);
    SpyBrowserRow row;
    for (int32_t i = 0; i < ServerListCount(s.ptList); ++i) {
        GServer server = ServerListGetServer(s.ptList, i);
        SpyBrowser_FormatRow(server, &row);
        for (const auto& text : row.aacText)
            if (strnlen(text, sizeof text) >= sizeof text) std::abort();
    }
    ServerListSort(s.ptList, 0, "numplayers", cm_int);
    ServerListSort(s.ptList, 1, "hostname", cm_stricase);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Server& s = Open();
    if (size < 1 || size > 16384) return 0;
    // Players with names from the input.
    std::vector<QTask*> players;
    const int32_t count = data[0] % 36;
    NetManager_GetActiveSettngs()->nPlayers = 0;
    for (int32_t i = 0; i < count; ++i) {
        NetworkClientParams p{};
        p.nNetworkID = i;
        p.nTeam = (data[(i * 5) % size] % 4) - 1;
        p.zName = "";
        p.zSideName = "";
        NetworkClient* c = Client_New(s.ptNetManager, &p);
        for (size_t k = 0; k < sizeof c->zName; ++k) c->zName[k] = static_cast<char>(data[(static_cast<size_t>(i) * 3 + k) % size]);
        c->tStats.nFrags = static_cast<int32_t>(data[(i * 7) % size]) * 1000 - 5000;
        players.push_back(&c->tQTask);
    }
    Network_ClearLimiter();
    // The datagram as the transport hands it off: with room for its end.
    std::vector<char> datagram(data + 1, data + size);
    datagram.push_back(0);
    qr_parse_query_pf(datagram.data(), static_cast<int32_t>(size - 1), &s.tSinkAddress);
    if (s.isEye) {
        sendto(s.nSink, data + 1, size - 1, 0, reinterpret_cast<const sockaddr*>(&s.tEye), sizeof s.tEye);
        ASEQuery_check();
    }
    std::vector<std::vector<char>> replies;
    DrainAndCheck(s.nSink, replies);
    replies.insert(replies.begin(), std::vector<char>(data + 1, data + size));
    BrowseReplies(s, replies);
    for (QTask* t : players) QTask_Delete(t);
    return 0;
}
