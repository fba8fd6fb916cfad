// Squad orders turned into actions, the looking actions shared by scripts and
// squads, the squad-only movement actions, and the combat and idle view cones.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/aigraph.h"
#include "ai/aigraphcover.h"
#include "ai/aisquad.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/humansoldier.h"
#include "foundation/random.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/mtpmodel.h"
#include "world/buildings/sectorobject.h"

// Flipped by every look-around init and shared by all agents, so successive look-arounds start
// their sweep on alternate sides: zero gives a positive first target, nonzero a negative one.
int32_t HumanAIContent_nLookAroundDirection = 0;
// Squad look-around orders step this through 0 to 5, wrapping at kSweepPatterns; nothing in this
// file reads it.
int32_t HumanAIContent_VisualSweepPattern = 0;

namespace {

constexpr float kLookTurn = 0.034906585f;  // 2 degrees a tick
constexpr float kInquireTurn = 0.08726647f;  // 5 degrees
constexpr float kCoverTurn = 0.17453293f;  // 10 degrees
constexpr float kSweepStep = 0.05235988f;  // 3 degrees
// Half-width of a look-around sweep, 45 degrees to each side of the body's facing.
constexpr float kSweepAngle = float(REAL64_PI_NEAREST / 4);
// A look-around ends once its swing count exceeds this, that is on the seventh reversal.
constexpr int32_t kSweepSwings = 6;
constexpr double kSweepReach = 40960.0;  // 10 m ahead
// With 40960 as 10 m, this lifts the sweep's aim point 1 m above the body's position.
constexpr double kSweepRaise = 4096.0;
constexpr double kApproxReach = 20480.0;  // 5 m
constexpr int32_t kLookAtPositionTicks = 149;
constexpr int32_t kApproxAlertTicks = 30;
constexpr double kInquireReach = 20480.0;
constexpr double kCoverReach = 40960.0;
constexpr int32_t kCoverMaskHigh = 1 << 2;  // the cover reaches 1.2 m
constexpr int32_t kFormationSteps = 20;
constexpr int32_t kFormationRepick = 30;
// With 40960 as 10 m, this is 2 m; farther than that from the formation node, the walker is sped
// up by kFormationHurryScale.
constexpr double kFormationHurry = 8192.0;
constexpr float kFormationHurryScale = 1.3f;
constexpr int32_t kSweepPatterns = 6;

// AI requests of the body.
constexpr int32_t kRequestCrouch = 1;
constexpr int32_t kRequestStandAction = 3;
constexpr int32_t kRequestWeapon = 5;

struct LookAtPositionData {
    Real64x3 vPosition;
    int32_t nCounter;
};
struct LookAtEventData {
    Real64x3 vPosition;
    double fLookTime;  // seconds
    int32_t nCountdown;  // negative until the look has turned
};
struct ApproxData {
    Real64x3 vPosition;  // the event; the look point once started
    int32_t nRemaining;
    int32_t nInitial;
    int32_t nSectors;
};
struct LookAroundData {
    float fCurrent;  // radians from the body's facing
    float fTarget;
    int32_t nSwings;
    int32_t nPause;
    int32_t isCrouch;
};
struct MoveToNodeData {
    int32_t nNode;
    int32_t isRun;
};
// The shared part comes first: the formation refresh reads it.
struct FormationData {
    HumanAIFormationData tShared;
    int32_t nCountdown;
};
struct InquireData {
    Real64x3 vPosition;
    int32_t nNode;
};
struct TakeCoverData {
    Real64x3 vPosition;
    Real32x3 vDirection;
    int32_t nSector;
    AIGraphCoverItem* ptItem;  // locked for good once chosen
};
// The activate and patrol actions read these from an order.
struct ActivateOrderData {
    int32_t nTaskID;
    uint8_t isRun;
};
struct PatrolOrderData {
    int32_t nPathID;
    int32_t nFirstCommand;
};

// A new data block, cleared and read as the action's record; null without one.
template <typename T>
T* ClearedData(HumanAIActionContext* data) {
    // The whole block is zeroed, not just the record's size, so every field the caller leaves
    // unset reads as zero.
    if (data) std::memset(data->abData, 0, sizeof data->abData);
    return HumanAI_GetActionData<T>(data);
}

double Random01() {
    Random* random = GameState_GetRandomState();
    // Without a random state the result is 0, which gives the shortest pauses and the lowest end
    // of every randomised range.
    return random ? Random_GetRandomNumberReal64(random) : 0.0;
}

bool IsDerived(const QTask* task, QTaskType type) {
    // Null tasks and the undefined type never count as derived.
    return task && type != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, type);
}
QTask* BodyOf(QTask* agent) {
    QTask* body = HumanAI_GetBody(agent);
    // Null when the agent has no body or its body is not a human; callers treat that as a reason
    // to end their action.
    return IsDerived(body, Human_GetQTaskType()) ? body : nullptr;
}
bool IsZero(const Real64x3& v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }
double Distance(const Real64x3& a, const Real64x3& b) { return Real64x3_Distance(&a, &b); }

void End(QTask* agent, HumanAIActionStackItem* item) { HumanAI_PopActionStackItem(agent, item); }
void RaiseWeapon(QTask* agent) { HumanAIContent_SetChannel(agent, kRequestWeapon, 1.0f); }
void LookAt(QTask* agent, const Real64x3& position) {
    HumanAI* a = HumanAI_Get(agent);
    a->vAimPosition = position;
    a->vTargetPosition = position;
}
void RunSubStep(QTask* agent, HumanAIActionStackItem* item) {
    if (item->pfSubStep) item->pfSubStep(agent, item);
}

// The visible target, and whether it counts: one still being identified does not.
QTask* VisibleTarget(QTask* agent, bool* isCounting) {
    QTask* target = HumanAI_GetTargetQTask(agent, 1);
    *isCounting = false;
    if (!target) return nullptr;
    const AIDetectionListItem* entry = AIDetection_GetListItemFromQTask(&HumanAI_Get(agent)->tDetection, target);
    *isCounting = !entry || !entry->isPending;
    return target;
}

void SendDoneLooking(QTask* agent) {
    HumanAIEventInfo info{};
    info.eType = AIEVENT_DONELOOKING;
    // Team -1 is passed as is to the event sender.
    info.iTeam = -1;
    HumanAI_SendEventSpecificQTask(agent, &info);
}

// Whether the room's first level-of-detail model has portals.
bool IsRoomWithPortals(QTask* room) {
    if (!IsDerived(room, Sector_GetQTaskType())) return false;
    // Only level 0 of the model slot is checked; a missing slot, level or model counts as no
    // portals.
    const LODVirModel* slot = ModelObj_Get(room)->ptLODVirModel;
    if (!slot || slot->nLevels < 1 || !slot->aptLevel[0] || !slot->aptLevel[0]->ptModel) return false;
    return slot->aptLevel[0]->ptModel->tHeader.nPortals != 0;
}

void SetCones(QTask* agent, float alpha1, float length1, float alpha2, float length2, bool isCapped) {
    HumanAI* a = HumanAI_Get(agent);
    // Each cone gets the same value for both of its angles, so it is symmetric.
    a->tPrimaryCone = HumanAIViewCone{alpha1, alpha1, length1};
    a->tSecondaryCone = HumanAIViewCone{alpha2, alpha2, length2};
    // The cap is applied only when asked for and only inside a sector whose model has portals;
    // elsewhere the settings' lengths stand.
    if (!isCapped || !IsRoomWithPortals(a->ptSector)) return;
    a->tPrimaryCone.fLength = std::fmin(a->tPrimaryCone.fLength, HUMANAI_ROOM_VIEW_LENGTH);
    a->tSecondaryCone.fLength = std::fmin(a->tSecondaryCone.fLength, HUMANAI_ROOM_VIEW_LENGTH);
}

// The rank is the priority the agent's event table gives the event type; orders push items at
// these ranks.
int32_t Rank(QTask* agent, int32_t type) { return HumanAI_GetEventPriority(agent, type); }

// A free item filled for an order; null when no item or data block is free.
HumanAIActionStackItem* OrderItem(QTask* agent, int32_t flags, int32_t delay, int32_t priority, HumanAIActionFn init,
                                  HumanAIActionFn run, HumanAIActionFn exit, bool isData = true) {
    HumanAIActionStackItem* item = HumanAI_GetFreeActionStackItem(agent);
    if (!item) return nullptr;
    if (isData) {
        item->ptData = HumanAI_CreateActionContext(agent);
        if (!item->ptData) {
            // The item taken from the free list is handed back by clearing its in-use mark, so a
            // failed order leaves no half-built item behind.
            item->isInUse = 0;
            return nullptr;
        }
        // The block is zeroed so the init callbacks can rely on unset fields being zero.
        std::memset(item->ptData->abData, 0, sizeof item->ptData->abData);
    }
    item->nFlags = flags;
    item->nDelay = delay;
    item->nPriority = priority;
    item->pfInit = init;
    item->pfRun = run;
    item->pfExit = exit;
    return item;
}

// Look at position, look at event: the item's delay goes to a new look.
int32_t LookDelay(QTask* agent, const AISquadOrder* order) {
    const HumanAIActionStackItem* top = HumanAI_GetTopActionStackItem(agent);
    // The top item is read before the caller clears the stack; if the agent is already looking at
    // something, the new look keeps that item's delay instead of the order's.
    return top && HumanAI_IsLookingAtSomething(agent) ? top->nDelay : order->nDelay;
}

void ReceiveLook(QTask* agent, const AISquadOrder* order) {
    const bool isEvent = order->eKind == SQUADORDER_LOOKATEVENT;
    const HumanAIActionStackItem* top = HumanAI_GetTopActionStackItem(agent);
    // Only event looks are refused, and only when the current top item's priority value is smaller
    // than the order's; position looks always replace the stack.
    if (isEvent && top && top->nPriority < order->nPriority) return;
    const int32_t delay = LookDelay(agent, order);
    const int32_t priority = isEvent ? order->nPriority : Rank(agent, AIEVENT_REACTTOSUSPICION);
    // Clearing comes after the delay is read, since LookDelay needs the old top item.
    HumanAI_ClearActionStack(agent);
    HumanAIActionStackItem* item =
        isEvent ? OrderItem(agent, AIACTIONFLAG_NONE, delay, priority, HumanAIContent_LookAtEventInitCB,
                            HumanAIContent_LookAtEventRunCB, nullptr)
                : OrderItem(agent, AIACTIONFLAG_NONE, delay, priority, HumanAIContent_LookAtPositionInitCB,
                            HumanAIContent_LookAtPositionRunCB, nullptr);
    if (!item) return;
    if (isEvent) {
        LookAtEventData* d = HumanAI_GetActionData<LookAtEventData>(item);
        d->vPosition = order->vPosition;
        // Look time is 12 to 15 seconds: with a random value of 0.5 it is (0.8 + 0.1) * 15 = 13.5.
        d->fLookTime = (0.8 + 0.2 * Random01()) * 15.0;
    } else {
        HumanAI_GetActionData<LookAtPositionData>(item)->vPosition = order->vPosition;
    }
    HumanAI_AddAction(agent, item);
}

void ReceiveApprox(QTask* agent, const AISquadOrder* order) {
    const HumanAIActionStackItem* top = HumanAI_GetTopActionStackItem(agent);
    // The look-in-direction init callback identifies an approximate look already on top; that look
    // is kept rather than restarted, as is any top item whose priority value is below the order's.
    if (top && (top->pfInit == HumanAIContent_LookInApproxDirectionInitCB || top->nPriority < order->nPriority))
        return;
    HumanAI_ClearActionStack(agent);
    HumanAIActionStackItem* item = OrderItem(agent, AIACTIONFLAG_NONE, order->nDelay, order->nPriority,
                                             HumanAIContent_LookInApproxDirectionInitCB,
                                             HumanAIContent_LookInApproxDirectionRunCB,
                                             HumanAIContent_LookInApproxDirectionDeleteCB);
    if (!item) return;
    ApproxData* d = HumanAI_GetActionData<ApproxData>(item);
    d->vPosition = order->vPosition;
    // The duration is scaled by 0.8 to 1.0: a duration of 100 with a random value of 0.5 gives 90
    // ticks. nInitial keeps the start so the run callback can count elapsed ticks.
    d->nRemaining = d->nInitial = int32_t(double(order->nDuration) * (0.8 + 0.2 * Random01()));
    // The sector count is taken as is; the init callback treats zero or negative as one sector.
    d->nSectors = order->nCount;
    HumanAI_AddAction(agent, item);
}

// The orders that only fill a data block and push at the squad command's rank.
void ReceiveSquadCommand(QTask* agent, const AISquadOrder* order) {
    HumanAIActionFn init = nullptr, run = nullptr, exit = nullptr;
    switch (order->eKind) {
        case SQUADORDER_MOVETONODE:
            init = HumanAIContent_MoveToNodeSquadOrderInitCB;
            run = HumanAIContent_MoveToNodeSquadOrderRunCB;
            break;
        case SQUADORDER_MOVEINFORMATION:
            init = HumanAIContent_MoveInFormationSquadOrderInitCB;
            run = HumanAIContent_MoveInFormationSquadOrderRunCB;
            exit = HumanAIContent_MoveInFormationSquadOrderDeleteCB;
            break;
        case SQUADORDER_INQUIRE:
            init = HumanAIContent_InquireSquadOrderInitCB;
            run = HumanAIContent_InquireSquadOrderRunCB;
            break;
        case SQUADORDER_PATROL:
            // Patrol gets only an init callback here; the init is expected to set up whatever runs
            // next.
            init = HumanAIContent_PatrolInitCB;
            break;
        case SQUADORDER_TAKECOVER:
            init = HumanAIContent_TakeCoverInitCB;
            run = HumanAIContent_TakeCoverRunCB;
            exit = HumanAIContent_TakeCoverDeleteCB;
            break;
        case SQUADORDER_LOOKAROUND:
            init = HumanAIContent_LookAroundInitCB;
            run = HumanAIContent_LookAroundRunCB;
            break;
        default:
            return;
    }
    HumanAIActionStackItem* item =
        OrderItem(agent, AIACTIONFLAG_NONE, order->nDelay, Rank(agent, AIEVENT_SQUADCOMMAND), init, run, exit);
    if (!item) return;
    switch (order->eKind) {
        case SQUADORDER_MOVETONODE:
            *HumanAI_GetActionData<MoveToNodeData>(item) = MoveToNodeData{order->nNodeID, order->isRun};
            break;
        case SQUADORDER_MOVEINFORMATION: {
            FormationData* d = HumanAI_GetActionData<FormationData>(item);
            d->tShared.vOffset = order->vOffset;
            // A reference is taken on the leader and released by the formation delete callback, so
            // the run callback can detect a leader that has gone away.
            d->tShared.ptLeader = order->ptLeader ? QTask_NewQTaskRef(order->ptLeader) : nullptr;
            // -1 means no formation node yet; the zero countdown makes the first run pick one.
            d->tShared.nFormationNode = -1;
            d->nCountdown = 0;
            break;
        }
        case SQUADORDER_INQUIRE:
            HumanAI_GetActionData<InquireData>(item)->vPosition = order->vPosition;
            break;
        case SQUADORDER_PATROL:
            *HumanAI_GetActionData<PatrolOrderData>(item) = PatrolOrderData{order->nPathID, 0};
            break;
        case SQUADORDER_TAKECOVER: {
            TakeCoverData* d = HumanAI_GetActionData<TakeCoverData>(item);
            d->vPosition = order->vPosition;
            d->vDirection = order->vDirection;
            break;
        }
        case SQUADORDER_LOOKAROUND:
            HumanAI_GetActionData<LookAroundData>(item)->isCrouch = order->isCrouch ? 1 : 0;
            HumanAIContent_VisualSweepPattern = (HumanAIContent_VisualSweepPattern + 1) % kSweepPatterns;
            break;
        default:
            break;
    }
    HumanAI_AddAction(agent, item);
}

void ReceiveActivate(QTask* agent, const AISquadOrder* order) {
    HumanAIActionStackItem* item = OrderItem(agent, AIACTIONFLAG_PUSHABLE, 0, Rank(agent, AIEVENT_ENEMYDETECTION),
                                             HumanAIContent_ActivateInitCB, nullptr, nullptr);
    if (!item) return;
    *HumanAI_GetActionData<ActivateOrderData>(item) = ActivateOrderData{order->nTaskID, 1};
    HumanAI_AddAction(agent, item);
}

void ReceiveThrowGrenade(QTask* agent) {
    // Agents without a grenade ignore the order.
    if (!HumanAI_Get(agent)->hasGrenade) return;
    HumanAIActionStackItem* item = OrderItem(agent, AIACTIONFLAG_PUSHABLE, 0, Rank(agent, AIEVENT_ENEMYDETECTION),
                                             HumanAIContent_CombatStandFireGrenadeInitCB, nullptr, nullptr, false);
    if (item) HumanAI_AddAction(agent, item);
}


}  // namespace

// ---- Squad orders ----

void HumanAIContent_ReceiveSquadOrder(QTask* agent, const AISquadOrder* order) {
    // Null agents and null orders are ignored.
    if (!agent || !order) return;
    switch (order->eKind) {
        case SQUADORDER_LOOKATPOSITION:
        case SQUADORDER_LOOKATEVENT:
            ReceiveLook(agent, order);
            break;
        case SQUADORDER_LOOKINAPPROXDIRECTION:
            ReceiveApprox(agent, order);
            break;
        case SQUADORDER_FIREONTARGET:
            // Fire orders go straight to the combat code with the order's target list; no item is
            // built here.
            HumanAIContent_FireOnTarget(agent, order->ptTargets, order->nTargetCount);
            break;
        case SQUADORDER_ACTIVATE:
            ReceiveActivate(agent, order);
            break;
        case SQUADORDER_THROWGRENADE:
            ReceiveThrowGrenade(agent);
            break;
        case SQUADORDER_MOVETONODE:
        case SQUADORDER_MOVEINFORMATION:
        case SQUADORDER_INQUIRE:
        case SQUADORDER_PATROL:
        case SQUADORDER_TAKECOVER:
        case SQUADORDER_LOOKAROUND:
            ReceiveSquadCommand(agent, order);
            break;
        default:
            // None, wait for leapfrog (sent by no squad) and unknown kinds.
            break;
    }
}

// ---- View cones ----

void HumanAIContent_UseCombatView(QTask* agent) {
    if (!agent) return;
    const HumanAISettings& s = HumanAI_Get(agent)->tSettings;
    // Combat cones are always capped in rooms with portals.
    SetCones(agent, s.fCombatView1Alpha, s.fCombatView1Length, s.fCombatView2Alpha, s.fCombatView2Length, true);
}

void HumanAIContent_UseIdleView(QTask* agent) {
    if (!agent) return;
    const HumanAI* a = HumanAI_Get(agent);
    const HumanAISettings& s = a->tSettings;
    SetCones(agent, s.fIdleView1Alpha, s.fIdleView1Length, s.fIdleView2Alpha, s.fIdleView2Length,
             !(a->nFlags & HUMANAI_FLAG_VIEW_UNLIMITED));
}

// ---- Look at a position ----

void HumanAIContent_LookAtPositionInitCB(QTask*, HumanAIActionStackItem* item) {
    item->pfRun = HumanAIContent_LookAtPositionRunCB;
    // Resuming after an interruption reruns this init, which resets the counter, so the full look
    // time starts over.
    item->pfResume = HumanAIContent_LookAtPositionInitCB;
    if (LookAtPositionData* d = HumanAI_GetActionData<LookAtPositionData>(item)) d->nCounter = 0;
}

void HumanAIContent_LookAtPositionRunCB(QTask* agent, HumanAIActionStackItem* item) {
    LookAtPositionData* d = HumanAI_GetActionData<LookAtPositionData>(item);
    if (!d) return End(agent, item);
    // Looks at idle rank turn the body only; higher ranks also set the aim point and raise the
    // weapon.
    if (item->nPriority != Rank(agent, AIEVENT_IDLE)) {
        LookAt(agent, d->vPosition);
        RaiseWeapon(agent);
    }
    // Nothing is counted until the body faces the position; until then the action just keeps
    // turning at 2 degrees a tick.
    if (!HumanAI_FacePositionSelectSpeed(agent, &d->vPosition, kLookTurn, 1)) return;
    bool isCounting = false;
    // A visible target pulls the look point onto itself, whether or not it counts yet.
    if (QTask* target = VisibleTarget(agent, &isCounting)) d->vPosition = QObj_Get(target)->vPosition;
    // The counter goes 0 to 149 over 150 facing calls and ends on the next one, or at once when a
    // counting target is seen.
    if (isCounting || d->nCounter > kLookAtPositionTicks) return End(agent, item);
    ++d->nCounter;
}

// ---- Look at an event ----

void HumanAIContent_LookAtEventInitCB(QTask*, HumanAIActionStackItem* item) {
    item->pfRun = HumanAIContent_LookAtEventRunCB;
    // -1 marks that the look has not yet turned far enough to start its countdown.
    if (LookAtEventData* d = HumanAI_GetActionData<LookAtEventData>(item)) d->nCountdown = -1;
}

void HumanAIContent_LookAtEventRunCB(QTask* agent, HumanAIActionStackItem* item) {
    LookAtEventData* d = HumanAI_GetActionData<LookAtEventData>(item);
    if (!d) return End(agent, item);
    RaiseWeapon(agent);
    bool isCounting = false;
    QTask* target = VisibleTarget(agent, &isCounting);
    // A counting target becomes the look point; otherwise the aim stays on the event position.
    if (target && isCounting)
        d->vPosition = QObj_Get(target)->vPosition;
    else
        LookAt(agent, d->vPosition);
    const int32_t isFacing = HumanAI_FacePositionSelectSpeed(agent, &d->vPosition, kLookTurn, 0);
    // Nothing more happens until the body faces the point, unless a counting target is already
    // seen.
    if (!isCounting && !isFacing) return;
    // The countdown is set once, on the first facing call: 13.5 seconds becomes 405 run calls.
    if (d->nCountdown < 0) d->nCountdown = int32_t(d->fLookTime * 30.0);
    if (!isCounting && d->nCountdown > 0) {
        --d->nCountdown;
        return;
    }
    // A look that ends on its timer reports done looking; one ended by a counting target does not.
    if (!isCounting) SendDoneLooking(agent);
    End(agent, item);
}

// ---- Look in an approximate direction ----

void HumanAIContent_LookInApproxDirectionInitCB(QTask* agent, HumanAIActionStackItem* item) {
    item->pfRun = HumanAIContent_LookInApproxDirectionRunCB;
    ApproxData* d = HumanAI_GetActionData<ApproxData>(item);
    QTask* body = BodyOf(agent);
    // Without a data block or a human body the action ends before any direction is chosen.
    if (!d || !body) return End(agent, item);
    // A random direction within the sector that holds the event, 5 m out.
    const Real64x3& at = *Human_GetPos(body);
    const Real64x3 offset{d->vPosition.x - at.x, d->vPosition.y - at.y, d->vPosition.z - at.z};
    double heading = GameFunctions_CalcGamma(&offset);
    // The heading is moved into 0 to 2 pi so the sector index below is never negative: -pi/2
    // becomes 3pi/2.
    if (heading < 0.0) heading += 2 * REAL64_PI_NEAREST;
    const int32_t sectors = d->nSectors > 0 ? d->nSectors : 1;
    // With 4 sectors and a heading of 3pi/2, k = int(4 * 0.75) = 3, the sector holding the event.
    const int32_t k = int32_t(sectors * heading / (2 * REAL64_PI_NEAREST));
    // The new angle is a random point inside sector k: with 4 sectors and k = 3 it lies between
    // 3pi/2 and 2pi.
    const double angle = (k + Random01()) * 2 * REAL64_PI_NEAREST / sectors;
    Real32x9 turn;
    Real32x9_CreateGamma(&turn, float(angle));
    // The reach lies along y, 5 m long, and z keeps the event's height offset from the body before
    // the turn is applied.
    const Real64x3 reach{0.0, kApproxReach, offset.z};
    Real64x3 out;
    Real32x9_MulReal64x3(&out, &turn, &reach);
    // The stored event position is overwritten with the chosen look point, so the run callback
    // only ever sees the look point.
    d->vPosition = Real64x3{at.x + out.x, at.y + out.y, at.z + out.z};
}

void HumanAIContent_LookInApproxDirectionRunCB(QTask* agent, HumanAIActionStackItem* item) {
    ApproxData* d = HumanAI_GetActionData<ApproxData>(item);
    if (!d) return End(agent, item);
    if (item->nPriority != Rank(agent, AIEVENT_IDLE)) {
        LookAt(agent, d->vPosition);
        RaiseWeapon(agent);
    }
    // Ticks only count down once the body faces the chosen point.
    if (!HumanAI_FacePositionSelectSpeed(agent, &d->vPosition, kLookTurn, 1)) return;
    const bool hasTarget = HumanAI_HasTargetQTask(agent, 1) != 0;
    if (d->nRemaining < 1 || hasTarget) {
        // Ending on the timer reports done looking; ending because a target appeared does not.
        if (!hasTarget) SendDoneLooking(agent);
        return End(agent, item);
    }
    --d->nRemaining;
    // After more than 30 facing ticks the agent switches to the alert stand and lowers the weapon:
    // with 90 initial ticks this starts when 59 remain.
    if (d->nInitial - d->nRemaining > kApproxAlertTicks) {
        HumanAI* a = HumanAI_Get(agent);
        std::snprintf(a->zStandAnim, sizeof a->zStandAnim, "%s", "stand_alert");
        HumanAIContent_SetChannel(agent, kRequestStandAction, 1.0f);
        HumanAIContent_SetChannel(agent, kRequestWeapon, 0.0f);
    }
}

void HumanAIContent_LookInApproxDirectionDeleteCB(QTask* agent, HumanAIActionStackItem*) {
    // With a target in view the aim state is left for the combat code; otherwise tension, aim and
    // the aim point are reset.
    if (HumanAI_HasTargetQTask(agent, 1)) return;
    HumanAI* a = HumanAI_Get(agent);
    a->avChannel[HUMANAI_CHANNEL_TENSE] = 0.0f;
    a->avChannel[HUMANAI_CHANNEL_AIM] = 0.0f;
    a->vAimPosition = Real64x3{};
}

// ---- Look around ----

void HumanAIContent_LookAroundInitCB(QTask*, HumanAIActionStackItem* item) {
    item->pfRun = HumanAIContent_LookAroundRunCB;
    // Resuming reruns this init, restarting the sweep from the body's facing and flipping the
    // shared side again.
    item->pfResume = HumanAIContent_LookAroundInitCB;
    LookAroundData* d = HumanAI_GetActionData<LookAroundData>(item);
    if (!d) return;
    d->fCurrent = 0.0f;
    d->fTarget = HumanAIContent_nLookAroundDirection ? -kSweepAngle : kSweepAngle;
    HumanAIContent_nLookAroundDirection = !HumanAIContent_nLookAroundDirection;
    d->nSwings = 0;
    // The first pause lasts 0 to 14 run calls.
    d->nPause = int32_t(Random01() * 30 * 0.5);
}

void HumanAIContent_LookAroundRunCB(QTask* agent, HumanAIActionStackItem* item) {
    LookAroundData* d = HumanAI_GetActionData<LookAroundData>(item);
    QTask* body = BodyOf(agent);
    if (!d || !body) return End(agent, item);
    RaiseWeapon(agent);
    // The crouch request is renewed on each call, pauses included.
    if (d->isCrouch) HumanAIContent_SetChannel(agent, kRequestCrouch, 1.0f);
    if (d->nPause > 0) {
        --d->nPause;
        return;
    }
    const float angle = d->fCurrent;
    // The step is the remaining distance clamped to 3 degrees: from 0 toward pi/4 it takes 15 full
    // steps to get there.
    const float step = std::fmax(-kSweepStep, std::fmin(kSweepStep, d->fTarget - d->fCurrent));
    // A step smaller than the full 3 degrees means the target is reached; the angle is left where
    // it is, the target is mirrored to the other side and a pause of 0 to 8 calls begins.
    if (std::fabs(step) < kSweepStep) {
        ++d->nSwings;
        d->fTarget = -d->fTarget;
        d->nPause = int32_t(Random01() * 30 * 0.3);
    } else {
        d->fCurrent += step;
    }
    // The aim uses the angle from before this call's step; angle 0 points along y, 10 m out and 1
    // m up.
    const Real64x3 ahead{kSweepReach * std::sin(angle), kSweepReach * std::cos(angle), kSweepRaise};
    Real64x3 out;
    // The offset is turned by the body's orientation so the sweep follows the body's facing.
    Real32x9_MulReal64x3(&out, Human_GetOrientation(body), &ahead);
    const Real64x3& at = *Human_GetPos(body);
    HumanAI_Get(agent)->vAimPosition = Real64x3{at.x + out.x, at.y + out.y, at.z + out.z};
    // A target in view ends the sweep at once, whatever the swing count.
    if (d->nSwings > kSweepSwings || HumanAI_HasTargetQTask(agent, 1)) End(agent, item);
}

// ---- Move to a node ----

void HumanAIContent_MoveToNodeSquadOrderInitCB(QTask*, HumanAIActionStackItem* item) {
    item->pfRun = HumanAIContent_MoveToNodeSquadOrderRunCB;
}

void HumanAIContent_MoveToNodeSquadOrderRunCB(QTask* agent, HumanAIActionStackItem* item) {
    const MoveToNodeData* d = HumanAI_GetActionData<MoveToNodeData>(item);
    if (!d) return End(agent, item);
    // The sub-step runs before the movement, on every call.
    RunSubStep(agent, item);
    if (d->isRun) {
        HumanAI_MakeAIRun(agent);
        // Running uses the attack move; when it reports arrival the agent faces its target before
        // the action ends.
        if (!HumanAI_AttackMoveCharacterToNode(agent, d->nNode)) return;
        HumanAI_FaceTarget(agent);
    } else {
        HumanAI_MakeAIWalk(agent);
        // Walking uses the patrol move, and arrival ends the action without any facing.
        if (!HumanAI_PatrolMoveCharacterToNode(agent, d->nNode)) return;
    }
    End(agent, item);
}

// ---- Move in formation ----

void HumanAIContent_MoveInFormationSquadOrderInitCB(QTask* agent, HumanAIActionStackItem* item) {
    item->pfRun = HumanAIContent_MoveInFormationSquadOrderRunCB;
    // The first call will reset the gait from the leader anyway; walking is only the state until
    // then.
    HumanAI_MakeAIWalk(agent);
}

void HumanAIContent_MoveInFormationSquadOrderRunCB(QTask* agent, HumanAIActionStackItem* item) {
    FormationData* d = HumanAI_GetActionData<FormationData>(item);
    HumanAI* a = HumanAI_Get(agent);
    QTask* body = BodyOf(agent);
    QTask* leader = d && d->tShared.ptLeader ? QReference_GetQTask(d->tShared.ptLeader) : nullptr;
    QTask* leaderBody = IsDerived(leader, HumanAI_GetQTaskType()) ? BodyOf(leader) : nullptr;
    // A gone, non-AI or dead leader, a missing body or a missing graph ends the formation move.
    if (!d || !body || !leaderBody || Human_IsDead(leaderBody) || !a->ptGraph) return End(agent, item);
    const HumanAI* l = HumanAI_Get(leader);
    Real32x3 offset;
    // The offset is in the leader's frame, so the formation slot turns with the leader.
    Real32x9_MulReal32x3(&offset, Human_GetOrientation(leaderBody), &d->tShared.vOffset);
    const Real64x3& lat = *Human_GetPos(leaderBody);
    const Real64x3 point{lat.x + offset.x, lat.y + offset.y, lat.z + offset.z};
    // A node is picked on the first call and again once the countdown runs out: set to 30 and
    // decremented each call, it triggers a repick every 31 calls.
    if (d->nCountdown < 1) {
        GraphNodeData* start = l->nCurrentNode >= 0 ? Graph_GetNode(&a->ptGraph->tGraph, l->nCurrentNode) : nullptr;
        // The search starts from the leader's current node and is limited to 20 steps; a leader
        // with no current node or no node found ends the action.
        GraphNodeData* found =
            start ? AIGraph_GetClosestNodeFromStartingNode(a->ptGraph, start, &point, kFormationSteps) : nullptr;
        if (!found) return End(agent, item);
        d->tShared.nFormationNode = found->nID;
        d->nCountdown = kFormationRepick;
    } else {
        --d->nCountdown;
    }
    const int32_t node = d->tShared.nFormationNode;
    // A slot node that equals the leader's current or destination node is not walked to; the agent
    // stops where it is by making its current node its destination.
    if (node == l->nCurrentNode || node == l->nDestinationNode) {
        a->nDestinationNode = a->nCurrentNode;
        return End(agent, item);
    }
    // The gait follows a soldier leader's walk mode; any other leader makes the agent run.
    if (IsDerived(leaderBody, HumanSoldier_GetQTaskType()) && HumanSoldier_GetWalkMode(leaderBody))
        HumanAI_MakeAIWalk(agent);
    else
        HumanAI_MakeAIRun(agent);
    Real64x3 destination{};
    // An unknown node leaves the destination at the origin, and the distance check below measures
    // to that.
    if (const GraphNodeData* n = Graph_GetNode(&a->ptGraph->tGraph, node)) Graph_GetNodePos(&destination, n);
    if (Distance(*Human_GetPos(body), destination) > kFormationHurry) {
        HumanAnim_ScaleAnimationTimeStep(body, kFormationHurryScale);
        if (IsDerived(body, HumanSoldier_GetQTaskType())) HumanSoldier_SetMovementSpeedScale(body, kFormationHurryScale);
    }
    // Arrival at the node ends the action.
    if (HumanAI_AttackMoveCharacterToNode(agent, node)) return End(agent, item);
    // When the route search reports no route, the agent faces its target instead.
    if (a->tSearch.nFlags & ASTAR_FLAG_NO_ROUTE) HumanAI_FaceTarget(agent);
    RunSubStep(agent, item);
}

void HumanAIContent_MoveInFormationSquadOrderDeleteCB(QTask*, HumanAIActionStackItem* item) {
    FormationData* d = HumanAI_GetActionData<FormationData>(item);
    if (!d || !d->tShared.ptLeader) return;
    // This releases the reference taken when the order was received; clearing it keeps a second
    // delete from releasing it twice.
    QTask_DeleteQTaskRef(d->tShared.ptLeader);
    d->tShared.ptLeader = nullptr;
}

// ---- Inquire ----

void HumanAIContent_InquireSquadOrderInitCB(QTask* agent, HumanAIActionStackItem* item) {
    item->pfRun = HumanAIContent_InquireSquadOrderRunCB;
    InquireData* d = HumanAI_GetActionData<InquireData>(item);
    if (!d) return;
    HumanAI* a = HumanAI_Get(agent);
    GraphNodeData* node = nullptr;
    // The node is the graph node nearest the inquiry position, or -1 when there is no graph or no
    // node is found.
    d->nNode = a->ptGraph && AIGraph_GetClosestNode(&node, a->ptGraph, &d->vPosition, 1) && node ? node->nID : -1;
}

void HumanAIContent_InquireSquadOrderRunCB(QTask* agent, HumanAIActionStackItem* item) {
    InquireData* d = HumanAI_GetActionData<InquireData>(item);
    QTask* body = BodyOf(agent);
    if (!d || !body) return End(agent, item);
    // With a node and more than 5 m to go, the agent runs toward the node; otherwise it stands and
    // turns toward the position at 5 degrees a tick.
    if (d->nNode >= 0 && Distance(*Human_GetPos(body), d->vPosition) > kInquireReach) {
        HumanAI_MakeAIRun(agent);
        HumanAI_AttackMoveCharacterToNode(agent, d->nNode);
        return;
    }
    // This run callback never ends the action itself once the data and body are there.
    HumanAI_FacePositionSelectSpeed(agent, &d->vPosition, kInquireTurn, 1);
}

// ---- Take cover ----

void HumanAIContent_TakeCoverInitCB(QTask* agent, HumanAIActionStackItem* item) {
    item->pfRun = HumanAIContent_TakeCoverRunCB;
    TakeCoverData* d = HumanAI_GetActionData<TakeCoverData>(item);
    HumanAI* a = HumanAI_Get(agent);
    QTask* body = BodyOf(agent);
    if (!d || !body) return;
    // With no cover chosen, the run callback only stops moving and turns toward the position.
    d->ptItem = nullptr;
    if (!a->ptGraph) return;
    const Real64x3& at = *Human_GetPos(body);
    // A zero position in the order means the threat is measured from the agent's own position.
    const Real64x3 from = IsZero(d->vPosition) ? at : d->vPosition;
    // The threat point is the start point moved by the order's direction vector.
    const Real64x3 threat{from.x + d->vDirection.x, from.y + d->vDirection.y, from.z + d->vDirection.z};
    double best = 0.0;
    Real64x3 bestAt{};
    for (Node* n = List_First(&a->ptGraph->tCoverList); n; n = Node_Next(n)) {
        // Each entry of the cover list is read as a cover item.
        auto* cover = reinterpret_cast<AIGraphCoverItem*>(n);
        const GraphNodeData* node = Graph_GetNode(&a->ptGraph->tGraph, cover->nNodeID);
        // Cover items that are locked, by this or any other agent, are skipped.
        if (!node || (cover->nFlags & AIGRAPH_COVER_LOCKED)) continue;
        Real64x3 nodeAt;
        Graph_GetNodePos(&nodeAt, node);
        const double distance = Distance(nodeAt, at);
        // Only covers within 10 m are considered; after the first fit, a cover must be strictly
        // nearer than the best so far to replace it.
        if (distance > kCoverReach || (d->ptItem && distance >= best)) continue;
        if (!AIGraph_CoverNodeProvidesCoverFromPosition(a->ptGraph, cover, &threat)) continue;
        d->ptItem = cover;
        best = distance;
        bestAt = nodeAt;
    }
    if (!d->ptItem) return;
    // The sector is the cover direction facing the threat; the run and high-cover checks index the
    // direction masks with it.
    d->nSector = AIGraph_GetCoverSectorFromPosition(a->ptGraph, &bestAt, &threat);
    // The lock keeps other agents from choosing this cover; the delete callback does not release
    // it.
    AIGraph_LockCoverNode(d->ptItem);
}

void HumanAIContent_TakeCoverRunCB(QTask* agent, HumanAIActionStackItem* item) {
    TakeCoverData* d = HumanAI_GetActionData<TakeCoverData>(item);
    if (!d) return End(agent, item);
    const HumanAI* a = HumanAI_Get(agent);
    if (!d->ptItem || !a->ptGraph) {
        HumanAI_ClearMovementQueue(agent);
        HumanAI_FacePositionSelectSpeed(agent, &d->vPosition, kCoverTurn, 1);
        return;
    }
    HumanAI_MakeAIRun(agent);
    // The agent runs to the cover node; only after arriving does it stop, turn toward the position
    // and settle.
    if (!HumanAI_AttackMoveCharacterToNode(agent, d->ptItem->nNodeID)) return;
    HumanAI_ClearMovementQueue(agent);
    if (!HumanAI_FacePositionSelectSpeed(agent, &d->vPosition, kCoverTurn, 1)) return;
    // Cover whose mask for the threat sector lacks the 1.2 m bit is low, so the agent crouches
    // behind it.
    if (!(d->ptItem->anDirectionMasks[d->nSector] & kCoverMaskHigh))
        HumanAIContent_SetChannel(agent, kRequestCrouch, 1.0f);
}

int32_t HumanAI_IsTakingHighCover(QTask* agent) {
    HumanAIActionStackItem* top = agent ? HumanAI_GetTopActionStackItem(agent) : nullptr;
    // Only a take-cover item on top of the stack counts, identified by its init callback.
    if (!top || top->pfInit != HumanAIContent_TakeCoverInitCB) return 0;
    const TakeCoverData* d = HumanAI_GetActionData<TakeCoverData>(top);
    // An item without a chosen cover or with a sector outside the direction table reads as no high
    // cover.
    if (!d || !d->ptItem || d->nSector < 0 || d->nSector >= AIGRAPH_COVER_DIRECTIONS) return 0;
    return d->ptItem->anDirectionMasks[d->nSector] & kCoverMaskHigh ? 1 : 0;
}

// The cover stays locked after the action.
void HumanAIContent_TakeCoverDeleteCB(QTask*, HumanAIActionStackItem*) {}

// ---- Script actions ----

namespace {


Real64x3 EventPosition() {
    const HumanAIEvent* event = HumanAI_GetEvent();
    // Without a current event the look point is the origin.
    return event ? event->vPosition : Real64x3{};
}

}  // namespace

ScriptValue AIAction_LookAtEvent(ScriptContext, ScriptArgs* args) {
    // Script actions work on the agent whose script is running now; without one, or with the wrong
    // argument count, they return 1 and add nothing.
    QTask* agent = HumanAI_ptCurrentHumanAI;
    if (Script_GetNumArguments(args) != 2 || !agent) return ScriptValue_Int(1);
    const double lookTime = Script_EvalArgFloat(args, 0);
    const int32_t flags = Script_EvalArgInt(args, 1);
    HumanAIActionContext* data = HumanAI_CreateActionContext(agent);
    // A failed context leaves the data null, so no action is added, but the call still returns 2.
    if (LookAtEventData* d = ClearedData<LookAtEventData>(data)) {
        d->vPosition = EventPosition();
        d->fLookTime = lookTime;
        HumanAI_AddActionToLocalList(HumanAIContent_LookAtEventInitCB, data, flags);
    }
    return ScriptValue_Int(2);
}

ScriptValue AIAction_LookInApproximateEventDirection(ScriptContext, ScriptArgs* args) {
    QTask* agent = HumanAI_ptCurrentHumanAI;
    if (Script_GetNumArguments(args) != 3 || !agent) return ScriptValue_Int(1);
    // The time argument in seconds is scaled by 30: 2.5 seconds gives 75 ticks.
    const int32_t ticks = int32_t(Script_EvalArgFloat(args, 0) * 30.0);
    const int32_t sectors = Script_EvalArgInt(args, 1);
    const int32_t flags = Script_EvalArgInt(args, 2);
    HumanAIActionContext* data = HumanAI_CreateActionContext(agent);
    if (ApproxData* d = ClearedData<ApproxData>(data)) {
        d->vPosition = EventPosition();
        d->nRemaining = d->nInitial = ticks;
        // Fewer than one sector is raised to one, so the init callback's division is never by
        // zero.
        d->nSectors = sectors > 0 ? sectors : 1;
        HumanAI_AddActionToLocalList(HumanAIContent_LookInApproxDirectionInitCB, data, flags);
    }
    return ScriptValue_Int(3);
}

ScriptValue AIAction_LookAround(ScriptContext, ScriptArgs* args) {
    QTask* agent = HumanAI_ptCurrentHumanAI;
    if (Script_GetNumArguments(args) != 2 || !agent) return ScriptValue_Int(1);
    Script_EvalArgInt(args, 0);  // the pattern: every look-around sweeps alike
    const int32_t flags = Script_EvalArgInt(args, 1);
    HumanAIActionContext* data = HumanAI_CreateActionContext(agent);
    // The block stays all zero; the init fills in the angles, pause and side, and leaves crouching
    // off.
    if (ClearedData<LookAroundData>(data)) HumanAI_AddActionToLocalList(HumanAIContent_LookAroundInitCB, data, flags);
    return ScriptValue_Int(1);
}

ScriptValue AIAction_LookAtNode(ScriptContext, ScriptArgs* args) {
    QTask* agent = HumanAI_ptCurrentHumanAI;
    if (Script_GetNumArguments(args) != 2 || !agent) return ScriptValue_Int(1);
    const int32_t id = Script_EvalArgInt(args, 0);
    const int32_t flags = Script_EvalArgInt(args, 1);
    AIGraph* graph = HumanAI_Get(agent)->ptGraph;
    // An unknown node id, or an agent without a graph, adds no action.
    const GraphNodeData* node = graph ? Graph_GetNode(&graph->tGraph, id) : nullptr;
    if (!node) return ScriptValue_Int(1);
    HumanAIActionContext* data = HumanAI_CreateActionContext(agent);
    if (LookAtPositionData* d = ClearedData<LookAtPositionData>(data)) {
        // The node's position becomes the look point, and the item is pushed with the script's
        // flags.
        Graph_GetNodePos(&d->vPosition, node);
        HumanAI_AddActionToLocalList(HumanAIContent_LookAtPositionInitCB, data, flags);
    }
    return ScriptValue_Int(1);
}

