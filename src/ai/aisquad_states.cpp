// The squad's states: what a squad does over time, its formations and the
// bounding advance towards a target.
#include <bit>
#include <cmath>
#include <cstring>

#include "ai/aigraph.h"
#include "ai/aisquad.h"
#include "ai/aisquad_internal.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "foundation/qreference.h"
#include "foundation/random.h"
#include "level/configprofile.h"
#include "humans/human.h"
#include "level/gamestate.h"
#include "weapons/weapon.h"
#include "world/qobj.h"

// ---- State data fields ----

namespace {

// True only when the whole span from offset to offset + size lies inside the state data block.
// Negative offsets and spans that run past AISQUAD_STATE_DATA_SIZE both fail.
bool InBlock(int32_t offset, int32_t size) { return offset >= 0 && offset + size <= AISQUAD_STATE_DATA_SIZE; }

// Reads size bytes as a little-endian number, with byte offset + 0 as the lowest. For example,
// bytes 0x01, 0x02 with size 2 give 0x0201. A null item or an out-of-block span reads as 0.
uint64_t GetBytes(const AISquadActionStackItem* item, int32_t offset, int32_t size) {
    if (!item || !InBlock(offset, size)) return 0;
    uint64_t value = 0;
    for (int32_t i = 0; i < size; ++i) value |= uint64_t(item->abData[offset + i]) << (8 * i);
    return value;
}
// Mirror of GetBytes: writes the low size bytes of value, least significant first. A null item or
// an out-of-block span leaves the block untouched.
void PutBytes(AISquadActionStackItem* item, int32_t offset, int32_t size, uint64_t value) {
    if (!item || !InBlock(offset, size)) return;
    for (int32_t i = 0; i < size; ++i) item->abData[offset + i] = uint8_t(value >> (8 * i));
}

}  // namespace

// The four bytes are cut to 32 bits first and only then made signed. A stored -1 (bytes FF FF FF
// FF) therefore reads back as -1 and not as 4294967295.
int32_t AISquadData_GetInt32(const AISquadActionStackItem* item, int32_t offset) {
    return int32_t(uint32_t(GetBytes(item, offset, 4)));
}
void AISquadData_SetInt32(AISquadActionStackItem* item, int32_t offset, int32_t value) {
    PutBytes(item, offset, 4, uint32_t(value));
}
// bit_cast reuses the stored bit pattern exactly, so a float written by AISquadData_SetReal32
// reads back unchanged, including NaN and negative zero.
float AISquadData_GetReal32(const AISquadActionStackItem* item, int32_t offset) {
    return std::bit_cast<float>(uint32_t(GetBytes(item, offset, 4)));
}
void AISquadData_SetReal32(AISquadActionStackItem* item, int32_t offset, float value) {
    PutBytes(item, offset, 4, std::bit_cast<uint32_t>(value));
}
// Same scheme as the 32-bit accessors, but over eight bytes, so a Real64 field needs offset + 8
// inside the block.
double AISquadData_GetReal64(const AISquadActionStackItem* item, int32_t offset) {
    return std::bit_cast<double>(GetBytes(item, offset, 8));
}
void AISquadData_SetReal64(AISquadActionStackItem* item, int32_t offset, double value) {
    PutBytes(item, offset, 8, std::bit_cast<uint64_t>(value));
}
// Three floats at 4-byte strides, so a Real32x3 field takes 12 bytes: x at offset, y at offset +
// 4, z at offset + 8.
Real32x3 AISquadData_GetReal32x3(const AISquadActionStackItem* item, int32_t offset) {
    return Real32x3{AISquadData_GetReal32(item, offset), AISquadData_GetReal32(item, offset + 4),
                    AISquadData_GetReal32(item, offset + 8)};
}
// Writes each component on its own. If only part of the 12 bytes fits in the block, the components
// that fit are still written.
void AISquadData_SetReal32x3(AISquadActionStackItem* item, int32_t offset, const Real32x3& value) {
    AISquadData_SetReal32(item, offset, value.x);
    AISquadData_SetReal32(item, offset + 4, value.y);
    AISquadData_SetReal32(item, offset + 8, value.z);
}
// Three doubles at 8-byte strides, so a Real64x3 field takes 24 bytes. The 24-byte stride of the
// leapfrog side points follows from this.
Real64x3 AISquadData_GetReal64x3(const AISquadActionStackItem* item, int32_t offset) {
    return Real64x3{AISquadData_GetReal64(item, offset), AISquadData_GetReal64(item, offset + 8),
                    AISquadData_GetReal64(item, offset + 16)};
}
void AISquadData_SetReal64x3(AISquadActionStackItem* item, int32_t offset, const Real64x3& value) {
    AISquadData_SetReal64(item, offset, value.x);
    AISquadData_SetReal64(item, offset + 8, value.y);
    AISquadData_SetReal64(item, offset + 16, value.z);
}

namespace {

// ---- Layouts of the state data ----

namespace HoldArea {
// Each namespace gives byte offsets into one state's abData block. A state reads and writes only
// through its own layout on its own action item, so layouts of different states may reuse the same
// offsets.
constexpr int32_t kTicks = 0;
}
namespace Inquire {
constexpr int32_t kTicks = 0;
constexpr int32_t kPosition = 4;
}  // namespace Inquire
namespace Search {
// Team 0's node is at offset 0 and team 1's at offset 4. The code reaches them as kTargetNode + 4
// * team.
constexpr int32_t kTargetNode = 0;  // two words, one per team
// Index into kSearchPattern for team 0 at offset 8 and for team 1 at offset 12, reached as
// kPattern + 4 * team.
constexpr int32_t kPattern = 8;  // two words, one per team
constexpr int32_t kStep = 16;
constexpr int32_t kRoundsLeft = 20;
constexpr int32_t kRound = 24;
constexpr int32_t kCentreNode = 28;
// A Real64x3 taking bytes 32 to 55: the unsnapped search centre, which each step offsets by the
// scaled pattern.
constexpr int32_t kCentre = 32;
}  // namespace Search
namespace Move {
constexpr int32_t kTargetNode = 0;
}
namespace Leapfrog {
constexpr int32_t kTargetNode = 0;
constexpr int32_t kMovingTeam = 4;
constexpr int32_t kMemberCount = 8;
constexpr int32_t kAdvanceCountdown = 12;
// A Real32 that LeapfrogInit sets to 20480, which is 5 m by kMetre.
constexpr int32_t kRange = 20;
constexpr int32_t kSideStepCountdown = 28;
// Real64x3 over bytes 32 to 55. The side points start right after it.
constexpr int32_t kCentre = 32;
// kSidePointCount Real64x3 points at a 24-byte stride, so point i starts at 56 + 24 * i.
constexpr int32_t kSidePoints = 56;
constexpr int32_t kSidePointCount = 8;
}  // namespace Leapfrog
namespace Patrol {
constexpr int32_t kPathID = 0;
}
namespace MoveSearch {
constexpr int32_t kDirection = 0;
// The direction takes the 12 bytes before this, and the Real64x3 node position runs from here to
// byte 35. The phase follows at 36.
constexpr int32_t kNodePosition = 12;
constexpr int32_t kPhase = 36;
constexpr int32_t kTargetNode = 40;
}  // namespace MoveSearch
namespace LookSearch {
constexpr int32_t kDirection = 0;
constexpr int32_t kPhase = 12;
constexpr int32_t kTicks = 16;
constexpr int32_t kTargetNode = 20;
}  // namespace LookSearch
namespace Danger {
// Position over bytes 0 to 23, then the Real32x3 direction over bytes 24 to 35.
constexpr int32_t kPosition = 0;
constexpr int32_t kDirection = 24;
constexpr int32_t kPhase = 36;
constexpr int32_t kTicks = 40;
}  // namespace Danger

// World units per metre. kNear is 30 * 4096 and kArrived is 2 * 4096.
constexpr double kMetre = 4096.0;
constexpr double kNear = 122880.0;  // 30 m
constexpr double kArrived = 8192.0;  // 2 m
// Turns second-based squad settings into tick counts. For example, an fInquireTime of 2.5 gives 75
// ticks.
constexpr int32_t kTicksPerSecond = 30;
// At 30 ticks per second, the 150-tick constants here are 5 seconds and kLookSearchWait is 3
// seconds.
constexpr int32_t kHoldAreaTicks = 150;
constexpr int32_t kSearchSteps = 5;
constexpr int32_t kLeapfrogCountdown = 30;
constexpr int32_t kSideStepCountdown = 150;
constexpr int32_t kSideStepSearch = 50;
constexpr int32_t kSettledTicks = 150;
constexpr int32_t kLookSearchWait = 90;
constexpr int32_t kDangerCoverDelay = 15;
constexpr int32_t kDangerSettle = 30;
constexpr int32_t kLowAmmoPercent = 30;

// Step 0 is the search centre. Steps 1 to 4 are the corners of a square 15 m (61440) out on x and
// y. SearchAreaRun multiplies these by round + 1, so the second round reaches 30 m.
const Real32x3 kSearchPattern[kSearchSteps] = {
    {0, 0, 0}, {-61440, -61440, 0}, {61440, -61440, 0}, {61440, 61440, 0}, {-61440, 61440, 0}};

// ---- Small helpers ----

AISquadActionStackItem* Top(QTask* squad) {
    // The last stack entry is the active state. It is null on an empty stack, and every data
    // accessor tolerates that null.
    AISquad* s = AISquad_Get(squad);
    return s->nActions > 0 ? &s->atAction[s->nActions - 1] : nullptr;
}

QTask* Leader(QTask* squad, int32_t team = 0) { return AISquad_GetTeamLeader(squad, team); }

// Only teams 0 and 1 and slots below the team's current nMembers count. Anything else, or a
// reference that no longer resolves, gives null.
QTask* Member(QTask* squad, int32_t team, int32_t slot) {
    AISquad* s = AISquad_Get(squad);
    if (team < 0 || team > 1 || slot < 0 || slot >= s->atTeam[team].nMembers) return nullptr;
    return QReference_GetQTask(s->atTeam[team].aptMember[slot]);
}

// nMembers is read on every pass, and slots whose reference resolves to null are skipped, so fn
// only ever sees live agents.
template <typename Fn>
void ForTeam(QTask* squad, int32_t team, Fn fn) {
    AISquad* s = AISquad_Get(squad);
    for (int32_t i = 0; i < s->atTeam[team].nMembers; ++i)
        if (QTask* agent = Member(squad, team, i)) fn(agent);
}
template <typename Fn>
void ForAll(QTask* squad, Fn fn) {
    ForTeam(squad, 0, fn);
    ForTeam(squad, 1, fn);
}

// Returns the body only when its type derives from the Human task type. Human_* calls on the
// result therefore never see another kind of body.
QTask* BodyOf(QTask* agent) {
    QTask* body = agent ? HumanAI_GetBody(agent) : nullptr;
    return body && QTask_IsQTaskTypeDerived(body->nType, Human_GetQTaskType()) ? body : nullptr;
}


// Without a random state this returns 0.0. That makes the 'Random01() < 0.5' test in
// AISquad_SpreadTeamSideways always true, so no side step happens.
double Random01() {
    Random* random = GameState_GetRandomState();
    return random ? Random_GetRandomNumberReal64(random) : 0.0;
}

int32_t Difficulty() { return Config_GetActiveDifficultyLevel(); }
// Any difficulty above 0 makes search moves run. Level 0 and below walk.
int32_t RunFlag() { return Difficulty() > 0 ? 1 : 0; }

// -1 stands for no node for a null agent. Stored target nodes use the same value.
int32_t CurrentNode(QTask* agent) { return agent ? HumanAI_Get(agent)->nCurrentNode : -1; }
int32_t DestinationNode(QTask* agent) { return agent ? HumanAI_Get(agent)->nDestinationNode : -1; }

// The node of the agent's graph closest to the position; null without one.
GraphNodeData* ClosestNode(QTask* agent, const Real64x3& at) {
    AIGraph* graph = agent ? HumanAI_Get(agent)->ptGraph : nullptr;
    GraphNodeData* node = nullptr;
    // Without a graph the node stays null, so ClosestNode returns null rather than reading a
    // missing graph.
    if (graph) AIGraph_GetClosestNode(&node, graph, &at, 0);
    return node;
}
// That node's id, or the agent's current node without one.
int32_t ClosestNodeOrCurrent(QTask* agent, const Real64x3& at) {
    const GraphNodeData* node = ClosestNode(agent, at);
    return node ? node->nID : CurrentNode(agent);
}

Real64x3 Add(const Real64x3& a, const Real64x3& b) { return Real64x3{a.x + b.x, a.y + b.y, a.z + b.z}; }

// The direction scaled to 30 m; zero when it has no length.
Real64x3 Reach(const Real32x3& direction) {
    const double length = std::sqrt(double(direction.x) * direction.x + double(direction.y) * direction.y +
                                    double(direction.z) * direction.z);
    if (!(length > 0.0)) return Real64x3{};
    const double scale = kNear / length;
    return Real64x3{direction.x * scale, direction.y * scale, direction.z * scale};
}
// Compares exactly, so only a vector of true zeros counts. The search states end at once on such a
// direction.
bool IsZero(const Real32x3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

void SendMove(QTask* squad, QTask* agent, int32_t delay, int32_t node, int32_t isRun) {
    // Value-initialised so that every order field not set here reaches AISquad_SendOrder as zero.
    AISquadOrder order{};
    order.eKind = SQUADORDER_MOVETONODE;
    order.nDelay = delay;
    order.nNodeID = node;
    order.isRun = isRun;
    AISquad_SendOrder(squad, agent, &order);
}
void SendAt(QTask* squad, QTask* agent, int32_t kind, int32_t delay, const Real64x3& at) {
    AISquadOrder order{};
    order.eKind = kind;
    order.nDelay = delay;
    order.vPosition = at;
    AISquad_SendOrder(squad, agent, &order);
}

// Feeds an event back into the squad's own event intake, so a state can ask for a transition the
// same way outside events do.
void RaiseEvent(QTask* squad, int32_t kind, const Real64x3& at, const Real32x3& direction = Real32x3{}) {
    AISquadEvent e{};
    e.eKind = kind;
    e.vPosition = at;
    e.vDirection = direction;
    AISquad_ReceiveEvent(squad, &e);
}

// A state that is done pops itself.
int32_t EndState(QTask* squad) {
    AISquadTransition t{};
    // With isPopMembers set, the default exit handler also pops the members' top actions, unless
    // the state being left is Idle or Patrol.
    t.isPopMembers = 1;
    AISquad_PopActionStack(squad, &t);
    // Returns 0 so handlers can write 'return EndState(squad)'. Every other path in the run
    // handlers returns 1.
    return 0;
}

void ClearMemberPaths(QTask* squad) { ForAll(squad, [](QTask* a) { HumanAI_ClearMovementData(a); }); }
void PopMemberActions(QTask* squad) { ForAll(squad, [](QTask* a) { HumanAI_PopTopActionStackItems(a); }); }
void ClearMemberActions(QTask* squad) { ForAll(squad, [](QTask* a) { HumanAI_ClearActionStack(a); }); }

// Whether the agent's current action answers something it saw; an agent
// without an action or without that rank is not busy with one.
int32_t IsSeenSomethingAction(QTask* agent) {
    // A negative rank means the agent has no such priority. In that case, and when its stack is
    // empty, the result is 0.
    const int32_t rank = HumanAI_GetEventPriority(agent, AIEVENT_SEENSOMETHING);
    return rank >= 0 && HumanAI_GetTopActionStackItem(agent) && HumanAI_GetCurrentActionPriority(agent) == rank;
}

// ---- Formations ----

struct FormationSlot {
    // Offset from the leader in units of the formation distance. AISquad_SetFormation scales it by
    // fFormationDistance * kMetre.
    Real32x3 vOffset;
    Real32x3 vFacing;
};
struct FormationTable {
    // Row per formation, column per team slot. Slot 0 is never filled, so the leader's entry stays
    // all zero.
    FormationSlot at[AISQUAD_NUM_FORMATIONS][AISQUAD_TEAM_SIZE];
};

// Worked values: k = (q + 1) / 2 in integers, so q = 1, 2, 3, 4 gives k = 1, 1, 2, 2. s is -1 for
// odd q and +1 for even q. Wedge slots are thus (-1,-1), (1,-1), (-2,-2), (2,-2). Column slots
// alternate sides one step further back each time: (-1,-1), (1,-2). ForwardWedge puts slot 1 at
// (-1, 1), ahead of the leader.
FormationTable BuildFormations() {
    FormationTable t{};
    for (int32_t q = 1; q < AISQUAD_TEAM_SIZE; ++q) {
        const auto k = float((q + 1) / 2);
        const float s = q % 2 ? -1.0f : 1.0f;
        const auto fq = float(q);
        t.at[AISquadFormation_Wedge][q] = {{s * k, -k, 0}, {0, 1, 0}};
        const float a = fq * REAL32_PI_QUARTER;
        // The angle is q * 45 degrees. Subtracting 1 from the cosine places the circle's rim, not
        // its centre, at the leader. For example, q = 2 gives offset (-1, -1) with facing (-1, 0),
        // pointing away from the ring's centre.
        t.at[AISquadFormation_Ring][q] = {{-std::sin(a), std::cos(a) - 1.0f, 0}, {-std::sin(a), std::cos(a), 0}};
        t.at[AISquadFormation_Column][q] = {{s, -fq, 0}, {s, 1, 0}};
        t.at[AISquadFormation_ForwardWedge][q] = {{s * k, (fq + 1.0f) / 2.0f, 0}, {0, 1, 0}};
    }
    return t;
}
// Built once at static initialisation. Every lookup then just reads this table.
const FormationTable kFormations = BuildFormations();

}  // namespace

// An unknown formation or slot yields zero offset and facing. Null output pointers are skipped.
void AISquad_GetFormationSlot(int32_t formation, int32_t slot, Real32x3* offset, Real32x3* facing) {
    const bool isKnown = formation >= 0 && formation < AISQUAD_NUM_FORMATIONS && slot >= 0 && slot < AISQUAD_TEAM_SIZE;
    const FormationSlot f = isKnown ? kFormations.at[formation][slot] : FormationSlot{};
    if (offset) *offset = f.vOffset;
    if (facing) *facing = f.vFacing;
}

void AISquad_SetFormation(QTask* squad, int32_t team, int32_t formation) {
    if (!squad || team < 0 || team > 1 || formation < 0 || formation >= AISQUAD_NUM_FORMATIONS) return;
    AISquad* s = AISquad_Get(squad);
    QTask* leader = Leader(squad, team);
    // Worked example: an fFormationDistance of 2.0 gives scale 8192, so wedge slot 1 gets offset
    // (-8192, -8192, 0).
    const auto scale = float(double(s->fFormationDistance) * kMetre);
    // Starts at slot 1 because slot 0 has no formation entry of its own.
    for (int32_t q = 1; q < s->atTeam[team].nMembers && q < AISQUAD_TEAM_SIZE; ++q) {
        QTask* agent = Member(squad, team, q);
        // Agents already moving in formation are skipped. This lets the run handlers call this
        // every formation cycle without re-issuing orders that are already being followed.
        if (!agent || HumanAI_IsMovingInFormation(agent)) continue;
        const FormationSlot& f = kFormations.at[formation][q];
        AISquadOrder order{};
        order.eKind = SQUADORDER_MOVEINFORMATION;
        order.nDelay = AISquad_GetOrderDelay(squad);
        order.ptLeader = leader;
        order.vOffset = Real32x3{f.vOffset.x * scale, f.vOffset.y * scale, f.vOffset.z * scale};
        order.vFacing = f.vFacing;
        AISquad_SendOrder(squad, agent, &order);
    }
}

// ---- The common exit handler ----

namespace {

// Fills the transition's data for the next state from the current event.
void FillFromEvent(QTask* squad, AISquadTransition* t) {
    const AISquadEvent* e = AISquad_GetCurrentEvent(squad);
    if (!e) return;
    // The state being entered decides which event fields it needs. Inquire also takes the event's
    // first receiver, and Leapfrog takes the event's object as its target.
    switch (t->eNext) {
        case AISquadState_Inquire:
            t->vPosition = e->vPosition;
            t->ptReceiver = e->nReceivers > 0 ? QReference_GetQTask(e->aptReceiver[0]) : nullptr;
            break;
        case AISquadState_SearchArea:
        case AISquadState_Move:
            t->vPosition = e->vPosition;
            break;
        case AISquadState_Leapfrog:
            t->vPosition = e->vPosition;
            t->ptTarget = QReference_GetQTask(e->ptObject);
            break;
        case AISquadState_MoveSearchInDirection:
        case AISquadState_LookSearchInDirection:
        case AISquadState_Danger:
            t->vPosition = e->vPosition;
            t->vDirection = e->vDirection;
            break;
        default:
            break;
    }
}

}  // namespace

// Exit handler installed for every state. It records the state being left and plays the
// lost-target voice when leaving a searching state unless isSilent is set. Leaving Leapfrog drops
// its target reference. It then copies the current event into the transition. When going to Idle,
// it also clears member stacks and removes their combat-idle events.
int32_t AISquad_SquadActionDefaultDeInitHandler(QTask* squad, AISquadTransition* t) {
    AISquadActionStackItem* top = Top(squad);
    // With no transition or an empty stack there is nothing to record, and the handler returns 0
    // at once.
    if (!t || !top) return 0;
    const int32_t left = top->eState;
    t->eLeft = left;
    const bool isSearching = left == AISquadState_HoldArea || left == AISquadState_SearchArea ||
                             left == AISquadState_MoveSearchInDirection ||
                             left == AISquadState_LookSearchInDirection;
    if (isSearching && !t->isSilent) AISquad_SelectAndPlaySoundAtMembersPos(squad, AIVOICE_LOSTTARGET, Leader(squad));
    if (left == AISquadState_Leapfrog) AISquad_ReleaseRef(&top->ptDataRef);
    FillFromEvent(squad, t);
    // Idle and Patrol leave the members' actions in place, so Patrol's leader keeps its patrol
    // order when another state is pushed on top.
    if (left != AISquadState_Idle && left != AISquadState_Patrol && t->isPopMembers) PopMemberActions(squad);
    if (t->eNext == AISquadState_Idle) {
        if (t->isPopMembers) ClearMemberActions(squad);
        ForAll(squad, [](QTask* a) { HumanAI_RemoveEventsOfType(a, AIEVENT_SQUADCOMBATIDLE); });
    }
    return 0;
}

// ---- Idle ----

namespace {

int32_t IdleInit(QTask* squad, AISquadTransition*) {
    AISquad* s = AISquad_Get(squad);
    // Idle resets the squad fully: one team, no targets at squad or member level, firing allowed,
    // and the danger and player-spotted flags cleared.
    AISquad_MakeOneTeam(squad);
    AISquad_ClearTargetList(squad);
    ForAll(squad, [](QTask* a) { HumanAI_ClearTargetList(a); });
    s->atTeam[0].isFirePermitted = 1;
    // Clearing AISQUAD_FLAG_DANGER here is what lets a later Danger state start again from its
    // first phase rather than its timeout.
    s->nFlags &= ~(AISQUAD_FLAG_DANGER | AISQUAD_FLAG_PLAYER_SPOTTED);
    ClearMemberActions(squad);
    return 1;
}
int32_t IdleRun(QTask*) { return 1; }

// ---- HoldArea ----

int32_t HoldAreaInit(QTask* squad, AISquadTransition*) {
    AISquad* s = AISquad_Get(squad);
    s->atTeam[0].isFirePermitted = 1;
    AISquad_MakeOneTeam(squad);
    AISquadData_SetInt32(Top(squad), HoldArea::kTicks, 0);
    return 1;
}

// With no targets, it counts runs and ends on the run where the count passes 150, the 151st, about
// 5 seconds. The count is not reset while targets exist, so target-free spells add up.
int32_t HoldAreaRun(QTask* squad) {
    AISquad* s = AISquad_Get(squad);
    AISquadActionStackItem* item = Top(squad);
    if (s->nTargets == 0) {
        const int32_t ticks = AISquadData_GetInt32(item, HoldArea::kTicks) + 1;
        AISquadData_SetInt32(item, HoldArea::kTicks, ticks);
        return ticks > kHoldAreaTicks ? EndState(squad) : 1;
    }
    // Each combat-idle team-0 member without a target is turned to look at the nearest last-known
    // target position.
    ForTeam(squad, 0, [squad, s](QTask* agent) {
        QTask* body = BodyOf(agent);
        if (!body || !HumanAI_IsCombatIdle(agent) || HumanAI_HasTargetQTask(agent, 0)) return;
        int32_t best = 0;
        double bestDistance = 0.0;
        for (int32_t i = 0; i < s->nTargets; ++i) {
            const double d = Real64x3_Distance(Human_GetPos(body), &s->atTarget[i].vLastPosition);
            // 'i == 0' seeds the search with the first target, so bestDistance needs no sentinel
            // value.
            if (i == 0 || d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        SendAt(squad, agent, SQUADORDER_LOOKATPOSITION, 0, s->atTarget[best].vLastPosition);
    });
    return 1;
}

// ---- Inquire ----

int32_t InquireInit(QTask* squad, AISquadTransition* t) {
    // Inquire makes one team with firing off and puts the event's receiver at its head.
    AISquad* s = AISquad_Get(squad);
    AISquadActionStackItem* item = Top(squad);
    AISquadData_SetInt32(item, Inquire::kTicks, 0);
    AISquadData_SetReal64x3(item, Inquire::kPosition, t->vPosition);
    AISquad_MakeOneTeam(squad);
    s->atTeam[0].isFirePermitted = 0;
    QTask* receiver = t->ptReceiver;
    // Cleared so the receiver pointer is not reused once this init has taken it.
    t->ptReceiver = nullptr;
    const int32_t slot = receiver ? AISquad_GetMemberIndex(squad, 0, receiver) : -1;
    // A missing receiver, or one not found in team 0, ends the state before any order is sent.
    if (slot < 0) return EndState(squad);
    AISquad_MakeTeamLeader(squad, 0, slot);
    const int32_t delay = AISquad_GetOrderDelay(squad);
    const Real64x3 at = t->vPosition;
    // All of team 0 turn to the position first. The leader's inquire order is sent after its look
    // order.
    ForTeam(squad, 0, [&](QTask* agent) { SendAt(squad, agent, SQUADORDER_LOOKATPOSITION, delay, at); });
    SendAt(squad, Leader(squad), SQUADORDER_INQUIRE, AISquad_GetOrderDelay(squad), at);
    return 1;
}

int32_t InquireRun(QTask* squad) {
    AISquad* s = AISquad_Get(squad);
    AISquadActionStackItem* item = Top(squad);
    const int32_t ticks = AISquadData_GetInt32(item, Inquire::kTicks);
    // Counts up to fInquireTime seconds in ticks. Once that is reached, the tick count stops
    // rising.
    if (ticks < int32_t(s->fInquireTime * float(kTicksPerSecond))) {
        AISquadData_SetInt32(item, Inquire::kTicks, ticks + 1);
        return 1;
    }
    // Falls back to the leader's body position when the squad has no last target position. It
    // stays at the origin when the leader has no body either.
    Real64x3 at{};
    if (!AISquad_GetLastTargetPosition(squad, 0, &at)) {
        QTask* body = BodyOf(Leader(squad));
        if (body) at = *Human_GetPos(body);
    }
    // The state is not ended here. While it stays on top, each later run raises the timeout event
    // again.
    RaiseEvent(squad, AIEVENT_INQUIRETIMEOUT, at);
    return 1;
}

// ---- SearchArea ----

int32_t RoundsForDifficulty() {
    // Difficulty 1 searches two rounds and difficulty 2 three rounds. Every other level searches
    // one.
    switch (Difficulty()) {
        case 1:
            return 2;
        case 2:
            return 3;
        default:
            return 1;
    }
}

// Team 0 starts at pattern 0 (the centre) and team 1 at pattern 4 (the last corner). The two teams
// then walk the pattern in opposite directions.
void StartRound(AISquadActionStackItem* item) {
    AISquadData_SetInt32(item, Search::kStep, 0);
    AISquadData_SetInt32(item, Search::kPattern, 0);
    AISquadData_SetInt32(item, Search::kPattern + 4, kSearchSteps - 1);
}

// Splits the squad in two and wipes all targets, paths and member actions. It records the search
// centre and the node nearest it.
int32_t SearchAreaInit(QTask* squad, AISquadTransition* t) {
    AISquad* s = AISquad_Get(squad);
    AISquadActionStackItem* item = Top(squad);
    AISquad_MakeTwoTeams(squad);
    AISquad_ClearTargetList(squad);
    ForAll(squad, [](QTask* a) {
        HumanAI_ClearTargetList(a);
        HumanAI_ClearMovementData(a);
        HumanAI_ClearActionStack(a);
    });
    QTask* leader = Leader(squad, 0);
    QTask* other = Leader(squad, 1);
    AISquadData_SetInt32(item, Search::kCentreNode, ClosestNodeOrCurrent(leader, t->vPosition));
    AISquadData_SetReal64x3(item, Search::kCentre, t->vPosition);
    // The starting target nodes are the leaders' current nodes. The first run therefore finds both
    // already arrived and issues step 0 at once.
    AISquadData_SetInt32(item, Search::kTargetNode, CurrentNode(leader));
    // Without a team-1 leader the target is -1. The run handler only checks team 1 when its leader
    // exists.
    AISquadData_SetInt32(item, Search::kTargetNode + 4, other ? CurrentNode(other) : -1);
    AISquadData_SetInt32(item, Search::kRoundsLeft, RoundsForDifficulty());
    AISquadData_SetInt32(item, Search::kRound, 0);
    StartRound(item);
    s->atTeam[0].isFirePermitted = s->atTeam[1].isFirePermitted = 0;
    AISquad_SetFormation(squad, 0, AISquadFormation_Column);
    AISquad_SetFormation(squad, 1, AISquadFormation_Column);
    return 1;
}

// Each run either re-sends lost moves, waits for both leaders to reach their nodes, or issues the
// next pattern step. After kSearchSteps steps it starts another wider round or ends.
int32_t SearchAreaRun(QTask* squad) {
    AISquad* s = AISquad_Get(squad);
    AISquadActionStackItem* item = Top(squad);
    if (s->nFormationCycle == 0) {
        AISquad_SetFormation(squad, 0, AISquadFormation_Column);
        AISquad_SetFormation(squad, 1, AISquadFormation_Column);
    }
    QTask* leaders[2] = {Leader(squad, 0), Leader(squad, 1)};
    int32_t targets[2] = {AISquadData_GetInt32(item, Search::kTargetNode),
                          AISquadData_GetInt32(item, Search::kTargetNode + 4)};
    bool isOff = false;
    for (int32_t team = 0; team < 2; ++team)
        if (leaders[team] && DestinationNode(leaders[team]) != targets[team]) isOff = true;
    // A leader whose destination no longer matches its stored node is sent there again. Nothing
    // else happens on that run.
    if (isOff) {
        for (int32_t team = 0; team < 2; ++team)
            if (leaders[team]) SendMove(squad, leaders[team], 0, targets[team], RunFlag());
        return 1;
    }
    if (!leaders[0] || CurrentNode(leaders[0]) != targets[0]) return 1;
    if (leaders[1] && CurrentNode(leaders[1]) != targets[1]) return 1;
    const int32_t step = AISquadData_GetInt32(item, Search::kStep);
    // Each step waits for both leaders to arrive, the last one too.
    if (step < kSearchSteps) {
        // Round 0 scales the pattern by 1 and round 1 by 2. For example, corner (-61440, -61440)
        // becomes (-122880, -122880) around the centre in round 1.
        const auto scale = double(AISquadData_GetInt32(item, Search::kRound) + 1);
        const Real64x3 centre = AISquadData_GetReal64x3(item, Search::kCentre);
        for (int32_t team = 0; team < 2; ++team) {
            int32_t pattern = AISquadData_GetInt32(item, Search::kPattern + 4 * team);
            // After a round team 0's index reaches 5. This guard maps it back to 0, although
            // StartRound also resets it before it is used again.
            if (pattern < 0 || pattern >= kSearchSteps) pattern = 0;
            if (leaders[team]) {
                const Real32x3& p = kSearchPattern[pattern];
                const Real64x3 point{p.x * scale + centre.x, p.y * scale + centre.y, p.z * scale + centre.z};
                // Without a graph node near the point, that team gets no new target this step. Its
                // old target is kept.
                if (const GraphNodeData* node = ClosestNode(leaders[team], point)) {
                    AISquadData_SetInt32(item, Search::kTargetNode + 4 * team, node->nID);
                    SendMove(squad, leaders[team], 0, node->nID, RunFlag());
                }
            }
            // Team 0 walks up 0→1→2→3→4. Team 1 walks down 4→3→2→1→0, wrapping from 0 back to 4.
            pattern = team == 0 ? pattern + 1 : (pattern == 0 ? kSearchSteps - 1 : pattern - 1);
            AISquadData_SetInt32(item, Search::kPattern + 4 * team, pattern);
        }
        AISquadData_SetInt32(item, Search::kStep, step + 1);
        return 1;
    }
    const int32_t roundsLeft = AISquadData_GetInt32(item, Search::kRoundsLeft);
    // With fewer than two rounds left the search is over. For example, one round on difficulty 0
    // ends after the first five steps.
    if (roundsLeft < 2) return EndState(squad);
    AISquad_SelectAndPlaySoundAtMembersPos(squad, AIVOICE_SEARCHAREA, leaders[0]);
    AISquadData_SetInt32(item, Search::kRound, AISquadData_GetInt32(item, Search::kRound) + 1);
    AISquadData_SetInt32(item, Search::kRoundsLeft, roundsLeft - 1);
    StartRound(item);
    return 1;
}

// ---- Move ----

void OrderMove(QTask* squad, AISquadActionStackItem* item, QTask* leader, int32_t node) {
    // Storing the leader that received the order lets MoveRun tell whether the current leader is
    // the one actually ordered.
    AISquad_ReleaseRef(&item->ptDataRef);
    item->ptDataRef = QTask_NewQTaskRef(leader);
    // Move orders here always run, whatever the difficulty.
    SendMove(squad, leader, AISquad_GetOrderDelay(squad), node, 1);
}

int32_t MoveInit(QTask* squad, AISquadTransition* t) {
    AISquadActionStackItem* item = Top(squad);
    AISquad_MakeOneTeam(squad);
    QTask* leader = Leader(squad);
    if (!leader) return EndState(squad);
    const int32_t node = ClosestNodeOrCurrent(leader, t->vPosition);
    AISquadData_SetInt32(item, Move::kTargetNode, node);
    // A leader already on the node gets no order or formation. The next run ends the state.
    if (CurrentNode(leader) == node) return 1;
    OrderMove(squad, item, leader, node);
    AISquad_SetFormation(squad, 0, AISquadFormation_Column);
    return 1;
}

int32_t MoveRun(QTask* squad) {
    AISquadActionStackItem* item = Top(squad);
    QTask* leader = Leader(squad);
    const int32_t node = AISquadData_GetInt32(item, Move::kTargetNode);
    // Ends the state when there is no leader or it has reached the node.
    if (!leader || CurrentNode(leader) == node) return EndState(squad);
    if (AISquad_Get(squad)->nFormationCycle == 0) AISquad_SetFormation(squad, 0, AISquadFormation_Column);
    const bool isOrdered = QReference_GetQTask(item->ptDataRef) == leader;
    // Waits while the ordered leader is still moving, or while it is busy answering something it
    // saw. Otherwise the move is re-issued, also to a new leader.
    if ((isOrdered && HumanAI_IsMoving(leader)) || IsSeenSomethingAction(leader)) return 1;
    OrderMove(squad, item, leader, node);
    return 1;
}

// ---- Leapfrog ----

QTask* LeapfrogTarget(QTask* squad) {
    // Searches the whole stack from the top, so a Leapfrog lower down still supplies its target
    // while another state runs above it.
    AISquad* s = AISquad_Get(squad);
    for (int32_t i = s->nActions - 1; i >= 0; --i)
        if (s->atAction[i].eState == AISquadState_Leapfrog) return QReference_GetQTask(s->atAction[i].ptDataRef);
    return nullptr;
}
AISquadActionStackItem* LeapfrogItem(QTask* squad) {
    AISquadActionStackItem* item = Top(squad);
    // Unlike LeapfrogTarget, this counts only a Leapfrog item on top of the stack. The leapfrog
    // helpers do nothing otherwise.
    return item && item->eState == AISquadState_Leapfrog ? item : nullptr;
}

int32_t LeapfrogInit(QTask* squad, AISquadTransition* t) {
    AISquad* s = AISquad_Get(squad);
    AISquadActionStackItem* item = Top(squad);
    AISquad_MakeOneTeam(squad);
    // Setting each member's destination to its current node drops destinations left over from the
    // previous state.
    ForAll(squad, [](QTask* a) { HumanAI_Get(a)->nDestinationNode = HumanAI_Get(a)->nCurrentNode; });
    AISquadData_SetInt32(item, Leapfrog::kTargetNode, -1);
    AISquadData_SetInt32(item, Leapfrog::kMemberCount, AISquad_GetMemberCount(squad));
    AISquadData_SetInt32(item, Leapfrog::kMovingTeam, 1);
    QTask* target = t->ptTarget;
    // The target comes from the transition, or else from the squad's first target. With neither,
    // the reference is null and LeapfrogRun ends the state on its first run.
    if (!target && s->nTargets > 0) target = AISquad_GetTargetQTask(squad, 0);
    AISquad_ReleaseRef(&item->ptDataRef);
    item->ptDataRef = target ? QTask_NewQTaskRef(target) : nullptr;
    AISquadData_SetInt32(item, Leapfrog::kAdvanceCountdown, 0);
    // 20480 units, which is 5 m by kMetre.
    AISquadData_SetReal32(item, Leapfrog::kRange, 20480.0f);
    AISquadData_SetInt32(item, Leapfrog::kSideStepCountdown, 0);
    Real64x3 centre{};
    AISquad_FindSpreadOutCenter(squad, &centre);
    AISquadData_SetReal64x3(item, Leapfrog::kCentre, centre);
    s->atTeam[0].isFirePermitted = s->atTeam[1].isFirePermitted = 1;
    // Splits the squad into covering and moving teams right away, so the first run already has
    // both.
    AISquad_UpdateLeapfrogTeams(squad);
    return 1;
}

int32_t LeapfrogRun(QTask* squad) {
    // Ends the state once the target reference no longer resolves.
    if (!LeapfrogTarget(squad)) return EndState(squad);
    AISquad_SquadActionLeapFrogAdvance(squad);
    return 1;
}

// Decides whether an agent stays in the covering team 0. Being on a cover node is enough. With no
// visible target, or with a shotgun, it moves. Otherwise it covers when the target is within 30 m,
// or it is a sniper, prone, or has run fewer than 150 ticks since its counter was reset.
int32_t IsCovering(QTask* agent, double distance) {
    if (HumanAI_IsOnCoverNode(agent)) return 1;
    if (HumanAI_GetNumberOfVisibleTargets(agent) == 0 || HumanAI_IsShotGunSholdier(agent)) return 0;
    QTask* body = BodyOf(agent);
    const bool isProne = body && Human_Get(body)->ePose == 2;
    return distance < kNear || HumanAI_IsSniper(agent) || isProne || HumanAI_Get(agent)->nTickCounter < kSettledTicks
               ? 1
               : 0;
}

// Looks at fire type 0 of the body's current weapon. With no body, weapon or current weapon type,
// the agent does not count as low.
int32_t HasLowAmmo(QTask* agent) {
    QTask* body = BodyOf(agent);
    WeaponHandler* weapon = body ? Human_Get(body)->ptWeapon : nullptr;
    if (!weapon || !Weapon_GetCurrentWeaponType(weapon)) return 0;
    FireTypeAmmoInfo ammo{};
    Weapon_GetFireTypeAmmoInfo(weapon, 0, &ammo);
    return HumanAI_IsLessThanPercentageAmmoLeftInWeapon(kLowAmmoPercent, &ammo);
}

// The squad's centre (its leader's body) and radius (to its farthest member).
Real64x3 SquadCentre(QTask* squad, double* radius) {
    // The centre stays at the origin when the leader has no body. The radius is 0 for a squad
    // whose only body is the leader's.
    Real64x3 centre{};
    if (QTask* body = BodyOf(Leader(squad))) centre = *Human_GetPos(body);
    double r = 0.0;
    ForAll(squad, [&](QTask* agent) {
        if (QTask* body = BodyOf(agent)) {
            const double d = Real64x3_Distance(&centre, Human_GetPos(body));
            if (d > r) r = d;
        }
    });
    *radius = r;
    return centre;
}

}  // namespace

// Other live squads whose circles overlap this one push the centre away. Each adds the vector from
// its centre to ours, stretched to length r1 + r2, and the pushes are averaged. For example, with
// both radii 40960 and the squads 20480 apart on x, scale = 81920 / 20480 = 4, so the centre moves
// by 81920 on x.
void AISquad_FindSpreadOutCenter(QTask* squad, Real64x3* out) {
    if (!squad || !out) return;
    double radius = 0.0;
    Real64x3 centre = SquadCentre(squad, &radius);
    Real64x3 sum{};
    int32_t count = 0;
    const QTaskList* list = AISquad_GetSquadList();
    for (uint32_t i = 0; list && i < QTaskList_GetCount(list); ++i) {
        QTask* other = QTaskList_Get(list, i);
        if (!other || other == squad || AISquad_Get(other)->isDead) continue;
        double r2 = 0.0;
        const Real64x3 c2 = SquadCentre(other, &r2);
        const Real64x3 v{centre.x - c2.x, centre.y - c2.y, centre.z - c2.z};
        const double d = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // Squads 1 m or less apart are skipped, which also keeps the division by d away from zero.
        // So are squads whose circles do not overlap.
        if (!(d > kMetre && d < radius + r2)) continue;
        const double scale = (radius + r2) / d;
        sum = Add(sum, Real64x3{v.x * scale, v.y * scale, v.z * scale});
        ++count;
    }
    if (count > 0) centre = Add(centre, Real64x3{sum.x / count, sum.y / count, sum.z / count});
    *out = centre;
}

// Merges the squad, then re-deals the former team 0 members in their existing order. Those that
// IsCovering keeps go to team 0 (cover) and the rest go to team 1 (moving). References that no
// longer resolve are released rather than dealt.
void AISquad_UpdateLeapfrogTeams(QTask* squad) {
    if (!squad) return;
    AISquad* s = AISquad_Get(squad);
    AISquad_MakeOneTeam(squad);
    const double d = AISquad_GetDistanceToTarget(squad, 0);
    AISquadTeam& cover = s->atTeam[0];
    AISquadTeam& moving = s->atTeam[1];
    QReference* dealt[AISQUAD_TEAM_SIZE] = {};
    // The references are taken out of team 0 before dealing, so team 0 can be rebuilt in place.
    const int32_t n = cover.nMembers;
    for (int32_t i = 0; i < n; ++i) {
        dealt[i] = cover.aptMember[i];
        cover.aptMember[i] = nullptr;
    }
    cover.nMembers = 0;
    for (int32_t i = 0; i < n; ++i) {
        QTask* agent = QReference_GetQTask(dealt[i]);
        if (!agent) {
            AISquad_ReleaseRef(&dealt[i]);
            continue;
        }
        AISquadTeam& team = IsCovering(agent, d) ? cover : moving;
        team.aptMember[team.nMembers++] = dealt[i];
    }
    // Only when Leapfrog is on top does its target node start as the new team-1 leader's current
    // node.
    if (AISquadActionStackItem* item = LeapfrogItem(squad))
        AISquadData_SetInt32(item, Leapfrog::kTargetNode, CurrentNode(Leader(squad, 1)));
    s->nTeams = 2;
}

// Tries to move one team-0 member per call to a node beside the squad's spread-out centre.
// nRoundRobin picks the member. Its countdown only drops on calls from
// AISquad_SquadActionLeapFrogAdvance, not on every tick.
void AISquad_SpreadTeamSideways(QTask* squad) {
    AISquadActionStackItem* item = squad ? LeapfrogItem(squad) : nullptr;
    if (!item) return;
    AISquad* s = AISquad_Get(squad);
    const int32_t index = s->nRoundRobin;
    QTask* candidate = Member(squad, 0, index);
    const int32_t countdown = AISquadData_GetInt32(item, Leapfrog::kSideStepCountdown);
    if (countdown > 0) {
        AISquadData_SetInt32(item, Leapfrog::kSideStepCountdown, countdown - 1);
        return;
    }
    if (!candidate || index >= Leapfrog::kSidePointCount) return;
    // The candidate must have run at least 150 ticks since its counter was last reset. It then
    // still goes ahead only half the time.
    if (HumanAI_Get(candidate)->nTickCounter <= kSettledTicks - 1 || Random01() < 0.5) return;
    // Only an idle, low-on-ammunition rifleman, away from cover, moves aside. At least two team-0
    // members must see targets, so someone keeps firing.
    if (HumanAI_IsOnCoverNode(candidate) || HumanAI_IsOnTheWayToCoverNode(candidate) ||
        HumanAI_IsActivating(candidate) || HumanAI_IsMoving(candidate) || HumanAI_IsShotGunSholdier(candidate) ||
        !HasLowAmmo(candidate) || AISquad_GetNumberOfMembersWithVisibleTargets(squad, 0) <= 1)
        return;
    const Real64x3 centre = AISquadData_GetReal64x3(item, Leapfrog::kCentre);
    Real64x3 target{};
    // The side points are rebuilt only when the target position is known and differs from the
    // centre in x or y. This keeps the length below from being zero.
    if (AISquad_GetTaskPosition(QReference_GetQTask(item->ptDataRef), &target) && (target.x != centre.x || target.y != centre.y)) {
        const double dx = target.x - centre.x;
        const double dy = target.y - centre.y;
        const double length = std::sqrt(dx * dx + dy * dy);
        const double spread = double(s->fFormationDistance) * kMetre;
        for (int32_t i = 0; i < Leapfrog::kSidePointCount; ++i) {
            const double side = i % 2 ? 1.0 : -1.0;
            // Points lie perpendicular to the centre-to-target line at the formation distance,
            // alternating sides. For example, with the target straight ahead on +y (dx 0, dy 100),
            // point 0 is at (-spread, 0) and point 1 at (+spread, 0) from the centre.
            const Real64x3 p{centre.x + side * dy / length * spread, centre.y - side * dx / length * spread, centre.z};
            AISquadData_SetReal64x3(item, Leapfrog::kSidePoints + 24 * i, p);
        }
    }
    HumanAI* a = HumanAI_Get(candidate);
    GraphNodeData* start = a->ptGraph ? Graph_GetNode(&a->ptGraph->tGraph, a->nCurrentNode) : nullptr;
    if (!start) return;
    const Real64x3 point = AISquadData_GetReal64x3(item, Leapfrog::kSidePoints + 24 * index);
    // The search starts from the candidate's own node and is limited by kSideStepSearch (50).
    const GraphNodeData* node = AIGraph_GetClosestNodeFromStartingNode(a->ptGraph, start, &point, kSideStepSearch);
    if (!node) return;
    bool isTaken = false;
    // No side step to a node another team-0 member already stands on.
    ForTeam(squad, 0, [&](QTask* agent) { isTaken = isTaken || CurrentNode(agent) == node->nID; });
    if (isTaken) return;
    // Sets the destination directly instead of sending an order. Resetting the tick counter makes
    // the member count as not yet settled again.
    a->nDestinationNode = node->nID;
    a->nTickCounter = 0;
    AISquadData_SetInt32(item, Leapfrog::kSideStepCountdown, kSideStepCountdown);
}

// Runs once every 31 calls: 30 calls count down the advance countdown, then one acts. When acting,
// it may spread the covering team sideways, re-deals the teams, and pops the covering team's
// actions unless they are combat-idle or activating. Once anyone sees a target, it sends the
// moving team's leader to the node nearest the target.
void AISquad_SquadActionLeapFrogAdvance(QTask* squad) {
    AISquadActionStackItem* item = squad ? LeapfrogItem(squad) : nullptr;
    if (!item) return;
    AISquad* s = AISquad_Get(squad);
    const double d = AISquad_GetDistanceToTarget(squad, 0);
    if (s->nFormationCycle == 0) AISquad_SetFormation(squad, 1, AISquadFormation_Wedge);
    const int32_t countdown = AISquadData_GetInt32(item, Leapfrog::kAdvanceCountdown);
    if (countdown > 0) {
        AISquadData_SetInt32(item, Leapfrog::kAdvanceCountdown, countdown - 1);
        return;
    }
    // Sideways spreading only happens beyond 30 m and with more than one covering member.
    if (d > kNear && s->atTeam[0].nMembers > 1) {
        Real64x3 centre{};
        AISquad_FindSpreadOutCenter(squad, &centre);
        AISquadData_SetReal64x3(item, Leapfrog::kCentre, centre);
        AISquad_SpreadTeamSideways(squad);
    }
    AISquadData_SetInt32(item, Leapfrog::kAdvanceCountdown, kLeapfrogCountdown);
    AISquad_UpdateLeapfrogTeams(squad);
    ForTeam(squad, 0, [](QTask* agent) {
        if (!HumanAI_IsCombatIdle(agent) && !HumanAI_IsActivating(agent)) HumanAI_PopTopActionStackItems(agent);
    });
    const bool isSeen = AISquad_GetFirstMemberWithVisibleTarget(squad, 0) >= 0 ||
                        AISquad_GetFirstMemberWithVisibleTarget(squad, 1) >= 0;
    QTask* leader = Leader(squad, 1);
    // Only advances when a target is seen and the moving team has a leader whose movement queue is
    // empty, so a move in progress is not replaced.
    if (!isSeen || s->atTeam[1].nMembers == 0 || !leader || !HumanAI_IsEmptyMovementQueue(leader)) return;
    Real64x3 at{};
    if (!AISquad_GetTaskPosition(QReference_GetQTask(item->ptDataRef), &at)) return;
    const GraphNodeData* node = ClosestNode(leader, at);
    if (!node) return;
    AISquadData_SetInt32(item, Leapfrog::kTargetNode, node->nID);
    // The target node is recorded even when no move follows, because the leader already stands
    // there.
    if (CurrentNode(leader) == node->nID) return;
    const int32_t slot = AISquad_GetFirstMemberWithoutVisibleTarget(squad, 1);
    // Prefers as leader a moving member that sees no target. Members that can see the target keep
    // firing.
    if (slot >= 0) AISquad_MakeTeamLeader(squad, 1, slot);
    leader = Leader(squad, 1);
    AISquad_SelectAndPlaySoundAtMembersPos(squad, AIVOICE_ENGAGING, leader);
    SendMove(squad, leader, AISquad_GetOrderDelay(squad), node->nID, 1);
    AISquad_SetFormation(squad, 1, AISquadFormation_Wedge);
    // Resetting tick counters makes IsCovering count these movers as settling, so a later re-deal
    // puts them in the covering team if they see a target and carry no shotgun.
    ForTeam(squad, 1, [](QTask* agent) { HumanAI_Get(agent)->nTickCounter = 0; });
}

namespace {

// ---- Patrol ----

int32_t PatrolInit(QTask* squad, AISquadTransition* t) {
    // Patrol ends at once without a leader. Otherwise it keeps the path id and sends only the
    // leader a patrol order, while the others follow in column.
    AISquad_MakeOneTeam(squad);
    QTask* leader = Leader(squad);
    if (!leader) return EndState(squad);
    AISquadData_SetInt32(Top(squad), Patrol::kPathID, t->nPatrolPathID);
    AISquadOrder order{};
    order.eKind = SQUADORDER_PATROL;
    order.nDelay = AISquad_GetOrderDelay(squad);
    order.nPathID = t->nPatrolPathID;
    AISquad_SendOrder(squad, leader, &order);
    AISquad_SetFormation(squad, 0, AISquadFormation_Column);
    return 1;
}

// Ends when the leader stops patrolling, unless it is busy answering something it saw. The squad
// then waits in this state.
int32_t PatrolRun(QTask* squad) {
    QTask* leader = Leader(squad);
    if (!leader) return EndState(squad);
    const bool isPatrolling = HumanAI_IsPatrolling(leader) != 0;
    if (!isPatrolling && !IsSeenSomethingAction(leader)) return EndState(squad);
    // The column is refreshed only while the leader is actually patrolling.
    if (isPatrolling && AISquad_Get(squad)->nFormationCycle == 0)
        AISquad_SetFormation(squad, 0, AISquadFormation_Column);
    return 1;
}

// ---- MoveSearchInDirection ----

int32_t MoveSearchInit(QTask* squad, AISquadTransition* t) {
    AISquadActionStackItem* item = Top(squad);
    AISquad_MakeOneTeam(squad);
    QTask* leader = Leader(squad);
    if (!leader || IsZero(t->vDirection)) return EndState(squad);
    int32_t target = CurrentNode(leader);
    Real64x3 nodeAt = t->vPosition;
    if (const GraphNodeData* node = ClosestNode(leader, t->vPosition)) {
        target = node->nID;
        Graph_GetNodePos(&nodeAt, node);
    } else if (AIGraph* graph = HumanAI_Get(leader)->ptGraph) {
        // No node near the event: the leader's own node gives the position.
        if (const GraphNodeData* own = Graph_GetNode(&graph->tGraph, target)) Graph_GetNodePos(&nodeAt, own);
    }
    AISquadData_SetReal32x3(item, MoveSearch::kDirection, t->vDirection);
    AISquadData_SetReal64x3(item, MoveSearch::kNodePosition, nodeAt);
    AISquadData_SetInt32(item, MoveSearch::kPhase, 0);
    AISquadData_SetInt32(item, MoveSearch::kTargetNode, target);
    ForAll(squad, [](QTask* a) {
        HumanAI_ClearMovementData(a);
        HumanAI_ClearActionStack(a);
    });
    SendMove(squad, leader, 0, target, RunFlag());
    AISquad_SetFormation(squad, 0, AISquadFormation_Column);
    return 1;
}

// Phase 0 runs to the event node. Within 2 m of it, the leader is sent to the node nearest a point
// 30 m along the direction, and the phase becomes 1. Phase 1 raises SEARCHOVER on each run once
// the leader stands on that node.
int32_t MoveSearchRun(QTask* squad) {
    AISquadActionStackItem* item = Top(squad);
    QTask* leader = Leader(squad);
    if (!leader) return EndState(squad);
    if (AISquad_Get(squad)->nFormationCycle == 0) AISquad_SetFormation(squad, 0, AISquadFormation_Wedge);
    int32_t target = AISquadData_GetInt32(item, MoveSearch::kTargetNode);
    // Re-sends the move whenever the leader's destination has drifted from the stored target node.
    if (target != DestinationNode(leader)) SendMove(squad, leader, 0, target, RunFlag());
    const Real64x3 nodeAt = AISquadData_GetReal64x3(item, MoveSearch::kNodePosition);
    const Real32x3 direction = AISquadData_GetReal32x3(item, MoveSearch::kDirection);
    if (AISquadData_GetInt32(item, MoveSearch::kPhase) == 0) {
        QTask* body = BodyOf(leader);
        if (body && Real64x3_Distance(Human_GetPos(body), &nodeAt) <= kArrived) {
            // Without a graph node near the point 30 m out, the target stays the event node, where
            // the leader already is. SEARCHOVER then follows on the next run.
            if (const GraphNodeData* node = ClosestNode(leader, Add(nodeAt, Reach(direction)))) {
                target = node->nID;
                AISquadData_SetInt32(item, MoveSearch::kTargetNode, target);
                SendMove(squad, leader, AISquad_GetOrderDelay(squad), target, RunFlag());
            }
            AISquadData_SetInt32(item, MoveSearch::kPhase, 1);
        }
        return 1;
    }
    if (CurrentNode(leader) == target) RaiseEvent(squad, AIEVENT_SEARCHOVER, nodeAt, direction);
    return 1;
}

// ---- LookSearchInDirection ----

int32_t LookSearchInit(QTask* squad, AISquadTransition* t) {
    AISquadActionStackItem* item = Top(squad);
    AISquad_MakeOneTeam(squad);
    QTask* leader = Leader(squad);
    if (!leader || IsZero(t->vDirection)) return EndState(squad);
    AISquadData_SetReal32x3(item, LookSearch::kDirection, t->vDirection);
    AISquadData_SetInt32(item, LookSearch::kPhase, 0);
    AISquadData_SetInt32(item, LookSearch::kTicks, 0);
    AISquadData_SetInt32(item, LookSearch::kTargetNode, -1);
    ClearMemberPaths(squad);
    SendAt(squad, leader, SQUADORDER_LOOKATPOSITION, AISquad_GetOrderDelay(squad), t->vPosition);
    AISquad_SetFormation(squad, 0, AISquadFormation_Wedge);
    return 1;
}

// Phase 0 waits until the count passes 90 (3 seconds), then walks the leader to the node nearest a
// point 30 m along the direction from its body. Phase 1 ends the state once the leader is on that
// node.
int32_t LookSearchRun(QTask* squad) {
    AISquadActionStackItem* item = Top(squad);
    QTask* leader = Leader(squad);
    if (!leader) return EndState(squad);
    if (AISquad_Get(squad)->nFormationCycle == 0) AISquad_SetFormation(squad, 0, AISquadFormation_Wedge);
    if (AISquadData_GetInt32(item, LookSearch::kPhase) == 0) {
        const int32_t ticks = AISquadData_GetInt32(item, LookSearch::kTicks) + 1;
        AISquadData_SetInt32(item, LookSearch::kTicks, ticks);
        if (ticks <= kLookSearchWait) return 1;
        const Real32x3 direction = AISquadData_GetReal32x3(item, LookSearch::kDirection);
        QTask* body = BodyOf(leader);
        // Without a body, the point is measured from the world origin.
        const Real64x3 from = body ? *Human_GetPos(body) : Real64x3{};
        if (const GraphNodeData* node = ClosestNode(leader, Add(from, Reach(direction)))) {
            AISquadData_SetInt32(item, LookSearch::kTargetNode, node->nID);
            SendMove(squad, leader, AISquad_GetOrderDelay(squad), node->nID, 0);
        }
        AISquadData_SetInt32(item, LookSearch::kPhase, 1);
        return 1;
    }
    const int32_t target = AISquadData_GetInt32(item, LookSearch::kTargetNode);
    // Without a node to go to there is nothing left to search.
    if (target < 0) return EndState(squad);
    // While the leader is headed to the target it waits. It ends on arrival.
    if (target == DestinationNode(leader)) return CurrentNode(leader) == target ? EndState(squad) : 1;
    // The leader was sent elsewhere, so the walk to the target is re-issued.
    SendMove(squad, leader, AISquad_GetOrderDelay(squad), target, 0);
    return 1;
}

// ---- Danger ----

int32_t DangerTicks(QTask* squad) { return int32_t(AISquad_Get(squad)->fDangerTime * float(kTicksPerSecond)); }

int32_t DangerInit(QTask* squad, AISquadTransition* t) {
    AISquad* s = AISquad_Get(squad);
    AISquadActionStackItem* item = Top(squad);
    AISquadData_SetInt32(item, Danger::kPhase, 0);
    AISquadData_SetInt32(item, Danger::kTicks, 0);
    AISquadData_SetReal64x3(item, Danger::kPosition, t->vPosition);
    AISquadData_SetReal32x3(item, Danger::kDirection, t->vDirection);
    // Only the first danger resets the squad and starts at phase 0.
    if (!(s->nFlags & AISQUAD_FLAG_DANGER)) {
        AISquad_MakeOneTeam(squad);
        ClearMemberPaths(squad);
        PopMemberActions(squad);
    } else {
        // If the squad is already in danger, this starts in phase 2 one tick before timeout. Its
        // first run raises the timeout event at once, unless DangerTicks is 1 and the look-around
        // comes first.
        AISquadData_SetInt32(item, Danger::kPhase, 2);
        AISquadData_SetInt32(item, Danger::kTicks, DangerTicks(squad) - 1);
    }
    s->nFlags |= AISQUAD_FLAG_DANGER;
    return 1;
}

// Phase 0 waits 15 ticks, then orders every member into cover facing the danger. Phase 1 waits
// until team 0 is settled for more than 30 counted runs. Phase 2 sends a look-around, raises the
// timeout event at DangerTicks and ends the state one tick later.
int32_t DangerRun(QTask* squad) {
    AISquadActionStackItem* item = Top(squad);
    const int32_t phase = AISquadData_GetInt32(item, Danger::kPhase);
    const int32_t ticks = AISquadData_GetInt32(item, Danger::kTicks) + 1;
    const Real64x3 at = AISquadData_GetReal64x3(item, Danger::kPosition);
    const Real32x3 direction = AISquadData_GetReal32x3(item, Danger::kDirection);
    if (phase == 0) {
        AISquadData_SetInt32(item, Danger::kTicks, ticks);
        // The tick count reaches 15 on the fifteenth run, which is the first run to go on.
        if (ticks < kDangerCoverDelay) return 1;
        AISquadData_SetInt32(item, Danger::kTicks, 0);
        AISquadData_SetInt32(item, Danger::kPhase, 1);
        ClearMemberPaths(squad);
        PopMemberActions(squad);
        AISquadOrder order{};
        order.eKind = SQUADORDER_TAKECOVER;
        order.nDelay = AISquad_GetOrderDelay(squad);
        order.vPosition = at;
        order.vDirection = direction;
        ForAll(squad, [&](QTask* agent) { AISquad_SendOrder(squad, agent, &order); });
        return 1;
    }
    if (phase == 1) {
        bool isSettled = true;
        ForTeam(squad, 0, [&](QTask* a) {
            isSettled = isSettled && HumanAI_IsEmptyMovementQueue(a) && !HumanAI_IsActivating(a);
        });
        // Runs where some member still moves or activates are not counted, so the settle count
        // only grows while everyone is still.
        if (!isSettled) return 1;
        AISquadData_SetInt32(item, Danger::kTicks, ticks);
        if (ticks > kDangerSettle) {
            AISquadData_SetInt32(item, Danger::kPhase, 2);
            AISquadData_SetInt32(item, Danger::kTicks, 0);
        }
        return 1;
    }
    AISquadData_SetInt32(item, Danger::kTicks, ticks);
    // The look-around is sent once, on the first tick of phase 2.
    if (ticks == 1) {
        Random* random = GameState_GetRandomState();
        ForTeam(squad, 0, [&](QTask* agent) {
            AISquadOrder order{};
            order.eKind = SQUADORDER_LOOKAROUND;
            // Crouching is picked at random per member, from a value below 2. Members taking high
            // cover never crouch.
            order.isCrouch = random ? int32_t(Random_GetRandomNumberBelowLimit(random, 2)) : 0;
            if (HumanAI_IsTakingHighCover(agent)) order.isCrouch = 0;
            AISquad_SendOrder(squad, agent, &order);
        });
    }
    const int32_t timeout = DangerTicks(squad);
    // The timeout event is raised exactly once. The next run passes the timeout and ends the
    // state.
    if (ticks == timeout) {
        PopMemberActions(squad);
        RaiseEvent(squad, AIEVENT_DANGERSTATETIMEOUT, at, direction);
    } else if (ticks > timeout) {
        PopMemberActions(squad);
        return EndState(squad);
    }
    return 1;
}

struct StateHandlers {
    AISquadTransitionFn pfInit;
    AISquadStateFn pfRun;
};
// Indexed by eState, so each entry must sit at its state's enum value. AISQUAD_NUM_STATES gives
// the size.
constexpr StateHandlers kStates[AISQUAD_NUM_STATES] = {
    {IdleInit, IdleRun},           {HoldAreaInit, HoldAreaRun},     {InquireInit, InquireRun},
    {SearchAreaInit, SearchAreaRun}, {MoveInit, MoveRun},           {LeapfrogInit, LeapfrogRun},
    {PatrolInit, PatrolRun},       {MoveSearchInit, MoveSearchRun}, {LookSearchInit, LookSearchRun},
    {DangerInit, DangerRun}};

}  // namespace

// Unknown states get null init and run handlers. Every item shares the default exit and event
// handlers and starts with no wait object.
void AISquad_SetStateHandlers(AISquadActionStackItem* item) {
    if (!item) return;
    const bool isKnown = item->eState >= 0 && item->eState < AISQUAD_NUM_STATES;
    item->pfInit = isKnown ? kStates[item->eState].pfInit : nullptr;
    item->pfRun = isKnown ? kStates[item->eState].pfRun : nullptr;
    item->pfExit = AISquad_SquadActionDefaultDeInitHandler;
    item->pfEvent = AISquad_SquadActionDefaultEventHandler;
    item->ptWait = nullptr;
}
