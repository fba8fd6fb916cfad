// The server on the sample data: its weapon and ammunition definitions load,
// link and get their animation tables without a word in the warning log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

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
    GameProcess* server = nullptr;
    ASSERT_TRUE(vaq2test::RunServerUntilStopped(run, "srv1", &server));
    const std::vector<std::string> logs = vaq2test::ServerWarningLogs(run, "srv1");
    EXPECT_FALSE(logs.empty()) << "no warning log";
    for (const std::string& path : logs) {
        const std::string log = Lower(vaq2test::ReadFile(path));
        EXPECT_EQ(log.find("weapon"), std::string::npos) << log;
        EXPECT_EQ(log.find("ammo"), std::string::npos) << log;
    }
    const std::string err = Lower(server->Stderr());
    EXPECT_EQ(err.find("weapon"), std::string::npos) << err;
    EXPECT_EQ(err.find("tolve"), std::string::npos) << err;
}

}  // namespace
