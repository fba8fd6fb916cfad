// Combat stance and detection reactions: combat idle with its lie, crouch or
// stand choice, offensive and defensive combat, the reactions to a detected
// enemy and a dead friend, and running to cover.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ai/aidetection.h"
#include "ai/aigraph.h"
#include "ai/aisquad.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/humansoldier.h"
#include "level/gamestate.h"
#include "level/level.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "models/modelobj.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// Distances use 4096 units per metre, as the existing comments show: 2048 is 0.5 m and 122880 is
// 30 m.
constexpr double kHeadHeight = 2048.0;  // 0.5 m
constexpr double kCloseTarget = 6144.0;  // 1.5 m: stop moving
constexpr double kLieDownRange = 122880.0;  // 30 m
constexpr double kCrouchRange = 28672.0;  // 7 m
// IsStanceLineClear still counts a blocked line as clear when the reported visibility reaches this
// fraction.
constexpr float kClearVisibility = 0.8f;
constexpr uint32_t kStanceSightGroups = 0x18000000;  // rigid objects and spline segments
// Applied to both the animation time step and the movement speed, but only while combat idle walks
// to a destination node.
constexpr float kMoveScale = 1.5f;
constexpr float kDetectionTurn = 0.034906585f;  // 2 degrees per tick
constexpr float kCoverTurn = 0.17453293f;  // 10 degrees per tick
// The friendly and cover reactions pre-increment a counter from 0, so each pops on its 91st run
// tick.
constexpr int32_t kReactionTicks = 90;
constexpr int32_t kPoseLying = 2;

// Channel indices passed to HumanAIContent_SetChannel by RequestStance; standing has no channel
// and requests nothing.
constexpr int32_t kRequestCrouch = 1;
constexpr int32_t kRequestLieDown = 2;

// nNode is picked on one tick and moved to on later ticks. -1 means the closest node to the known
// target must be chosen first.
struct OffensiveData {
    int32_t nNode;  // -1 none
};
// nCountdown is decremented once per run tick and stops at zero; vPosition is the target's
// position when the action is queued.
struct EnemyData {
    int32_t nCountdown;  // ticks
    Real64x3 vPosition;
};
struct FriendlyData {
    int32_t nCount;
    Real64x3 vPosition;
};
// nCount counts run ticks. vThreat is the event position that the cover search uses and that the
// soldier faces after reaching cover.
struct CoverData {
    int32_t nCount;
    int32_t eStance;  // while searching: 0 lie down, 1 crouch, other stand
    Real64x3 vThreat;
};
// QueueWith copies each record into the context data block, and HumanAI_GetActionData reads it
// back, so every record must fit.
static_assert(sizeof(CoverData) <= HUMANAI_ACTION_CONTEXT_SIZE);
static_assert(sizeof(HumanAICombatIdleData) <= HUMANAI_ACTION_CONTEXT_SIZE);


double Distance(const Real64x3& a, const Real64x3& b) { return Real64x3_Distance(&a, &b); }

// Also false when no Human task type is registered, as well as for null tasks.
bool IsHuman(const QTask* task) {
    return task && Human_GetQTaskType() != QTASK_TYPE_UNDEFINED &&
           QTask_IsQTaskTypeDerived(task->nType, Human_GetQTaskType());
}
bool IsPositioned(const QTask* task) {
    return task && QTask_IsQTaskTypeDerived(task->nType, QObj_GetQTaskType());
}
QTask* BodyOf(QTask* agent) {
    QTask* body = HumanAI_GetBody(agent);
    return IsHuman(body) ? body : nullptr;
}
QTask* SquadOf(QTask* agent) { return AISquad_GetSquadOfBody(BodyOf(agent)); }
bool IsOnVehicle(QTask* squad) { return squad && AISquad_GetSquadType(squad) == AIType_OnVehicle; }

void Pop(QTask* agent, HumanAIActionStackItem* item) { HumanAI_PopActionStackItem(agent, item); }

// Runs the sub-step, if any; 1 when there was one.
bool RunSubStep(QTask* agent, HumanAIActionStackItem* item) {
    if (!item->pfSubStep) return false;
    if (item->pfSubStep(agent, item)) item->pfSubStep = nullptr;
    return true;
}

// A fixed per-soldier bit: the parity of the digit sum of the body's level
// task id.
bool IsOddSoldier(QTask* body) {
    int32_t id = body ? Level_GetLevelQTaskIDFromQTask(body) : -1;
    if (id < 0) return false;
    int32_t sum = 0;
    for (; id > 0; id /= 10) sum += id % 10;
    return sum % 2 != 0;
}

void RequestStance(QTask* agent, int32_t stance) {
    if (stance == HUMANAI_STANCE_LIE) HumanAIContent_SetChannel(agent, kRequestLieDown, 1.0f);
    if (stance == HUMANAI_STANCE_CROUCH) HumanAIContent_SetChannel(agent, kRequestCrouch, 1.0f);
}

// True only with a graph, a valid current node, and a node that meets the door criteria; stance
// handling is skipped on such nodes.
bool IsDoorNode(HumanAI* a) {
    GraphNodeData* node = a->ptGraph && a->nCurrentNode >= 0 ? Graph_GetNode(&a->ptGraph->tGraph, a->nCurrentNode)
                                                             : nullptr;
    return node && AIGraph_CheckNodeCriteria(node, AIGraph_GetDoorNodeCriteria());
}

// The line from the test point to a point 0.5 m above the target is clear
// when nothing blocks it or most of the view passes.
bool IsStanceLineClear(QTask* body, QTask* target, const Real64x3& from, const Real64x3& to) {
    // Falls back from the body's model world to the game state world, then to the active world;
    // with no world the line counts as clear.
    World* world = ModelObj_Get(body)->ptWorld;
    if (!world) world = GameState_GetWorld();
    if (!world) world = World_ptActiveWorld;
    if (!world) return true;
    AIDetectionLineOfSightFilter filter{1, body, body, target};
    LineOfSightResult result{};
    const int32_t isClear = World_LineOfSight(world, &from, &to, AIDetection_GetLineOfSightQTaskEvent(), &filter,
                                              kStanceSightGroups, 0xFFFFFFFFu, &result);
    return isClear || result.fVisibility >= kClearVisibility;
}

// ---- Combat idle ----

void CombatIdleExit(QTask* agent, HumanAIActionStackItem*) { HumanAI_Get(agent)->nFlags &= ~HUMANAI_FLAG_COMBAT_IDLE; }

void CombatIdleRun(QTask* agent, HumanAIActionStackItem* item) {
    HumanAI* a = HumanAI_Get(agent);
    QTask* body = BodyOf(agent);
    // Without an alert flag, a body or a data block, the action ends at once.
    if (!(a->nFlags & HUMANAI_FLAG_ALERTED) || !body || !item->ptData) return Pop(agent, item);
    HumanAICombatIdleData* d = HumanAI_GetActionData<HumanAICombatIdleData>(item);
    QTask* squad = SquadOf(agent);
    // A lying body marks the squad's members with the combat idle flag on every tick it runs.
    if (Human_Get(body)->ePose == kPoseLying && squad) AISquad_SetMemberFlags(squad, HUMANAI_FLAG_COMBAT_IDLE);
    QTask* target = HumanAI_GetTargetQTask(agent, 0);
    // A known target within 1.5 m stops any move by making the current node the destination.
    if (IsHuman(target) && Distance(*Human_GetPos(target), *Human_GetPos(body)) < kCloseTarget)
        a->nDestinationNode = a->nCurrentNode;
    const bool isOnVehicle = IsOnVehicle(squad);
    // Movement branch, used off vehicles only. While moving, the action is pushable at
    // enemy-detection priority. On arrival the stance test restarts from the low test, standing,
    // facing the target.
    if (a->nCurrentNode != a->nDestinationNode && !isOnVehicle) {
        HumanAnim_ScaleAnimationTimeStep(body, kMoveScale);
        HumanSoldier_SetMovementSpeedScale(body, kMoveScale);
        RunSubStep(agent, item);
        if (HumanAI_MoveCharacterToNode(agent, a->nDestinationNode)) {
            d->eDecision = HUMANAI_COMBATIDLE_TEST_LOW;
            d->eStance = HUMANAI_STANCE_STAND;
            HumanAI_FaceTarget(agent);
            return;
        }
        item->nFlags |= AIACTIONFLAG_PUSHABLE;
        item->nPriority = HumanAI_GetEventPriority(agent, AIEVENT_ENEMYDETECTION);
        HumanAI_MakeAIRun(agent);
        d->eDecision = HUMANAI_COMBATIDLE_DECIDED;
        return;
    }
    // Once in place, the action is no longer pushable and drops to squad combat idle priority.
    item->nFlags &= ~AIACTIONFLAG_PUSHABLE;
    item->nPriority = HumanAI_GetEventPriority(agent, AIEVENT_SQUADCOMBATIDLE);
    // The target is faced only on ticks with no sub-step, so a sub-step such as a reload keeps
    // control of the body.
    if (!RunSubStep(agent, item)) HumanAI_FaceTarget(agent);
    // Dispersal is skipped while lying or on a vehicle; when it handles the tick, stance and cover
    // are left for later.
    if (!isOnVehicle && d->eStance != HUMANAI_STANCE_LIE && HumanAI_HandleDispersal(agent)) return;
    HumanAIContent_HandleCombatIdleStance(agent, item);
    QTask* visible = HumanAI_GetTargetQTask(agent, 1);
    // A vehicle rider aims at the known target's position when the target is not visible and the
    // body is not throwing; it never searches for cover here.
    if (isOnVehicle) {
        if (Human_GetState(body) != HUMANAI_BODY_STATE_THROW && !visible && IsPositioned(target))
            a->vAimPosition = QObj_Get(target)->vPosition;
        return;
    }
    if (!visible) {
        HumanAI_FaceTarget(agent);
        return;
    }
    // A cover node found against the visible target becomes the destination, so the next tick
    // takes the movement branch.
    if (HumanAI_HandleCoverSearch(agent, nullptr)) a->nDestinationNode = a->nCoverNode;
}

// ---- Offensive and defensive combat ----

void OffensiveRun(QTask* agent, HumanAIActionStackItem* item) {
    // Pops when there is no positioned known target, no graph or no closest node, and also once
    // the attack move reaches the chosen node.
    HumanAI* a = HumanAI_Get(agent);
    if (RunSubStep(agent, item)) return;
    OffensiveData* d = HumanAI_GetActionData<OffensiveData>(item);
    // A visible target cancels the chosen node, so a new one is picked after sight is lost.
    if (HumanAI_HasTargetQTask(agent, 1)) {
        d->nNode = -1;
        HumanAI_FaceTarget(agent);
        return;
    }
    if (d->nNode == -1) {
        QTask* target = HumanAI_GetTargetQTask(agent, 0);
        GraphNodeData* node = nullptr;
        if (!IsPositioned(target) || !a->ptGraph ||
            !AIGraph_GetClosestNode(&node, a->ptGraph, &QObj_Get(target)->vPosition, 1) || !node)
            return Pop(agent, item);
        d->nNode = node->nID;
        return;
    }
    HumanAI_MakeAIRun(agent);
    if (HumanAI_AttackMoveCharacterToNode(agent, d->nNode)) Pop(agent, item);
}

void DefensiveRun(QTask* agent, HumanAIActionStackItem* item) {
    if (RunSubStep(agent, item)) return;
    // Keeps facing the known target and ends only when none remains.
    if (!HumanAI_HasTargetQTask(agent, 0)) return Pop(agent, item);
    HumanAI_FaceTarget(agent);
}

// ---- Reactions ----

void EnemyDetectionRun(QTask* agent, HumanAIActionStackItem* item) {
    HumanAI* a = HumanAI_Get(agent);
    AIDetectionListItem* entry = nullptr;
    // Scans for the first detection entry already reported; the empty loop body leaves entry at
    // that item or null.
    if (a->isDetectionInitialised)
        for (entry = AIDetection_GetFirstListItem(&a->tDetection); entry && !entry->isReported;
             entry = AIDetection_GetNextListItem(&a->tDetection, entry)) {
        }
    QTask* object = entry ? QReference_GetQTask(entry->ptTarget) : nullptr;
    if (!IsPositioned(object)) return Pop(agent, item);
    EnemyData* d = HumanAI_GetActionData<EnemyData>(item);
    if (d->nCountdown > 0) --d->nCountdown;
    Real64x3 at = QObj_Get(object)->vPosition;
    // Humans are aimed at 0.5 m above their position; other objects at their position itself. The
    // turn speed is 2 degrees per tick.
    if (IsHuman(object)) at.z += kHeadHeight;
    HumanAI_FacePositionSelectSpeed(agent, &at, kDetectionTurn, 1);
}

void FriendlyDetectionRun(QTask* agent, HumanAIActionStackItem* item) {
    HumanAI* a = HumanAI_Get(agent);
    FriendlyData* d = HumanAI_GetActionData<FriendlyData>(item);
    if (++d->nCount > kReactionTicks) return Pop(agent, item);
    // No cover search is started here; this only acts once other code has set the state to found.
    // It resets the state to idle on arrival.
    if (a->tCoverSearch.eState != HUMANAI_COVERSEARCH_FOUND) return;
    a->nDestinationNode = a->nCoverNode;
    HumanAI_MakeAIRun(agent);
    if (HumanAI_AttackMoveCharacterToNode(agent, a->nCoverNode)) {
        a->tCoverSearch.eState = HUMANAI_COVERSEARCH_IDLE;
        Pop(agent, item);
    }
}

void RunToCoverRun(QTask* agent, HumanAIActionStackItem* item) {
    HumanAI* a = HumanAI_Get(agent);
    CoverData* d = HumanAI_GetActionData<CoverData>(item);
    // The threat is copied before the search, and the same value is later faced after arrival.
    const Real64x3 threat = d->vThreat;
    HumanAI_HandleCoverSearch(agent, &threat);
    if (++d->nCount > kReactionTicks) return Pop(agent, item);
    // Until cover is found, the queued stance is re-requested each tick.
    if (a->tCoverSearch.eState != HUMANAI_COVERSEARCH_FOUND) {
        RequestStance(agent, d->eStance);
        return;
    }
    a->nDestinationNode = a->nCoverNode;
    HumanAI_MakeAIRun(agent);
    if (!HumanAI_AttackMoveCharacterToNode(agent, a->nCoverNode)) return;
    a->tCoverSearch.eState = HUMANAI_COVERSEARCH_IDLE;
    // After arriving, the soldier turns toward the threat at 10 degrees per tick; the action pops
    // when facing reports done.
    if (HumanAI_FacePositionSelectSpeed(agent, &threat, kCoverTurn, 1)) Pop(agent, item);
}

// Sets the run callback, or pops an action queued without its data block.
bool Start(QTask* agent, HumanAIActionStackItem* item, HumanAIActionFn run, HumanAIActionFn resume) {
    // pfResume is set before the data check, so it is in place even when the item is popped.
    item->pfResume = resume;
    if (!item->ptData) {
        Pop(agent, item);
        return false;
    }
    item->pfRun = run;
    return true;
}

// The event position of the running script, zero without an event.
Real64x3 EventPosition() {
    const HumanAIEvent* event = HumanAI_GetEvent();
    // With no running event the zero vector is used, so cover and friendly reactions then use the
    // origin.
    return event ? event->vPosition : Real64x3{};
}


// Queues an action of the init with a data block holding the record.
template <typename T>
void QueueWith(HumanAIActionFn init, const T& record, int32_t flags) {
    static_assert(sizeof(T) <= HUMANAI_ACTION_CONTEXT_SIZE);
    HumanAIActionContext* data = HumanAI_CreateActionContext(HumanAI_ptCurrentHumanAI);
    if (!data) return;
    // The block is zeroed first, so bytes past the record read as zero; with no context nothing is
    // queued and no error is reported.
    std::memset(data->abData, 0, sizeof data->abData);
    std::memcpy(data->abData, &record, sizeof record);
    HumanAI_AddActionToLocalList(init, data, flags);
}

// The script functions whose only argument is the action flags.
template <typename T>
ScriptValue QueueFlagsOnly(ScriptArgs* args, HumanAIActionFn init, const T& record) {
    // Always returns 1; with a wrong argument count or no current AI, nothing is queued.
    if (Script_GetNumArguments(args) != 1 || !HumanAI_ptCurrentHumanAI) return ScriptValue_Int(1);
    QueueWith(init, record, Script_EvalArgInt(args, 0));
    return ScriptValue_Int(1);
}


}  // namespace

void HumanAIContent_CombatIdleInitCB(QTask* agent, HumanAIActionStackItem* item) {
    // Set before Start, so the combat idle flag is still cleared if Start pops the item.
    item->pfExit = CombatIdleExit;
    if (!Start(agent, item, CombatIdleRun, nullptr)) return;
    HumanAI* a = HumanAI_Get(agent);
    QTask* body = BodyOf(agent);
    HumanAICombatIdleData* d = HumanAI_GetActionData<HumanAICombatIdleData>(item);
    d->eStance = HUMANAI_STANCE_STAND;
    // Skips the low test when already in combat idle, without a visible target, or for an RPG
    // soldier. Odd soldiers still test from head height once, while even ones stay standing,
    // already decided.
    if ((a->nFlags & HUMANAI_FLAG_COMBAT_IDLE) || !HumanAI_HasTargetQTask(agent, 1) || HumanAI_IsRPGSoldier(agent)) {
        d->eDecision = IsOddSoldier(body) ? HUMANAI_COMBATIDLE_TEST_HIGH : HUMANAI_COMBATIDLE_DECIDED;
    } else {
        if (QTask* squad = SquadOf(agent)) AISquad_SetMemberFlags(squad, HUMANAI_FLAG_COMBAT_IDLE);
        d->eDecision = HUMANAI_COMBATIDLE_TEST_LOW;
        a->nSquadMovementTimer = 0;
    }
    // The destination starts at the current node, so the first run does not move.
    a->nDestinationNode = a->nCurrentNode;
}

void HumanAIContent_HandleCombatIdleStance(QTask* agent, HumanAIActionStackItem* item) {
    HumanAI* a = HumanAI_Get(agent);
    QTask* body = BodyOf(agent);
    if (!body || !item->ptData || IsDoorNode(a)) return;
    HumanAICombatIdleData* d = HumanAI_GetActionData<HumanAICombatIdleData>(item);
    int32_t stance = d->eStance;
    // A reload crouches for that tick only; the stored stance stays standing.
    if (stance == HUMANAI_STANCE_STAND && item->pfSubStep == HumanAIContent_ReloadWeaponCB)
        stance = HUMANAI_STANCE_CROUCH;
    // The stance is requested before testing, so a newly decided stance takes effect on the next
    // call.
    RequestStance(agent, stance);
    QTask* target = HumanAI_GetTargetQTask(agent, 1);
    // Testing stops once decided or without a positioned visible target.
    if (!IsPositioned(target) || d->eDecision == HUMANAI_COMBATIDLE_DECIDED) return;
    Real64x3 from = *Human_GetPos(body);
    if (d->eDecision == HUMANAI_COMBATIDLE_TEST_HIGH) from.z += kHeadHeight;
    const Real64x3 at = QObj_Get(target)->vPosition;
    const double distance = Distance(*Human_GetPos(body), at);
    const Real64x3 to{at.x, at.y, at.z + kHeadHeight};
    // A blocked low line moves on to the high test; a blocked high line decides and keeps the
    // current stance.
    if (!IsStanceLineClear(body, target, from, to)) {
        if (d->eDecision == HUMANAI_COMBATIDLE_TEST_LOW)
            d->eDecision = HUMANAI_COMBATIDLE_TEST_HIGH;
        else
            d->eDecision = HUMANAI_COMBATIDLE_DECIDED;
        return;
    }
    // Example: with a clear low line at 40 m the soldier lies down. At 20 m the high test runs; if
    // clear it crouches beyond 7 m, so at 5 m it stands.
    if (d->eDecision == HUMANAI_COMBATIDLE_TEST_LOW) {
        if (distance > kLieDownRange) {
            d->eStance = HUMANAI_STANCE_LIE;
            d->eDecision = HUMANAI_COMBATIDLE_DECIDED;
        } else {
            d->eDecision = HUMANAI_COMBATIDLE_TEST_HIGH;
        }
        return;
    }
    d->eStance = distance > kCrouchRange ? HUMANAI_STANCE_CROUCH : HUMANAI_STANCE_STAND;
    d->eDecision = HUMANAI_COMBATIDLE_DECIDED;
}

void HumanAIContent_OffensiveCombatInitCB(QTask* agent, HumanAIActionStackItem* item) {
    Start(agent, item, OffensiveRun, HumanAIContent_OffensiveCombatInitCB);
}
void HumanAIContent_DefensiveCombatInitCB(QTask*, HumanAIActionStackItem* item) {
    // No data check is done, so this action runs even without a data block.
    item->pfResume = HumanAIContent_DefensiveCombatInitCB;
    item->pfRun = DefensiveRun;
}
void HumanAIContent_EnemyDetectionInitCB(QTask* agent, HumanAIActionStackItem* item) {
    Start(agent, item, EnemyDetectionRun, HumanAIContent_EnemyDetectionInitCB);
}
void HumanAIContent_DeadFriendlyDetectionInitCB(QTask* agent, HumanAIActionStackItem* item) {
    HumanAI_Get(agent)->nFlags |= HUMANAI_FLAG_SEEN_DEAD_FRIENDLY;
    Start(agent, item, FriendlyDetectionRun, HumanAIContent_DeadFriendlyDetectionInitCB);
}
void HumanAIContent_RunToCoverInitCB(QTask* agent, HumanAIActionStackItem* item) {
    // Resetting the search state stops an earlier found result from sending the soldier to an old
    // cover node.
    HumanAI_Get(agent)->tCoverSearch.eState = HUMANAI_COVERSEARCH_IDLE;
    Start(agent, item, RunToCoverRun, HumanAIContent_RunToCoverInitCB);
}

// ---- Script functions ----

ScriptValue AIAction_CombatIdle(ScriptContext, ScriptArgs* args) {
    return QueueFlagsOnly(args, HumanAIContent_CombatIdleInitCB, HumanAICombatIdleData{});
}
ScriptValue AIAction_OffensiveCombat(ScriptContext, ScriptArgs* args) {
    return QueueFlagsOnly(args, HumanAIContent_OffensiveCombatInitCB, OffensiveData{-1});
}
ScriptValue AIAction_DefensiveCombat(ScriptContext, ScriptArgs* args) {
    return QueueFlagsOnly(args, HumanAIContent_DefensiveCombatInitCB, OffensiveData{-1});
}
ScriptValue AIAction_FriendlyDetection(ScriptContext, ScriptArgs* args) {
    return QueueFlagsOnly(args, HumanAIContent_DeadFriendlyDetectionInitCB, FriendlyData{0, EventPosition()});
}

ScriptValue AIAction_EnemyDetection(ScriptContext, ScriptArgs* args) {
    QTask* agent = HumanAI_ptCurrentHumanAI;
    if (Script_GetNumArguments(args) != 1 || !agent) return ScriptValue_Int(1);
    const int32_t flags = Script_EvalArgInt(args, 0);
    HumanAI* a = HumanAI_Get(agent);
    // Uses the first detection item whether or not it was reported, unlike EnemyDetectionRun,
    // which looks for the first reported one.
    AIDetectionListItem* first = a->isDetectionInitialised ? AIDetection_GetFirstListItem(&a->tDetection) : nullptr;
    QTask* object = first ? QReference_GetQTask(first->ptTarget) : nullptr;
    if (!object) return ScriptValue_Int(1);
    AIDetectionInfo info{};
    // isAlive is preset to 1, so an object that does not answer the event is treated as alive.
    info.isAlive = 1;
    QTask_TriggerQTaskEvent(object, AIDetection_GetGetDetectionInfoQTaskEvent(), &info);
    if (info.isAlive != 1) return ScriptValue_Int(1);
    const float countdown = a->tSettings.fDetectionToAttackTime;
    // The attack time is truncated, so 45.7 gives 45. Non-finite values or values of 2e9 or more
    // in magnitude give 0, keeping the conversion within int32 range.
    EnemyData d{std::isfinite(countdown) && std::fabs(countdown) < 2.0e9f ? int32_t(countdown) : 0,
                IsPositioned(object) ? QObj_Get(object)->vPosition : Real64x3{}};
    QueueWith(HumanAIContent_EnemyDetectionInitCB, d, flags);
    return ScriptValue_Int(1);
}

ScriptValue AIAction_RunToCover(ScriptContext, ScriptArgs* args) {
    if (Script_GetNumArguments(args) != 2 || !HumanAI_ptCurrentHumanAI) return ScriptValue_Int(1);
    const int32_t stance = Script_EvalArgInt(args, 0);
    // The first argument is the stance held while searching, the second the action flags; the
    // threat is the event position.
    QueueWith(HumanAIContent_RunToCoverInitCB, CoverData{0, stance, EventPosition()}, Script_EvalArgInt(args, 1));
    return ScriptValue_Int(1);
}
