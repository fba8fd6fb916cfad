#include "level/netgame.h"

#include "foundation/timer.h"

namespace {

// Largest game message a session carries (its 8-byte envelope not counted).
constexpr int32_t kMaxMessage = 8184;

void IdleRegister(int32_t, QTaskEvent, int32_t) {}
void IdleCode(int32_t) {}
QTaskEvent IdleEventOf(int32_t) { return QTASK_EVENT_NULL; }
QTaskEvent IdleEvent() { return QTASK_EVENT_NULL; }
// Nothing goes anywhere; a message no session could carry is still refused.
int32_t IdleSend(int32_t, int32_t, int32_t, const void* message, int32_t size) {
    return !message || size < 8 || size > kMaxMessage ? -1 : 0;
}
int32_t NoID() { return -1; }
int32_t Zero() { return 0; }
int32_t One() { return 1; }
int32_t IdleTimer() { return Timer_Read(); }
void IdleSetMode(int32_t) {}
void IdleText(const char*) {}
int32_t NoClientOf(QTask*) { return -1; }
int32_t NoClient(int32_t) { return -1; }
int32_t ZeroOf(int32_t) { return 0; }
QTask* NoTaskOf(int32_t) { return nullptr; }
QTask* NoTask() { return nullptr; }
const char* NoName(int32_t) { return ""; }
int32_t NoPriority(double, double) { return 0; }
QTaskType NoType() { return QTASK_TYPE_UNDEFINED; }
int32_t NoTeamOf(QTask*) { return 0; }
int32_t NotInside(int32_t, const Real64x3*) { return 0; }
void NoPosition(Real64x3*, float*, QTask*) {}
void IdleKeys(uint32_t, uint32_t) {}
void IdleAction() {}
void IdleDrop(int32_t, int32_t) {}
void IdleAreaActivate(QTask*, int32_t, int32_t) {}
void IdleBombFuse(uint8_t*) {}
void IdleRadio(int32_t, int32_t, int32_t, int32_t) {}
uint16_t NoItem(QTask*, uint16_t, uint16_t) { return 0; }
void IdleRemoveItem(uint16_t) {}
QTask* NoItemTask(uint16_t) { return nullptr; }

constexpr NetGameTable kIdle = {
    .pfRegisterGameMessage = IdleRegister,
    .pfRemoveGameMessage = IdleCode,
    .pfGetGameMessageQTaskEvent = IdleEventOf,
    .pfSendGameMessage = IdleSend,
    .pfGetLocalNetworkID = NoID,
    .pfGetTimer = IdleTimer,
    .pfGetMode = Zero,
    .pfSetMode = IdleSetMode,
    .pfLogMessage = IdleText,
    .pfFindClientFromHuman = NoClientOf,
    .pfGetClientCount = Zero,
    .pfGetClientAt = NoClient,
    .pfIsClient = ZeroOf,
    .pfIsClientLocal = ZeroOf,
    .pfGetClientTeam = NoClient,
    .pfGetClientHuman = NoTaskOf,
    .pfGetClientName = NoName,
    .pfIsClientTalking = ZeroOf,
    .pfGetClientSpawnProtectionTicks = ZeroOf,
    .pfGetClientSpectateTarget = NoClient,
    .pfGetClientLowDelay = ZeroOf,
    .pfGetClientHighDelay = ZeroOf,
    .pfGetClientDeltaSpeedForceUpdate = ZeroOf,
    .pfGetGlobalPriority = NoPriority,
    .pfGetSmoothPercent = Zero,
    .pfIsTeamDamage = Zero,
    .pfGetBombTime = Zero,
    .pfGetUpdateNearDistance = Zero,
    .pfGetUpdateFarDistance = Zero,
    .pfGetBombRepositionTime = Zero,
    .pfGetDeadTicks = Zero,
    .pfClearDeadTicks = IdleAction,
    .pfGetAttackingTeam = Zero,
    .pfGetDefendingTeam = One,
    .pfGetObjective = NoTaskOf,
    .pfGetCurrentObjective = Zero,
    .pfIsWarmUp = Zero,
    .pfGetComputerHilightTask = NoTask,
    .pfGetSpawnAreaQTaskType = NoType,
    .pfGetSpawnAreaTeam = NoTeamOf,
    .pfIsInsideActiveSpawnArea = NotInside,
    .pfGetSpawnPointQTaskType = NoType,
    .pfGetSpawnPointFromID = NoTaskOf,
    .pfGetSpawnPointPosition = NoPosition,
    .pfKeyPressed = IdleKeys,
    .pfRequestDropWeapon = IdleAction,
    .pfDropWeapon = IdleDrop,
    .pfSendAreaActivate = IdleAreaActivate,
    .pfWriteBombFuse = IdleBombFuse,
    .pfRadioAutoTransmit = IdleRadio,
    .pfSetEvalResponse = IdleText,
    .pfRegisterGameItem = NoItem,
    .pfRemoveGameItem = IdleRemoveItem,
    .pfGetGameItemQTask = NoItemTask,
    .pfGetGameItemDataQTaskEvent = IdleEvent,
    .pfGetGameItemUpdateQTaskEvent = IdleEvent,
};

const NetGameTable* NetGame_ptTable = &kIdle;

const NetGameTable& T() { return *NetGame_ptTable; }

}  // namespace

void NetGame_Install(const NetGameTable* table) { NetGame_ptTable = table ? table : &kIdle; }
int32_t NetGame_IsInstalled() { return NetGame_ptTable != &kIdle ? 1 : 0; }

void NetGame_RegisterGameMessage(int32_t code, QTaskEvent event, int32_t flags) {
    T().pfRegisterGameMessage(code, event, flags);
}
void NetGame_RemoveGameMessage(int32_t code) { T().pfRemoveGameMessage(code); }
QTaskEvent NetGame_GetGameMessageQTaskEvent(int32_t code) { return T().pfGetGameMessageQTaskEvent(code); }
int32_t NetGame_SendGameMessage(int32_t destination, int32_t sender, int32_t unreliable, const void* message,
                                int32_t size) {
    return T().pfSendGameMessage(destination, sender, unreliable, message, size);
}
int32_t NetGame_SendToServer(int32_t unreliable, const void* message, int32_t size) {
    return T().pfSendGameMessage(0, T().pfGetLocalNetworkID(), unreliable, message, size);
}
int32_t NetGame_GetLocalNetworkID() { return T().pfGetLocalNetworkID(); }
int32_t NetGame_GetTimer() { return T().pfGetTimer(); }
int32_t NetGame_GetMode() { return T().pfGetMode(); }
void NetGame_SetMode(int32_t mode) { T().pfSetMode(mode); }
void NetGame_LogMessage(const char* text) { T().pfLogMessage(text); }

int32_t NetGame_FindClientFromHuman(QTask* human) { return T().pfFindClientFromHuman(human); }
int32_t NetGame_GetClientCount() { return T().pfGetClientCount(); }
int32_t NetGame_GetClientAt(int32_t index) { return T().pfGetClientAt(index); }
int32_t NetGame_IsClient(int32_t networkID) { return T().pfIsClient(networkID); }
int32_t NetGame_IsClientLocal(int32_t networkID) { return T().pfIsClientLocal(networkID); }
int32_t NetGame_GetClientTeam(int32_t networkID) { return T().pfGetClientTeam(networkID); }
QTask* NetGame_GetClientHuman(int32_t networkID) { return T().pfGetClientHuman(networkID); }
const char* NetGame_GetClientName(int32_t networkID) { return T().pfGetClientName(networkID); }
int32_t NetGame_IsClientTalking(int32_t networkID) { return T().pfIsClientTalking(networkID); }
int32_t NetGame_GetClientSpawnProtectionTicks(int32_t networkID) {
    return T().pfGetClientSpawnProtectionTicks(networkID);
}
int32_t NetGame_GetClientSpectateTarget(int32_t networkID) { return T().pfGetClientSpectateTarget(networkID); }
int32_t NetGame_GetClientLowDelay(int32_t networkID) { return T().pfGetClientLowDelay(networkID); }
int32_t NetGame_GetClientHighDelay(int32_t networkID) { return T().pfGetClientHighDelay(networkID); }
int32_t NetGame_GetClientDeltaSpeedForceUpdate(int32_t networkID) {
    return T().pfGetClientDeltaSpeedForceUpdate(networkID);
}
int32_t NetGame_GetGlobalPriority(double nearDistance, double farDistance) {
    return T().pfGetGlobalPriority(nearDistance, farDistance);
}

int32_t NetGame_GetSmoothPercent() { return T().pfGetSmoothPercent(); }
int32_t NetGame_IsTeamDamage() { return T().pfIsTeamDamage(); }
int32_t NetGame_GetBombTime() { return T().pfGetBombTime(); }
int32_t NetGame_GetUpdateNearDistance() { return T().pfGetUpdateNearDistance(); }
int32_t NetGame_GetUpdateFarDistance() { return T().pfGetUpdateFarDistance(); }
int32_t NetGame_GetBombRepositionTime() { return T().pfGetBombRepositionTime(); }
int32_t NetGame_GetDeadTicks() { return T().pfGetDeadTicks(); }
void NetGame_ClearDeadTicks() { T().pfClearDeadTicks(); }

int32_t NetGame_GetAttackingTeam() { return T().pfGetAttackingTeam(); }
int32_t NetGame_GetDefendingTeam() { return T().pfGetDefendingTeam(); }
QTask* NetGame_GetObjective(int32_t order) { return T().pfGetObjective(order); }
int32_t NetGame_GetCurrentObjective() { return T().pfGetCurrentObjective(); }
int32_t NetGame_IsWarmUp() { return T().pfIsWarmUp(); }
QTask* NetGame_GetComputerHilightTask() { return T().pfGetComputerHilightTask(); }
QTaskType NetGame_GetSpawnAreaQTaskType() { return T().pfGetSpawnAreaQTaskType(); }
int32_t NetGame_GetSpawnAreaTeam(QTask* area) { return T().pfGetSpawnAreaTeam(area); }
int32_t NetGame_IsInsideActiveSpawnArea(int32_t team, const Real64x3* position) {
    return T().pfIsInsideActiveSpawnArea(team, position);
}
QTaskType NetGame_GetSpawnPointQTaskType() { return T().pfGetSpawnPointQTaskType(); }
QTask* NetGame_GetSpawnPointFromID(int32_t id) { return T().pfGetSpawnPointFromID(id); }
void NetGame_GetSpawnPointPosition(Real64x3* position, float* gamma, QTask* point) {
    T().pfGetSpawnPointPosition(position, gamma, point);
}

void NetGame_KeyPressed(uint32_t low, uint32_t high) { T().pfKeyPressed(low, high); }
void NetGame_RequestDropWeapon() { T().pfRequestDropWeapon(); }
void NetGame_DropWeapon(int32_t networkID, int32_t weaponID) { T().pfDropWeapon(networkID, weaponID); }
void NetGame_SendAreaActivate(QTask* area, int32_t first, int32_t second) {
    T().pfSendAreaActivate(area, first, second);
}
void NetGame_WriteBombFuse(uint8_t* bomb) { T().pfWriteBombFuse(bomb); }
void NetGame_RadioAutoTransmit(int32_t team, int32_t event, int32_t speaker, int32_t credited) {
    T().pfRadioAutoTransmit(team, event, speaker, credited);
}
void NetGame_SetEvalResponse(const char* text) { T().pfSetEvalResponse(text); }

uint16_t NetGame_RegisterGameItem(QTask* task, uint16_t dataSize, uint16_t fixedID) {
    return T().pfRegisterGameItem(task, dataSize, fixedID);
}
void NetGame_RemoveGameItem(uint16_t id) { T().pfRemoveGameItem(id); }
QTask* NetGame_GetGameItemQTask(uint16_t id) { return T().pfGetGameItemQTask(id); }
QTaskEvent NetGame_GetGameItemDataQTaskEvent() { return T().pfGetGameItemDataQTaskEvent(); }
QTaskEvent NetGame_GetGameItemUpdateQTaskEvent() { return T().pfGetGameItemUpdateQTaskEvent(); }
