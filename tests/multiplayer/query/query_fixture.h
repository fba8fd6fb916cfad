// A query-answering server on loopback: the transport's server role on
// 127.0.0.1, the network manager with its GameSpy and ASE children, and a
// client socket that asks it. The server side runs only inside Serve/Ask, one
// thread, as the server's cycle runs it: the transport's pass (which hands
// query datagrams off by their first byte), then the query tasks.
#pragma once
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/callqueue.h"
#include "foundation/pc_appcontext.h"
#include "foundation/qtask.h"
#include "foundation/timer.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/query/ase.h"
#include "multiplayer/query/asequery.h"
#include "multiplayer/query/gamespy.h"
#include "multiplayer/query/qr.h"
#include "multiplayer/network/network.h"
#include "multiplayer/networkconfig.h"
#include "script/script.h"

namespace querytest {

// A non-blocking UDP socket on 127.0.0.1 at the port (0: any free one).
inline int OpenLoopback(uint16_t port = 0) {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    if (s < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        return -1;
    }
    return s;
}

inline uint16_t PortOf(int s) {
    sockaddr_in a{};
    socklen_t size = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    return ntohs(a.sin_port);
}

inline sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

inline void SendText(int s, uint16_t port, const std::string& text) {
    const sockaddr_in to = Loopback(port);
    sendto(s, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// Every datagram that arrives on s within waitMs of the last one.
inline std::vector<std::string> ReceiveAll(int s, int waitMs) {
    std::vector<std::string> got;
    char buffer[65536];
    for (int i = 0; i < 256; ++i) {
        pollfd p{s, POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0) break;
        const ssize_t n = recv(s, buffer, sizeof buffer, 0);
        if (n < 0) break;
        got.emplace_back(buffer, static_cast<size_t>(n));
    }
    return got;
}

// Runs the stock query tool with the arguments, calling serve until it ends
// (at most 10 s); its output, or "<no tool>" when it is not installed.
template <typename ServeFn>
std::string RunQueryTool(const std::vector<std::string>& args, ServeFn serve) {
    const char* tool = "/usr/bin/quakestat";
    if (access(tool, X_OK) != 0) return "<no tool>";
    int out[2];
    if (pipe(out) != 0) return "<no pipe>";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("quakestat"));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, tool, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (failed) {
        close(out[0]);
        return "<no spawn>";
    }
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    std::string text;
    char buffer[4096];
    int status = 0;
    bool isDone = false;
    const int32_t end = Timer_Read() + 10000;
    while (!isDone && Timer_Read() < end) {
        serve();
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
        isDone = waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!isDone) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    return text;
}

// Lines of the tool's raw output split at its separator.
inline std::vector<std::vector<std::string>> RawLines(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty()) continue;
        std::vector<std::string> fields;
        size_t f = 0;
        for (;;) {
            const size_t comma = line.find(',', f);
            fields.push_back(line.substr(f, comma == std::string::npos ? std::string::npos : comma - f));
            if (comma == std::string::npos) break;
            f = comma + 1;
        }
        lines.push_back(fields);
    }
    return lines;
}

}  // namespace querytest

inline std::vector<std::string>& QueryLogLines() {
    static std::vector<std::string> lines;
    return lines;
}

// Log lines without their time stamps.
inline void CaptureQueryLogLine(const char* line) {
    const std::string s(line);
    const size_t close = s.find("] ");
    QueryLogLines().push_back(close == std::string::npos ? s : s.substr(close + 2));
}

inline int32_t QueryTransportHandler(void*, int32_t event, NetworkEventInfo*) {
    return event == NETWORKEVENT_INFOREQUEST ? 1 : 0;
}

// The game's server on a free loopback port, answering info requests with the
// settings given; null when it cannot start.
inline NetworkContext* StartLoopbackServer(ServerSettings* settings) {
    NetworkServerEntry entry{};
    entry.aBind[0] = 127;
    entry.aBind[3] = 1;
    entry.ptInfo = reinterpret_cast<uint8_t*>(settings);
    entry.nInfoLength = static_cast<int32_t>(sizeof *settings);
    return Network_StartServer(&entry, QueryTransportHandler, nullptr);
}

class QueryServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Timer_Open();
        Script_Open();
        QTask_Open();
        CallQueue_Open();
        QueryLogLines().clear();
        NetManager_SetLogObserver(CaptureQueryLogLine);
        Network_Open();
        NetManager_Open();
        Client_Open();
        GameSpy_Open();
        ASE_Open();
        Network_ClearLimiter();
        *NetManager_GetActiveSettngs() = ServerSettings{};
        NetworkConfig_DefaultOptions();
        ClientConfig_tClientConfig.nBandwidth = 400;
        // Not a dedicated server unless a test says so (the start-up chain of an
        // earlier test may have left it set).
        nOldDedicated_ = AppContext_GetServerDedicatedState();
        AppContext_SetServerDedicatedState(0);
        StartServer();
        nAsker_ = querytest::OpenLoopback();
        ASSERT_GE(nAsker_, 0);
        ptRoot_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        ptNetManager_ = NetManager_New(ptRoot_);
    }
    void TearDown() override {
        QTask_Delete(ptRoot_);
        qr_set_clock(nullptr);
        close(nAsker_);
        StopServer();
        Network_Close();
        ASE_Close();
        GameSpy_Close();
        Client_Close();
        NetManager_Close();
        NetManager_SetLogObserver(nullptr);
        AppContext_SetServerDedicatedState(nOldDedicated_);
        QTask_Close();
        Script_Close();
    }

    void StartServer() {
        ptServer_ = StartLoopbackServer(NetManager_GetActiveSettngs());
        ASSERT_NE(ptServer_, nullptr);
        nGameSocket_ = Network_GetSocket();
        nGamePort_ = querytest::PortOf(nGameSocket_);
    }
    void StopServer() {
        if (ptServer_) Network_StopServer(ptServer_);
        ptServer_ = nullptr;
        Network_CloseGlobalUDPSocket();
        nGameSocket_ = -1;
    }
    bool HasLogLine(const std::string& line) const {
        for (const std::string& l : QueryLogLines())
            if (l == line) return true;
        return false;
    }

    QTask* StartGameSpy(int32_t isPublic = 0) {
        const GameSpyParams p{nGameSocket_, nGamePort_, isPublic};
        ptGameSpy_ = GameSpy_New(ptNetManager_, &p);
        return ptGameSpy_;
    }
    // Starts the ASE task, moving the game socket until its port + 123 is free.
    QTask* StartASE() {
        for (int attempt = 0; attempt < 20; ++attempt) {
            const ASEParams p{nGameSocket_, nGamePort_};
            ptASE_ = ASE_New(ptNetManager_, &p);
            if (reinterpret_cast<ASEQTask*>(ptASE_)->isActive) return ptASE_;
            QTask_Delete(ptASE_);
            ptASE_ = nullptr;
            StopServer();
            StartServer();
        }
        ADD_FAILURE() << "no free port pair for the ASE socket";
        return nullptr;
    }
    NetworkClient* AddPlayer(int32_t id, const char* name, int32_t team = 0, int32_t frags = 0, int32_t deaths = 0,
                             int32_t ping = 0) {
        NetworkClientParams p{};
        p.nNetworkID = id;
        p.nTeam = team;
        p.zName = name;
        p.zSideName = "";
        NetworkClient* c = Client_New(ptNetManager_, &p);
        c->tStats.nFrags = frags;
        c->tStats.nDeaths = deaths;
        c->tStats.nPing = ping;
        return c;
    }

    // One pass of the server's cycle.
    void ServeOnce() {
        Network_RunServer(ptServer_);
        if (ptGameSpy_) QTask_TriggerQTaskEventNoContext(ptGameSpy_, QTASK_EVENT_RUN);
        if (ptASE_) QTask_TriggerQTaskEventNoContext(ptASE_, QTASK_EVENT_RUN);
    }
    // Serves for a while (bounded) so that datagrams sent before are answered;
    // on the real clock: a test may hold the server's clock still.
    void Serve(int milliseconds = 30) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (int i = 0; i < 1000 && std::chrono::steady_clock::now() < end; ++i) {
            ServeOnce();
            Network_Wait(2);
        }
        ServeOnce();
    }
    std::vector<std::string> Ask(const std::string& query) {
        querytest::SendText(nAsker_, nGamePort_, query);
        Serve();
        return querytest::ReceiveAll(nAsker_, 50);
    }
    std::vector<std::string> AskASE(const std::string& query = "s") {
        querytest::SendText(nAsker_, static_cast<uint16_t>(nGamePort_ + ASEQUERY_PORT_OFFSET), query);
        Serve();
        return querytest::ReceiveAll(nAsker_, 50);
    }

    std::string RunQueryTool(const std::vector<std::string>& args) {
        return querytest::RunQueryTool(args, [this] { Serve(5); });
    }

    NetworkContext* ptServer_ = nullptr;
    int32_t nOldDedicated_ = 0;
    int nGameSocket_ = -1;
    int nAsker_ = -1;
    uint16_t nGamePort_ = 0;
    QTask* ptRoot_ = nullptr;
    QTask* ptNetManager_ = nullptr;
    QTask* ptGameSpy_ = nullptr;
    QTask* ptASE_ = nullptr;
};
