#include "multiplayer/netmanager.h"

#include "foundation/pc_appcontext.h"

// STAND-IN: the module's registrations replace these empty bodies.
void NetManager_Open() {}
void NetManager_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void NetManager_AbortInit() {}
void NetManager_ClearRunTimers() {}
void NetManager_CopySelectedServerSettings() {}
void NetManager_CreateASE() {}
void NetManager_CreateGameSpy() {}
void NetManager_FillScoreboard() {}
void NetManager_InitCommonSettings() {}
void NetManager_InitData() {}
void NetManager_InitSessionData() {}
void NetManager_UpdateServerSettings() {}
void NetManager_LeaveGame() {}
void NetManager_LocalRestartMap() {}
void NetManager_Quit() {}
void NetManager_ResetAllInput() {}
void NetManager_ResurrectHumans() {}
void NetManager_RunNetworkInterrupt() {}
void NetManager_SetupLocalClientNetwork() {}
void NetManager_StartConsoleListener() {}
void NetManager_StartServerClient() {}
int32_t NetManager_BlockClientConnect(float /*seconds*/, int32_t /*pauseMs*/) { return 0; }
void NetManager_ChangeLocalMap(int32_t /*missionID*/) {}
int32_t NetManager_FindSession(const char* /*address*/, int32_t /*port*/, int32_t /*timeoutMs*/) { return 0; }
int32_t NetManager_GetFirstActiveMap() { return -1; }
int32_t NetManager_GetLocalNetworkID() { return 0; }
int32_t NetManager_GetMissionID() { return 0; }
NetworkClient* NetManager_GetNextClient(NetworkClient* /*client*/) { return nullptr; }
const char* NetManager_GetSelectedSessionVersion() { return ""; }
int32_t NetManager_GetServerPort() { return AppContext_GetPort() >= 1 ? AppContext_GetPort() : 0; }
int32_t NetManager_isConnected() { return 0; }
int32_t NetManager_IsNetworkConnected() { return 0; }
int32_t NetManager_IsSelectedSessionCompatible() { return 0; }
int32_t NetManager_IsSelectedSessionNonFull() { return 0; }
int32_t NetManager_IsSelectedSessionNonProtected() { return 0; }
int32_t NetManager_isSessionSelected() { return 0; }
int32_t NetManager_IsServerSupported() { return 1; }
void NetManager_LogMessage(const char* /*text*/) {}
QTask* NetManager_New(QTask* /*parent*/) { return nullptr; }
void NetManager_PushBufferingState(int32_t /*state*/, const char* /*label*/) {}
void NetManager_PopBufferingState(const char* /*label*/) {}
void* NetManager_RunHandler(QTask* /*task*/) { return nullptr; }
void NetManager_SetLoadingAndSendUpdate(int32_t /*loading*/) {}
void NetManager_SetMode(int32_t /*mode*/) {}
void NetManager_SetStartGameStatus(int32_t /*status*/) {}
void NetManager_SetupNetworkPartForServer(int32_t /*port*/) {}
void NetManager_UpdateLevelTimers(uint16_t* /*ticks*/, int32_t /*toTimers*/) {}
int32_t NetManager_WaitUntilState(int32_t /*state*/, int32_t /*steps*/, float /*seconds*/, float /*timeout*/) {
    return 0;
}
