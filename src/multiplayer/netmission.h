// Network mission and objectives (objective rounds): warm-up, objectives in
// turn, the outcome of a round, the pause and the next round or map.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "level/levelexpression.h"

// The level's match ("Network_Mission"); saved with the level.
struct NetMission {
    QTask tQTask;
    int32_t nObjectiveEndTime;  // session clock; nothing sets it, stays 0
    int32_t nMissionEndTime;  // session clock, 0 until set
    int32_t nWarmUpEndTime;  // session clock
    int32_t nEndCountdown;  // ticks; 600 when a round ends
    int32_t isTimerSet;
    int32_t isMissionComplete;  // the defenders held
    int32_t isMissionFailed;  // the attackers won, or the map must change
    int32_t nUnused;
    int32_t isSymbolsRegistered;
    int32_t isC4Needed;
    QTask* ptHilight;  // map-computer marker shown to attackers
    Real64x3 vStartCamPos;
    Real32x9 tStartCamOrientation;
    LevelExpression tViolated;
};

// One objective ("Network_Objective"), a child of the mission; saved.
struct NetObjective {
    QTask tQTask;
    LevelExpression tExpression;  // true: the attack succeeded
    LevelExpression tFailed;  // true: the defence succeeded
    int32_t nOrder;  // "Order number for objective": 1, 2, 3
    int32_t nTeam;  // "Team this objective is for": the attacking team
    int32_t nTime;  // seconds
    int32_t nUnused;
    int32_t nWhoDidIt;  // network id credited, -1 none
    int32_t isC4Required;  // 8-bit flag in a 32-bit field
    int32_t isC4HandedOut;
    int32_t isComplete;
    int32_t isFailed;
    int32_t isSymbolsRegistered;
};

// Ticks of the pause after a round before the restart or map change.
constexpr int32_t NETMISSION_END_COUNTDOWN = 600;
// Offsets of this module's fields in the team-score body.
constexpr int32_t NETMISSION_TSCR_MISSION_END = 28;
constexpr int32_t NETMISSION_TSCR_WARMUP_END = 32;
constexpr int32_t NETMISSION_TSCR_WARMUP = 36;
constexpr int32_t NETMISSION_TSCR_OBJTIME = 40;

void NetMission_Open();
// Takes the module's OBJT and EQUI sends instead of the network (null: the network).
using NetMission_SendHookFn = int32_t (*)(int32_t destination, int32_t sender, int32_t unreliable,
                                          const void* message, int32_t size);
void NetMission_SetSendHook(NetMission_SendHookFn fn);
void NetMission_Close();

QTaskType NetMission_GetQTaskType();
QTaskType NetObjective_GetQTaskType();
int32_t NetMission_IsMission();
// The level's network mission, or none.
QTask* NetMission_GetNetMission();
// The mission's objective with that order number, or none.
QTask* NetMission_GetObjective(int32_t order);
// 0: no objective runs.
int32_t NetMission_GetCurrentObjective();
void NetMission_SetCurrentObjective(int32_t order);
int32_t NetMission_GetAttackingTeam();
int32_t NetMission_GetDefendingTeam();
QTask* NetMission_GetComputerHilightTask();
int32_t NetMission_IsWarmUp();
int32_t NetMission_GetWarmupEndTime();
int32_t NetMission_GetMissionEndTime();
int32_t NetMission_GetObjectiveEndTime();
// Whole seconds left on the session clock.
int32_t NetMission_GetMissionTimer();
int32_t NetMission_GetWarmUpTimer();
int32_t NetMission_GetObjectiveTimer();
void NetMission_SetMissionEndTime(int32_t time);
void NetMission_SetWarmupEndTime(int32_t time);
void NetMission_EvaluateWarmUp(int32_t endTime);
void NetMission_SetWarmup(int32_t flag);
void NetMission_SetObjectiveEndTime(int32_t time);
// An objective's result, on the server and on a client receiving OBJT.
void NetMission_SetObjectiveComplete(int32_t objective, int32_t fulfilled, int32_t networkID);
void NetObjective_DisplayCompleteState(int32_t attackingTeam, int32_t fulfilled, int32_t objective);
// A new round: objective 1 and the players' weapons and modes.
void NetMission_Restart();
void NetMission_WarmupChangedFromCommand();
// The four fields of the team-score body (at least 44 bytes from its code on).
void NetMission_WriteToScoreUpdate(uint8_t* body);
void NetMission_ReadFromScoreUpdate(const uint8_t* body);
// The round's state, zero-terminated within size: for the heads-up display
// and for server queries.
void NetMission_SetDesc(char* buffer, int32_t size);
void NetMission_SetUnlocDesc(char* buffer, int32_t size);
// Fatal without a mission.
const Real64x3* NetMission_GetStartCamPos();
const Real32x9* NetMission_GetStartCamOrientation();
int32_t NetObjective_GetObjectivePlayTime(QTask* objective);
// The name of the player credited with the last objective, or "-".
const char* NetMission_GetWhoDidLastObjective();
