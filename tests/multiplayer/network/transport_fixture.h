// The transport opened on its own, with its log lines and events recorded,
// and a server role on 127.0.0.1 with a port the system chooses.
#pragma once
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "foundation/memory.h"
#include "foundation/timer.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/network/network.h"
#include "multiplayer/networkconfig.h"
#include "multiplayer/raw_peer.h"

namespace vaq2test {

struct TransportEvent {
    int32_t nEvent;
    NetworkID nSender;
    std::string payload;
};

inline std::vector<std::string>& LogLines() {
    static std::vector<std::string> lines;
    return lines;
}

inline std::vector<TransportEvent>& Events() {
    static std::vector<TransportEvent> events;
    return events;
}

// Text of the log lines without their time stamps.
inline void CaptureLogLine(const char* line) {
    std::string s(line);
    size_t close = s.find("] ");
    LogLines().push_back(close == std::string::npos ? s : s.substr(close + 2));
}

inline bool HasLogLine(const std::string& text) {
    for (const std::string& l : LogLines())
        if (l == text) return true;
    return false;
}

inline int32_t CountLogLines(const std::string& text) {
    int32_t n = 0;
    for (const std::string& l : LogLines())
        if (l == text) ++n;
    return n;
}

// Answer the handler gives to connect requests.
inline int32_t& ConnectAnswer() {
    static int32_t answer = NETWORKCONNECTIONRESPONSE_SUCCESS;
    return answer;
}

inline int32_t RecordingHandler(void* /*user*/, int32_t event, NetworkEventInfo* info) {
    std::string payload(reinterpret_cast<const char*>(info->ptPayload), size_t(info->nLength));
    Events().push_back({event, info->nSender, payload});
    if (event == NETWORKEVENT_CONNECT) {
        // As the session manager decides: banned addresses, then members.
        uint8_t octets[4];
        int32_t port;
        Network_SetSocketData(&info->tAddress, octets, &port);
        if (Network_IsBanned(octets)) return NETWORKCONNECTIONRESPONSE_BANNED;
        if (info->nSender >= 0) return NETWORKCONNECTIONRESPONSE_ALREADY_UP;
        return ConnectAnswer();
    }
    if (event == NETWORKEVENT_INFOREQUEST) return 1;
    return 0;
}

class TransportTest : public testing::Test {
protected:
    void SetUp() override {
        Timer_Open();
        nBlocks_ = Mem_GetCurrentAllocations();
        LogLines().clear();
        Events().clear();
        ConnectAnswer() = NETWORKCONNECTIONRESPONSE_SUCCESS;
        ServerConfig_tServerConfig.nPacketLoss = 0;
        NetManager_SetStartGameStatus(0);
        NetManager_SetLogObserver(CaptureLogLine);
        NetManager_LinkTransport();
        Network_Open();
    }

    void TearDown() override {
        if (ptServer_) Network_StopServer(ptServer_);
        Network_CloseGlobalUDPSocket();
        Network_Close();
        NetManager_SetLogObserver(nullptr);
        NetManager_SetStartGameStatus(0);
        ServerConfig_tServerConfig.nPacketLoss = 0;
        Timer_SetReadFn(nullptr);  // a test may have held the clock
        EXPECT_EQ(Mem_GetCurrentAllocations(), nBlocks_) << "tracked blocks leaked";
    }

    // A server bound to 127.0.0.1; its info record is the bytes given.
    void StartServer(const Bytes& info = Bytes(364, 0x5A), bool isAllInterfaces = false) {
        info_ = info;
        NetworkServerEntry entry{};
        entry.aBind[0] = isAllInterfaces ? 0 : 127;
        entry.aBind[3] = isAllInterfaces ? 0 : 1;
        entry.nPort = 0;
        entry.ptInfo = info_.data();
        entry.nInfoLength = int32_t(info_.size());
        ptServer_ = Network_StartServer(&entry, RecordingHandler, nullptr);
        ASSERT_NE(ptServer_, nullptr);
        nPort_ = Network_GetAddressPort(Network_GetLocalAddress());
    }

    // Runs server passes until the datagrams have been read (or 2 s passed,
    // on the real clock: a test may hold the transport's clock still).
    int32_t Serve(int32_t datagrams = 1) {
        int32_t read = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (read < datagrams && std::chrono::steady_clock::now() < until) {
            Network_Wait(20);
            read += Network_RunServer(ptServer_);
        }
        return read;
    }

    sockaddr_in ServerAddress() const { return Loopback(nPort_); }

    NetworkContext* ptServer_ = nullptr;
    int32_t nPort_ = 0;
    Bytes info_;

private:
    int32_t nBlocks_ = 0;
};

}  // namespace vaq2test
