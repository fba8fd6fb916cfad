// The server hosting the sample mission loads the level's graph files and the
// AI graph's cover file at each map load and stops cleanly, with nothing about
// graphs or cover in its warning log.
#include <gtest/gtest.h>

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
    run.WriteNetworkConfig("srv1", {vaq2test::OWN_RCON_PASSWORD_LINE});
    GameProcess* server = nullptr;
    ASSERT_TRUE(vaq2test::RunServerUntilStopped(run, "srv1", &server));
    for (const std::string& path : vaq2test::ServerWarningLogs(run, "srv1"))
        EXPECT_EQ(vaq2test::ReadFile(path), "") << path;
    const std::string err = server->Stderr();
    EXPECT_EQ(err.find("raph"), std::string::npos) << err;
    EXPECT_EQ(err.find("Cover file"), std::string::npos) << err;
}

}  // namespace
