#include "game/flow.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sched.h>

#include "ai/humanaiconfig.h"
#include "game/app.h"
#include "foundation/ldebug.h"
#include "foundation/pc_appcontext.h"
#include "foundation/tasklist.h"
#include "foundation/timer.h"
#include "foundation/warninglog.h"
#include "game/config.h"
#include "game/game.h"
#include "level/gamematerial.h"
#include "level/inputport.h"
#include "humans/player/humanplayerconfig.h"
#include "models/animtrigger.h"
#include "models/cutscene.h"
#include "models/magicobjconfigcontainer.h"
#include "multiplayer/mapcontrol.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/network/network.h"
#include "multiplayer/networkconfig.h"
#include "multiplayer/teammanager.h"
#include "physics/physicsobjtype.h"
#include "presentation/display.h"
#include "presentation/lighting/lodsettings.h"
#include "presentation/screen.h"
#include "presentation/soundsys.h"
#include "script/symbol.h"
#include "ui/hud/statusmessagescreen.h"
#include "ui/menu/loadingscreen.h"
#include "ui/menu/menumanager.h"
#include "ui/screens/introscreen.h"
#include "ui/screens/screengrab.h"
#include "weapons/ammotype.h"
#include "weapons/weapontype.h"
#include "world/world.h"

namespace {

struct FlowQTask {
    QTask tQTask;
    QTask* ptScreen;
    QTask* ptInputPort;
    QTask* ptNetManager;
    int32_t nActiveEvent;
    int32_t nRequestedEvent;
    // Schedule times are milliseconds of the flow clock, widened so that a map
    // that runs for weeks never wraps the schedule.
    int64_t nStartTime;
    int32_t nTicks;
    int32_t nFrequency;
    // Twice the logic ticks at 60 draws a second: 32 bits would wrap after
    // some 400 days on one schedule.
    int64_t nDrawTicks;
    int32_t nDrawFrequency;
    int32_t nTicksSinceDraw;
    uint8_t isFrequencySet;
    QTask* ptAlwaysRun;
    int64_t nLostTime;  // dropped backlog and suspended time
    LoadingScreen* ptLoadingScreen;
};

struct FlowState {
    FlowQTask* ptFlow = nullptr;  // Flow_ptFlow
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eDrawInterpolateEvent = QTASK_EVENT_NULL;
    QTaskList* ptDrawInterpolateList = nullptr;
    uint8_t isForbidDraw = 0;
    uint8_t isScreenGrabOption = 0;
    uint8_t isPlayCredits = 0;
    int32_t nSuspend = 0;
    int64_t nSuspendTime = 0;
    int32_t iOverrideActivePlayerProfile = -1;  // Flow_iOverrideActivePlayerProfile
    FILE* pTickLagLog = nullptr;
};

FlowState Flow_t;

// Shown texts hold at most 254 characters.
constexpr int32_t FLOW_SHOWN_TEXT_SIZE = 255;
// The network manager's mode once a network game runs.
constexpr int32_t FLOW_NETMANAGER_MODE_GAME = 10;

constexpr char FLOW_CONFIG_LOAD_PATH[] = "LOCAL:config.qsc";
constexpr char FLOW_CONFIG_SAVE_PATH[] = "SESSION:config.qsc";
constexpr char FLOW_MENU_FONTS[] = "LOCAL:common/fonts/fonts_med.res";
constexpr char FLOW_MAIN_MENU_SCRIPT[] = "LOCAL:menusystem\\mainmenu.qsc";
// Limit, step and return rate of each axis of the player's port while the flow runs.
constexpr InputPortAxisRates FLOW_INPUT_AXIS_RATES = {0.03f, 0.001f, 0.001f};

struct FlowEventConstant {
    const char* zName;
    int32_t nEvent;
};

constexpr FlowEventConstant kFlowEventConstants[] = {
    {"FLOW_EVENT_QUIT", FLOW_EVENT_QUIT},
    {"FLOW_EVENT_INTRO", FLOW_EVENT_INTRO},
    {"FLOW_EVENT_MAINMENU", FLOW_EVENT_MAINMENU},
    {"FLOW_EVENT_GAME", FLOW_EVENT_GAME},
    {"FLOW_EVENT_RESTART_GAME", FLOW_EVENT_RESTART_GAME},
};

inline FlowQTask* AsFlow(QTask* task) { return reinterpret_cast<FlowQTask*>(task); }

// Milliseconds at which tick number `ticks` is due: trunc(ticks x 1000 /
// frequency), exact (a double quotient in round-toward-zero would put every
// third tick a millisecond early).
inline int64_t Flow_ClockOf(int64_t ticks, int32_t frequency) {
    return ticks * 1000 / frequency;
}

inline int64_t Flow_Elapsed(const FlowQTask* f) { return FlowClock_ReadClock() - f->nStartTime - f->nLostTime; }

// ---- Tick lag log (measurement only) ----

// How late the tick due at `deadline` starts, in microseconds: whole
// milliseconds from the flow clock, the fraction from the monotonic clock the
// millisecond timer steps on.
int64_t Flow_MeasureTickLag(const FlowQTask* f, int64_t deadline) {
    for (int32_t attempt = 0; attempt < 3; ++attempt) {
        timespec before;
        timespec after;
        clock_gettime(CLOCK_MONOTONIC, &before);
        const int64_t lateMs = Flow_Elapsed(f) - deadline;
        clock_gettime(CLOCK_MONOTONIC, &after);
        const int64_t msBefore = static_cast<int64_t>(before.tv_sec) * 1000 + before.tv_nsec / 1000000;
        const int64_t msAfter = static_cast<int64_t>(after.tv_sec) * 1000 + after.tv_nsec / 1000000;
        if (msBefore == msAfter) return lateMs * 1000 + (before.tv_nsec % 1000000) / 1000;
    }
    return (Flow_Elapsed(f) - deadline) * 1000;
}

void Flow_OpenTickLagLog() {
    const char* path = std::getenv(FLOW_TICK_LAG_LOG_VARIABLE);
    if (!path || !*path) return;
    Flow_t.pTickLagLog = std::fopen(path, "w");
    if (!Flow_t.pTickLagLog) LDebug_Fatal("Flow: cannot write the tick lag log \"%s\".", path);
    // Line by line, so that a benchmark reading it while the server runs can
    // cut it at the moments it measures.
    std::setvbuf(Flow_t.pTickLagLog, nullptr, _IOLBF, 0);
}

void Flow_CloseTickLagLog() {
    if (Flow_t.pTickLagLog) std::fclose(Flow_t.pTickLagLog);
    Flow_t.pTickLagLog = nullptr;
}

// ---- Logic tick and draw pass ----

void Flow_RunChildren(FlowQTask* f) {
    CutScene_SetRunning(0);
    QTask_TriggerQTaskEventChildrenNoContext(&f->tQTask, QTASK_EVENT_RUN);
    Flow_RunNetworkInterrupt();
    QTask_TriggerQTaskEventChildrenNoContext(f->ptAlwaysRun, QTASK_EVENT_RUN);
    Flow_RunNetworkInterrupt();
    Flow_t.isForbidDraw = 0;
    f->isFrequencySet = 0;
}

void Flow_DrawChildren(FlowQTask* f) {
    const bool isHidden = AppContext_IsFullscreen() && !AppContext_IsActive();
    if (!isHidden && !AppContext_GetServerDedicatedState() && !Flow_t.isForbidDraw)
        QTask_TriggerQTaskEventChildrenNoContext(&f->tQTask, Screen_GetDrawQTaskEvent());
    f->nTicksSinceDraw = 0;
    ++f->nDrawTicks;
}

// In list order. A handler may take its own task out of the list (the list
// fills the gap with its last entry, which is then sent next).
void Flow_SendDrawInterpolate() {
    QTaskList* list = Flow_t.ptDrawInterpolateList;
    uint32_t i = 0;
    while (i < QTaskList_GetCount(list)) {
        const uint32_t countBefore = QTaskList_GetCount(list);
        QTask* task = QTaskList_Get(list, i);
        QTask_TriggerQTaskEventNoContext(task, Flow_t.eDrawInterpolateEvent);
        const bool isRemoved = QTaskList_GetCount(list) < countBefore &&
                               (i >= QTaskList_GetCount(list) || QTaskList_Get(list, i) != task);
        if (!isRemoved) ++i;
    }
}

// One cycle's scheduling: at most one logic tick, else the draw side. Returns
// whether there is nothing left to do before the next tick: the draw side is a
// period ahead of the logic clock.
bool Flow_Schedule(FlowQTask* f) {
    const int64_t elapsed = Flow_Elapsed(f);
    const int64_t logicClock = Flow_ClockOf(f->nTicks, f->nFrequency);
    if (logicClock <= elapsed && f->nTicksSinceDraw <= FLOW_MAX_TICKS_WITHOUT_DRAW) {
        if (Flow_t.pTickLagLog)
            std::fprintf(Flow_t.pTickLagLog, "%d %lld\n", f->nTicks,
                         static_cast<long long>(Flow_MeasureTickLag(f, logicClock)));
        ++f->nTicks;
        Flow_RunChildren(f);
        ++f->nTicksSinceDraw;
        return false;
    }
    const int64_t period = 1000 / f->nFrequency;
    const bool isDrawAhead = Flow_ClockOf(f->nDrawTicks, f->nDrawFrequency) > logicClock + period;
    if (f->nTicksSinceDraw > FLOW_MAX_TICKS_WITHOUT_DRAW) f->nLostTime += elapsed - logicClock;
    if (isDrawAhead) return true;
    {
        // The fewest draw ticks whose clock reaches the logic clock.
        const int64_t needed = (logicClock * f->nDrawFrequency + 999) / 1000;
        if (f->nDrawTicks < needed) f->nDrawTicks = needed;
        if (f->nTicksSinceDraw == 0) {
            InputPort_Update(f->ptInputPort);
            Flow_SendDrawInterpolate();
        }
        Flow_DrawChildren(f);
    }
    // A dedicated server gives the processor away between passes only while it
    // is behind its schedule: otherwise no tick is due before the draw side is
    // ahead and the cycle sleeps until the next one, so a yield gains nothing.
    if (AppContext_GetServerDedicatedState() && logicClock <= elapsed) sched_yield();
    return false;
}

// Once the draw side is ahead nothing is left to do before the next tick, so
// the process sleeps until it is due (or the network wakes it) instead of
// yielding in a loop: an idle server takes no core.
void Flow_WaitForNextTick(const FlowQTask* f) {
    const int64_t due = Flow_ClockOf(f->nTicks, f->nFrequency) - Flow_Elapsed(f);
    if (due <= 0) return;
    const int32_t ms = due > INT32_MAX ? INT32_MAX : static_cast<int32_t>(due);
    FlowClock_WaitMilliseconds(ms);
}

// ---- Flow events ----

void Flow_DeleteGame() { QTask_Delete(Game_GetGame()); }

void Flow_DeleteLoadingScreen(FlowQTask* f) {
    if (!f->ptLoadingScreen) return;
    LoadingScreen_Delete(f->ptLoadingScreen);
    f->ptLoadingScreen = nullptr;
    NetManager_LogMessage("Deleted loading screen\n");
}

// The main menu, and both ways back to it from a game.
void Flow_MainMenuEvent(FlowQTask* f, int32_t event) {
    if (event != FLOW_EVENT_MAINMENU) {
        NetManager_SetStartGameStatus(0);
        Flow_DeleteGame();
        f->nActiveEvent = FLOW_EVENT_MAINMENU;
    }
    if (Game_GetGameMode() == 0 || AppContext_GetMainMenuState()) {
        Game_LoadFontResource(FLOW_MENU_FONTS);
        if (!MenuManager_GetQTask()) MenuManager_New(f->ptScreen, FLOW_MAIN_MENU_SCRIPT, 1, 1, 1);
        Game_UnloadFontResource();
        if (Game_GetGameMode() != 0 && event != FLOW_EVENT_MAINMENU) {
            MenuManager_PushScreen(900, 2, 0);
            MenuManager_PushScreen(917, 2, 0);
            MenuManager_PushScreen(event == FLOW_EVENT_ABORT_TO_MENU ? 924 : 919, 2, 0);
        }
    } else {
        // A network game without a main menu (a dedicated server): end the process.
        Flow_RequestEvent(FLOW_EVENT_QUIT);
    }
}

// ---- The network game start ----

// Connection-response codes and what a failed join shows for them.
struct FlowResponseText {
    const char* zKey;
    const char* zFormat;
};

constexpr FlowResponseText kFlowResponseTexts[] = {
    {"mp/load_access_unknown", "[0] %s"},  {"mp/load_access_password", "[1] %s"},
    {"mp/load_access_banned", "[2] %s"},   {"mp/load_access_full", "[3] %s"},
    {"mp/load_access_wrongmap", "[4] %s"}, {"mp/load_access_noID", "[5] %s"},
    {"mp/load_access_IN_USE", "[6] %s"},   {"mp/load_access_unknown", "[8] %s"},
    {"mp/load_access_noresponse", "[7] %s"},
};

constexpr int32_t FLOW_FAILURE_WAIT_MS = 5000;
constexpr int32_t FLOW_SETTLE_WAIT_MS = 500;
constexpr int32_t FLOW_FIND_SESSION_MS = 25000;
constexpr float FLOW_CONNECT_SECONDS = 50.0f;
constexpr int32_t FLOW_CONNECT_PAUSE_MS = 4500;
constexpr char FLOW_LOCAL_VERSION[] = "1.2";

// A shown text: a localisation key ("mp/...") reads as its localised string.
void Flow_Show(FlowQTask* f, const char* text) {
    const bool isKey = std::strncmp(text, "mp/", 3) == 0;
    LoadingScreen_UpdateText(f->ptLoadingScreen, isKey ? Config_GetLocalizedString(text) : text);
}

void Flow_Wait(int32_t milliseconds) { FlowClock_Sleep(milliseconds); }

void Flow_NewLoadingScreen(FlowQTask* f) {
    NetManager_LogMessage("Created loading screen\n");
    f->ptLoadingScreen = LoadingScreen_New(10, Game_GetGameMission(), 1);
    LoadingScreen_SetTextColour(f->ptLoadingScreen, 1.0f, 1.0f, 1.0f);
}

// The text a failed join shows for the last connection response.
void Flow_ShowResponse(FlowQTask* f, int32_t code) {
    const int32_t row = code >= 0 && code <= 8 ? code : 7;
    char text[FLOW_SHOWN_TEXT_SIZE];
    std::snprintf(text, sizeof text, kFlowResponseTexts[row].zFormat,
                  Config_GetLocalizedString(kFlowResponseTexts[row].zKey));
    LoadingScreen_UpdateText(f->ptLoadingScreen, text);
    NetManager_LogMessage(text);
}

// Before a client joins: whether the chosen session can be joined; when it
// cannot, the reason is shown and the road goes back to the menu.
bool Flow_CheckSelectedSession(FlowQTask* f) {
    const bool isClosed = !NetManager_IsSelectedSessionNonProtected() && ClientConfig_tClientConfig.zPassword[0] == 0;
    // Each test is asked once: they log what they find.
    const bool isCompatible = NetManager_IsSelectedSessionCompatible() != 0;
    const bool isNonFull = NetManager_IsSelectedSessionNonFull() != 0;
    if (!isClosed && isCompatible && isNonFull) {
        Flow_Show(f, "mp/load_access_ok");
        NetManager_CopySelectedServerSettings();
        return true;
    }
    NetManager_LogMessage("Aborting game lanch, selected game is not joinable\n");
    if (!isCompatible) {
        char text[FLOW_SHOWN_TEXT_SIZE];
        Config_SetLocalizedPhrase(text, sizeof text, "mp/load_game_not_joinable_version", FLOW_LOCAL_VERSION,
                                  NetManager_GetSelectedSessionVersion(), nullptr);
        LoadingScreen_UpdateText(f->ptLoadingScreen, text);
    } else if (isClosed) {
        Flow_Show(f, "mp/load_access_password");
    } else if (!isNonFull) {
        Flow_Show(f, "mp/load_game_not_joinable_full");
    } else {
        Flow_Show(f, "Unforseen error path, exiting");
    }
    Network_CloseGlobalUDPSocket();
    NetManager_LogMessage("Game socket closed\n");
    Flow_Wait(FLOW_FAILURE_WAIT_MS);
    Flow_DeleteLoadingScreen(f);
    StatusMessageScreen_FreeResource();
    Flow_RequestEvent(FLOW_EVENT_ABORT_TO_MENU);
    return false;
}

// Opens this machine's side of the network, server or client. False when it
// could not be set up (the road then goes back to the menu).
bool Flow_SetupNetwork(FlowQTask* f, bool isServer) {
    NetManager_ClearRunTimers();
    if (isServer) {
        if (NetManager_IsServerSupported()) {
            NetManager_SetupNetworkPartForServer(NetManager_GetServerPort());
        } else {
            NetManager_LogMessage("Server tried started, but this software cannot run server\n");
            Flow_Show(f, "Server software not included in this game version");
            Flow_Wait(FLOW_FAILURE_WAIT_MS);
        }
    } else {
        NetManager_SetupLocalClientNetwork();
    }
    if (NetManager_isConnected()) return true;
    NetManager_LogMessage("Could not connect, aborting...\n");
    Flow_Show(f, "mp/load_connect_failed");
    Flow_Wait(FLOW_FAILURE_WAIT_MS);
    Flow_DeleteLoadingScreen(f);
    StatusMessageScreen_FreeResource();
    NetManager_LogMessage("Closing socket\n");
    Network_CloseGlobalUDPSocket();
    Flow_RequestEvent(FLOW_EVENT_ABORT_TO_MENU);
    NetManager_PopBufferingState("Flow_RunHandler: Abort to main menu");
    // A dedicated server without its port has nothing to serve: it shuts
    // down in order, but the operator's scripts see the failure.
    if (isServer && AppContext_GetServerDedicatedState()) {
        WarningLog_Warning("The server could not open its port %d.", NetManager_GetServerPort());
        Main_SetExitStatus(1);
    }
    return false;
}

// After the level is loaded, a new client waits for the server's answer to its
// connect request. False when none or a refusal came (the road then goes back
// to the menu).
bool Flow_AwaitConnectResponse(FlowQTask* f) {
    NetManager_LogMessage("Flow: Waiting for server to respond to connect request...\n");
    Flow_Show(f, "mp/load_accept_wait");
    const int32_t isResponse = NetManager_BlockClientConnect(FLOW_CONNECT_SECONDS, FLOW_CONNECT_PAUSE_MS);
    if (!isResponse) {
        Flow_Show(f, "mp/load_lostcontact");
        NetManager_LogMessage("Flow: Client did not receive any connect response from server\n");
    }
    if (NetManager_IsNetworkConnected() && isResponse) {
        Flow_Show(f, "mp/load_initcontact");
        NetManager_LogMessage("Flow: Client connection success\n");
        return true;
    }
    Flow_ShowResponse(f, Network_GetLastConnectionResponse());
    Flow_Wait(FLOW_FAILURE_WAIT_MS);
    Flow_DeleteLoadingScreen(f);
    NetManager_AbortInit();
    Flow_RequestEvent(FLOW_EVENT_ABORT_TO_MENU);
    return false;
}

// A game started in network mode: host or join, load the level with the
// incoming game messages held back, then start the match. Returns false when
// the road ends without the common end of a game start (a client's failed map
// wait).
bool Flow_NetworkGameEvent(FlowQTask* f) {
    // Where this machine stands: already connected, server or client, new server.
    const bool isConnected = NetManager_isConnected() != 0;
    NetManager_SetStartGameStatus(0);
    const bool isServer = isConnected ? NetManager_GetLocalNetworkID() == 0 : !NetManager_isSessionSelected();
    const bool isNewServer = isServer && !isConnected;
    // The menu's loading screen goes.
    Flow_DeleteLoadingScreen(f);
    // A new server starts with fresh session data.
    if (isNewServer) NetManager_InitSessionData();
    // A session or server without its own mission keeps the game's (the
    // "Level" option's) mission.
    if (!isConnected) {
        const int32_t missionID = NetManager_GetMissionID();
        if (missionID > 0) Game_SetGameMission(missionID);
    }
    // The loading screen of the network road.
    Flow_NewLoadingScreen(f);
    // A new client checks the session it chose first.
    if (!isConnected && !isServer && !Flow_CheckSelectedSession(f)) return true;
    // Hold the incoming game messages back while the level loads.
    NetManager_PushBufferingState(1, "Flow_RunHandler:event game");
    // Not yet connected: host or join.
    if (!isConnected && !Flow_SetupNetwork(f, isServer)) return true;
    // The network data and the settings every machine shares.
    if (!isConnected) NetManager_InitData();
    if (!isServer) MapControl_ClearClientState();
    NetManager_InitCommonSettings();
    // Let the screen settle.
    Flow_Wait(FLOW_SETTLE_WAIT_MS);
    LoadingScreen_SetTextColour(f->ptLoadingScreen, 1.0f, 1.0f, 1.0f);
    Flow_Show(f, "");
    Flow_Wait(FLOW_SETTLE_WAIT_MS);
    // Load the level.
    Game_New(&f->tQTask, f->ptLoadingScreen);
    // Back to the flow's frequency.
    LoadingScreen_SetTextColour(f->ptLoadingScreen, 1.0f, 1.0f, 1.0f);
    Flow_SetFrequency(FLOW_FREQUENCY);
    // A client forgets the map state; a server sends its settings.
    if (!isServer)
        MapControl_ClearClientState();
    else
        NetManager_UpdateServerSettings();
    // The network manager runs the game.
    NetManager_SetMode(FLOW_NETMANAGER_MODE_GAME);
    // Already connected: the humans come back and the scoreboard fills.
    if (isConnected) {
        NetManager_ResurrectHumans();
        NetManager_FillScoreboard();
        NetManager_SetMode(FLOW_NETMANAGER_MODE_GAME);
    }
    // A new server joins its own game as a client.
    if (isNewServer) NetManager_StartServerClient();
    // A server resets the map control and the team scores.
    if (isServer) {
        MapControl_ServerReset();
        TeamManager_ClearScore();
    }
    // Let the held-back game messages through.
    NetManager_PopBufferingState("Flow_RunHandler: Normal event game finish");
    // A server tells the others it has finished loading.
    if (isServer) NetManager_SetLoadingAndSendUpdate(0);
    // The game may start.
    NetManager_SetStartGameStatus(1);
    // A first load starts the input timer afresh.
    if (!isConnected) {
        NetManager_ResetAllInput();
        NetManager_LogMessage("First time loading: Reset the input timer\n");
    }
    // A connected client waits for the server to finish loading the map.
    if (isConnected && !isServer) {
        NetManager_LogMessage("Waiting for server to finish loading map...\n");
        Flow_Show(f, "mp/load_server_map_wait");
        if (!NetManager_WaitUntilState(0, 2, 0.15f, 50.0f)) {
            Flow_Show(f, "mp/load_server_map_failed");
            Flow_Wait(FLOW_FAILURE_WAIT_MS);
            Flow_DeleteLoadingScreen(f);
            NetManager_LeaveGame();
            NetManager_Quit();
            return false;
        }
        NetManager_LogMessage("Server finished loading map\n");
        Flow_Show(f, "mp/load_server_map_OK");
    }
    // A new server announces itself and listens for the console.
    if (isNewServer) {
        Flow_Show(f, "mp/load_gamespy");
        NetManager_CreateASE();
        Flow_Show(f, "mp/load_ASE");
        NetManager_CreateGameSpy();
        NetManager_StartConsoleListener();
    }
    // A new client waits for the server's answer to its connect.
    if (!isConnected && !isServer && !Flow_AwaitConnectResponse(f)) return true;
    // The loading screen goes.
    Flow_DeleteLoadingScreen(f);
    return true;
}

// Joining from the command line: find the server given by "IP" and "Port",
// then take a network game start's client road.
void Flow_ClientJoinEvent(FlowQTask* f) {
    // The player's name, and the password unless one is set already.
    std::snprintf(ClientConfig_tClientConfig.zPlayerName, sizeof ClientConfig_tClientConfig.zPlayerName, "%s",
                  AppContext_GetPlayer());
    if (ClientConfig_tClientConfig.zPassword[0] == 0)
        std::snprintf(ClientConfig_tClientConfig.zPassword, sizeof ClientConfig_tClientConfig.zPassword, "%s",
                      AppContext_GetPassword());
    // The display mode and the status messages.
    Game_SetDisplayMode();
    StatusMessageScreen_LoadResource();
    // A loading screen when there is none.
    if (!f->ptLoadingScreen) Flow_NewLoadingScreen(f);
    // Tell the player which server is awaited.
    char address[30];
    std::snprintf(address, sizeof address, "[%s:%d]", AppContext_GetIP(), AppContext_GetPort());
    char text[FLOW_SHOWN_TEXT_SIZE];
    Config_SetLocalizedPhrase(text, sizeof text, "mp/load_response_wait", address, nullptr, nullptr);
    LoadingScreen_UpdateText(f->ptLoadingScreen, text);
    // Look for the server.
    NetManager_LogMessage("Flow: Waiting for server response....(max 25 seconds)\n");
    const int32_t isFound = NetManager_FindSession(AppContext_GetIP(), AppContext_GetPort(), FLOW_FIND_SESSION_MS);
    // Found: take a network game start's client road; otherwise back to the menu.
    if (isFound) {
        NetManager_LogMessage("Flow: Found game at ip:port, starting client...\n");
        Flow_Show(f, "mp/load_game_found");
        Flow_RequestEvent(FLOW_EVENT_GAME);
        return;
    }
    NetManager_LogMessage("Flow: Could not find game at given socket, exiting to menu...\n");
    Flow_Show(f, "mp/load_game_not_found");
    Flow_Wait(FLOW_FAILURE_WAIT_MS);
    Flow_DeleteLoadingScreen(f);
    Flow_RequestEvent(FLOW_EVENT_ABORT_TO_MENU);
}

void Flow_GameEvent(FlowQTask* f) {
    Game_SetDisplayMode();
    StatusMessageScreen_LoadResource();
    if (Game_GetGameMode() == 0) {
        if (!f->ptLoadingScreen) {
            NetManager_LogMessage("Created loading screen\n");
            f->ptLoadingScreen = LoadingScreen_New(10, Game_GetGameMission(), 1);
            LoadingScreen_SetTextColour(f->ptLoadingScreen, 1.0f, 1.0f, 1.0f);
        }
        Game_New(&f->tQTask, f->ptLoadingScreen);
        Flow_DeleteLoadingScreen(f);
        Flow_SetFrequency(FLOW_FREQUENCY);
    } else if (!Flow_NetworkGameEvent(f)) {
        return;
    }
    Flow_DeleteLoadingScreen(f);
}

void Flow_RestartEvent(FlowQTask* f) {
    NetManager_SetStartGameStatus(0);
    Game_Restart();
    NetManager_SetStartGameStatus(1);
    Flow_SetFrequency(FLOW_FREQUENCY);
    f->nActiveEvent = FLOW_EVENT_GAME;
}

void Flow_HandleEvent(FlowQTask* f) {
    Flow_t.isForbidDraw = 1;
    const int32_t event = f->nRequestedEvent;
    f->nActiveEvent = event;
    f->nRequestedEvent = FLOW_EVENT_NONE;
    switch (event) {
        case FLOW_EVENT_QUIT:
            Flow_DeleteGame();
            App_Quit();
        case FLOW_EVENT_INTRO:
        case FLOW_EVENT_INTRO_AGAIN:
            IntroScreen_New(f->ptScreen, 0, 0);
            break;
        case FLOW_EVENT_MAINMENU:
        case FLOW_EVENT_ABORT_TO_MENU:
        case FLOW_EVENT_ABORT_TO_MENU_ALT:
            Flow_MainMenuEvent(f, event);
            break;
        case FLOW_EVENT_GAME:
            Flow_GameEvent(f);
            break;
        case FLOW_EVENT_RESTART_GAME:
            Flow_RestartEvent(f);
            break;
        case FLOW_EVENT_CREDITS:
            IntroScreen_New(f->ptScreen, 1, 0);
            Flow_t.isPlayCredits = 1;
            break;
        case FLOW_EVENT_CLIENT_JOIN:
            Flow_ClientJoinEvent(f);
            break;
        case FLOW_EVENT_QUIT_NOW:
            App_Quit();
        default:
            break;
    }
}

// ---- Handlers ----

void Flow_ActivatedCallback(int32_t, void*) {}

void* Flow_CreateHandler(QTask* task, void*) {
    FlowQTask* f = AsFlow(task);
    Flow_t.ptFlow = f;
    Flow_t.isForbidDraw = 1;
    f->nDrawFrequency = FLOW_DEFAULT_DRAW_FREQUENCY;
    f->ptLoadingScreen = nullptr;

    f->ptAlwaysRun = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    QTask_SetAlwaysRunQTask(f->ptAlwaysRun);

    Flow_SetFrequency(FLOW_FREQUENCY);
    f->nTicksSinceDraw = 0;
    f->nLostTime = 0;
    f->nDrawTicks = 0;

    Config_Load(FLOW_CONFIG_LOAD_PATH);
    // The feed and the logs use the menus' texts for the whole run, also
    // where no menu is made (a headless client) or after the game has gone
    // (the leaves at shutdown).
    MenuManager_HoldLanguageTexts();
    if (Flow_t.iOverrideActivePlayerProfile != -1) {
        Config_SetActivePlayerProfileIndex(Flow_t.iOverrideActivePlayerProfile);
        Flow_t.iOverrideActivePlayerProfile = -1;
    }

    AmmoType_LoadConfig();
    WeaponType_LoadConfig();
    GameMaterial_LoadParameters();
    MagicObjConfigContainer_Load(task, "magicobjconfig.qsc");
    MagicObjConfigContainer_Load(task, "editormagicobjconfig.qsc");
    AnimTrigger_ParseConfigDirectory("LOCAL:animtrigger");
    PhysicsObjType_ParseConfigDirectory("LOCAL:physicsobj");
    const QTaskType lodType = ModelLODSettingsContainer_GetQTaskType();
    if (QTask_IsQTaskTypeValid(lodType)) QTask_NewFn(task, lodType, nullptr);
    HumanAIConfig_LoadSettings(task);
    HumanPlayerConfig_LoadSettings(task);

    f->nActiveEvent = FLOW_EVENT_NONE;
    f->nRequestedEvent = FLOW_EVENT_NONE;

    f->ptScreen = Screen_New(task);
    const QTaskType grabType = ScreenGrab_GetQTaskType();
    if (Flow_t.isScreenGrabOption && f->ptScreen && QTask_IsQTaskTypeValid(grabType))
        QTask_NewFn(f->ptScreen, grabType, nullptr);

    f->ptInputPort = InputPort_New(task);
    {
        const InputPortAxisRates rates[INPUT_NUM_AXES] = {
            FLOW_INPUT_AXIS_RATES, FLOW_INPUT_AXIS_RATES, FLOW_INPUT_AXIS_RATES, FLOW_INPUT_AXIS_RATES};
        InputPort_InitPlayerPort(rates);
    }
    f->ptNetManager = NetManager_New(task);
    NetManager_PushBufferingState(0, "Flow_CreateHandler");
    SoundSys_NewControlQTask(task);

    AppContext_SetActivatedDeactivateCallback(Flow_ActivatedCallback, nullptr);
    Flow_OpenTickLagLog();
    return nullptr;
}

void* Flow_DeleteHandler(QTask* task) {
    FlowQTask* f = AsFlow(task);
    AppContext_SetActivatedDeactivateCallback(nullptr, nullptr);
    Config_Save(FLOW_CONFIG_SAVE_PATH);
    PhysicsObjType_Delete();
    if (QTask_GetAlwaysRunQTask() == f->ptAlwaysRun) QTask_SetAlwaysRunQTask(nullptr);
    QTask_Delete(f->ptAlwaysRun);
    f->ptAlwaysRun = nullptr;
    Flow_CloseTickLagLog();
    MenuManager_ReleaseLanguageTexts();
    Flow_t.ptFlow = nullptr;
    return nullptr;
}

void* Flow_RunHandler(QTask* task) {
    FlowQTask* f = AsFlow(task);
    const int32_t refreshRate = Display_GetCurrentRefreshRate();
    f->nDrawFrequency = refreshRate > 0 ? refreshRate : FLOW_DEFAULT_DRAW_FREQUENCY;
    Flow_RunNetwork();
    bool isWait = false;
    if (ScreenGrab_InProgress()) {
        // Recording frames: one tick and one draw pass per cycle, unpaced and uncounted.
        Flow_RunChildren(f);
        Flow_DrawChildren(f);
    } else {
        Flow_RunNetworkInterrupt();
        isWait = Flow_Schedule(f);
    }
    // SIGINT and SIGTERM only raise a flag; the stop takes the quit event's road.
    if (App_IsStopRequested()) f->nRequestedEvent = FLOW_EVENT_QUIT;
    if (f->nRequestedEvent != FLOW_EVENT_NONE) Flow_HandleEvent(f);
    Timer_nTicks = f->nTicks;
    // Waiting last keeps the cycle's own work out of the next tick's lateness.
    if (isWait) Flow_WaitForNextTick(f);
    return nullptr;
}

}  // namespace

// ---- The clock (the layers below read it through their door) ----

QTask* Flow_GetQTask() { return Flow_t.ptFlow ? &Flow_t.ptFlow->tQTask : nullptr; }

void Flow_RequestEvent(int32_t event) {
    if (Flow_t.ptFlow) Flow_t.ptFlow->nRequestedEvent = event;
}

int32_t Flow_GetFrequency() { return Flow_t.ptFlow ? Flow_t.ptFlow->nFrequency : 0; }

int32_t Flow_GetTicks() { return Flow_t.ptFlow ? Flow_t.ptFlow->nTicks : 0; }

int32_t Flow_GetDrawDeltaTime() {
    const FlowQTask* f = Flow_t.ptFlow;
    if (!f) return 0;
    return static_cast<int32_t>(Flow_ClockOf(f->nDrawTicks, f->nDrawFrequency) - Flow_ClockOf(f->nTicks, f->nFrequency));
}

void Flow_SuspendTiming() {
    if (Flow_t.nSuspend++ == 0) Flow_t.nSuspendTime = FlowClock_ReadClock();
}

void Flow_ResumeTiming() {
    if (Flow_t.nSuspend == 0) return;  // a resume without its suspend changes nothing
    if (--Flow_t.nSuspend != 0) return;
    if (FlowQTask* f = Flow_t.ptFlow) {
        // Only suspended time inside the current schedule is removed from it.
        const int64_t from = Flow_t.nSuspendTime > f->nStartTime ? Flow_t.nSuspendTime : f->nStartTime;
        const int64_t now = FlowClock_ReadClock();
        if (now > from) f->nLostTime += now - from;
    }
}

QTaskEvent Flow_GetDrawInterpolateQTaskEvent() { return Flow_t.eDrawInterpolateEvent; }

QTaskList* Flow_GetDrawInterpolateQTaskList() { return Flow_t.ptDrawInterpolateList; }

namespace {

constexpr FlowClockTable kFlowClockTable = {
    .pfGetQTask = Flow_GetQTask,
    .pfRequestEvent = Flow_RequestEvent,
    .pfGetFrequency = Flow_GetFrequency,
    .pfGetTicks = Flow_GetTicks,
    .pfGetDrawDeltaTime = Flow_GetDrawDeltaTime,
    .pfSuspendTiming = Flow_SuspendTiming,
    .pfResumeTiming = Flow_ResumeTiming,
    .pfGetDrawInterpolateQTaskEvent = Flow_GetDrawInterpolateQTaskEvent,
    .pfGetDrawInterpolateQTaskList = Flow_GetDrawInterpolateQTaskList,
    .pfSetFrequency = Flow_SetFrequency,
};

// ---- Script functions ----

ScriptValue Flow_RequestEventScript(ScriptContext, ScriptArgs* args) {
    Flow_RequestEvent(Script_EvalArgInt(args, 0));
    return ScriptValue{1, 1.0, ""};
}

ScriptValue Flow_IsPlayCreditsScript(ScriptContext, ScriptArgs*) {
    const int32_t isPlayCredits = Flow_t.isPlayCredits ? 1 : 0;
    Flow_t.isPlayCredits = 0;
    return ScriptValue{isPlayCredits, static_cast<double>(isPlayCredits), ""};
}

void Flow_ScreenshotOption(const char*) { Flow_t.isScreenGrabOption = 1; }

}  // namespace

void Flow_Open() {
    Flow_t = FlowState{};
    Flow_t.eType = QTask_NewQTaskType("Flow", sizeof(FlowQTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(Flow_t.eType, QTASK_EVENT_CREATE, Flow_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(Flow_t.eType, QTASK_EVENT_RUN, Flow_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(Flow_t.eType, QTASK_EVENT_DELETE, Flow_DeleteHandler);
    Flow_t.eDrawInterpolateEvent = QTask_NewQTaskEventNoContextFn(Flow_t.eType, "Flow-DrawInterpolate");
    Flow_t.ptDrawInterpolateList = QTaskList_New(FLOW_DRAW_INTERPOLATE_LIST_SIZE);
    for (const FlowEventConstant& c : kFlowEventConstants) Script_RegisterConst(c.zName, c.nEvent);
    Script_RegisterFunction("Flow_RequestEvent", Flow_RequestEventScript, 0, 1);
    Script_RegisterFunction("Flow_IsPlayCredits", Flow_IsPlayCreditsScript, 0, 0);
    AppMain_ParseCmdLineArgs("screenshot", Flow_ScreenshotOption);
    FlowClock_InstallTable(&kFlowClockTable);
}

void Flow_Close() {
    FlowClock_InstallTable(nullptr);
    Script_RemoveSymbol("Flow_IsPlayCredits");
    Script_RemoveSymbol("Flow_RequestEvent");
    for (const FlowEventConstant& c : kFlowEventConstants) Script_RemoveSymbol(c.zName);
    if (Flow_t.ptDrawInterpolateList) QTaskList_Delete(Flow_t.ptDrawInterpolateList);
    if (Flow_t.eDrawInterpolateEvent != QTASK_EVENT_NULL) QTask_DeleteQTaskEventNoContext(Flow_t.eDrawInterpolateEvent);
    if (Flow_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Flow_t.eType);
    Flow_t = FlowState{};
}

QTask* Flow_New(QTask* parent) {
    if (Flow_t.ptFlow) LDebug_Fatal("Flow_New: the root flow task exists already.");
    return QTask_NewFn(parent, Flow_t.eType, nullptr);
}

QTaskType Flow_GetQTaskType() { return Flow_t.eType; }
QTask* Flow_GetScreenQTask() { return Flow_t.ptFlow ? Flow_t.ptFlow->ptScreen : nullptr; }
QTask* Flow_GetInputPortQTask() { return Flow_t.ptFlow ? Flow_t.ptFlow->ptInputPort : nullptr; }
QTask* Flow_GetNetManagerQTask() { return Flow_t.ptFlow ? Flow_t.ptFlow->ptNetManager : nullptr; }
int32_t Flow_IsNetManagerQTask() { return Flow_t.ptFlow && Flow_t.ptFlow->ptNetManager ? 1 : 0; }

int32_t Flow_GetActiveEvent() { return Flow_t.ptFlow ? Flow_t.ptFlow->nActiveEvent : FLOW_EVENT_NONE; }

void Flow_SetFrequency(int32_t frequency) {
    if (frequency < 1) LDebug_Fatal("Flow_SetFrequency: %d ticks per second is not a frequency.", frequency);
    if (FlowQTask* f = Flow_t.ptFlow) {
        f->nStartTime = FlowClock_ReadClock();
        f->nLostTime = 0;
        f->nTicks = 0;
        f->nDrawTicks = 0;
        f->nFrequency = frequency;
        f->isFrequencySet = 1;
    }
    SoundSys_SetFrequency(frequency);
}

void Flow_RunNetwork() {
    if (Flow_t.ptFlow && Flow_t.ptFlow->ptNetManager) NetManager_RunHandler(Flow_t.ptFlow->ptNetManager);
}

void Flow_RunNetworkInterrupt() { NetManager_RunNetworkInterrupt(); }
void Flow_NetLoad() { NetworkConfig_LoadConfig(); }

void Flow_NetSave() {
    if (Game_GetGameMode() == 1) NetworkConfig_SaveConfig();
}

void Flow_LeaveNetGame() {
    if (Game_GetGameMode() == 1) NetManager_LeaveGame();
}

void Flow_SetOverrideActivePlayerProfile(int32_t index) { Flow_t.iOverrideActivePlayerProfile = index; }

void Flow_ReloadSettingsHandler() {
    GameMaterial_LoadParameters();
    GameMaterial_RegisterParameters(Game_GetWorld());
}

void Flow_CheckDebugRestartTimer() {}
