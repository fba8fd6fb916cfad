// The player's tuning in the built processes: a dedicated server and a
// headless client on loopback.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "common/server_process.h"
#include "common/test_support.h"

namespace {

using vaq2test::GameProcess;
using vaq2test::PROCESS_STEP_TIMEOUT_MS;
using vaq2test::ServerRun;

// The server and a joining client both read the sample tuning at start-up
// without a warning. (The client's player sends its updates only once it has
// spawned, which takes the user's controls; a headless client has none.)
TEST(PlayerUpdateProcess, TheServerAndAClientReadTheSampleTuningWithoutAWarning) {
    ServerRun run;
    ASSERT_TRUE(run.IsReady()) << "the sample data is not built";
    GameProcess* server = nullptr;
    GameProcess* client = nullptr;
    ASSERT_TRUE(vaq2test::StartServerAndClient(run, &server, &client));

    ASSERT_TRUE(client->Signal(SIGTERM));
    EXPECT_EQ(client->WaitExit(PROCESS_STEP_TIMEOUT_MS), 0) << client->Describe();
    EXPECT_TRUE(server->WaitForLog("Client_Deletehandler: Removing [1]Bot1\n", PROCESS_STEP_TIMEOUT_MS))
        << server->Describe();
    ASSERT_TRUE(server->Signal(SIGTERM));
    EXPECT_EQ(server->WaitExit(PROCESS_STEP_TIMEOUT_MS), 0) << server->Describe();
    for (const char* session : {"srv1", "bot1"})
        for (const std::string& path : vaq2test::ServerWarningLogs(run, session))
            EXPECT_EQ(vaq2test::ReadFile(path).find("humanplayer"), std::string::npos) << vaq2test::ReadFile(path);
}

}  // namespace
