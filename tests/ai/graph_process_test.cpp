// The server hosting the sample mission loads the level's graph files and the
// AI graph's cover file at each map load and stops cleanly, with nothing about
// graphs or cover in its warning log.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "common/server_process.h"
#include "common/test_support.h"

namespace {

using vaq2test::GameProcess;
using vaq2test::ServerRun;

TEST(GraphProcess, ServerHostingTheSampleMissionLoadsItsGraphAndStopsCleanly) {
    ServerRun run;
    ASSERT_TRUE(run.IsReady()) << "the sample data is not built";
    for (const char* file : {"graph7.dat", "graph21.dat", "graphcover21.dat"})
        ASSERT_TRUE(vaq2test::FileExists(run.dir() + "/missions/mp01/graphs/" + file)) << file;
    GameProcess* server = run.StartServer("srv1");
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(server->WaitForLog(vaq2test::SERVER_LISTENING, vaq2test::PROCESS_START_TIMEOUT_MS))
        << server->Describe();
    ASSERT_TRUE(server->Signal(SIGTERM));
    EXPECT_EQ(server->WaitExit(vaq2test::PROCESS_STEP_TIMEOUT_MS), 0) << server->Describe();
    for (const std::string& path : {run.dir() + "/warninglog.txt", run.dir() + "/srv1/warninglog.txt"}) {
        if (!vaq2test::FileExists(path)) continue;
        EXPECT_EQ(vaq2test::ReadFile(path), "") << path;
    }
    const std::string err = server->Stderr();
    EXPECT_EQ(err.find("raph"), std::string::npos) << err;
    EXPECT_EQ(err.find("Cover file"), std::string::npos) << err;
}

}  // namespace
