// The server browser and its server list, searching servers on loopback: the
// real query responder on the transport's game socket, and scripted servers on
// raw sockets that answer with chosen replies, late, in parts, or not at all.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "foundation/app.h"
#include "foundation/callqueue.h"
#include "foundation/pc_appcontext.h"
#include "foundation/qtask.h"
#include "foundation/calltrace.h"
#include "foundation/timer.h"
#include "game/config.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/query/gamespy.h"
#include "multiplayer/network/network.h"
#include "multiplayer/query/qr.h"
#include "multiplayer/query/serverlist.h"
#include "multiplayer/query/spybrowser.h"
#include "multiplayer/networkconfig.h"
#include "query_fixture.h"
#include "script/script.h"
#include "script/symbol.h"
#include "ui/menu/spybrowserview.h"
#include "ui/widgets/columnview.h"
#include "ui/widgets/columnviewcolumn.h"

namespace {

// A server on a raw loopback socket: answers every query with its datagrams,
// after a delay, or stays silent.
struct ScriptedServer {
    // A negative value means no socket was opened, and the destructor closes only a socket of zero
    // or more, so a server whose open failed can be destroyed without a close call.
    int nSocket = -1;
    uint16_t nPort = 0;
    // Each entry goes out as its own datagram, in this order, so a test can send a reply in
    // several parts or send the last part first.
    std::vector<std::string> replies;
    // Milliseconds on Timer_Read between the latest query and the replies. With the clock driven
    // by the test it counts search passes instead, so a delay of 150 means 150 passes of
    // RunSearch.
    int32_t nDelay = 0;
    // A silent server still counts and records each query, but never marks a reply as pending.
    bool isSilent = false;
    // Counts every datagram received, silent or not, so tests can tell how often the browser
    // asked.
    int32_t nQueries = 0;
    std::string lastQuery;
    // The sender of the latest query. Replies go only to this address, and a test may send to it
    // from another socket to reach the browser.
    sockaddr_in tAsker{};
    // Set by a query and cleared when the replies go out, so each query answered sends the whole
    // set once.
    bool isPending = false;
    // Each new query resets this time, so a query that arrives while an answer waits restarts the
    // delay.
    int32_t nAskedAt = 0;

    ~ScriptedServer() {
        if (nSocket >= 0) close(nSocket);
    }
    // Drains up to 64 datagrams a call into a 2048-byte buffer, then sends the replies once the
    // delay has passed since the last query. Queries that arrive before the answer is due get one
    // set of replies between them, sent to the last sender.
    void Poll() {
        char buffer[2048];
        for (int i = 0; i < 64; ++i) {
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const ssize_t n = recvfrom(nSocket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
            // A failed receive ends the drain; the loop then goes on to the reply check, so it
            // runs on passes that got nothing.
            if (n < 0) break;
            ++nQueries;
            lastQuery.assign(buffer, static_cast<size_t>(n));
            tAsker = from;
            if (!isSilent) {
                isPending = true;
                nAskedAt = Timer_Read();
            }
        }
        // Example: nDelay 150 and a query read when Timer_Read gives 1000; the replies go out on
        // the first Poll that reads 1150 or later. With a delay of 0 they go out in the same Poll
        // that read the query.
        if (isPending && Timer_Read() - nAskedAt >= nDelay) {
            isPending = false;
            for (const std::string& r : replies)
                sendto(nSocket, r.data(), r.size(), 0, reinterpret_cast<const sockaddr*>(&tAsker), sizeof tAsker);
        }
    }
};

// "\k\v..." of the pairs with the closing "\final\\queryid\1.1".
std::string Reply(const std::vector<std::pair<std::string, std::string>>& pairs) {
    // Example: Reply({{"a", "b"}}) gives \a\b\final\\queryid\1.1, one part that also closes the
    // reply.
    std::string r;
    for (const auto& p : pairs) r += "\\" + p.first + "\\" + p.second;
    return r + "\\final\\\\queryid\\1.1";
}

// A complete status reply for the LAN tests. hostport is entry 3, and the details test replaces
// details[3].second, so the order of these entries matters.
std::vector<std::pair<std::string, std::string>> Status(const std::string& name, const std::string& version,
                                                        int players, int maxPlayers) {
    return {{"gamename", "dorozidozo2d"},
            {"gamever", version},
            {"hostname", name},
            {"hostport", "0"},
            {"mapname", "Harbour"},
            {"numplayers", std::to_string(players)},
            {"maxplayers", std::to_string(maxPlayers)},
            {"teamdamage", "0"},
            {"dedicated", "0"},
            {"password", "0"}};
}

// A function-local static, so the captured lines outlive each test. SetUp clears them, and tests
// clear them again before the step they check.
std::vector<std::string>& LogLines() {
    static std::vector<std::string> lines;
    return lines;
}

// Keeps only the text after the first "] ", so "[x] Ann connecting" is stored as "Ann connecting".
// A line with no "] " is stored whole. HasLine then compares whole lines, including the newline.
void CaptureLogLine(const char* line) {
    const std::string s(line);
    const size_t close = s.find("] ");
    LogLines().push_back(close == std::string::npos ? s : s.substr(close + 2));
}

std::vector<std::string>& UiCalls() {
    static std::vector<std::string> calls;
    return calls;
}

// The menu texts' calls.
void ObserveUi(const char* call) {
    const std::string c(call);
    if (c.rfind("MenuText_", 0) == 0) UiCalls().push_back(c);
}

// What a script function puts on the screen.
std::vector<std::string> Shown(const char* line) {
    UiCalls().clear();
    CallTrace_SetReader(ObserveUi);
    Script_ParseLineInt32(line);
    CallTrace_SetReader(nullptr);
    return UiCalls();
}

// The clock of a test that drives it: the search loop moves it on by a
// millisecond a pass.
int32_t g_browserNow = 0;

// The match is exact, so the expected text must carry the trailing newline the log lines have.
bool HasLine(const std::string& line) {
    for (const std::string& l : LogLines())
        if (l == line) return true;
    return false;
}

class BrowserTest : public ::testing::Test {
protected:
    // The base modules open before the network ones, and the log observer is installed before
    // Network_Open and NetManager_Open. The player name, IP, port and dedicated state are set to
    // known values so the join tests can see whether a call changed them. The old dedicated state
    // is kept for TearDown.
    void SetUp() override {
        Timer_Open();
        Script_Open();
        QTask_Open();
        CallQueue_Open();
        LogLines().clear();
        NetManager_SetLogObserver(CaptureLogLine);
        Network_Open();
        NetManager_Open();
        SpyBrowserView_Link();  // the join menus' view, which the menu manager links in the game
        Client_Open();
        GameSpy_Open();
        SpyBrowser_Open();
        // One second per query, well under RunSearch's five-second limit. Tests that need more or
        // less time set their own value, and TearDown restores SL_DEFAULT_TIMEOUT.
        ServerListSetTimeout(1000);
        *NetManager_GetActiveSettngs() = ServerSettings{};
        NetworkConfig_DefaultOptions();
        ServerConfig_tServerConfig.nPublic = 0;
        ClientConfig_tClientConfig = ClientConfig{};
        std::snprintf(ClientConfig_tClientConfig.zPlayerName, sizeof ClientConfig_tClientConfig.zPlayerName, "Ann");
        nOldDedicated_ = AppContext_GetServerDedicatedState();
        AppContext_SetServerDedicatedState(0);
        AppContext_SetIP("10.0.0.9");
        AppContext_SetPort(4321);
        // The root task has no parent and holds the whole tree. The network manager is created
        // under it, and the browser is found as the manager's child of the browser task type, as
        // the assertion below checks.
        ptRoot_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        ptNetManager_ = NetManager_New(ptRoot_);
        ptBrowser_ = SpyBrowser_Get();
        ASSERT_NE(ptBrowser_, nullptr);
        ASSERT_EQ(QTask_GetFirstChildOfType(ptNetManager_, SpyBrowser_GetQTaskType()), &ptBrowser_->tQTask);
    }
    // The real clock is restored first. The query task is deleted and the server stopped while the
    // net manager that task hangs under still exists, and only then is the root deleted. The
    // scripted sockets close with servers_.clear(). After that the modules close, and the global
    // settings changed by tests are put back.
    void TearDown() override {
        Timer_SetReadFn(nullptr);
        StopRealServer();
        if (ptRoot_) QTask_Delete(ptRoot_);
        servers_.clear();
        Network_Close();
        SpyBrowser_Close();
        GameSpy_Close();
        Client_Close();
        NetManager_Close();
        NetManager_SetLogObserver(nullptr);
        AppContext_SetServerDedicatedState(nOldDedicated_);
        ServerListSetTimeout(SL_DEFAULT_TIMEOUT);
        ServerListSetMaster("");
        // The search-status text looked up a localised text that is not there.
        Config_FreeMissingResources();
        QTask_Close();
        Script_Close();
    }

    // Scripted servers on consecutive loopback ports, after the real server's
    // port when there is one; the LAN search covers exactly these ports.
    void Layout(int scripted, bool withReal) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            servers_.clear();
            StopRealServer();
            uint16_t base = 0;
            if (withReal) {
                // Every attempt starts from nothing: earlier sockets and the real server are
                // dropped first, so a failed start simply tries again.
                if (!StartRealServer()) continue;
                base = static_cast<uint16_t>(nRealPort_ + 1);
            }
            bool isOk = true;
            for (int i = 0; i < scripted && isOk; ++i) {
                auto s = std::make_unique<ScriptedServer>();
                // Port 0 is used only for the first scripted server when there is no real one.
                // Every other server asks for base + i.
                s->nSocket = querytest::OpenLoopback(withReal || i > 0 ? static_cast<uint16_t>(base + i) : 0);
                if (s->nSocket < 0) {
                    isOk = false;
                    break;
                }
                s->nPort = querytest::PortOf(s->nSocket);
                // Only now is the base known, from the first socket, so the servers after it are
                // opened relative to that port.
                if (i == 0 && !withReal) base = s->nPort;
                servers_.push_back(std::move(s));
            }
            // A base above 65000 is retried as well, so base + scripted stays inside the port
            // range even for the twelve servers of the in-flight test.
            if (!isOk || base > 65000) continue;
            const int first = withReal ? nRealPort_ : base;
            const int last = base + scripted - 1;
            // With a real server and no scripted ones, last is base - 1, which is the real port,
            // so the range is that single port. The ternary gives the same value.
            SpyBrowser_SetLANTarget("127.0.0.1", first, withReal && scripted == 0 ? nRealPort_ : last);
            return;
        }
        FAIL() << "no free run of loopback ports";
    }

    // Starts the real game server on loopback with the active settings. The GameSpy query task is
    // then put under the net manager on that server's socket and port, so the browser's queries
    // reach the real responder. Returns false when StartLoopbackServer gives null, so Layout can
    // try again.
    bool StartRealServer() {
        ptServer_ = StartLoopbackServer(NetManager_GetActiveSettngs());
        if (!ptServer_) return false;
        nRealPort_ = querytest::PortOf(Network_GetSocket());
        const GameSpyParams p{Network_GetSocket(), nRealPort_, 0};
        ptGameSpy_ = GameSpy_New(ptNetManager_, &p);
        return true;
    }
    // Each pointer is checked and then reset, so this can be called when no server runs, as Layout
    // and TearDown do. The global UDP socket is closed every time.
    void StopRealServer() {
        if (ptGameSpy_) QTask_Delete(ptGameSpy_);
        ptGameSpy_ = nullptr;
        if (ptServer_) Network_StopServer(ptServer_);
        ptServer_ = nullptr;
        Network_CloseGlobalUDPSocket();
    }

    // From now on the browser, its list and the scripted servers read a clock
    // that each pass of the search moves on by a millisecond: what a server's
    // delay and the pings measure is the passes, not how long a busy machine
    // took over them.
    void DriveClock() {
        // Starts from the current real time so that the clock does not jump back. The lambda has
        // no capture and reads the global, which RunSearch moves on by one each pass once
        // isClockDriven_ is set.
        g_browserNow = Timer_Read();
        Timer_SetReadFn([] { return g_browserNow; });
        isClockDriven_ = true;
    }

    // Runs the servers and the network manager's cycle until the search ends
    // (at most 5 s on the real clock).
    bool RunSearch() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (int i = 0; i < 20000 && std::chrono::steady_clock::now() < end; ++i) {
            if (isClockDriven_) ++g_browserNow;
            if (ptServer_) {
                Network_ClearLimiter();
                Network_RunServer(ptServer_);
                QTask_TriggerQTaskEventNoContext(ptGameSpy_, QTASK_EVENT_RUN);
            }
            for (auto& s : servers_) s->Poll();
            NetManager_RunHandler(ptNetManager_);
            // The browser is IDLE again only when the search has finished, so this is the end of
            // the search.
            if (ptBrowser_->eState == SPYBROWSER_IDLE) return true;
            // The 500 µs pause gives loopback datagrams time to arrive; the pings on the driven
            // clock still count passes.
            usleep(500);
        }
        return false;
    }
    // Starts the search through the script function, as the join menu does, then runs it to the
    // end.
    bool SearchLAN() {
        Script_ParseLineInt32("SpyBrowser_SearchLanSessions(0, 0)");
        return RunSearch();
    }

    GServerList List() const { return ptBrowser_->ptList; }
    int32_t Count() const { return ServerListCount(List()); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        // A server without a hostname shows as "?".
        for (int32_t i = 0; i < Count(); ++i) names.push_back(ServerGetStringValue(ServerListGetServer(List(), i), "hostname", "?"));
        return names;
    }
    // Finds a server by its query port. Returns -1 when no server has that port, which the tests
    // assert against.
    int32_t IndexOfPort(int port) const {
        for (int32_t i = 0; i < Count(); ++i)
            if (ServerGetQueryPort(ServerListGetServer(List(), i)) == port) return i;
        return -1;
    }
    // Reads the browser's details text for its current selection into a buffer of
    // SPYBROWSER_TEXT_SIZE.
    std::string Details() const {
        char text[SPYBROWSER_TEXT_SIZE];
        SpyBrowser_ServerDetails(ptBrowser_, text, sizeof text);
        return text;
    }

    // The dedicated state from before the test, put back in TearDown.
    int32_t nOldDedicated_ = 0;
    // Owns the task tree. The net manager, the browser and the query task are its descendants, and
    // the first test shows that deleting it also removes the browser.
    QTask* ptRoot_ = nullptr;
    QTask* ptNetManager_ = nullptr;
    SpyBrowserQTask* ptBrowser_ = nullptr;
    NetworkContext* ptServer_ = nullptr;
    QTask* ptGameSpy_ = nullptr;
    // Stays 0 until StartRealServer succeeds, then holds the port that both the game and the query
    // responder use.
    uint16_t nRealPort_ = 0;
    std::vector<std::unique_ptr<ScriptedServer>> servers_;
    // Set only by DriveClock. Each test gets a fresh fixture, so it starts false every time.
    bool isClockDriven_ = false;
};

// Registering and removing the browser's script symbols: the 20 functions and the eight sort
// constants, numbered 0 to 7, exist while the module is open and are gone after SpyBrowser_Close.
// ptRoot_ is cleared so that TearDown does not delete the root twice. The module is reopened at
// the end so that TearDown's close finds it open.
TEST_F(BrowserTest, ScriptFunctionsAndSortConstantsComeAndGoWithTheModule) {
    const char* functions[] = {
        "SpyBrowser_MasterList",    "SpyBrowser_SearchLanSessions", "SpyBrowser_SetSocket",
        "SpyBrowser_SetManualSocket", "SpyBrowser_IsManualSocketValidCB", "SpyBrowser_FillColumnView",
        "SpyBrowser_Sort",          "SpyBrowser_GetSelected",       "SpyBrowser_SetSelected",
        "SpyBrowser_IsItemEnabled", "SpyBrowser_SetMaxPing",        "SpyBrowser_GetMaxPing",
        "SpyBrowser_PlayersOnline", "SpyBrowser_ServersOnline",     "SpyBrowser_SearchStatus",
        "SpyBrowser_IsSearchError", "SpyBrowser_ServerDetails",     "SpyBrowser_FFText",
        "SpyBrowser_PWText",        "SpyBrowser_DEText"};
    for (const char* f : functions) EXPECT_NE(Symbol_Find(f, nullptr), nullptr) << f;
    const struct {
        const char* zName;
        int32_t nValue;
    } constants[] = {{"SPYBROWSER_SORT_PING", 0},     {"SPYBROWSER_SORT_NUMPLAYERS", 1}, {"SPYBROWSER_SORT_FF", 2},
                     {"SPYBROWSER_SORT_HOSTNAME", 3}, {"SPYBROWSER_SORT_MAPNAME", 4},    {"SPYBROWSER_SORT_VERSION", 5},
                     {"SPYBROWSER_SORT_PASSWORD", 6}, {"SPYBROWSER_SORT_DEDICATED", 7}};
    for (const auto& c : constants) EXPECT_EQ(Script_ParseLineInt32(c.zName), c.nValue) << c.zName;
    // A fresh browser: nothing selected, maximum ping 1000.
    EXPECT_EQ(Script_ParseLineInt32("SpyBrowser_GetSelected()"), -1);
    EXPECT_EQ(ptBrowser_->nMaxPing, 1000);
    QTask_Delete(ptRoot_);
    ptRoot_ = nullptr;
    // Deleting the tree also removes the browser, so SpyBrowser_Get has nothing to give.
    EXPECT_EQ(SpyBrowser_Get(), nullptr);
    SpyBrowser_Close();
    for (const char* f : functions) EXPECT_EQ(Symbol_Find(f, nullptr), nullptr) << f;
    for (const auto& c : constants) EXPECT_EQ(Symbol_Find(c.zName, nullptr), nullptr) << c.zName;
    SpyBrowser_Open();
}

TEST_F(BrowserTest, LanSearchListsTheRealServerAndAScriptedOneOfAnotherVersionThatCannotBeJoined) {
    Layout(1, true);
    ServerSettings* settings = NetManager_GetActiveSettngs();
    std::snprintf(settings->zName, sizeof settings->zName, "Real one");
    settings->nPlayers = 3;
    settings->nMaxPlayers = 16;
    // The other server answers in two parts, the last one first.
    servers_[0]->replies = {"\\maxplayers\\8\\numplayers\\2\\final\\\\queryid\\1.2",
                            "\\hostname\\Old one\\gamever\\1.1\\hostport\\0\\queryid\\1.1"};
    ASSERT_TRUE(SearchLAN());
    EXPECT_TRUE(HasLine("GameSpy LAN search initated: 0, No error\n"));
    // The LAN search asks each port with the status query.
    EXPECT_EQ(servers_[0]->lastQuery, "\\status\\");
    ASSERT_EQ(Count(), 2);
    const int32_t real = IndexOfPort(nRealPort_);
    const int32_t old = IndexOfPort(servers_[0]->nPort);
    ASSERT_GE(real, 0);
    ASSERT_GE(old, 0);
    GServer r = ServerListGetServer(List(), real);
    EXPECT_STREQ(ServerGetAddress(r), "127.0.0.1");
    EXPECT_STREQ(ServerGetStringValue(r, "hostname", ""), "Real one");
    EXPECT_STREQ(ServerGetStringValue(r, "gamever", ""), "1.2");
    // These numbers come from the active settings that the real responder reports.
    EXPECT_EQ(ServerGetIntValue(r, "numplayers", -1), 3);
    EXPECT_EQ(ServerGetIntValue(r, "maxplayers", -1), 16);
    // Keys of every part of the reply: info, rules and players.
    EXPECT_EQ(ServerGetIntValue(r, "hostport", -1), nRealPort_);
    EXPECT_TRUE(ServerGetStringValue(r, "specmode", nullptr));
    EXPECT_STREQ(ServerGetStringValue(r, "team_t0", ""), "VAQ");
    // A ping below SL_SILENT_PING means the real server got a measured ping, not the silent mark.
    EXPECT_LT(ServerGetPing(r), SL_SILENT_PING);
    GServer o = ServerListGetServer(List(), old);
    EXPECT_STREQ(ServerGetStringValue(o, "hostname", ""), "Old one");
    EXPECT_EQ(ServerGetIntValue(o, "maxplayers", -1), 8);
    const std::string enabled = "SpyBrowser_IsItemEnabled(" + std::to_string(real) + ")";
    const std::string disabled = "SpyBrowser_IsItemEnabled(" + std::to_string(old) + ")";
    // Only the real server, whose gamever is 1.2, can be joined. The old one reports 1.1, and
    // indexes past the end or below zero give 0.
    EXPECT_EQ(Script_ParseLineInt32(enabled.c_str()), 1);
    EXPECT_EQ(Script_ParseLineInt32(disabled.c_str()), 0);
    EXPECT_EQ(Script_ParseLineInt32("SpyBrowser_IsItemEnabled(2)"), 0);
    EXPECT_EQ(Script_ParseLineInt32("SpyBrowser_IsItemEnabled(-1)"), 0);
    // The counts of the column view.
    Script_ParseLineInt32("SpyBrowser_FillColumnView()");
    char text[SPYBROWSER_TEXT_SIZE];
    SpyBrowser_ServersOnlineText(ptBrowser_, text, sizeof text);
    // "2 / 2" for the two servers listed.
    EXPECT_STREQ(text, "2 / 2");
    SpyBrowser_PlayersOnlineText(ptBrowser_, text, sizeof text);
    // The players add up across servers: 3 on the real one plus 2 on the old one gives 5.
    EXPECT_STREQ(text, "5");
    EXPECT_EQ(Script_ParseLineInt32("SpyBrowser_IsSearchError()"), 0);
    SpyBrowser_SearchStatusText(ptBrowser_, text, sizeof text);
    EXPECT_STREQ(text, "");
}

// Sorting by each of three keys. The scripted servers answer after 0, 150 and 300 passes, so the
// pings order Alpha, bravo, charlie. The timeout of 2000 passes leaves room for the slowest
// answer.
TEST_F(BrowserTest, SortConstantsOrderTheListByTheirKeys) {
    Layout(3, false);
    // Answer delays set the measured pings apart, 150 ms each on a clock the
    // search drives: on the real one a busy machine's pause was as long.
    DriveClock();
    const struct {
        const char* zName;
        int nPlayers;
        int nDelay;
    } setup[] = {{"bravo", 9, 150}, {"Alpha", 3, 0}, {"charlie", 5, 300}};
    for (int i = 0; i < 3; ++i) {
        servers_[i]->replies = {Reply(Status(setup[i].zName, "1.2", setup[i].nPlayers, 16))};
        servers_[i]->nDelay = setup[i].nDelay;
    }
    ServerListSetTimeout(2000);
    ASSERT_TRUE(SearchLAN());
    ASSERT_EQ(Count(), 3);
    const struct {
        const char* zSort;
        std::vector<std::string> order;
    } cases[] = {
        {"SPYBROWSER_SORT_PING", {"Alpha", "bravo", "charlie"}},
        {"SPYBROWSER_SORT_NUMPLAYERS", {"bravo", "charlie", "Alpha"}},
        {"SPYBROWSER_SORT_HOSTNAME", {"Alpha", "bravo", "charlie"}},
    };
    for (const auto& c : cases) {
        // Selection 1 is set before every sort, and each sort is expected to clear it back to -1.
        Script_ParseLineInt32("SpyBrowser_SetSelected(1)");
        const std::string call = std::string("SpyBrowser_Sort(") + c.zSort + ")";
        Script_ParseLineInt32(call.c_str());
        EXPECT_EQ(Names(), c.order) << c.zSort;
        EXPECT_EQ(Script_ParseLineInt32("SpyBrowser_GetSelected()"), -1) << c.zSort;
    }
    // The last sort was by hostname, and here that order is also the ping order, so the pings must
    // not go down along the list.
    for (int32_t i = 1; i < Count(); ++i)
        EXPECT_LE(ServerGetPing(ServerListGetServer(List(), i - 1)), ServerGetPing(ServerListGetServer(List(), i)));
}

// The details text of the selected server. Far reports a hostport of 27000, unlike its query port,
// so the IP part shows the game port in brackets. Near reports its own query port, so its IP part
// shows the plain port. Keys a server never sent show as "?".
TEST_F(BrowserTest, DetailsShowTheGamePortInBracketsWhenItDiffersFromTheQueryPort) {
    Layout(2, false);
    auto details = Status("Far", "1.2", 1, 8);
    details.emplace_back("timeleft", "5:00");
    details.emplace_back("mapstat", "map 1/3");
    details.emplace_back("autobalance", "1");
    details.emplace_back("sniper", "0");
    details.emplace_back("specmode", "2");
    details[3].second = "27000";
    servers_[0]->replies = {Reply(details)};
    auto same = Status("Near", "1.2", 1, 8);
    same[3].second = std::to_string(servers_[1]->nPort);
    servers_[1]->replies = {Reply(same)};
    ASSERT_TRUE(SearchLAN());
    ASSERT_EQ(Count(), 2);
    // With nothing selected the details are empty.
    EXPECT_EQ(Details(), "");
    Script_ParseLineInt32(("SpyBrowser_SetSelected(" + std::to_string(IndexOfPort(servers_[0]->nPort)) + ")").c_str());
    EXPECT_EQ(Shown("SpyBrowser_ServerDetails()"),
              std::vector<std::string>(
                  {"MenuText_SetText -1 roundtime_5:00  map 1/3  balance_1  snipers_0  spectate_2  IP_127.0.0.1:[27000]"}));
    // The join target is the game port.
    Script_ParseLineInt32("SpyBrowser_SetSocket(0)");
    EXPECT_STREQ(AppContext_GetIP(), "127.0.0.1");
    EXPECT_EQ(AppContext_GetPort(), 27000);
    EXPECT_STREQ(AppContext_GetPlayer(), "Ann");
    EXPECT_TRUE(HasLine("Ann connecting to 127.0.0.1:27000...\n"));
    const std::string near = std::to_string(servers_[1]->nPort);
    Script_ParseLineInt32(("SpyBrowser_SetSelected(" + std::to_string(IndexOfPort(servers_[1]->nPort)) + ")").c_str());
    // Near sent no timeleft, mapstat, autobalance, sniper or specmode, so each shows "?". The
    // mapstat field has no label, so it shows as a bare "?".
    EXPECT_EQ(Details(), "roundtime_?  ?  balance_?  snipers_?  spectate_?  IP_127.0.0.1:" + near);
    // A selection outside the list changes nothing.
    Script_ParseLineInt32("SpyBrowser_SetSelected(7)");
    // After a selection past the end of the list the details are empty. Joining then leaves the
    // target at 27000, set earlier, and writes no log line.
    EXPECT_EQ(Details(), "");
    LogLines().clear();
    Script_ParseLineInt32("SpyBrowser_SetSocket(0)");
    EXPECT_EQ(AppContext_GetPort(), 27000);
    EXPECT_TRUE(LogLines().empty());
}

// Manual addresses: only a dotted quad with a port is accepted, and the cases show which forms are
// turned down. A rejected address leaves the IP, the port and even the old player name as they
// were. Every call writes the connecting line, with whatever values are then in effect.
TEST_F(BrowserTest, ManualAddressSetsTheJoinTargetOnlyWhenWholeAndAlwaysLogs) {
    const struct {
        const char* zText;
        int32_t isValid;
    } cases[] = {
        {"127.0.0.1:26001", 1}, {"1.2.3.4:0", 0},       {"1.2.3.4", 0},     {"1.2.3:26001", 0},
        {"300.1.1.1:26001", 0}, {"1.2.3.4:70000", 0},   {"1.2.3.4:5x", 0},  {"", 0},
        {"10.0.0.1:-5", 0},     {"a.b.c.d:26001", 0},
    };
    for (const auto& c : cases) {
        AppContext_SetIP("10.0.0.9");
        AppContext_SetPort(4321);
        AppContext_SetPlayer("Old");
        LogLines().clear();
        // Quotes are added so the text reaches the script function as one string argument, even
        // when it is empty.
        const std::string arg = std::string("\"") + c.zText + "\"";
        EXPECT_EQ(Script_ParseLineInt32(("SpyBrowser_IsManualSocketValidCB(" + arg + ")").c_str()), c.isValid) << c.zText;
        Script_ParseLineInt32(("SpyBrowser_SetManualSocket(" + arg + ")").c_str());
        if (c.isValid) {
            EXPECT_STREQ(AppContext_GetIP(), "127.0.0.1");
            EXPECT_EQ(AppContext_GetPort(), 26001);
            EXPECT_STREQ(AppContext_GetPlayer(), "Ann");
            EXPECT_TRUE(HasLine("Ann manually connecting to 127.0.0.1:26001...\n"));
        } else {
            EXPECT_STREQ(AppContext_GetIP(), "10.0.0.9") << c.zText;
            EXPECT_EQ(AppContext_GetPort(), 4321) << c.zText;
            EXPECT_TRUE(HasLine("Old manually connecting to 10.0.0.9:4321...\n")) << c.zText;
        }
    }
}

// An Internet search that cannot get a master list. With no master address the search fails with
// code 2, and with an address the list cannot be fetched from it gives code 3. In both cases the
// browser stays in SPYBROWSER_INTERNET with the error flag set and shows /CONNECTION_PROBLEM.
// RunSearch then reaches IDLE without sending a single query.
TEST_F(BrowserTest, InternetSearchWithoutAMasterListFailsAndShowsTheConnectionProblem) {
    const struct {
        const char* zMaster;
        const char* zLine;
    } cases[] = {
        {"", "GameSpy Internet search initated: 2, No master server address\n"},
        {"127.0.0.1:28900", "GameSpy Internet search initated: 3, Unable to fetch the master server list\n"},
    };
    for (const auto& c : cases) {
        std::snprintf(ServerConfig_tServerConfig.zGsMaster, sizeof ServerConfig_tServerConfig.zGsMaster, "%s",
                      c.zMaster);
        LogLines().clear();
        Script_ParseLineInt32("SpyBrowser_MasterList(0)");
        EXPECT_EQ(ptBrowser_->eState, SPYBROWSER_INTERNET);
        EXPECT_TRUE(HasLine(c.zLine)) << c.zMaster;
        EXPECT_EQ(Script_ParseLineInt32("SpyBrowser_IsSearchError()"), 1);
        EXPECT_EQ(Shown("SpyBrowser_SearchStatus()"), std::vector<std::string>({"MenuText_SetText -1 /CONNECTION_PROBLEM"}));
        // The states run out with nothing found and nothing sent.
        ASSERT_TRUE(RunSearch());
        EXPECT_EQ(Count(), 0);
        EXPECT_EQ(ServerListGetCounters(List()).nSent, 0);
    }
    // A LAN search that starts clears the error.
    Layout(1, false);
    servers_[0]->replies = {Reply(Status("Here", "1.2", 0, 8))};
    ASSERT_TRUE(SearchLAN());
    EXPECT_EQ(Script_ParseLineInt32("SpyBrowser_IsSearchError()"), 0);
    EXPECT_EQ(Shown("SpyBrowser_SearchStatus()"), std::vector<std::string>({"MenuText_SetText -1 "}));
}

// A server that never reports maxplayers is left out when the search ends. A server that answered
// the first search but stays silent for the second is removed after that search. The order of the
// servers that remain is kept.
TEST_F(BrowserTest, SilentAndHalfAnsweringServersAreGoneWhenTheSearchEnds) {
    Layout(3, false);
    servers_[0]->replies = {Reply(Status("Stays", "1.2", 1, 8))};
    servers_[1]->replies = {Reply(Status("Leaves", "1.2", 1, 8))};
    // Never reports its player limit.
    servers_[2]->replies = {Reply({{"hostname", "Half"}, {"gamever", "1.2"}})};
    ASSERT_TRUE(SearchLAN());
    EXPECT_EQ(Names(), std::vector<std::string>({"Stays", "Leaves"}));
    servers_[1]->isSilent = true;
    ASSERT_TRUE(SearchLAN());
    // The silent server was still asked once in each of the two searches.
    EXPECT_EQ(servers_[1]->nQueries, 2);
    EXPECT_EQ(Names(), std::vector<std::string>({"Stays"}));
}

// Fills the list the way a master list would, with basic queries to two servers, and sets the
// state to SPYBROWSER_INTERNET directly. This skips the master fetch and runs the later Internet
// states on their own.
TEST_F(BrowserTest, InternetStatesRequerySilentServersThenDropThemAndRefreshTheRest) {
    Layout(2, false);
    servers_[0]->replies = {Reply(Status("Answers", "1.2", 2, 8))};
    servers_[1]->isSilent = true;
    // The servers a master list would have given, each asked for its basics.
    for (auto& srv : servers_) ASSERT_EQ(ServerListAuxUpdate(List(), "127.0.0.1", srv->nPort, 1, qt_basic), GE_NOERROR);
    ptBrowser_->eState = SPYBROWSER_INTERNET;
    ASSERT_TRUE(RunSearch());
    EXPECT_EQ(Names(), std::vector<std::string>({"Answers"}));
    // The answering one: its basics, then the final status query.
    EXPECT_EQ(servers_[0]->nQueries, 2);
    EXPECT_EQ(servers_[0]->lastQuery, "\\status\\");
    // The silent one: its basics, then the info query, then it is gone.
    EXPECT_EQ(servers_[1]->nQueries, 2);
    EXPECT_EQ(servers_[1]->lastQuery, "\\info\\");
}

// The answer of the one server in range is held back 100 ms. Within that time a second loopback
// socket, outside the searched range, sends a complete reply to the browser's address taken from
// tAsker. Only the server that was asked is listed, and the dropped counter rises.
TEST_F(BrowserTest, RepliesFromHostsThatWereNotAskedAreDropped) {
    Layout(1, false);
    servers_[0]->replies = {Reply(Status("Asked", "1.2", 0, 8))};
    servers_[0]->nDelay = 100;
    Script_ParseLineInt32("SpyBrowser_SearchLanSessions(0, 0)");
    // Once the query arrived, a socket outside the range answers the browser.
    const int32_t end = Timer_Read() + 2000;
    // Runs on the real clock only until the scripted server has seen its query, at most 2 s, so
    // the stranger's datagram arrives while the real answer is still pending.
    for (int i = 0; i < 4000 && servers_[0]->nQueries == 0 && Timer_Read() < end; ++i) {
        servers_[0]->Poll();
        NetManager_RunHandler(ptNetManager_);
        usleep(500);
    }
    ASSERT_EQ(servers_[0]->nQueries, 1);
    const int stranger = querytest::OpenLoopback();
    ASSERT_GE(stranger, 0);
    const std::string fake = Reply(Status("Stranger", "1.2", 0, 8));
    sendto(stranger, fake.data(), fake.size(), 0, reinterpret_cast<const sockaddr*>(&servers_[0]->tAsker),
           sizeof servers_[0]->tAsker);
    close(stranger);
    ASSERT_TRUE(RunSearch());
    EXPECT_EQ(Names(), std::vector<std::string>({"Asked"}));
    EXPECT_GE(ServerListGetCounters(List()).nDropped, 1);
}

// Twelve silent servers. The long timeout keeps any query from expiring, so the number asked stops
// at ten. After 100 more passes servers 10 and 11 still have no query. Once the timeout is cut to
// 100, the first queries expire and the last two get asked. Each server is asked exactly once, and
// none is listed.
TEST_F(BrowserTest, AtMostTenQueriesAreInFlight) {
    Layout(12, false);
    for (auto& s : servers_) s->isSilent = true;
    // No query times out while the first ones are counted, however slow the
    // machine: only ten are sent, and the rest wait.
    ServerListSetTimeout(600000);
    Script_ParseLineInt32("SpyBrowser_SearchLanSessions(0, 0)");
    const auto asked = [this] {
        int n = 0;
        for (auto& s : servers_) n += s->nQueries;
        return n;
    };
    // Here the handler runs before the servers poll, the reverse of RunSearch, which does not
    // matter for servers that never answer.
    const auto step = [this] {
        NetManager_RunHandler(ptNetManager_);
        for (auto& s : servers_) s->Poll();
        usleep(500);
    };
    const int32_t end = Timer_Read() + 10000;
    for (int i = 0; i < 20000 && asked() < 10 && Timer_Read() < end; ++i) step();
    // Another 100 passes after ten queries were counted show that no eleventh one goes out.
    for (int i = 0; i < 100; ++i) step();
    EXPECT_EQ(asked(), 10);
    EXPECT_EQ(servers_[10]->nQueries, 0);
    EXPECT_EQ(servers_[11]->nQueries, 0);
    // Once they time out the last two are asked.
    ServerListSetTimeout(100);
    ASSERT_TRUE(RunSearch());
    for (auto& s : servers_) EXPECT_EQ(s->nQueries, 1);
    EXPECT_EQ(Count(), 0);
}

// The real responder with a 50-character name, the dedicated state set and a password. Outside an
// active column view the fill shows nothing, but the counts and the fixed labels still reach the
// menu text. SpyBrowser_FormatRow is called directly to check the cells of the one row.
TEST_F(BrowserTest, ColumnViewRowShowsDedicatedPasswordAndCutTexts) {
    Layout(0, true);
    ServerSettings* settings = NetManager_GetActiveSettngs();
    std::snprintf(settings->zName, sizeof settings->zName, "%s", std::string(50, 'h').c_str());
    settings->nPlayers = 2;
    settings->nMaxPlayers = 12;
    AppContext_SetServerDedicatedState(1);
    std::snprintf(ServerConfig_tServerConfig.zSvPassword, sizeof ServerConfig_tServerConfig.zSvPassword, "secret");
    ASSERT_TRUE(SearchLAN());
    ASSERT_EQ(Count(), 1);
    // Outside a column view's scripts the fill puts nothing on the screen.
    EXPECT_EQ(Shown("SpyBrowser_FillColumnView()"), std::vector<std::string>{});
    EXPECT_EQ(Shown("SpyBrowser_ServersOnline()"), std::vector<std::string>({"MenuText_SetText -1 1 / 1"}));
    EXPECT_EQ(Shown("SpyBrowser_PlayersOnline()"), std::vector<std::string>({"MenuText_SetText -1 2"}));
    const struct {
        const char* zCall;
        const char* zText;
    } fixed[] = {{"SpyBrowser_DEText()", "D"}, {"SpyBrowser_PWText()", "P"}, {"SpyBrowser_FFText()", "FF"}};
    for (const auto& f : fixed)
        EXPECT_EQ(Shown(f.zCall), std::vector<std::string>({std::string("MenuText_SetText -1 ") + f.zText}));
    SpyBrowserRow row;
    SpyBrowser_FormatRow(ServerListGetServer(List(), 0), &row);
    EXPECT_STREQ(row.aacText[0], "D");
    EXPECT_STREQ(row.aacText[1], "P");
    // The 50-character name is cut to 34 characters.
    EXPECT_EQ(std::string(row.aacText[2]), std::string(34, 'h'));
    EXPECT_STREQ(row.aacText[3], "1.2");
    // No map name was set in the settings, so the responder's mapname comes back as this text.
    EXPECT_STREQ(row.aacText[4], "?No map name");
    EXPECT_STREQ(row.aacText[5], "0");
    EXPECT_STREQ(row.aacText[6], "2/12");
    // The last cell is the measured ping written in decimal.
    EXPECT_EQ(std::to_string(ServerGetPing(ServerListGetServer(List(), 0))), row.aacText[7]);
}

// The browser filling the join menu's column view: the whole start-up chain
// (the menus link the view), the real query responder on loopback, and a
// view of eight columns made active as its scripts make it.
class BrowserViewTest : public vaq2test::ChainFixture {
protected:
    // ChainFixture sets up the start-up chain. The server version is set to the application's
    // version, so the row's version cell can be compared with App_GetVersionNumberString. The LAN
    // target is the single real port. The view gets SPYBROWSER_COLUMNS column children, which is
    // the same number of cells a row has.
    void SetUp() override {
        ChainFixture::SetUp();
        nOldDedicated_ = AppContext_GetServerDedicatedState();
        ptRoot_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        ptNetManager_ = NetManager_New(ptRoot_);
        ptBrowser_ = SpyBrowser_Get();
        ASSERT_NE(ptBrowser_, nullptr);
        ServerConfig_tServerConfig.nPublic = 0;
        *NetManager_GetActiveSettngs() = ServerSettings{};
        ServerSettings* s = NetManager_GetActiveSettngs();
        std::snprintf(s->zName, sizeof s->zName, "%s", std::string(50, 'h').c_str());
        std::snprintf(s->zVersion, sizeof s->zVersion, "%s", App_GetVersionNumberString());
        s->nPlayers = 2;
        s->nMaxPlayers = 12;
        ptServer_ = StartLoopbackServer(s);
        ASSERT_NE(ptServer_, nullptr);
        nPort_ = querytest::PortOf(Network_GetSocket());
        const GameSpyParams p{Network_GetSocket(), nPort_, 0};
        ptGameSpy_ = GameSpy_New(ptNetManager_, &p);
        SpyBrowser_SetLANTarget("127.0.0.1", nPort_, nPort_);
        ptView_ = QTask_NewFn(ptRoot_, ColumnView_GetQTaskType(), nullptr);
        for (int32_t i = 0; i < SPYBROWSER_COLUMNS; ++i)
            QTask_NewFn(ptView_, ColumnViewColumn_GetQTaskType(), nullptr);
    }
    // Deleting the root removes the view, the net manager and the query task before the server
    // they use is stopped.
    void TearDown() override {
        if (ptRoot_) QTask_Delete(ptRoot_);
        if (ptServer_) Network_StopServer(ptServer_);
        Network_CloseGlobalUDPSocket();
        AppContext_SetServerDedicatedState(nOldDedicated_);
        ChainFixture::TearDown();
    }
    // Runs the same pass as BrowserTest::RunSearch, without scripted servers or a driven clock, on
    // the real clock for at most 5 s.
    bool SearchLAN() {
        Script_ParseLineInt32("SpyBrowser_SearchLanSessions(0, 0)");
        const int32_t end = Timer_Read() + 5000;
        for (int i = 0; i < 20000 && Timer_Read() < end; ++i) {
            Network_ClearLimiter();
            Network_RunServer(ptServer_);
            QTask_TriggerQTaskEventNoContext(ptGameSpy_, QTASK_EVENT_RUN);
            NetManager_RunHandler(ptNetManager_);
            if (ptBrowser_->eState == SPYBROWSER_IDLE) return true;
            usleep(500);
        }
        return false;
    }
    // The fill as the view's script runs it.
    void Fill() {
        QTask* outer = ColumnView_SetActiveColumnView(ptView_);
        Script_ParseLineInt32("SpyBrowser_FillColumnView()");
        ColumnView_SetActiveColumnView(outer);
    }
    ColumnView* View() const { return reinterpret_cast<ColumnView*>(ptView_); }
    // The cells of the row at a display position, in column order.
    std::vector<std::string> Row(int32_t position) const {
        std::vector<std::string> cells;
        const int32_t id = ColumnView_GetRowID(View(), position);
        for (QTask* c = QTask_GetFirstChild(ptView_); c; c = QTask_GetNextSibling(c))
            cells.emplace_back(ColumnViewColumn_GetCellText(reinterpret_cast<ColumnViewColumn*>(c), id));
        return cells;
    }

    int32_t nOldDedicated_ = 0;
    QTask* ptRoot_ = nullptr;
    QTask* ptNetManager_ = nullptr;
    SpyBrowserQTask* ptBrowser_ = nullptr;
    NetworkContext* ptServer_ = nullptr;
    QTask* ptGameSpy_ = nullptr;
    QTask* ptView_ = nullptr;
    uint16_t nPort_ = 0;
};

// A row for the one server, with "D" for dedicated, "P" for the password and the name cut to 34
// characters. The ping is read from the list before the fill and compared as text.
TEST_F(BrowserViewTest, TheColumnViewShowsARowPerServerWithDedicatedPasswordAndCutTexts) {
    AppContext_SetServerDedicatedState(1);
    std::snprintf(ServerConfig_tServerConfig.zSvPassword, sizeof ServerConfig_tServerConfig.zSvPassword, "secret");
    ASSERT_TRUE(SearchLAN());
    ASSERT_EQ(ServerListCount(ptBrowser_->ptList), 1);
    const std::string ping = std::to_string(ServerGetPing(ServerListGetServer(ptBrowser_->ptList, 0)));
    Fill();
    ASSERT_EQ(ColumnView_GetRowCount(View()), 1);
    EXPECT_EQ(Row(0), (std::vector<std::string>{"D", "P", std::string(34, 'h'), App_GetVersionNumberString(),
                                                "?No map name", "0", "2/12", ping}));
    EXPECT_EQ(View()->nSelected, -1) << "the browser has no selection, so the view has none";
    // A second fill replaces the rows and every column's cells.
    Fill();
    EXPECT_EQ(ColumnView_GetRowCount(View()), 1);
    for (QTask* c = QTask_GetFirstChild(ptView_); c; c = QTask_GetNextSibling(c))
        EXPECT_EQ(ColumnViewColumn_GetCellCount(reinterpret_cast<ColumnViewColumn*>(c)), 1);
    EXPECT_EQ(Row(0)[2], std::string(34, 'h'));
}

// The list's own rules, without a network: rows of servers that have reported
// little or too much, the parser's cuts, and the list's bound.
class ServerListTest : public ::testing::Test {
protected:
    // A list of at most SL_MAX_SERVERS servers, with no network and no callbacks, for testing the
    // list's parsing and bounds on their own.
    void SetUp() override {
        Timer_Open();
        list_ = ServerListNew("dorozidozo2d", "dorozidozo2d", "key", 10, nullptr, nullptr);
    }
    void TearDown() override { ServerListFree(list_); }
    // Adds a server and returns the list's last entry, which relies on new servers being appended
    // at the end.
    GServer Add(int port) {
        EXPECT_EQ(ServerListAuxUpdate(list_, "127.0.0.1", port, 1, qt_status), GE_NOERROR);
        return ServerListGetServer(list_, ServerListCount(list_) - 1);
    }
    // Returns the parser's result, and through part, when given, the part number it read from
    // queryid.
    int32_t Parse(GServer s, const std::string& d, int32_t* part = nullptr) {
        int32_t p = 0;
        const int32_t r = ServerParseReply(s, d.data(), static_cast<int32_t>(d.size()), &p);
        if (part) *part = p;
        return r;
    }
    GServerList list_ = nullptr;
};

TEST_F(ServerListTest, RowsOfServersThatReportedLittleOrTooMuch) {
    GServer s = Add(26001);
    SpyBrowserRow row;
    SpyBrowser_FormatRow(s, &row);
    const char* empty[] = {"", "", "-", "-", "-", "-", "-", "-"};
    for (int c = 0; c < SPYBROWSER_COLUMNS; ++c) EXPECT_STREQ(row.aacText[c], empty[c]) << c;
    Parse(s, Reply({{"hostname", std::string(80, 'x')},
                    {"gamever", "1.2.3.4.5.6"},
                    {"mapname", "A very long map name here"},
                    {"numplayers", "1234567"},
                    {"maxplayers", "99999"},
                    {"dedicated", "1"},
                    {"password", "0"},
                    {"teamdamage", "1"}}));
    SpyBrowser_FormatRow(s, &row);
    EXPECT_STREQ(row.aacText[0], "D");
    EXPECT_STREQ(row.aacText[1], "");
    EXPECT_EQ(std::string(row.aacText[2]), std::string(34, 'x'));
    EXPECT_STREQ(row.aacText[3], "1.2.3.4");
    EXPECT_STREQ(row.aacText[4], "A very long map nam");
    EXPECT_STREQ(row.aacText[5], "1");
    EXPECT_STREQ(row.aacText[6], "1234567/9");
    EXPECT_STREQ(row.aacText[7], "-");
}

TEST_F(ServerListTest, ReplyParserKeepsWithinItsDatagramAndCutsKeysAndValues) {
    GServer s = Add(26001);
    const struct {
        std::string zData;
        int32_t nResult;
        int32_t nPart;
    } cases[] = {
        {"\\hostname\\One\\queryid\\3.1", 1, 1},
        {"\\mapname\\Two\\final\\\\queryid\\3.2", 3, 2},
        {"\\final\\", 3, 0},
        {"hostname\\Bad", 0, 0},
        {"", 0, 0},
        {"\\", 1, 0},
        {"\\gamever\\", 1, 0},
        {"\\\\v\\x\\y", 1, 0},
        {std::string("\\numplayers\\7\0\\maxplayers\\9", 27), 1, 0},
        {"\\queryid\\1.99999999999", 1, 1000},
    };
    for (const auto& c : cases) {
        int32_t part = -1;
        EXPECT_EQ(Parse(s, c.zData, &part), c.nResult) << c.zData;
        EXPECT_EQ(part, c.nPart) << c.zData;
    }
    EXPECT_STREQ(ServerGetStringValue(s, "hostname", ""), "One");
    EXPECT_STREQ(ServerGetStringValue(s, "mapname", ""), "Two");
    // An empty value is stored as an empty string, not as missing, so the default "?" is not
    // returned.
    EXPECT_STREQ(ServerGetStringValue(s, "gamever", "?"), "");
    EXPECT_STREQ(ServerGetStringValue(s, "x", "?"), "y");
    EXPECT_EQ(ServerGetIntValue(s, "numplayers", -1), 7);
    EXPECT_EQ(ServerGetIntValue(s, "maxplayers", -1), 9);
    // queryid and final mark the parts and are not stored as keys.
    EXPECT_STREQ(ServerGetStringValue(s, "queryid", "none"), "none");
    EXPECT_STREQ(ServerGetStringValue(s, "final", "none"), "none");
    // A later value replaces the earlier; long keys and values are cut.
    Parse(s, "\\hostname\\Three\\" + std::string(40, 'k') + "\\" + std::string(100, 'v'));
    EXPECT_STREQ(ServerGetStringValue(s, "hostname", ""), "Three");
    EXPECT_EQ(std::string(ServerGetStringValue(s, std::string(SL_MAX_KEY - 1, 'k').c_str(), "")),
              std::string(SL_MAX_VALUE - 1, 'v'));
    // A server keeps at most SL_MAX_KEYS keys.
    std::string many;
    // SL_MAX_KEYS + 20 new keys. The server already has keys, so the last one is beyond the bound
    // and is dropped, while hostname keeps its value.
    for (int i = 0; i < SL_MAX_KEYS + 20; ++i) many += "\\k" + std::to_string(i) + "\\" + std::to_string(i);
    Parse(s, many);
    EXPECT_STREQ(ServerGetStringValue(s, "hostname", ""), "Three");
    EXPECT_STREQ(ServerGetStringValue(s, ("k" + std::to_string(SL_MAX_KEYS + 19)).c_str(), "gone"), "gone");
    // The measured ping stands for "ping".
    Parse(s, "\\ping\\5");
    EXPECT_EQ(ServerGetIntValue(s, "ping", 0), SL_SILENT_PING);
}

// A full list answers GE_BUSY without growing. A zero port, an address that cannot be resolved, an
// unknown query type or a null IP gives GE_DATAERROR. Removing the first server moves the rest
// down, so port 20001 is at index 0, and the freed place can be filled again. Indexes past the end
// or below zero give null, and clearing the list leaves it empty and in sl_idle.
TEST_F(ServerListTest, ListHoldsAtMost256ServersAndForgetsRemovedOnes) {
    for (int i = 0; i < SL_MAX_SERVERS; ++i) Add(20000 + i);
    EXPECT_EQ(ServerListCount(list_), SL_MAX_SERVERS);
    EXPECT_EQ(ServerListAuxUpdate(list_, "127.0.0.1", 30000, 1, qt_status), GE_BUSY);
    EXPECT_EQ(ServerListCount(list_), SL_MAX_SERVERS);
    const struct {
        const char* zIp;
        int32_t nPort;
        int32_t nType;
    } bad[] = {{"127.0.0.1", 0, qt_status}, {"no.such", 26001, qt_status}, {"127.0.0.1", 26001, 9}, {nullptr, 1, 1}};
    for (const auto& b : bad) EXPECT_EQ(ServerListAuxUpdate(list_, b.zIp, b.nPort, 1, b.nType), GE_DATAERROR);
    ServerListRemoveServer(list_, "127.0.0.1", 20000);
    EXPECT_EQ(ServerListCount(list_), SL_MAX_SERVERS - 1);
    EXPECT_EQ(ServerGetQueryPort(ServerListGetServer(list_, 0)), 20001);
    EXPECT_EQ(ServerListAuxUpdate(list_, "127.0.0.1", 30000, 1, qt_status), GE_NOERROR);
    EXPECT_EQ(ServerListGetServer(list_, SL_MAX_SERVERS), nullptr);
    EXPECT_EQ(ServerListGetServer(list_, -1), nullptr);
    ServerListClear(list_);
    EXPECT_EQ(ServerListCount(list_), 0);
    EXPECT_EQ(ServerListState(list_), sl_idle);
}

using BrowserDeathTest = BrowserTest;

// Inside the program, a sort method outside 0 to 7 ends the process with code 1 and "Bad sort
// method", checked in a child process by EXPECT_EXIT. From a script the same value only stops the
// script: the selection stays 3, whereas a sort that ran would have cleared it, as the sort test
// shows.
TEST_F(BrowserDeathTest, ABadSortMethodIsFatalInsideTheProgramAndAScriptErrorFromAScript) {
    EXPECT_EXIT(SpyBrowser_Sort(ptBrowser_, 8), testing::ExitedWithCode(1), "Bad sort method");
    EXPECT_EXIT(SpyBrowser_Sort(ptBrowser_, -1), testing::ExitedWithCode(1), "Bad sort method");
    // A script's bad value only stops the script.
    Script_ParseLineInt32("SpyBrowser_SetSelected(3)");
    Script_ParseLineInt32("SpyBrowser_Sort(8)");
    EXPECT_EQ(Script_ParseLineInt32("SpyBrowser_GetSelected()"), 3);
}

// "-5" and "abc" are turned down and keep the previous 250. Zero is accepted, and "75ms" is read
// as its leading number, 75.
TEST_F(BrowserTest, MaximumPingTakesOnlyANumberOfAtLeastZero) {
    const struct {
        const char* zText;
        int32_t nExpected;
    } cases[] = {{"250", 250}, {"-5", 250}, {"abc", 250}, {"0", 0}, {"75ms", 75}};
    for (const auto& c : cases) {
        Script_ParseLineInt32((std::string("SpyBrowser_SetMaxPing(\"") + c.zText + "\")").c_str());
        EXPECT_EQ(ptBrowser_->nMaxPing, c.nExpected) << c.zText;
    }
}

}  // namespace
