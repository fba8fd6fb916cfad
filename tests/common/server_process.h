// The built server binary run as child processes: a dedicated server and
// headless clients that join it, each in its own session directory inside one
// temporary run directory holding the sample data. Ports are taken on
// loopback at run time. Every child still running when the run is destroyed
// is killed and reaped, whatever the test did.
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "common/test_support.h"

namespace vaq2test {

// One child process of the server binary.
class GameProcess {
public:
    GameProcess(std::string runDir, std::string sessionDir, std::vector<std::string> args,
                std::vector<std::pair<std::string, std::string>> env);
    ~GameProcess();  // kills and reaps a child still running
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // Forks and executes the binary in the run directory; false when it could not.
    bool Start();
    pid_t pid() const { return pid_; }
    // Whether the child has not yet been seen to end (reaps it when it has).
    bool IsRunning();
    // Sends a signal to a running child; false when it has ended.
    bool Signal(int sig);
    // Waits at most timeoutMs for the child to end and returns its exit
    // status; -1 when it did not exit normally in time (it is then killed)
    // or was killed by a signal.
    int32_t WaitExit(int32_t timeoutMs);
    // The exit status once it has ended (-1 while running or when it died of a signal).
    int32_t status() const { return status_; }

    // The session directory (relative to the run directory) and its files.
    const std::string& sessionDir() const { return sessionDir_; }
    std::string SessionFile(const std::string& name) const;
    std::string MultiplayerLog() const;  // "Multiplayer.log" of the session, lines ending in LF
    std::string Stderr() const;
    // Waits at most timeoutMs for the multiplayer log to hold text (polling);
    // stops early when the child has ended and the text is not there.
    bool WaitForLog(const std::string& text, int32_t timeoutMs);
    // The same for a list of texts that must appear in this order.
    bool WaitForLogInOrder(const std::vector<std::string>& texts, int32_t timeoutMs);
    // The log with a label, for failure messages.
    std::string Describe() const;

private:
    std::string runDir_;
    std::string sessionDir_;
    std::vector<std::string> args_;
    std::vector<std::pair<std::string, std::string>> env_;
    pid_t pid_ = -1;
    int32_t status_ = -1;
    bool isReaped_ = true;
};

// A run directory with the sample data and the processes started in it.
class ServerRun {
public:
    ServerRun();
    ~ServerRun();  // kills the children still running, then removes the directory
    ServerRun(const ServerRun&) = delete;
    ServerRun& operator=(const ServerRun&) = delete;

    // False when the sample data is not built (the tests then cannot run).
    bool IsReady() const { return isReady_; }
    const std::string& dir() const { return dir_.path(); }

    // Writes lines ("lo <key> <value>") into a session's "networkconfig.cfg"
    // before its process starts.
    void WriteNetworkConfig(const std::string& sessionDir, const std::vector<std::string>& lines);

    // A dedicated server hosting the sample mission on 127.0.0.1 on a free
    // port, in session directory sessionDir; more options may follow. Waits
    // for it to listen (at most PROCESS_START_TIMEOUT_MS) and starts it again
    // on another port when its ports were taken meanwhile.
    GameProcess* StartServer(const std::string& sessionDir, const std::vector<std::string>& extra = {});
    int32_t serverPort() const { return serverPort_; }
    // A headless client joining the server as player `name` from 127.0.0.1,
    // its client port a free one written into its configuration.
    GameProcess* StartClient(const std::string& name, const std::string& sessionDir,
                             const std::vector<std::string>& extra = {});
    // The client port given to the last client started.
    int32_t lastClientPort() const { return lastClientPort_; }

    // Any process with explicit arguments (nothing added).
    GameProcess* Start(const std::string& sessionDir, const std::vector<std::string>& args);

private:
    TempDir dir_;
    bool isReady_ = false;
    int32_t serverPort_ = 0;
    int32_t lastClientPort_ = 0;
    std::vector<std::unique_ptr<GameProcess>> processes_;
};

// Lines of a server's multiplayer log: its listeners run (after the level
// load); its game port or its ASE port could not be bound.
constexpr char SERVER_LISTENING[] = "Consoled created";
constexpr char SERVER_PORT_TAKEN[] = "Could not connect, aborting...\n";
constexpr char SERVER_ASE_PORT_TAKEN[] = "ASE: Error initializing";

// A configuration line setting an operator's own console password: a run
// without it warns that the built-in one is in use.
constexpr char OWN_RCON_PASSWORD_LINE[] = "lo rconpass(\"pr0cessTest\");";

// Time budgets of the process tests: a level load on a loaded machine (asan
// build, tests running alongside) takes seconds.
constexpr int32_t PROCESS_START_TIMEOUT_MS = 30000;
constexpr int32_t PROCESS_STEP_TIMEOUT_MS = 15000;

// A listening server in session "srv1" and the headless client "Bot1" in
// session "bot1", once that client has made its own player.
testing::AssertionResult StartServerAndClient(ServerRun& run, GameProcess** server, GameProcess** client);

// A listening server in session "srv1", then the client "Target" (session
// "bot1") standing still and the client "Gunner" (session "bot2") firing
// ahead, each once the server accepted his first spawn. Each side's first
// spawn point faces the other's, so the gunner shoots the target.
testing::AssertionResult StartTargetAndGunner(ServerRun& run, GameProcess** server, GameProcess** target,
                                              GameProcess** gunner);

// Stops each client and then the server with SIGTERM, in that order: success
// when every one exits with status 0.
testing::AssertionResult StopInOrder(GameProcess* server, std::initializer_list<GameProcess*> clients);

// Starts a server of the sample mission in the session, waits until it
// listens and stops it with SIGTERM: success when it then exits with status
// 0. The process stays with the run for its logs (null when it never started).
testing::AssertionResult RunServerUntilStopped(ServerRun& run, const std::string& sessionDir, GameProcess** server);
// The warning logs a server of the session left that exist: the run
// directory's and the session's.
std::vector<std::string> ServerWarningLogs(const ServerRun& run, const std::string& sessionDir);

}  // namespace vaq2test
