// Remote administration commands evaluated as the server evaluates a
// player's request: rights through "rcon", kicks, bans, monitoring, server
// announcements and bandwidth.
#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "foundation/callqueue.h"
#include "foundation/qtask.h"
#include "foundation/calltrace.h"
#include "foundation/timer.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmanagertraffic.h"
#include "multiplayer/netmanageradmin.h"
#include "multiplayer/network/network.h"
#include "multiplayer/networkcommand.h"
#include "multiplayer/networkconfig.h"
#include "script/script.h"

namespace {

// Traced call names, plus remote-eval lines written by ObserveRemoteEval in the same form so that
// Calls finds both; Eval clears it.
std::vector<std::string> g_calls;
// Net manager log lines with everything up to the first "] " removed by ObserveLog.
std::vector<std::string> g_log;
void ObserveCall(const char* call) { g_calls.emplace_back(call); }
// Evaluation requests kept as "NetworkCommand_RemoteEval <text> <receiver> 0".
int32_t ObserveRemoteEval(int32_t destination, const uint8_t* body, int32_t size) {
    NetworkCommandList list;
    if (NetworkCommand_DecodeList(body, size, &list) && list.nType == NETWORKCOMMAND_EVAL_REQUEST && list.nCount == 1)
        g_calls.push_back("NetworkCommand_RemoteEval " + std::string(list.atEntry[0].zText) + " " +
                          std::to_string(destination) + " 0");
    return 1;
}
// Players destroyed: "<network id> <reason>" of each DEPL message sent.
std::vector<std::string> g_destroyed;
// Keeps 16-byte DEPL messages as the network id at offset 8 and the reason at offset 12; kicking
// player 2 records "2 0".
void ObserveGameMessage(int32_t, int32_t, int32_t, const uint8_t* m, int32_t size) {
    if (size == 16 && Network_ReadU32LE(m) == uint32_t(NetManager_Code("DEPL")))
        g_destroyed.push_back(std::to_string(Network_ReadI32LE(m + 8)) + " " + std::to_string(Network_ReadI32LE(m + 12)));
}
// Server messages sent: "destination text".
std::vector<std::string> g_chats;
// Traffic hook that keeps 272-byte CHAT messages, reading the text from offset 8 as a C string,
// and always returns 0.
int32_t KeepChat(int32_t destination, int32_t, int32_t, const void* message, int32_t size) {
    const auto* m = static_cast<const uint8_t*>(message);
    if (size == 272 && Network_ReadU32LE(m) == uint32_t(NetManager_Code("CHAT")))
        g_chats.push_back(std::to_string(destination) + " " + reinterpret_cast<const char*>(m + 8));
    return 0;
}
// Lines without "] " are kept whole, so the tests can compare against the bare message either way.
void ObserveLog(const char* line) {
    const std::string s(line);
    const size_t close = s.find("] ");
    g_log.push_back(close == std::string::npos ? s : s.substr(close + 2));
}

class AdminTest : public testing::Test {
protected:
    // The log observer is set before NetManager_Open so its lines are caught; local network id 0
    // makes this process the server, and players 1 to 3 are named P1 to P3.
    void SetUp() override {
        g_calls.clear();
        g_log.clear();
        Timer_Open();
        Script_Open();
        QTask_Open();
        CallQueue_Open();
        Network_Open();
        NetManager_SetLogObserver(ObserveLog);
        NetManager_Open();
        Client_Open();
        NetworkConfig_DefaultOptions();
        CallTrace_SetReader(ObserveCall);
        NetworkCommand_SetSendFn(ObserveRemoteEval);
        NetManager_SetTrafficSendHook(KeepChat);
        NetManager_SetSendObserver(ObserveGameMessage);
        ptRoot_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        NetManager_New(ptRoot_);
        NetManager_SetLocalNetworkID(0);
        for (int32_t id = 1; id <= 3; ++id) AddPlayer(id, ("P" + std::to_string(id)).c_str());
    }
    // The requester is reset to -1 and every hook removed before the root task is deleted and the
    // subsystems are closed.
    void TearDown() override {
        NetworkCommand_SetRemoteEvalNetworkID(-1);
        CallTrace_SetReader(nullptr);
        NetworkCommand_SetSendFn(nullptr);
        NetManager_SetTrafficSendHook(nullptr);
        NetManager_SetSendObserver(nullptr);
        QTask_Delete(ptRoot_);
        Client_Close();
        NetManager_Close();
        NetManager_SetLogObserver(nullptr);
        Network_Close();
        QTask_Close();
        Script_Close();
    }
    // The client is created under the net manager task so that NetManager_GetClientFromNetworkID
    // finds it by the given id.
    NetworkClient* AddPlayer(int32_t id, const char* name) {
        NetworkClientParams p{};
        p.nNetworkID = id;
        p.zName = name;
        p.zSideName = "";
        return Client_New(NetManager_GetQTask(), &p);
    }
    // Evaluates the call as a request of the member (-1: locally); the answers
    // given, in order.
    std::vector<std::string> Eval(const std::string& call, int32_t requester) {
        // All capture lists and the response are cleared, so each call reports only its own
        // effects.
        g_calls.clear();
        g_destroyed.clear();
        g_chats.clear();
        NetworkCommand_SetEvalResponse("");
        // The requester is set only around the parse and then reset to -1, so checks made
        // afterwards run as local calls.
        NetworkCommand_SetRemoteEvalNetworkID(requester);
        Script_ParseLineInt32(call.c_str());
        NetworkCommand_SetRemoteEvalNetworkID(-1);
        // The answer the requester gets back; none when nothing was answered.
        std::vector<std::string> answers;
        // An empty response means no answer at all, which is how refusals made only on the console
        // show up.
        if (NetworkCommand_GetEvalResponse()[0]) answers.emplace_back(NetworkCommand_GetEvalResponse());
        return answers;
    }
    // An rfind starting at position 0 matches only at the start, so this is a prefix test.
    std::vector<std::string> Calls(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& c : g_calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    bool Logged(const std::string& line) const {
        for (const std::string& l : g_log)
            if (l == line) return true;
        return false;
    }
    QTask* ptRoot_ = nullptr;
};

using Answers = std::vector<std::string>;

TEST_F(AdminTest, RconGrantsRightsOnceWithTheWholePassword) {
    NetworkClient* p1 = NetManager_GetClientFromNetworkID(1);
    // A shorter prefix and a longer string of the same password both fail; only the exact text
    // grants rights, and only to the requester.
    EXPECT_EQ(Eval("rcon(\"TRELV\")", 1), Answers{"Wrong password"});
    EXPECT_EQ(Eval("rcon(\"TRELVUxx\")", 1), Answers{"Wrong password"});
    EXPECT_EQ(Eval("rcon()", 1), Answers{"No password supplied"});
    EXPECT_EQ(p1->isSuperUser, 0);
    EXPECT_EQ(Eval("rcon(\"TRELVU\")", 1), Answers{"rcon OK"});
    EXPECT_EQ(p1->isSuperUser, 1);
    EXPECT_EQ(Eval("rcon(\"TRELVU\")", 1), Answers{"Already rcon authenticated"});
    EXPECT_EQ(Eval("rcon(\"TRELVU\")", 9), Answers{"Player not found"});
    EXPECT_EQ(Eval("rcon(\"TRELVU\")", -1), Answers{"Not on server or not remote eval"});
    EXPECT_EQ(NetManager_GetClientFromNetworkID(2)->isSuperUser, 0);
    // An empty configured password grants nothing.
    ServerConfig_tServerConfig.zRConPass[0] = 0;
    EXPECT_EQ(Eval("rcon(\"\")", 2), Answers{"Wrong password"});
    EXPECT_EQ(NetManager_GetClientFromNetworkID(2)->isSuperUser, 0);
}

TEST_F(AdminTest, KickNeedsRightsAndATarget) {
    EXPECT_EQ(Eval("kick(2)", 1), Answers{"kick: Not allowed to kick. id=1\n"});
    EXPECT_TRUE(g_destroyed.empty());
    EXPECT_EQ(Eval("rcon(\"TRELVU\")", 1), Answers{"rcon OK"});
    // Rows run after player 1 has gained rights. Requester 0 is the server itself and may kick
    // without rcon; the unknown requester 12 gets no answer and causes no DEPL, only the log line
    // checked after the loop.
    const struct {
        const char* zCall;
        int32_t nRequester;
        Answers answers;
        std::vector<std::string> destroyed;
    } cases[] = {
        {"kick(0)", 1, {"kick: Cannot kick server player,id=0\n"}, {}},
        {"kick(17)", 1, {"kick: No such player, id=17\n"}, {}},
        {"kick()", 1, {"kick: Inv. params recv. host[1]\n"}, {}},
        {"NetManager_KickPlayer(2)", 1, {"[1][P1] KICKS [2][P2]\n"}, {"2 0"}},
        {"kick(3)", 0, {"[0][SERVER] KICKS [3][P3]\n"}, {"3 0"}},
        {"kick(3)", 12, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zCall);
        EXPECT_EQ(Eval(c.zCall, c.nRequester), c.answers);
        EXPECT_EQ(g_destroyed, c.destroyed);
    }
    EXPECT_TRUE(Logged("Kick message received from unknown host. Skipping\n"));
    // Locally it is refused on the console only.
    EXPECT_TRUE(Eval("kick(2)", -1).empty());
    EXPECT_TRUE(g_destroyed.empty());
}

TEST_F(AdminTest, BansAndUnbansNeedRights) {
    EXPECT_EQ(Eval("ban(2)", 1), Answers{"Ban: Not allowed to ban"});
    EXPECT_EQ(Eval("unban(0)", 1), Answers{"unban: Not allowed to unban player. ..."});
    EXPECT_EQ(Eval("ban(2)", -1), Answers{"Ban: Not on server or not using remo..."});
    EXPECT_EQ(Eval("ban(9)", 0), Answers{"Ban: No such player"});
    EXPECT_EQ(Eval("ban()", 0), Answers{"Ban:Invalid parameters"});
    EXPECT_EQ(Eval("unban(-1)", 0), Answers{"unban: Bad index given"});
    EXPECT_EQ(Eval("unban(0)", 0), Answers{"unban: No such address"});
    EXPECT_EQ(List_Length(Network_GetBannedList()), 0);
    // A player with an address: banned once, and unbanned by index.
    NetworkAddress address{};
    const uint8_t octets[4] = {127, 0, 0, 9};
    Network_MakeAddress(&address, octets, 4000);
    ASSERT_EQ(Network_AddIDItem(2, &address), 1);
    NetManager_GetClientFromNetworkID(1)->isSuperUser = 1;
    EXPECT_EQ(Eval("NetManager_BanPlayer(2)", 1), Answers{"Ban: [1][P1] bans [2][P2]"});
    EXPECT_EQ(Network_IsBanned(octets), 1);
    EXPECT_EQ(Eval("ban(2)", 0), Answers{"Ban: Already banned or non-existing"});
    EXPECT_EQ(Eval("unban(0)", 1), Answers{"unban: Address unbanned"});
    EXPECT_EQ(Network_IsBanned(octets), 0);
    // Requester 7 is not a player, so the request is refused like any request without rights.
    EXPECT_EQ(Eval("unban(3)", 7), Answers{"unban: Not allowed to unban player. ..."});
}

// Only a remote superuser client can toggle monitoring; the server gets a refusal, and each call
// flips the flag.
TEST_F(AdminTest, MonitoringTogglesForASuperUserClient) {
    NetworkClient* p2 = NetManager_GetClientFromNetworkID(2);
    EXPECT_EQ(Eval("monitor()", -1), Answers{"Must be called with rcon.\n"});
    EXPECT_EQ(Eval("monitor()", 2), Answers{"Not authorized.\n"});
    EXPECT_EQ(Eval("monitor()", 0), Answers{"Not effective when called from server\n"});
    p2->isSuperUser = 1;
    EXPECT_EQ(Eval("NetManager_Monitor()", 2), Answers{"Monitoring ON\n"});
    EXPECT_EQ(p2->isMonitor, 1);
    EXPECT_EQ(Eval("monitor()", 2), Answers{"Monitoring OFF\n"});
    EXPECT_EQ(p2->isMonitor, 0);
}

TEST_F(AdminTest, AnnounceWorksOnlyAtTheServersOwnConsole) {
    EXPECT_EQ(Eval("announce(\"hello\")", 1), Answers{"Available from server only"});
    EXPECT_EQ(Eval("announce(\"hello\")", 0), Answers{"Available from server only"});
    EXPECT_TRUE(g_chats.empty());
    EXPECT_EQ(Eval("announce()", -1), Answers{"announce <msg>"});
    EXPECT_TRUE(Eval("announce(\"\")", -1).empty());
    EXPECT_TRUE(g_chats.empty());
    // The text is cut to its first 39 characters and sent to players 1 to 3 only, not to the
    // server's own id 0.
    EXPECT_TRUE(Eval("announce(\"a text longer than thirty-nine characters in all\")", -1).empty());
    EXPECT_EQ(g_chats, (std::vector<std::string>{"1 a text longer than thirty-nine characte",
                                                 "2 a text longer than thirty-nine characte",
                                                 "3 a text longer than thirty-nine characte"}));
    // With local id 4 this process is not the server, so even a local announce is refused.
    NetManager_SetLocalNetworkID(4);
    EXPECT_EQ(Eval("announce(\"hello\")", -1), Answers{"Available from server only"});
}

TEST_F(AdminTest, BandwidthCommands) {
    // The server sets a client's bandwidth locally and asks the client to take it.
    EXPECT_EQ(Eval("rbandwidth(2, 300)", 0), Answers{"Locally on server only"});
    EXPECT_TRUE(Eval("rbandwidth(2, 300)", -1).empty());
    EXPECT_TRUE(Logged("NetManager_RemoteBandwidthCB called with good params [2]: b=300\n"));
    EXPECT_EQ(NetManager_GetClientFromNetworkID(2)->tStats.nBandwidth, 300);
    EXPECT_EQ(Calls("NetworkCommand_RemoteEval"),
              std::vector<std::string>{"NetworkCommand_RemoteEval NetManager_SetBandwidthFromRemote(300) 2 0"});
    EXPECT_TRUE(Eval("rbandwidth(2, 1001)", -1).empty());
    EXPECT_TRUE(Logged("NetManager_RemoteBandwidthCB called with bad params [2]: b=1001\n"));
    EXPECT_TRUE(Eval("rbandwidth(2)", -1).empty());
    EXPECT_TRUE(Logged("NetManager_RemoteBandwidthCB called with bad parameters\n"));
    EXPECT_EQ(NetManager_GetClientFromNetworkID(2)->tStats.nBandwidth, 300);
    EXPECT_EQ(Eval("NetManager_SetBandwidthFromRemote(100)", 0), Answers{"RBw: No effect on server"});
    // The server's own local bandwidth stays at 0.
    EXPECT_EQ(NetManager_GetLocalBandwidth(), 0);

    // On client 3: only the server may set its bandwidth.
    NetManager_SetLocalNetworkID(3);
    // As client 3, only a request from the server (requester 0) is obeyed; 5000 is rejected with a
    // log line, and 250 is applied.
    EXPECT_EQ(Eval("NetManager_SetBandwidthFromRemote(100)", 1), Answers{"RBw: Not remote or not auth."});
    EXPECT_EQ(Eval("NetManager_SetBandwidthFromRemote(100)", -1), Answers{"RBw: Not remote or not auth."});
    EXPECT_TRUE(Eval("NetManager_SetBandwidthFromRemote(5000)", 0).empty());
    EXPECT_TRUE(Logged("SetBandwidthFromRemoteCB: Server requesting net usage set to bad value: 5000\n"));
    EXPECT_TRUE(Eval("NetManager_SetBandwidthFromRemote(250)", 0).empty());
    EXPECT_TRUE(Logged("SetBandwidthFromRemoteCB: Server requesting bandwidth change to 250\n"));
    EXPECT_TRUE(Logged("NetManager_SetLocalBandwidth: Changing from [0] to [250]\n"));
    EXPECT_EQ(NetManager_GetLocalBandwidth(), 250);
}

TEST_F(AdminTest, RightsOfARequest) {
    // Columns: local id, requester, player 1's superuser flag, expected rights. {0,1,1,1} grants
    // rights to a superuser at the server; {2,1,1,0} has the same flags with local id 2 and grants
    // none; {2,0,0,1} grants a request from the server at a client.
    const struct {
        int32_t nLocal, nRequester, isSuperUser, nExpected;
    } cases[] = {
        {0, -1, 0, 0}, {0, 0, 0, 1}, {0, 1, 0, 0}, {0, 1, 1, 1}, {0, 9, 0, 0}, {2, 0, 0, 1}, {2, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nLocal << " " << c.nRequester << " " << c.isSuperUser);
        NetManager_SetLocalNetworkID(c.nLocal);
        NetManager_GetClientFromNetworkID(1)->isSuperUser = c.isSuperUser;
        NetworkCommand_SetRemoteEvalNetworkID(c.nRequester);
        EXPECT_EQ(NetworkCommand_isRemoteEvalSuper(), c.nExpected);
        // Whether a request is remote depends only on a requester being set.
        EXPECT_EQ(NetworkCommand_isRemoteEval(), c.nRequester != -1 ? 1 : 0);
    }
}

}  // namespace

namespace {

// The victims named by the KILL messages sent since the last look.
std::vector<int32_t>& KilledVictims() {
    // A static, so that the capture-free lambda below, passed as a function pointer, can reach it.
    static std::vector<int32_t> victims;
    return victims;
}

TEST_F(AdminTest, SuicideKillsTheRequesterOnly) {
    KilledVictims().clear();
    NetManager_SetSendObserver([](int32_t, int32_t, int32_t, const uint8_t* m, int32_t size) {
        // The victim id is assembled little-endian from bytes 12 to 15.
        if (size == NETMANAGER_KILL_SIZE && std::memcmp(m, "LLIK", 4) == 0)
            KilledVictims().push_back(int32_t(uint32_t(m[12]) | uint32_t(m[13]) << 8 | uint32_t(m[14]) << 16 |
                                              uint32_t(m[15]) << 24));
    });
    EXPECT_EQ(Eval("suicide()", 2), Answers{"Executed"});
    EXPECT_EQ(KilledVictims(), std::vector<int32_t>{2});
    KilledVictims().clear();
    // An unknown requester and a local call get no answer and send no KILL.
    EXPECT_TRUE(Eval("suicide()", 9).empty());
    EXPECT_TRUE(Eval("suicide()", -1).empty());
    EXPECT_TRUE(KilledVictims().empty());
    NetManager_SetSendObserver(nullptr);
}

TEST_F(AdminTest, ListsAreRefusedOutsideARemoteRequestAtTheServer) {
    for (const char* call : {"finger()", "showvotes()", "listmaps()", "NetManager_ShowVotes()"}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(Eval(call, -1), Answers{"Not on server or not remote eval"});
    }
    // listban refuses with its own shortened text instead of the shared one.
    EXPECT_EQ(Eval("listban()", -1), Answers{"NetManager_ListBanCB(): Not on serve..."});
    NetManager_SetLocalNetworkID(2);
    // On client 2, even a request from the server is refused, because this process is not the
    // server.
    EXPECT_EQ(Eval("finger()", 0), Answers{"Not on server or not remote eval"});
}

}  // namespace
