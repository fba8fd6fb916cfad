// The session manager's game messages: registry, the checks before any
// handler, the sequence check, buffering with the receive queue, dispatch, and
// the multiplayer log with its announcements.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "foundation/pc_appcontext.h"
#include "foundation/qtask.h"
#include "foundation/timer.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/networkconfig.h"
#include "multiplayer/network/network.h"
#include "raw_peer.h"
#include "common/still_clock.h"

namespace vaq2test {
namespace {

// Filled by ProbeHandler; a code appears here only if the message got past every check and reached
// dispatch.
std::vector<std::string> g_handled;  // codes of the messages the probe child saw
// Every multiplayer log line as the observer receives it, still carrying its 11-character time
// prefix.
std::vector<std::string> g_lines;
// Lines the server announced, captured by the announce observer.
std::vector<std::string> g_announced;

// Shared handler for every game message event; the context is the dispatch arguments.
void* ProbeHandler(QTask*, void* context) {
    auto* args = static_cast<GameMessageArgs*>(context);
    char code[5];
    // The envelope holds the sender id and the sequence number first, so the message code sits at
    // byte 8.
    NetManager_GetMessageDesc(code, int32_t(LE32(args->ptEnvelope + 8)));
    g_handled.emplace_back(code);
    return nullptr;
}

void CaptureLine(const char* line) { g_lines.emplace_back(line); }
void CaptureAnnounce(const char* line) { g_announced.emplace_back(line); }

// The first 11 characters are the "[hh:mm:ss] " prefix, so only the text after it is compared.
bool Logged(const std::string& text) {
    for (const std::string& l : g_lines)
        if (l.size() >= 11 && l.substr(11) == text) return true;
    return false;
}

// The message record: code, time stamp, then zeros.
Bytes Message(const char* code, size_t size) {
    Bytes m(size, 0);
    // The letters form a big-endian number that is stored little-endian, so byte 0 holds the last
    // letter: "PING" becomes 'G','N','I','P'. The time stamp and the rest stay zero.
    const uint32_t c = (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
                       (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
    for (int i = 0; i < 4; ++i) m[size_t(i)] = uint8_t(c >> (8 * i));
    return m;
}

// Overwrites the four bytes at offset with v, little-endian; offset plus 4 must not pass the end
// of m.
void Put(Bytes& m, size_t offset, int32_t v) {
    Bytes b = LE32Bytes(uint32_t(v));
    std::copy(b.begin(), b.end(), m.begin() + long(offset));
}

class NetManagerTest : public ChainFixture {
protected:
    // The app context state is saved before ChainFixture::SetUp changes it, and TearDown restores
    // it.
    void SetUp() override {
        // The chain sets a dedicated server's settings; other tests of this
        // program expect the process's own.
        isDedicated_ = AppContext_GetServerDedicatedState();
        isServer_ = AppContext_GetServerState();
        isDraw_ = AppContext_IsDraw();
        ChainFixture::SetUp();
        g_handled.clear();
        g_lines.clear();
        g_announced.clear();
        NetManager_SetLogObserver(CaptureLine);
        NetManager_SetAnnounceObserver(CaptureAnnounce);
        probeType_ = QTask_NewQTaskType("NetMessageProbe", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        // Every game message event the manager can raise, including the one registered for ZNUP.
        const QTaskEvent events[] = {
            NetManager_GetGameMessageCreatePlayerQTaskEvent(), NetManager_GetGameMessageDestroyPlayerQTaskEvent(),
            NetManager_GetGameMessageInitGameSettingsQTaskEvent(), NetManager_GetGameMessageUpdateQTaskEvent(),
            NetManager_GetGameMessageQTaskEvent(NetManager_Code("ZNUP")), NetManager_GetGameMessageDamageQTaskEvent(),
            NetManager_GetGameMessageKillQTaskEvent(), NetManager_GetGameMessageSpawnQTaskEvent(),
            NetManager_GetGameMessageRequestSpawnQTaskEvent(), NetManager_GetGameMessageSpectateQTaskEvent(),
            NetManager_GetGameMessagePickupQTaskEvent(), NetManager_GetGameMessageRequestPickupQTaskEvent(),
            NetManager_GetGameMessageDropQTaskEvent(), NetManager_GetGameMessageRequestDropQTaskEvent(),
            NetManager_GetGameMessageActivateQTaskEvent(), NetManager_GetGameMessageObjectiveQTaskEvent(),
            NetManager_GetGameMessageEquipQTaskEvent(), NetManager_GetGameMessageTeamScoreQTaskEvent(),
            NetManager_GetGameMessageChatQTaskEvent(), NetManager_GetGameMessageSettingsQTaskEvent(),
            NetManager_GetGameMessageStatasQTaskEvent(), NetManager_GetGameMessagePingQTaskEvent(),
            NetManager_GetGameMessagePongQTaskEvent(), NetManager_GetGameMessageListQTaskEvent(),
            NetManager_GetGameMessageBombQTaskEvent(), NetManager_GetGameMessageGrenadeUpdateQTaskEvent(),
        };
        // With one probe handler on all events, g_handled shows each message that was dispatched,
        // in dispatch order.
        for (QTaskEvent e : events) QTask_LinkQTaskEventHandlerFn(probeType_, e, ProbeHandler);
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        NetManager_New(root_);
        ASSERT_NE(NetManager_GetManager(), nullptr);
        // The probe is created as a child of the manager's task, which is how the dispatched
        // events reach it.
        QTask_NewFn(&NetManager_GetManager()->tQTask, probeType_, nullptr);
    }

    void TearDown() override {
        // The tasks are deleted before their probe type, and the observers are cleared so later
        // tests don't write into these vectors.
        QTask_Delete(root_);
        QTask_DeleteQTaskType(probeType_);
        NetManager_SetLogObserver(nullptr);
        NetManager_SetAnnounceObserver(nullptr);
        ChainFixture::TearDown();
        AppContext_SetServerDedicatedState(isDedicated_);
        AppContext_SetServerState(isServer_);
        AppContext_SetDraw(isDraw_);
    }
    int32_t isDedicated_ = 0, isServer_ = 0, isDraw_ = 0;

    // A data packet from the member `from` carrying the message in an envelope.
    void Receive(int32_t from, const Bytes& message, int32_t guaranteed = 1, int32_t envelopeSender = -2,
                 int32_t sequence = -1) {
        // An envelopeSender of -2 means the envelope names the real sender; any other value forges
        // it.
        Bytes envelope = LE32Bytes(uint32_t(envelopeSender == -2 ? from : envelopeSender));
        // A guaranteed packet carries sequence -1; only unreliable ones carry a number for the
        // sequence check.
        Bytes seq = LE32Bytes(uint32_t(guaranteed ? -1 : sequence));
        envelope.insert(envelope.end(), seq.begin(), seq.end());
        envelope.insert(envelope.end(), message.begin(), message.end());
        NetworkEventInfo info{};
        info.nSender = from;
        info.ptPayload = envelope.data();
        info.nLength = int32_t(envelope.size());
        NetManager_HandleReceivedPacket(&info, guaranteed);
    }

    QTaskType probeType_ = QTASK_TYPE_UNDEFINED;
    QTask* root_ = nullptr;
};

// CRPL is already registered once NetManager_New has run, so this second registration takes the
// exit path with code 1.
TEST_F(NetManagerTest, RegisteringACodeTwiceIsFatal) {
    EXPECT_EXIT(NetManager_RegisterGameMessage(NetManager_Code("CRPL"), NetManager_GetGameMessageChatQTaskEvent(), 0),
                testing::ExitedWithCode(1), "Duplicate NetManagerGameMessage");
}

// A code answers the entry registered under it now: looked up, removed,
// registered again with another event.
TEST_F(NetManagerTest, ACodeAnswersItsEntryAsTheRegistryChanges) {
    const int32_t code = NetManager_Code("ZZZZ");
    const QTaskEvent chat = NetManager_GetGameMessageChatQTaskEvent();
    const QTaskEvent kill = NetManager_GetGameMessageKillQTaskEvent();
    EXPECT_EQ(NetManager_GetGameMessageNode(code), nullptr);
    NetManager_RegisterGameMessage(code, chat, 0);
    EXPECT_EQ(NetManager_GetGameMessageQTaskEvent(code), chat);
    // The same code is asked twice to show that a repeated lookup keeps the same answer.
    EXPECT_EQ(NetManager_GetGameMessageQTaskEvent(code), chat);
    // The built-in CHAT code maps to the chat event as well, so two codes may share one event.
    EXPECT_EQ(NetManager_GetGameMessageQTaskEvent(NetManager_Code("CHAT")), chat);
    NetManager_RemoveGameMessage(code);
    EXPECT_EQ(NetManager_GetGameMessageNode(code), nullptr);
    NetManager_RegisterGameMessage(code, kill, 0);
    EXPECT_EQ(NetManager_GetGameMessageQTaskEvent(code), kill);
    NetManager_RemoveGameMessage(code);
    EXPECT_EQ(NetManager_GetGameMessageQTaskEvent(code), QTASK_EVENT_NULL);
}

// An unknown code is counted only under DROP_UNKNOWN and never under the received stat, because
// the code check runs before counting.
TEST_F(NetManagerTest, UnknownCodeIsLoggedAndDroppedBeforeCounting) {
    NetManager_SetLocalNetworkID(0);
    Receive(3, Message("XXXX", 16));
    EXPECT_TRUE(Logged("Unknown message type received\n"));
    EXPECT_TRUE(g_handled.empty());
    EXPECT_EQ(NetManager_GetDroppedMessages(NETMANAGER_DROP_UNKNOWN), 1);
    EXPECT_EQ(NetManager_GetManager()->anStats[NETMANAGER_STAT_RECEIVED], 0);
}

// Unreliable messages from the server are numbered 0, 1, 1, 5, 3, 6. The repeated 1 is a duplicate
// and is dropped; 5 skips 2, 3 and 4, which are counted lost; 3 then comes late and is still
// handled; 6 moves the last number to 6.
TEST_F(NetManagerTest, UnreliableNumbersFromTheServer) {
    NetManager_SetLocalNetworkID(5);
    NetManagerQTask* m = NetManager_GetManager();
    const struct {
        int32_t nNumber;
        bool isHandled;
    } rows[] = {{0, true}, {1, true}, {1, false}, {5, true}, {3, true}, {6, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.nNumber);
        g_handled.clear();
        Receive(0, Message("PING", 8), 0, 0, r.nNumber);
        EXPECT_EQ(g_handled.size(), r.isHandled ? 1u : 0u);
    }
    EXPECT_EQ(m->nLastFromServer, 6);  // the late 3 left it at 5
    EXPECT_EQ(m->anStats[NETMANAGER_STAT_DUPLICATE], 1);
    EXPECT_EQ(m->anStats[NETMANAGER_STAT_LOST], 3);
    EXPECT_EQ(m->anStats[NETMANAGER_STAT_LATE], 1);
    EXPECT_EQ(NetManager_GetDroppedMessages(NETMANAGER_DROP_SEQUENCE), 1);
}

// While buffering, a guaranteed CHAT is queued instead of handled; after the pop, the next packet
// first empties the queue, so CHAT is handled before DAMG.
TEST_F(NetManagerTest, BufferedChatComesFirstAfterThePop) {
    NetManager_SetLocalNetworkID(5);
    NetManager_PushBufferingState(1, "test");
    Receive(0, Message("CHAT", 272));
    EXPECT_TRUE(g_handled.empty());
    EXPECT_EQ(NetManager_GetReceiveQueueLength(), 1);
    NetManager_PopBufferingState("test");
    Receive(0, Message("DAMG", 64));
    EXPECT_EQ(g_handled, (std::vector<std::string>{"CHAT", "DAMG"}));
    EXPECT_EQ(NetManager_GetReceiveQueueLength(), 0);
}

// While buffering, an unreliable HNUP is neither handled nor queued. With the network interrupt
// set, the next HNUP is handled at once while a guaranteed DAMG still waits in the queue until the
// pop and the trigger.
TEST_F(NetManagerTest, WhileBufferingUpdatesNeedANetworkInterrupt) {
    NetManager_SetLocalNetworkID(5);
    NetManager_PushBufferingState(1, "test");
    Receive(0, Message("HNUP", 16), 0, 0, 0);
    EXPECT_TRUE(g_handled.empty());
    EXPECT_EQ(NetManager_GetReceiveQueueLength(), 0);
    NetManager_SetNetworkInterrupt(1);
    Receive(0, Message("HNUP", 16), 0, 0, 1);
    Receive(0, Message("DAMG", 64));
    EXPECT_EQ(g_handled, (std::vector<std::string>{"HNUP"}));
    EXPECT_EQ(NetManager_GetReceiveQueueLength(), 1);
    NetManager_SetNetworkInterrupt(0);
    NetManager_PopBufferingState("test");
    NetManager_TriggerReceiveQueue();
    EXPECT_EQ(g_handled, (std::vector<std::string>{"HNUP", "DAMG"}));
}

// Sender 3 sends ten more than its limit, and the extra ten are dropped; sender 4's own limit is
// untouched, so its message still joins the queue.
TEST_F(NetManagerTest, ReceiveQueueIsBoundedPerSender) {
    NetManager_SetLocalNetworkID(0);
    NetManager_PushBufferingState(1, "test");
    for (int32_t i = 0; i < NETMANAGER_QUEUE_PER_SENDER + 10; ++i) Receive(3, Message("CHAT", 272));
    Receive(4, Message("CHAT", 272));
    EXPECT_EQ(NetManager_GetReceiveQueueLength(), NETMANAGER_QUEUE_PER_SENDER + 1);
    EXPECT_EQ(NetManager_GetDroppedMessages(NETMANAGER_DROP_QUEUE), 10);
    // Clearing the buffer empties the queue before the pop, so nothing is replayed.
    NetManager_ClearBuffer();
    EXPECT_EQ(NetManager_GetReceiveQueueLength(), 0);
    NetManager_PopBufferingState("test");
}

// With no base entry pushed, the eleventh push takes the exit path; the pattern escapes the
// brackets around the tag.
TEST_F(NetManagerTest, EleventhBufferingPushIsFatal) {
    // The flow's base entry is not pushed here: ten pushes fit.
    EXPECT_EXIT(
        {
            for (int32_t i = 0; i < 11; ++i) NetManager_PushBufferingState(1, "deep");
        },
        testing::ExitedWithCode(1), "more than 10 buffering states \\[deep\\]");
}

// A valid message of the code from member 3: right size, counts, own id.
Bytes ValidFrom3(const std::string& code, bool fromServer) {
    struct Row {
        const char* code;
        size_t size;
        int32_t idOffset;
    };
    // One row for each code: the exact size that passes the size check, and the offset where the
    // sender's id 3 goes, or -1 when there is none.
    static const Row rows[] = {
        {"CRPL", 224, 8}, {"DEPL", 16, 8},   {"INIT", 376, -1}, {"HNUP", 48, -1},  {"ZNUP", 28, -1},
        {"DAMG", 64, -1}, {"KILL", 32, -1},  {"SPWN", 20, -1},  {"SPEC", 16, 8},   {"RQSW", 16, 8},
        {"PICK", 20, -1}, {"RQPU", 20, 16},  {"DROP", 72, -1},  {"RQDR", 72, 68},  {"ACTI", 24, 16},
        {"OBJT", 20, -1}, {"EQUI", 24, -1},  {"TSCR", 48, -1},  {"CHAT", 272, -1}, {"SETT", 88, 8},
        {"STAT", 84, -1}, {"PING", 8, -1},   {"PONG", 12, -1},  {"LIST", 48, 8},   {"BOMB", 132, 24},
        {"UPGR", 52, -1},
    };
    for (const Row& r : rows) {
        if (code != r.code) continue;
        Bytes m = Message(r.code, r.size);
        if (r.idOffset >= 0) Put(m, size_t(r.idOffset), 3);
        if (code == "HNUP") {
            // HNUP byte 8 holds the count 1; byte 12 holds the updater's id, 0 for the server and
            // 3 for the player.
            m[8] = 1;
            m[12] = fromServer ? 0 : 3;
        }
        if (code == "ZNUP") m[9] = m[10] = m[11] = 1;  // widths 1 to 32
        if (code == "DAMG") {
            // DAMG names member 3 at offset 20 and -1 at offset 24.
            Put(m, 20, 3);
            Put(m, 24, -1);
        }
        if (code == "KILL") {
            Put(m, 8, 3);
            Put(m, 12, 3);
        }
        if (code == "STAT") {
            // STAT count 1 at offset 8, with member 3 at offset 12.
            Put(m, 8, 1);
            Put(m, 12, 3);
        }
        return m;
    }
    // An unknown code gives an empty message, which callers assert against.
    return {};
}

// The 26 codes checked for format; ValidFrom3 has a row for each.
const char* const kCodes[] = {"CRPL", "DEPL", "INIT", "HNUP", "ZNUP", "DAMG", "KILL", "SPWN", "SPEC",
                              "RQSW", "PICK", "RQPU", "DROP", "RQDR", "ACTI", "OBJT", "EQUI", "TSCR",
                              "CHAT", "SETT", "STAT", "PING", "PONG", "LIST", "BOMB", "UPGR"};
// Codes only the server may send; from a player they are dropped as wrong direction.
const char* const kServerOnly[] = {"INIT", "ZNUP", "TSCR", "SPWN", "PICK", "DROP", "EQUI", "OBJT", "UPGR"};

bool IsServerOnly(const std::string& code) {
    for (const char* c : kServerOnly)
        if (code == c) return true;
    return false;
}

// Each code is sent valid from member 3 and then one byte short. Server-only codes are dropped
// from a player but pass from the server; every short copy is dropped for size. That gives 26 size
// drops and 9 direction drops.
TEST_F(NetManagerTest, EveryCodeIsCheckedBeforeAnyHandler) {
    NetManager_SetLocalNetworkID(0);
    int32_t shortDrops = 0, directionDrops = 0;
    for (const char* code : kCodes) {
        SCOPED_TRACE(code);
        const bool serverOnly = IsServerOnly(code);
        g_handled.clear();
        Bytes valid = ValidFrom3(code, false);
        ASSERT_FALSE(valid.empty());
        Receive(3, valid);
        if (serverOnly) {
            ++directionDrops;
            EXPECT_TRUE(g_handled.empty()) << "a player sent a server's message";
            // The server's own message of that code passes.
            Bytes own = valid;
            // A server's HNUP must name the server, id 0, as its updater.
            if (std::string(code) == "HNUP") own[12] = 0;
            Receive(0, own);
            EXPECT_EQ(g_handled, (std::vector<std::string>{code}));
        } else if (std::string(code) == "BOMB" || std::string(code) == "ACTI") {
            // Past the format the game judges it: a plant of nobody in no bomb
            // area, a give-up of nothing started.
            EXPECT_TRUE(g_handled.empty());
        } else {
            EXPECT_EQ(g_handled, (std::vector<std::string>{code}));
        }
        g_handled.clear();
        Bytes shorter(valid.begin(), valid.end() - 1);
        // The short copy comes from a sender whose valid message would pass the direction check,
        // so only the size check can drop it.
        Receive(serverOnly ? 0 : 3, shorter);
        EXPECT_TRUE(g_handled.empty()) << "one byte short";
        ++shortDrops;
    }
    EXPECT_EQ(NetManager_GetDroppedMessages(NETMANAGER_DROP_SIZE), shortDrops);
    EXPECT_EQ(NetManager_GetDroppedMessages(NETMANAGER_DROP_DIRECTION), directionDrops);
}

TEST_F(NetManagerTest, ForgedSendersAndIdsAreDropped) {
    NetManager_SetLocalNetworkID(0);
    // The packet comes from 3 but its envelope names 4, so it is dropped for the sender mismatch.
    Receive(3, ValidFrom3("CRPL", false), 1, 4);  // envelope names another member
    EXPECT_EQ(NetManager_GetDroppedMessages(NETMANAGER_DROP_SENDER), 1);
    const struct {
        const char* code;
        size_t offset;
        int32_t value;
    } rows[] = {
        {"CRPL", 8, 4}, {"SETT", 8, 4}, {"RQPU", 16, 4}, {"RQDR", 68, 4}, {"BOMB", 24, 4},
        {"STAT", 12, 4}, {"DAMG", 20, 4}, {"DAMG", 24, 7}, {"KILL", 12, 4}, {"KILL", 8, 7},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.code) + " at " + std::to_string(r.offset));
        Bytes m = ValidFrom3(r.code, false);
        Put(m, r.offset, r.value);
        Receive(3, m);
    }
    Bytes hnup = ValidFrom3("HNUP", false);
    hnup[12] = 4;
    Receive(3, hnup);
    EXPECT_TRUE(g_handled.empty());
    EXPECT_EQ(NetManager_GetDroppedMessages(NETMANAGER_DROP_ID), 11);
    // A count that does not fit.
    Bytes list = ValidFrom3("LIST", false);
    Put(list, 44, 1);
    Receive(3, list);
    Bytes stat = ValidFrom3("STAT", false);
    Put(stat, 8, 2);
    Receive(3, stat);
    EXPECT_GE(NetManager_GetDroppedMessages(NETMANAGER_DROP_SIZE) + NetManager_GetDroppedMessages(NETMANAGER_DROP_COUNT),
              2);
    EXPECT_TRUE(g_handled.empty());
}

// Numbers start at 0 and rise for each (destination, sender) pair on its own: a new destination or
// a new sender starts again at 0.
TEST_F(NetManagerTest, UnreliableNumbersArePerDestinationAndSender) {
    EXPECT_EQ(NetManager_GetNewPacketID(5, 0), 0);
    EXPECT_EQ(NetManager_GetNewPacketID(5, 0), 1);
    EXPECT_EQ(NetManager_GetNewPacketID(5, 0), 2);
    EXPECT_EQ(NetManager_GetNewPacketID(6, 0), 0);
    EXPECT_EQ(NetManager_GetNewPacketID(5, 1), 0);
}

TEST_F(NetManagerTest, ServerAnnouncesAtMostThirtyLogLinesInTenSeconds) {
    NetManager_SetLocalNetworkID(0);
    // The announce count is reset so that the window starts empty.
    NetManager_GetManager()->nAnnounceCount = 0;
    // Of 32 lines, the first 30 are announced with "Server: " in front, the 31st is replaced by
    // the suppression notice, and the 32nd is not announced.
    for (int32_t i = 0; i < 32; ++i) NetManager_LogMessage(("line " + std::to_string(i) + "\n").c_str());
    ASSERT_EQ(g_announced.size(), 31u);
    EXPECT_EQ(g_announced[0], "Server: line 0\n");
    EXPECT_EQ(g_announced[29], "Server: line 29\n");
    EXPECT_EQ(g_announced[30], "Server: Suppressing announces - too much traffic\n");
    // A client announces nothing.
    g_announced.clear();
    // With a nonzero local id the manager acts as a client and announces nothing.
    NetManager_SetLocalNetworkID(5);
    NetManager_GetManager()->nAnnounceCount = 0;
    NetManager_LogMessage("client line\n");
    EXPECT_TRUE(g_announced.empty());
}

TEST_F(NetManagerTest, LogLinesCannotBeForgedThroughControlCharacters) {
    // Each CR or LF inside the text becomes a space, so "\r\n" turns into two spaces and no forged
    // line can start; only the line's own end stays.
    NetManager_LogMessage("Player joined: evil\r\n[00:00:00] Server: fake\n");
    ASSERT_FALSE(g_lines.empty());
    const std::string& line = g_lines.back();
    EXPECT_EQ(line.substr(11), "Player joined: evil  [00:00:00] Server: fake\n");
    EXPECT_EQ(line.find('\r'), std::string::npos);
    const std::string file = ReadFile("Multiplayer.log");
    // The file ends each line in CR LF, while the observer gets a plain LF.
    EXPECT_NE(file.find("Player joined: evil  [00:00:00] Server: fake\r\n"), std::string::npos);
    EXPECT_EQ(file.find("\n[00:00:00] Server: fake"), std::string::npos);
}

// A log reaching its size limit moves to Multiplayer.log.1 whole and the run
// goes on in a new file: a long run never fills the disk.
TEST_F(NetManagerTest, AFullLogMovesToItsFirstCopyAndTheRunGoesOnInANewOne) {
    NetManager_LogMessage("first line\n");
    // Each line is longer than 200 bytes, so the loop bound of max/200 lines passes the size limit
    // before it runs out.
    const std::string text(280, 'x');
    for (int32_t i = 0; i < NETMANAGER_LOG_MAX_BYTES / 200 && !vaq2test::FileExists("Multiplayer.log.1"); ++i)
        NetManager_LogMessage(text.c_str());
    ASSERT_TRUE(vaq2test::FileExists("Multiplayer.log.1"));
    const std::string full = ReadFile("Multiplayer.log.1");
    // The move happens on the first write past the limit, so the copy is at least the limit and
    // less than 400 bytes over it.
    EXPECT_GE(full.size(), size_t(NETMANAGER_LOG_MAX_BYTES));
    EXPECT_LT(full.size(), size_t(NETMANAGER_LOG_MAX_BYTES) + 400);
    EXPECT_NE(full.find("first line\r\n"), std::string::npos);
    NetManager_LogMessage("after the move\n");
    const std::string now = ReadFile("Multiplayer.log");
    EXPECT_NE(now.find("after the move\r\n"), std::string::npos);
    // The new file holds only lines written after the move.
    EXPECT_EQ(now.find("first line"), std::string::npos);
}

// Every line of the file ends in CR LF, also a text without a line feed, one
// ending in CR LF already and one cut at the line's length; before, a text
// without its line feed ran on into the next line.
TEST_F(NetManagerTest, EveryLogLineEndsInCrLf) {
    // The texts cover: no line feed, a line feed, CR LF already, empty, and one longer than a line
    // can hold.
    const std::string texts[] = {"no line feed", "line feed\n", "both\r\n", "", std::string(600, 'x') + "\n"};
    for (const std::string& t : texts) NetManager_LogMessage(t.c_str());
    NetManager_LogMessage("last\n");
    const std::string file = ReadFile("Multiplayer.log");
    const size_t from = file.find("no line feed");
    ASSERT_NE(from, std::string::npos);
    std::vector<std::string> lines;
    // Starts 11 bytes before the first text to take in its time prefix, then cuts each line at CR
    // LF and drops the prefix.
    for (size_t at = from - 11; at < file.size();) {
        const size_t end = file.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << file.substr(at);
        lines.push_back(file.substr(at + 11, end - at - 11));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "no line feed");
    EXPECT_EQ(lines[1], "line feed");
    EXPECT_EQ(lines[2], "both");
    EXPECT_EQ(lines[3], "");
    // The 600-character text is cut to 293 characters and still ends its line.
    EXPECT_EQ(lines[4], std::string(293, 'x'));
    EXPECT_EQ(lines[5], "last");
    for (const std::string& l : lines) EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos) << l;
    // The observer gets one line feed for any line ending, none without.
    ASSERT_GE(g_lines.size(), 6u);
    // Counting back from the end of g_lines: "no line feed" comes with no line feed, and
    // "both\r\n" comes with LF only.
    EXPECT_EQ(g_lines[g_lines.size() - 6].substr(11), "no line feed");
    EXPECT_EQ(g_lines[g_lines.size() - 4].substr(11), "both\n");
}

}  // namespace
}  // namespace vaq2test

namespace vaq2test {
namespace {

TEST_F(NetManagerTest, AHumanWithoutAPlayerRecordIsFatal) {
    // root_ has no client record, so the lookup takes the exit path with code 1.
    EXPECT_EXIT(NetManager_GetClientFromHumanQTask(root_), testing::ExitedWithCode(1), "Matching client not found");
}

TEST_F(NetManagerTest, LateNetworkRunsAreLoggedButNotTheFirstAfterClearing) {
    // A clock that stands still: a busy machine's pause before the first run
    // must not make it late.
    struct StillClock {
        // Holding the clock still keeps real time from passing between runs, so only the
        // nLastNetworkRun set below makes a run late.
        StillClock() { vaq2test::HoldClockStill(); }
        ~StillClock() { Timer_SetReadFn(nullptr); }
    } clock;
    NetManagerQTask* m = NetManager_GetManager();
    NetManager_ClearRunTimers();
    g_lines.clear();
    // Cleared timers give -1 until enough runs are measured.
    EXPECT_EQ(NetManager_GetAverageRunDelta(), -1.0f);
    // The first run after clearing has no earlier run to measure against, so it is never logged as
    // late.
    NetManager_RunAlways(m, "test");
    for (const std::string& l : g_lines) EXPECT_EQ(l.find("Late network"), std::string::npos) << l;
    // Placing the last run 500 ms back makes the next one late, past the 200 ms limit.
    m->nLastNetworkRun = Timer_Read() - 500;
    NetManager_RunAlways(m, "test");
    bool isLate = false;
    for (const std::string& l : g_lines) isLate = isLate || l.find("] Late network(> 200ms): ") != std::string::npos;
    EXPECT_TRUE(isLate);
    EXPECT_EQ(NetManager_GetAverageRunDelta(), -1.0f);  // fewer than 30 late runs
}

// The client's check of its server, with the round, silence and quit notices
// set as each row says.
TEST_F(NetManagerTest, ClientLeavesASilentOrQuittingServer) {
    NetManagerQTask* m = NetManager_GetManager();
    // Timeout 90 goes with a 91000 ms silence being past it, and an idle maximum of 3000 goes with
    // a 5000 ms silence being past it.
    ServerConfig_tServerConfig.nTimeout = 90;
    ServerConfig_tServerConfig.nIdleMax = 3000;
    // Each check that ends the session stops the client's transport and
    // deletes the records: the next starts a client with its record again.
    NetworkClient* me = nullptr;
    // Rebuilds the loopback transport on port 9 and the client record with id 5 when an earlier
    // check ended the session; an existing transport and record are kept.
    auto reconnect = [&] {
        if (!m->ptClient) {
            const uint8_t lo[4] = {127, 0, 0, 1};
            NetworkContext* search = Network_FindServer(lo, nullptr, lo, 9, 0);
            ASSERT_NE(search, nullptr);
            Network_StopEnumeration(search);
            NetworkServerEntry entry{};
            Network_MakeAddress(&entry.tServer, lo, 9);
            m->ptClient = Network_StartClient(&entry, nullptr, nullptr);
            ASSERT_NE(m->ptClient, nullptr);
        }
        NetManager_SetLocalNetworkID(5);
        me = NetManager_GetClientFromNetworkID(5);
        if (!me) {
            NetworkClientParams params{};
            params.nNetworkID = 5;
            params.zName = "Me";
            me = Client_New(&m->tQTask, &params);
        }
        ASSERT_NE(me, nullptr);
    };
    reconnect();
    const struct {
        const char* name;
        int32_t nRoundMs;  // how long the round has run, -1 not started
        int32_t nSilenceMs;
        int32_t nQuits;
        int32_t anEnded[2];  // two checks in a row
    } rows[] = {
        {"early, short silence", 1000, 5000, 0, {0, 0}},
        {"early, past the time-out", 1000, 91000, 0, {1, 1}},
        {"late, past idlemax: warn, then end", 30000, 5000, 0, {0, 1}},
        {"late, data flowing", 30000, 100, 0, {0, 0}},
        {"three quit notices", 30000, 100, 3, {1, 1}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Warnings are reset for each row; in the idle row the first check only warns and the
        // second ends the session.
        m->nNoServerDataWarnings = 0;
        Network_ClearNetworkStats();
        Network_tCounters.nQuitReceived = r.nQuits;
        for (int32_t check = 0; check < 2; ++check) {
            const int32_t now = Timer_Read();
            // The round start, the last receipt and the last run are set from one clock reading,
            // so each row's ages are exact.
            m->nRoundStart = now - r.nRoundMs;
            m->nLastReceived = now - r.nSilenceMs;
            m->nLastNetworkRun = now;
            reconnect();
            Network_tCounters.nQuitReceived = r.nQuits;
            EXPECT_EQ(NetManager_ClientWatchdog(m), r.anEnded[check]) << "check " << check;
        }
    }
    EXPECT_TRUE(Logged("Received >= 2 QUIT signals from server\n"));
    // The idle row warned 3 times before ending, and the timeout row logs its 90-second limit.
    const std::string monitor = ReadFile("MultiMonitor.log");
    EXPECT_NE(monitor.find("mp/NO_SERVER_DATA 3\n"), std::string::npos);
    EXPECT_NE(monitor.find("mp/NO_INCOMING_DATA 90\n"), std::string::npos);
    // Without its own record the client leaves at once.
    reconnect();
    // With the client's own record deleted, the check ends the session even though data has just
    // arrived, and logs the lost id 5.
    QTask_Delete(&me->tQTask);
    Network_ClearNetworkStats();
    m->nLastReceived = Timer_Read();
    EXPECT_EQ(NetManager_ClientWatchdog(m), 1);
    EXPECT_NE(ReadFile("MultiMonitor.log").find("mp/lost [5]\n"), std::string::npos);
    m->ptClient = nullptr;
}

}  // namespace
}  // namespace vaq2test

namespace vaq2test {
namespace {

// Differences are taken modulo 2^32: INT32_MIN + 5 minus INT32_MAX - 4 wraps to 10, and a "then"
// later than "now" gives a negative result.
TEST(NetManagerTime, DifferencesHoldAcrossTheTimerWrap) {
    const struct {
        int32_t nNow;
        int32_t nThen;
        int32_t nSince;
    } rows[] = {
        {100, 40, 60},
        {INT32_MIN + 5, INT32_MAX - 4, 10},  // the 32-bit millisecond count wrapped
        {-20, -30, 10},
        {40, 100, -60},
    };
    for (const auto& r : rows) EXPECT_EQ(NetManager_Since(r.nNow, r.nThen), r.nSince);
}

}  // namespace
}  // namespace vaq2test
