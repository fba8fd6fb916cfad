// Session start, server search, connection handshake and session end.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct NetworkClient;

// The server port when neither the command line nor the configuration gives one.
constexpr int32_t NETMANAGER_DEFAULT_SERVER_PORT = 26001;

// The session's description (the server-info record on the wire, 364 bytes
// little-endian; the transport writes it field by field).
struct ServerSettings {
    char zName[64];
    char zVersion[10];
    uint8_t acReserved0[2];
    int32_t nMissionID;
    uint8_t isPassword;
    uint8_t nPlayers;  // NetworkClient records present
    uint8_t nMaxPlayers;
    uint8_t nObjective;
    uint8_t anTeamScore[2];
    uint8_t nLoadingHosts;
    uint8_t anObjectiveState[8];
    uint8_t nReserved1;
    int32_t anObjectiveAchiever[8];
    uint8_t abTeamTerminals[32];
    uint16_t anLevelTimers[32];
    uint8_t aacLifts[16][4];
    uint8_t nMapRound;
    int8_t nMapRoundLimit;
    int8_t nTeamScoreLimit;
    uint8_t nReserved2;
    int32_t nObjectiveEndTime;
    int32_t nMissionEndTime;
    int32_t nObjectiveTime;
    int32_t nWarmUpEndTime;
    int32_t nWarmUp;
    int32_t nMapEndTime;
    int32_t nMapTimeLimit;  // ms, -1 none
    int32_t nSpawnAreaID;
    int32_t nSpawnTimer;
    int32_t nSpawnCost;
    uint8_t isShop;
    uint8_t isTeamDamage;
    uint8_t isAutoBalance;
    uint8_t nReserved3;
    int32_t nSpecMode;
    int32_t nTimeStamp;
    int32_t nAutoKick;
    int32_t nBombRepositionTime;
    uint8_t isForceFirstSpec;
    uint8_t acReserved4[3];
    int32_t nSpawnSafeTime;
    uint8_t isSniperRifles;
    uint8_t acReserved5[3];
};
static_assert(sizeof(ServerSettings) == 364);

void NetManager_Open();
void NetManager_Close();

void NetManager_AbortInit();
void NetManager_ClearRunTimers();
void NetManager_CopySelectedServerSettings();
// The query responders as children of the manager, on the game socket and the
// server port; GameSpy announces the server when the configuration says public.
void NetManager_CreateASE();
void NetManager_CreateGameSpy();
void NetManager_FillScoreboard();
void NetManager_InitCommonSettings();
void NetManager_InitData();
void NetManager_InitSessionData();
void NetManager_UpdateServerSettings();
void NetManager_LeaveGame();
void NetManager_LocalRestartMap();
void NetManager_Quit();
void NetManager_ResetAllInput();
void NetManager_ResurrectHumans();
void NetManager_RunNetworkInterrupt();
void NetManager_SetupLocalClientNetwork();
void NetManager_StartConsoleListener();
void NetManager_StartServerClient();
// No response: 0.
int32_t NetManager_BlockClientConnect(float seconds, int32_t pauseMs);
void NetManager_ChangeLocalMap(int32_t missionID);
// Nothing found: 0.
int32_t NetManager_FindSession(const char* address, int32_t port, int32_t timeoutMs);
// An empty map list: -1.
int32_t NetManager_GetFirstActiveMap();
// The server is 0.
int32_t NetManager_GetLocalNetworkID();
int32_t NetManager_GetMissionID();
// The manager's NetworkClient children in order: the first when given none,
// none after the last.
NetworkClient* NetManager_GetNextClient(NetworkClient* client);
const char* NetManager_GetSelectedSessionVersion();
// The "Port" option when at least 1, else the configuration's port.
int32_t NetManager_GetServerPort();
// Answers about the session: none is open or selected.
int32_t NetManager_isConnected();
int32_t NetManager_IsNetworkConnected();
int32_t NetManager_IsSelectedSessionCompatible();
int32_t NetManager_IsSelectedSessionNonFull();
int32_t NetManager_IsSelectedSessionNonProtected();
int32_t NetManager_isSessionSelected();
// This program is a server.
int32_t NetManager_IsServerSupported();
// Writes "[hh:mm:ss] text" (UTC) to the multiplayer log.
void NetManager_LogMessage(const char* text);
// Receives every formatted log line as well (null removes); for tools and tests.
using NetManager_LogObserverFn = void (*)(const char* line);
void NetManager_SetLogObserver(NetManager_LogObserverFn fn);
// Sends a game message (code and time stamp first) to destination from sender;
// unreliable 0 sends guaranteed.
int32_t NetManager_SendGameMessage(int32_t destination, int32_t sender, int32_t unreliable, const void* message,
                                   int32_t size);
// The session clock, milliseconds.
int32_t NetManager_GetTimer();
// 1 while hosting and sending faster than the choke limit.
int32_t NetManager_IsChoke();
// Simulated loss on sending, in packets per 1000 ("ploss").
int32_t NetManager_GetPacketLoss();
// Milliseconds to wait after a guaranteed packet's sends before the next.
int32_t NetManager_GetResendDelay(int32_t sends, int32_t destination);
// A packet from the member arrived (its idle clock).
void NetManager_RegisterInput(int32_t networkID);
// When the last packet from the member arrived (0 never).
int32_t NetManager_GetLastInputTime(int32_t networkID);
int32_t NetManager_GetPing(int32_t networkID);
// The round has started: the server answers server-info requests.
int32_t NetManager_IsShouldSendServerInfo();
// Players and loading hosts fill the server.
int32_t NetManager_IsServerFullIncludingLoading();
QTask* NetManager_New(QTask* parent);
// The network manager's task, or null.
QTask* NetManager_GetQTask();
// The session's settings record.
ServerSettings* NetManager_GetActiveSettngs();
// The highest outgoing rate measured, kilobytes a second.
float NetManager_MaxServerOut();
void NetManager_PushBufferingState(int32_t state, const char* label);
void NetManager_PopBufferingState(const char* label);
// The network manager's "Run" handler.
void* NetManager_RunHandler(QTask* task);
void NetManager_SetLoadingAndSendUpdate(int32_t loading);
void NetManager_SetMode(int32_t mode);
void NetManager_SetStartGameStatus(int32_t status);
void NetManager_SetupNetworkPartForServer(int32_t port);
// Copies level-timer ticks out of (0) or back into (not 0) the timers.
void NetManager_UpdateLevelTimers(uint16_t* ticks, int32_t toTimers);
// The state is never reached: 0.
int32_t NetManager_WaitUntilState(int32_t state, int32_t steps, float seconds, float timeout);
