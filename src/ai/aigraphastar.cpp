/*
 * Runs A* over a navigation graph and can resume across calls: CreatePath expands at most `budget`
 * open entries per call and keeps its open and closed lists in the search, so a later call with
 * the same graph, start and goal continues where it stopped. All searches share one fixed pool of
 * search nodes, claimed round-robin, and two tables that map a graph node id to its open or closed
 * entry. The tables are zeroed and refilled from the search's own lists on every call, since
 * another search may have used them in between. Once the goal reaches the head of the open list,
 * its parent chain is copied into the path list and the open and closed entries go back to the
 * pool.
 */
#include "ai/aigraphastar.h"

#include <cmath>
#include <cstring>

#include "ai/aigraph.h"
#include "ai/graph.h"

namespace {

// Changing between vehicle and foot nodes costs 20 metres.
constexpr float kVehicleChangeCost = 81920.0f;

// Shared by every search; aptOpen and aptClosed hold valid pointers only during one CreatePath
// call.
struct AStarModule {
    AStarSearchNode aPool[ASTAR_POOL_NODES];
    int32_t nClaimIndex = 0;
    AStarSearchNode* aptOpen[GRAPH_MAX_NODES];
    AStarSearchNode* aptClosed[GRAPH_MAX_NODES];
};
AStarModule AStar_t{};

// Works because tNode is the first member of AStarSearchNode, so a list Node pointer is the search
// node's own address.
AStarSearchNode* AsSearchNode(Node* n) { return reinterpret_cast<AStarSearchNode*>(n); }

// Returns every entry of the list to the pool; the list ends empty.
void ReleaseList(List* list) {
    while (Node* n = List_RemHead(list)) AIGraphAStarSearch_ReleaseSearchNode(AsSearchNode(n));
}

// Coordinate differences rounded to real32, as the stored routes expect.
float Distance(const GraphNodeData* a, const GraphNodeData* b) {
    const float dx = static_cast<float>(a->vPosition.x - b->vPosition.x);
    const float dy = static_cast<float>(a->vPosition.y - b->vPosition.y);
    const float dz = static_cast<float>(a->vPosition.z - b->vPosition.z);
    // Used as the heuristic h; for example, nodes differing by (3, 4, 0) give 5.
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Guards every index into the id tables and every Graph_GetNode call made with a neighbour id.
bool ValidID(int32_t id) { return id >= 0 && id < GRAPH_MAX_NODES; }

}  // namespace

// Entries still linked in a search's lists stay linked, and the pool may hand them out again.
void AIGraphAStarSearch_FreeAllSearchNodes() {
    for (AStarSearchNode& n : AStar_t.aPool) n.isTaken = 0;
    AStar_t.nClaimIndex = 0;
}

// Only sets fields and never releases entries already in the lists, so use it on a new search and
// use AIGraphAStarSearch_Clear on a used one.
void AIGraphAStarSearch_InitSearchData(AIGraphAStarSearch* search) {
    List_Init(&search->tOpenList);
    List_Init(&search->tClosedList);
    List_Init(&search->tPathList);
    search->nFlags = 0;
    search->nGraphID = search->nStartNodeID = search->nGoalNodeID = -1;
    search->fPathCost = 0.0f;
}

AStarSearchNode* AIGraphAStarSearch_ClaimSearchNode() {
    AStarModule& m = AStar_t;
    // Scans forward from the last claim, wrapping at the end, for at most one full lap; for
    // example, with the index on the last slot and slot 0 free, one step lands on 0.
    for (int32_t steps = 0; m.aPool[m.nClaimIndex].isTaken && steps < ASTAR_POOL_NODES; ++steps)
        m.nClaimIndex = m.nClaimIndex == ASTAR_POOL_NODES - 1 ? 0 : m.nClaimIndex + 1;
    AStarSearchNode* n = &m.aPool[m.nClaimIndex];
    // True only when the lap found no free entry, which means the pool is exhausted.
    if (n->isTaken) return nullptr;
    // Resets every field so a reused entry carries no stale links, parent or costs.
    n->tNode.ptNext = n->tNode.ptPrev = nullptr;
    n->ptParent = nullptr;
    n->fG = n->fH = n->fF = 0.0f;
    n->nNodeID = -1;
    n->isTaken = 1;
    return n;
}

void AIGraphAStarSearch_ReleaseSearchNode(AStarSearchNode* node) { node->isTaken = 0; }

// Leaves nFlags alone, so the no-route bit set just before a Clear can still be read.
void AIGraphAStarSearch_Clear(AIGraphAStarSearch* search) {
    ReleaseList(&search->tPathList);
    ReleaseList(&search->tOpenList);
    ReleaseList(&search->tClosedList);
    search->nGraphID = search->nStartNodeID = search->nGoalNodeID = -1;
}

// Drops the first waypoint of the route and returns its entry to the pool.
void AIGraphAStarSearch_RemoveHeadFromCurrentPath(AIGraphAStarSearch* search) {
    if (Node* n = List_RemHead(&search->tPathList)) AIGraphAStarSearch_ReleaseSearchNode(AsSearchNode(n));
}

// Inserted after the last entry whose f is not greater: the same place as
// before the first greater one, found from the tail where new entries of a
// consistent estimate mostly belong.
void AIGraphAStarSearch_AddNodeToSearchPrioriyList(AIGraphAStarSearch* search, AStarSearchNode* node) {
    // Example: with open f values 2, 5, 5, 9 and a new entry of 5, the walk stops at the second 5
    // and the new entry goes in before 9.
    Node* at = List_Last(&search->tOpenList);
    while (at && AsSearchNode(at)->fF > node->fF) at = Node_Prev(at);
    if (at)
        Node_InsertAfter(at, &node->tNode);
    else
        List_AddHead(&search->tOpenList, &node->tNode);
}

// The goal's parent chain runs through open and closed entries that are released at the end, so
// each step is copied into a fresh pool entry and added at the head, which gives a start-first
// route whose copies have no parent. fPathCost takes the goal's g.
int32_t AIGraphAStarSearch_BuildPathFromClosedList(AIGraphAStarSearch* search, AStarSearchNode* goal) {
    search->fPathCost = goal->fG;
    for (const AStarSearchNode* e = goal; e; e = e->ptParent) {
        AStarSearchNode* copy = AIGraphAStarSearch_ClaimSearchNode();
        if (!copy) {
            AIGraphAStarSearch_Clear(search);
            return 0;
        }
        copy->nNodeID = e->nNodeID;
        copy->fG = e->fG;
        copy->fH = e->fH;
        copy->fF = e->fF;
        List_AddHead(&search->tPathList, &copy->tNode);
    }
    // Released only after copying, because the chain being walked lives in these lists.
    ReleaseList(&search->tOpenList);
    ReleaseList(&search->tClosedList);
    return 1;
}

int32_t AIGraphAStarSearch_CreatePath(AIGraphAStarSearch* search, int32_t graphID, int32_t startID, int32_t goalID,
                                      uint32_t budget) {
    AStarModule& m = AStar_t;
    // The tables are shared, so pointers left by another search are wiped before this search's
    // entries are indexed again.
    std::memset(m.aptOpen, 0, sizeof m.aptOpen);
    std::memset(m.aptClosed, 0, sizeof m.aptClosed);
    Graph* graph = Graph_GetGraph(graphID);
    if (!graph || !ValidID(startID) || !ValidID(goalID)) return 0;
    GraphNodeData* goal = Graph_GetNode(graph, goalID);
    GraphNodeData* start = Graph_GetNode(graph, startID);
    if (!goal || !start) return 0;
    const int32_t vehicle = AIGraph_GetVehicleNodeCriteria();

    // Same ids as the previous call, so the saved lists are reused instead of starting over.
    if (search->nGraphID == graphID && search->nStartNodeID == startID && search->nGoalNodeID == goalID) {
        // A route already found stays as it is.
        if (!List_IsEmpty(&search->tPathList)) return 1;
        for (Node* n = List_First(&search->tOpenList); n; n = Node_Next(n))
            m.aptOpen[AsSearchNode(n)->nNodeID] = AsSearchNode(n);
        for (Node* n = List_First(&search->tClosedList); n; n = Node_Next(n))
            m.aptClosed[AsSearchNode(n)->nNodeID] = AsSearchNode(n);
    } else {
        AIGraphAStarSearch_Clear(search);
        // Cleared first: flag bit 0 tells an unreachable goal only.
        search->nFlags = 0;
        // The start entry gets g = 0 and f = h, its straight distance to the goal.
        AStarSearchNode* s = AIGraphAStarSearch_ClaimSearchNode();
        if (!s) return 0;
        s->nNodeID = startID;
        s->fH = s->fF = Distance(start, goal);
        search->nGraphID = graphID;
        search->nStartNodeID = startID;
        search->nGoalNodeID = goalID;
        AIGraphAStarSearch_AddNodeToSearchPrioriyList(search, s);
        m.aptOpen[startID] = s;
    }

    // Each pass expands the cheapest open entry. The budget counts expansions, so ASTAR_NO_BUDGET
    // runs to the end; stopping on the budget keeps both lists for a later call.
    for (uint32_t expanded = 0; !List_IsEmpty(&search->tOpenList) && expanded < budget; ++expanded) {
        AStarSearchNode* c = AsSearchNode(List_First(&search->tOpenList));
        // The goal is tested when it is taken from the open list, not when first reached, so a
        // cheaper route found in the meantime can still replace it.
        if (c->nNodeID == goalID) return AIGraphAStarSearch_BuildPathFromClosedList(search, c);
        const GraphNodeData* cNode = Graph_GetNode(graph, c->nNodeID);
        // Link slots are filled from the front, and the first null slot ends them.
        for (const GraphLink* link : cNode->aptLinks) {
            if (!link) break;
            // A link is shared by its two nodes, so the neighbour is whichever end is not the
            // current node.
            const int32_t nID = link->nNodeID1 == c->nNodeID ? link->nNodeID2 : link->nNodeID1;
            const GraphNodeData* nNode = ValidID(nID) ? Graph_GetNode(graph, nID) : nullptr;
            if (!nNode) continue;
            float g = c->fG + link->fLength;
            // g is the current g plus the link length, plus the change cost when exactly one of
            // the two nodes has the vehicle criterion, plus the neighbour's weight; for example, g
            // 10, link 5, weight 0 and no change give 15.
            if ((cNode->nCriteria & vehicle) != (nNode->nCriteria & vehicle)) g += kVehicleChangeCost;
            g += nNode->fWeight;
            const float h = Distance(goal, nNode);
            const float f = g + h;
            // A non-number from a damaged graph would never compare as worse.
            if (std::isnan(f)) continue;
            AStarSearchNode* e = m.aptOpen[nID];
            if (e) {
                // An open entry with an equal f is still replaced and takes the new parent.
                if (f > e->fF) continue;
                Node_Remove(&e->tNode);
                m.aptOpen[nID] = nullptr;
            } else if ((e = m.aptClosed[nID]) != nullptr) {
                // Reopened only when strictly cheaper: an equal cost over a
                // zero-length link would reopen the pair for ever.
                if (f >= e->fF) continue;
                Node_Remove(&e->tNode);
                m.aptClosed[nID] = nullptr;
            } else if ((e = AIGraphAStarSearch_ClaimSearchNode()) == nullptr) {
                // The pool ran out, so the whole search is dropped and bit 0 of nFlags stays
                // clear.
                AIGraphAStarSearch_Clear(search);
                return 0;
            }
            e->nNodeID = nID;
            e->ptParent = c;
            e->fG = g;
            e->fH = h;
            e->fF = f;
            AIGraphAStarSearch_AddNodeToSearchPrioriyList(search, e);
            m.aptOpen[nID] = e;
        }
        // c stayed in the open list while its links were checked; only now does it move to the
        // head of the closed list.
        Node_Remove(&c->tNode);
        m.aptOpen[c->nNodeID] = nullptr;
        List_AddHead(&search->tClosedList, &c->tNode);
        m.aptClosed[c->nNodeID] = c;
    }
    // An empty open list means every reachable node was expanded without the goal reaching the
    // head.
    if (List_IsEmpty(&search->tOpenList)) {
        search->nFlags |= ASTAR_FLAG_NO_ROUTE;
        AIGraphAStarSearch_Clear(search);
        return 0;
    }
    // The budget ran out with entries still open, so the search can be resumed.
    return 1;
}

List* AIGraphAStarSearch_GetPath(AIGraphAStarSearch* search, int32_t graphID, int32_t startID, int32_t goalID) {
    // Null unless the ids match this search and a route has been built, so a search still in
    // progress yields nothing.
    if (search->nGraphID != graphID || search->nStartNodeID != startID || search->nGoalNodeID != goalID) return nullptr;
    return List_IsEmpty(&search->tPathList) ? nullptr : &search->tPathList;
}
