#include "multiplayer/netmanager.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "foundation/pc_appcontext.h"
#include "foundation/standin.h"
#include "foundation/timer.h"
#include "multiplayer/client.h"
#include "multiplayer/network/ase.h"
#include "multiplayer/network/gamespy.h"
#include "multiplayer/network/network.h"
#include "multiplayer/network/spybrowser.h"
#include "multiplayer/networkconfig.h"

namespace {

struct NetManagerState {
    NetManager_LogObserverFn pfLogObserver = nullptr;
    int32_t isGameStarted = 0;
    int32_t isConnected = 0;  // stand-in session state
    int32_t isSessionSelected = 0;
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTask* ptNetManager = nullptr;
    ServerSettings tSettings{};
    int32_t nLastReceive = 0;
    int32_t anLastInput[NETWORK_MAX_IDS] = {};
};

NetManagerState NetManager_t;

// STAND-IN: the session manager's create and delete handlers (transport, timers,
// children) replace these, which only keep the task known and make the server
// browser.
void* NetManager_CreateHandler(QTask* task, void*) {
    NetManager_t.ptNetManager = task;
    SpyBrowser_New(task);
    return nullptr;
}

void* NetManager_DeleteHandler(QTask* task) {
    if (NetManager_t.ptNetManager == task) NetManager_t.ptNetManager = nullptr;
    return nullptr;
}

}  // namespace

void NetManager_Open() {
    const NetManager_LogObserverFn observer = NetManager_t.pfLogObserver;
    NetManager_t = NetManagerState{};
    NetManager_t.pfLogObserver = observer;
    NetManager_t.eType = QTask_NewQTaskType("NetManager", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(NetManager_t.eType, QTASK_EVENT_CREATE, NetManager_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(NetManager_t.eType, QTASK_EVENT_DELETE, NetManager_DeleteHandler);
}

void NetManager_Close() {
    if (NetManager_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(NetManager_t.eType);
    const NetManager_LogObserverFn observer = NetManager_t.pfLogObserver;
    NetManager_t = NetManagerState{};
    NetManager_t.pfLogObserver = observer;
}

QTask* NetManager_New(QTask* parent) { return QTask_NewFn(parent, NetManager_t.eType, nullptr); }
QTask* NetManager_GetQTask() { return NetManager_t.ptNetManager; }
ServerSettings* NetManager_GetActiveSettngs() { return &NetManager_t.tSettings; }

NetworkClient* NetManager_GetNextClient(NetworkClient* client) {
    const QTaskType type = Client_GetQTaskType();
    if (type == QTASK_TYPE_UNDEFINED) return nullptr;
    if (client) return reinterpret_cast<NetworkClient*>(QTask_GetNextSiblingOfType(&client->tQTask, type));
    if (!NetManager_t.ptNetManager) return nullptr;
    return reinterpret_cast<NetworkClient*>(QTask_GetFirstChildOfType(NetManager_t.ptNetManager, type));
}

// STAND-IN: the session manager replaces these. Until then each call is
// reported to the stand-in observer and answers neutrally, except that the
// server and client set-ups mark the manager connected (the server's when its
// port can be opened at all, the client's when a session was selected) and
// aborting, leaving and quitting clear it, so the host road of a network game
// runs to its end.
void NetManager_AbortInit() {
    StandIn_Call("NetManager_AbortInit");
    NetManager_t.isConnected = 0;
}
void NetManager_ClearRunTimers() { StandIn_Call("NetManager_ClearRunTimers"); }
void NetManager_CopySelectedServerSettings() { StandIn_Call("NetManager_CopySelectedServerSettings"); }
void NetManager_FillScoreboard() { StandIn_Call("NetManager_FillScoreboard"); }
void NetManager_InitCommonSettings() { StandIn_Call("NetManager_InitCommonSettings"); }
void NetManager_InitData() { StandIn_Call("NetManager_InitData"); }
void NetManager_InitSessionData() { StandIn_Call("NetManager_InitSessionData"); }
void NetManager_UpdateServerSettings() { StandIn_Call("NetManager_UpdateServerSettings"); }
void NetManager_LeaveGame() {
    StandIn_Call("NetManager_LeaveGame");
    NetManager_t.isConnected = 0;
}
void NetManager_LocalRestartMap() { StandIn_Call("NetManager_LocalRestartMap"); }
void NetManager_Quit() {
    StandIn_Call("NetManager_Quit");
    NetManager_t.isConnected = 0;
}
void NetManager_ResetAllInput() { StandIn_Call("NetManager_ResetAllInput"); }
void NetManager_ResurrectHumans() { StandIn_Call("NetManager_ResurrectHumans"); }
void NetManager_RunNetworkInterrupt() {}
void NetManager_SetupLocalClientNetwork() {
    StandIn_Call("NetManager_SetupLocalClientNetwork");
    NetManager_t.isConnected = NetManager_t.isSessionSelected;
}
void NetManager_StartConsoleListener() { StandIn_Call("NetManager_StartConsoleListener"); }
void NetManager_StartServerClient() { StandIn_Call("NetManager_StartServerClient"); }
int32_t NetManager_BlockClientConnect(float seconds, int32_t pauseMs) {
    StandIn_Call("NetManager_BlockClientConnect %g %d", static_cast<double>(seconds), pauseMs);
    return 0;
}
void NetManager_ChangeLocalMap(int32_t missionID) { StandIn_Call("NetManager_ChangeLocalMap %d", missionID); }
int32_t NetManager_FindSession(const char* address, int32_t port, int32_t timeoutMs) {
    StandIn_Call("NetManager_FindSession %s %d %d", address ? address : "", port, timeoutMs);
    return 0;
}
int32_t NetManager_GetFirstActiveMap() { return -1; }
int32_t NetManager_GetLocalNetworkID() { return 0; }
int32_t NetManager_GetMissionID() { return 0; }
const char* NetManager_GetSelectedSessionVersion() { return ""; }
// Without a "Port" option: the server configuration's default port.
int32_t NetManager_GetServerPort() {
    return AppContext_GetPort() >= 1 ? AppContext_GetPort() : NETMANAGER_DEFAULT_SERVER_PORT;
}
int32_t NetManager_isConnected() { return NetManager_t.isConnected; }
int32_t NetManager_IsNetworkConnected() { return 0; }
int32_t NetManager_IsSelectedSessionCompatible() { return 0; }
int32_t NetManager_IsSelectedSessionNonFull() { return 0; }
int32_t NetManager_IsSelectedSessionNonProtected() { return 0; }
int32_t NetManager_isSessionSelected() { return NetManager_t.isSessionSelected; }
int32_t NetManager_IsServerSupported() { return 1; }
float NetManager_MaxServerOut() { return 0.0f; }

void NetManager_CreateGameSpy() {
    StandIn_Call("NetManager_CreateGameSpy");
    if (!NetManager_t.ptNetManager) return;
    const GameSpyParams params{Network_GetSocket(), NetManager_GetServerPort(), ServerConfig_tServerConfig.nPublic ? 1 : 0};
    GameSpy_New(NetManager_t.ptNetManager, &params);
}

void NetManager_CreateASE() {
    StandIn_Call("NetManager_CreateASE");
    if (!NetManager_t.ptNetManager) return;
    const ASEParams params{Network_GetSocket(), NetManager_GetServerPort()};
    ASE_New(NetManager_t.ptNetManager, &params);
}
void NetManager_PushBufferingState(int32_t state, const char* label) {
    StandIn_Call("NetManager_PushBufferingState %d %s", state, label ? label : "");
}
void NetManager_PopBufferingState(const char* label) {
    StandIn_Call("NetManager_PopBufferingState %s", label ? label : "");
}
// STAND-IN: the session manager's run cycle replaces this, which only steps the
// server browser's search.
void* NetManager_RunHandler(QTask* task) {
    if (task) SpyBrowser_ThinkList(QTask_GetFirstChildOfType(task, SpyBrowser_GetQTaskType()));
    return nullptr;
}
void NetManager_SetLoadingAndSendUpdate(int32_t loading) {
    StandIn_Call("NetManager_SetLoadingAndSendUpdate %d", loading);
}
void NetManager_SetMode(int32_t mode) { StandIn_Call("NetManager_SetMode %d", mode); }
void NetManager_SetupNetworkPartForServer(int32_t port) {
    StandIn_Call("NetManager_SetupNetworkPartForServer %d", port);
    NetManager_t.isConnected = port >= 1 && port <= 65535 ? 1 : 0;
}
void NetManager_UpdateLevelTimers(uint16_t* /*ticks*/, int32_t /*toTimers*/) {}
int32_t NetManager_WaitUntilState(int32_t state, int32_t steps, float seconds, float timeout) {
    StandIn_Call("NetManager_WaitUntilState %d %d %g %g", state, steps, static_cast<double>(seconds),
                 static_cast<double>(timeout));
    return 0;
}

void NetManager_LogMessage(const char* text) {
    char line[305];
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::snprintf(line, sizeof line, "[%02d:%02d:%02d] %s", utc.tm_hour, utc.tm_min, utc.tm_sec, text ? text : "");
    // STAND-IN: the multiplayer log file and the announcements to monitoring
    // clients of the session manager's logs replace this observer-only output.
    if (NetManager_t.pfLogObserver) NetManager_t.pfLogObserver(line);
}

void NetManager_SetLogObserver(NetManager_LogObserverFn fn) { NetManager_t.pfLogObserver = fn; }

int32_t NetManager_GetPacketLoss() { return ServerConfig_tServerConfig.nPacketLoss; }

void NetManager_RegisterInput(int32_t networkID) {
    int32_t now = Timer_Read();
    NetManager_t.nLastReceive = now;
    if (networkID >= 0 && networkID < NETWORK_MAX_IDS) NetManager_t.anLastInput[networkID] = now;
}

int32_t NetManager_GetLastInputTime(int32_t networkID) {
    return networkID >= 0 && networkID < NETWORK_MAX_IDS ? NetManager_t.anLastInput[networkID] : 0;
}

// STAND-IN: the game-message envelope, numbering and the transport's send replace this drop.
int32_t NetManager_SendGameMessage(int32_t /*destination*/, int32_t /*sender*/, int32_t /*unreliable*/,
                                   const void* /*message*/, int32_t /*size*/) {
    return 0;
}

// STAND-IN: the session clock with its synchronised base replaces the local timer.
int32_t NetManager_GetTimer() { return Timer_Read(); }

// STAND-IN: the bandwidth control's choke test replaces this answer.
int32_t NetManager_IsChoke() { return 0; }

// STAND-IN: the session clock's ping per member replaces this unknown (0) ping.
int32_t NetManager_GetPing(int32_t /*networkID*/) { return 0; }

int32_t NetManager_GetResendDelay(int32_t sends, int32_t destination) {
    if (sends <= 0) return 0;
    if (sends > 8) sends = 8;
    int32_t sinceInput = Timer_Read() - NetManager_GetLastInputTime(destination);
    if (destination >= 0 && destination < NETWORK_MAX_IDS && NetManager_t.anLastInput[destination] != 0 &&
        sinceInput < 1000) {
        int32_t base = 2 * NetManager_GetPing(destination);
        if (base <= 99) base = 100;
        if (base > 1000) base = 1000;
        double factor = NetManager_GetLocalNetworkID() == 0 ? 1.1 : 1.7;
        return int32_t(base * std::pow(factor, sends - 1));
    }
    return 1000 << (sends - 1);
}

// STAND-IN: the round state of map restarts replaces this bare flag.
void NetManager_SetStartGameStatus(int32_t status) {
    StandIn_Call("NetManager_SetStartGameStatus %d", status);
    NetManager_t.isGameStarted = status ? 1 : 0;
}
int32_t NetManager_IsShouldSendServerInfo() { return NetManager_t.isGameStarted; }

// STAND-IN: the session start's count of players plus loading hosts against the
// configured maximum replaces this count of loading hosts against the most players
// a server holds.
int32_t NetManager_IsServerFullIncludingLoading() { return Network_NumberOfLoadingHosts() >= 32 ? 1 : 0; }
