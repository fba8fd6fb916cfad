// AI squad.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

constexpr int32_t AISquadState_Idle = 0;
constexpr int32_t AISquadState_SearchArea = 3;
constexpr int32_t AISquadState_Patrol = 6;
constexpr int32_t AISquadState_MoveSearchInDirection = 7;
constexpr int32_t AISquadState_LookSearchInDirection = 8;

// "SquadType".
constexpr int32_t AIType_Defensive = 0;
constexpr int32_t AIType_Offensive = 1;
constexpr int32_t AIType_OnVehicle = 2;

// The part of the squad record its members ask about.
struct AISquad {
    QTask tQTask;
    int32_t eState;  // AISquadState_
    int32_t nTenseTimer;  // ticks; the members are alerted while above 0
    int32_t eSquadType;  // AIType_
    int32_t nRushTimer;  // ticks; set by a member throwing into a room on its route
    QTask* ptTeamLeader;  // the agent leading a team; null when none
};

void AISquad_Open();
void AISquad_Close();
QTaskType AISquad_GetQTaskType();

// The squad holding the body (its parent); null outside any squad.
QTask* AISquad_GetSquadOfBody(QTask* body);
int32_t AISquad_GetSquadState(QTask* squad);
int32_t AISquad_GetTenseTimer(QTask* squad);
// The agent leading the squad; null when none.
QTask* AISquad_GetTeamLeader(QTask* squad);
// The leader's tuning that the squad keeps.
void AISquad_TakeLeaderSettings(QTask* squad, float dangerTimeout, float inquireTimeout);
void AISquad_IncreaseSuspicionLevel(QTask* squad, const Real64x3* position);
int32_t AISquad_GetSquadType(QTask* squad);
// The last known position of target entry i; 0 when there is no such entry.
int32_t AISquad_GetLastTargetPosition(QTask* squad, int32_t i, Real64x3* out);
// Whether the agent leads one of the squad's teams.
int32_t AISquad_IsTeamLeader(QTask* squad, QTask* agent);
