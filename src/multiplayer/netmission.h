// Network mission and objectives (objective rounds).
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

// STAND-IN: the objective's record; the network objective type's own record
// replaces it. Only what the spawn areas and points read is kept.
struct NetObjective {
    QTask tQTask;
    int32_t nOrder;  // "Order number for objective": 1, 2, 3
    int32_t nTeam;  // "Team this objective is for": the attacking team
};

void NetMission_Open();
void NetMission_Close();

// The round's state for server queries, zero-terminated within size.
void NetMission_SetUnlocDesc(char* buffer, int32_t size);

QTaskType NetMission_GetQTaskType();
QTaskType NetObjective_GetQTaskType();
// The level's network mission, or none.
QTask* NetMission_GetNetMission();
// The mission's objective with that order number, or none.
QTask* NetMission_GetObjective(int32_t order);
// 0: no objective runs.
int32_t NetMission_GetCurrentObjective();
void NetMission_SetCurrentObjective(int32_t order);
int32_t NetMission_GetAttackingTeam();
int32_t NetMission_GetDefendingTeam();
// Mission and warm-up end times, "warmup" and "objtime" into and out of a
// team-score message; outside a network mission nothing is written.
void NetMission_WriteToScoreUpdate(uint8_t* body);
void NetMission_ReadFromScoreUpdate(const uint8_t* body);
