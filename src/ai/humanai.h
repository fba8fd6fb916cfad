// The script-driven agent that steers one AI soldier: its record, its tick,
// the AI events it filters and queues, the script run for the most urgent
// one, the action stack and the small routines around them.
#pragma once
#include <cstdint>

#include "ai/aidetection.h"
#include "ai/aigraphastar.h"
#include "ai/aigraphcover.h"
#include "ai/humanaiconfig.h"
#include "ai/patrolpath.h"
#include "foundation/node.h"
#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "script/symbol.h"

struct AIGraph;
struct FireTypeAmmoInfo;
struct GraphNodeData;
struct Script;

// Event kinds; the rank an agent's script gives a kind is its priority.
constexpr int32_t AIEVENT_CREATE = 0;
constexpr int32_t AIEVENT_DELETE = 1;
constexpr int32_t AIEVENT_DEAD = 2;
constexpr int32_t AIEVENT_ANIMATION = 3;
constexpr int32_t AIEVENT_IDLE = 4;
constexpr int32_t AIEVENT_ALERT = 5;
constexpr int32_t AIEVENT_ALERT_RESPONSE = 6;
constexpr int32_t AIEVENT_ALARMON = 7;
constexpr int32_t AIEVENT_ALARMOFF = 8;
constexpr int32_t AIEVENT_WALK = 9;
constexpr int32_t AIEVENT_GROUNDIMPACT = 10;
constexpr int32_t AIEVENT_DOOR = 11;
constexpr int32_t AIEVENT_FENCE = 12;
constexpr int32_t AIEVENT_LADDER = 13;
constexpr int32_t AIEVENT_TAKINGDAMAGE = 14;
constexpr int32_t AIEVENT_GUNSHOT = 15;
constexpr int32_t AIEVENT_GRENADETHROWN = 16;
constexpr int32_t AIEVENT_GRENADELAND = 17;
constexpr int32_t AIEVENT_FLASHBANG = 18;
constexpr int32_t AIEVENT_GUNSHOTMISS = 19;
constexpr int32_t AIEVENT_EXPLOSION = 20;
constexpr int32_t AIEVENT_ENEMYDETECTION = 21;
constexpr int32_t AIEVENT_FRIENDLYDETECTION = 22;
constexpr int32_t AIEVENT_FRIENDLY_GUNSHOT = 23;
constexpr int32_t AIEVENT_DEATH_CRY = 24;
constexpr int32_t AIEVENT_BACKUP_REQUEST = 25;
constexpr int32_t AIEVENT_SEENSOMETHING = 26;
constexpr int32_t AIEVENT_LOSTSIGHTOFENEMY = 27;
constexpr int32_t AIEVENT_SQUADCOMMAND = 28;
constexpr int32_t AIEVENT_INQUIRETIMEOUT = 29;
constexpr int32_t AIEVENT_SQUADCOMBATIDLE = 30;
constexpr int32_t AIEVENT_WOUNDED_CRY = 31;
constexpr int32_t AIEVENT_PATROLCOMMANDPROCESSED = 32;
constexpr int32_t AIEVENT_ENEMYDETECTION_NO_LOF = 33;
constexpr int32_t AIEVENT_FRIENDLY_DYING = 34;
constexpr int32_t AIEVENT_DESTROYED_CAMERA = 35;
constexpr int32_t AIEVENT_FRIENDLY_DAMAGE_SEEN = 36;
constexpr int32_t AIEVENT_GRENADESHOUT = 37;
constexpr int32_t AIEVENT_DANGERSTATETIMEOUT = 38;
constexpr int32_t AIEVENT_VISUAL_GUNSHOT = 39;
constexpr int32_t AIEVENT_DONELOOKING = 40;
constexpr int32_t AIEVENT_DISTRESSCALL = 41;
constexpr int32_t AIEVENT_BULLETIMPACT = 42;
constexpr int32_t AIEVENT_SEARCHOVER = 43;
constexpr int32_t AIEVENT_HANDLEWEAPON = 44;
constexpr int32_t AIEVENT_CAMERAALARMUPDATE = 45;
constexpr int32_t AIEVENT_REACTTOSUSPICION = 46;
constexpr int32_t HUMANAI_NUM_EVENT_TYPES = 47;

// Filter flags of a sent event: the event is dropped when the test fails.
constexpr int32_t AIEVENTFLAG_INSIDE_VIEW = 1 << 0;  // inside the view cones, lengths included
constexpr int32_t AIEVENTFLAG_RANGE = 1 << 1;  // within range of the eye
constexpr int32_t AIEVENTFLAG_SOURCE_HUMAN = 1 << 2;
constexpr int32_t AIEVENTFLAG_SOURCE_DEAD = 1 << 3;
constexpr int32_t AIEVENTFLAG_SOURCE_ALIVE = 1 << 4;
constexpr int32_t AIEVENTFLAG_SAME_TEAM = 1 << 5;
constexpr int32_t AIEVENTFLAG_OTHER_TEAM = 1 << 6;
constexpr int32_t AIEVENTFLAG_LINE_OF_SIGHT = 1 << 7;
constexpr int32_t AIEVENTFLAG_NOT_SELF = 1 << 8;
constexpr int32_t AIEVENTFLAG_INSIDE_VIEW_ANGLES = 1 << 9;  // the cones' angles only
constexpr int32_t AIEVENTFLAG_NOISE = 1 << 10;  // with the range: ambient noise and hearing factor

constexpr int32_t AIACTIONFLAG_NONE = 0;
constexpr int32_t AIACTIONFLAG_PUSHABLE = 1;

constexpr int32_t HUMANAI_MAX_EVENTS = 32;
constexpr int32_t HUMANAI_MAX_ACTIONS = 32;
constexpr int32_t HUMANAI_ACTION_CONTEXT_SIZE = 60;
constexpr int32_t HUMANAI_PATROL_STACK = 8;
constexpr int32_t HUMANAI_MAX_ACTIVATIONS = 16;
constexpr int32_t HUMANAI_SOUND_QUEUE = 5;
constexpr int32_t HUMANAI_SOUND_NAME_SIZE = 32;
constexpr int32_t HUMANAI_EDITOR_TEXT_SIZE = 32;
constexpr int32_t HUMANAI_NUM_TYPES = 6;
constexpr int32_t HUMANAI_NUM_ANIMTYPES = 7;
// A node an agent stands on costs other agents' route searches this much more.
constexpr float HUMANAI_NODE_WEIGHT = 20480.0f;
constexpr int32_t HUMANAI_DAMAGE_REACTION_TICKS = 300;
constexpr int32_t HUMANAI_IGNORE_VISIBILITY_TICKS = 150;
constexpr int32_t HUMANAI_VISUAL_GUNSHOT_COUNTDOWN = 52;

// Bits of the agent's "Flags".
constexpr int32_t HUMANAI_FLAG_SIDEKICK = 1 << 0;
constexpr int32_t HUMANAI_FLAG_SEEN_DEAD_FRIENDLY = 1 << 1;
constexpr int32_t HUMANAI_FLAG_ALERTED = 1 << 2;
constexpr int32_t HUMANAI_FLAG_ACTIVATING = 1 << 3;
constexpr int32_t HUMANAI_FLAG_COMBAT_IDLE = 1 << 4;

// Request channels the agent itself writes.
constexpr int32_t HUMANAI_CHANNEL_22 = 22;
constexpr int32_t HUMANAI_CHANNEL_TENSE = 29;

// The context of "HumanAISendEvent": what a sender tells the agents.
struct HumanAIEventInfo {
    int32_t eType;
    int32_t iTeam;  // -1 none
    int32_t nFlags;  // filter flags
    float fRange;  // world units
    const Real64x3* pvPosition;  // or null
    Real32x3 vDirection;
    QTask* ptRelated;
    QTask* ptSource;
    int32_t anData[6];
};

// An event as an agent keeps it, in the queue of its kind.
struct HumanAIEvent {
    Node tNode;
    int32_t eType;
    int32_t iTeam;
    Real64x3 vPosition;
    Real32x3 vDirection;
    QReference* ptRelated;  // weak; null when not given
    QReference* ptSource;
    int32_t anData[6];
};

// The data block an action carries; each action lays out its own fields.
struct HumanAIActionContext {
    Node tNode;  // in the agent's free list while unused
    alignas(8) uint8_t abData[HUMANAI_ACTION_CONTEXT_SIZE];
};

// The action's data block read as the action's own record; null without one.
template <typename T>
T* HumanAI_GetActionData(HumanAIActionContext* data) {
    static_assert(sizeof(T) <= HUMANAI_ACTION_CONTEXT_SIZE);
    return data ? reinterpret_cast<T*>(data->abData) : nullptr;
}

struct HumanAIActionStackItem;
using HumanAIActionFn = void (*)(QTask* agent, HumanAIActionStackItem* item);
using HumanAIActionStepFn = int32_t (*)(QTask* agent, HumanAIActionStackItem* item);

struct HumanAIActionStackItem {
    Node tNode;  // in the stack (head is the top) or a script run's local list
    int32_t nPriority;  // the rank of the kind whose script queued it; smaller is more urgent
    int32_t nDelay;  // ticks before it may run
    int32_t nFlags;  // AIACTIONFLAG_
    HumanAIActionFn pfInit;  // when put on the stack
    HumanAIActionFn pfRun;  // each tick it runs; set by the init
    HumanAIActionFn pfResume;  // for the action's own use
    HumanAIActionFn pfExit;  // when popped
    HumanAIActionFn pfPushDown;  // on a pushable top when one action is pushed over it
    HumanAIActionStepFn pfSubStep;
    HumanAIActionContext* ptData;
    uint8_t isInUse;
};
template <typename T>
T* HumanAI_GetActionData(HumanAIActionStackItem* item) {
    return item ? HumanAI_GetActionData<T>(item->ptData) : nullptr;
}

// One object some agent is activating.
struct HumanAIActivationEntry {
    Node tNode;
    QReference* ptTask;  // weak
};

struct HumanAIViewCone {
    double fAlpha;  // vertical half-angle, radians
    double fGamma;  // horizontal half-angle, radians
    double fLength;  // world units
};

// What the view test and the sight delta look through.
struct HumanAIView {
    Real32x9 mViewOrientation;
    Real64x3 vPosition;
    Real32x9 mBodyOrientation;
    HumanAIViewCone tPrimary;
    HumanAIViewCone tSecondary;
};

// The resumable search for a cover node.
constexpr int32_t HUMANAI_COVERSEARCH_IDLE = 0;
constexpr int32_t HUMANAI_COVERSEARCH_SEARCHING = 1;
constexpr int32_t HUMANAI_COVERSEARCH_FOUND = 2;
struct HumanAICoverSearch {
    int32_t eState;
    AIGraphCoverItem tItem;  // a copy of the chosen item, unlinked
    int32_t nScanIndex;  // into the graph's cover list
    float fDistance;  // agent to the cover node when chosen
};

struct HumanAI {
    QTask tQTask;
    char zStandAnim[HUMANAI_SOUND_NAME_SIZE];
    Real64x3 vEyePosition1, vEyePosition2;
    Real32x9 mEyeOrientation1, mEyeOrientation2;
    HumanAIViewCone tPrimaryCone, tSecondaryCone;
    // Idle view-cone scan.
    float fScanAlpha, fScanTargetAlpha, fScanGamma, fScanTargetGamma;
    int32_t nScanPhase, nScanPause;
    // Movement.
    List tMovementQueue;
    int32_t eSteeringMode;
    AIGraphAStarSearch tSearch;
    int32_t nCoverNode;
    int32_t nLegalNode1, nLegalNode2;
    int32_t isUseLegalNodes;
    Real64x3 vSparePosition;
    // Events.
    HumanAIEvent atEvent[HUMANAI_MAX_EVENTS];
    List tFreeEvents;
    uint8_t aisRanked[HUMANAI_NUM_EVENT_TYPES];
    List atEventQueue[HUMANAI_NUM_EVENT_TYPES];
    int32_t aePriority[HUMANAI_NUM_EVENT_TYPES];  // rank 0 most urgent
    int32_t nPriorities;
    int32_t anEventCount[HUMANAI_NUM_EVENT_TYPES];  // held when the queue was last emptied
    int32_t nEventsInUse;
    int32_t nFlags;
    int32_t nSteeringCountdown;
    int32_t nPatrolPathStackPos;
    PatrolPathWalker atPatrolPath[HUMANAI_PATROL_STACK];
    int32_t eAIType;
    int32_t eAnimType;
    int32_t nGraphID;
    int32_t nDamageReactionCountdown;
    int32_t nSoundCountdown;
    int32_t nLostTargetCounter;
    int32_t nTickCounter;
    int32_t nSounds;
    char azSound[HUMANAI_SOUND_QUEUE][HUMANAI_SOUND_NAME_SIZE];
    uint8_t isDetectionInitialised;
    uint8_t isScriptSymbolsRegistered;
    int8_t isDetection;  // a fully visible target exists; a live script value
    uint8_t isDeathHandled;
    uint8_t isFirstUpdate;
    uint8_t isBetweenSectors;
    uint8_t hasGrenade;
    float fHearingFactor;
    float fAlphaTurnLimit, fGammaTurnLimit;  // radians per tick
    float avChannel[63];  // the body's requests of this tick
    List tActionStack;
    HumanAIActionStackItem atAction[HUMANAI_MAX_ACTIONS];
    HumanAIActionContext atActionContext[HUMANAI_MAX_ACTIONS];
    List tFreeActionContexts;
    AIDetection tDetection;
    AIDetectionView tDetectionView;
    HumanAIActivationEntry* aptActivation[2];
    AIGraph* ptGraph;
    char zScriptFile[256];
    Script* ptScript;
    char zAIType[HUMANAI_EDITOR_TEXT_SIZE];
    char zAnimType[HUMANAI_EDITOR_TEXT_SIZE];
    HumanAISettings tSettings;
    int32_t nThrowWeaponID;  // -1 none
    Real64x3 vAimPosition;  // zero: none
    int32_t nPreviousNode;
    int32_t nCurrentNode;
    int32_t nDestinationNode;
    int32_t nCurrentStartNode;
    int32_t nIgnoreVisibilityFactorTimer;
    int32_t nRollCountdown;
    uint8_t isDoorLookedUp;
    QReference* ptDoor;
    Real64x3 vFirePosition;
    Real64x3 vTargetPosition;  // zero: none
    Real32x3 vInitialFacing;
    int32_t nLoadNode;
    QTask* ptSector;  // the room holding the agent; null outdoors or between rooms
    HumanAICoverSearch tCoverSearch;  // its node is nCoverNode
    // Kept for and set by the agent's scripts.
    int32_t anScriptInt[4];  // HUMANAI_SCRIPT_SLOTS
    double afScriptReal[4];
    int32_t anAnimationEntry[5];  // HUMANAI_ANIMATION_ENTRIES; never cleared
    double afAnimationWeight[5];
    int32_t nAnimationEntries;
    int32_t nGunnerID;  // level task id of the mounted gun it mans; -1 none
    uint8_t isInvulnerable;
    uint8_t isInstantDeathOff;  // head and groin hits then skip their multipliers
    // Fire control and combat stance.
    uint8_t isFireOrder;  // set by the squad's fire order, cleared when a burst is set up
    int32_t nBurstPause;  // ticks left of the pause between bursts
    int32_t nRoundsLeft;  // rounds left in the current burst
    int32_t nSquadMovementTimer;  // ticks; restarted when the squad engages from combat idle
};

inline HumanAI* HumanAI_Get(QTask* agent) { return reinterpret_cast<HumanAI*>(agent); }

void HumanAI_Open();
void HumanAI_Close();
QTaskType HumanAI_GetQTaskType();
QTaskEvent HumanAI_GetSendEventQTaskEvent();
QTaskEvent HumanAI_GetFindActivateQTaskEvent();
QTaskEvent HumanAI_GetCheckFirePathQTaskEvent();
QTaskEvent HumanAI_GetCommunicationQTaskEvent();
// The agent's body is dead.
int32_t HumanAI_IsDead(QTask* agent);
// The name of an AI type; null out of range.
const char* HumanAI_GetAITypeFromID(int32_t type);
// The body the agent steers (its parent).
QTask* HumanAI_GetBody(QTask* agent);

// The task the agent aims at; null when none.
QTask* HumanAI_GetTargetQTask(QTask* agent, int32_t isVisibleOnly);
// Whether HumanAI_GetTargetQTask would name a target: asked many times a
// tick, it answers at the first one without weighing distances.
int32_t HumanAI_HasTargetQTask(QTask* agent, int32_t isVisibleOnly);

// ---- Handlers ----
void* HumanAI_CreateHandler(QTask* agent, void* context);
void* HumanAI_RunHandler(QTask* agent);
void* HumanAI_DeleteHandler(QTask* agent);
void* HumanAI_UpdateInternalDataHandler(QTask* agent, void* context);
void* HumanAI_UpdateInternalDataAfterLoadHandler(QTask* agent);
void* HumanAI_SerializeHandler(QTask* agent, void* writer);
void* HumanAI_DeSerializeHandler(QTask* agent, void* reader);
void HumanAI_RunDeathChecks(QTask* agent);

// ---- Events ----
// "HumanAISendEvent" with the info to every task of the human list.
void HumanAI_SendEvent(HumanAIEventInfo* info);
void HumanAI_SendEventSpecificQTask(QTask* task, HumanAIEventInfo* info);
// An event of only a kind and flags, from no place and no object; it carries
// the sending agent's team (the current script's agent, -1 without one).
void HumanAI_SendEventNoContext(int32_t type, int32_t flags);
void HumanAI_SendEventNoContextSpecificQTask(QTask* task, int32_t type, int32_t flags);
// The body's warning of a live grenade at the place, heard 10 m around.
void HumanAI_SendGrenadeShout(QTask* body, const Real64x3* at);
void* HumanAI_SendEventHandler(QTask* agent, void* context);
HumanAIEvent* HumanAI_CreateEvent(QTask* agent, const HumanAIEventInfo* info);
void HumanAI_RemoveEvent(QTask* agent, HumanAIEvent* event);
void HumanAI_RemoveEvents(QTask* agent);
void HumanAI_RemoveEventsOfType(QTask* agent, int32_t type);
// The rank of a kind, -1 when unranked; appending ranks a kind not yet ranked.
int32_t HumanAI_GetEventPriority(QTask* agent, int32_t type);
void HumanAI_SetEventPriority(QTask* agent, int32_t type);
int32_t HumanAI_RunScript(QTask* agent);
int32_t HumanAI_RunScriptEvent(QTask* agent, int32_t type, int32_t priority);
void HumanAI_TriggerCommunicationEventOnHumanAIs(void* message);
void HumanAI_RegisterConstants();
void HumanAI_RemoveConstants();

// The script context, valid only while an agent's script runs.
extern QTask* HumanAI_ptCurrentHumanAI;
extern List* HumanAI_ptCurrentEventStack;
extern int32_t HumanAI_nHandlerPriority;
extern List* HumanAI_ptLocalActionList;
// The current event of the running script; null when its queue is empty.
HumanAIEvent* HumanAI_GetEvent();

// ---- Action stack ----
// A free item of the agent; null (with a script warning) when all are taken.
HumanAIActionStackItem* HumanAI_GetFreeActionStackItem(QTask* agent);
// Queues an action in the running script's list; 0 when refused.
int32_t HumanAI_AddActionToLocalList(HumanAIActionFn init, HumanAIActionContext* data, int32_t flags);
HumanAIActionContext* HumanAI_CreateActionContext(QTask* agent);
void HumanAI_RemoveActionContext(QTask* agent, HumanAIActionContext* data);
void HumanAI_PushActionStackItem(QTask* agent, HumanAIActionStackItem* item);
void HumanAI_PushActionStackList(QTask* agent, List* list);
void HumanAI_AddAction(QTask* agent, HumanAIActionStackItem* item);
void HumanAI_PopActionStackItem(QTask* agent, HumanAIActionStackItem* item);
void HumanAI_PopTopActionStackItems(QTask* agent);
void HumanAI_ClearActionStack(QTask* agent);
void HumanAI_RunActionStack(QTask* agent);
HumanAIActionStackItem* HumanAI_GetTopActionStackItem(QTask* agent);
HumanAIActionStackItem* HumanAI_GetCurrentActionItem(QTask* agent);
int32_t HumanAI_GetCurrentActionPriority(QTask* agent);

// The behaviours the predicates recognise; the action modules fill them in.
struct HumanAIActionKinds {
    HumanAIActionFn pfIdle, pfCombatIdle, pfMoveInFormation, pfWaitForLeapfrog, pfActivate, pfPatrol, pfMove,
        pfDelayedPassOn, pfStationaryGun, pfLookAtPosition, pfLookAtEvent, pfLookInApproximateDirection;
    HumanAIActionStepFn pfReloadStep, pfFireStep;
    int32_t (*pfIsBurstUnderWay)(QTask* agent);
    QTask* (*pfGetActivateTarget)(QTask* agent, HumanAIActionStackItem* item);  // the activate action's object
};
extern HumanAIActionKinds HumanAI_tActionKinds;
// The object of an activate action; null when gone.
QTask* HumanAIContent_GetActivateTarget(QTask* agent, HumanAIActionStackItem* item);
int32_t HumanAI_IsIdle(QTask* agent);
int32_t HumanAI_IsCombatIdle(QTask* agent);
int32_t HumanAI_IsMovingInFormation(QTask* agent);
int32_t HumanAI_IsWaitingForLeapfrog(QTask* agent);
int32_t HumanAI_IsActivating(QTask* agent);
int32_t HumanAI_IsPatrolling(QTask* agent);
int32_t HumanAI_IsMoving(QTask* agent);
int32_t HumanAI_IsRunningDelayedPassOn(QTask* agent);
int32_t HumanAI_IsUsingStationaryGun(QTask* agent);
int32_t HumanAI_IsLookingAtSomething(QTask* agent);
int32_t HumanAI_IsReloading(QTask* agent);
int32_t HumanAI_IsFiring(QTask* agent);

// The patrol action's init; the resumed patrol after a load pushes it.
void HumanAI_PatrolActionInit(QTask* agent, HumanAIActionStackItem* item);

// ---- Patrol stack and activation registry ----
void HumanAI_PushPatrolPathStack(QTask* agent, int32_t pathID, int32_t index);
void HumanAI_PopPatrolPathStack(QTask* agent);
HumanAIActivationEntry* HumanAI_SetActivationStatus(QTask* task, int32_t isOn);
int32_t HumanAI_GetActivationStatus(QTask* task);
void HumanAI_ClearActivationEntry(HumanAIActivationEntry* entry);
QTask* HumanAI_GetActivatingAI(QTask* task);
void HumanAI_NotifyTaskHasBeenActivated(QTask* agent, QTask* task);
void HumanAI_OpenActivationRegistry();
void HumanAI_CloseActivationRegistry();

// ---- Movement and vision (later modules fill these) ----
void HumanAI_ClearMovementData(QTask* agent);
void HumanAI_CleanUpMovement(QTask* agent);
void HumanAI_RunDetection(QTask* agent);
void HumanAI_UseCombatView(QTask* agent);
void HumanAI_UseIdleView(QTask* agent);
// The started sound, null when none was started (queued, dying or failed).
QTask* HumanAI_PlaySoundAtPosition(QTask* agent, const char* sound, int32_t isQueued);

// ---- Support routines ----
int32_t HumanAI_IsPositionInsideView(const HumanAIView* view, const Real64x3* position, int32_t isIgnoreDistance);
float HumanAI_GetLevelSightDelta(const HumanAIView* view);
// The agent's view record from its eye and body.
void HumanAI_GetView(QTask* agent, HumanAIView* view);
void HumanAI_SetCurrentNode(QTask* agent, int32_t node);
void HumanAI_FindCurrentSectorFromNodes(QTask* agent);
void HumanAI_UpdateAlertedStatus(QTask* agent);
void HumanAI_FindWeapons(QTask* agent);
void HumanAI_AddSoundQueueItem(QTask* agent, const char* sound);
void HumanAI_MaintainSoundQueue(QTask* agent);
void* HumanAI_RegisterScriptSymbolsHandler(QTask* agent);
void* HumanAI_RemoveScriptSymbolsHandler(QTask* agent);

// Context of "CheckFirePath": the friend nearest to the shooter's line of fire.
struct HumanAICheckFirePath {
    QTask* ptShooter;
    const Real64x3* ptPosition;  // the shooter's
    const Real32x9* ptOrientation;  // the shooter's frame; its y axis is the line of fire
    double vBestDistance;  // from the line; negative while none
    Real64x3 vBestPosition;  // in the shooter's frame
    int32_t eTeam;
};

// The message of "HumanAICommunicateEvent".
struct HumanAICommunication {
    QTask* ptSender;
    int32_t nMessage;
};

// ---- Vision and hearing ----
constexpr int32_t HUMANAI_TARGET_MEMORY_TICKS = 300;
constexpr int32_t HUMANAI_MAX_REACTION_TICKS = 60;
constexpr int32_t HUMANAI_IDLE_SCAN_PAUSE = 150;
// Request channels vision reads.
constexpr int32_t HUMANAI_CHANNEL_LOOK = 1;
constexpr int32_t HUMANAI_CHANNEL_AIM = 30;
constexpr int32_t HUMANAI_CHANNEL_THROW = 32;
// The body's grenade-throw state.
constexpr int32_t HUMANAI_BODY_STATE_THROW = 12;
// The body's signal bit of a weapon raised to aim.
constexpr uint32_t HUMANAI_BODY_SIGNAL_AIM = 1u << 24;

void HumanAI_UpdateIdleViewConeRotation(QTask* agent);
int32_t HumanAI_IsUseIdleViewConeRotation(QTask* agent);
void HumanAI_GetTargetPosition(Real64x3* out, QTask* agent);
int32_t HumanAI_IsIdentifyingTarget(QTask* agent);
int32_t HumanAI_IsTargetVisibleInPrimaryView(QTask* agent);
int32_t HumanAI_QTaskIsVisibleTarget(QTask* agent, QTask* task);
int32_t HumanAI_GetNumberOfVisibleTargets(QTask* agent);
void HumanAI_ClearTargetList(QTask* agent);
int32_t HumanAI_GetDelayFromDetectionTimeDistanceFactor(QTask* agent, const Real64x3* position);
void HumanAI_LevelSight(QTask* agent);
// Whether the clip holds fewer rounds than the percentage of a full clip.
int32_t HumanAI_IsLessThanPercentageAmmoLeftInWeapon(int32_t percent, const FireTypeAmmoInfo* info);
// "HumanAIGetSightResistance": an object that partly hides a target answers
// how hard it is for a bullet to pass (a float; 0 when it does not answer).
QTaskEvent HumanAI_GetSightResistanceQTaskEvent();
float HumanAI_GetSightResistance(QTask* blocker);
// What the solid world answers: above every bullet's penetration power.
constexpr float HUMANAI_SOLID_SIGHT_RESISTANCE = 1.0e9f;
// The world's solid objects answer it: the ground, walls and buildings stop
// every bullet, a model as much as its toughest surface.
void HumanAI_LinkSightResistanceHandlers();

// ---- Tactical positioning and throwing ----
struct HumanAIMovementQueueItem;  // one step of a route (movement, below)
constexpr int32_t HUMANAI_TRAJECTORY_MAX_STEPS = 300;

int32_t HumanAI_HandleCoverSearch(QTask* agent, const Real64x3* threat);
int32_t HumanAI_IsOnCoverNode(QTask* agent);
int32_t HumanAI_IsOnTheWayToCoverNode(QTask* agent);
int32_t HumanAI_HandleDispersal(QTask* agent);
void HumanAI_FindAlternativeNode(QTask* agent);
using HumanAINodeTestFn = int32_t (*)(QTask* agent, GraphNodeData* node, void* user);
int32_t HumanAI_RecurseNodesFromNode(QTask* agent, GraphNodeData* start, int32_t limit, HumanAINodeTestFn test,
                                     void* user);
void HumanAI_RefreshFormationPosition(QTask* agent, float distance);
int32_t HumanAI_GetGrenadeOrientationAndSpeedToTarget(Real32x9* orientation, Real32x3* velocity, QTask* agent,
                                                      const Real64x3* start, int32_t* flightTicks);
int32_t TraceTrajectory(const Real64x3* start, const Real32x3* velocity, const Real64x3* target, double tolerance,
                        int32_t* steps);
int32_t HumanAI_ValidateRollDirection(QTask* agent);
int32_t HumanAI_NodeLineOfSightCheck(GraphNodeData* node, QTask* agent);
void HumanAI_FindLineCollisionOnNode(Real64x3* out, const GraphNodeData* node, const Real64x3* centre,
                                     const Real32x3* direction, int32_t isAdd);
void HumanAI_UpdateNodeIdFromPostition(QTask* agent, const Real64x3* position);
const Real64x3* HumanAI_GetMovementQueueItemPosition(HumanAIMovementQueueItem* item);
int32_t HumanAI_IsSniper(QTask* agent);
int32_t HumanAI_IsRPGSoldier(QTask* agent);
int32_t HumanAI_IsShotGunSholdier(QTask* agent);
QTask* HumanAI_PlayRandomSoundAtPosition(QTask* agent, int32_t count, const char* const* sounds);

// The move-in-formation order's data block.
struct HumanAIFormationData {
    Real32x3 vOffset;  // in the leader's axes
    QReference* ptLeader;  // the leader's agent, weak
    int32_t nFormationNode;
};
// ---- Movement over the graph ----
// The route steps of all agents together come from one pool of this size.
constexpr int32_t HUMANAI_MOVEMENT_POOL = 1280;
constexpr int32_t HUMANAI_MOVE_WALK = 0;
constexpr int32_t HUMANAI_MOVE_DOOR = 1;
constexpr int32_t HUMANAI_MOVE_THROW = 4;  // throw a flash-bang at the position
constexpr int32_t HUMANAI_MOVE_THROW_WAIT = 5;  // wait for the throw to finish
constexpr int32_t HUMANAI_STEER_FORWARD = 1;
constexpr int32_t HUMANAI_STEER_LEFT = 2;
constexpr int32_t HUMANAI_STEER_RIGHT = 3;
constexpr int32_t HUMANAI_STEER_BACKWARD = 4;

// One step of a route: in the free pool or in one agent's queue. While queued
// it adds HUMANAI_NODE_WEIGHT to its node.
struct HumanAIMovementQueueItem {
    Node tNode;
    Real64x3 vPosition;
    int32_t eKind;  // HUMANAI_MOVE_
    int32_t nNode;  // graph node id the step belongs to
};

// The context of "HumanAIFindActivate": an activatable object enters itself
// when it is nearer than the best so far.
struct HumanAIFindActivateQuery {
    Real64x3 vPosition;
    double fBestDistance;  // negative while none
    QTask* ptFound;
};

// 1 when there is nothing (more) to do, 0 while moving.
int32_t HumanAI_MoveCharacterToNode(QTask* agent, int32_t node);
int32_t HumanAI_PatrolMoveCharacterToNode(QTask* agent, int32_t node);
int32_t HumanAI_AttackMoveCharacterToNode(QTask* agent, int32_t node);
// 2: no body, no squad or no step; 1: on the way; 0: the first step was reached.
int32_t HumanAI_MoveCharacter(QTask* agent);
// 1 when the whole route became steps; 0 when they did not all fit the pool
// (the queue is then left empty).
int32_t HumanAI_CreateQueueItemListFromAStarSearchPath(QTask* agent, AIGraphAStarSearch* search);
void HumanAI_PointCharacterTowardsDestination(QTask* agent, const Real64x3* position);
void HumanAI_PointCharacterTowardsDestinationForward(QTask* agent, const Real64x3* position);
void HumanAI_PointCharacterTowardsDestinationLeft(QTask* agent, const Real64x3* position);
void HumanAI_PointCharacterTowardsDestinationRight(QTask* agent, const Real64x3* position);
void HumanAI_PointCharacterTowardsDestinationBackward(QTask* agent, const Real64x3* position);
int32_t HumanAI_IsDestinationReached(QTask* agent, const Real64x3* position);
// 1 when facing the position within the tolerance (radians).
int32_t HumanAI_FacePosition(QTask* agent, const Real64x3* position, float tolerance, int32_t isLevel);
int32_t HumanAI_FacePositionSelectSpeed(QTask* agent, const Real64x3* position, float tolerance, int32_t isLevel);
int32_t HumanAI_FaceTarget(QTask* agent);
void HumanAI_MakeAIWalk(QTask* agent);
void HumanAI_MakeAIRun(QTask* agent);
void HumanAI_ClearMovementQueue(QTask* agent);
// An item appended to the agent's queue; null when the pool is empty.
HumanAIMovementQueueItem* HumanAI_GetFreeMovementQueueItem(QTask* agent);
void HumanAI_AddToFreeMovementQueue(QTask* agent, HumanAIMovementQueueItem* item);
void HumanAI_SetLegalNodes(QTask* agent);
int32_t HumanAI_IsEmptyMovementQueue(QTask* agent);
// Items left in the free pool.
int32_t HumanAI_GetFreeMovementQueueItemCount();

// ---- Action behaviours: request channels and state tests ----
struct AISquadOrder;
struct AISquadTarget;
constexpr int32_t HUMANAI_NUM_REQUESTS = 11;  // AI request indices 0..10
constexpr int32_t HUMANAI_NUM_STATE_TESTS = 7;  // AI state indices 0..6
// The soldier channel of each AI request, and the soldier state of each AI
// state index; every AI type uses the patrol lists.
extern const int32_t HumanAIContent_anPatrolChannelList[HUMANAI_NUM_REQUESTS];
extern const int32_t* const HumanAIContent_apnChannelList[HUMANAI_NUM_TYPES];
extern const int32_t HumanAIContent_anPatrolStateList[HUMANAI_NUM_STATE_TESTS];
extern const int32_t* const HumanAIContent_apnStateList[HUMANAI_NUM_TYPES];
// Writes AI request 0..10 to the body's channel for the agent's AI type;
// other requests are ignored.
void HumanAIContent_SetChannel(QTask* agent, int32_t request, float value);
// Whether the body is in the state of AI state index 0..6; 0 for others.
int32_t HumanAIContent_IsState(QTask* agent, int32_t index);

// ---- Squad orders ----
// Turns one squad order into an action on the agent's stack.
void HumanAIContent_ReceiveSquadOrder(QTask* agent, const AISquadOrder* order);
// The squad's fire order: targets the squad knows of.
void HumanAIContent_FireOnTarget(QTask* agent, AISquadTarget* targets, int32_t count);

// ---- declarations added by p126fn ----
constexpr int32_t HUMANAI_SCRIPT_SLOTS = 4;
constexpr int32_t HUMANAI_ANIMATION_ENTRIES = 5;
// The agent's script functions; each acts on HumanAI_ptCurrentHumanAI.
ScriptValue AIFunction_GetCurrentEventType(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_IsEventBehind(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_GetEventDistance(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_HasTarget(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_HasSeenDeadFriendlyBefore(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_GetRandomValue(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_GetGunnerID(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_GetGunnerStatus(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_GetScriptIntegerValue(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_GetScriptRealValue(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetScriptIntegerValue(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetScriptRealValue(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_DefaultHandler(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetEventPriority(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SendResponse(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_PassEventOnToSquad(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_RemoveAlarmActions(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetAnimationInterval(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_AddAnimationEntry(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_GetAnimationToPlay(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetSideKick(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_LimitViewRange(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetInvulnerability(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetInstantDeath(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetDeathAnimation(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetAlarmAccess(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetGunnerID(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetStandActionAnimation(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetHearingRangeFactor(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_UseCombatView(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_UseIdleView(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetViewLength(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetViewAlpha(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetViewGamma(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetSecondaryViewLength(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetSecondaryViewAlpha(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetSecondaryViewGamma(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetMinRangeAccuracy(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetMedRangeAccuracy(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetMaxRangeAccuracy(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetAccuracyMedRange(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetAccuracyMaxRange(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetPercentageFiredPerBurst(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetEvasiveActionProb(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetMinDelayBetweenFiring(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetTrackingTimeout(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetTrackingMaxDistance(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetGrenadeThrowProb(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetGrenadeDetonationTimer(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetGrenadeLandingReactionProb(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetCloseCombatDamage(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetHitPoints(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetHitRecoilThreshold(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetCombatViewCone1Alpha(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetCombatViewCone1Length(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetCombatViewCone2Alpha(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetCombatViewCone2Length(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetIdleViewCone1Alpha(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetIdleViewCone1Length(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetIdleViewCone2Alpha(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetIdleViewCone2Length(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetIdleAnimationFrequency(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetInvestigateViewCone1Alpha(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetInvestigateViewCone1Length(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetInvestigateViewCone2Alpha(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetInvestigateViewCone2Length(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetInvestigateShoutFrequency(ScriptContext context, ScriptArgs* args);
ScriptValue AIFunction_SetAnimSpeedFactor(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_CallForBackup(ScriptContext context, ScriptArgs* args);
// ---- Action behaviours ----
// Init callbacks of the actions the scripts queue.
void HumanAIContent_WalkToNodeInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_RunToNodeInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_MoveToEventInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_WaitInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_PlayAnimationInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_PlaySoundInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_DeadInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_StunnedInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_FallFlatInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_KickGrenadeInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_RunPanickingInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_DelayedEventPassOnInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_IdleInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_PatrolInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_ActivateInitCB(QTask* agent, HumanAIActionStackItem* item);

// Script functions queuing those actions; the last argument is the action flags.
ScriptValue AIAction_DelayedEventPassOn(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_Patrol(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_Dead(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_FallFlat(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_Activate(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_WalkToNode(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_RunToNode(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_FireAtNode(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_FireAtTask(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_PlayAnimation(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_PlaySound(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_MoveToEvent(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_LookAtEvent(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_LookInApproximateEventDirection(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_PlayAnimation(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_PlaySound(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_MoveToEvent(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_Stunned(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_KickGrenade(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_RunPanicking(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_Idle(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_CombatIdle(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_LookAround(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_EnemyDetection(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_LookAtNode(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_FriendlyDetection(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_RunToCover(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_Wait(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_OffensiveCombat(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_DefensiveCombat(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_Wait(ScriptContext context, ScriptArgs* args);

// ---- declarations added by p126beh ----
// Hands an event the agent passes on to its squad's event queue.
void HumanAIContent_PassEventToSquad(QTask* squad, QTask* agent, int32_t type, int32_t priority,
                                     const Real64x3* position, const Real32x3* direction);
// Manning a mounted gun, pushed by the activate action once the gun is reached.
void HumanAIContent_CombatStationaryGunInitCB(QTask* agent, HumanAIActionStackItem* item);
// ---- Squad orders, looking actions and view cones ----
// The agent's view cones from its tuning: combat or idle. In a room with
// portals the lengths are capped at 50 m (the idle view not when the agent's
// view range is unlimited).
void HumanAIContent_UseCombatView(QTask* agent);
void HumanAIContent_UseIdleView(QTask* agent);
constexpr double HUMANAI_ROOM_VIEW_LENGTH = 204800.0;
// Bit of the agent's "Flags": the idle view keeps its length in rooms.
constexpr int32_t HUMANAI_FLAG_VIEW_UNLIMITED = 1 << 5;
// The sign of the next look-around's first swing, shared by every agent.
extern int32_t HumanAIContent_nLookAroundDirection;
// Squad look-arounds advance it (modulo 6); no action reads it.
extern int32_t HumanAIContent_VisualSweepPattern;
void HumanAIContent_LookAtPositionInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_LookAtPositionRunCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_LookAtEventInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_LookAtEventRunCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_LookInApproxDirectionInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_LookInApproxDirectionRunCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_LookInApproxDirectionDeleteCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_LookAroundInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_LookAroundRunCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_MoveToNodeSquadOrderInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_MoveToNodeSquadOrderRunCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_MoveInFormationSquadOrderInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_MoveInFormationSquadOrderRunCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_MoveInFormationSquadOrderDeleteCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_InquireSquadOrderInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_InquireSquadOrderRunCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_TakeCoverInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_TakeCoverRunCB(QTask* agent, HumanAIActionStackItem* item);
// Whether the top action takes cover at a node whose cover reaches 1.2 m
// towards the danger.
int32_t HumanAI_IsTakingHighCover(QTask* agent);
void HumanAIContent_TakeCoverDeleteCB(QTask* agent, HumanAIActionStackItem* item);
// Script actions: the flags are the last argument.
ScriptValue AIAction_LookAtEvent(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_LookInApproximateEventDirection(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_LookAround(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_LookAtNode(ScriptContext context, ScriptArgs* args);

// ---- declarations added by p127look ----
void HumanAIContent_ActivateInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_PatrolInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_CombatStandFireGrenadeInitCB(QTask* agent, HumanAIActionStackItem* item);
// ---- declarations added by p127fire ----
// Fire control: one shot prepared, then fired once the body faces the target.
void HumanAIContent_InitFire(QTask* agent);
// 1 when the shot step is complete, 0 while still turning.
int32_t HumanAIContent_RunFire(QTask* agent);
void HumanAIContent_FireAtNodeInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_FireAtTaskInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_FireAtNodeRunCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_FireAtTaskRunCB(QTask* agent, HumanAIActionStackItem* item);
// Sub-steps: 1 when finished, 0 to be called again.
int32_t HumanAIContent_FireAtTargetPositionCB(QTask* agent, HumanAIActionStackItem* item);
int32_t HumanAIContent_ReloadWeaponCB(QTask* agent, HumanAIActionStackItem* item);
// Whether a burst of the squad's fire order is being fired (no pause, rounds left).
int32_t HumanAIContent_IsBurstUnderWay(QTask* agent);
// Manning a mounted gun (pushed by the activate action).
void HumanAIContent_CombatStationaryGunInitCB(QTask* agent, HumanAIActionStackItem* item);
// The squad's grenade order: the init also runs until the throw starts.
void HumanAIContent_CombatStandFireGrenadeInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_CombatStandFireGrenadeRunCB(QTask* agent, HumanAIActionStackItem* item);

// Combat stance and detection reactions.
constexpr int32_t HUMANAI_COMBATIDLE_TEST_LOW = 0;
constexpr int32_t HUMANAI_COMBATIDLE_TEST_HIGH = 1;
constexpr int32_t HUMANAI_COMBATIDLE_DECIDED = 3;
constexpr int32_t HUMANAI_STANCE_LIE = 0;
constexpr int32_t HUMANAI_STANCE_CROUCH = 1;
constexpr int32_t HUMANAI_STANCE_STAND = 2;
// The combat-idle action's data block.
struct HumanAICombatIdleData {
    int32_t eDecision;  // HUMANAI_COMBATIDLE_
    int32_t eStance;  // HUMANAI_STANCE_
};
void HumanAIContent_CombatIdleInitCB(QTask* agent, HumanAIActionStackItem* item);
// The combat-idle stance step of every tick.
void HumanAIContent_HandleCombatIdleStance(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_OffensiveCombatInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_DefensiveCombatInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_EnemyDetectionInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_DeadFriendlyDetectionInitCB(QTask* agent, HumanAIActionStackItem* item);
void HumanAIContent_RunToCoverInitCB(QTask* agent, HumanAIActionStackItem* item);

ScriptValue AIAction_FireAtNode(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_FireAtTask(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_CombatIdle(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_EnemyDetection(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_FriendlyDetection(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_RunToCover(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_OffensiveCombat(ScriptContext context, ScriptArgs* args);
ScriptValue AIAction_DefensiveCombat(ScriptContext context, ScriptArgs* args);
