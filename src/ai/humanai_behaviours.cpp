// Action behaviours: the request channels and state tests every action
// steers the body through, the actions the scripts queue (movement, waiting,
// animation, sound, reactions, idle, patrol, activation) and the script
// functions that queue them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/aigraph.h"
#include "ai/aisquad.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/humanai_internal.h"
#include "ai/humansoldier.h"
#include "ai/patrolpathcommand.h"
#include "foundation/random.h"
#include "level/gamestate.h"
#include "level/level.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "models/hierarchy.h"
#include "models/rigiddyncubeobj.h"
#include "objects/activation.h"
#include "objects/alarmcontrol.h"
#include "objects/switch.h"
#include "presentation/soundsys.h"
#include "script/symbol.h"
#include "weapons/stationarygun.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/qobj.h"

// Maps a request index, from 0 to HUMANAI_NUM_REQUESTS - 1, to a slot in avChannel. The kRequest
// constants below index this row, so request 3 writes slot 26.
const int32_t HumanAIContent_anPatrolChannelList[HUMANAI_NUM_REQUESTS] = {23, 24, 25, 26, 27, 30, 31, 32, 33, 34, 35};
// One row per AI type. Every type shares the patrol row.
const int32_t* const HumanAIContent_apnChannelList[HUMANAI_NUM_TYPES] = {
    HumanAIContent_anPatrolChannelList, HumanAIContent_anPatrolChannelList, HumanAIContent_anPatrolChannelList,
    HumanAIContent_anPatrolChannelList, HumanAIContent_anPatrolChannelList, HumanAIContent_anPatrolChannelList};
// Stand, StandTurn, Kneel, LieDown, StandAction, StationaryGun, StandPressSwitch.
const int32_t HumanAIContent_anPatrolStateList[HUMANAI_NUM_STATE_TESTS] = {0, 1, 27, 36, 84, 85, 100};
// One row per AI type, mapping a state test to a body state. The kState constants index it, so
// test 4 compares with state 84.
const int32_t* const HumanAIContent_apnStateList[HUMANAI_NUM_TYPES] = {
    HumanAIContent_anPatrolStateList, HumanAIContent_anPatrolStateList, HumanAIContent_anPatrolStateList,
    HumanAIContent_anPatrolStateList, HumanAIContent_anPatrolStateList, HumanAIContent_anPatrolStateList};

namespace {
// The row of the agent's AI type; a type out of range uses the first row.
int32_t TypeRow(const HumanAI* a) { return a->eAIType >= 0 && a->eAIType < HUMANAI_NUM_TYPES ? a->eAIType : 0; }
}  // namespace

// A null agent or an out-of-range request is ignored, so a bad script value cannot write outside
// avChannel.
void HumanAIContent_SetChannel(QTask* agent, int32_t request, float value) {
    if (!agent || request < 0 || request >= HUMANAI_NUM_REQUESTS) return;
    HumanAI* a = HumanAI_Get(agent);
    a->avChannel[HumanAIContent_apnChannelList[TypeRow(a)][request]] = value;
}

// Gives 0 when the agent has no body or the index is out of range.
int32_t HumanAIContent_IsState(QTask* agent, int32_t index) {
    QTask* body = HumanAI_GetBody(agent);
    if (!body || index < 0 || index >= HUMANAI_NUM_STATE_TESTS) return 0;
    return Human_GetState(body) == HumanAIContent_apnStateList[TypeRow(HumanAI_Get(agent))][index] ? 1 : 0;
}

// ---- The actions ----

namespace {

// Angles in radians, for example 3 × π / 180 ≈ 0.0524, passed to HumanAI_FacePositionSelectSpeed.
constexpr float kTurn3Degrees = 0.05235988f;
constexpr float kTurn5Degrees = 0.08726647f;
constexpr float kTurn10Degrees = 0.17453293f;
// Compared as a square against squared distances, both in RunPanicking and in FallFlat.
constexpr double kPanicRange = 122880.0;  // 30 m
// A flight lasts at most 150 runs, which is 5 s at the 30 ticks per second that the timed actions
// use.
constexpr int32_t kPanicTicks = 150;
// How far along the initial facing the point lies that IdleRun turns the agent toward.
constexpr double kFacingPointDistance = 4096.0;
// A switch pressed within the last 30 ticks makes a new activation of it give up.
constexpr int32_t kSwitchPressedTicks = 30;
// Consecutive facing ticks needed before a look-at-node command ends when it is not followed by a
// pause.
constexpr int32_t kLookAtNodeTicks = 60;
// Fidget states run from 104 to 114.
constexpr int32_t kIdleFidgetStates = 11;
constexpr int32_t kIdleFidgetFirstState = 104;
// The pass-on countdown is clamped to this range of ticks.
constexpr int32_t kPassOnMinTicks = 9;
constexpr int32_t kPassOnMaxTicks = 45;
// A raw avChannel slot written directly, not through the request row. 0 stops the forward motion
// and 1 keeps it going.
constexpr int32_t kChannelForward = 4;
constexpr float kActivateRunScale = 1.3f;

// AI request and state indices.
constexpr int32_t kRequestCrouch = 1;
constexpr int32_t kRequestLieDown = 2;
constexpr int32_t kRequestStandAction = 3;
constexpr int32_t kRequestActivate = 4;
constexpr int32_t kRequestPressSwitch = 10;
// The state tests are positions in the state row, not body states.
constexpr int32_t kStateStand = 0;
constexpr int32_t kStateKneel = 2;
constexpr int32_t kStateStandAction = 4;
constexpr int32_t kStatePressSwitch = 6;


// Pops the item, which runs its exit and frees its data. Callers write "return End(...)" so
// nothing touches the item afterwards.
void End(QTask* agent, HumanAIActionStackItem* item) { HumanAI_PopActionStackItem(agent, item); }

// Every tick count in the actions comes from this one level clock.
int32_t Now() { return ObjectActivation_LevelTick(); }

// Gives 0 when there is no random state, so the idle countdown is then 300 and the fidget picks
// state 104.
int32_t RandomBelow(uint32_t limit) {
    Random* random = GameState_GetRandomState();
    return random ? int32_t(Random_GetRandomNumberBelowLimit(random, limit)) : 0;
}

// Null when the agent has no graph or the graph has no such node.
GraphNodeData* GraphNode(QTask* agent, int32_t id) {
    AIGraph* graph = HumanAI_Get(agent)->ptGraph;
    return graph ? Graph_GetNode(&graph->tGraph, id) : nullptr;
}

// -1 when the agent has no graph or no closest node is found.
int32_t ClosestNode(QTask* agent, const Real64x3* position) {
    AIGraph* graph = HumanAI_Get(agent)->ptGraph;
    GraphNodeData* node = nullptr;
    if (!graph || !AIGraph_GetClosestNode(&node, graph, position, 0) || !node) return -1;
    return node->nID;
}

// A null task gives false.
bool IsDerived(const QTask* task, QTaskType type) { return task && QTask_IsQTaskTypeDerived(task->nType, type); }

Real64x3 ViewPosition(QTask* agent) {
    HumanAIView view;
    HumanAI_GetView(agent, &view);
    return view.vPosition;
}

// ---- Walk to node, run to node, move to event ----

struct NodeData {
    // The graph node ID to move to.
    int32_t nNode;
};

// Missing data ends the action. The destination is set again on every tick, and the action ends
// once the attack move reports arrival.
void ToNodeRun(QTask* agent, HumanAIActionStackItem* item, bool isRun) {
    const NodeData* d = HumanAI_GetActionData<NodeData>(item);
    if (!d) return End(agent, item);
    if (isRun)
        HumanAI_MakeAIRun(agent);
    else
        HumanAI_MakeAIWalk(agent);
    HumanAI_Get(agent)->nDestinationNode = d->nNode;
    if (HumanAI_AttackMoveCharacterToNode(agent, d->nNode)) End(agent, item);
}
void WalkToNodeRun(QTask* agent, HumanAIActionStackItem* item) { ToNodeRun(agent, item, false); }
void RunToNodeRun(QTask* agent, HumanAIActionStackItem* item) { ToNodeRun(agent, item, true); }
// The run is set before the checks so that a surviving item has it. A node missing from the graph
// ends the action at once.
void ToNodeInit(QTask* agent, HumanAIActionStackItem* item, HumanAIActionFn run) {
    item->pfRun = run;
    const NodeData* d = HumanAI_GetActionData<NodeData>(item);
    if (!d || !GraphNode(agent, d->nNode)) End(agent, item);
}

struct MoveToEventData {
    // The event position; the init turns it into the nearest graph node.
    Real64x3 vPosition;
    int32_t nNode;
    uint8_t isRun;
};

// There is no null check on the data: the init has already ended the action when the data or the
// node is missing.
void MoveToEventRun(QTask* agent, HumanAIActionStackItem* item) {
    const MoveToEventData* d = HumanAI_GetActionData<MoveToEventData>(item);
    if (d->isRun)
        HumanAI_MakeAIRun(agent);
    else
        HumanAI_MakeAIWalk(agent);
    if (HumanAI_AttackMoveCharacterToNode(agent, d->nNode)) End(agent, item);
}

// ---- Wait, play animation, play sound, dead ----

struct WaitData {
    // Ticks left. AIAction_Wait sets it to seconds × 30.
    int32_t nTicks;
};

// With nTicks 30, the item counts down on 30 runs and ends on the 31st.
void WaitRun(QTask* agent, HumanAIActionStackItem* item) {
    WaitData* d = HumanAI_GetActionData<WaitData>(item);
    if (!d || d->nTicks <= 0) return End(agent, item);
    --d->nTicks;
}

struct PlayAnimationData {
    // Only the low byte is given to the soldier as the repeat setting.
    int32_t isRepeat;
    // Set once the stand-action request has been sent.
    uint8_t isRequested;
};

// The request is sent only from the stand state. While the body plays the stand action the item
// waits, and once the request is out and the body has left that state the item ends. If the body
// is not yet in the stand action on the tick after the request, the item ends then.
void PlayAnimationRun(QTask* agent, HumanAIActionStackItem* item) {
    PlayAnimationData* d = HumanAI_GetActionData<PlayAnimationData>(item);
    if (HumanAIContent_IsState(agent, kStateStandAction)) return;
    if (d->isRequested) return End(agent, item);
    if (HumanAIContent_IsState(agent, kStateStand)) {
        HumanAIContent_SetChannel(agent, kRequestStandAction, 1.0f);
        d->isRequested = 1;
    }
}

struct PlaySoundData {
    // AIAction_PlaySound truncates the name and ends it with a terminator.
    char zName[HUMANAI_SOUND_NAME_SIZE];
    uint8_t isAttached;
};

// A one-shot action. An attached sound goes on the body; otherwise a sound on the level's dynamic
// task is placed at the view position. The item ends on its first run even when there is no data
// or no body.
void PlaySoundRun(QTask* agent, HumanAIActionStackItem* item) {
    const PlaySoundData* d = HumanAI_GetActionData<PlaySoundData>(item);
    QTask* body = HumanAI_GetBody(agent);
    if (d && body) {
        if (d->isAttached) {
            SoundSys_NewSoundFn(body, d->zName);
        } else if (QTask* sound = SoundSys_NewSoundFn(Level_GetDynamicQTask(), d->zName)) {
            const Real64x3 at = ViewPosition(agent);
            SoundSys_SetSoundPosition(sound, &at);
        }
    }
    End(agent, item);
}

// The dead action never ends itself; it stays on the stack until other code pops it.
void DeadRun(QTask* agent, HumanAIActionStackItem*) { HumanAI_LevelSight(agent); }

// ---- Stunned, fall flat, kick grenade ----

struct TimedData {
    // The duration from the script, turned into ticks on the first run.
    double fSeconds;
    int32_t nEndTick;  // -1 until the first run
};

// Whether the timed action is over; the first run fixes its end.
bool TimedOut(TimedData* d) {
    // With 2.0 s and a first run at tick 1000, the end tick is 1060 and the action ends at tick
    // 1061, the first tick past it.
    const int32_t now = Now();
    if (d->nEndTick == -1) d->nEndTick = Script_RealToInt(d->fSeconds * 30.0) + now;
    return d->nEndTick < now;
}

// Keeps asking for the stand action on every tick the body is not in it, until the time runs out.
void StunnedRun(QTask* agent, HumanAIActionStackItem* item) {
    TimedData* d = HumanAI_GetActionData<TimedData>(item);
    if (!d || TimedOut(d)) return End(agent, item);
    if (!HumanAIContent_IsState(agent, kStateStandAction))
        HumanAIContent_SetChannel(agent, kRequestStandAction, 1.0f);
}

// The lie-down request goes out on every run, the ending one included.
void FallFlatRun(QTask* agent, HumanAIActionStackItem* item) {
    HumanAIContent_SetChannel(agent, kRequestLieDown, 1.0f);
    TimedData* d = HumanAI_GetActionData<TimedData>(item);
    if (!d || TimedOut(d)) End(agent, item);
}

struct KickGrenadeData {
    // A reference owned by the action and deleted in its exit.
    QReference* ptGrenade;
};

void KickGrenadeExit(QTask*, HumanAIActionStackItem* item) {
    if (KickGrenadeData* d = HumanAI_GetActionData<KickGrenadeData>(item); d && d->ptGrenade) {
        // Nulled after deletion so a second exit does not delete it again.
        QTask_DeleteQTaskRef(d->ptGrenade);
        d->ptGrenade = nullptr;
    }
}

// ---- Run panicking ----

struct PanicData {
    double fDistance;  // kept, not used
    // The grenade or event position to run from.
    Real64x3 vGrenade;
    // -1 until the init finds a flee node.
    int32_t nFleeNode;
    // Runs so far, checked against kPanicTicks.
    int32_t nTicks;
};

// Ends when there is no flee node, after 150 runs, or on arrival. The data is not checked, because
// the init already ended the action when it was missing.
void RunPanickingRun(QTask* agent, HumanAIActionStackItem* item) {
    PanicData* d = HumanAI_GetActionData<PanicData>(item);
    ++d->nTicks;
    if (d->nFleeNode != -1 && d->nTicks <= kPanicTicks) {
        HumanAI_MakeAIRun(agent);
        if (!HumanAI_AttackMoveCharacterToNode(agent, d->nFleeNode)) return;
    }
    End(agent, item);
}

// ---- Delayed event pass-on ----

struct PassOnData {
    int32_t eType;
    // Ticks left. The init fixes it from the detection delay.
    int32_t nCountdown;
    Real64x3 vPosition;
    Real32x3 vDirection;
};

// Ends when the countdown runs out or the agent has a target. Until then it turns toward the
// event. The exit does the passing on in both cases.
void DelayedEventPassOnRun(QTask* agent, HumanAIActionStackItem* item) {
    PassOnData* d = HumanAI_GetActionData<PassOnData>(item);
    if (d->nCountdown <= 0 || HumanAI_HasTargetQTask(agent, 1)) return End(agent, item);
    HumanAI_FacePositionSelectSpeed(agent, &d->vPosition, kTurn5Degrees, 1);
    --d->nCountdown;
}

// Passes the event to the squad on every exit, an early one too, unless the data is missing or the
// agent's death has been handled.
void DelayedEventPassOnExit(QTask* agent, HumanAIActionStackItem* item) {
    const PassOnData* d = HumanAI_GetActionData<PassOnData>(item);
    if (!d || HumanAI_Get(agent)->isDeathHandled) return;
    QTask* squad = AISquad_GetSquadOfBody(HumanAI_GetBody(agent));
    if (squad)
        HumanAIContent_PassEventToSquad(squad, agent, d->eType, HumanAI_GetEventPriority(agent, d->eType),
                                        &d->vPosition, &d->vDirection);
}

// ---- Idle ----

struct IdleData {
    // Runs left before the idle ends; it only goes down while the agent faces its initial
    // direction.
    int32_t nCountdown;
    // Runs spent facing; the fidget waits until this passes 30.
    int32_t nElapsed;
    // Set once a fidget is chosen, so there is one per idle action.
    uint8_t isChosen;
};

// A fidget of the upper body: a random idle state whose weapon animation
// exists and is more than the plain lower-body stand, else the stand.
void ChooseFidget(QTask* body) {
    // RandomBelow(11) gives 0 to 10, so the state is 104 to 114.
    const int32_t state = kIdleFidgetFirstState + RandomBelow(kIdleFidgetStates);
    WeaponHandler* weapon = Human_Get(body)->ptWeapon;
    WeaponType* type = weapon ? Weapon_GetCurrentWeaponType(weapon) : nullptr;
    const Anim* anim = type ? WeaponType_GetAnimHeaderFromWeaponTypeAnim(type, Human_GetHierarchy(body),
                                                                         HumanSoldier_GetWeaponTypeAnimFromState(state))
                            : nullptr;
    // A missing animation, or the lower-body stand, falls back to state 0.
    const bool isFidget = anim && !(anim->zName && std::strcmp(anim->zName, "stand_lowerbody") == 0);
    HumanAnim_SetUpperBodyAnimationAndTimeFromState(body, isFidget ? state : 0, 0, 1.0f);
}

// A set nLoadNode is walked to first, and nothing else happens until the agent arrives. Then the
// agent turns to its initial facing. The counters move only on ticks when the facing is reached,
// so a 300-tick countdown means 300 ticks spent facing.
void IdleRun(QTask* agent, HumanAIActionStackItem* item) {
    HumanAI* a = HumanAI_Get(agent);
    IdleData* d = HumanAI_GetActionData<IdleData>(item);
    QTask* body = HumanAI_GetBody(agent);
    if (!d || !body) return End(agent, item);
    if (!d->isChosen && d->nElapsed > 30 && HumanAnim_IsBlendFinished(body)) {
        ChooseFidget(body);
        d->isChosen = 1;
    }
    if (a->nLoadNode >= 0) {
        HumanAI_MakeAIWalk(agent);
        if (!HumanAI_MoveCharacterToNode(agent, a->nLoadNode)) return;
    }
    const Real64x3* at = Human_GetPos(body);
    // A point kFacingPointDistance along the initial facing, seen from the body.
    const Real64x3 facing{at->x + a->vInitialFacing.x * kFacingPointDistance,
                          at->y + a->vInitialFacing.y * kFacingPointDistance,
                          at->z + a->vInitialFacing.z * kFacingPointDistance};
    if (!HumanAI_FacePositionSelectSpeed(agent, &facing, kTurn5Degrees, 1)) return;
    --d->nCountdown;
    ++d->nElapsed;
    if (d->nCountdown <= 0) End(agent, item);
}

// ---- Patrol ----

struct PatrolData {
    int32_t nPathID;  // first, where a resumed patrol after a load puts it
    // The command index where a new walker starts.
    int32_t nFirstIndex;
    // Consecutive ticks spent facing a look-at node.
    int32_t nLookTicks;
};

// The walker in use with the highest slot, or null when the stack is empty or its position is out
// of range.
PatrolPathWalker* TopWalker(HumanAI* a) {
    return a->nPatrolPathStackPos > 0 && a->nPatrolPathStackPos <= HUMANAI_PATROL_STACK
               ? &a->atPatrolPath[a->nPatrolPathStackPos - 1]
               : nullptr;
}

// The position of the command among the path's children, as the walker counts them; -1 when absent.
int32_t CommandIndex(const QTask* path, const QTask* command) {
    // Children are counted from 0, so the third child gives 2.
    int32_t i = 0;
    for (const QTask* c = QTask_GetFirstChild(path); c; c = QTask_GetNextSibling(c), ++i)
        if (c == command) return i;
    return -1;
}

// A walker counts as bound only while its path reference still gives a task.
bool IsBound(const PatrolPathWalker* w) { return w && QReference_GetQTask(w->ptPatrolPath); }

// Pops only one walker, the one this action pushed or took over.
void PatrolExit(QTask* agent, HumanAIActionStackItem*) {
    if (HumanAI_Get(agent)->nPatrolPathStackPos > 0) HumanAI_PopPatrolPathStack(agent);
}

// Whether a move command is over: there, or the route search found no way.
bool PatrolMoveDone(QTask* agent, int32_t node, bool isRun) {
    // When the route search finds no way, the forward channel is zeroed so the agent stops, and
    // the command counts as done so the patrol goes on. The speed is set after the move call, so
    // it applies from the next tick.
    HumanAI* a = HumanAI_Get(agent);
    if (isRun ? HumanAI_AttackMoveCharacterToNode(agent, node) : HumanAI_PatrolMoveCharacterToNode(agent, node))
        return true;
    if (a->tSearch.nFlags & ASTAR_FLAG_NO_ROUTE) {
        a->avChannel[kChannelForward] = 0.0f;
        return true;
    }
    if (isRun)
        HumanAI_MakeAIRun(agent);
    else
        HumanAI_MakeAIWalk(agent);
    return false;
}

// A node missing from the graph ends the command. The count goes up on each tick the agent faces
// the node and goes back to 0 when it does not.
bool LookAtNodeDone(QTask* agent, PatrolData* d, int32_t node, const QTask* next) {
    const GraphNodeData* target = GraphNode(agent, node);
    if (!target) return true;
    Real64x3 at;
    Graph_GetNodePos(&at, target);
    if (HumanAI_FacePositionSelectSpeed(agent, &at, kTurn3Degrees, 1))
        ++d->nLookTicks;
    else
        d->nLookTicks = 0;
    // Before a pause (or at the path's end) one tick facing the node is enough.
    const bool isPauseNext = !next || PatrolPathCommand_GetCommand(next) == PATROLPATHCOMMAND_DELAY;
    // Done after more than 60 facing ticks in a row, or after one when the next command is a delay
    // or there is none.
    return (isPauseNext && d->nLookTicks > 0) || d->nLookTicks > kLookAtNodeTicks;
}

// Done at once when the person is missing, not a human, dead, or the agent has no body. Otherwise
// it is done when the level offset to the person, rotated into the agent's view frame, has a y of
// zero or more.
bool WaitForPersonDone(QTask* agent, int32_t id) {
    QTask* person = Level_GetQTaskFromLevelQTaskID(id);
    QTask* body = HumanAI_GetBody(agent);
    if (!person || !IsDerived(person, Human_GetQTaskType()) || Human_IsDead(person) || !body) return true;
    const Real64x3* from = Human_GetPos(body);
    const Real64x3* to = Human_GetPos(person);
    const Real64x3 offset{to->x - from->x, to->y - from->y, 0.0};
    HumanAIView view;
    HumanAI_GetView(agent, &view);
    Real64x3 local;
    Real32x9_MulTransposedReal64x3(&local, &view.mViewOrientation, &offset);
    return local.y >= 0.0;
}

// A name leaves full-body mode first, clearing the upper body at once, and then blends the named
// animation in over 0.5. An empty name clears the upper body over 0.5 and switches full body on
// and then off again.
void SetUpperBodyAnimation(QTask* body, const char* name) {
    if (name[0]) {
        if (HumanSoldier_IsFullBody(body)) {
            HumanSoldier_SetFullBody(body, 0);
            HumanAnim_ClearUpperBodyAnimation(body, 0.0f);
        }
        HumanAnim_SetUpperBodyAnimationAndTime(body, name, 0, 0.5f);
        return;
    }
    HumanAnim_ClearUpperBodyAnimation(body, 0.5f);
    HumanSoldier_SetFullBody(body, 1);
    HumanSoldier_SetFullBody(body, 0);
}

// 1: the command is done; 0: not yet; -1: the action ended.
int32_t RunPatrolCommand(QTask* agent, HumanAIActionStackItem* item, PatrolPathWalker* w, QTask* command,
                         const QTask* next) {
    // A walker's nCommandTimer of -1 means the current command has not started yet.
    PatrolData* d = HumanAI_GetActionData<PatrolData>(item);
    QTask* body = HumanAI_GetBody(agent);
    const int32_t parameter = PatrolPathCommand_GetParameter(command);
    switch (PatrolPathCommand_GetCommand(command)) {
        // The first tick sends the parameter as the stand-action request. After that the command
        // is done once the body is back in the kneel or stand state, whichever matches the crouch
        // setting.
        case PATROLPATHCOMMAND_ANIMATION:
            if (w->nCommandTimer == -1) {
                HumanAIContent_SetChannel(agent, kRequestStandAction, float(parameter));
                w->nCommandTimer = 0;
                return 0;
            }
            return HumanAIContent_IsState(agent, w->isCrouched ? kStateKneel : kStateStand);
        case PATROLPATHCOMMAND_DELAY:
            // The end tick is fixed on the first tick: started at 500 with parameter 90, it is
            // done at tick 591.
            if (w->nCommandTimer == -1) w->nCommandTimer = Now() + parameter;
            return w->nCommandTimer < Now() ? 1 : 0;
        case PATROLPATHCOMMAND_WALKTO:
            w->isCrouched = 0;
            w->isWalking = 1;
            return PatrolMoveDone(agent, parameter, false) ? 1 : 0;
        case PATROLPATHCOMMAND_RUNTO:
            w->isCrouched = 0;
            w->isWalking = 0;
            return PatrolMoveDone(agent, parameter, true) ? 1 : 0;
        // The crouch setting lasts until a walk or run command clears it.
        case PATROLPATHCOMMAND_CROUCH:
            w->isCrouched = 1;
            return 1;
        case PATROLPATHCOMMAND_LOOKATNODE:
            return d && LookAtNodeDone(agent, d, parameter, next) ? 1 : 0;
        case PATROLPATHCOMMAND_QUIT:
            // The -1 tells PatrolRun that the item is gone, so it must not touch the walker or the
            // item.
            End(agent, item);
            return -1;
        case PATROLPATHCOMMAND_WAIT_FOR_PERSON:
            return WaitForPersonDone(agent, parameter) ? 1 : 0;
        case PATROLPATHCOMMAND_WAIT_FOR_EXPRESSION:
            // Done once the command's expression holds.
            return PatrolPathCommand_isExpression(command) ? 1 : 0;
        case PATROLPATHCOMMAND_SET_UPPERBODY_ANIM:
            if (body) SetUpperBodyAnimation(body, PatrolPathCommand_GetText(command));
            // Done at once, with or without a body.
            return 1;
        default:  // END, NONE and SETSPEED hold the agent
            return 0;
    }
}

void PatrolRun(QTask* agent, HumanAIActionStackItem* item) {
    HumanAI* a = HumanAI_Get(agent);
    // The sub-step is dropped once it reports that it is done.
    if (item->pfSubStep && item->pfSubStep(agent, item)) item->pfSubStep = nullptr;
    PatrolPathWalker* w = TopWalker(a);
    if (!w) return;
    // The crouch request goes out on every run while the walker is crouched.
    if (w->isCrouched) HumanAIContent_SetChannel(agent, kRequestCrouch, 1.0f);
    QTask* command = PatrolPath_GetCurrentCommand(w);
    if (!command) return;
    const QTask* next = PatrolPath_GetNextCommand(w);
    // On 0 or -1 nothing moves forward; after -1 the item has already been popped.
    if (RunPatrolCommand(agent, item, w, command, next) != 1) return;
    const int32_t following = next ? PatrolPathCommand_GetCommand(next) : PATROLPATHCOMMAND_NONE;
    // The next leg follows at once: no stop between them.
    if (following == PATROLPATHCOMMAND_WALKTO || following == PATROLPATHCOMMAND_RUNTO)
        a->avChannel[kChannelForward] = 1.0f;
    // The step comes first, then the timer reset, so the next command starts fresh.
    PatrolPath_StepPatrolPathForward(w);
    w->nCommandTimer = -1;
    if (PatrolData* d = HumanAI_GetActionData<PatrolData>(item)) d->nLookTicks = 0;
    // Tells the agent's own handlers that a patrol command is done.
    HumanAIEventInfo info{};
    info.eType = AIEVENT_PATROLCOMMANDPROCESSED;
    info.iTeam = -1;
    HumanAI_SendEventSpecificQTask(agent, &info);
}

// ---- Activate ----

struct ActivateData {
    // The level task ID of the object to use.
    int32_t nTaskID;
    // The nearest graph node to the object, fixed by the init.
    int32_t nNode;
    // Set once the body has entered the press-switch state.
    uint8_t isRequestSent;
    uint8_t isRun;
};


// Clears both of the agent's registry slots and the activating flag. Null slots are ignored.
void ActivateExit(QTask* agent, HumanAIActionStackItem*) {
    HumanAI* a = HumanAI_Get(agent);
    for (HumanAIActivationEntry*& entry : a->aptActivation) {
        HumanAI_ClearActivationEntry(entry);
        entry = nullptr;
    }
    a->nFlags &= ~HUMANAI_FLAG_ACTIVATING;
}

bool IsRecentlyPressedSwitch(QTask* object) {
    if (!IsDerived(object, Switch_GetQTaskType())) return false;
    // A switch never pressed keeps tick 0; it counts as pressed long ago.
    const int32_t pressed = Switch_GetLastPressedTick(object);
    // Pressed at tick 1000, the switch counts as recent up to tick 1029 and no longer at tick
    // 1030.
    return pressed != 0 && Now() - pressed < kSwitchPressedTicks;
}

// Ends when the object is gone, there is no body, or the object is a switch pressed in the last 30
// ticks. Otherwise the agent moves to the node, turns to within 10 degrees of the object and
// presses it; the squad's stationary gun skips the press.
void ActivateRun(QTask* agent, HumanAIActionStackItem* item) {
    ActivateData* d = HumanAI_GetActionData<ActivateData>(item);
    QTask* body = HumanAI_GetBody(agent);
    QTask* object = d ? Level_GetQTaskFromLevelQTaskID(d->nTaskID) : nullptr;
    if (!object || !body || IsRecentlyPressedSwitch(object)) return End(agent, item);
    if (item->pfSubStep && item->pfSubStep(agent, item)) item->pfSubStep = nullptr;
    // While running, the animation and movement are sped up by 1.3 on every tick.
    if (d->isRun) {
        HumanAnim_ScaleAnimationTimeStep(body, kActivateRunScale);
        HumanSoldier_SetMovementSpeedScale(body, kActivateRunScale);
        HumanAI_MakeAIRun(agent);
    } else {
        HumanAI_MakeAIWalk(agent);
    }
    // Until the agent arrives, the rest waits.
    if (!HumanAI_AttackMoveCharacterToNode(agent, d->nNode)) return;
    const Real64x3 at = QObj_Get(object)->vPosition;
    if (!HumanAI_FacePositionSelectSpeed(agent, &at, kTurn10Degrees, 1)) return;
    QTask* squad = AISquad_GetSquadOfBody(body);
    const int32_t gunID = squad ? AISquad_GetStationaryGunID(squad) : -1;
    // Only the squad's own stationary gun counts as a gun here.
    const bool isGun = gunID != -1 && Level_GetQTaskFromLevelQTaskID(gunID) == object;
    const int32_t id = d->nTaskID;
    if (!isGun) {
        if (GameState_GetGameMission() == 24 && id == 352 && !Switch_IsOn(object)) return End(agent, item);
        // The press request goes out on every tick until the body is seen in the press-switch
        // state.
        if (!d->isRequestSent) {
            HumanAIContent_SetChannel(agent, kRequestPressSwitch, float(id));
            if (HumanAIContent_IsState(agent, kStatePressSwitch)) d->isRequestSent = 1;
            return;
        }
        // Waits for the press to finish before the activation goes out.
        if (HumanAIContent_IsState(agent, kStatePressSwitch)) return;
    }
    // Other agents heading for the same object drop their actions before this request goes out.
    HumanAI_NotifyTaskHasBeenActivated(agent, object);
    HumanAIContent_SetChannel(agent, kRequestActivate, float(id));
    // Ending runs ActivateExit, which releases this agent's registry entries.
    End(agent, item);
    if (!isGun) return;
    // The gun action gets the seen-something priority, is pushable and has cleared data.
    // HumanAI_AddAction decides whether it stays.
    HumanAIActionStackItem* gun = HumanAI_GetFreeActionStackItem(agent);
    if (!gun) return;
    gun->nPriority = HumanAI_GetEventPriority(agent, AIEVENT_SEENSOMETHING);
    gun->nFlags = AIACTIONFLAG_PUSHABLE;
    gun->pfInit = HumanAIContent_CombatStationaryGunInitCB;
    gun->ptData = HumanAI_CreateActionContext(agent);
    if (gun->ptData) std::memset(gun->ptData->abData, 0, sizeof gun->ptData->abData);
    HumanAI_AddAction(agent, gun);
}


}  // namespace

void HumanAIContent_WalkToNodeInitCB(QTask* agent, HumanAIActionStackItem* item) {
    ToNodeInit(agent, item, WalkToNodeRun);
}
void HumanAIContent_RunToNodeInitCB(QTask* agent, HumanAIActionStackItem* item) {
    ToNodeInit(agent, item, RunToNodeRun);
}

// The node is fixed once here. When no graph node is found, the action ends.
void HumanAIContent_MoveToEventInitCB(QTask* agent, HumanAIActionStackItem* item) {
    item->pfRun = MoveToEventRun;
    MoveToEventData* d = HumanAI_GetActionData<MoveToEventData>(item);
    if (!d) return End(agent, item);
    d->nNode = ClosestNode(agent, &d->vPosition);
    if (d->nNode < 0) End(agent, item);
}

// The wait init checks nothing; WaitRun itself ends on missing data.
void HumanAIContent_WaitInitCB(QTask*, HumanAIActionStackItem* item) { item->pfRun = WaitRun; }

// Resets isRequested, and gives the repeat setting to the body only when it is a soldier.
void HumanAIContent_PlayAnimationInitCB(QTask* agent, HumanAIActionStackItem* item) {
    item->pfRun = PlayAnimationRun;
    PlayAnimationData* d = HumanAI_GetActionData<PlayAnimationData>(item);
    if (!d) return End(agent, item);
    d->isRequested = 0;
    if (QTask* body = HumanAI_GetBody(agent); HumanSoldier_IsSoldier(body))
        HumanSoldier_SetStandActionRepeat(body, d->isRepeat & 0xFF);
}

void HumanAIContent_PlaySoundInitCB(QTask*, HumanAIActionStackItem* item) { item->pfRun = PlaySoundRun; }
void HumanAIContent_DeadInitCB(QTask*, HumanAIActionStackItem* item) { item->pfRun = DeadRun; }
void HumanAIContent_StunnedInitCB(QTask*, HumanAIActionStackItem* item) { item->pfRun = StunnedRun; }
void HumanAIContent_FallFlatInitCB(QTask*, HumanAIActionStackItem* item) { item->pfRun = FallFlatRun; }

// The run does nothing, so the action stays until something pops it. Its exit releases the grenade
// reference.
void HumanAIContent_KickGrenadeInitCB(QTask*, HumanAIActionStackItem* item) {
    item->pfRun = [](QTask*, HumanAIActionStackItem*) {};
    item->pfExit = KickGrenadeExit;
}

// Ends when the data or body is missing, the event is farther than kPanicRange from the view
// position, or the squad is of the on-vehicle type. Otherwise the flee point lies kPanicRange from
// the body, straight away from the grenade.
void HumanAIContent_RunPanickingInitCB(QTask* agent, HumanAIActionStackItem* item) {
    item->pfRun = RunPanickingRun;
    PanicData* d = HumanAI_GetActionData<PanicData>(item);
    QTask* body = HumanAI_GetBody(agent);
    if (!d || !body) return End(agent, item);
    d->nFleeNode = -1;
    d->nTicks = 0;
    const Real64x3 eye = ViewPosition(agent);
    const double dx = d->vGrenade.x - eye.x, dy = d->vGrenade.y - eye.y, dz = d->vGrenade.z - eye.z;
    QTask* squad = AISquad_GetSquadOfBody(body);
    if (dx * dx + dy * dy + dz * dz > kPanicRange * kPanicRange ||
        (squad && AISquad_GetSquadType(squad) == AIType_OnVehicle))
        return End(agent, item);
    const Real64x3* at = Human_GetPos(body);
    Real64x3 away{at->x - d->vGrenade.x, at->y - d->vGrenade.y, at->z - d->vGrenade.z};
    const double length = std::sqrt(away.x * away.x + away.y * away.y + away.z * away.z);
    // With a grenade 10 units along +x from the body, away is (-1, 0, 0). A grenade exactly at the
    // body uses +x.
    away = length > 0.0 ? Real64x3{away.x / length, away.y / length, away.z / length} : Real64x3{1.0, 0.0, 0.0};
    const Real64x3 flee{at->x + away.x * kPanicRange, at->y + away.y * kPanicRange, at->z + away.z * kPanicRange};
    d->nFleeNode = ClosestNode(agent, &flee);
    if (d->nFleeNode < 0) End(agent, item);
}

void HumanAIContent_DelayedEventPassOnInitCB(QTask* agent, HumanAIActionStackItem* item) {
    item->pfRun = DelayedEventPassOnRun;
    item->pfExit = DelayedEventPassOnExit;
    PassOnData* d = HumanAI_GetActionData<PassOnData>(item);
    if (!d) return End(agent, item);
    // The product is taken in 64 bits so that it cannot overflow before the clamp.
    const int64_t delay = 10 * int64_t(HumanAI_GetDelayFromDetectionTimeDistanceFactor(agent, &d->vPosition));
    // A factor of 2 gives 20 ticks, 0 gives 9, and 7 gives 70, which is clamped to 45.
    d->nCountdown = int32_t(std::clamp<int64_t>(delay, kPassOnMinTicks, kPassOnMaxTicks));
}

void HumanAIContent_IdleInitCB(QTask* agent, HumanAIActionStackItem* item) {
    item->pfRun = IdleRun;
    IdleData* d = HumanAI_GetActionData<IdleData>(item);
    if (!d) return End(agent, item);
    // 300 to 570 ticks, in steps of 30.
    d->nCountdown = 300 + 30 * RandomBelow(10);
    d->nElapsed = 0;
    d->isChosen = 0;
    HumanAI* a = HumanAI_Get(agent);
    a->nDestinationNode = a->nCurrentNode;
}

// If a bound walker is already on top, it is set up again on this action's path at the same
// command index. When that fails, that walker is popped. Otherwise a new walker is pushed at
// nFirstIndex, and a push that leaves the depth unchanged ends the action.
void HumanAIContent_PatrolInitCB(QTask* agent, HumanAIActionStackItem* item) {
    HumanAI* a = HumanAI_Get(agent);
    HumanAI_UseIdleView(agent);
    item->pfRun = PatrolRun;
    const PatrolData* d = HumanAI_GetActionData<PatrolData>(item);
    if (!d) return End(agent, item);
    // The exit pops only the walker this action stands on, so it is set once
    // there is one.
    if (PatrolPathWalker* w = TopWalker(a); IsBound(w) && PatrolPath_GetCurrentCommand(w)) {
        const int32_t index = CommandIndex(QReference_GetQTask(w->ptPatrolPath), PatrolPath_GetCurrentCommand(w));
        if (index >= 0) {
            PatrolPath_InitPatrolPath(w, d->nPathID, index);
            if (IsBound(w)) {
                item->pfExit = PatrolExit;
                return;
            }
        }
        HumanAI_PopPatrolPathStack(agent);
    }
    // The depth before the push shows whether the push took.
    const int32_t depth = a->nPatrolPathStackPos;
    HumanAI_PushPatrolPathStack(agent, d->nPathID, d->nFirstIndex);
    if (a->nPatrolPathStackPos == depth) return End(agent, item);
    item->pfExit = PatrolExit;
}

// A patrol pushed by code (a load resuming it) names only its path; it
// becomes the plain patrol action, so the predicates know it.
void HumanAI_PatrolActionInit(QTask* agent, HumanAIActionStackItem* item) {
    // Rewriting pfInit makes HumanAI_IsPatrolling recognise the action.
    item->pfInit = HumanAIContent_PatrolInitCB;
    if (PatrolData* d = HumanAI_GetActionData<PatrolData>(item)) {
        d->nFirstIndex = 0;
        d->nLookTicks = 0;
    }
    HumanAIContent_PatrolInitCB(agent, item);
}

// pfExit is set first, so every early End also runs ActivateExit, clearing both of the agent's
// registry slots and the activating flag.
void HumanAIContent_ActivateInitCB(QTask* agent, HumanAIActionStackItem* item) {
    HumanAI* a = HumanAI_Get(agent);
    item->pfRun = ActivateRun;
    item->pfExit = ActivateExit;
    ActivateData* d = HumanAI_GetActionData<ActivateData>(item);
    QTask* body = HumanAI_GetBody(agent);
    if (!d || !body) return End(agent, item);
    QTask* squad = AISquad_GetSquadOfBody(body);
    QTask* alarm = nullptr;
    // An ID of -1 is excluded so that it never matches an alarm trigger ID of -1.
    if (squad && d->nTaskID != -1 && d->nTaskID == AISquad_GetAlarmTriggerID(squad)) {
        alarm = Level_GetQTaskFromLevelQTaskID(AISquad_GetAlarmControlID(squad));
        if (!alarm) return End(agent, item);
    }
    QTask* object = Level_GetQTaskFromLevelQTaskID(d->nTaskID);
    // An object already in the registry belongs to another agent.
    if (!object || HumanAI_GetActivationStatus(object)) return End(agent, item);
    // An alarm already being used or already sounding ends the action.
    if (alarm && (HumanAI_GetActivationStatus(alarm) ||
                  (IsDerived(alarm, AlarmControl_GetQTaskType()) && AlarmControl_GetAlarm(alarm))))
        return End(agent, item);
    if (!IsDerived(object, RigidDynCubeObj_GetQTaskType())) return End(agent, item);
    d->nNode = ClosestNode(agent, &QObj_Get(object)->vPosition);
    if (d->nNode < 0) return End(agent, item);
    HumanAI_ClearActivationEntry(a->aptActivation[0]);
    // The old entry is given back first. A null result from a full registry leaves the slot null,
    // and the action still goes on.
    a->aptActivation[0] = HumanAI_SetActivationStatus(object, 1);
    if (alarm) {
        HumanAI_ClearActivationEntry(a->aptActivation[1]);
        a->aptActivation[1] = HumanAI_SetActivationStatus(alarm, 1);
    }
    a->nFlags |= HUMANAI_FLAG_ACTIVATING;
}

// Sets every request channel of the agent's row to 0.
void HumanAI_ResetActionChannelIndices(QTask* agent) {
    if (!agent) return;
    for (int32_t r = 0; r < HUMANAI_NUM_REQUESTS; ++r) HumanAIContent_SetChannel(agent, r, 0.0f);
}

// ---- Script functions queuing the actions ----

namespace {


// The running script's agent when the call has the argument count, with its
// flags (the last argument); null otherwise.
QTask* Caller(ScriptArgs* args, int32_t count, int32_t* flags) {
    // A wrong argument count or no running agent gives null, and then the flags are not read.
    if (Script_GetNumArguments(args) != count || !HumanAI_ptCurrentHumanAI) return nullptr;
    *flags = Script_EvalArgInt(args, count - 1);
    return HumanAI_ptCurrentHumanAI;
}

// A cleared data block of the agent; null outside a script run (nothing
// would take it back) or when all are in use.
HumanAIActionContext* NewData(QTask* agent) {
    // Gives null outside a script run, because nothing would take the block back.
    if (!HumanAI_ptLocalActionList) return nullptr;
    HumanAIActionContext* data = HumanAI_CreateActionContext(agent);
    if (data) std::memset(data->abData, 0, sizeof data->abData);
    return data;
}

// Queues an action whose data is one value.
template <class T>
void QueueWith(QTask* agent, HumanAIActionFn init, const T& value, int32_t flags) {
    // Without a free data block the action is dropped silently.
    if (HumanAIActionContext* data = NewData(agent)) {
        *HumanAI_GetActionData<T>(data) = value;
        HumanAI_AddActionToLocalList(init, data, flags);
    }
}

// The arguments are the node ID and the flags.
ScriptValue QueueNode(ScriptArgs* args, HumanAIActionFn init) {
    int32_t flags = 0;
    QTask* agent = Caller(args, 2, &flags);
    if (!agent) return ScriptValue_Int(1);
    QueueWith(agent, init, NodeData{Script_EvalArgInt(args, 0)}, flags);
    return ScriptValue_Int(2);
}

// The arguments are seconds and flags. An end tick of -1 lets TimedOut fix the end on the first
// run.
ScriptValue QueueTimed(ScriptArgs* args, HumanAIActionFn init) {
    int32_t flags = 0;
    QTask* agent = Caller(args, 2, &flags);
    if (!agent) return ScriptValue_Int(1);
    QueueWith(agent, init, TimedData{Script_EvalArgFloat(args, 0), -1}, flags);
    return ScriptValue_Int(2);
}

double DistanceSquared(const Real64x3& a, const Real64x3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Whether a thrown grenade flies away from the body: its flight and the way
// to the body differ by more than 60 degrees.
bool IsGrenadeFlyingAway(const HumanAIEvent* event, QTask* body) {
    float flight[3];
    // The first three floats of the event data are read as the flight vector.
    std::memcpy(flight, event->anData, sizeof flight);
    const Real64x3* at = Human_GetPos(body);
    const double tx = at->x - event->vPosition.x, ty = at->y - event->vPosition.y, tz = at->z - event->vPosition.z;
    const double f = std::sqrt(double(flight[0]) * flight[0] + double(flight[1]) * flight[1] +
                               double(flight[2]) * flight[2]);
    const double t = std::sqrt(tx * tx + ty * ty + tz * tz);
    // A zero vector counts as not flying away, so the agent still panics.
    if (f == 0.0 || t == 0.0) return false;
    // A cosine below 0.5 means more than 60 degrees. A flight along +x with the body along +y
    // gives 0, which counts as away.
    return (flight[0] * tx + flight[1] * ty + flight[2] * tz) / (f * t) < 0.5;
}

}  // namespace

ScriptValue AIAction_DelayedEventPassOn(ScriptContext, ScriptArgs* args) {
    int32_t flags = 0;
    QTask* agent = Caller(args, 1, &flags);
    if (!agent) return ScriptValue_Int(1);
    // Without a current event nothing is queued. The countdown is left at 0 for the init to fill.
    if (const HumanAIEvent* event = HumanAI_GetEvent())
        QueueWith(agent, HumanAIContent_DelayedEventPassOnInitCB,
                  PassOnData{event->eType, 0, event->vPosition, event->vDirection}, flags);
    return ScriptValue_Int(0);
}

ScriptValue AIAction_Patrol(ScriptContext, ScriptArgs* args) {
    int32_t flags = 0;
    QTask* agent = Caller(args, 3, &flags);
    if (!agent) return ScriptValue_Int(1);
    // The arguments are the path ID, the first command index and the flags.
    QueueWith(agent, HumanAIContent_PatrolInitCB, PatrolData{Script_EvalArgInt(args, 0), Script_EvalArgInt(args, 1), 0},
              flags);
    return ScriptValue_Int(3);
}

ScriptValue AIAction_Dead(ScriptContext, ScriptArgs* args) {
    int32_t flags = 0;
    if (Caller(args, 1, &flags) && HumanAI_ptLocalActionList)
        HumanAI_AddActionToLocalList(HumanAIContent_DeadInitCB, nullptr, flags);
    return ScriptValue_Int(1);
}

ScriptValue AIAction_FallFlat(ScriptContext, ScriptArgs* args) {
    int32_t flags = 0;
    QTask* agent = Caller(args, 2, &flags);
    if (!agent) return ScriptValue_Int(1);
    const double seconds = Script_EvalArgFloat(args, 0);
    HumanAI* a = HumanAI_Get(agent);
    const GraphNodeData* node = GraphNode(agent, a->nCurrentNode);
    // A current node with the stair criteria skips the action.
    if (node && (node->nCriteria & AIGraph_GetStairNodeCriteria())) return ScriptValue_Int(2);
    // Nobody lies down in front of a shooter closer than 30 m.
    const HumanAIEvent* event = HumanAI_GetEvent();
    QTask* source = event && event->ptSource ? QReference_GetQTask(event->ptSource) : nullptr;
    QTask* body = HumanAI_GetBody(agent);
    if (source && body && DistanceSquared(QObj_Get(source)->vPosition, *Human_GetPos(body)) < kPanicRange * kPanicRange)
        return ScriptValue_Int(2);
    QueueWith(agent, HumanAIContent_FallFlatInitCB, TimedData{seconds, -1}, flags);
    return ScriptValue_Int(2);
}

// Gives up when the object is missing, another agent's top action already activates it, or it is a
// stationary gun that is already activated.
ScriptValue AIAction_Activate(ScriptContext, ScriptArgs* args) {
    int32_t flags = 0;
    QTask* agent = Caller(args, 3, &flags);
    if (!agent) return ScriptValue_Int(1);
    const int32_t id = Script_EvalArgInt(args, 0);
    const int32_t isRun = Script_EvalArgInt(args, 1);
    QTask* object = Level_GetQTaskFromLevelQTaskID(id);
    if (!object || HumanAI_GetActivatingAI(object) ||
        (IsDerived(object, StationaryGun_GetQTaskType()) && StationaryGun_IsActivated(object)))
        return ScriptValue_Int(0);
    QueueWith(agent, HumanAIContent_ActivateInitCB, ActivateData{id, -1, 0, uint8_t(isRun & 0xFF)}, flags);
    return ScriptValue_Int(3);
}

ScriptValue AIAction_WalkToNode(ScriptContext, ScriptArgs* args) {
    return QueueNode(args, HumanAIContent_WalkToNodeInitCB);
}
ScriptValue AIAction_RunToNode(ScriptContext, ScriptArgs* args) {
    return QueueNode(args, HumanAIContent_RunToNodeInitCB);
}

ScriptValue AIAction_PlayAnimation(ScriptContext, ScriptArgs* args) {
    int32_t flags = 0;
    QTask* agent = Caller(args, 2, &flags);
    if (!agent) return ScriptValue_Int(1);
    QueueWith(agent, HumanAIContent_PlayAnimationInitCB, PlayAnimationData{Script_EvalArgInt(args, 0), 0}, flags);
    return ScriptValue_Int(2);
}

ScriptValue AIAction_PlaySound(ScriptContext, ScriptArgs* args) {
    int32_t flags = 0;
    QTask* agent = Caller(args, 3, &flags);
    if (!agent) return ScriptValue_Int(1);
    PlaySoundData d{};
    Script_EvalArgString(args, 0, d.zName, sizeof d.zName);
    // The terminator is written even when the string fills the buffer.
    d.zName[sizeof d.zName - 1] = '\0';
    d.isAttached = uint8_t(Script_EvalArgInt(args, 1) & 0xFF);
    QueueWith(agent, HumanAIContent_PlaySoundInitCB, d, flags);
    return ScriptValue_Int(3);
}

ScriptValue AIAction_MoveToEvent(ScriptContext, ScriptArgs* args) {
    int32_t flags = 0;
    QTask* agent = Caller(args, 2, &flags);
    if (!agent) return ScriptValue_Int(1);
    const int32_t isRun = Script_EvalArgInt(args, 0);
    if (const HumanAIEvent* event = HumanAI_GetEvent())
        QueueWith(agent, HumanAIContent_MoveToEventInitCB, MoveToEventData{event->vPosition, -1, uint8_t(isRun & 0xFF)},
                  flags);
    return ScriptValue_Int(2);
}

ScriptValue AIAction_Stunned(ScriptContext, ScriptArgs* args) { return QueueTimed(args, HumanAIContent_StunnedInitCB); }

ScriptValue AIAction_KickGrenade(ScriptContext, ScriptArgs* args) {
    int32_t flags = 0;
    QTask* agent = Caller(args, 1, &flags);
    if (!agent) return ScriptValue_Int(1);
    const HumanAIEvent* event = HumanAI_GetEvent();
    QTask* grenade = event && event->ptRelated ? QReference_GetQTask(event->ptRelated) : nullptr;
    if (!grenade) return ScriptValue_Int(1);
    if (HumanAIActionContext* data = NewData(agent)) {
        // The new reference is handed to the action, which releases it in KickGrenadeExit.
        HumanAI_GetActionData<KickGrenadeData>(data)->ptGrenade = QTask_NewQTaskRef(grenade);
        if (!HumanAI_AddActionToLocalList(HumanAIContent_KickGrenadeInitCB, data, flags))
            QTask_DeleteQTaskRef(HumanAI_GetActionData<KickGrenadeData>(data)->ptGrenade);
    }
    return ScriptValue_Int(1);
}

ScriptValue AIAction_RunPanicking(ScriptContext, ScriptArgs* args) {
    int32_t flags = 0;
    QTask* agent = Caller(args, 2, &flags);
    if (!agent) return ScriptValue_Int(1);
    const double distance = Script_EvalArgFloat(args, 0);
    const HumanAIEvent* event = HumanAI_GetEvent();
    QTask* body = HumanAI_GetBody(agent);
    if (!event || !body) return ScriptValue_Int(0);
    // Only a thrown grenade is checked for direction, and a shout goes out before the action is
    // queued; other events are queued directly.
    if (event->eType == AIEVENT_GRENADETHROWN) {
        if (IsGrenadeFlyingAway(event, body)) return ScriptValue_Int(0);
        HumanAI_SendGrenadeShout(body, &event->vPosition);
    }
    QueueWith(agent, HumanAIContent_RunPanickingInitCB, PanicData{distance, event->vPosition, -1, 0}, flags);
    return ScriptValue_Int(0);
}

ScriptValue AIAction_Idle(ScriptContext, ScriptArgs* args) {
    int32_t flags = 0;
    QTask* agent = Caller(args, 1, &flags);
    // All-zero data is queued; the init fills the countdown.
    if (agent) QueueWith(agent, HumanAIContent_IdleInitCB, IdleData{}, flags);
    return ScriptValue_Int(1);
}

ScriptValue AIAction_Wait(ScriptContext, ScriptArgs* args) {
    int32_t flags = 0;
    QTask* agent = Caller(args, 2, &flags);
    // Seconds become ticks at 30 per second, so 1.5 s gives 45.
    if (agent) QueueWith(agent, HumanAIContent_WaitInitCB, WaitData{Script_RealToInt(Script_EvalArgFloat(args, 0) * 30.0)}, flags);
    return ScriptValue_Int(1);
}

void HumanAIContent_PassEventToSquad(QTask* squad, QTask* agent, int32_t type, int32_t priority,
                                     const Real64x3* position, const Real32x3* direction) {
    if (!squad || !agent) return;
    AISquadEvent event{};
    event.eKind = type;
    event.nPriority = priority;
    event.nReceivers = 1;
    // The receiver reference lives only for this call and is deleted once AISquad_ReceiveEvent
    // returns.
    event.aptReceiver[0] = QTask_NewQTaskRef(agent);
    // A null position or direction leaves the zeroed default.
    if (position) event.vPosition = *position;
    if (direction) event.vDirection = *direction;
    AISquad_ReceiveEvent(squad, &event);
    QTask_DeleteQTaskRef(event.aptReceiver[0]);
}

QTask* HumanAIContent_GetActivateTarget(QTask*, HumanAIActionStackItem* item) {
    // The target is looked up by its level ID on each call, so an object that is gone gives null.
    const ActivateData* d = HumanAI_GetActionData<ActivateData>(item);
    return d ? Level_GetQTaskFromLevelQTaskID(d->nTaskID) : nullptr;
}
