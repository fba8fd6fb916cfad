// The server binary run as a child process, the way an operator runs it.
#include <gtest/gtest.h>

#include <csignal>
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

TEST(Server, RunsItsCyclesAndLeavesAnEmptyWarningLog) {
    vaq2test::TempDir dir;
    const std::string lagLog = dir.file("lag.txt");
    const RunResult r = RunServer(dir.path(), {.args = {"Port26001", "quiet"},
                                               .env = {{"VAQ2_TICK_LAG_LOG", lagLog}},
                                               .signalAfterMs = 400});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(vaq2test::FileExists(dir.file("warninglog.txt")));
    EXPECT_EQ(vaq2test::ReadFile(dir.file("warninglog.txt")), "");
    // Logic ticks ran, numbered from 0, one line each.
    const std::string ticks = vaq2test::ReadFile(lagLog);
    EXPECT_EQ(ticks.rfind("0 ", 0), 0u) << ticks;
    EXPECT_EQ(ticks.back(), '\n');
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
        const RunResult r = RunServer(dir.path(), {.signalAfterMs = 50, .signal = sig});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        ASSERT_TRUE(vaq2test::FileExists(dir.file("warninglog.txt")));
        EXPECT_EQ(vaq2test::ReadFile(dir.file("warninglog.txt")), "");
    }
}

}  // namespace
