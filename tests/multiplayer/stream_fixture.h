// Client records with bodies in a world, for the update records and the
// server's update stream; log lines and every message the stream sends.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/stream_world.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "multiplayer/clientupdate.h"

inline std::vector<std::string>& StreamLogLines() {
    static std::vector<std::string> lines;
    return lines;
}
inline void KeepStreamLogLine(const char* line) { StreamLogLines().emplace_back(line); }

inline bool LogHas(const std::string& text) {
    for (const std::string& line : StreamLogLines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

class StreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        nBlocks_ = Mem_GetCurrentAllocations();
        StreamLogLines().clear();
        NetManager_SetLogObserver(KeepStreamLogLine);
        world_.Open();
        ptRoot = world_.ptRoot;
        ptNetManager = world_.ptNetManager;
        ptWorld = world_.ptWorld;
        NetManager_SetLocalNetworkID(0);  // a server's
        StreamLogLines().clear();  // the manager's start line
    }
    void TearDown() override {
        world_.Close();
        NetManager_SetLogObserver(nullptr);
        EXPECT_EQ(Mem_GetCurrentAllocations(), nBlocks_) << "tracked blocks leaked";
        Mem_Close();
    }

    // A client record; with a body type, a body of that type standing at
    // position (world units), registered in the world when asked.
    NetworkClient* NewClient(int32_t id, QTaskType body = QTASK_TYPE_UNDEFINED, Real64x3 position = {},
                             bool isRegistered = true, int32_t bandwidth = 0) {
        NetworkClient* client = world_.AddClient(id, body, position, isRegistered, bandwidth);
        client->nLastUpdateTimeStamp = 0;  // the tests' time stamps count from 0
        return client;
    }
    NetworkClient* NewRemote(int32_t id, Real64x3 position = {}, bool isRegistered = true, int32_t bandwidth = 0) {
        return NewClient(id, HumanRemote_GetQTaskType(), position, isRegistered, bandwidth);
    }
    static Human* BodyOf(NetworkClient* client) { return vaq2test::StreamWorld::BodyOf(client); }
    static HumanRemote* RemoteOf(NetworkClient* client) { return HumanRemote_Get(QReference_GetQTask(client->ptHuman)); }

    QTask* ptRoot = nullptr;
    QTask* ptNetManager = nullptr;
    World* ptWorld = nullptr;

private:
    vaq2test::StreamWorld world_;
    int32_t nBlocks_ = 0;
};
