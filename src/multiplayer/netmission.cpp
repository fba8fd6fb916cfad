/*
 * Defines the two level task types of a network round, a mission and its numbered objectives, and
 * registers their event handlers, editable parameters and script variables; the round's shared
 * state lives in the single NetMission_t record. On the server each mission run drives the round
 * clock, the end countdown and the following restart or map change, then runs its objective
 * children. Only the objective whose order equals the current objective evaluates its expressions,
 * pays money, hands the turn on through NetMission_SetObjectiveComplete and reports with an OBJT
 * message. When no next objective exists or time runs out the round ends, and DecideRound scores
 * it once. Timers and settings reach clients through the score update.
 */
#include "multiplayer/netmission.h"

#include <cstddef>
#include <cstdio>

#include "foundation/ldebug.h"
#include "foundation/qreference.h"
#include "foundation/random.h"
#include "foundation/timer.h"
#include "level/gamestate.h"
#include "level/configtext.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "humans/human.h"
#include "multiplayer/client.h"
#include "multiplayer/mapcontrol.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmanageradmin.h"
#include "multiplayer/netshop.h"
#include "multiplayer/networkconfig.h"
#include "multiplayer/radiocom.h"
#include "multiplayer/spawnarea.h"
#include "multiplayer/teammanager.h"
#include "multiplayer/network/network.h"
#include "script/symbol.h"
#include "presentation/uilink.h"
#include "weapons/c4bomb.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

// The same flags are passed with every editable parameter registered in NetMission_Open.
constexpr uint8_t kParameterFlags = 7;
// This order is treated as the final objective when choosing radio messages, crediting the mission
// and naming who did the last objective.
constexpr int32_t kLastObjective = 3;
// Stored in the manager's nModeCountdown by RoundOver: the longer value after the objectives run
// out, the shorter one on a timeout.
constexpr int32_t kRoundOverCountdown = 240;
constexpr int32_t kRoundTimeOutCountdown = 150;
// Byte sizes of the OBJT and EQUI messages; the writes below fill the offsets up to them.
constexpr int32_t kObjectiveMessageSize = 20;
constexpr int32_t kEquipMessageSize = 24;
// Compared with NetManager_GetMode and passed to NetManager_SetMode.
constexpr int32_t kModeWarmUp = 6;
constexpr int32_t kModeSpectateAll = 7;
constexpr int32_t kModeMapChange = 9;
// The category of the C4 bomb a player carries.
constexpr int32_t kBombCategory = 9;
// The identity orientation given to a new mission; the trailing field is zeroed.
constexpr Real32x9 kIdentity{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};

// ptMission is the live mission, set by MissionCreate and cleared by MissionDelete.
// nObjectiveCounter numbers objectives in creation order. nCurrentObjective at 0 means the round
// is over. The team fields come from objective 1 or from the objective that becomes current.
struct NetMissionModule {
    QTaskType eMission = QTASK_TYPE_UNDEFINED;
    QTaskType eObjective = QTASK_TYPE_UNDEFINED;
    ParameterList* ptMissionList = nullptr;
    ParameterList* ptObjectiveList = nullptr;
    NetMission* ptMission = nullptr;
    int32_t nCurrentObjective = 0;
    int32_t nObjectiveCounter = 1;
    int32_t nAttackingTeam = 0;
    int32_t nDefendingTeam = 1;
    int32_t isWarmUp = 0;
};

NetMissionModule NetMission_t;
// When set, the hook sends in place of NetManager_SendGameMessage with the same arguments.
NetMission_SendHookFn NetMission_pfSend = nullptr;

int32_t Send(int32_t destination, const uint8_t* message, int32_t size) {
    if (NetMission_pfSend) return NetMission_pfSend(destination, 0, 0, message, size);
    return NetManager_SendGameMessage(destination, 0, 0, message, size);
}

// Tasks of the two types are created with sizeof(NetMission) and sizeof(NetObjective) in
// NetMission_Open; these casts rely on that.
NetMission* AsMission(QTask* task) { return reinterpret_cast<NetMission*>(task); }
NetObjective* AsObjective(QTask* task) { return reinterpret_cast<NetObjective*>(task); }

bool IsServer() { return NetManager_GetLocalNetworkID() == 0; }
int32_t WarmUpSetting() { return NetManager_GetActiveSettngs()->nWarmUp; }
int32_t ObjectiveTimeSetting() { return NetManager_GetActiveSettngs()->nObjectiveTime; }
int32_t OtherTeam(int32_t team) { return team == 0 ? 1 : 0; }

// Returns the first client with the local flag, or null when none has it.
NetworkClient* LocalClient() {
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        if (c->bFlags & CLIENT_FLAG_LOCAL) return c;
    return nullptr;
}

// ---- Objective ----

void* ObjectiveCreate(QTask* task, void*) {
    NetObjective* o = AsObjective(task);
    Level_InitLevelExpression(&o->tExpression);
    Level_InitLevelExpression(&o->tFailed);
    // Orders run 1, 2, 3 in creation order; MissionCreate and NetMission_Restart set the counter
    // back to 1.
    o->nOrder = NetMission_t.nObjectiveCounter++;
    o->nTeam = -1;
    o->nTime = 0;
    o->nUnused = 0;
    o->nWhoDidIt = -1;
    o->isC4Required = o->isC4HandedOut = o->isComplete = o->isFailed = o->isSymbolsRegistered = 0;
    SpawnArea_ResetIndexes();
    return nullptr;
}

void* ObjectiveRemoveSymbols(QTask* task) {
    NetObjective* o = AsObjective(task);
    // The flag pairs this with ObjectiveRegisterSymbols, so the variables are removed only once
    // per registration.
    if (!o->isSymbolsRegistered) return nullptr;
    o->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(task, "isObjectiveComplete", &o->isComplete);
    Level_RemoveLevelScriptVariable(task, "isObjectiveFailed", &o->isFailed);
    return nullptr;
}

void* ObjectiveRegisterSymbols(QTask* task) {
    NetObjective* o = AsObjective(task);
    if (o->isSymbolsRegistered) return nullptr;
    const bool complete =
        Level_RegisterLevelScriptVariable(task, "isObjectiveComplete", LEVEL_VARIABLE_INT32, &o->isComplete);
    const bool failed = Level_RegisterLevelScriptVariable(task, "isObjectiveFailed", LEVEL_VARIABLE_INT32, &o->isFailed);
    // Counted as registered when either variable registered, so a later remove will try both.
    o->isSymbolsRegistered = complete || failed;
    return nullptr;
}

void* ObjectiveDelete(QTask* task) {
    // The symbols are removed only while the task still has a level task ID.
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0) ObjectiveRemoveSymbols(task);
    NetObjective* o = AsObjective(task);
    Level_DeinitLevelExpression(&o->tExpression);
    Level_DeinitLevelExpression(&o->tFailed);
    return nullptr;
}

void* ObjectiveUpdateInternalData(QTask* task, void*) {
    NetObjective* o = AsObjective(task);
    // Objective 1 decides which team attacks first; the defenders are the other team.
    if (o->nOrder == 1) {
        NetMission_t.nAttackingTeam = o->nTeam;
        NetMission_t.nDefendingTeam = OtherTeam(o->nTeam);
    }
    // Only the low byte of the flag is read, since it is edited as a bool8 parameter.
    if (NetMission_t.ptMission && (o->isC4Required & 0xFF)) NetMission_t.ptMission->isC4Needed = 1;
    // Only the server compiles the expressions, because ObjectiveRun evaluates them only on the
    // server.
    if (IsServer()) {
        Level_CompileLevelExpression(&o->tExpression, task);
        Level_CompileLevelExpression(&o->tFailed, task);
    }
    return nullptr;
}

void* ObjectiveGetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = NetMission_t.ptObjectiveList;
    return nullptr;
}

void SendObjectiveMessage(const NetObjective* o, int32_t fulfilled) {
    // Layout: code at 0, timer at 4, the objective's level task ID at 8, the fulfilled byte at 12
    // (13 to 15 stay zero) and the credited player at 16. It is sent to network ID 0.
    uint8_t m[kObjectiveMessageSize] = {};
    Network_WriteI32LE(m, NetManager_Code("OBJT"));
    Network_WriteI32LE(m + 4, NetManager_GetTimer());
    Network_WriteI32LE(m + 8, Level_GetLevelQTaskIDFromQTask(&o->tQTask));
    m[12] = static_cast<uint8_t>(fulfilled ? 1 : 0);
    Network_WriteI32LE(m + 16, o->nWhoDidIt);
    Send(0, m, kObjectiveMessageSize);
}

// One attacker gets the bomb; a dead or local one (outside mode 7) means
// another draw next tick.
void HandOutC4(NetObjective* o) {
    const int32_t team = NetMission_t.nAttackingTeam;
    int32_t count = 0;
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        if (c->nTeam == team) ++count;
    if (count == 0) return;
    // Worked case: with 3 attackers, r is 0, 1 or 2, and r = 1 picks the second attacker in client
    // order. If that one is dead or local and the mode is not 7, nothing is sent and isC4HandedOut
    // stays 0.
    const int32_t r =
        static_cast<int32_t>(Random_GetRandomNumberBelowLimit(GameState_GetRandomState(), static_cast<uint32_t>(count)));
    int32_t i = 0;
    NetworkClient* chosen = nullptr;
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c)) {
        if (c->nTeam != team) continue;
        if (i++ != r) continue;
        QTask* body = QReference_GetQTask(c->ptHuman);
        const bool alive = body && !Human_IsDead(body);
        if ((alive && !(c->bFlags & CLIENT_FLAG_LOCAL)) || NetManager_GetMode() == kModeSpectateAll) chosen = c;
        break;
    }
    if (!chosen) return;
    // Layout: code, timer at 4, a zero byte at 8, the C4 weapon type at 12, the value 2 at 16 and
    // the recipient at 20.
    uint8_t m[kEquipMessageSize] = {};
    Network_WriteI32LE(m, NetManager_Code("EQUI"));
    Network_WriteI32LE(m + 4, Timer_Read());
    m[8] = 0;
    Network_WriteI32LE(m + 12, WeaponType_GetIDFromScriptID("WEAPON_ID_C4BOMB"));
    Network_WriteI32LE(m + 16, 2);
    Network_WriteI32LE(m + 20, chosen->nNetworkID);
    // Sent to every client except ID 0; ID 0 gets it only when no client is local.
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        if (c->nNetworkID != 0) Send(c->nNetworkID, m, kEquipMessageSize);
    if (!LocalClient()) Send(0, m, kEquipMessageSize);
    o->isC4HandedOut = 1;
}

int32_t ExpressionFlag(LevelExpression* expression, QTask* owner) {
    // The expression's value is truncated to an integer and only its low byte is kept as the flag.
    return static_cast<int8_t>(Level_TruncateToInt32(Level_RunLevelExpression(expression, owner)));
}

void* ObjectiveRun(QTask* task) {
    NetObjective* o = AsObjective(task);
    // Only the server evaluates, and only for the objective whose turn it is. Every other
    // objective's run does nothing.
    if (!IsServer() || o->nOrder != NetMission_t.nCurrentObjective) return nullptr;
    if ((o->isC4Required & 0xFF) && !o->isC4HandedOut && !NetMission_t.isWarmUp) HandOutC4(o);
    const int32_t wasComplete = o->isComplete;
    const int32_t wasFailed = o->isFailed;
    // The flags are ORed in, so once set by an expression or by NetMission_SetObjectiveComplete
    // they stay set.
    if (Level_LevelExpressionDefined(&o->tExpression)) o->isComplete |= ExpressionFlag(&o->tExpression, task);
    if (Level_LevelExpressionDefined(&o->tFailed)) o->isFailed |= ExpressionFlag(&o->tFailed, task);
    // Two cases act. Complete becomes set this run while failed is clear, which fulfils the
    // objective. Failed becomes set while complete is clear, which fails it.
    const bool completedNow = !wasComplete && o->isComplete;
    const bool failedNow = !wasFailed && o->isFailed;
    const bool fulfilled = completedNow && !o->isFailed;
    if (!fulfilled && !(failedNow && !o->isComplete)) return nullptr;
    const int32_t attackers = NetMission_t.nAttackingTeam;
    const int32_t defenders = NetMission_t.nDefendingTeam;
    const bool isLast = NetMission_t.nCurrentObjective == kLastObjective;
    const ServerConfig& cfg = ServerConfig_tServerConfig;
    // The credited player gets the player bonus only if still connected. The radio call is skipped
    // after the final objective, where the round radio follows.
    if (fulfilled) {
        if (NetManager_GetClientFromNetworkID(o->nWhoDidIt))
            Netshop_AddMoneyToClient(o->nWhoDidIt, cfg.nMoneyPlayerObjWin);
        Netshop_AddMoneyToTeam(cfg.nMoneyTeamObjWin, attackers);
        if (!isLast) RadioCom_AutoTransmit(attackers, 1, -1, o->nWhoDidIt);
        Netshop_AddMoneyToTeam(cfg.nMoneyTeamObjLost, OtherTeam(attackers));
    } else {
        Netshop_AddMoneyToTeam(cfg.nMoneyTeamObjLost, attackers);
        if (!isLast) RadioCom_AutoTransmit(defenders, 1, -1, o->nWhoDidIt);
        Netshop_AddMoneyToTeam(cfg.nMoneyTeamObjWin, defenders);
    }
    const int32_t order = o->nOrder;
    // This moves the current objective on, so this objective returns early from its next run.
    NetMission_SetObjectiveComplete(order, fulfilled ? 1 : 0, o->nWhoDidIt);
    NetObjective_DisplayCompleteState(attackers, fulfilled ? 1 : 0, order);
    SendObjectiveMessage(o, fulfilled ? 1 : 0);
    return nullptr;
}

ScriptValue NotifyWhoDidIt(ScriptContext, ScriptArgs* args) {
    // Arguments are the objective's order and the network ID to credit; an unknown order is
    // ignored but still returns 1.
    if (Script_GetNumArguments(args) != 2) return ScriptValue_Int(0);
    const int32_t order = Script_EvalArgInt(args, 0);
    const int32_t id = Script_EvalArgInt(args, 1);
    if (QTask* t = NetMission_GetObjective(order)) AsObjective(t)->nWhoDidIt = id;
    return ScriptValue_Int(1);
}

// ---- Mission ----

void* MissionCreate(QTask* task, void*) {
    NetMission* m = AsMission(task);
    // The newest mission becomes the live one and restarts the objective numbering at 1.
    NetMission_t.ptMission = m;
    m->nObjectiveEndTime = m->nMissionEndTime = m->nWarmUpEndTime = m->nEndCountdown = 0;
    m->isTimerSet = m->isMissionComplete = m->isMissionFailed = m->nUnused = 0;
    m->isSymbolsRegistered = m->isC4Needed = 0;
    m->ptHilight = nullptr;
    m->vStartCamPos = Real64x3{0.0, 0.0, 0.0};
    m->tStartCamOrientation = kIdentity;
    Level_InitLevelExpression(&m->tViolated);
    NetMission_t.nCurrentObjective = 1;
    NetMission_t.nObjectiveCounter = 1;
    // With a warm-up configured, the level's restarts alternate warm-up and round.
    if (WarmUpSetting() < 1) {
        NetMission_t.isWarmUp = 0;
    } else {
        // Worked case: with a warm-up of 30, the first creation turns warm-up on and ends it 30000
        // timer units later. The mission created by the next restart turns it off, so that round
        // is played.
        NetMission_t.isWarmUp = !NetMission_t.isWarmUp;
        if (NetMission_t.isWarmUp) m->nWarmUpEndTime = NetManager_GetTimer() + WarmUpSetting() * 1000;
    }
    return nullptr;
}

void* MissionRemoveSymbols(QTask* task) {
    NetMission* m = AsMission(task);
    if (!m->isSymbolsRegistered) return nullptr;
    m->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(task, "isMissionComplete", &m->isMissionComplete);
    Level_RemoveLevelScriptVariable(task, "isMissionFailed", &m->isMissionFailed);
    return nullptr;
}

void* MissionRegisterSymbols(QTask* task) {
    NetMission* m = AsMission(task);
    if (m->isSymbolsRegistered) return nullptr;
    const bool complete =
        Level_RegisterLevelScriptVariable(task, "isMissionComplete", LEVEL_VARIABLE_INT32, &m->isMissionComplete);
    const bool failed =
        Level_RegisterLevelScriptVariable(task, "isMissionFailed", LEVEL_VARIABLE_INT32, &m->isMissionFailed);
    m->isSymbolsRegistered = complete || failed;
    return nullptr;
}

// The live pointer is cleared only if it still points at this mission, since a newer one may have
// replaced it.
void* MissionDelete(QTask* task) {
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0) MissionRemoveSymbols(task);
    NetMission* m = AsMission(task);
    Level_DeinitLevelExpression(&m->tViolated);
    if (NetMission_t.ptMission == m) NetMission_t.ptMission = nullptr;
    return nullptr;
}

void* MissionUpdateInternalData(QTask* task, void*) {
    // Children, the objectives, update first. The violated expression is compiled on every
    // machine, because every machine runs it.
    QTask_TriggerQTaskEventChildren(task, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    Level_CompileLevelExpression(&AsMission(task)->tViolated, task);
    return nullptr;
}

void* MissionGetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = NetMission_t.ptMissionList;
    return nullptr;
}

// Defenders lose the bomb target marker. Attackers get one as a child of the mission while an
// objective runs, C4 is needed and the marker type exists.
void UpdateMarker(NetMission* m) {
    NetworkClient* local = LocalClient();
    if (!local) return;
    if (local->nTeam == NetMission_t.nDefendingTeam) {
        if (m->ptHilight) {
            QTask_Delete(m->ptHilight);
            m->ptHilight = nullptr;
        }
        return;
    }
    const QTaskType type = ComputerHilight_GetQTaskType();
    if (local->nTeam == NetMission_t.nAttackingTeam && NetMission_t.nCurrentObjective > 0 && m->isC4Needed &&
        !m->ptHilight && type != QTASK_TYPE_UNDEFINED) {
        m->ptHilight = QTask_NewFn(&m->tQTask, type, nullptr);
        ComputerHilight_SetSprite(m->ptHilight, ComputerMenu_GetBombTargetSprite());
    }
}

// Setting the objective to 0 ends the objective runs and lets MissionRun call DecideRound on the
// server.
void RoundOver(int32_t countdown) {
    NetMission_t.nCurrentObjective = 0;
    if (NetManagerQTask* manager = NetManager_GetManager()) manager->nModeCountdown = countdown;
    if (IsServer()) MapControl_ServerRoundComplete();
    if (NetMission_t.ptMission) NetMission_t.ptMission->nEndCountdown = NETMISSION_END_COUNTDOWN;
}

// The outcome of a round, once: attackers are the first objective's team.
void DecideRound(NetMission* m) {
    QTask* first = QTask_GetFirstChildOfType(&m->tQTask, NetMission_t.eObjective);
    // With no objectives, t falls back to the attacking team and the round counts as all complete.
    const int32_t t = first ? AsObjective(first)->nTeam : NetMission_t.nAttackingTeam;
    bool allComplete = true;
    for (QTask* o = first; o; o = QTask_GetNextSiblingOfType(o, NetMission_t.eObjective))
        if (!AsObjective(o)->isComplete) allComplete = false;
    const ServerConfig& cfg = ServerConfig_tServerConfig;
    if (allComplete) {
        Netshop_AddMoneyToTeam(cfg.nMoneyMissionWin, t);
        Netshop_AddMoneyToTeam(cfg.nMoneyMissionLost, OtherTeam(t));
        TeamManager_AddScore(1, t);
        m->isMissionFailed = 1;
        // A level with fewer objectives credits nobody.
        QTask* last = NetMission_GetObjective(kLastObjective);
        RadioCom_AutoTransmit(t, 2, -1, last ? AsObjective(last)->nWhoDidIt : -1);
    } else {
        Netshop_AddMoneyToTeam(cfg.nMoneyMissionLost, t);
        Netshop_AddMoneyToTeam(cfg.nMoneyMissionWin, OtherTeam(t));
        TeamManager_AddScore(1, OtherTeam(t));
        m->isMissionComplete = 1;
        RadioCom_AutoTransmit(OtherTeam(t), 2, -1, -1);
    }
}

void* MissionRun(QTask* task) {
    NetMission* m = AsMission(task);
    const int32_t now = NetManager_GetTimer();
    // On the first run the end time is the objective-time setting in minutes times 60000;
    // NetMission_SetMissionEndTime marks it set so it is not computed again.
    if (!m->isTimerSet) NetMission_SetMissionEndTime(now + ObjectiveTimeSetting() * 60000);
    // A non-zero violated expression kills the local player on that machine.
    if (Level_LevelExpressionDefined(&m->tViolated) && Level_RunLevelExpression(&m->tViolated, task) != 0.0) {
        if (NetworkClient* local = LocalClient()) NetManager_KillClient(local->nNetworkID);
    }
    // Timeout: an end time exists, under one second remains, no end countdown is running and no
    // bomb is planted.
    if (m->nMissionEndTime != 0 && NetMission_GetMissionTimer() == 0 && m->nEndCountdown == 0 && !C4Bomb_IsPlanted())
        RoundOver(kRoundTimeOutCountdown);
    const int32_t mustChange = MapControl_isChangeMapNow();
    // Every machine switches to the map-change mode while map control asks for the change.
    if (mustChange && NetManager_GetMode() != kModeMapChange) NetManager_SetMode(kModeMapChange);
    UpdateMarker(m);
    if (IsServer()) {
        if (m->nEndCountdown > 0) {
            // The countdown drops once per server run. At zero the level is restarted or changed,
            // and the run returns without running the children of the replaced mission.
            if (--m->nEndCountdown == 0) {
                if (mustChange)
                    NetManager_InitiateChangeToNextMap();
                else
                    NetManager_InitiateRestart();
                return nullptr;
            }
        } else if (mustChange) {
            // A map change mid-round starts the end countdown and marks the mission failed, which
            // keeps DecideRound from scoring the round.
            m->nEndCountdown = NETMISSION_END_COUNTDOWN;
            m->isMissionFailed = 1;
            NetMission_t.nCurrentObjective = 0;
        }
        // When the warm-up end time has passed, the restart creates a new mission, whose toggle
        // turns the warm-up off.
        if (NetMission_t.isWarmUp && now - m->nWarmUpEndTime > 0) {
            NetManager_InitiateRestart();
            return nullptr;
        }
        // Each branch of DecideRound sets one of the two flags, so the round is scored only once.
        if (NetMission_t.nCurrentObjective == 0 && !m->isMissionComplete && !m->isMissionFailed) DecideRound(m);
    }
    // A child deleted during its run must not end the walk: take the next first.
    for (QTask* child = QTask_GetFirstChild(task); child;) {
        QTask* next = QTask_GetNextSibling(child);
        QTask_TriggerQTaskEventNoContext(child, QTASK_EVENT_RUN);
        child = next;
    }
    return nullptr;
}

void Copy(char* buffer, int32_t size, const char* text) {
    // Text longer than the buffer is cut; a null buffer or a size of 0 writes nothing.
    if (buffer && size > 0) std::snprintf(buffer, static_cast<size_t>(size), "%s", text);
}

}  // namespace

void NetMission_SetSendHook(NetMission_SendHookFn fn) { NetMission_pfSend = fn; }

void NetMission_Open() {
    // The record is reset before the types are created, so a second open starts from empty state.
    NetMissionModule& t = NetMission_t;
    t = NetMissionModule{};
    t.eMission = QTask_NewQTaskType("Network_Mission", sizeof(NetMission), QTask_GetBaseQTaskType(), 0);
    t.eObjective = QTask_NewQTaskType("Network_Objective", sizeof(NetObjective), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t.eMission, QTASK_EVENT_CREATE, MissionCreate);
    QTask_LinkQTaskEventHandlerNoContextFn(t.eMission, QTASK_EVENT_RUN, MissionRun);
    QTask_LinkQTaskEventHandlerNoContextFn(t.eMission, QTASK_EVENT_DELETE, MissionDelete);
    QTask_LinkQTaskEventHandlerFn(t.eObjective, QTASK_EVENT_CREATE, ObjectiveCreate);
    QTask_LinkQTaskEventHandlerNoContextFn(t.eObjective, QTASK_EVENT_RUN, ObjectiveRun);
    QTask_LinkQTaskEventHandlerNoContextFn(t.eObjective, QTASK_EVENT_DELETE, ObjectiveDelete);
    // Parameter handlers, lists and saving are set up only when the parameter list module provides
    // its event.
    if (ParameterList_GetGetParameterListQTaskEvent() != QTASK_EVENT_NULL) {
        const QTaskEvent list = ParameterList_GetGetParameterListQTaskEvent();
        const QTaskEvent update = ParameterList_GetUpdateInternalDataQTaskEvent();
        QTask_LinkQTaskEventHandlerFn(t.eMission, list, MissionGetList);
        QTask_LinkQTaskEventHandlerFn(t.eMission, update, MissionUpdateInternalData);
        QTask_LinkQTaskEventHandlerFn(t.eObjective, list, ObjectiveGetList);
        QTask_LinkQTaskEventHandlerFn(t.eObjective, update, ObjectiveUpdateInternalData);
        // Each add returns the list to use next; the last return is kept as the module's list.
        ParameterList* m = ParameterList_New(3);
        m = ParameterList_AddParameter(m, offsetof(NetMission, vStartCamPos), Level_GetParameterTypeObjectPos(),
                                       "Start Camera Position", kParameterFlags, nullptr);
        m = ParameterList_AddParameter(m, offsetof(NetMission, tStartCamOrientation),
                                       Level_GetParameterTypeReal32x9(), "Start Camera Orientation", kParameterFlags,
                                       nullptr);
        t.ptMissionList = ParameterList_AddParameter(m, offsetof(NetMission, tViolated),
                                                     Level_GetParameterTypeVarString(), "Mission Violated Expression",
                                                     kParameterFlags, nullptr);
        ParameterList* o = ParameterList_New(6);
        o = ParameterList_AddParameter(o, offsetof(NetObjective, tExpression), Level_GetParameterTypeVarString(),
                                       "Objective Expression", kParameterFlags, nullptr);
        o = ParameterList_AddParameter(o, offsetof(NetObjective, tFailed), Level_GetParameterTypeVarString(),
                                       "Objective Failed Expression", kParameterFlags, nullptr);
        o = ParameterList_AddParameter(o, offsetof(NetObjective, nOrder), Level_GetParameterTypeint32(),
                                       "Order number for objective", kParameterFlags, nullptr);
        o = ParameterList_AddParameter(o, offsetof(NetObjective, nTeam), Level_GetParameterTypeint32(),
                                       "Team this objective is for", kParameterFlags, nullptr);
        o = ParameterList_AddParameter(o, offsetof(NetObjective, nTime), Level_GetParameterTypeint32(),
                                       "Time for objective", kParameterFlags, nullptr);
        t.ptObjectiveList = ParameterList_AddParameter(o, offsetof(NetObjective, isC4Required),
                                                       Level_GetParameterTypebool8(),
                                                       "Is the c4 bomb required for this objective", kParameterFlags,
                                                       nullptr);
        Level_SetQTaskTypeSaved(t.eMission);
        Level_SetQTaskTypeSaved(t.eObjective);
    }
    // The symbol handlers are linked only when the level provides the register event.
    if (Level_GetRegisterLevelScriptSymbolsEvent() != QTASK_EVENT_NULL) {
        QTask_LinkQTaskEventHandlerNoContextFn(t.eMission, Level_GetRegisterLevelScriptSymbolsEvent(),
                                               MissionRegisterSymbols);
        QTask_LinkQTaskEventHandlerNoContextFn(t.eMission, Level_GetRemoveLevelScriptSymbolsEvent(),
                                               MissionRemoveSymbols);
        QTask_LinkQTaskEventHandlerNoContextFn(t.eObjective, Level_GetRegisterLevelScriptSymbolsEvent(),
                                               ObjectiveRegisterSymbols);
        QTask_LinkQTaskEventHandlerNoContextFn(t.eObjective, Level_GetRemoveLevelScriptSymbolsEvent(),
                                               ObjectiveRemoveSymbols);
    }
    // Scripts read and write the current objective directly through this pointer into
    // NetMission_t.
    Script_RegisterInt("NetMission_eCurrentObjective", &t.nCurrentObjective);
    Script_RegisterFunction("NetObjective_NotifyWhoDidIt", NotifyWhoDidIt, 0, 2);
}

void NetMission_Close() {
    // The symbols and lists are removed before the task types they belong to, and the record is
    // reset last.
    NetMissionModule& t = NetMission_t;
    Script_RemoveSymbol("NetObjective_NotifyWhoDidIt");
    Script_RemoveSymbol("NetMission_eCurrentObjective");
    if (t.ptObjectiveList) ParameterList_Delete(t.ptObjectiveList);
    if (t.ptMissionList) ParameterList_Delete(t.ptMissionList);
    if (t.eObjective != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(t.eObjective);
    if (t.eMission != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(t.eMission);
    t = NetMissionModule{};
}

QTaskType NetMission_GetQTaskType() { return NetMission_t.eMission; }
QTaskType NetObjective_GetQTaskType() { return NetMission_t.eObjective; }
int32_t NetMission_IsMission() { return NetMission_t.ptMission ? 1 : 0; }
QTask* NetMission_GetNetMission() { return NetMission_t.ptMission ? &NetMission_t.ptMission->tQTask : nullptr; }

QTask* NetMission_GetObjective(int32_t order) {
    if (!NetMission_t.ptMission) return nullptr;
    // Searches the mission's objective children in order and returns the first with a matching
    // order, or null.
    for (QTask* t = QTask_GetFirstChildOfType(&NetMission_t.ptMission->tQTask, NetMission_t.eObjective); t;
         t = QTask_GetNextSiblingOfType(t, NetMission_t.eObjective))
        if (AsObjective(t)->nOrder == order) return t;
    return nullptr;
}

int32_t NetMission_GetCurrentObjective() { return NetMission_t.nCurrentObjective; }
void NetMission_SetCurrentObjective(int32_t order) { NetMission_t.nCurrentObjective = order; }
int32_t NetMission_GetAttackingTeam() { return NetMission_t.nAttackingTeam; }
int32_t NetMission_GetDefendingTeam() { return NetMission_t.nDefendingTeam; }
QTask* NetMission_GetComputerHilightTask() { return NetMission_t.ptMission ? NetMission_t.ptMission->ptHilight : nullptr; }
int32_t NetMission_IsWarmUp() { return NetMission_t.isWarmUp; }
int32_t NetMission_GetWarmupEndTime() { return NetMission_t.ptMission ? NetMission_t.ptMission->nWarmUpEndTime : 0; }
int32_t NetMission_GetMissionEndTime() { return NetMission_t.ptMission ? NetMission_t.ptMission->nMissionEndTime : 0; }
int32_t NetMission_GetObjectiveEndTime() {
    return NetMission_t.ptMission ? NetMission_t.ptMission->nObjectiveEndTime : 0;
}

int32_t NetMission_GetMissionTimer() {
    const int32_t left = NetMission_GetMissionEndTime() - NetManager_GetTimer();
    // Returns whole seconds left: 59999 gives 59, while 999 or a past end time gives 0.
    return left < 1000 ? 0 : left / 1000;
}
// Unlike the other timers this is not clamped and turns negative once the warm-up has ended.
int32_t NetMission_GetWarmUpTimer() { return (NetMission_GetWarmupEndTime() - NetManager_GetTimer()) / 1000; }
int32_t NetMission_GetObjectiveTimer() {
    const int32_t left = NetMission_GetObjectiveEndTime() - NetManager_GetTimer();
    return left < 0 ? 0 : left / 1000;
}

// Marks the timer as set, so MissionRun does not replace the end time with its own computation.
void NetMission_SetMissionEndTime(int32_t time) {
    if (!NetMission_t.ptMission) return;
    NetMission_t.ptMission->nMissionEndTime = time;
    NetMission_t.ptMission->isTimerSet = 1;
}
void NetMission_SetWarmupEndTime(int32_t time) {
    if (NetMission_t.ptMission) NetMission_t.ptMission->nWarmUpEndTime = time;
    // The warm-up flag is evaluated again even when no mission exists.
    NetMission_EvaluateWarmUp(time);
}
// Warm-up lasts while the timer is still before the end time, judged by the sign of the
// difference.
void NetMission_EvaluateWarmUp(int32_t endTime) { NetMission_t.isWarmUp = NetManager_GetTimer() - endTime < 0 ? 1 : 0; }
// Warm-up is forced off when no warm-up is configured.
void NetMission_SetWarmup(int32_t flag) { NetMission_t.isWarmUp = WarmUpSetting() < 1 ? 0 : (flag ? 1 : 0); }
void NetMission_SetObjectiveEndTime(int32_t time) {
    if (NetMission_t.ptMission) NetMission_t.ptMission->nObjectiveEndTime = time;
}

// The next objective is looked up from the current one plus 1, not from the objective argument.
void NetMission_SetObjectiveComplete(int32_t objective, int32_t fulfilled, int32_t networkID) {
    QTask* task = NetMission_GetObjective(objective);
    if (!task) return;
    NetObjective* o = AsObjective(task);
    if (fulfilled)
        o->isComplete = 1;
    else
        o->isFailed = 1;
    // The credited client, if connected, gains one in its third score.
    if (NetworkClient* credited = NetManager_GetClientFromNetworkID(networkID)) ++credited->tStats.nScore3;
    // Worked case: when objective 2 finishes, objective 3 becomes current and its team attacks.
    // When no objective 3 exists, the round ends with the longer countdown.
    if (QTask* next = NetMission_GetObjective(NetMission_t.nCurrentObjective + 1)) {
        NetObjective* n = AsObjective(next);
        NetMission_t.nCurrentObjective = n->nOrder;
        NetMission_t.nAttackingTeam = n->nTeam;
        NetMission_t.nDefendingTeam = OtherTeam(n->nTeam);
        // A spawn area under the new objective becomes the active one and forces players into
        // spawn mode.
        if (QTask* area = QTask_GetFirstChildOfType(next, SpawnArea_GetQTaskType())) {
            SpawnArea_SetActiveAreaTask(area);
            NetManager_ForceSpawnMode();
        }
        return;
    }
    RoundOver(kRoundOverCountdown);
}

void NetObjective_DisplayCompleteState(int32_t attackingTeam, int32_t fulfilled, int32_t /*objective*/) {
    // A fulfilled objective gets the shorter map status delay.
    StatusScreen_SetMapStatusDelay(fulfilled ? 150 : 300);
    const NetworkClient* local = LocalClient();
    // Only a local client outside teams 0 and 1, or a machine with none, logs the winning team.
    if (local && (local->nTeam == 0 || local->nTeam == 1)) return;
    const int32_t winner = fulfilled ? attackingTeam : OtherTeam(attackingTeam);
    NetManager_LogMessage(winner == 0 ? "VAQ won objective\n" : "Vevivadora won objective\n");
}

void NetMission_Restart() {
    // The objective numbering starts again at 1 and objective 1 becomes current.
    NetMission_t.nObjectiveCounter = 1;
    NetMission_t.nCurrentObjective = 1;
    // A bomb carried over from the last round is taken away; its carrier holds the knife.
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c)) {
        QTask* body = QReference_GetQTask(c->ptHuman);
        WeaponHandler* inventory = body ? Human_Get(body)->ptWeapon : nullptr;
        // Only a client whose body exists and has an enabled weapon in the bomb category is
        // changed.
        if (!inventory || !Weapon_GetNextEnabledWeaponTypeFromCategory(inventory, kBombCategory, nullptr)) continue;
        Weapon_Activate(inventory, "WEAPON_ID_KNIFE", 0);
        Weapon_DisableWeaponType(inventory, "WEAPON_ID_C4BOMB", 1);
    }
    NetworkClient* local = LocalClient();
    if (!local) return;
    if (NetMission_t.isWarmUp) {
        NetManager_SetTeam(local->nTeam);
        // During warm-up the team is chosen again and the warm-up mode is replaced by mode 2.
        if (NetManager_GetMode() == kModeWarmUp) NetManager_SetMode(2);
    } else {
        // With a map change due and auto-balance off the mode is 0, and otherwise 2.
        NetManager_SetMode(MapControl_isChangeMapNow() && !NetManager_GetActiveSettngs()->isAutoBalance ? 0 : 2);
    }
}

void NetMission_WarmupChangedFromCommand() {
    // The server copies the configured warm-up into the active settings and sends it to clients.
    if (!IsServer()) return;
    const int32_t value = ServerConfig_tServerConfig.nWarmUp;
    NetManager_GetActiveSettngs()->nWarmUp = value;
    NetManager_SendScoreUpdate();
    if (!NetMission_t.isWarmUp) return;
    // During a warm-up, switching it off restarts the level, and a new length restarts the warm-up
    // clock from now.
    if (value < 1)
        NetManager_InitiateRestart();
    else if (NetMission_t.ptMission)
        NetMission_t.ptMission->nWarmUpEndTime = NetManager_GetTimer() + value * 1000;
}

void NetMission_WriteToScoreUpdate(uint8_t* body) {
    if (!body) return;
    const bool has = NetMission_t.ptMission != nullptr;
    // Without a mission, both end times are sent as -1.
    Network_WriteI32LE(body + NETMISSION_TSCR_MISSION_END, has ? NetMission_t.ptMission->nMissionEndTime : -1);
    Network_WriteI32LE(body + NETMISSION_TSCR_WARMUP_END, has ? NetMission_t.ptMission->nWarmUpEndTime : -1);
    Network_WriteI32LE(body + NETMISSION_TSCR_WARMUP, WarmUpSetting());
    Network_WriteI32LE(body + NETMISSION_TSCR_OBJTIME, ObjectiveTimeSetting());
}

void NetMission_ReadFromScoreUpdate(const uint8_t* body) {
    if (!body) return;
    // Through NetMission_SetMissionEndTime, a client's timer is marked set with the server's end
    // time, so its MissionRun does not compute one.
    NetMission_SetMissionEndTime(Network_ReadI32LE(body + NETMISSION_TSCR_MISSION_END));
    NetMission_SetWarmupEndTime(Network_ReadI32LE(body + NETMISSION_TSCR_WARMUP_END));
    NetManager_GetActiveSettngs()->nWarmUp = Network_ReadI32LE(body + NETMISSION_TSCR_WARMUP);
    NetManager_GetActiveSettngs()->nObjectiveTime = Network_ReadI32LE(body + NETMISSION_TSCR_OBJTIME);
}

void NetMission_SetDesc(char* buffer, int32_t size) {
    const NetMission* m = NetMission_t.ptMission;
    // Checked in priority order: no mission, timer not set, no end time, a planted bomb, then the
    // mission over.
    if (!m) return Copy(buffer, size, "No mission set");
    if (!m->isTimerSet) return Copy(buffer, size, "Mission not started");
    if (m->nMissionEndTime == 0) return Copy(buffer, size, Config_GetLocalizedString("mp/WaitingforData"));
    if (C4Bomb_IsPlanted() && NetMission_t.nCurrentObjective > 0)
        return Copy(buffer, size, Config_GetLocalizedString("mp/BOMB_PLACED"));
    const int32_t left = NetMission_GetMissionTimer();
    if (left == 0 || NetMission_t.nCurrentObjective == 0)
        return Copy(buffer, size, Config_GetLocalizedString("mp/Mission Over"));
    // Worked case: 125 seconds left prints "02 : 05".
    if (buffer && size > 0) std::snprintf(buffer, static_cast<size_t>(size), "%02d : %02d", left / 60, left % 60);
}

void NetMission_SetUnlocDesc(char* buffer, int32_t size) {
    const NetMission* m = NetMission_t.ptMission;
    if (!m) return Copy(buffer, size, "LOADING");
    if (!m->isTimerSet) return Copy(buffer, size, "NOT STARTED");
    if (m->nMissionEndTime == 0) return Copy(buffer, size, "NO DATA");
    const int32_t left = NetMission_GetMissionTimer();
    if (left == 0 || NetMission_t.nCurrentObjective == 0) return Copy(buffer, size, "MISSION OVER");
    // Same check order as NetMission_SetDesc but with fixed text, no bomb check and no spaces, so
    // 125 prints "02:05".
    if (buffer && size > 0) std::snprintf(buffer, static_cast<size_t>(size), "%02d:%02d", left / 60, left % 60);
}

const Real64x3* NetMission_GetStartCamPos() {
    // Having no mission is fatal for both camera getters.
    if (!NetMission_t.ptMission) LDebug_Fatal("NetMission not initialized, can't get start camera pos");
    return &NetMission_t.ptMission->vStartCamPos;
}
const Real32x9* NetMission_GetStartCamOrientation() {
    if (!NetMission_t.ptMission) LDebug_Fatal("NetMission not initialized, can't get start camera pos");
    return &NetMission_t.ptMission->tStartCamOrientation;
}

int32_t NetObjective_GetObjectivePlayTime(QTask* objective) {
    if (!objective) return 0;
    // Clients, and a server with no objective time setting, use the objective's own time in
    // seconds times 1000. Otherwise the setting in minutes applies, so 5 gives 300000.
    if (!IsServer() || ObjectiveTimeSetting() < 1) return AsObjective(objective)->nTime * 1000;
    return ObjectiveTimeSetting() * 60000;
}

const char* NetMission_GetWhoDidLastObjective() {
    int32_t order = NetMission_t.nCurrentObjective;
    // On the server the current objective has already moved on, so the previous one is used, and 0
    // (round over) means objective 3. For example, current 2 names the player of objective 1.
    if (IsServer()) order = order == 0 ? kLastObjective : order - 1;
    const QTask* o = NetMission_GetObjective(order);
    if (!o) return "-";
    const NetworkClient* c = NetManager_GetClientFromNetworkID(reinterpret_cast<const NetObjective*>(o)->nWhoDidIt);
    // Returns "-" when the objective is missing or the credited player is not connected.
    return c ? c->zName : "-";
}
