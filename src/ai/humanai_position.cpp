// Where an agent stands and how it throws: the resumable cover search,
// dispersal, the breadth-first walk over the graph, the formation slot, the
// grenade arc, roll clearance, node sight, voices and weapon queries.
#include <cmath>
#include <cstring>

#include "ai/aigraph.h"
#include "ai/aigraphcover.h"
#include "ai/aisquad.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/humanai_internal.h"
#include "ai/humansoldier.h"
#include "environment/forest.h"
#include "foundation/random.h"
#include "foundation/tasklist.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "humans/human.h"
#include "presentation/soundsys.h"
#include "vehicles/missile.h"
#include "weapons/gun.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// World units in one metre; the reach constants below are multiples of it (20480 is 5 m), and the
// grenade solver divides world deltas by it to work in metres.
constexpr double kMetre = 4096.0;
constexpr double kCoverThreatReach = 20480.0;  // 5 m
constexpr double kCoverTargetReach = 81920.0;  // 20 m
constexpr double kCoverHeight = 8192.0;  // 2 m
// Also 5 m: when cover is sought from a target, the agent must stand farther than this from that
// target.
constexpr double kCoverMinTargetDistance = 20480.0;
// The cover search tests at most this many cover items per call, so a long cover list is spread
// over several calls.
constexpr int32_t kCoverLooksPerCall = 2;
constexpr double kDispersalDistance = 4096.0;  // 1 m
// Caps how many nodes the alternative-node walk may ever queue, the start node included; nodes
// already queued are still tested after the cap is reached.
constexpr int32_t kAlternativeNodeLimit = 100;
// An alternative node closer than 1 m to the target is refused.
constexpr double kAlternativeMinTargetDistance = 4096.0;
// How many steps the closest-node search for a formation slot may take from the leader's node.
constexpr int32_t kFormationSteps = 20;
// Sizes the walk's visited and queue arrays; node ids outside 0..2047 end the walk.
constexpr int32_t kWalkMaxNodes = 2048;
constexpr double kGravity = 9.8;  // metres per second squared
// Close to kMetre / 30 (136.5): turns a speed in metres per second into world units per tick.
constexpr double kSpeedScale = 136.0;  // metres per second to world units per tick
// Equals kGravity × kMetre / 30², that is 9.8 × 4096 / 900: the speed taken from the vertical
// velocity on each tick of the arc.
constexpr double kGravityStep = 44.600887;  // world units per tick, each tick
// Arrival tolerance per axis, so the accepted region is a box 3 m wide around the aim point, not a
// sphere.
constexpr double kGrenadeTolerance = 6144.0;  // 1.5 m
// Targets at or beyond this horizontal distance, in metres, are never thrown at.
constexpr double kMaxThrowMetres = 50.0;
// Tried in this order, steepest first; the first arc the trace finds clear is used.
constexpr double kThrowElevations[] = {60.0, 45.0, 30.0};  // degrees
// Besides the forests: rigid objects and spline segments stop a grenade.
constexpr uint32_t kArcGroups = 0x18000000u;
constexpr double kRollDistance = 12288.0;  // 3 m
// A partly blocked line from a node still counts as sight when at least this much visibility
// remains.
constexpr float kNodeSightTransparency = 0.79f;
constexpr int32_t kSniperSight = 8;

// False also when the Human type isn't registered, so no derivation test runs against an undefined
// type.
bool IsHuman(const QTask* task) {
    return task && Human_GetQTaskType() != QTASK_TYPE_UNDEFINED &&
           QTask_IsQTaskTypeDerived(task->nType, Human_GetQTaskType());
}
// Same test against the soldier type; only soldiers count as occupying nodes in the alternative
// search.
bool IsSoldier(const QTask* task) {
    return task && HumanSoldier_GetQTaskType() != QTASK_TYPE_UNDEFINED &&
           QTask_IsQTaskTypeDerived(task->nType, HumanSoldier_GetQTaskType());
}
// The agent's body, or null when the body is missing or not a human; callers check it before
// reading positions.
QTask* BodyOf(QTask* agent) {
    QTask* body = HumanAI_GetBody(agent);
    return IsHuman(body) ? body : nullptr;
}
// The agent of a living human, null for none.
QTask* AgentOfLiving(QTask* human) {
    if (!IsHuman(human) || Human_IsDead(human)) return nullptr;
    QTask* agent = Human_Get(human)->ptHumanAI;
    // The human's agent pointer is used only once its task type derives from the agent type.
    return agent && QTask_IsQTaskTypeDerived(agent->nType, HumanAI_GetQTaskType()) ? agent : nullptr;
}
double Distance(const Real64x3& a, const Real64x3& b) { return Real64x3_Distance(&a, &b); }
Real64x3 NodePosition(const GraphNodeData* node) {
    Real64x3 at;
    Graph_GetNodePos(&at, node);
    return at;
}
GraphNodeData* NodeOf(const HumanAI* a, int32_t id) {
    return a->ptGraph && id >= 0 ? Graph_GetNode(&a->ptGraph->tGraph, id) : nullptr;
}
// Prefers the game state's world and falls back to the active world; null when neither exists.
World* TheWorld() {
    World* world = GameState_GetWorld();
    return world ? world : World_ptActiveWorld;
}

// Walks the cover list from its head on every call, so the cost grows with the index; an index
// past the end gives null, which the cover search reads as the end of the list.
AIGraphCoverItem* CoverItemAt(AIGraph* graph, int32_t index) {
    Node* n = List_First(&graph->tCoverList);
    for (int32_t i = 0; n && i < index; ++i) n = Node_Next(n);
    return reinterpret_cast<AIGraphCoverItem*>(n);
}

// Two tests. With a threat position, the node must lie within 5 m of the body, within 2 m of its
// height and give cover from the threat. Without one, the agent's kind-1 target decides: the node
// must lie within 20 m, within 2 m of both heights, nearer the target than the agent is, nearer
// the agent than the target is, with the target over 5 m away, and give cover from the target's
// eye. The distance is written before any test, even on refusal. The caller must have a body.
bool IsCoverCandidate(QTask* agent, AIGraph* graph, const AIGraphCoverItem* item, const Real64x3& node,
                      const Real64x3* threat, double* distance) {
    const Real64x3& body = *Human_GetPos(BodyOf(agent));
    const double d = Distance(node, body);
    *distance = d;
    if (threat)
        return d <= kCoverThreatReach && std::fabs(node.z - body.z) <= kCoverHeight &&
               AIGraph_CoverNodeProvidesCoverFromPosition(graph, item, threat);
    QTask* target = HumanAI_GetTargetQTask(agent, 1);
    if (!target) return false;
    AIDetectionInfo info{};
    // The target fills info through the detection event; info starts zeroed, so an unanswered
    // event leaves vEye at the origin.
    QTask_TriggerQTaskEvent(target, AIDetection_GetGetDetectionInfoQTaskEvent(), &info);
    const Real64x3 at = QObj_Get(target)->vPosition;
    const double u = Distance(body, at);
    const double t = Distance(at, node);
    // Example: target 15 m from the agent, node 4 m from the agent and 12 m from the target gives
    // u = 15 > t = 12, u > d = 4 and u > 5 m, so only the height and cover checks remain.
    return d < kCoverTargetReach && std::fabs(node.z - body.z) <= kCoverHeight &&
           std::fabs(node.z - at.z) <= kCoverHeight && u > t && u > d && u > kCoverMinTargetDistance &&
           AIGraph_CoverNodeProvidesCoverFromPosition(graph, item, &info.vEye);
}

// What the alternative-node test needs besides the agent.
struct AlternativeSearch {
    int32_t nCurrent;
    QTask* ptTarget;  // a human, or null
    // Distance from the current node to the target: a candidate farther from the target than this
    // is refused, so the agent never backs away.
    double fCurrentToTarget;
    // -1 until a node is accepted; the caller reads it only when the walk reports success.
    int32_t nFound;
};

// True when any other living soldier's agent stands on the node or is heading for it; the agent
// itself is skipped.
bool IsNodeTakenByOtherSoldier(QTask* agent, int32_t id) {
    const QTaskList* humans = Human_GetHumanQTaskList();
    if (!humans) return false;
    for (uint32_t i = 0; i < QTaskList_GetCount(humans); ++i) {
        QTask* human = QTaskList_Get(humans, i);
        QTask* other = IsSoldier(human) ? AgentOfLiving(human) : nullptr;
        if (!other || other == agent) continue;
        const HumanAI* o = HumanAI_Get(other);
        if (o->nCurrentNode == id || o->nDestinationNode == id) return true;
    }
    return false;
}

// Walk test: 1 accepts the node and stops the walk. The current node is refused; every other node
// first passes a coin flip, so among acceptable nodes the pick varies between calls instead of
// always being the nearest in walk order. Without a random state every node is refused.
int32_t AcceptsAlternative(QTask* agent, GraphNodeData* node, void* user) {
    auto* search = static_cast<AlternativeSearch*>(user);
    if (node->nID == search->nCurrent) return 0;
    Random* random = GameState_GetRandomState();
    if (!random || Random_GetRandomNumberBelowLimit(random, 100) < 50) return 0;
    // With a human target the node must lie between 1 m from it and the current node's distance to
    // it.
    if (search->ptTarget) {
        const double d = Distance(NodePosition(node), *Human_GetPos(search->ptTarget));
        if (d < kAlternativeMinTargetDistance || d > search->fCurrentToTarget) return 0;
    }
    if (IsNodeTakenByOtherSoldier(agent, node->nID)) return 0;
    search->nFound = node->nID;
    return 1;
}

// Null when the body, its weapon handler or a current weapon type is missing.
WeaponType* CurrentWeaponType(QTask* agent) {
    QTask* body = BodyOf(agent);
    WeaponHandler* handler = body ? Human_Get(body)->ptWeapon : nullptr;
    return handler ? Weapon_GetCurrentWeaponType(handler) : nullptr;
}

}  // namespace

// ---- Cover search ----

int32_t HumanAI_HandleCoverSearch(QTask* agent, const Real64x3* threat) {
    HumanAI* a = HumanAI_Get(agent);
    HumanAICoverSearch& s = a->tCoverSearch;
    if (s.eState == HUMANAI_COVERSEARCH_FOUND) return 1;
    if (s.eState != HUMANAI_COVERSEARCH_SEARCHING) {
        a->nCoverNode = -1;
        s.nScanIndex = 0;
        s.fDistance = 0.0f;
        s.eState = HUMANAI_COVERSEARCH_SEARCHING;
        return 0;
    }
    AIGraph* graph = a->ptGraph;
    // Without a graph or body nothing can be tested; idle makes the next call start over.
    if (!graph || !BodyOf(agent)) {
        s.eState = HUMANAI_COVERSEARCH_IDLE;
        return 0;
    }
    // Taken once per call; the end-of-list test below compares the scan index against it.
    const int32_t length = List_Length(&graph->tCoverList);
    for (int32_t look = 0; look < kCoverLooksPerCall; ++look) {
        AIGraphCoverItem* item = CoverItemAt(graph, s.nScanIndex);
        if (!item) {
            s.eState = HUMANAI_COVERSEARCH_IDLE;
            return 0;
        }
        // Advanced before the tests, so a locked or refused item is not looked at again in this
        // pass.
        ++s.nScanIndex;
        // A locked item ends this call's looks early; the next call goes on with the item after
        // it.
        if (item->nFlags & AIGRAPH_COVER_LOCKED) return 0;
        GraphNodeData* node = Graph_GetNode(&graph->tGraph, item->nNodeID);
        if (!node) {
            s.eState = HUMANAI_COVERSEARCH_IDLE;
            return 0;
        }
        double distance = 0.0;
        if (IsCoverCandidate(agent, graph, item, NodePosition(node), threat, &distance)) {
            // The copy keeps the item's data; its list link is cleared so the copy holds no
            // pointers into the cover list.
            s.tItem = *item;
            s.tItem.tNode = Node{};
            s.fDistance = float(distance);
            a->nCoverNode = item->nNodeID;
            s.eState = HUMANAI_COVERSEARCH_FOUND;
            // Locking makes other agents' searches stop on this item instead of choosing it too.
            AIGraph_LockCoverNode(item);
            return 1;
        }
        if (s.nScanIndex >= length) {
            s.eState = HUMANAI_COVERSEARCH_IDLE;
            return 0;
        }
    }
    return 0;
}

// 1 only while a found cover node is also the current node.
int32_t HumanAI_IsOnCoverNode(QTask* agent) {
    const HumanAI* a = HumanAI_Get(agent);
    return a->tCoverSearch.eState == HUMANAI_COVERSEARCH_FOUND && a->nCoverNode == a->nCurrentNode ? 1 : 0;
}

// 1 only while the found cover node is the destination, that is while the agent is heading for it.
int32_t HumanAI_IsOnTheWayToCoverNode(QTask* agent) {
    const HumanAI* a = HumanAI_Get(agent);
    return a->tCoverSearch.eState == HUMANAI_COVERSEARCH_FOUND && a->nCoverNode == a->nDestinationNode ? 1 : 0;
}

// ---- Dispersal and alternative nodes ----

int32_t HumanAI_HandleDispersal(QTask* agent) {
    HumanAI* a = HumanAI_Get(agent);
    QTask* body = BodyOf(agent);
    if (!body || a->nDestinationNode != a->nCurrentNode) return 0;
    if (QTask* squad = AISquad_GetSquadOfBody(body); squad && AISquad_GetTeamLeader(squad) == agent) return 0;
    const QTaskList* humans = Human_GetHumanQTaskList();
    if (!humans) return 0;
    for (uint32_t i = 0; i < QTaskList_GetCount(humans); ++i) {
        QTask* human = QTaskList_Get(humans, i);
        QTask* other = human == body ? nullptr : AgentOfLiving(human);
        if (!other) continue;
        const HumanAI* o = HumanAI_Get(other);
        if (o->nDestinationNode != o->nCurrentNode) continue;
        if (Distance(*Human_GetPos(human), *Human_GetPos(body)) > kDispersalDistance) continue;
        // Cleared so the search's success can be seen: it writes the destination only when a node
        // is accepted.
        a->nDestinationNode = -1;
        HumanAI_FindAlternativeNode(agent);
        if (a->nDestinationNode != -1) return 1;
        a->nDestinationNode = a->nCurrentNode;
        return 0;
    }
    return 0;
}

// Searches outward from the current node over up to 100 queued nodes. The distance limit uses the
// kind-1 target, else the kind-0 one, and only when it is a human; otherwise any free node other
// than the current one may pass. On failure the destination is left as it was.
void HumanAI_FindAlternativeNode(QTask* agent) {
    HumanAI* a = HumanAI_Get(agent);
    GraphNodeData* current = NodeOf(a, a->nCurrentNode);
    if (!current) return;
    AlternativeSearch search{a->nCurrentNode, nullptr, 0.0, -1};
    QTask* target = HumanAI_GetTargetQTask(agent, 1);
    if (!target) target = HumanAI_GetTargetQTask(agent, 0);
    if (IsHuman(target)) {
        search.ptTarget = target;
        search.fCurrentToTarget = Distance(NodePosition(current), *Human_GetPos(target));
    }
    if (HumanAI_RecurseNodesFromNode(agent, current, kAlternativeNodeLimit, AcceptsAlternative, &search))
        a->nDestinationNode = search.nFound;
}

// Breadth-first walk from start, testing nodes in order of link count from it, start itself first;
// 1 as soon as the test accepts a node, 0 when the queue empties. Nodes are looked up in start's
// graph. Ids must lie in 0..2047: a start outside that gives 0 at once and a link to one ends the
// whole walk with 0. The limit, capped at 2048, bounds how many nodes are ever queued. The two
// arrays take about 10 KB of stack.
int32_t HumanAI_RecurseNodesFromNode(QTask* agent, GraphNodeData* start, int32_t limit, HumanAINodeTestFn test,
                                     void* user) {
    if (!start || !test || !start->ptGraph || start->nID < 0 || start->nID >= kWalkMaxNodes) return 0;
    if (limit > kWalkMaxNodes) limit = kWalkMaxNodes;
    uint8_t visited[kWalkMaxNodes] = {};
    int32_t queue[kWalkMaxNodes];
    int32_t head = 0, tail = 0;
    queue[tail++] = start->nID;
    visited[start->nID] = 1;
    while (head < tail) {
        const int32_t id = queue[head++];
        GraphNodeData* node = Graph_GetNode(start->ptGraph, id);
        if (!node) continue;
        if (test(agent, node, user)) return 1;
        for (const GraphLink* link : node->aptLinks) {
            if (!link) continue;
            // A link stores both ends; the one that is not this node is the neighbour.
            const int32_t other = link->nNodeID1 == id ? link->nNodeID2 : link->nNodeID1;
            if (other < 0 || other >= kWalkMaxNodes) return 0;
            // Marked when queued, not when tested, so a node reached by two links is queued once.
            if (visited[other] || tail >= limit) continue;
            visited[other] = 1;
            queue[tail++] = other;
        }
    }
    return 0;
}

// ---- Formation ----

void HumanAI_RefreshFormationPosition(QTask* agent, float distance) {
    // The formation data lives in the action item's fixed context bytes, so it must fit in them.
    static_assert(sizeof(HumanAIFormationData) <= HUMANAI_ACTION_CONTEXT_SIZE);
    if (!HumanAI_IsMovingInFormation(agent)) return;
    HumanAIActionStackItem* top = HumanAI_GetTopActionStackItem(agent);
    if (!top || !top->ptData) return;
    auto* data = reinterpret_cast<HumanAIFormationData*>(top->ptData->abData);
    Real32x3& offset = data->vOffset;
    const float length = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
    // A zero or non-finite offset length or a non-finite distance would give a meaningless scale,
    // so the call returns before changing anything.
    if (!(length > 0.0f) || !std::isfinite(distance)) return;
    const float scale = distance / length;
    offset = Real32x3{offset.x * scale, offset.y * scale, offset.z * scale};
    QTask* leader = data->ptLeader ? QReference_GetQTask(data->ptLeader) : nullptr;
    QTask* leaderBody = leader ? BodyOf(leader) : nullptr;
    HumanAI* a = HumanAI_Get(agent);
    if (!leaderBody || !a->ptGraph) return;
    Real32x3 world;
    Real32x9_MulReal32x3(&world, Human_GetOrientation(leaderBody), &offset);
    const Real64x3* at = Human_GetPos(leaderBody);
    const Real64x3 point{at->x + world.x, at->y + world.y, at->z + world.z};
    GraphNodeData* start = NodeOf(a, HumanAI_Get(leader)->nCurrentNode);
    GraphNodeData* found = start ? AIGraph_GetClosestNodeFromStartingNode(a->ptGraph, start, &point, kFormationSteps)
                                 : nullptr;
    data->nFormationNode = found ? found->nID : -1;
}

// ---- Throwing ----

int32_t TraceTrajectory(const Real64x3* start, const Real32x3* velocity, const Real64x3* target, double tolerance,
                        int32_t* steps) {
    int32_t traced = 0;
    if (steps) *steps = 0;
    World* world = TheWorld();
    const Real64x3 span{target->x - start->x, target->y - start->y, target->z - start->z};
    Real64x3 point = *start;
    double vx = velocity->x, vy = velocity->y, vz = velocity->z;
    for (int32_t i = 0; i < HUMANAI_TRAJECTORY_MAX_STEPS; ++i) {
        vz -= kGravityStep;
        const Real64x3 previous = point;
        point = Real64x3{point.x + vx, point.y + vy, point.z + vz};
        const Real64x3 left{target->x - point.x, target->y - point.y, target->z - point.z};
        const bool isNear =
            std::fabs(left.x) <= tolerance && std::fabs(left.y) <= tolerance && std::fabs(left.z) <= tolerance;
        // Passing the target: the remaining vector points against the start-to-target span, so
        // their dot product is negative.
        if (isNear || span.x * left.x + span.y * left.y + span.z * left.z < 0.0) {
            if (steps) *steps = traced;
            return 1;
        }
        if (world) {
            TraceLinesResult hit{};
            World_TraceLines(world, &hit, &previous, &point, 1, QTASK_EVENT_NULL, nullptr,
                             Forest_GetQTaskGroup() | kArcGroups);
            // Any hit object along the tick's segment ends the trace as blocked.
            if (hit.ptHitObject) return 0;
        }
        ++traced;
        if (steps) *steps = traced;
    }
    // An arc that never arrives is as good as blocked.
    return 0;
}

// Finds a throw from start to the agent's aim position; the orientation is always set to the
// identity. For each elevation θ, with horizontal distance h and rise dz in metres, dz = h·tanθ −
// g·h²/(2·v²) gives the horizontal speed v, and the vertical speed is v·tanθ. The first velocity
// whose traced arc arrives is returned with 1 and its flight ticks; otherwise 0.
int32_t HumanAI_GetGrenadeOrientationAndSpeedToTarget(Real32x9* orientation, Real32x3* velocity, QTask* agent,
                                                      const Real64x3* start, int32_t* flightTicks) {
    *orientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    const Real64x3& aim = HumanAI_Get(agent)->vAimPosition;
    const Real64x3 delta{(aim.x - start->x) / kMetre, (aim.y - start->y) / kMetre, (aim.z - start->z) / kMetre};
    const double h = std::sqrt(delta.x * delta.x + delta.y * delta.y);
    // The target must be off the vertical and under 50 m away horizontally; a NaN distance fails
    // too.
    if (!(h > 0.0 && h < kMaxThrowMetres)) return 0;
    const double length = std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
    for (double degrees : kThrowElevations) {
        const double tangent = std::tan(degrees * REAL64_PI_NEAREST / 180.0);
        const double divisor = 2.0 * (delta.z - h * tangent);
        if (divisor == 0.0) continue;
        // Example: h = 10 m, dz = 0, θ = 45°: divisor −20, square 9.8·100/20 = 49, v = 7 m/s, 952
        // units per tick. A negative square means the target lies above the launch line at this
        // angle, which no speed reaches.
        const double square = -kGravity * h * h / divisor;
        if (square < 0.0) continue;
        const double speed = std::sqrt(square) * kSpeedScale;
        if (!std::isfinite(speed)) continue;
        const Real32x3 v{float(speed * delta.x / length), float(speed * delta.y / length), float(speed * tangent)};
        if (TraceTrajectory(start, &v, &aim, kGrenadeTolerance, flightTicks)) {
            *velocity = v;
            return 1;
        }
    }
    return 0;
}

// ---- Node queries ----

int32_t HumanAI_ValidateRollDirection(QTask* agent) {
    HumanAI* a = HumanAI_Get(agent);
    QTask* body = BodyOf(agent);
    GraphNodeData* node = NodeOf(a, a->nCurrentNode);
    if (!body || !node) return 0;
    const Real32x9* o = Human_GetOrientation(body);
    const Real64x3* at = Human_GetPos(body);
    const Real64x3 side{o->m00 * kRollDistance, o->m10 * kRollDistance, o->m20 * kRollDistance};
    const Real64x3 left{at->x - side.x, at->y - side.y, at->z - side.z};
    const Real64x3 right{at->x + side.x, at->y + side.y, at->z + side.z};
    int32_t bits = 0;
    if (Graph_IsPositionOnNode(&left, node, 0.0, 0)) bits |= 1;
    if (Graph_IsPositionOnNode(&right, node, 0.0, 0)) bits |= 2;
    return bits;
}

// Casts from the node, raised by the graph's cover top offset in metres, to the agent's target
// position. A clear line gives 1; a blocked one still gives 1 when its visibility reaches 0.79.
// With no world there is nothing to block and the answer is 1.
int32_t HumanAI_NodeLineOfSightCheck(GraphNodeData* node, QTask* agent) {
    HumanAI* a = HumanAI_Get(agent);
    if (!node) return 0;
    World* world = TheWorld();
    if (!world) return 1;
    const double eye = a->ptGraph ? a->ptGraph->fNodeCoverTopOffset * kMetre : 0.0;
    Real64x3 from = NodePosition(node);
    from.z += eye;
    CollisionFilter filter{1, HumanAI_GetBody(agent)};
    LineOfSightResult result{};
    if (World_LineOfSight(world, &from, &a->vTargetPosition, GameFunctions_GetObjectCollisionEvaluateQTaskEvent(),
                          &filter, 0xFFFFFFFFu, 0xFFFFFFFFu, &result))
        return 1;
    return result.fVisibility >= kNodeSightTransparency ? 1 : 0;
}

// Finds where a line from centre along direction leaves the node, treating the node as a square of
// half-width fRadius metres in its own frame. The horizontal direction is normalised and rotated
// into that frame; dividing the half-width by the larger local component gives the distance to the
// edge. Example: along a local axis it equals the radius; at 45° it is about 1.41 radii, the
// corner. isAdd goes forward, else backward. Height stays centre's; a null node or vertical
// direction returns centre.
void HumanAI_FindLineCollisionOnNode(Real64x3* out, const GraphNodeData* node, const Real64x3* centre,
                                     const Real32x3* direction, int32_t isAdd) {
    *out = *centre;
    const double dx = direction->x, dy = direction->y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (!node || !(length > 0.0)) return;
    Real32x9 o;
    Graph_GetNodeOrientation(&o, node, 1);
    const Real64x3 d{dx / length, dy / length, 0.0};
    Real64x3 local;
    Real32x9_MulTransposedReal64x3(&local, &o, &d);
    const double reach = std::fmax(std::fabs(local.x), std::fabs(local.y));
    if (!(reach > 0.0)) return;
    const double t = double(node->fRadius) * kMetre / reach;
    const double sign = isAdd ? 1.0 : -1.0;
    out->x = centre->x + sign * d.x * t;
    out->y = centre->y + sign * d.y * t;
}

// Snaps the agent to the graph node closest to position and makes the start and destination that
// node too, so the agent counts as standing still there. Nothing changes when no node is found.
void HumanAI_UpdateNodeIdFromPostition(QTask* agent, const Real64x3* position) {
    HumanAI* a = HumanAI_Get(agent);
    GraphNodeData* node = nullptr;
    if (!a->ptGraph || !position || !AIGraph_GetClosestNode(&node, a->ptGraph, position, 1) || !node) return;
    HumanAI_SetCurrentNode(agent, node->nID);
    a->nCurrentStartNode = a->nDestinationNode = node->nID;
}

const Real64x3* HumanAI_GetMovementQueueItemPosition(HumanAIMovementQueueItem* item) {
    return item ? &item->vPosition : nullptr;
}

// ---- Weapon queries ----

int32_t HumanAI_IsSniper(QTask* agent) {
    const WeaponType* type = CurrentWeaponType(agent);
    return type && type->eWeaponCategory == WEAPONCATEGORY_PRIMARY && type->eSightDisplayType == kSniperSight ? 1 : 0;
}

// 1 when the current weapon's first slot fires through a Gun task and that gun's projectile type
// is the missile task type; 0 when any of these types isn't registered.
int32_t HumanAI_IsRPGSoldier(QTask* agent) {
    const WeaponType* type = CurrentWeaponType(agent);
    if (!type || Gun_GetQTaskType() == QTASK_TYPE_UNDEFINED || type->atSlot[0].eFireType != int32_t(Gun_GetQTaskType()))
        return 0;
    const QTask* gun = QReference_GetQTask(type->atSlot[0].ptParameters);
    if (!gun || !QTask_IsQTaskTypeDerived(gun->nType, Gun_GetQTaskType())) return 0;
    const QTaskType missile = Missile_GetQTaskType();
    return missile != QTASK_TYPE_UNDEFINED && reinterpret_cast<const Gun*>(gun)->eProjectileType == int32_t(missile)
               ? 1
               : 0;
}

// 1 when the current weapon type is a shotgun.
int32_t HumanAI_IsShotGunSholdier(QTask* agent) {
    const WeaponType* type = CurrentWeaponType(agent);
    return type && type->eWeaponType == WEAPONTYPE_SHOTGUN ? 1 : 0;
}

// ---- Voices ----

QTask* HumanAI_PlaySoundAtPosition(QTask* agent, const char* sound, int32_t isQueued) {
    HumanAI* a = HumanAI_Get(agent);
    QTask* body = BodyOf(agent);
    if (!body || Human_IsDead(body) || !sound) return nullptr;
    if (a->nSoundCountdown > 0) {
        if (isQueued) HumanAI_AddSoundQueueItem(agent, sound);
        return nullptr;
    }
    QTask* started = SoundSys_NewSoundFn(Level_GetDynamicQTask(), sound);
    // Without a sound output (a dedicated server) a defined voice is still
    // spoken: its countdown spaces the agent's voices and moves its queue on.
    if (!started) {
        if (SoundSys_IsSoundDisabled() && SoundSys_GetSoundDef(sound)) a->nSoundCountdown = HUMANAI_SOUND_TICKS;
        return nullptr;
    }
    SoundSys_SetSoundPosition(started, &a->vEyePosition1);
    a->nSoundCountdown = HUMANAI_SOUND_TICKS;
    return started;
}

// Picks one of count names uniformly and plays it unqueued, so a pick made during a countdown is
// lost.
QTask* HumanAI_PlayRandomSoundAtPosition(QTask* agent, int32_t count, const char* const* sounds) {
    Random* random = GameState_GetRandomState();
    if (count <= 0 || !sounds || !random) return nullptr;
    const uint32_t pick = Random_GetRandomNumberBelowLimit(random, uint32_t(count));
    return HumanAI_PlaySoundAtPosition(agent, sounds[pick], 0);
}
