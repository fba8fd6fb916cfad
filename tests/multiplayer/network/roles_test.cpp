// Transport roles against a raw peer: server-info requests, the connect
// handshake, bans, quit notices to strangers, the per-source limit, the client
// and its server search, the bind address, the socket wait, and two processes
// exchanging guaranteed messages over a lossy link.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/still_clock.h"
#include "foundation/linelimit.h"
#include "foundation/pc_appcontext.h"
#include "transport_fixture.h"

namespace vaq2test {
namespace {

// Builds a packet of the given kind with both numeric header fields zero and a payload of
// `payload` zero bytes.
Bytes Kind(uint8_t kind, size_t payload = 0) { return MakePacket(kind, 0, 0, Bytes(payload, 0)); }

// The payload is 20 bytes: the mission as 4 little-endian bytes, then a 16-byte password field
// zero-padded on the right. For example, mission 0 and "pw" give {0,0,0,0,'p','w'} followed by 14
// zeros.
Bytes ConnectRequest(int32_t mission, const std::string& password) {
    Bytes p = LE32Bytes(uint32_t(mission));
    Bytes pw(16, 0);
    // Passwords longer than 16 bytes are cut at 16. A password of exactly 16 bytes leaves no zero
    // byte after it.
    std::memcpy(pw.data(), password.data(), std::min<size_t>(16, password.size()));
    p.insert(p.end(), pw.begin(), pw.end());
    return MakePacket(NETWORKPACKET_TYPE_CLIENTCONNECT, 0, 0, p);
}

// The 12-byte payload holds the code byte and three zero bytes, the time as little-endian at
// offset 4, and the id at offset 8. The tests read replies at these same offsets.
Bytes Response(uint8_t code, int32_t time, int32_t id) {
    Bytes p = {code, 0, 0, 0};
    Bytes t = LE32Bytes(uint32_t(time)), i = LE32Bytes(uint32_t(id));
    p.insert(p.end(), t.begin(), t.end());
    p.insert(p.end(), i.begin(), i.end());
    return MakePacket(NETWORKPACKET_TYPE_CONNECTIONRESPONSE, 0, 0, p);
}

// Formats a loopback address as the "ip:port" text that the transport's log lines contain. Only
// the port is taken from the address.
std::string AddressText(const sockaddr_in& a) { return "127.0.0.1:" + std::to_string(ntohs(a.sin_port)); }

// The ID list holds the server's own entry as well as its clients, so one connected client gives
// 2.
int32_t HostListSize() { return List_Length(Network_GetIDList()); }

// ---- Server side ----

TEST_F(TransportTest, ServerInfoIsAnsweredOnlyOnceTheGameHasStarted) {
    Bytes info(364);
    for (size_t i = 0; i < info.size(); ++i) info[i] = uint8_t(i);
    StartServer(info);
    RawPeer peer;
    peer.SendTo(ServerAddress(), Kind(NETWORKPACKET_TYPE_SERVERINFOREQUEST));
    ASSERT_EQ(Serve(), 1);
    // Before the game has started, the request is only logged. No reply is sent and the requester
    // is not queued as loading.
    EXPECT_TRUE(peer.ReceiveAll(50).empty());
    EXPECT_TRUE(HasLogLine("Server info requested, no answer sent to " + AddressText(peer.Address()) + "\n"));
    EXPECT_EQ(Network_NumberOfLoadingHosts(), 0);

    NetManager_SetStartGameStatus(1);
    peer.SendTo(ServerAddress(), Kind(NETWORKPACKET_TYPE_SERVERINFOREQUEST));
    ASSERT_EQ(Serve(), 1);
    auto replies = peer.ReceiveAll(100);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].nKind, NETWORKPACKET_TYPE_SERVERINFO);
    // The reply carries two bytes ahead of the 364 info bytes, for 366 in all.
    ASSERT_EQ(replies[0].payload.size(), 366u);
    EXPECT_EQ(replies[0].payload[0], 0x6C);
    EXPECT_EQ(replies[0].payload[1], 0x01);
    EXPECT_EQ(Bytes(replies[0].payload.begin() + 2, replies[0].payload.end()), info);
    // Answering an info request puts the requester into the load queue.
    EXPECT_EQ(Network_NumberOfLoadingHosts(), 1);
    EXPECT_NE(Network_GetFromLoadQueue(&peer.NetAddress()), nullptr);
}

// A client whose first reply was lost asks again: the settings it is answered
// with count the other loading hosts, never itself (with one place left it
// would read the server as full).
TEST_F(TransportTest, ARepeatedInfoRequestDoesNotCountTheRequesterAsLoading) {
    StartServer();
    NetManager_SetStartGameStatus(1);
    RawPeer first, second;
    // Three requests from the same peer leave one queue entry, and each answer still reports zero
    // other loading hosts.
    for (int32_t round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        first.SendTo(ServerAddress(), Kind(NETWORKPACKET_TYPE_SERVERINFOREQUEST));
        ASSERT_EQ(Serve(), 1);
        ASSERT_EQ(first.ReceiveAll(100).size(), 1u);
        EXPECT_EQ(NetManager_GetActiveSettngs()->nLoadingHosts, 0);
        EXPECT_EQ(Network_NumberOfLoadingHosts(), 1);
        EXPECT_NE(Network_GetFromLoadQueue(&first.NetAddress()), nullptr);
    }
    second.SendTo(ServerAddress(), Kind(NETWORKPACKET_TYPE_SERVERINFOREQUEST));
    ASSERT_EQ(Serve(), 1);
    ASSERT_EQ(second.ReceiveAll(100).size(), 1u);
    // The second peer's answer counts the first peer, which is still queued as loading.
    EXPECT_EQ(NetManager_GetActiveSettngs()->nLoadingHosts, 1);
    first.SendTo(ServerAddress(), Kind(NETWORKPACKET_TYPE_SERVERINFOREQUEST));
    ASSERT_EQ(Serve(), 1);
    ASSERT_EQ(first.ReceiveAll(100).size(), 1u);
    // The first peer now sees only the second, while the queue holds both of them.
    EXPECT_EQ(NetManager_GetActiveSettngs()->nLoadingHosts, 1);
    EXPECT_EQ(Network_NumberOfLoadingHosts(), 2);
}

TEST_F(TransportTest, ConnectGivesAnIdAndARepeatGivesTheSameId) {
    StartServer();
    RawPeer peer;
    NetManager_SetStartGameStatus(1);
    peer.SendTo(ServerAddress(), Kind(NETWORKPACKET_TYPE_SERVERINFOREQUEST));
    ASSERT_EQ(Serve(), 1);
    peer.ReceiveAll(50);
    ASSERT_EQ(Network_NumberOfLoadingHosts(), 1);

    for (int32_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Read before sending, so the server time in the reply must fall between this value and
        // the time read after the reply.
        int32_t before = Timer_Read();
        peer.SendTo(ServerAddress(), ConnectRequest(7, "secret"));
        ASSERT_EQ(Serve(), 1);
        auto replies = peer.ReceiveAll(100);
        ASSERT_EQ(replies.size(), 1u);
        const PeerPacket& r = replies[0];
        EXPECT_EQ(r.nKind, NETWORKPACKET_TYPE_CONNECTIONRESPONSE);
        ASSERT_EQ(r.payload.size(), 12u);
        EXPECT_EQ(r.payload[0], 0);
        int32_t serverTime = int32_t(LE32(&r.payload[4]));
        EXPECT_GE(serverTime, before);
        EXPECT_LE(serverTime, Timer_Read());
        EXPECT_EQ(int32_t(LE32(&r.payload[8])), 1);
        EXPECT_EQ(HostListSize(), 2);  // the server itself and the one client
        // The repeat gets the same id 1 and does not create a second host entry.
        EXPECT_EQ(Network_GetNetworkIDFromAddr(&peer.NetAddress()), 1);
    }
    EXPECT_EQ(Network_NumberOfLoadingHosts(), 0);
    ASSERT_EQ(Events().size(), 3u);  // the info request and both connect requests
    // The first connect event has sender -1 because the address has no id yet. The repeat already
    // resolves to id 1.
    EXPECT_EQ(Events()[1].nSender, -1);
    EXPECT_EQ(Events()[2].nSender, 1);
    // A repeated connect from an address that already has an id is logged as already up.
    EXPECT_TRUE(HasLogLine("NETWORKCONNECTIONRESPONSE_ALREADY_UP [" + AddressText(peer.Address()) + "]\n"));
}

TEST_F(TransportTest, BannedAddressIsRefused) {
    StartServer();
    RawPeer peer;
    const uint8_t loopback[4] = {127, 0, 0, 1};
    // Returns 1 because the address is new to the ban list.
    EXPECT_EQ(Network_AddToBannedList(loopback), 1);
    peer.SendTo(ServerAddress(), ConnectRequest(0, ""));
    ASSERT_EQ(Serve(), 1);
    auto replies = peer.ReceiveAll(100);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].payload[0], NETWORKCONNECTIONRESPONSE_BANNED);
    // A refusal carries -1 in the id field, and the address gets no id.
    EXPECT_EQ(int32_t(LE32(&replies[0].payload[8])), -1);
    EXPECT_EQ(Network_GetNetworkIDFromAddr(&peer.NetAddress()), -1);
    EXPECT_TRUE(HasLogLine("NETWORKCONNECTIONRESPONSE FAILED [" + AddressText(peer.Address()) + "]\n"));
}

TEST_F(TransportTest, StrangersGetAQuitNoticeForAboutOnePacketInFive) {
    StartServer();
    RawPeer stranger;
    // Ten datagrams of ten packets each, all from a sender with no id. Odd datagrams are
    // guaranteed and even ones unreliable, numbered 1 to 100.
    for (int32_t d = 0; d < 10; ++d) {
        Bytes datagram;
        for (int32_t i = 0; i < 10; ++i) {
            Bytes p = MakePacket(d % 2 ? NETWORKPACKET_TYPE_GUARANTEED : NETWORKPACKET_TYPE_UNRELIABLE,
                                 uint32_t(d * 10 + i + 1), 0, FromText("x"));
            datagram.insert(datagram.end(), p.begin(), p.end());
        }
        stranger.SendTo(ServerAddress(), datagram);
    }
    ASSERT_EQ(Serve(10), 10);
    int32_t quits = 0;
    for (const PeerPacket& p : stranger.ReceiveAll(100)) {
        EXPECT_EQ(p.nKind, NETWORKPACKET_TYPE_QUIT);
        ++quits;
    }
    // 16 quit notices from 100 packets is fixed only because the random draws always repeat.
    // Changing the draw order or the rate changes this count.
    EXPECT_EQ(quits, 16);  // the transport's random state starts from a fixed seed
    // Lines a stranger causes are limited per reason.
    EXPECT_EQ(CountLogLines("Network: QUIT message sent to " + AddressText(stranger.Address()) + "\n"),
              std::min(quits, LINELIMIT_LINES));
    // Packets from strangers produce no events for the session.
    EXPECT_TRUE(Events().empty());
}

TEST_F(TransportTest, AnswersDearerThanTheRequestAreLimitedPerSource) {
    // The clock stands still: the limiter gives no answer back while the
    // forty requests are served, however long a busy machine takes.
    vaq2test::HoldClockStill();
    StartServer();
    NetManager_SetStartGameStatus(1);
    // The connect requests would be refused with a password answer, which is still a reply that
    // costs the limiter.
    ConnectAnswer() = NETWORKCONNECTIONRESPONSE_PASSWORD;
    RawPeer stranger;
    for (int32_t i = 0; i < 20; ++i) stranger.SendTo(ServerAddress(), Kind(NETWORKPACKET_TYPE_SERVERINFOREQUEST));
    for (int32_t i = 0; i < 20; ++i) stranger.SendTo(ServerAddress(), ConnectRequest(0, "wrong"));
    ASSERT_EQ(Serve(40), 40);
    auto replies = stranger.ReceiveAll(100);
    // Only NETWORK_LIMITER_BURST replies come back, and all of them are server info. The info
    // requests use up the burst before any connect request is reached.
    ASSERT_EQ(replies.size(), size_t(NETWORK_LIMITER_BURST));
    for (const PeerPacket& p : replies) EXPECT_EQ(p.nKind, NETWORKPACKET_TYPE_SERVERINFO);
    // Connect requests past the limit are dropped before they are even logged.
    EXPECT_EQ(CountLogLines("NETWORKPACKET_TYPE_CLIENTCONNECT [" + AddressText(stranger.Address()) + "]\n"), 0);

    // Members are not limited.
    RawPeer member;
    // Giving the address id 3 makes it a member, and members bypass the limiter.
    Network_AddIDItem(3, &member.NetAddress());
    for (int32_t i = 0; i < 20; ++i) member.SendTo(ServerAddress(), Kind(NETWORKPACKET_TYPE_SERVERINFOREQUEST));
    ASSERT_EQ(Serve(20), 20);
    EXPECT_EQ(member.ReceiveAll(100).size(), 20u);
}

TEST_F(TransportTest, LimiterForgetsTheLeastRecentSourceFirst) {
    vaq2test::HoldClockStill();  // no answer comes back meanwhile
    for (int32_t i = 0; i < NETWORK_LIMITER_BURST; ++i) {
        NetworkAddress a = ToNetwork(Loopback(1));
        EXPECT_EQ(Network_IsSourceAllowed(&a), 1);
    }
    NetworkAddress first = ToNetwork(Loopback(1));
    EXPECT_EQ(Network_IsSourceAllowed(&first), 0);
    // As many other sources as the table holds push the first one out; it
    // then starts again with a full burst.
    for (int32_t s = 0; s < NETWORK_LIMITER_SOURCES; ++s) {
        sockaddr_in other = Loopback(1);
        other.sin_addr.s_addr = htonl(0x7F000002u + uint32_t(s));
        NetworkAddress a = ToNetwork(other);
        EXPECT_EQ(Network_IsSourceAllowed(&a), 1);
    }
    // The first source was pushed out of the full table, so it is treated as new and allowed
    // again.
    EXPECT_EQ(Network_IsSourceAllowed(&first), 1);
}

TEST_F(TransportTest, LoadQueueAndBanList) {
    StartServer();
    NetworkAddress a = ToNetwork(Loopback(1001)), b = ToNetwork(Loopback(1002));
    Network_AddToLoadQueue(&a);
    Network_AddToLoadQueue(&b);
    Network_AddToLoadQueue(&a);  // refreshes, no second entry
    EXPECT_EQ(Network_NumberOfLoadingHosts(), 2);
    // A limit of -1 makes every entry count as timed out, yet only one is removed. The log shows
    // it is a, the first one added, even though a was refreshed after b.
    EXPECT_EQ(Network_RemoveOneLoadingTimedOut(-1), 1);  // one per call
    EXPECT_EQ(Network_NumberOfLoadingHosts(), 1);
    EXPECT_TRUE(HasLogLine("Network: Loading host timed out: [127.0.0.1:1001]\n"));
    // With a 60000 ms limit the remaining entry b is not yet timed out.
    EXPECT_EQ(Network_RemoveOneLoadingTimedOut(60000), 0);
    // a was already removed, so this returns 0. b is still present and returns 1.
    EXPECT_EQ(Network_RemoveFromLoadQueue(&a), 0);
    EXPECT_EQ(Network_RemoveFromLoadQueue(&b), 1);

    // On an empty ban list, unbanning index 0 fails and is logged.
    EXPECT_EQ(Network_UnbanPlayer(0), 0);
    EXPECT_TRUE(HasLogLine("Network: Entry [0] not in ban list\n"));
    Network_AddIDItem(6, &a);
    // Banning by id looks up the address registered for id 6 and bans its IP.
    EXPECT_EQ(Network_BanPlayer(6), 1);
    EXPECT_TRUE(HasLogLine("Network_BanPlayer: banning player at ip=127.0.0.1\n"));
    EXPECT_EQ(Network_BanPlayer(6), 0);
    EXPECT_TRUE(HasLogLine("Network_AddToBannedList: IP already banned\n"));
    EXPECT_EQ(Network_BanPlayer(7), 0);
    EXPECT_EQ(List_Length(Network_GetBannedList()), 1);
    // Unbanning takes the index in the ban list, not the player id.
    EXPECT_EQ(Network_UnbanPlayer(0), 1);
    EXPECT_TRUE(HasLogLine("Removing ban on [0]: 127.0.0.1\n"));
}

// ---- Bind address ----

TEST_F(TransportTest, BindAddressComesFromTheOptionThenTheConfiguration) {
    // The option wins over the configuration whenever it is non-empty. With both empty the result
    // is 0.0.0.0. Only four dotted decimal octets in 0..255 with nothing after them are accepted,
    // so a hostname, a trailing space, three octets or 256 fail.
    const struct {
        const char* option;
        const char* config;
        int32_t ok;
        uint8_t octets[4];
    } rows[] = {
        {"", "", 1, {0, 0, 0, 0}},
        {"", "127.0.0.2", 1, {127, 0, 0, 2}},
        {"127.0.0.1", "127.0.0.2", 1, {127, 0, 0, 1}},
        {"127.0.0.256", "", 0, {}},
        {"127.0.0", "", 0, {}},
        {"127.0.0.1 ", "", 0, {}},
        {"localhost", "", 0, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.option) + "|" + r.config);
        AppContext_SetBind(r.option);
        std::snprintf(ServerConfig_tServerConfig.zBind, sizeof ServerConfig_tServerConfig.zBind, "%s", r.config);
        // Filled with 9s so that any octet left unwritten fails the comparison.
        uint8_t got[4] = {9, 9, 9, 9};
        EXPECT_EQ(Network_ResolveBindAddress(got), r.ok);
        if (r.ok) {
            EXPECT_EQ(std::memcmp(got, r.octets, 4), 0);
        }
    }
    // Both settings are global, so they are reset here for the tests that follow.
    AppContext_SetBind("");
    ServerConfig_tServerConfig.zBind[0] = 0;
}

TEST_F(TransportTest, ServerOnAllInterfacesNamesItselfByLoopback) {
    StartServer(Bytes(364, 0), true);
    NetworkIDItem* self = Network_GetIDItemFromID(0);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(ntohl(FromNetwork(self->tAddress).sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(ntohs(FromNetwork(self->tAddress).sin_port), nPort_);
    // Its messages to itself are its own, even with every other send lost.
    ServerConfig_tServerConfig.nPacketLoss = 1000;
    const uint8_t msg[] = {'m', 'e'};
    // Queues a message from the server to id 0, which is itself.
    Network_AddPacketToQueue(0, 0, msg, 2);
    Network_HandleSendQueues();
    ASSERT_GE(Serve(1), 1);
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0].nEvent, NETWORKEVENT_GUARANTEED);
    EXPECT_EQ(Events()[0].nSender, 0);
    // Up to 20 rounds of a 10 ms wait give the acknowledgement time to clear the send queue.
    for (int32_t i = 0; i < 20 && Network_NumberOfQueued() > 0; ++i) {  // its acknowledgement
        Network_Wait(10);
        Network_RunServer(ptServer_);
    }
    EXPECT_EQ(Network_NumberOfQueued(), 0);
}

// ---- Socket wait ----

TEST_F(TransportTest, WaitEndsWhenADatagramArrivesOrTheTimeIsUp) {
    StartServer();
    int32_t start = Timer_Read();
    // With nothing arriving, the wait lasts the full 100 ms.
    Network_Wait(100);
    EXPECT_GE(Timer_Read() - start, 100);
    RawPeer peer;
    // Any datagram wakes the wait, even one that is not a valid packet. The 5000 ms wait must end
    // in under 1000 ms.
    peer.SendTo(ServerAddress(), FromText("wake"));
    start = Timer_Read();
    Network_Wait(5000);
    EXPECT_LT(Timer_Read() - start, 1000);
}

// ---- Client side ----

// Finds first so that first .. first + 11 are all free on 127.0.0.1.
int32_t FindFreePortRun() {
    for (int32_t attempt = 0; attempt < 50; ++attempt) {
        // The probe binds a port of the system's choice. It stays bound while the next 11 ports
        // are tried, so the whole run of 12 is held at once.
        RawPeer probe;
        int32_t first = probe.Port();
        // Ports above 65000 are skipped so that first + 11 stays a valid port number.
        if (first > 65000) continue;
        bool free = true;
        for (int32_t p = first + 1; p <= first + 11 && free; ++p) {
            RawPeer other(p);
            free = other.IsOpen();
        }
        if (free) return first;
    }
    // -1 means no run of 12 free ports was found in 50 attempts.
    return -1;
}

TEST_F(TransportTest, SearchBindsTheNextFreeClientPort) {
    const uint8_t lo[4] = {127, 0, 0, 1};
    int32_t first = FindFreePortRun();
    ASSERT_GT(first, 0);
    {
        // With the first port taken, the search must move on to the next one.
        RawPeer taken(first);
        ASSERT_TRUE(taken.IsOpen());
        NetworkContext* search = Network_FindServer(lo, RecordingHandler, lo, 9, first);
        ASSERT_NE(search, nullptr);
        EXPECT_EQ(Network_GetAddressPort(Network_GetLocalAddress()), first + 1);
        EXPECT_TRUE(HasLogLine("Client successfully bound to port " + std::to_string(first + 1) + ".\n"));
        Network_StopEnumeration(search);
        Network_CloseGlobalUDPSocket();
    }
    std::vector<std::unique_ptr<RawPeer>> all;
    // Occupies the 11 ports first .. first + 10. With all of them taken, the search fails and
    // leaves no socket open.
    for (int32_t p = first; p <= first + 10; ++p) {
        all.push_back(std::make_unique<RawPeer>(p));
        ASSERT_TRUE(all.back()->IsOpen());
    }
    EXPECT_EQ(Network_FindServer(lo, RecordingHandler, lo, 9, first), nullptr);
    EXPECT_TRUE(HasLogLine("Failed to bind to client socket\n"));
    EXPECT_EQ(Network_GetGlobalUDPSocket(), -1);
}

TEST_F(TransportTest, ClientTakesResponsesAndQuitsOnlyFromItsServer) {
    const uint8_t lo[4] = {127, 0, 0, 1};
    RawPeer server, stranger;
    NetworkContext* search = Network_FindServer(lo, RecordingHandler, lo, server.Port(), 0);
    ASSERT_NE(search, nullptr);
    Network_SendRequestInfo(search);
    Bytes request;
    sockaddr_in client{};
    ASSERT_TRUE(server.Receive(&request, 1000, &client));
    ASSERT_EQ(ReadPackets(request).size(), 1u);
    EXPECT_EQ(ReadPackets(request)[0].nKind, NETWORKPACKET_TYPE_SERVERINFOREQUEST);
    // An acknowledgement and the server info in one datagram give the info.
    Bytes info = {0x6C, 0x01};
    info.resize(366, 0x33);
    // A datagram may hold several packets. The acknowledgement in front must not stop the server
    // info behind it from being handled.
    server.SendTo(client, Concat({MakePacket(NETWORKPACKET_TYPE_ACK, 1, 0, Bytes(20, 0)),
                                  MakePacket(NETWORKPACKET_TYPE_SERVERINFO, 0, 0, info)}));
    int32_t found = 0;
    // Polls for up to 50 rounds of 20 ms until the enumeration reports a found server.
    for (int32_t i = 0; i < 50 && !found; ++i) {
        Network_Wait(20);
        found = Network_RunEnumeration(search);
    }
    ASSERT_EQ(found, 1);
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0].nEvent, NETWORKEVENT_SERVERINFO);
    // The event payload is the whole 366-byte info, including its two leading bytes.
    EXPECT_EQ(Events()[0].payload, std::string(info.begin(), info.end()));
    Network_StopEnumeration(search);
    Events().clear();

    NetworkServerEntry entry{};
    entry.tServer = server.NetAddress();
    NetworkContext* c = Network_StartClient(&entry, RecordingHandler, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Network_GetLastConnectionResponse(), NETWORKCONNECTIONRESPONSE_NONE);
    // The stranger's success with id 9 is sent first. Only the server's response with id 4 is
    // taken, as the log line and host list show.
    stranger.SendTo(client, Response(NETWORKCONNECTIONRESPONSE_SUCCESS, 0, 9));
    server.SendTo(client, Response(NETWORKCONNECTIONRESPONSE_SUCCESS, 1234, 4));
    // Sends the connect request with the password "pw", then handles the queued responses.
    Network_PostLoadServerContact(c, "pw");
    EXPECT_EQ(Network_IsInConnectState(c, 2), 1);
    EXPECT_EQ(Network_GetLastConnectionResponse(), NETWORKCONNECTIONRESPONSE_SUCCESS);
    EXPECT_TRUE(HasLogLine("Network: Connection succeeded, got networkID=4\n"));
    EXPECT_EQ(HostListSize(), 2);
    EXPECT_NE(Network_GetIDItemFromID(4), nullptr);
    auto sent = server.ReceiveAll(50);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].nKind, NETWORKPACKET_TYPE_CLIENTCONNECT);
    // The same 20-byte layout that ConnectRequest builds: mission 0, then the password padded to
    // 16 bytes.
    Bytes pw = {0, 0, 0, 0, 'p', 'w'};
    pw.resize(20, 0);
    EXPECT_EQ(sent[0].payload, pw);

    for (int32_t i = 0; i < 3; ++i) stranger.SendTo(client, MakePacket(NETWORKPACKET_TYPE_QUIT, 0, 0, Bytes(20, 0)));
    // A packet forged with the server's id 4 from the stranger's address is dropped. Only "real"
    // from the server becomes an event.
    stranger.SendTo(client, MakePacket(NETWORKPACKET_TYPE_UNRELIABLE, 1, 4, FromText("forged")));
    server.SendTo(client, MakePacket(NETWORKPACKET_TYPE_UNRELIABLE, 1, 4, FromText("real")));
    Network_Wait(100);
    Network_RunClient(c);
    // Quit packets from the stranger are not counted toward the quit check.
    EXPECT_EQ(Network_IsReceivedQuit(1), 0);
    ASSERT_EQ(Events().size(), 2u);  // connected, then the server's message only
    EXPECT_EQ(Events()[0].nEvent, NETWORKEVENT_CONNECTED);
    EXPECT_EQ(Events()[1].payload, "real");
    for (int32_t i = 0; i < 3; ++i) server.SendTo(client, MakePacket(NETWORKPACKET_TYPE_QUIT, 0, 0, Bytes(20, 0)));
    Network_Wait(100);
    Network_RunClient(c);
    // Three quits from the server itself satisfy a check for 3.
    EXPECT_EQ(Network_IsReceivedQuit(3), 1);
    Network_ClearNetworkStats();
    // Clearing the network statistics also resets the quit count.
    EXPECT_EQ(Network_IsReceivedQuit(3), 0);
    Network_StopClient(c);
    // Stopping the client closes the shared socket and resets the last connection response.
    EXPECT_EQ(Network_GetGlobalUDPSocket(), -1);
    EXPECT_EQ(Network_GetLastConnectionResponse(), NETWORKCONNECTIONRESPONSE_NONE);
}

TEST_F(TransportTest, RefusalIsReportedAndEndsTheConnectingState) {
    const uint8_t lo[4] = {127, 0, 0, 1};
    RawPeer server;
    NetworkContext* search = Network_FindServer(lo, RecordingHandler, lo, server.Port(), 0);
    ASSERT_NE(search, nullptr);
    // The search serves only to open the client socket. The enumeration is stopped before the
    // client starts on that socket.
    Network_StopEnumeration(search);
    NetworkServerEntry entry{};
    entry.tServer = server.NetAddress();
    NetworkContext* c = Network_StartClient(&entry, RecordingHandler, nullptr);
    ASSERT_NE(c, nullptr);
    // Sent to the client's local address, which Network_GetLocalAddress reports.
    server.SendTo(*Network_GetLocalAddress(), Response(NETWORKCONNECTIONRESPONSE_SERVERFULL, 0, -1));
    Network_PostLoadServerContact(c, "");
    // A refusal moves the client to connect state 0 and raises a connect-failed event.
    EXPECT_EQ(Network_IsInConnectState(c, 0), 1);
    EXPECT_EQ(Network_GetLastConnectionResponse(), NETWORKCONNECTIONRESPONSE_SERVERFULL);
    EXPECT_TRUE(HasLogLine("Network: Connection failed: SERVERFULL\n"));
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0].nEvent, NETWORKEVENT_CONNECTFAILED);
    Network_StopClient(c);
}

// ---- Two processes over a lossy link ----

constexpr int32_t kMessages = 200;
// Upper bound for the client's exchange loop. The parent allows 5000 ms more before it gives up on
// the child.
constexpr int32_t kLimitMs = 60000;

std::string Numbered(char side, int32_t i) {
    char text[8];
    // Side letter plus a three-digit index, for example 's' and 7 give "s007". With kMessages at
    // 200 the text stays at 4 characters plus the terminator.
    std::snprintf(text, sizeof text, "%c%03d", side, i);
    return text;
}

// Payloads of the guaranteed messages delivered so far, all from one sender.
std::vector<std::string> GuaranteedFrom(NetworkID sender) {
    // Kept in arrival order, so comparing with Expected checks both order and that nothing is
    // duplicated or missing.
    std::vector<std::string> out;
    for (const TransportEvent& e : Events())
        if (e.nEvent == NETWORKEVENT_GUARANTEED && e.nSender == sender) out.push_back(e.payload);
    return out;
}

std::vector<std::string> Expected(char side) {
    std::vector<std::string> v;
    for (int32_t i = 0; i < kMessages; ++i) v.push_back(Numbered(side, i));
    return v;
}

// All kMessages are queued at once, in index order, with 0 as the second argument. The 'k'
// messages use 1 instead.
void QueueAll(NetworkID to, char side) {
    for (int32_t i = 0; i < kMessages; ++i) {
        std::string m = Numbered(side, i);
        Network_AddPacketToQueue(to, 0, reinterpret_cast<const uint8_t*>(m.data()), int32_t(m.size()));
    }
}

// The client process: connects, sends its messages, checks what it got.
int ClientProcess(int32_t serverPort) {
    Network_CloseGlobalUDPSocket();  // the parent's server socket
    const uint8_t lo[4] = {127, 0, 0, 1};
    NetworkContext* search = Network_FindServer(lo, RecordingHandler, lo, serverPort, 0);
    if (!search) return 10;
    Network_StopEnumeration(search);
    NetworkServerEntry entry{};
    entry.tServer = ToNetwork(Loopback(serverPort));
    NetworkContext* c = Network_StartClient(&entry, RecordingHandler, nullptr);
    if (!c) return 11;
    // Makes up to 30 contact attempts while the client stays in connect state 1.
    for (int32_t i = 0; i < 30 && Network_IsInConnectState(c, 1); ++i) Network_PostLoadServerContact(c, "");
    if (!Network_IsInConnectState(c, 2)) return 12;
    QueueAll(0, 'c');
    // Every 50 ms a one-byte 'k' message is queued with 1 as the second argument. Only guaranteed
    // events are counted by the checks.
    int32_t start = Timer_Read(), lastKeepAlive = 0;
    while (Timer_Read() - start < kLimitMs) {
        if (Timer_Read() - lastKeepAlive >= 50) {
            lastKeepAlive = Timer_Read();
            const uint8_t k = 'k';
            Network_AddPacketToQueue(0, 1, &k, 1);
        }
        Network_HandleSendQueues();
        Network_Wait(5);
        Network_RunClient(c);
        // Stops early once all of its own messages are acknowledged and every server message has
        // arrived.
        if (Network_NumberOfQueued() == 0 && GuaranteedFrom(0).size() >= size_t(kMessages)) break;
    }
    if (GuaranteedFrom(0) != Expected('s')) return 13;
    if (Network_NumberOfQueued() != 0) return 14;
    return 0;
}

TEST_F(TransportTest, TwoProcessesDeliverEveryMessageOnceAndInOrderOverLoss) {
    StartServer();
    // Set before the fork, so the client process runs with the same loss setting.
    ServerConfig_tServerConfig.nPacketLoss = 300;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child without running the parent's exit handlers or flushing its buffers. The
    // exit status carries ClientProcess's code.
    if (child == 0) _exit(ClientProcess(nPort_));

    int32_t start = Timer_Read(), lastKeepAlive = 0;
    bool queued = false;
    int status = -1;
    while (Timer_Read() - start < kLimitMs + 5000) {
        NetworkIDItem* client = Network_GetIDItemFromID(1);
        if (client && !queued) {
            QueueAll(1, 's');
            queued = true;
        }
        if (client && Timer_Read() - lastKeepAlive >= 50) {
            lastKeepAlive = Timer_Read();
            const uint8_t k = 'k';
            Network_AddPacketToQueue(1, 1, &k, 1);
        }
        Network_Wait(5);
        Network_RunServer(ptServer_);
        // A non-blocking check. The loop ends as soon as the child has exited.
        if (waitpid(child, &status, WNOHANG) == child) break;
    }
    // A status still at -1 means the child was never reaped in time. It is killed and reaped so
    // that no process is left behind.
    if (status == -1) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the client process did not finish";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10-12: no connection, 13: server messages wrong, 14: unacknowledged";
    auto got = GuaranteedFrom(1);
    EXPECT_EQ(got.size(), size_t(kMessages));
    EXPECT_EQ(got, Expected('c'));
    // Proves the loss setting actually dropped packets, so the delivery checks above ran over
    // loss.
    EXPECT_GT(Network_tCounters.nLost, 0);
}

}  // namespace
}  // namespace vaq2test
