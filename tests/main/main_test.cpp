// The server binary run as a child process, the way an operator runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "common/sample_data.h"
#include "common/server_process.h"
#include "common/test_support.h"

namespace {

struct RunResult {
    int status = -1;  // exit status, or -1 when the process did not exit normally
    std::string err;
    bool isStopSeen = false;  // the stop condition held before the end
};

struct RunSpec {
    std::vector<std::string> args = {};
    std::vector<std::pair<std::string, std::string>> env = {};
    bool isOnLoopbackPort = true;  // add the loopback bind and a free port
    // The signal is sent once this holds (polled), or signalAfterMs after the start.
    std::function<bool()> stopWhen = nullptr;
    int signalAfterMs = 0;
    int signal = SIGTERM;
};

// Every run ends within this, else the server is killed and the run fails.
constexpr int RUN_DEADLINE_MS = 90000;
constexpr int POLL_MS = 20;
constexpr int PORT_ATTEMPTS = 5;

RunResult RunOnce(const std::string& dir, const RunSpec& run, const std::vector<std::string>& args) {
    const std::string binary = VAQ2_BINARY_DIR "/vaq2server";
    const std::string errPath = dir + "/stderr.txt";
    RunResult r;
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (chdir(dir.c_str()) != 0) _exit(127);
        // A stop signal sent early stays pending until the server has its handlers.
        sigset_t stops;
        sigemptyset(&stops);
        sigaddset(&stops, SIGTERM);
        sigaddset(&stops, SIGINT);
        sigprocmask(SIG_BLOCK, &stops, nullptr);
        int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(127);
        unsetenv("VAQ2_TICK_LAG_LOG");
        for (const auto& [k, v] : run.env) setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(binary.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    if (pid < 0) return r;
    int status = 0;
    bool isSignalled = false;
    bool isEnded = false;
    for (int waited = 0; !isEnded; waited += POLL_MS) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR)) {
            isEnded = ended == pid;
            break;
        }
        if (!isSignalled && ((run.stopWhen && run.stopWhen()) || (run.signalAfterMs > 0 && waited >= run.signalAfterMs))) {
            r.isStopSeen = true;
            isSignalled = kill(pid, run.signal) == 0;
        }
        if (waited >= RUN_DEADLINE_MS) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            r.err = "(killed: still running after " + std::to_string(RUN_DEADLINE_MS) + " ms)\n";
            return r;
        }
        usleep(POLL_MS * 1000);
    }
    if (isEnded && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    r.err = vaq2test::ReadFile(errPath);
    // A death by signal says which, so that a failure shows its cause.
    if (isEnded && WIFSIGNALED(status)) r.err += "(died of signal " + std::to_string(WTERMSIG(status)) + ")\n";
    return r;
}

// Runs the server in dir and waits for its end. On a loopback port taken by
// another program meanwhile, the run is made again on another port.
RunResult RunServer(const std::string& dir, const RunSpec& run) {
    if (!vaq2test::InstallSampleData(dir)) return {.err = "the sample data is not built"};
    for (int attempt = 1;; ++attempt) {
        std::vector<std::string> args = run.args;
        if (run.isOnLoopbackPort) {
            args.push_back(vaq2test::LOOPBACK_BIND_OPTION);
            args.push_back(vaq2test::PortOption(vaq2test::FreeLoopbackPort()));
        }
        RunResult r = RunOnce(dir, run, args);
        const std::string log = vaq2test::ReadFile(dir + "/Multiplayer.log");
        const bool isTaken = log.find(vaq2test::SERVER_PORT_TAKEN) != std::string::npos ||
                             log.find(vaq2test::SERVER_ASE_PORT_TAKEN) != std::string::npos;
        if (!run.isOnLoopbackPort || !isTaken || attempt == PORT_ATTEMPTS) return r;
        for (const char* name : {"Multiplayer.log", "warninglog.txt", "stderr.txt"}) std::remove((dir + "/" + name).c_str());
    }
}

// A server on the built-in remote console password says so at start, on
// standard error.
const char kDefaultPasswordWarning[] =
    "Warning: rconpass is the default password; set your own in networkconfig.cfg\n";
// The same in warninglog.txt, which is kept quiet with the option "quiet".
const char kDefaultPasswordWarningLine[] =
    "Warning: rconpass is the default password; set your own in networkconfig.cfg\r\n";

// The tick lag log's lines, "<tick> <microseconds late>", from the last
// tick 0 on: the game's schedule starts at tick 0 again once the level is loaded.
std::vector<std::pair<long, long>> ReadTicks(const std::string& text) {
    std::vector<std::pair<long, long>> ticks;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) break;  // a line still being written
        long tick = -1;
        long late = -1;
        if (std::sscanf(text.c_str() + at, "%ld %ld", &tick, &late) != 2) return {};
        if (tick == 0) ticks.clear();
        ticks.emplace_back(tick, late);
        at = end + 1;
    }
    return ticks;
}

// The sample mission hosted for a while: its level runs at 30 ticks a second
// until the stop signal, and the server ends in order without a warning.
TEST(Server, HostsTheSampleMissionAt30TicksASecondUntilStopped) {
    vaq2test::TempDir dir;
    const std::string lagLog = dir.file("lag.txt");
    const std::string mpLog = dir.file("Multiplayer.log");
    // Stopped once the level is loaded, its listeners run and it has made 60 ticks.
    constexpr size_t TICKS = 60;
    const RunResult r = RunServer(
        dir.path(), {.args = {vaq2test::SAMPLE_LEVEL_OPTION, "quiet"},
                     .env = {{"VAQ2_TICK_LAG_LOG", lagLog}},
                     .stopWhen = [&] {
                         return vaq2test::ReadFile(mpLog).find(vaq2test::SERVER_LISTENING) != std::string::npos &&
                                ReadTicks(vaq2test::ReadFile(lagLog)).size() >= TICKS;
                     }});
    ASSERT_TRUE(r.isStopSeen) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, kDefaultPasswordWarning);
    ASSERT_TRUE(vaq2test::FileExists(dir.file("warninglog.txt")));
    EXPECT_EQ(vaq2test::ReadFile(dir.file("warninglog.txt")), "");
    // From tick 0 on the ticks are numbered without a gap, none started before
    // its deadline, and they keep to their deadlines: a schedule that drifts
    // (a period slept after each tick's work) is late by more each tick.
    // How close to its deadline a tick starts is measured by
    // bench/idle_server.sh; this bound holds on a loaded machine too.
    const std::string text = vaq2test::ReadFile(lagLog);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const std::vector<std::pair<long, long>> ticks = ReadTicks(text);
    ASSERT_GE(ticks.size(), TICKS) << text;
    std::vector<long> lateness;
    for (size_t k = 0; k < ticks.size(); ++k) {
        EXPECT_EQ(ticks[k].first, static_cast<long>(k));
        EXPECT_GE(ticks[k].second, 0) << "tick " << k << " started before its deadline";
        lateness.push_back(ticks[k].second);
    }
    std::sort(lateness.begin(), lateness.end());
    EXPECT_LT(lateness[lateness.size() / 2], 250000) << "median lateness in microseconds";
}

// Start-up without a mission to host stops with the reason and status 1; a
// mission named on the command line that does not exist stops it even when
// the configuration's map list names one that does.
TEST(Server, AMissionThatCannotBeHostedStopsTheStart) {
    struct Case {
        std::vector<std::string> args;
        const char* config;  // the session's networkconfig.cfg, or none
        const char* err;
    };
    const Case cases[] = {
        {{"Level99", "quiet"}, nullptr, "Fatal error:\n\nThe mission ID 99 does not exist.\n"},
        {{"Level99", "quiet"}, "lo activatemap 101\n", "Fatal error:\n\nThe mission ID 99 does not exist.\n"},
        {{"quiet"}, nullptr, "Fatal error:\n\nNo map found on command line and no map found in config file.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.config ? " with a map list" : ""));
        vaq2test::TempDir dir;
        std::vector<std::string> args = c.args;
        if (c.config) {
            vaq2test::WriteFile(dir.file("session/networkconfig.cfg"), c.config);
            args.push_back("SessionDirsession");
        }
        const RunResult r = RunServer(dir.path(), {.args = args});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(Server, FatalErrorExitsWithStatus1AndShowsWhy) {
    vaq2test::TempDir dir;
    const std::string lagLog = dir.file("no/such/dir/lag.txt");
    const RunResult r = RunServer(dir.path(), {.env = {{"VAQ2_TICK_LAG_LOG", lagLog}}, .isOnLoopbackPort = false});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Fatal error:\n\nFlow: cannot write the tick lag log \"" + lagLog + "\".\n");
}

// A session directory outside the working directory stops the start with the
// reason, and nothing is written where the server runs.
TEST(Server, ARefusedSessionDirectoryStopsTheStart) {
    vaq2test::TempDir dir;
    vaq2test::TempDir elsewhere;
    const RunResult r =
        RunServer(dir.path(), {.args = {"SessionDir" + elsewhere.path(), "quiet"}, .isOnLoopbackPort = false});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Fatal error:\n\nThe session directory \"" + elsewhere.path() +
                         "/\" is refused: give SessionDir a relative path without \"..\" or \";\".\n");
    EXPECT_FALSE(vaq2test::FileExists(dir.file("warninglog.txt")));
    EXPECT_FALSE(vaq2test::FileExists(elsewhere.file("config.qsc")));
}

TEST(Server, StopSignalEndsTheProcessInOrder) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        vaq2test::TempDir dir;
        const RunResult r =
            RunServer(dir.path(), {.args = {vaq2test::SAMPLE_LEVEL_OPTION}, .signalAfterMs = 50, .signal = sig});
        EXPECT_EQ(r.status, 0) << r.err;
        // The warning comes when the console starts after the level load; a
        // signal on a busy machine can come first.
        EXPECT_TRUE(r.err.empty() || r.err == kDefaultPasswordWarning) << r.err;
        ASSERT_TRUE(vaq2test::FileExists(dir.file("warninglog.txt")));
        EXPECT_EQ(vaq2test::ReadFile(dir.file("warninglog.txt")), r.err.empty() ? "" : kDefaultPasswordWarningLine);
    }
}

// The warning on the built-in password is kept with the run's warnings too,
// where an operator who reads only the warning log finds it.
TEST(Server, TheDefaultPasswordWarningReachesTheWarningLog) {
    vaq2test::TempDir dir;
    const std::string mpLog = dir.file("Multiplayer.log");
    const RunResult r = RunServer(dir.path(), {.args = {vaq2test::SAMPLE_LEVEL_OPTION},
                                               .stopWhen = [&] {
                                                   return vaq2test::ReadFile(mpLog).find(vaq2test::SERVER_LISTENING) !=
                                                          std::string::npos;
                                               }});
    ASSERT_TRUE(r.isStopSeen) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, kDefaultPasswordWarning);
    EXPECT_EQ(vaq2test::ReadFile(dir.file("warninglog.txt")), kDefaultPasswordWarningLine);
}

}  // namespace
