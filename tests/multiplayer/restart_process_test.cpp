// A remote-console user restarts the level of a running server: the server
// restarts it and so does a connected headless client, which waits for the
// server to start and then to finish loading.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "common/server_process.h"
#include "raw_peer.h"

namespace {

using vaq2test::Bytes;
using vaq2test::GameProcess;
using vaq2test::PROCESS_STEP_TIMEOUT_MS;
using vaq2test::RawPeer;
using vaq2test::ServerRun;

// Reads console packets (kind 8) until one holds the text, at most timeoutMs:
// a loaded machine may keep the server from its socket for seconds.
bool WaitForAnswer(const RawPeer& peer, const std::string& text, int32_t timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Bytes d;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!peer.Receive(&d, 100)) continue;
        for (const vaq2test::PeerPacket& p : vaq2test::ReadPackets(d))
            if (p.nKind == 8 && std::string(p.payload.begin(), p.payload.end()).find(text) != std::string::npos)
                return true;
    }
    return false;
}

TEST(RestartProcess, AConsoleUsersRestartReachesServerAndClient) {
    ServerRun run;
    ASSERT_TRUE(run.IsReady()) << "the sample data is not built";
    GameProcess* server = nullptr;
    GameProcess* client = nullptr;
    ASSERT_TRUE(vaq2test::StartServerAndClient(run, &server, &client));
    ASSERT_TRUE(client->WaitForLog("GameStarted true\n", PROCESS_STEP_TIMEOUT_MS)) << client->Describe();

    // The operator logs in at the game port and asks the server for a restart.
    RawPeer console;
    ASSERT_TRUE(console.IsOpen());
    const sockaddr_in at = vaq2test::Loopback(run.serverPort());
    console.SendTo(at, vaq2test::FromText("/TRELVU\n"));
    ASSERT_TRUE(WaitForAnswer(console, "Access granted to VAQ2 server (v.1.2)", PROCESS_STEP_TIMEOUT_MS))
        << server->Describe();
    console.SendTo(at, vaq2test::FromText("/sv restartmap\n"));

    // The server raises its loading flag, restarts its level and lowers it.
    EXPECT_TRUE(server->WaitForLogInOrder({"Consoled: 'sv restartmap' run from ", "GameStarted false\n",
                                           "MapControl_SetLoading(): set toTRUE\n",
                                           "MapControl_SetLoading(): set to FALSE\n", "GameStarted true\n"},
                                          PROCESS_STEP_TIMEOUT_MS))
        << server->Describe();
    // The client follows: both waits, then its round runs again.
    EXPECT_TRUE(client->WaitForLogInOrder({"Waiting for server to start loading...\n", "GameStarted false\n",
                                           "Waiting for server to finish loading...\n", "GameStarted true\n"},
                                          PROCESS_STEP_TIMEOUT_MS))
        << client->Describe();
    EXPECT_EQ(client->MultiplayerLog().find("Server did not send map finished"), std::string::npos)
        << client->Describe();
    // Both are still in the session and stop in order.
    EXPECT_TRUE(client->IsRunning()) << client->Describe();
    ASSERT_TRUE(vaq2test::StopInOrder(server, {client}));
    // The password never reaches a log.
    EXPECT_EQ(server->MultiplayerLog().find("TRELVU"), std::string::npos) << server->Describe();
}

// The map change takes the same road: the client changes its map when told
// and waits for the server to finish loading it.
TEST(RestartProcess, AConsoleUsersMapChangeReachesServerAndClient) {
    ServerRun run;
    ASSERT_TRUE(run.IsReady()) << "the sample data is not built";
    GameProcess* server = nullptr;
    GameProcess* client = nullptr;
    ASSERT_TRUE(vaq2test::StartServerAndClient(run, &server, &client));

    RawPeer console;
    ASSERT_TRUE(console.IsOpen());
    const sockaddr_in at = vaq2test::Loopback(run.serverPort());
    console.SendTo(at, vaq2test::FromText("/TRELVU\n"));
    ASSERT_TRUE(WaitForAnswer(console, "Access granted", PROCESS_STEP_TIMEOUT_MS)) << server->Describe();
    // A map the server does not have is answered, and changes nothing.
    console.SendTo(at, vaq2test::FromText("/sv gotomap 999\n"));
    EXPECT_TRUE(WaitForAnswer(console, "No such map: 999", PROCESS_STEP_TIMEOUT_MS)) << server->Describe();
    console.SendTo(at, vaq2test::FromText("/sv gotomap 101\n"));

    EXPECT_TRUE(server->WaitForLogInOrder({"Consoled: 'sv gotomap 101' run from ", "MapControl_SetLoading(): set toTRUE\n",
                                           "GAME_MPCHANGEMAP\n", "MapControl_SetLoading(): set to FALSE\n",
                                           "GameStarted true\n"},
                                          PROCESS_STEP_TIMEOUT_MS))
        << server->Describe();
    EXPECT_TRUE(client->WaitForLogInOrder({"Waiting for server to start loading map...\n", "GAME_MPCHANGEMAP\n",
                                           "Waiting for server to finish loading map...\n",
                                           "Server finished loading map\n"},
                                          PROCESS_STEP_TIMEOUT_MS))
        << client->Describe();
    EXPECT_TRUE(client->IsRunning()) << client->Describe();
    ASSERT_TRUE(vaq2test::StopInOrder(server, {client}));
}

}  // namespace
