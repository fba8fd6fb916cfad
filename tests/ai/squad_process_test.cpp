// The sample mission's AI squad in the built processes: a dedicated server
// and a headless client on loopback both run the soldier from the level file.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "common/server_process.h"
#include "common/test_support.h"

namespace {

using vaq2test::GameProcess;
using vaq2test::PROCESS_STEP_TIMEOUT_MS;
using vaq2test::ServerRun;

// Twenty seconds of play with a client joined: the soldier patrols and the
// server neither stops nor warns; both stop cleanly on SIGTERM.
TEST(SquadProcess, TheServerRunsTheSquadForTwentySecondsWithAClientAndStopsCleanly) {
    ServerRun run;
    ASSERT_TRUE(run.IsReady()) << "the sample data is not built";
    GameProcess* server = nullptr;
    GameProcess* client = nullptr;
    ASSERT_TRUE(vaq2test::StartServerAndClient(run, &server, &client));

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end && server->IsRunning() && client->IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(server->IsRunning()) << server->Describe();
    ASSERT_TRUE(client->IsRunning()) << client->Describe();

    ASSERT_TRUE(client->Signal(SIGTERM));
    EXPECT_EQ(client->WaitExit(PROCESS_STEP_TIMEOUT_MS), 0) << client->Describe();
    ASSERT_TRUE(server->Signal(SIGTERM));
    EXPECT_EQ(server->WaitExit(PROCESS_STEP_TIMEOUT_MS), 0) << server->Describe();
    for (const char* session : {"srv1", "bot1"})
        for (const std::string& path : vaq2test::ServerWarningLogs(run, session))
            EXPECT_EQ(vaq2test::ReadFile(path), "") << path;
}

}  // namespace
