/*
 * Runs the multiplayer network manager task and the services around it. Open registers the task
 * type with its create, run, delete and message handlers, links the transport's session table and
 * opens the logs; Close undoes this. Each run first carries out a pending map command, then does
 * the always-run network work: server or client traffic, the receive queue and the send queues.
 * Unless a level is loading, the periodic work follows at most about every 15 ms: statistics, idle
 * kicks, the client watchdog and children's runs. Every log line gets a UTC time stamp, is
 * sanitised and written with CR LF to a rotating Multiplayer.log, then goes to the observer and,
 * on a server, to monitoring players under a rate cap. Lookups of clients by id go through a cache
 * that is rebuilt whenever the task tree changes.
 */
#include "multiplayer/netmanager.h"

#include "level/configtext.h"
#include "level/flowclock.h"
#include "level/gamestate.h"
#include "multiplayer/netshop.h"
#include "multiplayer/radiocom.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "foundation/app.h"
#include "foundation/debugconsole.h"
#include "foundation/linelimit.h"
#include "foundation/file.h"
#include "foundation/networkinfo.h"
#include "foundation/objectvector.h"
#include "foundation/pc_appcontext.h"
#include "foundation/qreference.h"
#include "foundation/random.h"
#include "foundation/timer.h"
#include "multiplayer/client.h"
#include "multiplayer/mapcontrol.h"
#include "multiplayer/netmanager_internal.h"
#include "multiplayer/netmanageradmin.h"
#include "multiplayer/netmanagertraffic.h"
#include "multiplayer/netmanagermode.h"
#include "multiplayer/query/ase.h"
#include "multiplayer/query/consoled.h"
#include "multiplayer/query/gamespy.h"
#include "multiplayer/network/network.h"
#include "multiplayer/query/spybrowser.h"
#include "multiplayer/networkconfig.h"
#include "multiplayer/networkgameitem.h"
#include "multiplayer/server.h"
#include "presentation/uilink.h"
#include "multiplayer/serverstream.h"
#include "multiplayer/teammanager.h"

namespace {

// File-wide state. Open and Close reset it to defaults, but the log observer set through
// NetManager_SetLogObserver is carried across.
struct NetManagerState {
    NetManager_LogObserverFn pfLogObserver = nullptr;
    NetManager_LogObserverFn pfAnnounceObserver = nullptr;
    File* ptLog = nullptr;
    File* ptMonitorLog = nullptr;
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTask* ptNetManager = nullptr;
    // The settings returned by NetManager_GetActiveSettngs; the server name is read from here.
    ServerSettings tSettings{};
    int32_t nLastReceive = 0;
    // The last receive time per network id, written by NetManager_RegisterInput; 0 means nothing
    // has been heard from that id.
    int32_t anLastInput[NETWORK_MAX_IDS] = {};
    // Starts at -1 so that tick 0 can still send a report.
    int32_t nLastStatsTick = -1;
    // The line budgets of NetManager_LogLimitedF and NetManager_LogOncePerMinuteF, kept per
    // format.
    LineLimit tLines{};
    int32_t nLogBytes = 0;  // written to the current Multiplayer.log
};

NetManagerState NetManager_t;

// The clients by network id, gathered again whenever the task tree changed:
// the sending side asks for a client by id many times a tick.
constexpr int32_t kIndexedIDs = 64;
// Valid only while the tree generation, the manager task and the client task type all match the
// values saved at build time.
struct ClientIndex {
    bool isBuilt = false;
    uint32_t nGeneration = 0;
    const QTask* ptManager = nullptr;
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    // Indexed by network id 0..63; an empty entry means no client has that id.
    NetworkClient* apByID[kIndexedIDs] = {};
};
ClientIndex NetManager_tClientIndex;

// A linear walk in sibling order that returns the first match. Used for ids outside the index and
// when an indexed entry has gone stale.
NetworkClient* FindClientByWalk(int32_t id) {
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        if (c->nNetworkID == id) return c;
    return nullptr;
}

// Treats the task as the manager's own data, so the task must be of the NetManager type.
NetManagerQTask* AsManager(QTask* task) { return reinterpret_cast<NetManagerQTask*>(task); }

void* NetManager_CreateHandler(QTask* task, void*) {
    NetManagerQTask* m = AsManager(task);
    m->nLocalNetworkID = -1;
    // Must be set before the Create calls below, which do nothing while it is null, and before
    // NetManager_ClearRunTimers, which looks the manager up through it.
    NetManager_t.ptNetManager = task;
    m->isNetworkInterrupt = 0;
    char when[64];
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(when, sizeof when, "%a %b %e %H:%M:%S %Y", &utc);
    NetManager_LogMessageF("VAQ2 v.%s GMT %s\n", App_GetVersionNumberString(), when);
    Network_StartSockLib();
    m->ptReceiveQueue = QObjectVector_New(NETMANAGER_SLOT_SIZE + 8, 8, 4, 16, 1);
    m->pfLocalPing = nullptr;
    m->nLocalNetworkID = -1;
    m->nSpectateTarget = -1;
    m->nBufferingTop = -1;
    m->nLastReceived = Timer_Read();
    m->nRoundStart = -1;
    NetManager_CreateMapControl();
    Network_ClearNetworkStats();
    // Every interval of the periodic run counts from creation, so the first 10 s, 30 s and 25 s
    // jobs wait a full period.
    m->nLastDisplay = m->nLast10s = m->nLast30s = m->nLastStatistics = m->nLastClientCheck = Timer_Read();
    m->nModeCountdown = 0;
    m->nNoServerDataWarnings = 0;
    m->ptServer = m->ptClient = nullptr;
    // A server that starts with a mission plays it first.
    if ((AppContext_GetServerState() || AppContext_GetServerDedicatedState()) && GameState_GetGameMission() > 0)
        NetManager_SetFirstActiveMap(GameState_GetGameMission());
    NetManager_CreateRadio();
    NetManager_CreateShop();
    NetManager_CreateTeamManager();
    NetManager_ClearSession(m);
    m->isMapRestarting = 0;
    m->nAnnounceCount = 0;
    m->fOutRate = 0.0f;
    m->nSpeedIndex = 0;
    for (int32_t& d : m->anSpeedDiff) d = 0;
    m->isQuitRequested = 0;
    m->nClockBase = m->nClockLocal = 0;
    m->nLastPing = Timer_Read();
    // Marks the run-time ring as empty, so NetManager_GetAverageRunDelta answers -1 until the ring
    // has filled.
    NetManager_ClearRunTimers();
    m->ptGameItem = NetworkGameItem_New(task);
    SpyBrowser_New(task);
    return nullptr;
}

void* NetManager_DeleteHandler(QTask* task) {
    NetManagerQTask* m = AsManager(task);
    // A session still running when the manager goes (the process ends) stops here.
    NetManager_StopNetwork(m);
    Network_CloseSockLib();
    if (m->ptReceiveQueue) QObjectVector_Delete(m->ptReceiveQueue);
    m->ptReceiveQueue = nullptr;
    // Clears the global only when it still points at this task, so deleting some other task never
    // drops the current manager.
    if (NetManager_t.ptNetManager == task) NetManager_t.ptNetManager = nullptr;
    return nullptr;
}

// Replaces control characters inside the line by blanks; a final line feed stays.
void Sanitise(char* text) {
    size_t n = std::strlen(text);
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 || c == 0x7F) && !(c == '\n' && i + 1 == n)) text[i] = ' ';
    }
}

constexpr char kLogPath[] = "SESSION:Multiplayer.log";

// The log of an earlier run (or the part of this run's that filled the log)
// moves to "<path>.1", older ones one number up, the oldest kept dropped: the
// history an operator needs after a restart stays, in bounded room.
void KeepPreviousLogs(const char* path) {
    char from[FILE_MAX_PATH];
    char to[FILE_MAX_PATH];
    for (int32_t k = NETMANAGER_LOG_COPIES; k >= 1; --k) {
        if (k == 1)
            std::snprintf(from, sizeof from, "%s", path);
        else
            std::snprintf(from, sizeof from, "%s.%d", path, k - 1);
        std::snprintf(to, sizeof to, "%s.%d", path, k);
        // A number with no file is skipped. The target is removed first so that the rename never
        // meets an existing file.
        if (!File_Exists(from)) continue;
        File_Remove(to);
        File_Rename(from, to);
    }
}

// The logs live in the session directory; without one (the module opened on
// its own) there are none.
File* OpenLog(const char* path, bool isKeepingPrevious) {
    char real[FILE_MAX_PATH];
    File_SubstituteAlias(real, path, 0, 0);
    if (real[0] == 0 || std::strncmp(real, "SESSION:", 8) == 0) return nullptr;
    if (isKeepingPrevious) KeepPreviousLogs(path);
    return File_New(path, "w");
}

// Passes the text through "%s" so that percent signs in the counter lines are not read as format
// codes.
void PrintToConsole(const char* text) { DebugConsole_printf("%s", text); }

// Guards against recursion: NetManager_LogMessage calls NetManager_ServerAnnounce, whose sending
// may log again.
bool Announce_isBusy = false;  // sending an announcement may log, which must not announce again


}  // namespace

void NetManager_Open() {
    NetManager_LinkTransport();
    NetManager_LinkQuery();
    // The log observer survives the state reset, so an observer set before Open still receives
    // every line.
    const NetManager_LogObserverFn observer = NetManager_t.pfLogObserver;
    NetManager_t = NetManagerState{};
    NetManager_t.pfLogObserver = observer;
    const NetManager_LogObserverFn announce = NetManager_t.pfAnnounceObserver;
    NetManager_t.pfAnnounceObserver = announce;
    // The type must exist before the handlers and the message, session and mode modules link to
    // it.
    NetManager_t.eType = QTask_NewQTaskType("NetManager", sizeof(NetManagerQTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(NetManager_t.eType, QTASK_EVENT_CREATE, NetManager_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(NetManager_t.eType, QTASK_EVENT_RUN, NetManager_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(NetManager_t.eType, QTASK_EVENT_DELETE, NetManager_DeleteHandler);
    NetManager_OpenMessages(NetManager_t.eType);
    NetManager_OpenTraffic();
    QTask_LinkQTaskEventHandlerFn(NetManager_t.eType, NetManager_GetGameMessageStatasQTaskEvent(), NetManager_StatsHandler);
    QTask_LinkQTaskEventHandlerFn(NetManager_t.eType, NetManager_GetGameMessageTeamScoreQTaskEvent(),
                                  NetManager_TeamScoreHandler);
    QTask_LinkQTaskEventHandlerFn(NetManager_t.eType, NetManager_GetGameMessageListQTaskEvent(),
                                  NetManager_ListCommandHandler);
    NetManager_OpenSession(NetManager_t.eType);
    NetManager_OpenModes();
    // Lines logged before this point have no file and reach only the observer and the
    // announcement.
    NetManager_t.ptLog = OpenLog(kLogPath, true);
    NetManager_t.ptMonitorLog = OpenLog("SESSION:MultiMonitor.log", false);
    NetManager_OpenMapLists();
    NetManager_OpenAdmin();
    NetManager_OpenVotes();
    NetManager_LinkGame();
}

void NetManager_Close() {
    // Unlinks the game before anything else is torn down.
    NetManager_UnlinkGame();
    NetManager_CloseVotes();
    NetManager_CloseAdmin();
    NetManager_CloseTraffic();
    NetManager_CloseMapLists();
    NetManager_CloseModes();
    NetManager_CloseMessages();
    // Deletes the type only if Open registered it, so Close without Open leaves the task types
    // alone.
    if (NetManager_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(NetManager_t.eType);
    if (NetManager_t.ptLog) File_Delete(NetManager_t.ptLog);
    if (NetManager_t.ptMonitorLog) File_Delete(NetManager_t.ptMonitorLog);
    const NetManager_LogObserverFn observer = NetManager_t.pfLogObserver;
    const NetManager_LogObserverFn announce = NetManager_t.pfAnnounceObserver;
    NetManager_t = NetManagerState{};
    NetManager_t.pfLogObserver = observer;
    NetManager_t.pfAnnounceObserver = announce;
}

NetManagerQTask* NetManager_GetManager() { return AsManager(NetManager_t.ptNetManager); }
QTaskType NetManager_GetQTaskType() { return NetManager_t.eType; }

int32_t NetManager_GetLocalNetworkID() {
    NetManagerQTask* m = NetManager_GetManager();
    return m ? m->nLocalNetworkID : -1;
}

void NetManager_SetLocalNetworkID(int32_t id) {
    if (NetManagerQTask* m = NetManager_GetManager()) m->nLocalNetworkID = id;
}

// Ids outside 0..63 walk the clients on every call. For other ids the index is rebuilt whenever
// the tree generation, the manager or the client type differs from the saved values. Example: if
// two clients both hold id 5, the entry keeps the first one met in walk order, just as
// FindClientByWalk would return.
NetworkClient* NetManager_GetClientFromNetworkID(int32_t id) {
    if (id < 0 || id >= kIndexedIDs) return FindClientByWalk(id);
    ClientIndex& x = NetManager_tClientIndex;
    const uint32_t generation = QTask_GetTreeGeneration();
    const QTaskType type = Client_GetQTaskType();
    if (!x.isBuilt || x.nGeneration != generation || x.ptManager != NetManager_t.ptNetManager || x.eType != type) {
        x = ClientIndex{};
        // The first client of each id, as a walk would meet them.
        for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
            if (c->nNetworkID >= 0 && c->nNetworkID < kIndexedIDs && !x.apByID[c->nNetworkID])
                x.apByID[c->nNetworkID] = c;
        x.isBuilt = true;
        x.nGeneration = generation;
        x.ptManager = NetManager_t.ptNetManager;
        x.eType = type;
    }
    NetworkClient* c = x.apByID[id];
    // A client's id is set once, as it is made; should one change, the walk answers.
    if (c && c->nNetworkID != id) return FindClientByWalk(id);
    return c;
}

void NetManager_SetAnnounceObserver(NetManager_LogObserverFn fn) { NetManager_t.pfAnnounceObserver = fn; }

void NetManager_AnnounceToMonitors(const char* text) {
    if (NetManager_t.pfAnnounceObserver) NetManager_t.pfAnnounceObserver(text);
    NetManager_ServerMessage(text, 0);
}

// Server log lines to monitoring players: 30 in 10 seconds, then one line
// saying the rest are suppressed.
void NetManager_ServerAnnounce(const char* text) {
    NetManagerQTask* m = NetManager_GetManager();
    if (!m || m->nLocalNetworkID != 0 || !text || Announce_isBusy) return;
    Announce_isBusy = true;
    const int32_t count = m->nAnnounceCount++;
    if (count < NETMANAGER_MAX_ANNOUNCES) {
        char line[264];
        // Cutting the text to 254 characters keeps "Server: " plus the text and its terminator
        // within the 264 bytes.
        std::snprintf(line, sizeof line, "Server: %.254s", text);
        NetManager_AnnounceToMonitors(line);
    } else if (count == NETMANAGER_MAX_ANNOUNCES) {
        NetManager_AnnounceToMonitors("Server: Suppressing announces - too much traffic\n");
    }
    Announce_isBusy = false;
}

namespace {

// Texts longer than 511 characters are cut here, and NetManager_LogMessage shortens them further.
void LogMessageV(const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    NetManager_LogMessage(text);
}

}  // namespace

void NetManager_LogMessageF(const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogMessageV(format, args);
    va_end(args);
}

namespace {
// A line of the format within its budget, after the count of those left out.
void LogBudgetedV(const char* format, int32_t lines, int32_t windowMs, va_list args) {
    int32_t leftOut = 0;
    if (!LineLimit_AllowEvery(&NetManager_t.tLines, format, Timer_Read(), lines, windowMs, &leftOut)) return;
    if (leftOut > 0) NetManager_LogMessageF("NetManager: %d lines like the next left out\n", leftOut);
    LogMessageV(format, args);
}
}  // namespace

void NetManager_LogLimitedF(const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogBudgetedV(format, LINELIMIT_LINES, LINELIMIT_WINDOW_MS, args);
    va_end(args);
}

// One line per format per minute; the first call for a format passes at once.
void NetManager_LogOncePerMinuteF(const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogBudgetedV(format, 1, LINELIMIT_MINUTE_MS, args);
    va_end(args);
}

// Writes with no time stamp, cut to 511 characters and sanitised, then flushes after each line so
// an outside reader sees it at once.
void NetManager_LogMonitorMessage(const char* text) {
    if (!text) return;
    char line[512];
    std::snprintf(line, sizeof line, "%s", text);
    Sanitise(line);
    if (NetManager_t.ptMonitorLog) {
        File_Write(NetManager_t.ptMonitorLog, line, int32_t(std::strlen(line)));
        File_Sync(NetManager_t.ptMonitorLog, FILE_SYNC_FLUSH);
    }
}

// ---- Run cycle ----

void NetManager_ClearRunTimers() {
    NetManagerQTask* m = NetManager_GetManager();
    if (!m) return;
    // -1 means "never run", which makes NetManager_RunHandler do its periodic work on the very
    // next run.
    m->nLastPeriodicRun = m->nLastNetworkRun = -1;
    for (int32_t& t : m->anRunTimes) t = -1;
    m->nRunIndex = 0;
}

// nRunIndex is the next slot to write, so it holds the oldest time and the slot before it holds
// the newest. Example: with eight slots holding 0, 25, ..., 175 the result is 175 / 7 = 25 ms.
float NetManager_GetAverageRunDelta() {
    NetManagerQTask* m = NetManager_GetManager();
    if (!m) return -1.0f;
    int32_t newest = m->anRunTimes[(m->nRunIndex + NETMANAGER_RUN_RING - 1) % NETMANAGER_RUN_RING];
    int32_t oldest = m->anRunTimes[m->nRunIndex];
    if (newest == -1 || oldest == -1) return -1.0f;
    return float(newest - oldest) / float(NETMANAGER_RUN_RING - 1);
}

// Order: the browser, then any pending map command, which ends the run, then the always-run work.
// While buffering, nothing more happens; otherwise the periodic work runs, followed by a second
// always-run.
void* NetManager_RunHandler(QTask* task) {
    NetManagerQTask* m = AsManager(task);
    SpyBrowser_ThinkList(QTask_GetFirstChildOfType(task, SpyBrowser_GetQTaskType()));
    // A restart or map change a command asked for runs here, outside the
    // handling of the packet that carried it.
    if (NetManager_RunPendingMapCommand()) return nullptr;
    m->isNetworkInterrupt = 0;
    NetManager_RunAlways(m, "RunHandler I");
    if (NetManager_IsBuffering()) return nullptr;
    int32_t now = Timer_Read();
    if (m->nLastPeriodicRun == -1 || NetManager_Since(now, m->nLastPeriodicRun) > 15) {
        m->nLastPeriodicRun = now;
        NetManager_RunPeriodically(m);
        m->isNetworkInterrupt = 0;
        // Catches traffic that arrived during the periodic work. If the timer has not moved since
        // the first call, this call returns at once.
        NetManager_RunAlways(m, "RunHandler II");
    }
    return nullptr;
}

// Runs within the same millisecond are skipped. Lateness is warned of above 1000 ms while
// buffering and above 200 ms otherwise. A time enters the ring only when it is more than 20 ms
// after the newest entry, so each gap in the ring exceeds 20 ms.
void NetManager_RunAlways(NetManagerQTask* m, const char* /*caller*/) {
    int32_t now = Timer_Read();
    if (m->nLastNetworkRun != -1) {
        if (now == m->nLastNetworkRun) return;
        int32_t gap = NetManager_Since(now, m->nLastNetworkRun);
        if (NetManager_IsBuffering() && gap > 1000)
            NetManager_LogOncePerMinuteF("Late network (> %dms): %dms\n", 1000, gap);
        else if (!NetManager_IsBuffering() && gap > 200)
            NetManager_LogOncePerMinuteF("Late network(> %dms): %dms\n", 200, gap);
        int32_t newest = m->anRunTimes[(m->nRunIndex + NETMANAGER_RUN_RING - 1) % NETMANAGER_RUN_RING];
        if (newest == -1 || NetManager_Since(now, newest) > 20) {
            m->anRunTimes[m->nRunIndex] = now;
            m->nRunIndex = (m->nRunIndex + 1) % NETMANAGER_RUN_RING;
        }
    }
    m->nLastNetworkRun = now;
    // A server's run takes precedence; a client is run only when no server exists.
    if (m->ptServer)
        NetManager_RunServerAlways(m);
    else if (m->ptClient)
        Network_RunClient(m->ptClient);
    if (m->ptServer || m->ptClient) {
        NetManager_TriggerReceiveQueue();
        Network_HandleSendQueues();
    }
}

// More than 60 packets in one run is logged. After each query child runs, the loop stops if the
// manager has changed, because that run may have replaced it.
void NetManager_RunServerAlways(NetManagerQTask* m) {
    int32_t n = Network_RunServer(m->ptServer);
    if (n > 60) NetManager_LogMessageF("High input: %d packets\n", n);
    // The query responders and the remote console answer every network run.
    for (QTaskType type : {GameSpy_GetQTaskType(), ASE_GetQTaskType(), Consoled_GetQTaskType()}) {
        if (type == QTASK_TYPE_UNDEFINED) continue;
        if (QTask* child = QTask_GetFirstChildOfType(&m->tQTask, type))
            QTask_TriggerQTaskEventNoContext(child, QTASK_EVENT_RUN);
        if (NetManager_GetManager() != m) return;
    }
    // No updates go out while a level loads or from inside a network interrupt.
    QTask* server = QTask_GetFirstChildOfType(&m->tQTask, Server_GetQTaskType());
    if (server && !NetManager_IsBuffering() && !m->isNetworkInterrupt)
        Server_SendGameMessageAll(reinterpret_cast<NetworkServer*>(server));
    // Called on every run; the map control itself decides whether a period has passed.
    MapControl_SendTimedScoreUpdate(MapControl_GetControl());
}

// A requested quit is handled alone and ends the run. Server housekeeping runs every 10 s, client
// logging every 30 s, and every 25 s the statistics and drop counts are logged and then cleared.
void NetManager_RunPeriodically(NetManagerQTask* m) {
    if (m->isQuitRequested) {
        m->isQuitRequested = 0;
        NetManager_LeaveGame();
        NetManager_Quit();
        return;
    }
    m->fOutRate = Network_GetSendkBps(500);
    Network_GetReceivekBps(500);
    int32_t now = Timer_Read();
    // Client statistics are handed to the status screen every 33 ms or so and then start again
    // from zero.
    if (NetManager_Since(now, m->nLastDisplay) > 33) {
        m->nLastDisplay = now;
        StatusScreen_SetClientStats(m->anStats);
        for (int32_t& v : m->anStats) v = 0;
    }
    if (NetManager_Since(now, m->nLast10s) > 10000) {
        m->nLast10s = now;
        m->nAnnounceCount = 0;
        if (m->nLocalNetworkID == 0) {
            NetManager_KickIdle(m);
            NetManager_CapClientBandwidths(m, ClientConfig_tClientConfig.nBandwidth);
            NetManager_RetrieveUnusedNetworkIDs(m, 180);
            NetManager_ReclaimPendingJoins(NETMANAGER_MAX_PENDING_JOINS);
        }
    }
    if (NetManager_Since(now, m->nLast30s) > 30000) {
        m->nLast30s = now;
        NetManager_LogClients();
    }
    if (NetManager_Since(now, m->nLastStatistics) > 25000) {
        m->nLastStatistics = now;
        Network_PrintNetworkStats(NetManager_LogMessage);
        NetManager_LogMessageF(
            "Dropped messages: unknown %d, size %d, count %d, sender %d, id %d, direction %d, queue %d, repeated %d, "
            "activation %d, position %d, dead %d, flood %d, fire %d, spawn %d\n",
            NetManager_GetDroppedMessages(NETMANAGER_DROP_UNKNOWN), NetManager_GetDroppedMessages(NETMANAGER_DROP_SIZE),
            NetManager_GetDroppedMessages(NETMANAGER_DROP_COUNT), NetManager_GetDroppedMessages(NETMANAGER_DROP_SENDER),
            NetManager_GetDroppedMessages(NETMANAGER_DROP_ID), NetManager_GetDroppedMessages(NETMANAGER_DROP_DIRECTION),
            NetManager_GetDroppedMessages(NETMANAGER_DROP_QUEUE), NetManager_GetDroppedMessages(NETMANAGER_DROP_SEQUENCE),
            NetManager_GetDroppedMessages(NETMANAGER_DROP_ACTIVATION), NetManager_GetDroppedMessages(NETMANAGER_DROP_POSITION),
            NetManager_GetDroppedMessages(NETMANAGER_DROP_DEAD), NetManager_GetDroppedMessages(NETMANAGER_DROP_FLOOD),
            NetManager_GetDroppedMessages(NETMANAGER_DROP_FIRE),
            NetManager_GetDroppedMessages(NETMANAGER_DROP_SPAWN));
        Network_ClearNetworkStats();
        if (NetManager_IsLocalRoundPlayedFor(m, 20000)) NetManager_TrafficControl(m);
    }
    NetworkInfo_ClearFrameInfoConsole();
    DebugConsole_PushActiveConsole(NetworkInfo_GetFrameInfoConsoleID());
    NetManager_PrintCounter(NetManager_GetReceiveCounter(), PrintToConsole);
    NetManager_PrintCounter(NetManager_GetSendCounter(), PrintToConsole);
    DebugConsole_PopActiveConsole();
    NetManager_RunCountPacket(NetManager_GetReceiveCounter());
    NetManager_RunCountPacket(NetManager_GetSendCounter());
    QTask_TriggerQTaskEventChildrenNoContext(&m->tQTask, QTASK_EVENT_RUN);
    // A child's run may have deleted the manager, so nothing below may touch m in that case.
    if (NetManager_GetManager() != m) return;
    if (m->nLocalNetworkID != 0 && NetManager_Since(now, m->nLastClientCheck) > 2000) {
        m->nLastClientCheck = now;
        if (NetManager_ClientWatchdog(m)) return;
    }
    if (m->nLocalNetworkID == 0) {
        NetManager_DistributeStats();
    } else {
        NetManager_RunClientPing(m);
        // Periodic runs come faster than ticks: one report per tick at most.
        const int32_t tick = FlowClock_GetTicks();
        // On a client, statistics are sent on ticks divisible by 60, and the saved tick keeps this
        // to one report per such tick.
        if (tick % 60 == 0 && tick != NetManager_t.nLastStatsTick) {
            NetManager_t.nLastStatsTick = tick;
            NetManager_UpdateStats(m);
        }
    }
}

// After 20 s of play the idle limit applies, and the session ends only after two no-data checks in
// a row; checks come every 2 s. Before that, the timeout in seconds applies and one check is
// enough. The sinceRun term makes silence count only while the network has actually been running.
// Example: with idlemax 30000, silence 31000 and a run 50 ms ago gives a warning; if the next
// check is still silent, the session ends. Returns 1 after leaving, so the caller stops.
int32_t NetManager_ClientWatchdog(NetManagerQTask* m) {
    if (!m->ptClient) return 0;
    if (Network_tCounters.nQuitReceived == 1) NetManager_ShowStatusMessage("mp/QUIT_SIGNAL", "");
    const int32_t now = Timer_Read();
    const int32_t silence = NetManager_Since(now, m->nLastReceived);
    const int32_t sinceRun = m->nLastNetworkRun == -1 ? 0 : NetManager_Since(now, m->nLastNetworkRun);
    bool isNoData;
    char seconds[16];
    if (NetManager_IsLocalRoundPlayedFor(m, 20000)) {
        const int32_t idlemax = ServerConfig_tServerConfig.nIdleMax;
        std::snprintf(seconds, sizeof seconds, "%d", idlemax / 1000);
        isNoData = silence > idlemax && sinceRun < 2 * idlemax;
        if (isNoData) {
            NetManager_LogMessageF("NetManager: No server response.idlemax=%d, idlenow=%d, warn=%d\n", idlemax, silence,
                                   m->nNoServerDataWarnings);
            ++m->nNoServerDataWarnings;
            NetManager_ShowMonitorMessage("mp/NO_SERVER_DATA", seconds);
            // The first warning only warns; the second in a row ends the session.
            if (m->nNoServerDataWarnings < 2) isNoData = false;
        } else {
            m->nNoServerDataWarnings = 0;
        }
    } else {
        m->nNoServerDataWarnings = 0;
        const int32_t timeout = ServerConfig_tServerConfig.nTimeout * 1000;
        std::snprintf(seconds, sizeof seconds, "%d", ServerConfig_tServerConfig.nTimeout);
        isNoData = silence > timeout && sinceRun < timeout / 2;
    }
    NetworkClient* local = NetManager_GetClientFromNetworkID(m->nLocalNetworkID);
    // A quit signal only counts while the local client is still known.
    const bool isQuit = local && Network_IsReceivedQuit(3);
    if (!isNoData && local && !isQuit) return 0;
    if (isQuit) NetManager_LogMessage("Received >= 2 QUIT signals from server\n");
    // If the local client has vanished while data still arrives, its id is shown in brackets;
    // otherwise the message gives the limit in seconds.
    if (!local && !isNoData) {
        char id[16];
        std::snprintf(id, sizeof id, "[%d]", m->nLocalNetworkID);
        NetManager_ShowMonitorMessage("mp/lost", id);
    } else {
        NetManager_ShowMonitorMessage("mp/NO_INCOMING_DATA", seconds);
    }
    NetManager_LeaveGame();
    NetManager_Quit();
    return 1;
}

void NetManager_ShowStatusMessage(const char* key, const char* argument) {
    char text[CONFIG_PHRASE_TEMPLATE_SIZE];
    Config_SetLocalizedPhrase(text, sizeof text, key, argument, nullptr, nullptr);
    StatusScreen_ShowMessage(text, NETMANAGER_STATUS_COLOUR);
}

// The monitor log takes the text as given, so the line end is put here.
void NetManager_ShowMonitorMessage(const char* key, const char* argument) {
    char text[CONFIG_PHRASE_TEMPLATE_SIZE + 1];
    Config_SetLocalizedPhrase(text, CONFIG_PHRASE_TEMPLATE_SIZE, key, argument, nullptr, nullptr);
    const size_t n = std::strlen(text);
    if (n == 0 || text[n - 1] != '\n') {
        text[n] = '\n';
        text[n + 1] = 0;
    }
    StatusScreen_ShowMonitorMessage(text, NETMANAGER_STATUS_COLOUR);
}

// Round clock, blocking run, client lookups and small services.
int32_t NetManager_IsLocalRoundPlayedFor(NetManagerQTask* m, int32_t ms) {
    return m && m->nRoundStart != -1 && NetManager_Since(Timer_Read(), m->nRoundStart) > ms ? 1 : 0;
}

// The duration is cut to whole seconds, so 2.7 runs for 2000 ms. A pause of 0 or less still sleeps
// 1 ms. The manager is fetched again after each run, because a run may remove it.
void NetManager_BlockRunNetwork(float seconds, float pause) {
    NetManagerQTask* m = NetManager_GetManager();
    if (!m) return;
    const int32_t pauseMs = int32_t(pause * 1000.0f);
    const int32_t start = Timer_Read();
    while (NetManager_Since(Timer_Read(), start) < int32_t(seconds) * 1000) {
        m->isNetworkInterrupt = 0;
        NetManager_RunAlways(m, "BlockRunNetwork");
        FlowClock_SleepMilliseconds(pauseMs > 0 ? pauseMs : 1);
        m = NetManager_GetManager();
        if (!m) return;
    }
}

// Null starts from the last client. The answer is null while the client type is not registered or
// no manager exists.
NetworkClient* NetManager_GetPrevClient(NetworkClient* client) {
    const QTaskType type = Client_GetQTaskType();
    if (type == QTASK_TYPE_UNDEFINED) return nullptr;
    if (client) return reinterpret_cast<NetworkClient*>(QTask_GetPrevSiblingOfType(&client->tQTask, type));
    if (!NetManager_t.ptNetManager) return nullptr;
    return reinterpret_cast<NetworkClient*>(QTask_GetLastChildOfType(NetManager_t.ptNetManager, type));
}

int32_t NetManager_isClientKnown(int32_t id) { return NetManager_GetClientFromNetworkID(id) ? 1 : 0; }

NetworkClient* NetManager_FindClientFromHumanQTask(QTask* human) {
    if (!human) return nullptr;
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        if (QReference_GetQTask(c->ptHuman) == human) return c;
    return nullptr;
}

// Unlike the Find version, a miss here is fatal, so callers never receive null.
NetworkClient* NetManager_GetClientFromHumanQTask(QTask* human) {
    if (NetworkClient* c = NetManager_FindClientFromHumanQTask(human)) return c;
    LDebug_Fatal("Matching client not found");
}

int32_t NetManager_GetClientNetworkIDFromHumanQTask(QTask* human) {
    return NetManager_GetClientFromHumanQTask(human)->nNetworkID;
}

QTask* NetManager_GetGameItemServerQTask() {
    NetManagerQTask* m = NetManager_GetManager();
    return m ? m->ptGameItem : nullptr;
}

const char* NetManager_GetServerName() { return NetManager_t.tSettings.zName; }

void NetManager_SetLocalPingCB(NetManager_LocalPingFn fn) {
    if (NetManagerQTask* m = NetManager_GetManager()) m->pfLocalPing = fn;
}

// Counters are kept across calls, and a line is written only on every 30th call. Example: 30
// frames in 500 ms print 60.00. The first report measures from timer time 0.
int32_t NetManager_PrintFPS(char* text) {
    static int32_t frames = 0, since = 0;
    if (++frames < 30) return 0;
    const int32_t now = Timer_Read();
    const float seconds = float(NetManager_Since(now, since)) / 1000.0f;
    std::sprintf(text, "FPS: % 2.2f\n", seconds > 0.0f ? double(float(frames) / seconds) : 0.0);
    frames = 0;
    since = now;
    return 1;
}

// dT is measured against the manager's local clock base, and is 0 without a manager.
void NetManager_LogTextAndTime(NetManagerQTask* m, const char* text) {
    const int32_t now = Timer_Read();
    NetManager_LogMessageF("%s:T=%d dT=%d\n", text, now, m ? NetManager_Since(now, m->nClockLocal) : 0);
}

// The packet must hold at least 8 bytes: a little-endian message code followed by a little-endian
// number.
void NetManager_PrintPacketNumber(const uint8_t* packet, int32_t isSending) {
    char code[5];
    NetManager_GetMessageDesc(code, int32_t(Network_ReadU32LE(packet)));
    NetManager_LogMessageF(isSending ? "SOCKETSEND: %s - %d\n" : "SOCKETRECEIVE: %s - %d\n", code,
                           int32_t(Network_ReadU32LE(packet + 4)));
}

void NetManager_LoadSprites() {}
void NetManager_DeAllocSprites() {}

// Marks every client and the server link as just heard from, so idle kicks and the watchdog count
// again from now.
void NetManager_ResetAllInput() {
    const int32_t now = Timer_Read();
    if (NetManagerQTask* m = NetManager_GetManager()) m->nLastReceived = now;
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c)) c->nLastInputTime = now;
}

QTask* NetManager_New(QTask* parent) { return QTask_NewFn(parent, NetManager_t.eType, nullptr); }
QTask* NetManager_GetQTask() { return NetManager_t.ptNetManager; }
ServerSettings* NetManager_GetActiveSettngs() { return &NetManager_t.tSettings; }

// Null starts from the first client. The answer is null while the client type is not registered or
// no manager exists.
NetworkClient* NetManager_GetNextClient(NetworkClient* client) {
    const QTaskType type = Client_GetQTaskType();
    if (type == QTASK_TYPE_UNDEFINED) return nullptr;
    if (client) return reinterpret_cast<NetworkClient*>(QTask_GetNextSiblingOfType(&client->tQTask, type));
    if (!NetManager_t.ptNetManager) return nullptr;
    return reinterpret_cast<NetworkClient*>(QTask_GetFirstChildOfType(NetManager_t.ptNetManager, type));
}

// Without a "Port" option: the port of the network configuration ("svport").
int32_t NetManager_GetServerPort() {
    // Example: with no Port option and a configured 70000, the default port is used.
    if (AppContext_GetPort() >= 1) return AppContext_GetPort();
    // A configured port outside the UDP range could never be bound.
    const int32_t configured = ServerConfig_tServerConfig.nPort;
    return configured >= 1 && configured <= 65535 ? configured : NETMANAGER_DEFAULT_SERVER_PORT;
}
int32_t NetManager_IsServerSupported() { return Server_IsSupported(); }

void NetManager_CreateGameSpy() {
    if (!NetManager_t.ptNetManager) return;
    // Shares the transport's socket and port; the public flag is passed as 0 or 1.
    const GameSpyParams params{Network_GetSocket(), NetManager_GetServerPort(), ServerConfig_tServerConfig.nPublic ? 1 : 0};
    GameSpy_New(NetManager_t.ptNetManager, &params);
}

void NetManager_StartConsoleListener() {
    if (!NetManager_t.ptNetManager) return;
    Consoled_WarnDefaultPassword();
    const ConsoledParams params{CONSOLED_CHECK_INTERVAL, CONSOLED_IDLE_TIMEOUT};
    Consoled_New(NetManager_t.ptNetManager, &params);
}

void NetManager_CreateASE() {
    if (!NetManager_t.ptNetManager) return;
    const ASEParams params{Network_GetSocket(), NetManager_GetServerPort()};
    ASE_New(NetManager_t.ptNetManager, &params);
}
// The radio menu and the shop live under the manager for the whole session.
void NetManager_CreateRadio() {
    if (NetManager_t.ptNetManager) RadioCom_New(NetManager_t.ptNetManager, nullptr);
}

void NetManager_CreateShop() {
    if (NetManager_t.ptNetManager) Netshop_New(NetManager_t.ptNetManager, nullptr);
}

void NetManager_CreateMapControl() {
    if (NetManager_t.ptNetManager) MapControl_New(NetManager_t.ptNetManager, nullptr);
}

void NetManager_CreateTeamManager() {
    if (NetManager_t.ptNetManager) TeamManager_New(NetManager_t.ptNetManager, nullptr);
}


// The stamp "[hh:mm:ss] " is 11 characters, and the whole line is cut to 304. Example: "joined\n"
// writes "[12:00:00] joined\r\n" to the file, passes "[12:00:00] joined\n" to the observer and
// announces "joined\n". A text with no line end reaches the observer without a line feed.
void NetManager_LogMessage(const char* text) {
    // Room for the CR LF behind a text cut to length.
    char line[305 + 2];
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::snprintf(line, 305, "[%02d:%02d:%02d] %s", utc.tm_hour, utc.tm_min, utc.tm_sec, text ? text : "");
    // Every line ends in one line ending, also a text without one or cut short,
    // so the next line never runs on.
    const size_t whole = std::strlen(line);
    size_t n = whole;
    while (n > 11 && (line[n - 1] == '\n' || line[n - 1] == '\r')) --n;
    line[n] = 0;
    // A player's name or chat inside the text cannot start a line of its own.
    Sanitise(line);
    if (NetManager_t.ptLog) {
        line[n] = '\r';
        line[n + 1] = '\n';
        File_Write(NetManager_t.ptLog, line, int32_t(n + 2));
        File_Sync(NetManager_t.ptLog, FILE_SYNC_FLUSH);
        NetManager_t.nLogBytes += int32_t(n + 2);
        // The full file is closed and reopened with rotation, so it becomes the .1 copy and
        // counting starts again at 0.
        if (NetManager_t.nLogBytes >= NETMANAGER_LOG_MAX_BYTES) {
            // A long run goes on in a new file; the full one is kept as the newest copy.
            File_Delete(NetManager_t.ptLog);
            NetManager_t.ptLog = OpenLog(kLogPath, true);
            NetManager_t.nLogBytes = 0;
        }
    }
    // The observer and the announcement get the text's own end: one line feed
    // for any line ending, none without.
    line[n] = n < whole ? '\n' : 0;
    line[n + 1] = 0;
    if (NetManager_t.pfLogObserver) NetManager_t.pfLogObserver(line);
    // Skips the 11-character stamp. NetManager_ServerAnnounce ignores the call on clients and
    // while an announcement is already under way.
    NetManager_ServerAnnounce(line + 11);
}

// Does something only while the game mode is 1. The buffering push keeps the level-loading rules
// in force during the run, and the interrupt flag stops game updates from being sent from inside
// it; the push and the pop stay paired.
void NetManager_RunNetworkInterrupt() {
    NetManagerQTask* m = NetManager_GetManager();
    if (!m || GameState_GetGameMode() != 1) return;
    NetManager_PushBufferingState(1, "NetManager_RunNetworkInterrupt()");
    m->isNetworkInterrupt = 1;
    NetManager_RunAlways(m, "NetManager_RunNetworkInterrupt");
    m->isNetworkInterrupt = 0;
    NetManager_PopBufferingState("NetManager_RunNetworkInterrupt()");
}

void NetManager_SetLogObserver(NetManager_LogObserverFn fn) { NetManager_t.pfLogObserver = fn; }

int32_t NetManager_GetPacketLoss() { return ServerConfig_tServerConfig.nPacketLoss; }

namespace {

const char* NetManager_GetConfiguredBind() { return ServerConfig_tServerConfig.zBind; }

// What the transport calls of the session.
constexpr NetworkSessionTable NetManager_tTransportTable = {
    NetManager_LogMessage,          NetManager_GetPacketLoss,
    NetManager_GetConfiguredBind,   Server_PopFreeNID,
    Server_ResynchPool,             NetManager_RegisterInput,
    NetManager_UpdateServerSettings, NetManager_IsShouldSendServerInfo,
    NetManager_IsServerFullIncludingLoading, NetManager_GetMissionID,
    NetManager_GetResendDelay};

}  // namespace

// Called first in NetManager_Open, so the transport can log through NetManager_LogMessage from the
// start.
void NetManager_LinkTransport() {
    Network_SetSessionTable(&NetManager_tTransportTable);
    Network_SetLeastResendDelay(NETMANAGER_LEAST_RESEND_DELAY);
}

// Installs the wait only if none is set, and removal clears it only if it is still Network_Wait,
// so another module's wait is never replaced or dropped.
void NetManager_InstallNetworkWait() {
    if (!FlowClock_GetWaitFn()) FlowClock_SetWaitFn(Network_Wait);
}

void NetManager_RemoveNetworkWait() {
    if (FlowClock_GetWaitFn() == Network_Wait) FlowClock_SetWaitFn(nullptr);
}

// An id outside the array still updates the global time, the manager and any matching client.
void NetManager_RegisterInput(int32_t networkID) {
    int32_t now = Timer_Read();
    NetManager_t.nLastReceive = now;
    if (NetManagerQTask* m = NetManager_GetManager()) m->nLastReceived = now;
    if (NetworkClient* c = NetManager_GetClientFromNetworkID(networkID)) c->nLastInputTime = now;
    if (networkID >= 0 && networkID < NETWORK_MAX_IDS) NetManager_t.anLastInput[networkID] = now;
}

// 0 for ids out of range and for ids never heard from.
int32_t NetManager_GetLastInputTime(int32_t networkID) {
    return networkID >= 0 && networkID < NETWORK_MAX_IDS ? NetManager_t.anLastInput[networkID] : 0;
}




// Each new spawn area or point takes the next number; the common settings
// start both again at 0.
int32_t NetManager_iSpawnAreaID = 0;
int32_t NetManager_iSpawnPointID = 0;
// Post-increment: the first call returns 0 and the next returns 1.
int32_t NetManager_GetSpawnAreaID() { return NetManager_iSpawnAreaID++; }
int32_t NetManager_GetSpawnPointID() { return NetManager_iSpawnPointID++; }

void NetManager_ClearSession(NetManagerQTask* m) {
    if (!m) return;
    m->isForceSpawnMode = 0;
    m->isSettingsChanged = 0;
    m->isShowTeamMenu = 1;
    m->isConnected = 0;
    m->nLastFromServer = -1;
}

// Repeats until no child of each query type is left, so duplicates are deleted too.
void NetManager_DeleteQueryChildren() {
    for (QTaskType type : {GameSpy_GetQTaskType(), ASE_GetQTaskType(), Consoled_GetQTaskType()}) {
        if (type == QTASK_TYPE_UNDEFINED || !NetManager_t.ptNetManager) continue;
        while (QTask* child = QTask_GetFirstChildOfType(NetManager_t.ptNetManager, type)) QTask_Delete(child);
    }
}


// Joins the two parts with a space, treating null as empty, and cuts the result to 159 characters
// before it reaches the phrase.
void NetManager_ShowStatusMessage2(const char* key, const char* first, const char* second) {
    char both[160];
    std::snprintf(both, sizeof both, "%s %s", first ? first : "", second ? second : "");
    NetManager_ShowStatusMessage(key, both);
}

