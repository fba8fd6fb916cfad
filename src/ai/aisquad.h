// AI squad.
#pragma once
#include <cstdint>

#include "foundation/qreference.h"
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

// Order kinds a squad hands its members.
constexpr int32_t SQUADORDER_NONE = 0;
constexpr int32_t SQUADORDER_LOOKATPOSITION = 1;
constexpr int32_t SQUADORDER_LOOKATEVENT = 2;
constexpr int32_t SQUADORDER_LOOKINAPPROXDIRECTION = 3;
constexpr int32_t SQUADORDER_MOVETONODE = 4;
constexpr int32_t SQUADORDER_FIREONTARGET = 5;
constexpr int32_t SQUADORDER_MOVEINFORMATION = 6;
constexpr int32_t SQUADORDER_INQUIRE = 7;
constexpr int32_t SQUADORDER_WAITFORLEAPFROG = 8;
constexpr int32_t SQUADORDER_ACTIVATE = 9;
constexpr int32_t SQUADORDER_PATROL = 10;
constexpr int32_t SQUADORDER_THROWGRENADE = 11;
constexpr int32_t SQUADORDER_TAKECOVER = 12;
constexpr int32_t SQUADORDER_LOOKAROUND = 13;

// One enemy the squad knows of.
struct AISquadTarget {
    QReference* ptTarget;  // weak; null when the entry is free
    Real64x3 vLastPosition;
    int32_t nTicksSinceReport;
};

// An order for one member, built afresh for each order and acted on at once.
// Each kind reads only its own fields.
struct AISquadOrder {
    int32_t eKind;  // SQUADORDER_
    int32_t nDelay;  // ticks before the resulting action starts
    Real64x3 vPosition;  // look, inquire, take cover
    Real32x3 vDirection;  // take cover: the danger's direction
    int32_t nPriority;  // look at event, look in an approximate direction: a rank
    int32_t nDuration;  // look in an approximate direction: ticks
    int32_t nCount;  // look in an approximate direction: sectors
    int32_t nNodeID;  // move to node
    int32_t isRun;  // move to node
    AISquadTarget* ptTargets;  // fire on target: the squad's list
    int32_t nTargetCount;
    QTask* ptLeader;  // move in formation: the leader agent of the team
    Real32x3 vOffset;  // move in formation: from the leader, in its frame
    Real32x3 vFacing;
    int32_t nTaskID;  // activate: level task id
    int32_t nPathID;  // patrol: patrol path id
    int32_t isCrouch;  // look around
};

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

// ---- declarations added by p126fn ----
constexpr int32_t AISQUAD_EVENT_RECEIVERS = 8;
// An event a member passes up to its squad; the squad copies it, the caller
// keeps its record and references.
struct AISquadEvent {
    int32_t eKind;  // AIEVENT_
    int32_t nPriority;  // the passing agent's rank of the kind
    int32_t nReceivers;
    QReference* aptReceiver[AISQUAD_EVENT_RECEIVERS];  // weak: the agents that passed it on
    QReference* ptObject;  // weak, or null
    Real64x3 vPosition;
    Real32x3 vDirection;
    int32_t anData[6];
};
void AISquad_ReceiveEvent(QTask* squad, const AISquadEvent* event);
// ---- declarations added by p126beh ----
// The level task ids the squad names for its alarm trigger, its alarm control
// and the mounted gun it mans; -1 when none.
int32_t AISquad_GetAlarmTriggerID(QTask* squad);
int32_t AISquad_GetAlarmControlID(QTask* squad);
int32_t AISquad_GetStationaryGunID(QTask* squad);
// ---- declarations added by p127fire ----
// Members over all teams.
int32_t AISquad_GetMemberCount(QTask* squad);
// ORs the bits into every member agent's flags word.
void AISquad_SetMemberFlags(QTask* squad, int32_t bits);
// ---- declarations added by p125dmg ----
// The squad's position in the squad list, taken after the level is loaded;
// -1 before then.
int32_t AISquad_GetListIndex(QTask* squad);
