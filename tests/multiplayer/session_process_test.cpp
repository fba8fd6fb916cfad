// A dedicated server and headless clients run as processes on loopback: a
// player joins, plays a few seconds and leaves, and a join with a wrong
// password is refused.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "common/server_process.h"

namespace {

using vaq2test::GameProcess;
using vaq2test::PROCESS_START_TIMEOUT_MS;
using vaq2test::PROCESS_STEP_TIMEOUT_MS;
using vaq2test::ServerRun;

// The server logs this once its level is loaded and its listeners run.
constexpr char SERVER_READY[] = "Consoled created";

GameProcess* StartReadyServer(ServerRun& run, const std::vector<std::string>& extra = {}) {
    GameProcess* server = run.StartServer("srv1", extra);
    if (!server) return nullptr;
    EXPECT_TRUE(server->WaitForLog(SERVER_READY, PROCESS_START_TIMEOUT_MS)) << server->Describe();
    return server;
}

// The whole life of one player: the server hands out id 1 and creates the
// record; the client creates its own player, synchronises its clock at the
// first answer to its PING; the stop signal makes it leave in order, the
// server removes the player and answers, and both end with status 0 with
// their traffic reports in the log.
TEST(SessionProcess, AHeadlessClientJoinsPlaysAndLeavesOnTheStopSignal) {
    ServerRun run;
    ASSERT_TRUE(run.IsReady()) << "the sample data is not built";
    GameProcess* server = StartReadyServer(run);
    ASSERT_NE(server, nullptr);
    GameProcess* client = run.StartClient("Bot1", "bot1");
    ASSERT_NE(client, nullptr);
    const std::string clientAddress = "[127.0.0.1:" + std::to_string(run.lastClientPort()) + "]";

    EXPECT_TRUE(client->WaitForLogInOrder(
        {"Network: Connection succeeded, got networkID=1\n", "Local client [1] has been created\n"},
        PROCESS_START_TIMEOUT_MS))
        << client->Describe();
    EXPECT_TRUE(server->WaitForLogInOrder(
        {"Popped new networkID for joining client: [1]" + clientAddress + "\n", "Client[1][Bot1] created locally\n"},
        PROCESS_STEP_TIMEOUT_MS))
        << server->Describe();
    // The client pings every 3 s; the first answer moves its clock estimate,
    // which started at the settings' stamp + 150 ms.
    EXPECT_TRUE(client->WaitForLog("Time synch changed > 10ms:", PROCESS_STEP_TIMEOUT_MS)) << client->Describe();

    ASSERT_TRUE(client->Signal(SIGTERM));
    EXPECT_TRUE(client->WaitForLog("LeaveGame: Signaling that self[1] is leaving game\n", PROCESS_STEP_TIMEOUT_MS))
        << client->Describe();
    EXPECT_TRUE(server->WaitForLog("Client_Deletehandler: Removing [1]Bot1\n", PROCESS_STEP_TIMEOUT_MS))
        << server->Describe();
    EXPECT_EQ(client->WaitExit(PROCESS_STEP_TIMEOUT_MS), 0) << client->Describe();
    const std::string clientLog = client->MultiplayerLog();
    EXPECT_NE(clientLog.find("LeaveGame: Server responded to client destroy message\n"), std::string::npos)
        << client->Describe();
    // The client's report at leave: one INIT received, in the receive counter.
    EXPECT_NE(clientLog.find("[INIT] count=   1,"), std::string::npos) << client->Describe();

    ASSERT_TRUE(server->Signal(SIGTERM));
    EXPECT_EQ(server->WaitExit(PROCESS_STEP_TIMEOUT_MS), 0) << server->Describe();
    // The server's report at shut-down counts the client's PINGs.
    EXPECT_NE(server->MultiplayerLog().find("[PING] count="), std::string::npos) << server->Describe();
}

// A server with a join password refuses a client with another one; the
// client says why.
TEST(SessionProcess, AWrongPasswordIsRefused) {
    ServerRun run;
    ASSERT_TRUE(run.IsReady()) << "the sample data is not built";
    run.WriteNetworkConfig("srv1", {"lo svpassword(\"secret12\");"});
    GameProcess* server = StartReadyServer(run);
    ASSERT_NE(server, nullptr);
    GameProcess* client = run.StartClient("Bot1", "bot1", {"Passwordwrong"});
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(client->WaitForLog("Network: Connection failed: PASSWORD", PROCESS_START_TIMEOUT_MS))
        << client->Describe();
    EXPECT_TRUE(server->WaitForLog("IsPasswordCorrect: Incorrect: FAILED\n", PROCESS_STEP_TIMEOUT_MS))
        << server->Describe();
    EXPECT_EQ(server->MultiplayerLog().find("Popped new networkID"), std::string::npos) << server->Describe();
    // Nobody joined: the client ends (or is stopped) and the server runs on.
    client->Signal(SIGTERM);
    EXPECT_NE(client->WaitExit(PROCESS_STEP_TIMEOUT_MS), -1) << client->Describe();
    EXPECT_TRUE(server->IsRunning());
    ASSERT_TRUE(server->Signal(SIGTERM));
    EXPECT_EQ(server->WaitExit(PROCESS_STEP_TIMEOUT_MS), 0) << server->Describe();
}

}  // namespace
