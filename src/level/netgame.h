// The network game as gameplay sees it: game messages (register, send), this
// machine's network id (0 on the server, -1 alone), the local player's mode,
// the session clock, the members by network id, the match's teams and
// objectives, spawn areas and points, and the network game items. The session
// installs its table when it opens (NetManager_Open) and removes it when it
// closes; until then every function answers as an idle session does: no id,
// no members, nothing sent, mode 0, attackers 0 and defenders 1.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

// Four-character message code: the first character in the most significant byte.
constexpr int32_t NetManager_Code(const char (&c)[5]) {
    return int32_t((uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
                   (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3])));
}
// Milliseconds from then to now on the millisecond timer, right across its wrap
// (after 24.8 days).
inline int32_t NetManager_Since(int32_t now, int32_t then) { return int32_t(uint32_t(now) - uint32_t(then)); }

// Local modes; those without a script constant have no name there.
constexpr int32_t NETMANAGER_MODE_SELECTTEAM = 0;
constexpr int32_t NETMANAGER_MODE_SELECTSKIN = 1;
constexpr int32_t NETMANAGER_MODE_SPECTATE = 2;
constexpr int32_t NETMANAGER_MODE_SHOP = 3;
constexpr int32_t NETMANAGER_MODE_RADIO = 4;
constexpr int32_t NETMANAGER_MODE_SPAWN = 5;
constexpr int32_t NETMANAGER_MODE_WARMUP = 6;
constexpr int32_t NETMANAGER_MODE_PLAY = 7;
constexpr int32_t NETMANAGER_MODE_DEAD = 8;
constexpr int32_t NETMANAGER_MODE_ROUNDOVER = 9;
constexpr int32_t NETMANAGER_MODE_LOADED = 10;

// What every message handler receives (the context of its event).
struct GameMessageArgs {
    int32_t nSender;
    int32_t nLocalNetworkID;
    int32_t nSize;  // envelope size
    const uint8_t* ptEnvelope;  // the message starts at offset 8
};

// The weapon-drop request (code and time stamp included).
constexpr int32_t NETMANAGER_RQDR_SIZE = 72;

// Every entry must be set.
struct NetGameTable {
    // ---- Game messages ----
    void (*pfRegisterGameMessage)(int32_t code, QTaskEvent event, int32_t flags);
    void (*pfRemoveGameMessage)(int32_t code);
    QTaskEvent (*pfGetGameMessageQTaskEvent)(int32_t code);
    // destination 0 is the server; unreliable 0 sends guaranteed; -1 refused.
    int32_t (*pfSendGameMessage)(int32_t destination, int32_t sender, int32_t unreliable, const void* message,
                                 int32_t size);
    int32_t (*pfGetLocalNetworkID)();
    int32_t (*pfGetTimer)();
    int32_t (*pfGetMode)();
    void (*pfSetMode)(int32_t mode);
    void (*pfLogMessage)(const char* text);
    // ---- Members by network id (-1: none) ----
    int32_t (*pfFindClientFromHuman)(QTask* human);
    // The members in join order: how many, and the id of the one at the index.
    int32_t (*pfGetClientCount)();
    int32_t (*pfGetClientAt)(int32_t index);
    int32_t (*pfIsClient)(int32_t networkID);
    int32_t (*pfIsClientLocal)(int32_t networkID);
    int32_t (*pfGetClientTeam)(int32_t networkID);
    QTask* (*pfGetClientHuman)(int32_t networkID);
    const char* (*pfGetClientName)(int32_t networkID);
    int32_t (*pfIsClientTalking)(int32_t networkID);
    int32_t (*pfGetClientSpawnProtectionTicks)(int32_t networkID);
    int32_t (*pfGetClientSpectateTarget)(int32_t networkID);
    int32_t (*pfGetClientLowDelay)(int32_t networkID);
    int32_t (*pfGetClientHighDelay)(int32_t networkID);
    int32_t (*pfGetClientDeltaSpeedForceUpdate)(int32_t networkID);
    int32_t (*pfGetGlobalPriority)(double nearDistance, double farDistance);
    // ---- Server settings ----
    int32_t (*pfGetSmoothPercent)();
    int32_t (*pfIsTeamDamage)();
    int32_t (*pfGetBombTime)();
    int32_t (*pfGetUpdateNearDistance)();
    int32_t (*pfGetUpdateFarDistance)();
    int32_t (*pfGetBombRepositionTime)();
    int32_t (*pfGetDeadTicks)();
    void (*pfClearDeadTicks)();
    // ---- The match ----
    int32_t (*pfGetAttackingTeam)();
    int32_t (*pfGetDefendingTeam)();
    QTask* (*pfGetObjective)(int32_t order);
    int32_t (*pfGetCurrentObjective)();
    int32_t (*pfIsWarmUp)();
    QTask* (*pfGetComputerHilightTask)();
    QTaskType (*pfGetSpawnAreaQTaskType)();
    int32_t (*pfGetSpawnAreaTeam)(QTask* area);
    int32_t (*pfIsInsideActiveSpawnArea)(int32_t team, const Real64x3* position);
    QTaskType (*pfGetSpawnPointQTaskType)();
    QTask* (*pfGetSpawnPointFromID)(int32_t id);
    void (*pfGetSpawnPointPosition)(Real64x3* position, float* gamma, QTask* point);
    // ---- Session actions ----
    void (*pfKeyPressed)(uint32_t low, uint32_t high);
    void (*pfRequestDropWeapon)();
    void (*pfDropWeapon)(int32_t networkID, int32_t weaponID);
    void (*pfSendAreaActivate)(QTask* area, int32_t first, int32_t second);
    void (*pfWriteBombFuse)(uint8_t* bomb);
    void (*pfRadioAutoTransmit)(int32_t team, int32_t event, int32_t speaker, int32_t credited);
    void (*pfSetEvalResponse)(const char* text);
    // ---- Network game items ----
    uint16_t (*pfRegisterGameItem)(QTask* task, uint16_t dataSize, uint16_t fixedID);
    void (*pfRemoveGameItem)(uint16_t id);
    QTask* (*pfGetGameItemQTask)(uint16_t id);
    QTaskEvent (*pfGetGameItemDataQTaskEvent)();
    QTaskEvent (*pfGetGameItemUpdateQTaskEvent)();
};

// Null restores the idle answers.
void NetGame_Install(const NetGameTable* table);
// 1 while a session's table is installed.
int32_t NetGame_IsInstalled();

// ---- Game messages ----
void NetGame_RegisterGameMessage(int32_t code, QTaskEvent event, int32_t flags);
void NetGame_RemoveGameMessage(int32_t code);
QTaskEvent NetGame_GetGameMessageQTaskEvent(int32_t code);
int32_t NetGame_SendGameMessage(int32_t destination, int32_t sender, int32_t unreliable, const void* message,
                                int32_t size);
// To the server, from this machine.
int32_t NetGame_SendToServer(int32_t unreliable, const void* message, int32_t size);
int32_t NetGame_GetLocalNetworkID();
// This machine is the server (id 0), a client (id above 0), or alone (-1).
inline bool NetGame_IsServer() { return NetGame_GetLocalNetworkID() == 0; }
inline bool NetGame_IsNetworkClient() { return NetGame_GetLocalNetworkID() > 0; }
inline bool NetGame_IsAlone() { return NetGame_GetLocalNetworkID() < 0; }
// The session clock, milliseconds (the millisecond timer when idle).
int32_t NetGame_GetTimer();
int32_t NetGame_GetMode();
void NetGame_SetMode(int32_t mode);
void NetGame_LogMessage(const char* text);

// ---- Members ----
int32_t NetGame_FindClientFromHuman(QTask* human);
int32_t NetGame_GetClientCount();
// The id of the member at the index in join order; -1 outside.
int32_t NetGame_GetClientAt(int32_t index);
int32_t NetGame_IsClient(int32_t networkID);
int32_t NetGame_IsClientLocal(int32_t networkID);
int32_t NetGame_GetClientTeam(int32_t networkID);
QTask* NetGame_GetClientHuman(int32_t networkID);
// "" for none.
const char* NetGame_GetClientName(int32_t networkID);
// Typing a message to all or to the team.
int32_t NetGame_IsClientTalking(int32_t networkID);
// Ticks of protection left after the member's spawn; 0 for none.
int32_t NetGame_GetClientSpawnProtectionTicks(int32_t networkID);
// The member id the member watches; -1 for none.
int32_t NetGame_GetClientSpectateTarget(int32_t networkID);
int32_t NetGame_GetClientLowDelay(int32_t networkID);
int32_t NetGame_GetClientHighDelay(int32_t networkID);
int32_t NetGame_GetClientDeltaSpeedForceUpdate(int32_t networkID);
int32_t NetGame_GetGlobalPriority(double nearDistance, double farDistance);

// ---- Server settings ----
int32_t NetGame_GetSmoothPercent();
int32_t NetGame_IsTeamDamage();
int32_t NetGame_GetBombTime();
int32_t NetGame_GetUpdateNearDistance();
int32_t NetGame_GetUpdateFarDistance();
int32_t NetGame_GetBombRepositionTime();
// Ticks the local player has been dead in the session; 0 without one.
int32_t NetGame_GetDeadTicks();
void NetGame_ClearDeadTicks();

// ---- The match ----
int32_t NetGame_GetAttackingTeam();
int32_t NetGame_GetDefendingTeam();
QTask* NetGame_GetObjective(int32_t order);
int32_t NetGame_GetCurrentObjective();
int32_t NetGame_IsWarmUp();
QTask* NetGame_GetComputerHilightTask();
QTaskType NetGame_GetSpawnAreaQTaskType();
int32_t NetGame_GetSpawnAreaTeam(QTask* area);
int32_t NetGame_IsInsideActiveSpawnArea(int32_t team, const Real64x3* position);
QTaskType NetGame_GetSpawnPointQTaskType();
QTask* NetGame_GetSpawnPointFromID(int32_t id);
void NetGame_GetSpawnPointPosition(Real64x3* position, float* gamma, QTask* point);

// ---- Session actions ----
void NetGame_KeyPressed(uint32_t low, uint32_t high);
void NetGame_RequestDropWeapon();
void NetGame_DropWeapon(int32_t networkID, int32_t weaponID);
void NetGame_SendAreaActivate(QTask* area, int32_t first, int32_t second);
void NetGame_WriteBombFuse(uint8_t* bomb);
void NetGame_RadioAutoTransmit(int32_t team, int32_t event, int32_t speaker, int32_t credited);
void NetGame_SetEvalResponse(const char* text);

// ---- Network game items ----
// 0 when refused or idle.
uint16_t NetGame_RegisterGameItem(QTask* task, uint16_t dataSize, uint16_t fixedID);
void NetGame_RemoveGameItem(uint16_t id);
QTask* NetGame_GetGameItemQTask(uint16_t id);
QTaskEvent NetGame_GetGameItemDataQTaskEvent();
QTaskEvent NetGame_GetGameItemUpdateQTaskEvent();
