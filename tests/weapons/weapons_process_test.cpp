// The server on the sample data: its weapon and ammunition definitions load,
// link and get their animation tables without a word in the warning log.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "common/server_process.h"
#include "common/test_support.h"

namespace {

using vaq2test::GameProcess;
using vaq2test::ServerRun;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

TEST(WeaponsProcess, ServerHostingTheSampleMissionStopsCleanly) {
    ServerRun run;
    ASSERT_TRUE(run.IsReady()) << "the sample data is not built";
    GameProcess* server = run.StartServer("srv1");
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(server->WaitForLog(vaq2test::SERVER_LISTENING, vaq2test::PROCESS_START_TIMEOUT_MS))
        << server->Describe();
    ASSERT_TRUE(server->Signal(SIGTERM));
    EXPECT_EQ(server->WaitExit(vaq2test::PROCESS_STEP_TIMEOUT_MS), 0) << server->Describe();
    bool isFound = false;
    for (const std::string& path : {run.dir() + "/warninglog.txt", run.dir() + "/srv1/warninglog.txt"}) {
        if (!vaq2test::FileExists(path)) continue;
        isFound = true;
        const std::string log = Lower(vaq2test::ReadFile(path));
        EXPECT_EQ(log.find("weapon"), std::string::npos) << log;
        EXPECT_EQ(log.find("ammo"), std::string::npos) << log;
    }
    EXPECT_TRUE(isFound) << "no warning log";
    const std::string err = Lower(server->Stderr());
    EXPECT_EQ(err.find("weapon"), std::string::npos) << err;
    EXPECT_EQ(err.find("tolve"), std::string::npos) << err;
}

}  // namespace
