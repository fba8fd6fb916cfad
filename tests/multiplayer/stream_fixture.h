// Client records with bodies in a world, for the update records and the
// server's update stream; log lines and every message the stream sends.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/callqueue.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "humans/human.h"
#include "humans/humanremote.h"
#include "humans/player/humanplayer.h"
#include "multiplayer/client.h"
#include "multiplayer/clientupdate.h"
#include "multiplayer/netmanager.h"
#include "script/script.h"
#include "world/dyncubeobj.h"
#include "world/qcamera.h"
#include "world/qobj.h"
#include "world/world.h"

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
        Script_Open();
        QTask_Open();
        CallQueue_Open();
        QObj_Open();
        QCamera_Open();
        DynCubeObj_Open();
        World_Open();
        Human_Open();
        HumanPlayer_Open();
        HumanRemote_Open();
        NetManager_Open();
        Client_Open();
        ptRoot = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        ptNetManager = NetManager_New(ptRoot);
        NetManager_SetLocalNetworkID(0);  // a server's
        StreamLogLines().clear();  // the manager's start line
        ptWorld = World_New(3500);
    }
    void TearDown() override {
        World_Delete(ptWorld);
        for (QReference* r : aptRefs_) QTask_DeleteQTaskRef(r);
        QTask_Delete(ptRoot);
        Client_Close();
        NetManager_Close();
        HumanRemote_Close();
        HumanPlayer_Close();
        Human_Close();
        World_Close();
        DynCubeObj_Close();
        QCamera_Close();
        QObj_Close();
        QTask_Close();
        Script_Close();
        NetManager_SetLogObserver(nullptr);
        EXPECT_EQ(Mem_GetCurrentAllocations(), nBlocks_) << "tracked blocks leaked";
        Mem_Close();
    }

    // A client record; with a body type, a body of that type standing at
    // position (world units), registered in the world when asked.
    NetworkClient* NewClient(int32_t id, QTaskType body = QTASK_TYPE_UNDEFINED, Real64x3 position = {},
                             bool isRegistered = true, int32_t bandwidth = 0) {
        NetworkClientParams params{};
        params.nNetworkID = id;
        params.nTeam = 0;
        params.zName = "Bot";
        params.nBandwidth = bandwidth;
        NetworkClient* client = Client_New(ptNetManager, &params);
        client->nLastUpdateTimeStamp = 0;  // the tests' time stamps count from 0
        if (body != QTASK_TYPE_UNDEFINED) {
            QTask* h = QTask_NewFn(ptRoot, body, nullptr);
            Human_Get(h)->tDynCubeObj.tQObj.vPosition = position;
            Human_Get(h)->tView.vPosition = position;
            if (isRegistered) World_RegisterDynCubeObjFirstTimeRadius(ptWorld, h, &position, 100.0f, 2);
            client->ptHuman = QTask_NewQTaskRef(h);
            aptRefs_.push_back(client->ptHuman);
        }
        return client;
    }
    NetworkClient* NewRemote(int32_t id, Real64x3 position = {}, bool isRegistered = true, int32_t bandwidth = 0) {
        return NewClient(id, HumanRemote_GetQTaskType(), position, isRegistered, bandwidth);
    }
    static Human* BodyOf(NetworkClient* client) { return Human_Get(QReference_GetQTask(client->ptHuman)); }

    QTask* ptRoot = nullptr;
    QTask* ptNetManager = nullptr;
    World* ptWorld = nullptr;

private:
    std::vector<QReference*> aptRefs_;
    int32_t nBlocks_ = 0;
};
