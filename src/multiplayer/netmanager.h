// Session start, server search, connection handshake and session end.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct NetworkClient;

void NetManager_Open();
void NetManager_Close();

void NetManager_AbortInit();
void NetManager_ClearRunTimers();
void NetManager_CopySelectedServerSettings();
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
// No clients.
NetworkClient* NetManager_GetNextClient(NetworkClient* client);
const char* NetManager_GetSelectedSessionVersion();
// The "Port" option when at least 1.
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
// Simulated loss on sending, in packets per 1000 ("ploss").
int32_t NetManager_GetPacketLoss();
// Milliseconds to wait after a guaranteed packet's sends before the next.
int32_t NetManager_GetResendDelay(int32_t sends, int32_t destination);
// A packet from the member arrived (its idle clock).
void NetManager_RegisterInput(int32_t networkID);
// The round has started: the server answers server-info requests.
int32_t NetManager_IsShouldSendServerInfo();
// Players and loading hosts fill the server.
int32_t NetManager_IsServerFullIncludingLoading();
QTask* NetManager_New(QTask* parent);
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
