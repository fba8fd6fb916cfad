// What an operator meets, with the server run as a process: the port of the
// network configuration is the port bound, the log says which address and
// ports were really bound, the previous run's log survives a restart, and a
// script's one-shot consoles (tools/console.py) give their seats back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/sample_data.h"
#include "common/server_process.h"
#include "common/test_support.h"

namespace {

using vaq2test::GameProcess;
using vaq2test::PROCESS_START_TIMEOUT_MS;
using vaq2test::PROCESS_STEP_TIMEOUT_MS;
using vaq2test::ServerRun;

// A server started without the Port option (the configuration's port or the
// default then decides); null when it did not start or never listened.
GameProcess* StartWithoutPortOption(ServerRun& run, const std::vector<std::string>& options) {
    std::vector<std::string> args = {vaq2test::SAMPLE_LEVEL_OPTION, "SessionDirsrv1"};
    args.insert(args.end(), options.begin(), options.end());
    GameProcess* server = run.Start("srv1", args);
    if (!server) return nullptr;
    EXPECT_TRUE(server->WaitForLog(vaq2test::SERVER_LISTENING, PROCESS_START_TIMEOUT_MS)) << server->Describe();
    return server;
}

std::string BoundLine(const std::string& address, int32_t port, bool isEveryInterface) {
    return "Network: Bound to [" + address + ":" + std::to_string(port) + "]" +
           (isEveryInterface ? " (every interface)" : "") + "\n";
}

std::string AseLine(const std::string& address, int32_t port) {
    return "ASE link created at [" + address + ":" + std::to_string(port + vaq2test::SERVER_ASE_PORT_OFFSET) +
           "]\n";
}

void StopServer(GameProcess* server) {
    ASSERT_TRUE(server->Signal(SIGTERM));
    EXPECT_EQ(server->WaitExit(PROCESS_STEP_TIMEOUT_MS), 0) << server->Describe();
}

// "lo svport" of the file is the game port when no Port option is given, and
// the log names the bound address with both ports.
TEST(OperatorProcess, TheConfiguredPortIsBoundWithoutAPortOption) {
    ServerRun run;
    ASSERT_TRUE(run.IsReady()) << "the sample data is not built";
    const int32_t port = vaq2test::FreeLoopbackPort();
    run.WriteNetworkConfig("srv1", {"lo svport " + std::to_string(port)});
    GameProcess* server = StartWithoutPortOption(run, {vaq2test::LOOPBACK_BIND_OPTION});
    ASSERT_NE(server, nullptr);
    const std::string log = server->MultiplayerLog();
    EXPECT_NE(log.find(BoundLine("127.0.0.1", port, false)), std::string::npos) << server->Describe();
    EXPECT_NE(log.find(AseLine("127.0.0.1", port)), std::string::npos) << server->Describe();
    EXPECT_EQ(log.find(":26001]"), std::string::npos) << server->Describe();
    StopServer(server);
}

// Bound to every interface, the log says 0.0.0.0 for the game and ASE ports.
TEST(OperatorProcess, TheLogSaysEveryInterfaceWhenNoAddressIsBound) {
    ServerRun run;
    ASSERT_TRUE(run.IsReady()) << "the sample data is not built";
    const int32_t port = vaq2test::FreeLoopbackPort();
    GameProcess* server = StartWithoutPortOption(run, {vaq2test::PortOption(port)});
    ASSERT_NE(server, nullptr);
    const std::string log = server->MultiplayerLog();
    EXPECT_NE(log.find(BoundLine("0.0.0.0", port, true)), std::string::npos) << server->Describe();
    EXPECT_NE(log.find(AseLine("0.0.0.0", port)), std::string::npos) << server->Describe();
    EXPECT_EQ(log.find("Using adapter"), std::string::npos) << server->Describe();
    StopServer(server);
}

// Starts the server of the session again and stops it once it listens. Until
// the new run moves the earlier log to `movedTo`, Multiplayer.log is still the
// earlier run's, which already says it listened.
GameProcess* RunAgain(ServerRun& run, const std::string& movedTo) {
    GameProcess* server = run.StartServer("srv1");
    if (!server) return nullptr;
    for (int32_t waited = 0; !vaq2test::FileExists(server->SessionFile(movedTo)) && waited < PROCESS_START_TIMEOUT_MS;
         waited += 20)
        usleep(20000);
    EXPECT_TRUE(server->WaitForLog(vaq2test::SERVER_LISTENING, PROCESS_START_TIMEOUT_MS)) << server->Describe();
    StopServer(server);
    return server;
}

// The log of the run before a restart is kept whole as Multiplayer.log.1 (and
// the one before it as .2); the new run's log begins anew.
TEST(OperatorProcess, ARestartKeepsThePreviousRunsLog) {
    ServerRun run;
    ASSERT_TRUE(run.IsReady()) << "the sample data is not built";
    GameProcess* first = nullptr;
    ASSERT_TRUE(vaq2test::RunServerUntilStopped(run, "srv1", &first));
    const std::string firstLog = vaq2test::ReadFile(first->SessionFile("Multiplayer.log"));
    ASSERT_NE(firstLog.find("Consoled created"), std::string::npos);
    GameProcess* second = RunAgain(run, "Multiplayer.log.1");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(vaq2test::ReadFile(second->SessionFile("Multiplayer.log.1")), firstLog);
    const std::string secondLog = vaq2test::ReadFile(second->SessionFile("Multiplayer.log"));
    EXPECT_NE(secondLog, firstLog);
    EXPECT_NE(secondLog.find("VAQ2 v.1.2 GMT "), std::string::npos);
    GameProcess* third = RunAgain(run, "Multiplayer.log.2");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(vaq2test::ReadFile(third->SessionFile("Multiplayer.log.2")), firstLog);
    EXPECT_EQ(vaq2test::ReadFile(third->SessionFile("Multiplayer.log.1")), secondLog);
}

// Runs tools/console.py's whole road `calls` times in one Python process (its
// start alone takes seconds on a loaded machine), each call a new console
// with its own socket given the README's input. The output, each call's part
// ended by "--- call <i> status <exit status>".
std::string RunConsoleTool(const std::string& runDir, int32_t port, int32_t calls) {
    const std::string driver = runDir + "/console_calls.py";
    vaq2test::WriteFile(driver,
                        "import io, sys\n"
                        "sys.path.insert(0, sys.argv[1])\n"
                        "import console\n"
                        "target = sys.argv[2]\n"
                        "for i in range(int(sys.argv[3])):\n"
                        "    sys.stdin = io.StringIO('TRELVU\\nsv listmaps\\n')\n"
                        "    sys.argv = ['console.py', target]\n"
                        "    status = console.main()\n"
                        "    print('--- call %d status %d' % (i, status), flush=True)\n");
    // -B: nothing is written beside the tool in the checkout.
    const std::string command = "python3 -B '" + driver + "' '" + std::string(VAQ2_SOURCE_DIR) +
                                "/tools' 127.0.0.1:" + std::to_string(port) + " " + std::to_string(calls) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "";
    std::string output;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    return output;
}

// The README's scripted form, forty times in a row: each call is let in and
// answered, because each gives its seat back when its input ends.
TEST(OperatorProcess, FortyOneShotConsoleCallsInARowAreEachAnswered) {
    if (std::system("python3 -c '' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
    ServerRun run;
    ASSERT_TRUE(run.IsReady()) << "the sample data is not built";
    GameProcess* server = run.StartServer("srv1");
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(server->WaitForLog(vaq2test::SERVER_LISTENING, PROCESS_START_TIMEOUT_MS)) << server->Describe();
    constexpr int32_t kCalls = 40;
    const std::string output = RunConsoleTool(run.dir(), run.serverPort(), kCalls);
    size_t from = 0;
    for (int32_t i = 0; i < kCalls; ++i) {
        const std::string end = "--- call " + std::to_string(i) + " status 0\n";
        const size_t at = output.find(end, from);
        ASSERT_NE(at, std::string::npos) << "call " << i << ":\n" << output.substr(from) << server->Describe();
        const std::string call = output.substr(from, at - from);
        EXPECT_NE(call.find("Access granted to VAQ2 server (v.1.2)\n"), std::string::npos) << "call " << i << call;
        EXPECT_NE(call.find("[101]"), std::string::npos) << "call " << i << ":\n" << call;
        from = at + end.size();
    }
    const std::string log = server->MultiplayerLog();
    int32_t logouts = 0;
    for (size_t at = log.find("Consoled: User logged out\n"); at != std::string::npos;
         at = log.find("Consoled: User logged out\n", at + 1))
        ++logouts;
    EXPECT_EQ(logouts, kCalls) << server->Describe();
    EXPECT_EQ(log.find("No room for another user"), std::string::npos) << server->Describe();
    StopServer(server);
}

}  // namespace
