// A dedicated server process on the sample mission and raw peers that join
// it; the server is stopped with SIGTERM at the end and must exit cleanly.
#pragma once
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "common/sample_data.h"
#include "common/server_process.h"
#include "peer_player.h"

namespace vaq2test {

class PeerServerTest : public testing::Test {
protected:
    static constexpr int32_t CONNECT_TIMEOUT_MS = 15000;
    static constexpr int32_t MESSAGE_TIMEOUT_MS = 10000;

    // A peer that connects and announces itself; null when that failed.
    PeerPlayer* Join(const std::string& name, const std::string& password = "", const std::string& model = "vaq0_1") {
        peers_.push_back(std::make_unique<PeerPlayer>(run_.serverPort()));
        PeerPlayer* p = peers_.back().get();
        if (p->Connect(SAMPLE_MISSION_ID, password, CONNECT_TIMEOUT_MS) != 0) return nullptr;
        p->SendGuaranteed(CrplMessage(p->id(), 0, name, model));
        return p->WaitForCode("INIT", 1, MESSAGE_TIMEOUT_MS) ? p : nullptr;
    }

    void TearDown() override {
        if (server_ && server_->Signal(SIGTERM)) {
            EXPECT_EQ(server_->WaitExit(PROCESS_STEP_TIMEOUT_MS), 0) << server_->Describe();
        }
    }

    ServerRun run_;
    GameProcess* server_ = nullptr;
    std::vector<std::unique_ptr<PeerPlayer>> peers_;
};

}  // namespace vaq2test
