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

int32_t FindClientFromHuman(QTask* human) {
    const NetworkClient* c = NetManager_FindClientFromHumanQTask(human);
    return c ? c->nNetworkID : -1;
}

int32_t GetClientCount() {
    int32_t n = 0;
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c)) ++n;
    return n;
}

int32_t GetClientAt(int32_t index) {
    if (index < 0) return -1;
    NetworkClient* c = NetManager_GetNextClient(nullptr);
    for (int32_t i = 0; c && i < index; ++i) c = NetManager_GetNextClient(c);
    return c ? c->nNetworkID : -1;
}

int32_t IsClient(int32_t networkID) { return NetManager_GetClientFromNetworkID(networkID) ? 1 : 0; }
int32_t IsClientLocal(int32_t networkID) {
    const NetworkClient* c = NetManager_GetClientFromNetworkID(networkID);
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
    return c && (c->isSayAllActive || c->isSayTeamActive) ? 1 : 0;
}
int32_t GetClientSpawnProtectionTicks(int32_t networkID) {
    const NetworkClient* c = NetManager_GetClientFromNetworkID(networkID);
    return c ? c->nSpawnProtectionTicks : 0;
}
int32_t GetClientSpectateTarget(int32_t networkID) {
    const NetworkClient* c = NetManager_GetClientFromNetworkID(networkID);
    return c ? c->nSpectateTarget : -1;
}
int32_t GetClientLowDelay(int32_t networkID) { return Client_GetLowDelay(NetManager_GetClientFromNetworkID(networkID)); }
int32_t GetClientHighDelay(int32_t networkID) {
    return Client_GetHighDelay(NetManager_GetClientFromNetworkID(networkID));
}
int32_t GetClientDeltaSpeedForceUpdate(int32_t networkID) {
    return Client_GetDeltaSpeedForceUpdate(NetManager_GetClientFromNetworkID(networkID));
}

int32_t GetSmoothPercent() { return ServerConfig_tServerConfig.nSmoothPercent; }
int32_t IsTeamDamage() { return ServerConfig_tServerConfig.nTeamDamage; }
int32_t GetBombTime() { return ServerConfig_tServerConfig.nBombTime; }
int32_t GetUpdateNearDistance() { return ServerConfig_tServerConfig.nUpdateNearDistance; }
int32_t GetUpdateFarDistance() { return ServerConfig_tServerConfig.nUpdateFarDistance; }
int32_t GetBombRepositionTime() {
    const ServerSettings* s = NetManager_GetActiveSettngs();
    return s ? s->nBombRepositionTime : 0;
}
int32_t GetDeadTicks() {
    const NetManagerQTask* m = NetManager_GetManager();
    return m ? m->nDeadTicks : 0;
}
void ClearDeadTicks() {
    if (NetManagerQTask* m = NetManager_GetManager()) m->nDeadTicks = 0;
}

constexpr NetGameTable kSession = {
    NetManager_RegisterGameMessage,
    NetManager_RemoveGameMessage,
    NetManager_GetGameMessageQTaskEvent,
    NetManager_SendGameMessage,
    NetManager_GetLocalNetworkID,
    NetManager_GetTimer,
    NetManager_GetMode,
    NetManager_SetMode,
    NetManager_LogMessage,
    FindClientFromHuman,
    GetClientCount,
    GetClientAt,
    IsClient,
    IsClientLocal,
    GetClientTeam,
    GetClientHuman,
    GetClientName,
    IsClientTalking,
    GetClientSpawnProtectionTicks,
    GetClientSpectateTarget,
    GetClientLowDelay,
    GetClientHighDelay,
    GetClientDeltaSpeedForceUpdate,
    Client_GetGlobalPriority,
    GetSmoothPercent,
    IsTeamDamage,
    GetBombTime,
    GetUpdateNearDistance,
    GetUpdateFarDistance,
    GetBombRepositionTime,
    GetDeadTicks,
    ClearDeadTicks,
    NetMission_GetAttackingTeam,
    NetMission_GetDefendingTeam,
    NetMission_GetObjective,
    NetMission_GetCurrentObjective,
    NetMission_IsWarmUp,
    NetMission_GetComputerHilightTask,
    SpawnArea_GetQTaskType,
    SpawnArea_GetTeam,
    SpawnArea_isInsideAnyActiveSpawnAreaForTeam,
    SpawnPoint_GetQTaskType,
    SpawnPoint_GetSpawnPointFromID,
    SpawnPoint_GetPositionAndOrientation,
    NetManager_KeyPressedHandler,
    NetManager_RequestDropWeapon,
    NetManager_DropWeapon,
    Server_SendAreaActivateMessage,
    Server_WriteBombFuse,
    RadioCom_AutoTransmit,
    NetworkCommand_SetEvalResponse,
    NetworkGameItem_RegisterGameItem,
    NetworkGameItem_RemoveGameItem,
    NetworkGameItem_GetQTaskFromID,
    NetworkGameItem_GetGetGameItemDataQTaskEvent,
    NetworkGameItem_GetGameItemUpdateQTaskEvent,
};

}  // namespace

void NetManager_LinkGame() { NetGame_Install(&kSession); }
void NetManager_UnlinkGame() { NetGame_Install(nullptr); }
