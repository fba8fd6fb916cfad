// AI squad.
#pragma once
#include <cstdint>

#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "foundation/tasklist.h"

struct Script;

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

// Sizes of the squad's lists.
constexpr int32_t AISQUAD_MAX_SQUADS = 100;
constexpr int32_t AISQUAD_TEAM_SIZE = 8;
constexpr int32_t AISQUAD_MAX_EVENTS = 32;
constexpr int32_t AISQUAD_MAX_RECEIVERS = 8;
constexpr int32_t AISQUAD_MAX_TARGETS = 5;
constexpr int32_t AISQUAD_MAX_STATES = 4;
constexpr int32_t AISQUAD_MAX_SOUNDS = 5;
constexpr int32_t AISQUAD_NUM_STATES = 10;
constexpr int32_t AISQUAD_NUM_VOICES = 19;
// A stacked state as a save game holds it: its data, four handler words, its
// state id and its wait reference.
constexpr int32_t AISQUAD_STATE_DATA_SIZE = 248;
constexpr int32_t AISQUAD_SAVED_STATE_SIZE = 272;

constexpr int32_t AISquadState_HoldArea = 1;
constexpr int32_t AISquadState_Inquire = 2;
constexpr int32_t AISquadState_Move = 4;
constexpr int32_t AISquadState_Leapfrog = 5;
constexpr int32_t AISquadState_Danger = 9;

// Bits of the squad's "Flags".
constexpr int32_t AISQUAD_FLAG_DANGER = 1 << 1;  // in Danger since it last entered Idle
constexpr int32_t AISQUAD_FLAG_PLAYER_SPOTTED = 1 << 2;  // a player counted as spotted since then

// Suspicion: what one report adds, the level above which the squad reacts,
// the cap, and the ticks during which further reports add nothing.
constexpr int32_t AISQUAD_SUSPICION_STEP = 300;
constexpr int32_t AISQUAD_SUSPICION_REACT = 630;
constexpr int32_t AISQUAD_SUSPICION_CAP = 930;
constexpr int32_t AISQUAD_SUSPICION_BLOCK_TICKS = 90;
constexpr int32_t AISQUAD_FORMATION_CYCLE = 60;

// One team: its members (slot 0 leads) and whether the squad may order them to fire.
struct AISquadTeam {
    QReference* aptMember[AISQUAD_TEAM_SIZE];  // weak references to agents
    int32_t nMembers;
    int32_t isFirePermitted;
};

// An event a member passes up to its squad, or one the squad raises itself.
struct AISquadEvent {
    int32_t eKind;  // AIEVENT_
    int32_t nPriority;  // the passer's rank for the kind; 0 for the squad's own
    int32_t nReceivers;
    QReference* aptReceiver[AISQUAD_MAX_RECEIVERS];  // agents that passed it on
    QReference* ptObject;  // related object, or null
    Real64x3 vPosition;
    Real32x3 vDirection;
    int32_t anData[6];
};

struct AISquadTransition;
using AISquadTransitionFn = int32_t (*)(QTask* squad, AISquadTransition* transition);
using AISquadStateFn = int32_t (*)(QTask* squad);

// A stacked squad state; its data is laid out by the state.
struct AISquadActionStackItem {
    alignas(8) uint8_t abData[AISQUAD_STATE_DATA_SIZE];
    AISquadTransitionFn pfInit;
    AISquadStateFn pfRun;
    AISquadTransitionFn pfExit;
    AISquadStateFn pfEvent;
    int32_t eState;  // AISquadState_
    QReference* ptWait;  // the run handler waits while this task exists
    // In memory only (saved as a level task id): Move's ordered leader or
    // Leapfrog's target, weak.
    QReference* ptDataRef;
};

// What a state switch hands the state left and the state entered.
struct AISquadTransition {
    int32_t eNext;
    int32_t eLeft;  // filled by the exit handler
    Real64x3 vPosition;
    Real32x3 vDirection;
    QTask* ptReceiver;  // Inquire: the receiving agent
    QTask* ptTarget;  // Leapfrog
    int32_t nPatrolPathID;
    int32_t isPopMembers;
    int32_t isSilent;
};

// A voice a member is speaking for the squad.
struct AISquadSound {
    QReference* ptSound;
    QReference* ptSpeaker;  // the speaking agent
};

struct AISquad {
    QTask tQTask;
    AISquadTeam atTeam[2];
    AISquadEvent atEvent[AISQUAD_MAX_EVENTS];
    AISquadEvent atPendingEvent[AISQUAD_MAX_EVENTS];
    AISquadTarget atTarget[AISQUAD_MAX_TARGETS];
    AISquadActionStackItem atAction[AISQUAD_MAX_STATES];
    int32_t nActions;  // "NumActions"
    int32_t nFlags;  // AISQUAD_FLAG_
    int32_t nTargets;
    int32_t nTeams;
    int32_t nPendingEvents;
    int32_t nEvents;
    int32_t nRoundRobin;  // the member the next fire order may go to
    int32_t nSounds;
    int32_t nTenseTimer;  // ticks; the members are alerted while above 0
    int32_t nFormationCycle;
    int32_t nListIndex;  // position in the squad list; -1 when not listed
    int32_t nSuspicionBlockTimer;
    int32_t nSuspicionLevel;
    int32_t nRushTimer;  // ticks; set by a member throwing into a room on its route
    AISquadSound atSound[AISQUAD_MAX_SOUNDS];
    float fInquireTime;  // seconds
    float fDangerTime;  // seconds
    uint8_t isScriptSymbolsRegistered;
    int8_t isDead;
    uint8_t isListed;
    int32_t eSquadType;  // AIType_
    int32_t nAlarmControlID;
    int32_t nAlarmTriggerID;
    int32_t nStationaryGunID;
    int32_t nTargetTimeout;  // seconds
    int32_t nTenseTimeout;  // seconds
    float fFormationDistance;  // metres
    float fMaxRunDistance;  // metres, to the alarm trigger or the mounted gun
    char zScriptFile[256];
    Script* ptScript;  // owned; null when the mission gives none
    // The stacked states as a save game holds them, encoded when saving and
    // decoded when restoring.
    uint8_t abSavedActions[AISQUAD_MAX_STATES * AISQUAD_SAVED_STATE_SIZE];
};

inline AISquad* AISquad_Get(QTask* squad) { return reinterpret_cast<AISquad*>(squad); }

void AISquad_Open();
void AISquad_Close();
QTaskType AISquad_GetQTaskType();

// ---- Handlers ----
void* AISquad_CreateHandler(QTask* squad, void* context);
void* AISquad_RunHandler(QTask* squad);
void* AISquad_DeleteHandler(QTask* squad);
void* AISquad_UpdateInternalDataHandler(QTask* squad, void* context);
void* AISquad_UpdateInternalDataAfterLoadHandler(QTask* squad);
void* AISquad_SerializeHandler(QTask* squad, void* writer);
void* AISquad_DeSerializeHandler(QTask* squad, void* reader);

// ---- Queries and operations ----
// The squad holding the body (its parent); null outside any squad.
QTask* AISquad_GetSquadOfBody(QTask* body);
// The squad whose script is running; null outside squad scripts.
QTask* AISquad_GetCurrentSquad();
// The registered squads.
const QTaskList* AISquad_GetSquadList();
int32_t AISquad_GetState(QTask* squad);
int32_t AISquad_GetSquadState(QTask* squad);  // the same as AISquad_GetState
int32_t AISquad_GetTenseTimer(QTask* squad);
int32_t AISquad_GetSquadType(QTask* squad);
int32_t AISquad_GetListIndex(QTask* squad);
// The level task ids the squad names for its alarm trigger, its alarm control
// and the mounted gun it mans; -1 when none.
int32_t AISquad_GetAlarmTriggerID(QTask* squad);
int32_t AISquad_GetAlarmControlID(QTask* squad);
int32_t AISquad_GetStationaryGunID(QTask* squad);
// Queues a copy of the event; the caller keeps its record and references.
void AISquad_ReceiveEvent(QTask* squad, const AISquadEvent* event);
// The squad's current event (the last of its queue); null when it is empty.
AISquadEvent* AISquad_GetCurrentEvent(QTask* squad);
// The agent in slot 0 of the team; null when it is empty.
QTask* AISquad_GetTeamLeader(QTask* squad, int32_t team = 0);
int32_t AISquad_IsTeamLeader(QTask* squad, QTask* agent);
int32_t AISquad_GetMemberCount(QTask* squad);
// The agent of member i counted over both teams in team order; null past the end.
QTask* AISquad_GetMember(QTask* squad, int32_t i);
void AISquad_SetMemberFlags(QTask* squad, int32_t bits);
// The leader's tuning that the squad keeps: the Danger and Inquire durations.
void AISquad_TakeLeaderSettings(QTask* squad, float dangerTimeout, float inquireTimeout);
// The last known position of target entry i; 0 when there is no such entry.
int32_t AISquad_GetLastTargetPosition(QTask* squad, int32_t i, Real64x3* out);
QTask* AISquad_GetTargetQTask(QTask* squad, int32_t i);
void AISquad_IncreaseSuspicionLevel(QTask* squad, const Real64x3* position);
int32_t AISquad_GetNumberOfMembersInPose(QTask* squad, int32_t pose);
int32_t AISquad_GetTeamFromMember(QTask* squad, QTask* agent);
int32_t AISquad_IsTeamInFormation(QTask* squad, int32_t team);
void AISquad_RefreshTeamFormationPositions(QTask* squad, int32_t team);
int32_t AISquad_SquadIsDead(QTask* squad);
int32_t AISquad_SquadIsDeadAndInactive(QTask* squad);
int32_t AISquad_GetNumberOfMembersWithVisibleTargets(QTask* squad, int32_t team);
int32_t AISquad_GetClosestMember(QTask* squad, int32_t team, const Real64x3* position);
void AISquad_MakeMemberQTaskTeamLeader(QTask* squad, int32_t team, QTask* agent);
void AISquad_SendOrderToTeam(QTask* squad, int32_t team, const AISquadOrder* order);
// Every order goes to its member through here.
void AISquad_SendOrder(QTask* squad, QTask* agent, const AISquadOrder* order);
void AISquad_ClearMembersEventLists(QTask* squad);
void AISquad_Validate(QTask* squad);
// A random delay for an order: 6..17 ticks, 15..29 while idle.
int32_t AISquad_GetOrderDelay(QTask* squad);
// From team's leader to the first listed target, world units; -1 when unknown.
double AISquad_GetDistanceToTarget(QTask* squad, int32_t team);

// Team operations of the states.
void AISquad_MakeOneTeam(QTask* squad);
void AISquad_MakeTwoTeams(QTask* squad);
void AISquad_MakeTeamLeader(QTask* squad, int32_t team, int32_t slot);
int32_t AISquad_GetMemberIndex(QTask* squad, int32_t team, QTask* agent);
// The first member of the team with, or without, a visible target; -1 when none.
int32_t AISquad_GetFirstMemberWithVisibleTarget(QTask* squad, int32_t team);
int32_t AISquad_GetFirstMemberWithoutVisibleTarget(QTask* squad, int32_t team);

// ---- The state stack ----
void AISquad_PushOntoActionStack(QTask* squad, const AISquadActionStackItem* item, AISquadTransition* transition);
void AISquad_PopActionStack(QTask* squad, AISquadTransition* transition);
void AISquad_ClearActionStack(QTask* squad, int32_t isPopMembers, int32_t isSilent);
void AISquad_PushIdleOntoActionStack(QTask* squad);
void AISquad_RunActionStack(QTask* squad);
// Gives an item the handlers of its state id.
void AISquad_SetStateHandlers(AISquadActionStackItem* item);
int32_t AISquad_SquadActionDefaultEventHandler(QTask* squad);
int32_t AISquad_SquadActionDefaultDeInitHandler(QTask* squad, AISquadTransition* transition);

// Little-endian fields of a state's data block, which is kept in its saved
// byte layout; offsets past the block read 0 and write nothing.
int32_t AISquadData_GetInt32(const AISquadActionStackItem* item, int32_t offset);
void AISquadData_SetInt32(AISquadActionStackItem* item, int32_t offset, int32_t value);
float AISquadData_GetReal32(const AISquadActionStackItem* item, int32_t offset);
void AISquadData_SetReal32(AISquadActionStackItem* item, int32_t offset, float value);
double AISquadData_GetReal64(const AISquadActionStackItem* item, int32_t offset);
void AISquadData_SetReal64(AISquadActionStackItem* item, int32_t offset, double value);
Real32x3 AISquadData_GetReal32x3(const AISquadActionStackItem* item, int32_t offset);
void AISquadData_SetReal32x3(AISquadActionStackItem* item, int32_t offset, const Real32x3& value);
Real64x3 AISquadData_GetReal64x3(const AISquadActionStackItem* item, int32_t offset);
void AISquadData_SetReal64x3(AISquadActionStackItem* item, int32_t offset, const Real64x3& value);

// Formations: slot 0 leads; the others keep an offset from the leader in its frame.
constexpr int32_t AISquadFormation_Cluster = 0;
constexpr int32_t AISquadFormation_Wedge = 1;
constexpr int32_t AISquadFormation_Ring = 2;
constexpr int32_t AISquadFormation_Column = 3;
constexpr int32_t AISquadFormation_ForwardWedge = 4;
constexpr int32_t AISQUAD_NUM_FORMATIONS = 5;
// Offset (in formation distances) and facing of a slot; zero for unknown ones.
void AISquad_GetFormationSlot(int32_t formation, int32_t slot, Real32x3* offset, Real32x3* facing);
// Orders every member but the leader of the team into its slot of the formation.
void AISquad_SetFormation(QTask* squad, int32_t team, int32_t formation);

// The bounding advance: team 0 covers, team 1 moves.
void AISquad_UpdateLeapfrogTeams(QTask* squad);
void AISquad_SquadActionLeapFrogAdvance(QTask* squad);
void AISquad_SpreadTeamSideways(QTask* squad);
// The squad's centre pushed away from the other squads it overlaps.
void AISquad_FindSpreadOutCenter(QTask* squad, Real64x3* out);
// Forgets the squad's targets.
void AISquad_ClearTargetList(QTask* squad);

// Voices the states play.
constexpr int32_t AIVOICE_SEARCHAREA = 3;
constexpr int32_t AIVOICE_ENGAGING = 11;
constexpr int32_t AIVOICE_LOSTTARGET = 13;

// Writes the stacked states into their saved layout, and back.
void AISquad_EncodeActionStack(AISquad* squad);
void AISquad_DecodeActionStack(AISquad* squad);

// Sees every order the squad sends (tests, the debug console); null stops it.
using AISquad_OrderObserverFn = void (*)(QTask* squad, QTask* agent, const AISquadOrder* order);
void AISquad_SetOrderObserver(AISquad_OrderObserverFn fn);

// ---- Sounds (voices) ----
// Drops the speaking entries whose sound ended or whose speaker died.
void AISquad_MaintainSounds(QTask* squad);
void AISquad_ReleaseSounds(QTask* squad);
void AISquad_ClearVoiceLastPlayed();
// Plays the voice at the speaking member (150 ticks between two plays of one
// voice in any squad); the sound task, or null when it cannot play.
QTask* AISquad_SelectAndPlaySoundAtMembersPos(QTask* squad, int32_t voice, QTask* speaker);
// 1 or 2: the voice set the agent speaks with.
int32_t AISquad_GetVoiceSet(QTask* speaker);
// The level tick at which the voice last played.
int32_t AISquad_GetVoiceLastPlayed(int32_t voice);
