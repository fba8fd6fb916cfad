// The server's network run: the update stream is held back while a level
// loads and inside a network interrupt.
#include <gtest/gtest.h>

#include "multiplayer/netmanager.h"
#include "multiplayer/netmanager_internal.h"
#include "multiplayer/server.h"
#include "multiplayer/serverstream.h"
#include "stream_fixture.h"

namespace {

int32_t g_updates = 0;
int32_t CountUpdate(int32_t, int32_t, int32_t, const void*, int32_t) {
    ++g_updates;
    return 1;
}

TEST_F(StreamTest, NoUpdatesGoOutWhileBufferingOrInsideAnInterrupt) {
    NewRemote(1);
    NewRemote(2, {5.0 * 4096.0, 0.0, 0.0});
    // The stream's world opens no server record type of its own.
    const bool isOpened = Server_GetQTaskType() == QTASK_TYPE_UNDEFINED;
    if (isOpened) Server_Open();
    NetworkServer* server = Server_New(ptNetManager, nullptr);
    ASSERT_NE(server, nullptr);
    NetManagerQTask* m = NetManager_GetManager();
    Server_SetStreamSendHook(CountUpdate);
    g_updates = 0;
    NetManager_PushBufferingState(1, "test");
    NetManager_RunServerAlways(m);
    NetManager_PopBufferingState("test");
    EXPECT_EQ(server->nLastSendPass, -1);
    m->isNetworkInterrupt = 1;
    NetManager_RunServerAlways(m);
    m->isNetworkInterrupt = 0;
    EXPECT_EQ(server->nLastSendPass, -1);
    EXPECT_EQ(g_updates, 0);
    NetManager_RunServerAlways(m);
    EXPECT_NE(server->nLastSendPass, -1);
    EXPECT_GT(g_updates, 0);
    Server_SetStreamSendHook(nullptr);
    QTask_Delete(&server->tQTask);
    if (isOpened) Server_Close();
}

}  // namespace
