// The server binary run as a child process, the way an operator runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "common/sample_data.h"
#include "common/test_support.h"

namespace {

struct RunResult {
    int status = -1;  // exit status, or -1 when the process did not exit normally
    std::string err;
};

struct RunSpec {
    std::vector<std::string> args = {};
    std::vector<std::pair<std::string, std::string>> env = {};
    int signalAfterMs = 0;  // send the signal this long after the start (0: none)
    int signal = SIGTERM;
};

RunResult RunServer(const std::string& dir, const RunSpec& run) {
    const std::string binary = VAQ2_BINARY_DIR "/vaq2server";
    const std::string errPath = dir + "/stderr.txt";
    RunResult r;
    if (!vaq2test::InstallSampleData(dir)) {
        r.err = "the sample data is not built";
        return r;
    }
    pid_t pid = fork();
    if (pid == 0) {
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
        for (const std::string& a : run.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    if (pid < 0) return r;
    if (run.signalAfterMs > 0) {
        usleep(static_cast<useconds_t>(run.signalAfterMs) * 1000);
        kill(pid, run.signal);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    r.err = vaq2test::ReadFile(errPath);
    return r;
}

// A server on the built-in remote console password says so at start, on
// standard error only.
const char kDefaultPasswordWarning[] =
    "Warning: rconpass is the default password; set your own in networkconfig.cfg\n";

// The sample mission hosted for a while: its level runs at 30 ticks a second
// until the stop signal, and the server ends in order without a warning.
TEST(Server, HostsTheSampleMissionAt30TicksASecondUntilStopped) {
    vaq2test::TempDir dir;
    const std::string lagLog = dir.file("lag.txt");
    const RunResult r = RunServer(dir.path(), {.args = {vaq2test::SAMPLE_LEVEL_OPTION, vaq2test::LOOPBACK_BIND_OPTION,
                                                        vaq2test::PortOption(vaq2test::FreeLoopbackPort()), "quiet"},
                                               .env = {{"VAQ2_TICK_LAG_LOG", lagLog}},
                                               .signalAfterMs = 4000});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, kDefaultPasswordWarning);
    ASSERT_TRUE(vaq2test::FileExists(dir.file("warninglog.txt")));
    EXPECT_EQ(vaq2test::ReadFile(dir.file("warninglog.txt")), "");
    // One line per tick: "<tick> <microseconds late>". The game's schedule
    // starts at tick 0 once the level is loaded; from there the ticks are
    // numbered on without a gap, each started close to its deadline, so k
    // ticks took k / 30 seconds.
    const std::string text = vaq2test::ReadFile(lagLog);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::vector<std::pair<long, long>> ticks;
    size_t at = 0;
    while (at < text.size()) {
        long tick = -1;
        long late = -1;
        ASSERT_EQ(std::sscanf(text.c_str() + at, "%ld %ld", &tick, &late), 2) << text.substr(at, 40);
        if (tick == 0) ticks.clear();
        ticks.emplace_back(tick, late);
        at = text.find('\n', at);
        if (at == std::string::npos) break;
        ++at;
    }
    // Less than 4 s of game at 30 a second (start-up and the level load take a
    // part of it, more on a loaded machine): more than 10 ticks, never more than 120.
    EXPECT_GT(ticks.size(), 10u);
    EXPECT_LE(ticks.size(), 121u);
    std::vector<long> lateness;
    for (size_t k = 0; k < ticks.size(); ++k) {
        EXPECT_EQ(ticks[k].first, static_cast<long>(k));
        lateness.push_back(ticks[k].second);
    }
    std::sort(lateness.begin(), lateness.end());
    EXPECT_LT(lateness[lateness.size() / 2], 20000) << "median lateness in microseconds";
}

// Start-up without a mission to host stops with the reason and status 1.
TEST(Server, AMissionThatCannotBeHostedStopsTheStart) {
    struct Case {
        std::vector<std::string> args;
        const char* err;
    };
    const Case cases[] = {
        {{"Level99", "quiet"}, "Fatal error:\n\nThe mission ID 99 does not exist.\n"},
        {{"quiet"}, "Fatal error:\n\nNo map found on command line and no map found in config file.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        vaq2test::TempDir dir;
        // A port of its own: the default one may be taken by a test running alongside.
        std::vector<std::string> args = c.args;
        args.push_back(vaq2test::LOOPBACK_BIND_OPTION);
        args.push_back(vaq2test::PortOption(vaq2test::FreeLoopbackPort()));
        const RunResult r = RunServer(dir.path(), {.args = args});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(Server, FatalErrorExitsWithStatus1AndShowsWhy) {
    vaq2test::TempDir dir;
    const std::string lagLog = dir.file("no/such/dir/lag.txt");
    const RunResult r = RunServer(dir.path(), {.env = {{"VAQ2_TICK_LAG_LOG", lagLog}}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Fatal error:\n\nFlow: cannot write the tick lag log \"" + lagLog + "\".\n");
}

// A session directory outside the working directory stops the start with the
// reason, and nothing is written where the server runs.
TEST(Server, ARefusedSessionDirectoryStopsTheStart) {
    vaq2test::TempDir dir;
    vaq2test::TempDir elsewhere;
    const RunResult r = RunServer(dir.path(), {.args = {"SessionDir" + elsewhere.path(), "quiet"}});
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
            RunServer(dir.path(), {.args = {vaq2test::SAMPLE_LEVEL_OPTION, vaq2test::LOOPBACK_BIND_OPTION,
                                            vaq2test::PortOption(vaq2test::FreeLoopbackPort())},
                                   .signalAfterMs = 50,
                                   .signal = sig});
        EXPECT_EQ(r.status, 0) << r.err;
        // The warning comes when the console starts after the level load; a
        // signal on a busy machine can come first.
        EXPECT_TRUE(r.err.empty() || r.err == kDefaultPasswordWarning) << r.err;
        ASSERT_TRUE(vaq2test::FileExists(dir.file("warninglog.txt")));
        EXPECT_EQ(vaq2test::ReadFile(dir.file("warninglog.txt")), "");
    }
}

}  // namespace
