/*
 * Registers the AIGraph level object, a Graph subtype with cover offsets, link-building parameters
 * and two editor buttons, and answers node queries on its graphs. AIGraph_Open builds the
 * parameter list, registers the type with its handlers and four node criteria, all kept in
 * AIGraph_t until AIGraph_Close releases them. The update handler acts on button presses: dropping
 * nodes onto the ground by paired traces, and recomputing and saving cover; loading reads the
 * cover data back. The queries find the closest node by a full scan or a greedy walk over links,
 * clip a segment against a node's square, turn a direction into a bearing and write a
 * path-connectivity report.
 */
#include "ai/aigraph.h"

#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <vector>

#include "ai/aigraphastar.h"
#include "ai/aigraphcover.h"
#include "ai/graphnode.h"
#include "foundation/qtask.h"
#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

constexpr double kDropRaise = 409.6;
constexpr double kDropReach = 409600.0;
constexpr uint32_t kDropGroups = 0x98000000u;

// State of the module: the registered type, its parameter list, the lazily created link-check
// event and the four criteria masks, which are ORed together on close and tested with AND.
struct AIGraphModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    QTaskEvent eNodeLinkCheck = QTASK_EVENT_NULL;
    int32_t nVehicle = 0, nDoor = 0, nView = 0, nStair = 0;
};
AIGraphModule AIGraph_t;

AIGraph* AsAIGraph(QTask* task) { return reinterpret_cast<AIGraph*>(task); }

// The base create handler runs first, then the editor defaults are set over whatever it left.
void* AIGraph_CreateHandler(QTask* task, void* context) {
    QTask_TriggerBaseHandler(task, AIGraph_t.eType, QTASK_EVENT_CREATE, context);
    AIGraph* g = AsAIGraph(task);
    g->fNodeCoverMidOffset = 1.0;
    g->fNodeCoverTopOffset = 2.0;
    g->fMaxHeightDifference = 3.0;
    g->fLinkWidth = 0.3;
    g->fLinkMaxDistanceToGround = 1.0;
    g->fPreciseLinkStep = 0.05;
    g->fMaxLinkLength = 30.0;
    g->anEditor[0] = g->anEditor[1] = -1;
    g->isPreciseLinkMethod = g->isUpdateCover = 0;
    g->nFloodfill = g->nDropNodes = 0;
    List_Init(&g->tCoverList);
    return nullptr;
}

// Cover items are freed before the base delete handler runs.
void* AIGraph_DeleteHandler(QTask* task) {
    AIGraph_FreeCoverItems(AsAIGraph(task));
    return QTask_TriggerBaseHandlerNoContext(task, AIGraph_t.eType, QTASK_EVENT_DELETE);
}

// A graph with no level id gets a fresh unique one before anything else.
void* AIGraph_UpdateInternalDataHandler(QTask* task, void* context) {
    AIGraph* g = AsAIGraph(task);
    if (Level_GetLevelQTaskIDFromQTask(task) < 0) Level_DefineQTaskID(Level_GetUniqueQTaskID(), task);
    // Read before the base handler is triggered, so the test further down uses the value the
    // update arrived with.
    const bool updatePressed = g->tGraph.nUpdate != 0;
    // Offsets above 100 were given in world units.
    if (g->fNodeCoverMidOffset > 100.0) g->fNodeCoverMidOffset /= 4096.0;
    // An offset of 8192 becomes 2.0, while 100 or less is left as it is.
    if (g->fNodeCoverTopOffset > 100.0) g->fNodeCoverTopOffset /= 4096.0;
    QTask_TriggerBaseHandler(task, AIGraph_t.eType, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
    if (g->nDropNodes) {
        // Cleared before the drop, so each press of the button drops the nodes once.
        g->nDropNodes = 0;
        AIGraph_DropNodesToGround(g);
    }
    // Cover is recomputed and saved only when the graph's own update is pressed while the cover
    // option is set.
    if (updatePressed && g->isUpdateCover) {
        AIGraph_UpdateNodeCover(g);
        AIGraph_SaveNodeCoverData(g);
    }
    return nullptr;
}

void* AIGraph_UpdateInternalDataAfterLoadHandler(QTask* task) {
    QTask_TriggerBaseHandlerNoContext(task, AIGraph_t.eType, Level_GetUpdateInternalDataAfterLoadEvent());
    AIGraph_LoadNodeCoverData(AsAIGraph(task));
    return nullptr;
}

const LevelObjectType AIGraph_tType = {
    "AIGraph", sizeof(AIGraph), Graph_GetQTaskType, LEVELOBJECT_SAVED_NO_CHILDREN,
    AIGraph_CreateHandler, QTask_NullHandlerNoContext, AIGraph_DeleteHandler, AIGraph_UpdateInternalDataHandler,
    nullptr, nullptr, &AIGraph_t.ptParameterList, nullptr,
};

double Distance2(const Real64x3& a, const Real64x3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// The distance the walk compares: from real32 coordinate differences.
double WalkDistance(const GraphNodeData* node, const Real64x3* position) {
    Real64x3 at;
    Graph_GetNodePos(&at, node);
    const float dx = static_cast<float>(at.x - position->x), dy = static_cast<float>(at.y - position->y),
                dz = static_cast<float>(at.z - position->z);
    return std::sqrt(static_cast<double>(dx * dx + dy * dy + dz * dz));
}

GraphNodeData* OtherEnd(Graph* g, const GraphLink* link, const GraphNodeData* node) {
    return Graph_GetNode(g, link->nNodeID1 == node->nID ? link->nNodeID2 : link->nNodeID1);
}

}  // namespace

void AIGraph_Open() {
    AIGraphModule& m = AIGraph_t;
    const int32_t real64 = Level_GetParameterTypeReal64();
    const int32_t bool8 = Level_GetParameterTypebool8();
    const int32_t button = Level_GetParameterTypePushButton();
    // The 11 matches the parameters added below, two of them push buttons.
    ParameterList* p = ParameterList_Derive(Graph_GetParameterList(), 11);
    p = ParameterList_AddParameter(p, offsetof(AIGraph, fNodeCoverMidOffset), real64, "Node cover midoffset", 7,
                                   nullptr);
    p = ParameterList_AddParameter(p, offsetof(AIGraph, fNodeCoverTopOffset), real64, "Node cover topoffset", 5,
                                   nullptr);
    p = ParameterList_AddParameter(p, offsetof(AIGraph, fMaxHeightDifference), real64,
                                   "Max height difference between linked nodes", 7, nullptr);
    p = ParameterList_AddParameterMinMax(p, offsetof(AIGraph, fLinkWidth), real64, "Width of node links", 7, 0.3,
                                         20.0);
    p = ParameterList_AddParameter(p, offsetof(AIGraph, fLinkMaxDistanceToGround), real64,
                                   "Link maximum distance to ground", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(AIGraph, fMaxLinkLength), real64, "Max Link-length", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(AIGraph, isPreciseLinkMethod), bool8,
                                   "Use precise link method (SLOW!)", 7, nullptr);
    p = ParameterList_AddParameterMinMax(p, offsetof(AIGraph, fPreciseLinkStep), real64,
                                         "Precise link method step value", 7, 0.01, 1.0);
    p = ParameterList_AddParameter(p, offsetof(AIGraph, isUpdateCover), bool8, "Update & Display CoverInfo", 7,
                                   nullptr);
    p = ParameterList_AddParameter(p, offsetof(AIGraph, nFloodfill), button, "Floodfill from active node", 6,
                                   nullptr);
    m.ptParameterList =
        ParameterList_AddParameter(p, offsetof(AIGraph, nDropNodes), button, "Drop nodes to ground", 6, nullptr);
    // The type must exist before handlers are linked to it and before the node data size is set on
    // it.
    const QTaskType t = m.eType = LevelObject_NewType<AIGraph_tType>();
    QTask_LinkQTaskEventHandlerNoContextFn(t, Graph_GetInitDataQTaskEvent(), QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerFn(t, Graph_GetCreateNodeQTaskEvent(), QTask_NullHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetUpdateInternalDataAfterLoadEvent(),
                                           AIGraph_UpdateInternalDataAfterLoadHandler);
    m.nVehicle = GraphNode_RegisterCriteria("NODECRITERIA_VEHICLE");
    m.nDoor = GraphNode_RegisterCriteria("NODECRITERIA_DOOR");
    m.nView = GraphNode_RegisterCriteria("NODECRITERIA_VIEW");
    m.nStair = GraphNode_RegisterCriteria("NODECRITERIA_STAIR");
    Graph_SetGraphNodeDataSize(t, sizeof(GraphNodeData));
    AIGraphAStarSearch_FreeAllSearchNodes();
}

void AIGraph_Close() {
    AIGraphModule& m = AIGraph_t;
    GraphNode_RemoveCriteria(m.nVehicle | m.nDoor | m.nView | m.nStair);
    m.nVehicle = m.nDoor = m.nView = m.nStair = 0;
    if (m.eNodeLinkCheck != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(m.eNodeLinkCheck);
    m.eNodeLinkCheck = QTASK_EVENT_NULL;
    LevelObject_DeleteType(&m.eType, &m.ptParameterList, nullptr);
}

QTaskType AIGraph_GetQTaskType() { return AIGraph_t.eType; }
int32_t AIGraph_GetVehicleNodeCriteria() { return AIGraph_t.nVehicle; }
int32_t AIGraph_GetDoorNodeCriteria() { return AIGraph_t.nDoor; }
int32_t AIGraph_GetViewNodeCriteria() { return AIGraph_t.nView; }
int32_t AIGraph_GetStairNodeCriteria() { return AIGraph_t.nStair; }

// Created on first use, and only once the type is registered; before AIGraph_Open this returns
// QTASK_EVENT_NULL. AIGraph_Close deletes it.
QTaskEvent AIGraph_GetNodeLinkCheckQTaskEvent() {
    if (AIGraph_t.eNodeLinkCheck == QTASK_EVENT_NULL && AIGraph_t.eType != QTASK_TYPE_UNDEFINED)
        AIGraph_t.eNodeLinkCheck = QTask_NewQTaskEventFn(AIGraph_t.eType, "AIGraph_NodeLinkCheck");
    return AIGraph_t.eNodeLinkCheck;
}

int32_t AIGraph_CheckNodeCriteria(const GraphNodeData* node, int32_t mask) { return (node->nCriteria & mask) ? 1 : 0; }

// A full scan over every id up to the capacity, skipping view nodes and, unless allowed, vehicle
// nodes. Returns 0 with no node, 2 when the nearest lies inside 4096 times its radius, else 1:
// with radius 0.5, a node 1000 away gives 2 and one 3000 away gives 1.
int32_t AIGraph_GetClosestNode(GraphNodeData** out, AIGraph* graph, const Real64x3* position, int32_t allowVehicle) {
    *out = nullptr;
    Graph* g = &graph->tGraph;
    const int32_t skip = AIGraph_t.nView | (allowVehicle ? 0 : AIGraph_t.nVehicle);
    double best = 0.0;
    for (int32_t id = 0; id < g->nCapacity; ++id) {
        GraphNodeData* n = Graph_GetNode(g, id);
        if (!n || AIGraph_CheckNodeCriteria(n, skip)) continue;
        Real64x3 at;
        Graph_GetNodePos(&at, n);
        const double d = Distance2(at, *position);
        // Squared distances keep the order, so the root is taken once, for the final test.
        if (!*out || d < best) {
            *out = n;
            best = d;
        }
    }
    if (!*out) return 0;
    return std::sqrt(best) < static_cast<double>((*out)->fRadius) * 4096.0 ? 2 : 1;
}

// A greedy walk rather than a recursion: each step moves to the current node's nearest linked
// neighbour and stops once that neighbour is no nearer than the best found. A vehicle node is
// entered only from another vehicle node.
void AIGraph_CheckNeighboursRecusivelyForClosestNode(AIGraph* graph, GraphNodeData* node, GraphNodeData** best,
                                                     double* bestDistance, const Real64x3* position, int32_t steps) {
    for (; steps > 0; --steps) {
        const bool fromVehicle = AIGraph_CheckNodeCriteria(node, AIGraph_t.nVehicle);
        GraphNodeData* nearest = nullptr;
        double nearestDistance = 0.0;
        for (GraphLink* link : node->aptLinks) {
            if (!link) continue;
            GraphNodeData* other = OtherEnd(&graph->tGraph, link, node);
            if (!other || (!fromVehicle && AIGraph_CheckNodeCriteria(other, AIGraph_t.nVehicle))) continue;
            const double d = WalkDistance(other, position);
            if (!nearest || d < nearestDistance) {
                nearest = other;
                nearestDistance = d;
            }
        }
        // With no best yet the first step is always taken, even if it leads further than the
        // start, which is never measured.
        if (!nearest || (*best && nearestDistance >= *bestDistance)) return;
        *best = nearest;
        *bestDistance = nearestDistance;
        node = nearest;
    }
}

GraphNodeData* AIGraph_GetClosestNodeFromStartingNode(AIGraph* graph, GraphNodeData* start, const Real64x3* position,
                                                      int32_t steps) {
    GraphNodeData* best = nullptr;
    double bestDistance = 0.0;
    AIGraph_CheckNeighboursRecusivelyForClosestNode(graph, start, &best, &bestDistance, position, steps);
    // The start comes back only when it has no usable neighbour.
    return best ? best : start;
}

// Needs the active world; without one no node moves. Each node is raised by kDropRaise, then
// traced kDropReach down and up from that point, and moved onto the hit nearer the raised point.
void AIGraph_DropNodesToGround(AIGraph* graph) {
    Graph* g = &graph->tGraph;
    if (!World_ptActiveWorld) return;
    AIGraphNodeLinkCheck filter{};
    filter.ptGraph = graph;
    // The trace mask is the one the detection sight test uses besides forests.
    filter.isFlag = 1;
    const QTaskEvent event = AIGraph_GetNodeLinkCheckQTaskEvent();
    for (int32_t id = 0; id < g->nCapacity; ++id) {
        GraphNodeData* n = Graph_GetNode(g, id);
        if (!n) continue;
        Real64x3 p;
        Graph_GetNodePos(&p, n);
        p.z += kDropRaise;
        const Real64x3 from[2] = {p, p};
        const Real64x3 to[2] = {{p.x, p.y, p.z - kDropReach}, {p.x, p.y, p.z + kDropReach}};
        TraceLinesResult hits[2]{};
        World_TraceLines(World_ptActiveWorld, hits, from, to, 2, event, &filter, kDropGroups);
        const TraceLinesResult& down = hits[0];
        const TraceLinesResult& up = hits[1];
        const TraceLinesResult* chosen = nullptr;
        // With two hits the smaller height gap wins and a tie goes to the upward hit; with no hit
        // the node keeps its position.
        if (down.isHit && up.isHit)
            chosen = std::fabs(up.vHitPoint.z - p.z) <= std::fabs(down.vHitPoint.z - p.z) ? &up : &down;
        else if (down.isHit)
            chosen = &down;
        else if (up.isHit)
            chosen = &up;
        if (chosen) Graph_UpdateNodePos(g, id, &chosen->vHitPoint);
    }
}

// Clips the segment against the four lines x = at.x ± r and y = at.y ± r, taken whole, not as
// edges, and keeps the earliest crossing. Radius 1 gives r = 4096; from x = −10000 to x = 10000
// crosses x = −4096 at u = 0.295 and x = 4096 at 0.705, so 0.295 is used. With no crossing t stays
// 1, out is the end point and 0 is returned.
int32_t AIGraph_GetLineNodeBorder2DCollision(Real64x3* out, const GraphNodeData* node, const Real64x3* from,
                                             const Real64x3* to) {
    Real64x3 at;
    Graph_GetNodePos(&at, node);
    const double r = static_cast<double>(node->fRadius) * 4096.0;
    const struct {
        double line, a, b;
    } lines[4] = {
        {at.x - r, from->x, to->x},
        {at.x + r, from->x, to->x},
        {at.y + r, from->y, to->y},
        {at.y - r, from->y, to->y},
    };
    double t = 1.0;
    bool crossed = false;
    for (const auto& l : lines) {
        // An end lying exactly on a line counts as not below it, so a segment that only touches a
        // line does not cross it.
        if ((l.a < l.line) == (l.b < l.line)) continue;
        const double u = (l.line - l.a) / (l.b - l.a);
        if (!crossed || u < t) t = u;
        crossed = true;
    }
    *out = Real64x3{from->x + t * (to->x - from->x), from->y + t * (to->y - from->y), from->z + t * (to->z - from->z)};
    return crossed ? 1 : 0;
}

// A zero direction gives 0. The angle from the frame's forward y axis is taken as a fraction of
// REAL64_PI_NEAREST, and its sign comes from the local x.
int32_t AIGraph_FindAngle(const Real32x9* orientation, const Real32x3* direction) {
    if (direction->x == 0.0f && direction->y == 0.0f && direction->z == 0.0f) return 0;
    Real32x3 local;
    Real32x9_MulTransposedReal32x3(&local, orientation, direction);
    const double length = std::sqrt(static_cast<double>(local.x) * local.x + static_cast<double>(local.y) * local.y +
                                    static_cast<double>(local.z) * local.z);
    // Clamped, so rounding can never push the cosine outside the arc cosine's domain.
    double a = std::acos(std::fmax(-1.0, std::fmin(1.0, local.y / length))) / REAL64_PI_NEAREST;
    if (local.x > 0.0f) a = -a;
    // Straight ahead gives 0. A positive local x makes a negative and gives −180a, while the other
    // side maps through 359 − 180a.
    return static_cast<int32_t>(a <= 0.0 ? -180.0 * a : 359.0 - 180.0 * a);
}

// Quadratic in the node count (one search per pair): an editor check only.
void AIGraph_ValidatePaths(AIGraph* graph) {
    Graph* g = &graph->tGraph;
    const int32_t levelID = Level_GetLevelQTaskIDFromQTask(&g->tQTask);
    // Ids past GRAPH_MAX_NODES are not checked.
    const int32_t capacity = g->nCapacity < GRAPH_MAX_NODES ? g->nCapacity : GRAPH_MAX_NODES;
    std::vector<int32_t> counts(static_cast<size_t>(capacity), -1);
    for (int32_t id = 0; id < capacity; ++id) {
        const GraphNodeData* n = Graph_GetNode(g, id);
        // −1 marks a missing or view node, which takes no part in any search; the rest start at 0.
        if (n && !AIGraph_CheckNodeCriteria(n, AIGraph_t.nView)) counts[static_cast<size_t>(id)] = 0;
    }
    AIGraphAStarSearch search;
    AIGraphAStarSearch_InitSearchData(&search);
    for (int32_t i = 0; i < capacity; ++i) {
        if (counts[static_cast<size_t>(i)] < 0) continue;
        for (int32_t j = i + 1; j < capacity; ++j) {
            if (counts[static_cast<size_t>(j)] < 0) continue;
            AIGraphAStarSearch_Clear(&search);
            // Each pair is searched once with no budget, and a path found counts for both ends.
            if (AIGraphAStarSearch_CreatePath(&search, levelID, i, j, ASTAR_NO_BUDGET)) {
                ++counts[static_cast<size_t>(i)];
                ++counts[static_cast<size_t>(j)];
            }
        }
    }
    AIGraphAStarSearch_Clear(&search);
    // Ten slots filled in id order; a node takes the first slot that is empty
    // or holds a better connected node.
    int32_t least[10], leastCount[10] = {};
    for (int32_t& s : least) s = -1;
    for (int32_t id = 0; id < capacity; ++id) {
        const int32_t c = counts[static_cast<size_t>(id)];
        if (c < 0) continue;
        for (int32_t s = 0; s < 10; ++s)
            if (least[s] < 0 || leastCount[s] > c) {
                least[s] = id;
                leastCount[s] = c;
                break;
            }
    }
    char name[48];
    std::snprintf(name, sizeof name, "GraphConnectivity%i.txt", levelID);
    // One report file per graph, named by level id; when it cannot be opened nothing is written
    // and nothing is reported.
    std::FILE* f = std::fopen(name, "w");
    if (!f) return;
    std::fprintf(f, "\n 10 least connected nodes for Graph: %d \n", levelID);
    // Printing stops at the first empty slot, so a graph with fewer than ten counted nodes lists
    // only those.
    for (int32_t s = 0; s < 10 && least[s] >= 0; ++s) std::fprintf(f, "%i (%i), ", least[s], leastCount[s]);
    std::fclose(f);
}
