// The session's side of the game-message door: what gameplay asks of the
// session, answered from the manager, the member records, the mission, the
// spawn places and the game-item registry. Installed by NetManager_Open.
#include "level/netgame.h"

#include "multiplayer/client.h"
#include "multiplayer/clientpriority.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmission.h"
#include "multiplayer/networkcommand.h"
#include "multiplayer/networkconfig.h"
#include "multiplayer/networkgameitem.h"
#include "multiplayer/radiocom.h"
#include "multiplayer/serverhandlers.h"
#include "multiplayer/spawnarea.h"
#include "multiplayer/spawnpoint.h"

namespace {

// Returns -1 when the human belongs to no client; the team, client-at and spectate-target lookups
// below use the same -1 for "none".
int32_t FindClientFromHuman(QTask* human) {
    const NetworkClient* c = NetManager_FindClientFromHumanQTask(human);
    return c ? c->nNetworkID : -1;
}

// Walks the whole client list on each call.
int32_t GetClientCount() {
    int32_t n = 0;
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c)) ++n;
    return n;
}

// Returns the network ID of the index-th client in NetManager_GetNextClient order, or -1 for a
// negative index or one past the end; with two clients, index 2 gives -1. Each call walks from the
// start, so a loop over GetClientCount does quadratic work.
int32_t GetClientAt(int32_t index) {
    if (index < 0) return -1;
    NetworkClient* c = NetManager_GetNextClient(nullptr);
    for (int32_t i = 0; c && i < index; ++i) c = NetManager_GetNextClient(c);
    return c ? c->nNetworkID : -1;
}

int32_t IsClient(int32_t networkID) { return NetManager_GetClientFromNetworkID(networkID) ? 1 : 0; }
int32_t IsClientLocal(int32_t networkID) {
    const NetworkClient* c = NetManager_GetClientFromNetworkID(networkID);
    // Returns 0 when there is no record or the local flag is clear.
    return c && (c->bFlags & CLIENT_FLAG_LOCAL) ? 1 : 0;
}
int32_t GetClientTeam(int32_t networkID) {
    const NetworkClient* c = NetManager_GetClientFromNetworkID(networkID);
    return c ? c->nTeam : -1;
}
QTask* GetClientHuman(int32_t networkID) { return Client_GetHuman(NetManager_GetClientFromNetworkID(networkID)); }
const char* GetClientName(int32_t networkID) {
    const NetworkClient* c = NetManager_GetClientFromNetworkID(networkID);
    return c ? c->zName : "";
}
int32_t IsClientTalking(int32_t networkID) {
    const NetworkClient* c = NetManager_GetClientFromNetworkID(networkID);
    // Counts as talking when either the say-all or the say-team channel is active.
    return c && (c->isSayAllActive || c->isSayTeamActive) ? 1 : 0;
}
// A missing record reads as 0 ticks of protection.
int32_t GetClientSpawnProtectionTicks(int32_t networkID) {
    const NetworkClient* c = NetManager_GetClientFromNetworkID(networkID);
    return c ? c->nSpawnProtectionTicks : 0;
}
int32_t GetClientSpectateTarget(int32_t networkID) {
    const NetworkClient* c = NetManager_GetClientFromNetworkID(networkID);
    return c ? c->nSpectateTarget : -1;
}
int32_t GetClientLowDelay(int32_t networkID) {
    return Client_GetLowDelay(NetManager_GetClientFromNetworkID(networkID));
}
int32_t GetClientHighDelay(int32_t networkID) {
    return Client_GetHighDelay(NetManager_GetClientFromNetworkID(networkID));
}
int32_t GetClientDeltaSpeedForceUpdate(int32_t networkID) {
    return Client_GetDeltaSpeedForceUpdate(NetManager_GetClientFromNetworkID(networkID));
}

// These five values are read from the global server configuration on every call, so a change takes
// effect on the next read.
int32_t GetSmoothPercent() { return ServerConfig_tServerConfig.nSmoothPercent; }
int32_t IsTeamDamage() { return ServerConfig_tServerConfig.nTeamDamage; }
int32_t GetBombTime() { return ServerConfig_tServerConfig.nBombTime; }
int32_t GetUpdateNearDistance() { return ServerConfig_tServerConfig.nUpdateNearDistance; }
int32_t GetUpdateFarDistance() { return ServerConfig_tServerConfig.nUpdateFarDistance; }
// Comes from the active settings and is 0 when none are active.
int32_t GetBombRepositionTime() {
    const ServerSettings* s = NetManager_GetActiveSettngs();
    return s ? s->nBombRepositionTime : 0;
}
// The dead-tick count lives on the manager; it reads as 0 without a manager, and clearing it then
// does nothing.
int32_t GetDeadTicks() {
    const NetManagerQTask* m = NetManager_GetManager();
    return m ? m->nDeadTicks : 0;
}
void ClearDeadTicks() {
    if (NetManagerQTask* m = NetManager_GetManager()) m->nDeadTicks = 0;
}

// Gameplay calls the session only through this table. Designated initializers leave any
// NetGameTable field not named here zero-initialized.
constexpr NetGameTable kSession = {
    .pfRegisterGameMessage = NetManager_RegisterGameMessage,
    .pfRemoveGameMessage = NetManager_RemoveGameMessage,
    .pfGetGameMessageQTaskEvent = NetManager_GetGameMessageQTaskEvent,
    .pfSendGameMessage = NetManager_SendGameMessage,
    .pfGetLocalNetworkID = NetManager_GetLocalNetworkID,
    .pfGetTimer = NetManager_GetTimer,
    .pfGetMode = NetManager_GetMode,
    .pfSetMode = NetManager_SetMode,
    .pfLogMessage = NetManager_LogMessage,
    .pfFindClientFromHuman = FindClientFromHuman,
    .pfGetClientCount = GetClientCount,
    .pfGetClientAt = GetClientAt,
    .pfIsClient = IsClient,
    .pfIsClientLocal = IsClientLocal,
    .pfGetClientTeam = GetClientTeam,
    .pfGetClientHuman = GetClientHuman,
    .pfGetClientName = GetClientName,
    .pfIsClientTalking = IsClientTalking,
    .pfGetClientSpawnProtectionTicks = GetClientSpawnProtectionTicks,
    .pfGetClientSpectateTarget = GetClientSpectateTarget,
    .pfGetClientLowDelay = GetClientLowDelay,
    .pfGetClientHighDelay = GetClientHighDelay,
    .pfGetClientDeltaSpeedForceUpdate = GetClientDeltaSpeedForceUpdate,
    .pfGetGlobalPriority = Client_GetGlobalPriority,
    .pfGetSmoothPercent = GetSmoothPercent,
    .pfIsTeamDamage = IsTeamDamage,
    .pfGetBombTime = GetBombTime,
    .pfGetUpdateNearDistance = GetUpdateNearDistance,
    .pfGetUpdateFarDistance = GetUpdateFarDistance,
    .pfGetBombRepositionTime = GetBombRepositionTime,
    .pfGetDeadTicks = GetDeadTicks,
    .pfClearDeadTicks = ClearDeadTicks,
    .pfGetAttackingTeam = NetMission_GetAttackingTeam,
    .pfGetDefendingTeam = NetMission_GetDefendingTeam,
    .pfGetObjective = NetMission_GetObjective,
    .pfGetCurrentObjective = NetMission_GetCurrentObjective,
    .pfIsWarmUp = NetMission_IsWarmUp,
    .pfGetComputerHilightTask = NetMission_GetComputerHilightTask,
    .pfGetSpawnAreaQTaskType = SpawnArea_GetQTaskType,
    .pfGetSpawnAreaTeam = SpawnArea_GetTeam,
    .pfIsInsideActiveSpawnArea = SpawnArea_isInsideAnyActiveSpawnAreaForTeam,
    .pfGetSpawnPointQTaskType = SpawnPoint_GetQTaskType,
    .pfGetSpawnPointFromID = SpawnPoint_GetSpawnPointFromID,
    .pfGetSpawnPointPosition = SpawnPoint_GetPositionAndOrientation,
    .pfKeyPressed = NetManager_KeyPressedHandler,
    .pfRequestDropWeapon = NetManager_RequestDropWeapon,
    .pfDropWeapon = NetManager_DropWeapon,
    .pfSendAreaActivate = Server_SendAreaActivateMessage,
    .pfWriteBombFuse = Server_WriteBombFuse,
    .pfRadioAutoTransmit = RadioCom_AutoTransmit,
    .pfSetEvalResponse = NetworkCommand_SetEvalResponse,
    .pfRegisterGameItem = NetworkGameItem_RegisterGameItem,
    .pfRemoveGameItem = NetworkGameItem_RemoveGameItem,
    .pfGetGameItemQTask = NetworkGameItem_GetQTaskFromID,
    .pfGetGameItemDataQTaskEvent = NetworkGameItem_GetGetGameItemDataQTaskEvent,
    .pfGetGameItemUpdateQTaskEvent = NetworkGameItem_GetGameItemUpdateQTaskEvent,
};

}  // namespace

// Installs a pointer to the constant table; unlinking installs null, so the two calls should be
// made in pairs.
void NetManager_LinkGame() { NetGame_Install(&kSession); }
void NetManager_UnlinkGame() { NetGame_Install(nullptr); }
