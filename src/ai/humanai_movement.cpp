// Agents moving over the navigation graph: one pool of route steps shared by
// all agents, the step walked each tick (doors opened and held, flash-bangs
// thrown into rooms), the choice of walking forward, sideways or backward
// while facing a threat, and turning toward a position within turn limits.
#include <cmath>

#include "ai/aidetection.h"
#include "ai/aigraph.h"
#include "ai/aigraphastar.h"
#include "ai/aigraphcover.h"
#include "ai/aisquad.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/humanai_internal.h"
#include "ai/humansoldier.h"
#include "foundation/qreference.h"
#include "foundation/tasklist.h"
#include "world/gamefunctions.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/player/humanplayer.h"
#include "objects/door.h"
#include "weapons/stationarygun.h"
#include "weapons/weapontype.h"

namespace {

// Radians per degree; every limit built from it below is in radians, as are the angles it is
// compared with.
constexpr double kDegree = REAL64_PI_NEAREST / 180.0;
// How near a step counts as reached.
constexpr double kReachAcross = 1228.8;  // 0.3 m in x and in y
constexpr double kReachHeight = 8192.0;  // 2 m
// Patrol and attack limits are written in radians directly; TurnChannel divides by π, so the
// 12-degree limit becomes a channel value of about 0.0667.
constexpr float kPatrolTurnLimit = 0.20944f;  // 12 degrees per tick
constexpr float kAttackTurnLimit = 0.314159f;  // 18 degrees per tick
constexpr float kAlertedLookLimit = float(24 * kDegree);
constexpr float kAlertedTurnLimit = float(12 * kDegree);
constexpr float kCalmLookLimit = float(12 * kDegree);
constexpr float kCalmTurnLimit = float(6 * kDegree);
constexpr float kDoorFaceTolerance = float(2 * kDegree);
constexpr float kFaceTolerance = float(5 * kDegree);
// A flash-bang goes this far past the door and this high.
constexpr double kThrowPastDoor = 6144.0;
constexpr double kThrowRaise = 2048.0;
// Ticks written into the squad's rush timer while a flash-bang throw animation runs.
constexpr int32_t kRushTicks = 150;
// Distance between player and agent body within which a blocked door raises the alarm.
constexpr double kPlayerNearDoor = 12288.0;
constexpr float kBlockedDoorAlarmRange = 614400.0f;
// Ticks a steering choice of the other kind (straight versus sideways) must wait; the countdown is
// restarted only when found at zero.
constexpr int32_t kSteeringTicks = 30;
constexpr double kForwardCosine = 0.7;
// Off-course angle beyond which forward walking is slowed and a sideways or backward move is
// stopped so the body only turns.
constexpr double kSlowAngle = 10 * kDegree;
// A roll aside needs the destination within this angle of the move direction.
constexpr double kRollAngle = 2 * kDegree;
constexpr float kSlowScale = 0.2f;
// Written into the roll countdown after a roll; no other roll starts until it is back at zero.
constexpr int32_t kRollTicks = 300;
// A roll also needs the destination between these two distances ahead along the move direction.
constexpr double kRollNearest = 10240.0;
constexpr double kRollFarthest = 12288.0;
constexpr char kFlashBangID[] = "WEAPON_ID_FLASHBANG";
constexpr char kGrenadeID[] = "WEAPON_ID_GRENADE";

// States of the soldier body the movement looks at.
constexpr int32_t kStateRunForward = 5;
constexpr int32_t kStateWalkForward = 6;
constexpr int32_t kStateThrowGrenade = 12;

// Request channels of the soldier body.
constexpr int32_t kChannelTurn = 0;
constexpr int32_t kChannelLook = 1;
constexpr int32_t kChannelForward = 4;
constexpr int32_t kChannelToggleWalk = 23;
constexpr int32_t kChannelThrow = 32;
constexpr int32_t kChannelTurnOnSpot = 34;
constexpr int32_t kChannelRollLeft = 36;
constexpr int32_t kChannelRollRight = 37;
// The move channel of each steering mode (index: the mode).
constexpr int32_t kMoveChannel[] = {-1, kChannelForward, 2, 3, 5};

// Every agent's queued steps are items of atItem, each linked either on tFree or on exactly one
// agent's movement queue.
struct HumanAIMovementModule {
    HumanAIMovementQueueItem atItem[HUMANAI_MOVEMENT_POOL];
    List tFree;
    // While zero the pool hands out nothing and reports no free items.
    uint8_t isOpen;
};
HumanAIMovementModule HumanAIMovement_t;

// The cast holds only while tNode is the first member of HumanAIMovementQueueItem, so a list
// node's address is its item's address.
HumanAIMovementQueueItem* AsItem(Node* node) { return reinterpret_cast<HumanAIMovementQueueItem*>(node); }
HumanAIMovementQueueItem* FirstItem(HumanAI* a) { return AsItem(List_First(&a->tMovementQueue)); }
// Null stays null so callers can step past the end of a queue without checking.
HumanAIMovementQueueItem* NextItem(HumanAIMovementQueueItem* item) {
    return item ? AsItem(Node_Next(&item->tNode)) : nullptr;
}

// The graph whose node weights the queued steps carry; looked up by id when
// the agent already let go of it (deletion), and gone with a deleted graph.
Graph* WeightGraph(const HumanAI* a) {
    if (a->ptGraph) return &a->ptGraph->tGraph;
    return Graph_GetGraph(a->nGraphID);
}

// The item comes already appended to the agent's queue; the node weight added here is what
// HumanAI_AddToFreeMovementQueue subtracts. Null when the pool is empty or closed.
HumanAIMovementQueueItem* NewItem(QTask* agent, int32_t kind, int32_t node, const Real64x3& position) {
    HumanAIMovementQueueItem* item = HumanAI_GetFreeMovementQueueItem(agent);
    if (!item) return nullptr;
    item->eKind = kind;
    item->vPosition = position;
    item->nNode = node;
    if (Graph* graph = WeightGraph(HumanAI_Get(agent)); graph && node >= 0)
        Graph_AddWeightToNode(graph, node, HUMANAI_NODE_WEIGHT);
    return item;
}

// The vector in the frame's own axes (the frame's columns are its axes).
Real64x3 IntoFrame(const Real32x9& b, const Real64x3& d) {
    // Each component is a column of b dotted with d, the transpose times d; Steer reads y as ahead
    // and x as to the right in the body's frame.
    return Real64x3{b.m00 * d.x + b.m10 * d.y + b.m20 * d.z, b.m01 * d.x + b.m11 * d.y + b.m21 * d.z,
                    b.m02 * d.x + b.m12 * d.y + b.m22 * d.z};
}
Real64x3 Minus(const Real64x3& a, const Real64x3& b) { return Real64x3{a.x - b.x, a.y - b.y, a.z - b.z}; }
bool IsZero(const Real64x3& v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }

// The angle clamped to the limit, as a request channel value (a non-number
// becomes the limit rather than reaching the body).
float TurnChannel(double angle, float limit) {
    // Example: angle 0.5 rad with limit 0.20944 clamps to 0.20944 and gives 0.0667; a NaN angle
    // comes out as -limit/π because fmax returns its other argument.
    return float(std::fmin(std::fmax(angle, -limit), double(limit)) / REAL64_PI_NEAREST);
}

bool IsDoor(QTask* task) {
    // An undefined door type means no door class is registered, so nothing counts as a door.
    const QTaskType door = Door_GetQTaskType();
    return task && door != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, door);
}

// The activatable object nearest to the position, as the objects themselves answer.
QTask* FindNearestActivatable(const Real64x3& position) {
    const QTaskList* list = GameFunctions_GetActivateQTaskList();
    if (!list) return nullptr;
    // The query starts with nothing found; the result is whatever ptFound holds after every
    // object's handler of the find-activate event has seen it.
    HumanAIFindActivateQuery query{position, -1.0, nullptr};
    const QTaskEvent event = HumanAI_GetFindActivateQTaskEvent();
    for (uint32_t i = 0; i < QTaskList_GetCount(list); ++i)
        QTask_TriggerQTaskEvent(QTaskList_Get(list, i), event, &query);
    return query.ptFound;
}

// Releases the reference and clears the flag so the next door step searches again.
void ForgetDoor(HumanAI* a) {
    if (a->ptDoor) QTask_DeleteQTaskRef(a->ptDoor);
    a->ptDoor = nullptr;
    a->isDoorLookedUp = 0;
}

// A blocked door with the player close by: the agent treats the next step
// as a gunshot there so it deals with the player.
void ReactToBlockedDoor(QTask* agent, QTask* body, HumanAIMovementQueueItem* item) {
    // Without a following step there is no position to put the alarm at, and without a player
    // nothing to react to.
    HumanAIMovementQueueItem* next = NextItem(item);
    QTask* player = HumanPlayer_GetQTask();
    if (!next || !player) return;
    const Real64x3 d = Minus(*Human_GetPos(player), *Human_GetPos(body));
    if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > kPlayerNearDoor) return;
    HumanAIEventInfo info{};
    info.eType = AIEVENT_VISUAL_GUNSHOT;
    info.iTeam = Human_GetTeam(player);
    info.fRange = kBlockedDoorAlarmRange;
    info.pvPosition = &next->vPosition;
    info.ptSource = player;
    HumanAI_SendEventSpecificQTask(agent, &info);
}

// A door step: -1 to go on walking to the item, else the step's result.
int32_t DoorStep(QTask* agent, HumanAI* a, QTask* body, HumanAIMovementQueueItem* item) {
    // Until the door node is reached the step is plain walking toward it and the tick's result is
    // 1.
    if (!HumanAI_IsDestinationReached(agent, &item->vPosition)) {
        HumanAI_PointCharacterTowardsDestination(agent, &item->vPosition);
        return 1;
    }
    // The search runs once per door step; ForgetDoor resets the flag and reference when a step is
    // reached.
    if (!a->isDoorLookedUp) {
        a->isDoorLookedUp = 1;
        if (QTask* found = FindNearestActivatable(item->vPosition)) a->ptDoor = QTask_NewQTaskRef(found);
    }
    // Only a door has a status; a switch or a gun found nearer is walked past.
    QTask* door = QReference_GetQTask(a->ptDoor);
    if (!IsDoor(door)) return -1;
    // A blocked door raises the alarm; otherwise a detection whose first other-team entry was
    // already reported is cleared before passing through.
    if (Door_IsBlocked(door)) {
        ReactToBlockedDoor(agent, body, item);
    } else if (a->isDetectionInitialised) {
        Node* first = List_First(&a->tDetection.tOtherTeamList);
        if (first && reinterpret_cast<AIDetectionListItem*>(first)->isReported)
            AIDetection_ClearDetection(&a->tDetection);
    }
    // Open: the hold timer is renewed and the agent walks on. Closed or closing: toggled, with the
    // agent facing the node. Opening: only facing. Any other status walks on.
    switch (Door_GetDoorStatus(door)) {
        case DOOR_STATUS_OPEN:
            Door_SetHoldTimer(door, DOOR_AI_HOLD_TICKS);
            return -1;
        case DOOR_STATUS_CLOSED:
        case DOOR_STATUS_CLOSING:
            Door_ToggleOpenDoor(door);
            HumanAI_FacePosition(agent, &item->vPosition, kDoorFaceTolerance, 1);
            return 1;
        case DOOR_STATUS_OPENING:
            HumanAI_FacePosition(agent, &item->vPosition, kDoorFaceTolerance, 1);
            return 1;
        default:
            return -1;
    }
}

// A throw step: true while it holds the agent.
bool ThrowStep(QTask* agent, HumanAI* a, QTask* body, HumanAIMovementQueueItem* item) {
    // Without a flash-bang weapon type the throw is skipped and the step falls through to
    // StepToItem.
    const int32_t flashBang = WeaponType_GetIDFromScriptID(kFlashBangID);
    if (!WeaponType_GetWeaponTypeFromID(flashBang)) return false;
    // Turns on the spot until within 5 degrees of the target; only then is the throw requested.
    if (!HumanAI_FacePosition(agent, &item->vPosition, kFaceTolerance, 1)) return true;
    a->avChannel[kChannelThrow] = 1.0f;
    a->nThrowWeaponID = flashBang;
    a->vAimPosition = item->vPosition;
    // Once the body is in its throw state, the step becomes a wait so the throw request is not
    // repeated.
    if (Human_GetState(body) == kStateThrowGrenade) item->eKind = HUMANAI_MOVE_THROW_WAIT;
    return true;
}

// Waiting for the throw: true while it holds the agent.
bool ThrowWaitStep(HumanAI* a, QTask* body, QTask* squad, HumanAIMovementQueueItem* item) {
    a->vAimPosition = item->vPosition;
    // While the throw animation runs, each tick holds the door nearest the target open and resets
    // the squad's rush timer.
    if (Human_GetState(body) == kStateThrowGrenade) {
        if (QTask* found = FindNearestActivatable(item->vPosition); IsDoor(found))
            Door_SetHoldTimer(found, DOOR_AI_HOLD_TICKS);
        reinterpret_cast<AISquad*>(squad)->nRushTimer = kRushTicks;
        return true;
    }
    // After the throw the item's position becomes the body's, so StepToItem finds it reached at
    // once and frees it; the throw weapon returns to the grenade.
    item->vPosition = *Human_GetPos(body);
    a->nThrowWeaponID = WeaponType_GetIDFromScriptID(kGrenadeID);
    return false;
}

// Walks to the first item; on arrival its node becomes current and the item goes.
int32_t StepToItem(QTask* agent, HumanAI* a, HumanAIMovementQueueItem* item) {
    // Steering is requested before the reach check so the move and turn channels are also set on
    // the arriving tick.
    HumanAI_PointCharacterTowardsDestination(agent, &item->vPosition);
    if (!HumanAI_IsDestinationReached(agent, &item->vPosition)) return 1;
    // Order matters: the current node is set before the item is freed, so SetLegalNodes reads the
    // next queued step as the second legal node.
    HumanAI_SetCurrentNode(agent, item->nNode);
    HumanAI_AddToFreeMovementQueue(agent, item);
    a->isUseLegalNodes = 0;
    HumanAI_SetLegalNodes(agent);
    ForgetDoor(a);
    return 0;
}

// Walking forward or backward while facing a threat, or sideways past it.
int32_t ChooseSteeringMode(const HumanAI* a, QTask* body, const Real64x3* destination) {
    // Not alerted, activating something, or no aim position (a zero vector counts as none): always
    // forward.
    if (!(a->nFlags & HUMANAI_FLAG_ALERTED) || (a->nFlags & HUMANAI_FLAG_ACTIVATING) || IsZero(a->vAimPosition))
        return HUMANAI_STEER_FORWARD;
    const Real64x3* p = Human_GetPos(body);
    const double tx = a->vAimPosition.x - p->x, ty = a->vAimPosition.y - p->y;
    const double mx = destination->x - p->x, my = destination->y - p->y;
    const double tl = std::sqrt(tx * tx + ty * ty), ml = std::sqrt(mx * mx + my * my);
    if (tl == 0.0 || ml == 0.0) return HUMANAI_STEER_FORWARD;
    // Cosine of the horizontal angle between threat and move directions; heights are ignored.
    const double c = (tx * mx + ty * my) / (tl * ml);
    if (c > kForwardCosine) return HUMANAI_STEER_FORWARD;
    // Backing away only while the threat is in sight; else turn and walk.
    if (c < -kForwardCosine) return a->isDetection ? HUMANAI_STEER_BACKWARD : HUMANAI_STEER_FORWARD;
    // Sign of the 2-D cross product: threat along +y and move along +x gives 1·1 − 0·0 = 1 > 0, so
    // RIGHT, moving right while facing the threat.
    return mx * ty - my * tx > 0.0 ? HUMANAI_STEER_RIGHT : HUMANAI_STEER_LEFT;
}

bool IsStraight(int32_t mode) { return mode == HUMANAI_STEER_FORWARD || mode == HUMANAI_STEER_BACKWARD; }

// One steering form: the move channel of the mode, the turn that brings the
// mode's direction onto the destination, and a roll aside where it fits.
void Steer(QTask* agent, const Real64x3* destination, int32_t mode) {
    HumanAI* a = HumanAI_Get(agent);
    QTask* body = HumanAI_GetBody(agent);
    if (!body) return;
    // Out-of-range modes fall back to forward, keeping the table lookups below inside their five
    // entries.
    if (mode < HUMANAI_STEER_FORWARD || mode > HUMANAI_STEER_BACKWARD) mode = HUMANAI_STEER_FORWARD;
    const int32_t move = kMoveChannel[mode];
    const int32_t state = Human_GetState(body);
    // Sideways and backward moves always request their channel; forward is requested here only
    // while the body is already in a forward run or walk state, and otherwise below when on
    // course.
    if (mode != HUMANAI_STEER_FORWARD || state == kStateRunForward || state == kStateWalkForward)
        a->avChannel[move] = 1.0f;
    // Once reached, only the move channel is set: no turn is requested and eSteeringMode keeps its
    // old value.
    if (HumanAI_IsDestinationReached(agent, destination)) return;
    const Real64x3 l = IntoFrame(*Human_GetOrientation(body), Minus(*destination, *Human_GetPos(body)));
    // The destination in the mode's direction (ahead) and to its right (across).
    const double aheads[] = {0.0, l.y, -l.x, l.x, -l.y};
    const double acrosses[] = {0.0, l.x, l.y, -l.y, -l.x};
    const double ahead = aheads[mode], across = acrosses[mode];
    // Zero when the destination lies dead along the move direction; forward with l = (1, 1) gives
    // 45 degrees, past kSlowAngle, so animation and speed are scaled to 0.2.
    const double angle = std::atan2(across, ahead);
    if (mode == HUMANAI_STEER_FORWARD) {
        if (std::fabs(angle) > kSlowAngle) {
            HumanAnim_ScaleAnimationTimeStep(body, kSlowScale);
            HumanSoldier_SetMovementSpeedScale(body, kSlowScale);
        } else {
            a->avChannel[kChannelForward] = 1.0f;
        }
    } else if (std::fabs(angle) > kSlowAngle) {
        // Off course while strafing or backing: the move is cancelled and only the turn below
        // acts.
        a->avChannel[move] = 0.0f;
    } else if (std::fabs(angle) < kRollAngle && mode != HUMANAI_STEER_BACKWARD && a->isDetection &&
               ahead >= kRollNearest && ahead <= kRollFarthest && a->nRollCountdown == 0) {
        // Only left and right moves can roll, since forward takes the first branch and backward is
        // excluded here.
        a->nRollCountdown = kRollTicks;
        a->avChannel[mode == HUMANAI_STEER_LEFT ? kChannelRollLeft : kChannelRollRight] = 1.0f;
    }
    HumanAIView view;
    HumanAI_GetView(agent, &view);
    // The turn brings the mode's direction onto the destination; the look channel levels the sight
    // on its own.
    a->avChannel[kChannelTurn] = TurnChannel(angle, a->fGammaTurnLimit);
    a->avChannel[kChannelLook] = TurnChannel(HumanAI_GetLevelSightDelta(&view), a->fAlphaTurnLimit);
    // Recorded so HumanAI_PointCharacterTowardsDestination can keep this mode during the
    // countdown.
    a->eSteeringMode = mode;
}

void SetWalkMode(QTask* agent, int32_t isWalk) {
    QTask* body = HumanAI_GetBody(agent);
    const QTaskType soldier = HumanSoldier_GetQTaskType();
    if (!body || soldier == QTASK_TYPE_UNDEFINED || !QTask_IsQTaskTypeDerived(body->nType, soldier)) return;
    // The toggle channel is pulsed only when the body's walk mode differs from the wanted one:
    // wanting walk (1) on a running body (0) gives 1.0, on a walking body 0.0.
    HumanAI_Get(agent)->avChannel[kChannelToggleWalk] = (HumanSoldier_GetWalkMode(body) != 0) != (isWalk != 0) ? 1.0f : 0.0f;
}

double NodeDistance(Graph* graph, int32_t from, const Real64x3& to) {
    const GraphNodeData* node = from >= 0 ? Graph_GetNode(graph, from) : nullptr;
    // Negative or unknown nodes count as infinitely far, so the other legal node wins.
    if (!node) return INFINITY;
    Real64x3 p;
    Graph_GetNodePos(&p, node);
    const Real64x3 d = Minus(p, to);
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Where a new route starts: between two nodes the agent goes on from the one
// nearer to the goal.
int32_t RouteStart(HumanAI* a, Graph* graph, int32_t node, const Real64x3& goal) {
    // When not between two nodes the route starts at the current node.
    if (!a->isUseLegalNodes) return a->nCurrentNode;
    const double first = NodeDistance(graph, a->nLegalNode1, goal);
    const double second = NodeDistance(graph, a->nLegalNode2, goal);
    // Ties go to the second legal node.
    int32_t start = second <= first ? a->nLegalNode2 : a->nLegalNode1;
    if (first == INFINITY && second == INFINITY) start = a->nCurrentNode;
    // Example: between legal nodes 4 (current) and 9 with goal 9, node 9 wins but equals the goal,
    // so the search runs from 4 to 9; start equals node only when the current node is the goal.
    return start == node ? a->nCurrentNode : start;
}

// An agent whose goal cannot be reached dies.
void Kill(QTask* body) {
    Human* h = Human_Get(body);
    // Damage just over the maximum, so the die update sees the body as dead.
    h->Damage.vDamage = h->Damage.vMaxDamage + 1.0f;
    Human_UpdateDie(body);
}

}  // namespace

// ---- Pool ----

void HumanAI_OpenMovement() {
    // Every item is reset and chained on the free list, overwriting any links into agents' queues,
    // so this must run before any agent queues steps.
    HumanAIMovementModule& m = HumanAIMovement_t;
    List_Init(&m.tFree);
    for (HumanAIMovementQueueItem& item : m.atItem) {
        item = HumanAIMovementQueueItem{};
        List_AddTail(&m.tFree, &item.tNode);
    }
    m.isOpen = 1;
}

// Items stay linked where they are; only new requests and the free count are refused.
void HumanAI_CloseMovement() { HumanAIMovement_t.isOpen = 0; }

int32_t HumanAI_GetFreeMovementQueueItemCount() {
    return HumanAIMovement_t.isOpen ? List_Length(&HumanAIMovement_t.tFree) : 0;
}

HumanAIMovementQueueItem* HumanAI_GetFreeMovementQueueItem(QTask* agent) {
    if (!HumanAIMovement_t.isOpen) return nullptr;
    // Items come from the head and freed ones are pushed at the head, so the most recently freed
    // item is reused first.
    Node* node = List_RemHead(&HumanAIMovement_t.tFree);
    if (!node) return nullptr;
    HumanAIMovementQueueItem* item = AsItem(node);
    // A node of -1 means no weight was added, so freeing such an item subtracts none.
    item->vPosition = Real64x3{};
    item->eKind = HUMANAI_MOVE_WALK;
    item->nNode = -1;
    List_AddTail(&HumanAI_Get(agent)->tMovementQueue, node);
    return item;
}

void HumanAI_AddToFreeMovementQueue(QTask* agent, HumanAIMovementQueueItem* item) {
    if (!item) return;
    // Unlinks from whichever list holds the item, normally the agent's queue.
    Node_Remove(&item->tNode);
    // Undoes NewItem's weight; with the graph gone the weight is skipped.
    if (Graph* graph = WeightGraph(HumanAI_Get(agent)); graph && item->nNode >= 0)
        Graph_AddWeightToNode(graph, item->nNode, -HUMANAI_NODE_WEIGHT);
    item->nNode = -1;
    List_AddHead(&HumanAIMovement_t.tFree, &item->tNode);
}

void HumanAI_ClearMovementQueue(QTask* agent) {
    HumanAI* a = HumanAI_Get(agent);
    while (HumanAIMovementQueueItem* item = FirstItem(a)) HumanAI_AddToFreeMovementQueue(agent, item);
}

void HumanAI_CleanUpMovement(QTask* agent) {
    HumanAI_ClearMovementQueue(agent);
    ForgetDoor(HumanAI_Get(agent));
}

void HumanAI_ClearMovementData(QTask* agent) {
    HumanAI* a = HumanAI_Get(agent);
    AIGraphAStarSearch_Clear(&a->tSearch);
    // A destination equal to the current node marks that no route is pending.
    a->nDestinationNode = a->nCurrentNode;
    HumanAI_ClearMovementQueue(agent);
}

int32_t HumanAI_IsEmptyMovementQueue(QTask* agent) {
    return List_IsEmpty(&HumanAI_Get(agent)->tMovementQueue) ? 1 : 0;
}

void HumanAI_SetLegalNodes(QTask* agent) {
    HumanAI* a = HumanAI_Get(agent);
    // The agent counts as between its current node and its first queued step's node; an equal or
    // missing node means it stands at a node.
    a->nLegalNode1 = a->nCurrentNode;
    const HumanAIMovementQueueItem* next = FirstItem(a);
    if (next && next->nNode != a->nCurrentNode) {
        a->nLegalNode2 = next->nNode;
        a->isUseLegalNodes = 1;
    } else {
        a->isUseLegalNodes = 0;
    }
}

// ---- Route to steps ----

int32_t HumanAI_CreateQueueItemListFromAStarSearchPath(QTask* agent, AIGraphAStarSearch* search) {
    HumanAI* a = HumanAI_Get(agent);
    // Any previous queue and door are dropped first, so after a failure the agent has an empty
    // queue.
    HumanAI_CleanUpMovement(agent);
    // No graph or no path yields 1 with an empty queue; 0 means only that the pool ran out.
    if (!a->ptGraph) return 1;
    Graph* graph = &a->ptGraph->tGraph;
    const List* path = AIGraphAStarSearch_GetPath(search, a->nGraphID, a->nCurrentStartNode, a->nDestinationNode);
    if (!path) return 1;
    QTask* body = HumanAI_GetBody(agent);
    QTask* squad = body ? AISquad_GetSquadOfBody(body) : nullptr;
    const int32_t squadState = squad ? AISquad_GetSquadState(squad) : AISquadState_Idle;
    // A tough leader of a searching squad throws a flash-bang into each room it enters.
    const bool isThrower = (a->eAIType == 1 || a->eAIType == 3 || a->eAIType == 5) && squad &&
                           (squadState == AISquadState_SearchArea || squadState == AISquadState_MoveSearchInDirection ||
                            squadState == AISquadState_LookSearchInDirection) &&
                           AISquad_IsTeamLeader(squad, agent);
    const int32_t door = AIGraph_GetDoorNodeCriteria();
    const GraphNodeData* previous = nullptr;
    Real64x3 previousPosition{};
    HumanAIMovementQueueItem* previousItem = nullptr;
    bool isFull = false;
    // Each path node becomes one walk item; two door-criteria nodes in a row turn the earlier
    // node's item into a door step.
    for (const Node* n = List_First(path); n && !isFull; n = Node_Next(n)) {
        const int32_t id = reinterpret_cast<const AStarSearchNode*>(n)->nNodeID;
        const GraphNodeData* node = Graph_GetNode(graph, id);
        if (!node) continue;
        Real64x3 position;
        Graph_GetNodePos(&position, node);
        if (previous && AIGraph_CheckNodeCriteria(previous, door) && AIGraph_CheckNodeCriteria(node, door)) {
            previousItem->eKind = HUMANAI_MOVE_DOOR;
            // For a thrower entering a node with a sector the items become: door (previous),
            // throw, door (previous node's id at this node's position), walk (this node).
            if (isThrower && node->ptSector) {
                Real64x3 d = Minus(position, previousPosition);
                const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                // A zero-length step leaves d zero, so the throw target is the node position
                // raised by kThrowRaise.
                if (length > 0.0) d = Real64x3{d.x / length, d.y / length, d.z / length};
                const Real64x3 at{position.x + d.x * kThrowPastDoor, position.y + d.y * kThrowPastDoor,
                                  position.z + d.z * kThrowPastDoor + kThrowRaise};
                // If either allocation fails, the route is marked full and the loop stops.
                isFull = !NewItem(agent, HUMANAI_MOVE_THROW, previous->nID, at) ||
                         !NewItem(agent, HUMANAI_MOVE_DOOR, previous->nID, position);
            }
        }
        previousItem = isFull ? nullptr : NewItem(agent, HUMANAI_MOVE_WALK, id, position);
        isFull = isFull || !previousItem;
        previous = node;
        previousPosition = position;
    }
    // Half a route is never walked: it is dropped whole and searched again.
    if (isFull) HumanAI_ClearMovementQueue(agent);
    return isFull ? 0 : 1;
}

void HumanAI_ResumeRoute(QTask* agent, int32_t destination) {
    HumanAI* a = HumanAI_Get(agent);
    // The search starts at the current node, whose own step is then dropped.
    const int32_t start = a->nCurrentNode;
    if (!AIGraphAStarSearch_CreatePath(&a->tSearch, a->nGraphID, start, destination, ASTAR_NO_BUDGET) ||
        !AIGraphAStarSearch_GetPath(&a->tSearch, a->nGraphID, start, destination))
        return;
    a->nDestinationNode = destination;
    a->nCurrentStartNode = start;
    if (!HumanAI_CreateQueueItemListFromAStarSearchPath(agent, &a->tSearch)) {
        AIGraphAStarSearch_Clear(&a->tSearch);
        return;
    }
    // The first item is the current node itself, so it is freed at once.
    HumanAI_AddToFreeMovementQueue(agent, FirstItem(a));
}

// ---- Steering to a node ----

int32_t HumanAI_MoveCharacterToNode(QTask* agent, int32_t node) {
    HumanAI* a = HumanAI_Get(agent);
    QTask* body = HumanAI_GetBody(agent);
    // Here and below, 1 means nothing to move and 0 means moving or still trying.
    if (!body || !a->ptGraph) return 1;
    Graph* graph = &a->ptGraph->tGraph;
    const GraphNodeData* goal = Graph_GetNode(graph, node);
    Real64x3 goalPosition{};
    if (goal) Graph_GetNodePos(&goalPosition, goal);
    // Standing on the goal node and within reach means done; on a vehicle squad the agent stays
    // put even when not within reach.
    if (node == a->nCurrentNode) {
        if (goal && HumanAI_IsDestinationReached(agent, &goalPosition)) {
            HumanAI_ClearMovementData(agent);
            return 1;
        }
        QTask* squad = AISquad_GetSquadOfBody(body);
        if (squad && AISquad_GetSquadType(squad) == AIType_OnVehicle) return 1;
    }
    // The stored path is keyed by start and goal, so a new goal (or no path yet) plans a route
    // here, while an unchanged goal steps along the queue.
    if (!AIGraphAStarSearch_GetPath(&a->tSearch, a->nGraphID, a->nCurrentStartNode, node)) {
        const int32_t start = RouteStart(a, graph, node, goalPosition);
        if (start == node) {
            HumanAI_ClearMovementData(agent);
            return 1;
        }
        AIGraphAStarSearch_Clear(&a->tSearch);
        if (!AIGraphAStarSearch_CreatePath(&a->tSearch, a->nGraphID, start, node, ASTAR_NO_BUDGET) ||
            !AIGraphAStarSearch_GetPath(&a->tSearch, a->nGraphID, start, node)) {
            // Only an open list run empty proves the goal unreachable; a
            // search short of pool nodes is tried again next tick.
            if (a->tSearch.nFlags & ASTAR_FLAG_NO_ROUTE) Kill(body);
            return 0;
        }
        // The cover node being left is unlocked before the new route is recorded.
        AIGraph_UnlockCoverNode(a->ptGraph, a->nCurrentNode);
        a->nCurrentStartNode = start;
        a->nDestinationNode = node;
        if (!HumanAI_CreateQueueItemListFromAStarSearchPath(agent, &a->tSearch)) {
            AIGraphAStarSearch_Clear(&a->tSearch);
            return 0;
        }
        HumanAIMovementQueueItem* first = FirstItem(a);
        const HumanAIMovementQueueItem* second = NextItem(first);
        // Already between the two legal nodes: the first step lies behind.
        if (a->isUseLegalNodes && second && (second->nNode == a->nLegalNode1 || second->nNode == a->nLegalNode2)) {
            HumanAI_AddToFreeMovementQueue(agent, first);
            first = FirstItem(a);
        }
        // Steering starts on the planning tick, so the agent does not stand still for it.
        if (first) HumanAI_PointCharacterTowardsDestination(agent, &first->vPosition);
        return 0;
    }
    // 2 means the queue is empty or the body or squad is missing: the route is finished.
    if (HumanAI_MoveCharacter(agent) == 2) {
        HumanAI_ClearMovementData(agent);
        return 1;
    }
    return 0;
}

int32_t HumanAI_PatrolMoveCharacterToNode(QTask* agent, int32_t node) {
    HumanAI* a = HumanAI_Get(agent);
    // Both limits stay set after the move, for later steering and facing.
    a->fAlphaTurnLimit = a->fGammaTurnLimit = kPatrolTurnLimit;
    return HumanAI_MoveCharacterToNode(agent, node);
}

int32_t HumanAI_AttackMoveCharacterToNode(QTask* agent, int32_t node) {
    HumanAI* a = HumanAI_Get(agent);
    a->fAlphaTurnLimit = a->fGammaTurnLimit = kAttackTurnLimit;
    return HumanAI_MoveCharacterToNode(agent, node);
}

int32_t HumanAI_MoveCharacter(QTask* agent) {
    HumanAI* a = HumanAI_Get(agent);
    QTask* body = HumanAI_GetBody(agent);
    QTask* squad = body ? AISquad_GetSquadOfBody(body) : nullptr;
    HumanAIMovementQueueItem* item = FirstItem(a);
    if (!body || !squad || !item) return 2;
    // Nothing is steered while an animation blend runs.
    if (!HumanAnim_IsBlendFinished(body)) return 1;
    switch (item->eKind) {
        case HUMANAI_MOVE_DOOR:
            // A negative door result falls through to walking onto the item.
            if (const int32_t result = DoorStep(agent, a, body, item); result >= 0) return result;
            break;
        case HUMANAI_MOVE_THROW:
            if (ThrowStep(agent, a, body, item)) return 1;
            break;
        case HUMANAI_MOVE_THROW_WAIT:
            if (ThrowWaitStep(a, body, squad, item)) return 1;
            break;
        default:
            break;
    }
    // Walk steps, and throw and wait steps that let go, end here.
    return StepToItem(agent, a, item);
}

// ---- Steering and facing ----

int32_t HumanAI_IsDestinationReached(QTask* agent, const Real64x3* position) {
    QTask* body = HumanAI_GetBody(agent);
    if (!body) return 0;
    const Real64x3 d = Minus(*Human_GetPos(body), *position);
    // A box, not a sphere: offsets of 1000, 1000 and 4000 count as reached, while 1300 in x does
    // not.
    return std::fabs(d.x) <= kReachAcross && std::fabs(d.y) <= kReachAcross && std::fabs(d.z) <= kReachHeight ? 1
                                                                                                              : 0;
}

void HumanAI_PointCharacterTowardsDestination(QTask* agent, const Real64x3* position) {
    HumanAI* a = HumanAI_Get(agent);
    QTask* body = HumanAI_GetBody(agent);
    if (!body) return;
    const int32_t choice = ChooseSteeringMode(a, body, position);
    const int32_t current = a->eSteeringMode;
    // A new choice of the other kind waits for the countdown.
    const bool isTaken = a->nSteeringCountdown == 0 || current == 0 || IsStraight(choice) == IsStraight(current);
    // Example: current LEFT and choice FORWARD with the countdown at 12 keeps LEFT; choice RIGHT
    // is taken at once, since both are sideways.
    Steer(agent, position, isTaken ? choice : current);
    // Restarted only when found at zero, which is also the tick a choice of the other kind gets
    // through.
    if (a->nSteeringCountdown == 0) a->nSteeringCountdown = kSteeringTicks;
}

void HumanAI_PointCharacterTowardsDestinationForward(QTask* agent, const Real64x3* position) {
    Steer(agent, position, HUMANAI_STEER_FORWARD);
}
void HumanAI_PointCharacterTowardsDestinationLeft(QTask* agent, const Real64x3* position) {
    Steer(agent, position, HUMANAI_STEER_LEFT);
}
void HumanAI_PointCharacterTowardsDestinationRight(QTask* agent, const Real64x3* position) {
    Steer(agent, position, HUMANAI_STEER_RIGHT);
}
void HumanAI_PointCharacterTowardsDestinationBackward(QTask* agent, const Real64x3* position) {
    Steer(agent, position, HUMANAI_STEER_BACKWARD);
}

int32_t HumanAI_FacePosition(QTask* agent, const Real64x3* position, float tolerance, int32_t isLevel) {
    HumanAI* a = HumanAI_Get(agent);
    // On a stationary gun the gun's position replaces the eye position, while the orientation
    // stays the eye's.
    Real64x3 eye = a->vEyePosition2;
    if (QTask* gun = HumanAI_IsUsingStationaryGun(agent) ? Human_GetActivateTask(HumanAI_GetBody(agent)) : nullptr;
        gun && StationaryGun_GetQTaskType() != QTASK_TYPE_UNDEFINED &&
        QTask_IsQTaskTypeDerived(gun->nType, StationaryGun_GetQTaskType())) {
        Real32x9 orientation;
        StationaryGun_GetGunPosAndOrientation(gun, &eye, &orientation);
    }
    Real64x3 target = *position;
    // Levelling puts the target at eye height, so the result is mostly yaw.
    if (isLevel) target.z = eye.z;
    const Real32x9& o = a->mEyeOrientation2;
    const Real64x3 l = IntoFrame(o, Minus(target, eye));
    const double gamma = -double(GameFunctions_CalcGamma(&l));
    double alpha;
    // Beyond 90 degrees either way the target lies behind.
    if (std::fabs(gamma) > REAL64_PI_NEAREST / 2) {
        // Behind: the height of the target says nothing, the eye's own pitch is kept.
        const Real64x3 forward{o.m01, o.m11, o.m21};
        // Pitch of the eye's forward axis (column 1), folded into ±90 degrees: 100 becomes 80,
        // −100 becomes −80.
        alpha = GameFunctions_CalcAlpha(&forward);
        if (alpha > REAL64_PI_NEAREST / 2) alpha = REAL64_PI_NEAREST - alpha;
        if (alpha < -REAL64_PI_NEAREST / 2) alpha = -REAL64_PI_NEAREST - alpha;
    } else {
        alpha = GameFunctions_CalcAlpha(&l);
    }
    a->avChannel[kChannelLook] = TurnChannel(alpha, a->fAlphaTurnLimit);
    a->avChannel[kChannelTurn] = TurnChannel(gamma, a->fGammaTurnLimit);
    // Within tolerance, facing is done and no turn on the spot is requested.
    if (std::fabs(gamma) <= tolerance) return 1;
    // Otherwise the body also turns on the spot alongside the turn channel.
    a->avChannel[kChannelTurnOnSpot] = 1.0f;
    return 0;
}

int32_t HumanAI_FacePositionSelectSpeed(QTask* agent, const Real64x3* position, float tolerance, int32_t isLevel) {
    HumanAI* a = HumanAI_Get(agent);
    // Alerted agents turn twice as fast: 24 and 12 degrees for look and turn, against 12 and 6.
    const bool isAlerted = a->nFlags & HUMANAI_FLAG_ALERTED;
    a->fAlphaTurnLimit = isAlerted ? kAlertedLookLimit : kCalmLookLimit;
    a->fGammaTurnLimit = isAlerted ? kAlertedTurnLimit : kCalmTurnLimit;
    return HumanAI_FacePosition(agent, position, tolerance, isLevel);
}

int32_t HumanAI_FaceTarget(QTask* agent) {
    HumanAI* a = HumanAI_Get(agent);
    // A zero aim position means no target: the result is 0 and no channel is touched.
    if (IsZero(a->vAimPosition)) return 0;
    const Real64x3 aim = a->vAimPosition;
    return HumanAI_FacePosition(agent, &aim, kFaceTolerance, 1);
}

// Each call writes the toggle channel, so the request is renewed on every call.
void HumanAI_MakeAIWalk(QTask* agent) { SetWalkMode(agent, 1); }
void HumanAI_MakeAIRun(QTask* agent) { SetWalkMode(agent, 0); }
