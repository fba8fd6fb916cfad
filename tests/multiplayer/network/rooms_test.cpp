// The transport as a bottom layer: what it needs from the session comes only
// through the installed table, it leaves the flow's wait to the session, its
// fatal errors end the process, and no source file but its platform file
// touches the socket headers.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/flow.h"
#include "transport_fixture.h"

namespace vaq2test {
namespace {

// A session that records what the transport asks of it.
struct RecordingSession {
    // Names of the table entries called, in call order, so tests can compare exact sequences.
    std::vector<std::string> calls;
    std::vector<std::string> log;
    // The id returned to every "pop id" call. -1 stands for having none to give.
    NetworkID nFreeID = 4;
    int32_t isFull = 0;
};

RecordingSession& Session() {
    static RecordingSession s;
    return s;
}

// Entries are matched by position in NetworkSessionTable, so reordering them wires a different
// lambda to each slot. The recorded ones log their calls, and the last slot returns 1000 for any
// two arguments.
constexpr NetworkSessionTable kRecordingTable = {
    [](const char* text) { Session().log.emplace_back(text); },
    [] { return 0; },
    [] { return ""; },
    [] {
        Session().calls.push_back("pop id");
        return Session().nFreeID;
    },
    [] { Session().calls.push_back("resynch"); },
    [](NetworkID sender) { Session().calls.push_back("input " + std::to_string(sender)); },
    [] { Session().calls.push_back("update settings"); },
    [] {
        Session().calls.push_back("should send info");
        return 1;
    },
    [] {
        Session().calls.push_back("full");
        return Session().isFull;
    },
    [] { return 0; },
    [](int32_t, int32_t) { return 1000; },
};

// 20 zero bytes: mission 0 and an empty password.
Bytes ConnectRequest() { return MakePacket(NETWORKPACKET_TYPE_CLIENTCONNECT, 0, 0, Bytes(20, 0)); }

TEST_F(TransportTest, WhatTheTransportNeedsFromTheSessionComesThroughItsTable) {
    struct Case {
        const char* zName;
        NetworkID nFreeID;  // what the session hands out
        uint8_t nCode;      // the connect response
        std::vector<std::string> connectCalls;
    };
    // With no free id, the transport pops, asks for a resynch, pops once more, and then answers
    // out of ids.
    const Case cases[] = {
        {"a free id", 4, NETWORKCONNECTIONRESPONSE_SUCCESS, {"pop id"}},
        {"no free id even after a resynch", -1, NETWORKCONNECTIONRESPONSE_OUT_OF_IDS, {"pop id", "resynch", "pop id"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zName);
        Session() = RecordingSession{};
        Session().nFreeID = c.nFreeID;
        // The table is installed before the server starts, and every case installs it again.
        Network_SetSessionTable(&kRecordingTable);
        StartServer();
        RawPeer peer;
        peer.SendTo(ServerAddress(), MakePacket(NETWORKPACKET_TYPE_SERVERINFOREQUEST, 0, 0, Bytes()));
        ASSERT_EQ(Serve(), 1);
        auto replies = peer.ReceiveAll(100);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].nKind, NETWORKPACKET_TYPE_SERVERINFO);
        // An info request asks the session in this exact order: update settings, then whether to
        // send info, then whether it is full.
        EXPECT_EQ(Session().calls, (std::vector<std::string>{"update settings", "should send info", "full"}));

        Session().calls.clear();
        peer.SendTo(ServerAddress(), ConnectRequest());
        ASSERT_EQ(Serve(), 1);
        replies = peer.ReceiveAll(100);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].payload[0], c.nCode);
        EXPECT_EQ(Session().calls, c.connectCalls);
        if (c.nFreeID >= 0) {
            EXPECT_EQ(int32_t(LE32(&replies[0].payload[8])), c.nFreeID);
            Session().calls.clear();
            // A packet carrying the handed-out id 4 reaches the session as input from sender 4.
            peer.SendTo(ServerAddress(), MakePacket(NETWORKPACKET_TYPE_UNRELIABLE, 1, c.nFreeID, FromText("x")));
            ASSERT_EQ(Serve(), 1);
            EXPECT_EQ(Session().calls, (std::vector<std::string>{"input 4"}));
        }
        // Its log lines go to the session's log, none to anywhere else.
        EXPECT_FALSE(Session().log.empty());
        // The fixture's own log stays empty, because every line went through the table's log
        // entry.
        EXPECT_TRUE(LogLines().empty());
        Network_StopServer(ptServer_);
        ptServer_ = nullptr;
        NetManager_LinkTransport();
    }
}

TEST_F(TransportTest, TheFlowWaitIsTheSessionsToInstall) {
    StartServer();
    EXPECT_EQ(FlowClock_GetWaitFn(), nullptr);
    NetManager_InstallNetworkWait();
    EXPECT_EQ(FlowClock_GetWaitFn(), &Network_Wait);
    NetManager_RemoveNetworkWait();
    EXPECT_EQ(FlowClock_GetWaitFn(), nullptr);
    // A wait set by someone else (a test driving the flow) stays in place.
    const FlowClock_WaitFn other = [](int32_t) {};
    FlowClock_SetWaitFn(other);
    NetManager_InstallNetworkWait();
    NetManager_RemoveNetworkWait();
    // Removing the network wait leaves alone a wait that the session did not install.
    EXPECT_EQ(FlowClock_GetWaitFn(), other);
    FlowClock_SetWaitFn(nullptr);
}

// Without a file descriptor left, not even the adapter list's socket opens.
void EnumAdaptersWithoutDescriptors() {
    // Zero soft and hard limits mean no new descriptor can be opened. This runs only inside the
    // death test's child process.
    rlimit none{};
    setrlimit(RLIMIT_NOFILE, &none);
    Network_EnumAdapters();
}

TEST(TransportDeathTest, NoSocketForTheAdapterListIsFatal) {
    // The escaped dot matches the message's final period literally.
    EXPECT_EXIT(EnumAdaptersWithoutDescriptors(), testing::ExitedWithCode(1), "Cannot open socket\\.");
}

// The header a line includes with <...>, or empty.
std::string SystemInclude(const std::string& line) {
    // Skips leading blanks and allows blanks between '#' and "include". For example, "  #  include
    // <netinet/in.h>" gives "netinet/in.h".
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return "";
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return "";
    const size_t open = line.find('<', at + 7);
    const size_t close = open == std::string::npos ? open : line.find('>', open);
    // Quoted includes, or lines with no closing '>', give an empty string, which matches no socket
    // header.
    return close == std::string::npos ? "" : line.substr(open + 1, close - open - 1);
}

bool IsSocketHeader(const std::string& header) {
    for (const char* name : {"sys/socket.h", "sys/un.h", "netdb.h", "ifaddrs.h"})
        if (header == name) return true;
    // rfind with position 0 checks only for a prefix, so any header under these folders counts.
    for (const char* folder : {"netinet/", "arpa/", "net/"})
        if (header.rfind(folder, 0) == 0) return true;
    return false;
}

TEST(TransportRooms, OnlyThePlatformFileIncludesSocketHeaders) {
    const std::filesystem::path src = std::filesystem::path(VAQ2_SOURCE_DIR) / "src";
    const std::filesystem::path platform = src / "multiplayer" / "network" / "pc_network.cpp";
    std::vector<std::string> offenders;
    int32_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        ++files;
        std::ifstream in(entry.path());
        bool isIncluded = false;
        for (std::string line; std::getline(in, line);)
            if (IsSocketHeader(SystemInclude(line))) isIncluded = true;
        // The file counts if any one of its lines includes a socket header.
        if (isIncluded && entry.path() != platform) offenders.push_back(entry.path().string());
        if (entry.path() == platform) {
            EXPECT_TRUE(isIncluded) << "the platform file no longer holds the sockets";
        }
    }
    // A minimum file count keeps a wrong or empty source path from passing with no offenders.
    EXPECT_GT(files, 100);
    EXPECT_EQ(offenders, std::vector<std::string>{});
}

}  // namespace
}  // namespace vaq2test
