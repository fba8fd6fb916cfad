// Position messages through the session manager's receive pipeline into the
// remote bodies, and the server's record that carries the stream's counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "foundation/pc_appcontext.h"
#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "humans/human.h"
#include "humans/humanremote.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/network/network.h"
#include "multiplayer/server.h"
#include "multiplayer/serverstream.h"

namespace vaq2test {
namespace {

// Every line the net manager's log observer passes is kept here; SetUp clears it after the base
// fixture's setup, so each test sees only the lines of its own run.
std::vector<std::string> g_streamLines;
void KeepLine(const char* line) { g_streamLines.emplace_back(line); }

// The three app-context states are read before the base fixture's setup and written back after its
// teardown, so whatever a test or the base fixture changes does not carry over to later tests.
// Each test gets a fresh root task and net manager, and local network id 5 makes this process a
// client.
class StreamPipelineTest : public ChainFixture {
protected:
    void SetUp() override {
        isDedicated_ = AppContext_GetServerDedicatedState();
        isServer_ = AppContext_GetServerState();
        isDraw_ = AppContext_IsDraw();
        ChainFixture::SetUp();
        g_streamLines.clear();
        NetManager_SetLogObserver(KeepLine);
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        NetManager_New(root_);
        ASSERT_NE(NetManager_GetManager(), nullptr);
        NetManager_SetLocalNetworkID(5);  // a client machine
    }
    void TearDown() override {
        // The references are released before root_ is deleted, because the bodies they point at
        // are tasks created under root_.
        for (QReference* r : refs_) QTask_DeleteQTaskRef(r);
        QTask_Delete(root_);
        NetManager_SetLogObserver(nullptr);
        ChainFixture::TearDown();
        AppContext_SetServerDedicatedState(isDedicated_);
        AppContext_SetServerState(isServer_);
        AppContext_SetDraw(isDraw_);
    }

    // Builds a client record under the manager's task with the given network id and gives it a
    // HumanRemote body created under root_. The body's reference is stored in refs_ so that
    // TearDown releases it.
    NetworkClient* Remote(int32_t id) {
        NetworkClientParams params{};
        params.nNetworkID = id;
        params.zName = "Bot";
        NetworkClient* c = Client_New(&NetManager_GetManager()->tQTask, &params);
        c->ptHuman = QTask_NewQTaskRef(QTask_NewFn(root_, HumanRemote_GetQTaskType(), nullptr));
        refs_.push_back(c->ptHuman);
        return c;
    }

    // An unreliable message from the server in its envelope.
    void FromServer(const uint8_t* message, int32_t size, int32_t sequence) {
        // The envelope is 8 header bytes followed by the message. Bytes 0..3 stay zero and bytes
        // 4..7 carry the sequence in little-endian order, so sequence 3 gives 03 00 00 00. Sender
        // 0 marks the packet as coming from the server.
        std::vector<uint8_t> envelope(8 + size_t(size));
        const uint32_t seq = uint32_t(sequence);
        for (int i = 0; i < 4; ++i) envelope[4 + size_t(i)] = uint8_t(seq >> (8 * i));
        std::copy(message, message + size, envelope.begin() + 8);
        NetworkEventInfo info{};
        info.nSender = 0;
        info.ptPayload = envelope.data();
        info.nLength = int32_t(envelope.size());
        NetManager_HandleReceivedPacket(&info, 0);
    }

    // These overloads take a record, not an id, so Remote(c) reads the body's remote state while
    // Remote(id) creates a record.
    static const Human* Body(NetworkClient* c) { return Human_Get(QReference_GetQTask(c->ptHuman)); }
    static const HumanRemote* Remote(NetworkClient* c) { return HumanRemote_Get(QReference_GetQTask(c->ptHuman)); }

    int32_t isDedicated_ = 0, isServer_ = 0, isDraw_ = 0;
    QTask* root_ = nullptr;
    std::vector<QReference*> refs_;
};

TEST_F(StreamPipelineTest, PackedAndPlainUpdatesReachTheBodies) {
    std::vector<NetworkClient*> players;
    // Ids 0..10 get records, except 5, which is this machine's own player and so has no remote
    // body.
    for (int32_t id = 0; id < 11; ++id)
        if (id != 5) players.push_back(Remote(id));  // 5 is this machine's player
    // Ten players within 100 m, one of them this machine's own.
    ServerGatheredMessage m{};
    for (int32_t i = 0; i < 10; ++i) {
        ClientUpdate& r = m.atRecords[m.nCount++];
        // Record i carries id i for i < 5 and i + 1 after that, so record 5 is id 6 and record 9
        // is id 10. The spans per axis stay under 16384 (x spans 9000), so 14 bits per axis hold
        // every offset.
        r.nNetworkID = uint8_t(i < 5 ? i : i + 1);
        r.tPosition = Int32x3{-250000 + 1000 * i, 40000 + 900 * i, 300 + 1000 * (i % 4)};
        r.bFlags = HUMAN_UPDATE_FLAG_IN_PLAY;
    }
    // Record 3 is moved to this machine's own id. The check loop skips it, and the log must show
    // that the record was rejected.
    m.atRecords[3].nNetworkID = 5;
    Int32x3 lo{}, hi{};
    Server_GetMinMax(&m, &lo, &hi);
    // Stamps on the session clock, after the records were made however slow the machine.
    const int32_t stamp = NetManager_GetTimer() + 10000;
    uint8_t out[SERVER_ZNUP_MAX_SIZE];
    const int32_t length = Server_BuildOffsetMessage(&m, &lo, 14, 14, 14, stamp, out, sizeof out);
    // 221 bytes is 28 + 10 × 14 + 53. The last part is 10 records × 3 axes × 14 bits = 420 bits,
    // rounded up to 53 bytes.
    ASSERT_EQ(length, 221);
    FromServer(out, length, 0);
    for (int32_t i = 0; i < 10; ++i) {
        if (i == 3) continue;
        NetworkClient* c = NetManager_GetClientFromNetworkID(m.atRecords[i].nNetworkID);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(Remote(c)->nLastStamp, stamp) << i;
        // Each message unit becomes 4096/100 world units on the body, so x = -250000 arrives as
        // -10240000.
        EXPECT_NEAR(Remote(c)->tLastPosition.x, m.atRecords[i].tPosition.x * 4096.0 / 100.0, 1e-6) << i;
        EXPECT_NEAR(Remote(c)->tLastPosition.y, m.atRecords[i].tPosition.y * 4096.0 / 100.0, 1e-6) << i;
        EXPECT_NEAR(Remote(c)->tLastPosition.z, m.atRecords[i].tPosition.z * 4096.0 / 100.0, 1e-6) << i;
    }
    bool isLogged = false;
    for (const std::string& line : g_streamLines)
        isLogged |= line.find("Received pos Zupdate to local player") != std::string::npos;
    EXPECT_TRUE(isLogged);

    // A width of 0 or packed bytes cut short: dropped before anybody moves.
    uint8_t bad[SERVER_ZNUP_MAX_SIZE];
    std::copy(out, out + length, bad);
    // Byte 10 holds the y width, so setting it to 0 makes the message invalid. The next send is
    // one byte short. Both messages must leave every body at the first message's stamp.
    bad[10] = 0;
    FromServer(bad, length, 1);
    FromServer(out, length - 1, 2);
    EXPECT_EQ(Remote(players[0])->nLastStamp, stamp);

    // One record as an HNUP.
    ServerGatheredMessage one{};
    one.nCount = 1;
    one.atRecords[0].nNetworkID = 7;
    one.atRecords[0].tPosition = Int32x3{100, 200, 300};
    uint8_t h[SERVER_HNUP_MAX_SIZE];
    // One record in the plain format is 48 bytes: a 12-byte header and the record.
    const int32_t hl = Server_BuildUpdate(&one, stamp + 50, h, sizeof h);
    ASSERT_EQ(hl, 48);
    FromServer(h, hl, 3);
    NetworkClient* seven = NetManager_GetClientFromNetworkID(7);
    EXPECT_EQ(Remote(seven)->nLastStamp, stamp + 50);
    // x = 100 scales to 100 × 4096 / 100 = 4096 world units.
    EXPECT_NEAR(Remote(seven)->tLastPosition.x, 4096.0, 1e-9);
}

TEST_F(StreamPipelineTest, ServerRecordStartsAndCountsItsPasses) {
    // With no words the server takes its defaults: last send pass -1, check interval 5000, vote
    // interval 6000. One Server_SendGameMessageAll pass counts as a single non-choked pass and
    // stamps nLastSendPass.
    NetworkServer* server = Server_New(&NetManager_GetManager()->tQTask, nullptr);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->nLastSendPass, -1);
    EXPECT_EQ(server->nCheckInterval, 5000);
    EXPECT_EQ(server->nVoteInterval, 6000);
    EXPECT_EQ(server->nChokeCount + server->nNonChokeCount, 0);
    Server_SendGameMessageAll(server);
    EXPECT_EQ(server->nNonChokeCount, 1);
    EXPECT_NE(server->nLastSendPass, -1);
    const int32_t words[7] = {0, 0, 0, 0, 0, 2500, 3000};
    // Words 5 and 6 replace the check and vote intervals.
    NetworkServer* other = Server_New(root_, const_cast<int32_t*>(words));
    EXPECT_EQ(other->nCheckInterval, 2500);
    EXPECT_EQ(other->nVoteInterval, 3000);
}

}  // namespace
}  // namespace vaq2test
