/*
 * Runs the built server binary as child processes for tests and drives them from outside.
 * GameProcess forks and executes the binary with stderr sent to a file beside its session
 * directory. IsRunning polls waitpid without blocking and is the one place that notices a normal
 * end, and the waits poll every 20 ms until a deadline. ServerRun owns each GameProcess in start
 * order and picks loopback ports, and StartServer starts the server again on another port when its
 * log shows a port was taken. The free functions chain start, log waits and SIGTERM stops into
 * gtest assertion results that carry the logs on failure.
 */
#include "common/server_process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/sample_data.h"

namespace vaq2test {

namespace {

// Poll interval of every wait loop: a 30000 ms wait makes roughly 1500 checks of the log or the
// child.
constexpr int32_t POLL_MS = 20;

// Deadlines use the steady clock, so a change of wall-clock time neither shortens nor stretches a
// wait.
std::chrono::steady_clock::time_point Deadline(int32_t ms) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

bool IsPast(std::chrono::steady_clock::time_point deadline) { return std::chrono::steady_clock::now() >= deadline; }

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS)); }

}  // namespace

GameProcess::GameProcess(std::string runDir, std::string sessionDir, std::vector<std::string> args,
                         std::vector<std::pair<std::string, std::string>> env)
    : runDir_(std::move(runDir)), sessionDir_(std::move(sessionDir)), args_(std::move(args)), env_(std::move(env)) {}

GameProcess::~GameProcess() {
    // Kills only a child that was started and not yet reaped; the waitpid loop restarts after
    // EINTR so no zombie is left behind.
    if (!isReaped_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        isReaped_ = true;
    }
}

bool GameProcess::Start() {
    // pid_ is kept after the child ends, so a second Start on the same object always returns
    // false.
    if (pid_ > 0) return false;
    const std::string binary = VAQ2_BINARY_DIR "/vaq2server";
    const std::string errPath = runDir_ + "/" + sessionDir_ + ".stderr.txt";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& a : args_) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The argv pointers point into binary and args_, which live in the child until execv copies
    // them.
    const pid_t pid = fork();
    if (pid < 0) return false;
    // Any failure in the child before or at execv ends it with status 127, which WaitExit then
    // returns as that number.
    if (pid == 0) {
        // The child dies with the test program, should that end first.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (chdir(runDir_.c_str()) != 0) _exit(127);
        // A stop signal sent early stays pending until the server has its handlers.
        sigset_t stops;
        sigemptyset(&stops);
        sigaddset(&stops, SIGTERM);
        sigaddset(&stops, SIGINT);
        // The signal mask is inherited across execv, so the server starts with these two signals
        // blocked.
        sigprocmask(SIG_BLOCK, &stops, nullptr);
        const int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(127);
        // When /dev/null cannot be opened, stdin and stdout stay the ones inherited from the test
        // program.
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
        }
        // An inherited VAQ2_TICK_LAG_LOG is removed first, and then env_ is applied, replacing any
        // variable of the same name.
        unsetenv("VAQ2_TICK_LAG_LOG");
        for (const auto& [k, v] : env_) setenv(k.c_str(), v.c_str(), 1);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    // status_ stays -1 until IsRunning reaps a child that exited normally.
    pid_ = pid;
    isReaped_ = false;
    status_ = -1;
    return true;
}

// waitpid returning 0 means still running. Reaping the child records its exit code, or -1 for a
// death by signal. An error result also marks it reaped and leaves status_ at -1.
bool GameProcess::IsRunning() {
    if (isReaped_) return false;
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == 0) return true;
    if (r == pid_) status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    isReaped_ = true;
    return false;
}

// Checks IsRunning first, so a reaped pid, which the system may have reused, is never signalled.
bool GameProcess::Signal(int sig) { return IsRunning() && kill(pid_, sig) == 0; }

// With timeoutMs 0 the deadline is already past at the first check, so a running child is killed
// at once; StartServer uses this.
int32_t GameProcess::WaitExit(int32_t timeoutMs) {
    const auto deadline = Deadline(timeoutMs);
    while (IsRunning()) {
        if (IsPast(deadline)) {
            kill(pid_, SIGKILL);
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            isReaped_ = true;
            status_ = -1;
            return -1;
        }
        Pause();
    }
    return status_;
}

std::string GameProcess::SessionFile(const std::string& name) const {
    return runDir_ + "/" + sessionDir_ + "/" + name;
}

// A CR is dropped only when an LF follows it: "a\r\nb\r" becomes "a\nb\r".
std::string GameProcess::MultiplayerLog() const {
    // Lines end in CR LF; the tests look for texts as they are logged.
    std::string log = ReadFile(SessionFile("Multiplayer.log"));
    std::string out;
    out.reserve(log.size());
    for (size_t i = 0; i < log.size(); ++i)
        if (!(log[i] == '\r' && i + 1 < log.size() && log[i + 1] == '\n')) out += log[i];
    return out;
}

std::string GameProcess::Stderr() const { return ReadFile(runDir_ + "/" + sessionDir_ + ".stderr.txt"); }

bool GameProcess::WaitForLog(const std::string& text, int32_t timeoutMs) {
    return WaitForLogInOrder({text}, timeoutMs);
}

// Each text is searched from just past the previous match. For example, {"A","B"} in "BA B" finds
// A at 1 and then B at 3, so the result is true. An empty list is true at once.
bool GameProcess::WaitForLogInOrder(const std::vector<std::string>& texts, int32_t timeoutMs) {
    const auto deadline = Deadline(timeoutMs);
    for (;;) {
        // Whether the child is still running is read before the log, so a
        // line written just before the end is still seen.
        const bool isRunning = IsRunning();
        const std::string log = MultiplayerLog();
        size_t at = 0;
        bool isFound = true;
        for (const std::string& t : texts) {
            const size_t found = log.find(t, at);
            if (found == std::string::npos) {
                isFound = false;
                break;
            }
            at = found + t.size();
        }
        if (isFound) return true;
        if (!isRunning || IsPast(deadline)) return false;
        Pause();
    }
}

std::string GameProcess::Describe() const {
    return "--- " + sessionDir_ + " Multiplayer.log ---\n" + MultiplayerLog() + "--- " + sessionDir_ +
           " stderr ---\n" + Stderr();
}

// isReady_ only reports whether the sample data was installed; the processes still start either
// way.
ServerRun::ServerRun() { isReady_ = InstallSampleData(dir_.path()); }

ServerRun::~ServerRun() {
    // Clients first, then the server: the vector's order is the start order.
    for (auto it = processes_.rbegin(); it != processes_.rend(); ++it) it->reset();
}

void ServerRun::WriteNetworkConfig(const std::string& sessionDir, const std::vector<std::string>& lines) {
    std::string text;
    // Each line gets a trailing LF.
    for (const std::string& l : lines) text += l + "\n";
    WriteFile(dir_.file(sessionDir + "/networkconfig.cfg"), text);
}

GameProcess* ServerRun::Start(const std::string& sessionDir, const std::vector<std::string>& args) {
    std::error_code ec;
    // Errors from create_directories are ignored; a missing directory shows up later as a failed
    // start or an empty log.
    std::filesystem::create_directories(dir_.file(sessionDir), ec);
    // The process is kept in processes_ even when Start fails, so the run still owns it.
    processes_.push_back(std::make_unique<GameProcess>(
        dir_.path(), sessionDir, args, std::vector<std::pair<std::string, std::string>>{}));
    GameProcess* p = processes_.back().get();
    return p->Start() ? p : nullptr;
}

GameProcess* ServerRun::StartServer(const std::string& sessionDir, const std::vector<std::string>& extra) {
    // Another program may take the port between its choice and the server's
    // bind: the server then ends, or runs without its ASE port, and the start
    // is made again on another port.
    constexpr int32_t ATTEMPTS = 5;
    for (int32_t attempt = 1;; ++attempt) {
        serverPort_ = FreeLoopbackPort();
        std::vector<std::string> args = {SAMPLE_LEVEL_OPTION, LOOPBACK_BIND_OPTION, PortOption(serverPort_),
                                         "SessionDir" + sessionDir};
        args.insert(args.end(), extra.begin(), extra.end());
        GameProcess* server = Start(sessionDir, args);
        // On the fifth attempt the server is returned without watching its log; the caller's own
        // wait then reports any failure.
        if (!server || attempt == ATTEMPTS) return server;
        const auto deadline = Deadline(PROCESS_START_TIMEOUT_MS);
        bool isTaken = false;
        for (;;) {
            const bool isRunning = server->IsRunning();
            const std::string log = server->MultiplayerLog();
            if (log.find(SERVER_LISTENING) != std::string::npos) return server;
            isTaken = log.find(SERVER_PORT_TAKEN) != std::string::npos ||
                      log.find(SERVER_ASE_PORT_TAKEN) != std::string::npos;
            if (isTaken || !isRunning || IsPast(deadline)) break;
            Pause();
        }
        // A server that ended, or ran past the deadline, without a port-taken line is returned as
        // it is.
        if (!isTaken) return server;
        // Kills and reaps the server that lost its port before the next attempt.
        server->WaitExit(0);
        std::error_code ec;
        // The next attempt reuses the same session directory, so the old log would show the taken
        // message again at once.
        std::filesystem::remove(dir_.file(sessionDir + "/Multiplayer.log"), ec);
    }
}

GameProcess* ServerRun::StartClient(const std::string& name, const std::string& sessionDir,
                                    const std::vector<std::string>& extra) {
    lastClientPort_ = FreeLoopbackPort();
    // The client's configuration may already hold lines of the test's own.
    const std::string config = dir_.file(sessionDir + "/networkconfig.cfg");
    // Appends to the file, so lines from WriteNetworkConfig stay; a second client in the same
    // session would get a second clport line.
    WriteFile(config, ReadFile(config) + "lo clport " + std::to_string(lastClientPort_) + "\n");
    // The client joins serverPort_, which is 0 until StartServer has been called on this run.
    std::vector<std::string> args = {"IP127.0.0.1", PortOption(serverPort_), "Player" + name,
                                     "SessionDir" + sessionDir, LOOPBACK_BIND_OPTION};
    args.insert(args.end(), extra.begin(), extra.end());
    return Start(sessionDir, args);
}

testing::AssertionResult StartServerAndClient(ServerRun& run, GameProcess** server, GameProcess** client) {
    *client = nullptr;
    *server = run.StartServer("srv1");
    if (!*server) return testing::AssertionFailure() << "the server did not start";
    // StartServer may return a server that never listened, so the wait is repeated here.
    if (!(*server)->WaitForLog(SERVER_LISTENING, PROCESS_START_TIMEOUT_MS))
        return testing::AssertionFailure() << "never listened\n" << (*server)->Describe();
    *client = run.StartClient("Bot1", "bot1");
    if (!*client) return testing::AssertionFailure() << "the client did not start";
    if (!(*client)->WaitForLog("Local client [1] has been created\n", PROCESS_START_TIMEOUT_MS))
        return testing::AssertionFailure() << "the client made no player\n" << (*client)->Describe();
    return testing::AssertionSuccess();
}

testing::AssertionResult StartTargetAndGunner(ServerRun& run, GameProcess** started, GameProcess** target,
                                              GameProcess** gunner) {
    *target = *gunner = nullptr;
    GameProcess* server = *started = run.StartServer("srv1");
    if (!server) return testing::AssertionFailure() << "the server did not start";
    if (!server->WaitForLog(SERVER_LISTENING, PROCESS_START_TIMEOUT_MS))
        return testing::AssertionFailure() << "never listened\n" << server->Describe();
    *target = run.StartClient("Target", "bot1", {"Playback:recordings/standstill"});
    if (!*target) return testing::AssertionFailure() << "the target did not start";
    // The target stands at his spawn point before anybody shoots.
    if (!server->WaitForLog("Server: Accepting spawn from[1][Target]\n", PROCESS_START_TIMEOUT_MS))
        return testing::AssertionFailure() << "the target never spawned\n" << server->Describe();
    *gunner = run.StartClient("Gunner", "bot2", {"Playback:recordings/fireahead"});
    if (!*gunner) return testing::AssertionFailure() << "the gunner did not start";
    if (!server->WaitForLog("Server: Accepting spawn from[2][Gunner]\n", PROCESS_START_TIMEOUT_MS))
        return testing::AssertionFailure() << "the gunner never spawned\n" << server->Describe();
    return testing::AssertionSuccess();
}

testing::AssertionResult StopInOrder(GameProcess* server, std::initializer_list<GameProcess*> clients) {
    std::vector<GameProcess*> order(clients);
    order.push_back(server);
    // Clients go first in the order given, and the server last. The first failure stops the loop,
    // and ServerRun's destructor kills the rest.
    for (GameProcess* p : order) {
        if (!p->Signal(SIGTERM)) return testing::AssertionFailure() << "ended early\n" << p->Describe();
        const int32_t status = p->WaitExit(PROCESS_STEP_TIMEOUT_MS);
        // Only a normal exit with status 0 passes; a timeout or a death by signal gives -1.
        if (status != 0) return testing::AssertionFailure() << "exit status " << status << "\n" << p->Describe();
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult RunServerUntilStopped(ServerRun& run, const std::string& sessionDir, GameProcess** server) {
    *server = run.StartServer(sessionDir);
    if (!*server) return testing::AssertionFailure() << "the server did not start";
    if (!(*server)->WaitForLog(SERVER_LISTENING, PROCESS_START_TIMEOUT_MS))
        return testing::AssertionFailure() << "never listened\n" << (*server)->Describe();
    // Signal fails only when the server has already ended, which counts as a failure here.
    if (!(*server)->Signal(SIGTERM)) return testing::AssertionFailure() << "ended early\n" << (*server)->Describe();
    const int32_t status = (*server)->WaitExit(PROCESS_STEP_TIMEOUT_MS);
    if (status != 0) return testing::AssertionFailure() << "exit status " << status << "\n" << (*server)->Describe();
    return testing::AssertionSuccess();
}

std::vector<std::string> ServerWarningLogs(const ServerRun& run, const std::string& sessionDir) {
    std::vector<std::string> logs;
    // The run directory's log comes before the session's, and a path is listed only if the file
    // exists.
    for (const std::string& path : {run.dir() + "/warninglog.txt", run.dir() + "/" + sessionDir + "/warninglog.txt"})
        if (FileExists(path)) logs.push_back(path);
    return logs;
}

}  // namespace vaq2test
