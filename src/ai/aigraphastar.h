// Resumable A* route search over an AI navigation graph. Every search draws
// its nodes from one fixed pool and finds open and closed entries through two
// id-indexed tables, so a search allocates nothing.
#pragma once
#include <cstdint>

#include "foundation/node.h"

constexpr int32_t ASTAR_POOL_NODES = 10000;
constexpr uint32_t ASTAR_NO_BUDGET = 0xFFFFFFFFu;
constexpr int32_t ASTAR_FLAG_NO_ROUTE = 1;

struct AStarSearchNode {
    Node tNode;  // in one of the three lists of one search
    int32_t nNodeID;  // -1 after claiming
    AStarSearchNode* ptParent;  // null for the start and in route copies
    float fG;
    float fH;
    float fF;
    uint8_t isTaken;
};

struct AIGraphAStarSearch {
    List tOpenList;  // by f, lowest first; equal f in insertion order
    List tClosedList;  // most recently expanded first
    List tPathList;  // the route, start first
    int32_t nFlags;
    int32_t nGraphID;
    int32_t nStartNodeID;
    int32_t nGoalNodeID;
    float fPathCost;
};

// Marks every pool node free and restarts the claims at 0.
void AIGraphAStarSearch_FreeAllSearchNodes();

void AIGraphAStarSearch_InitSearchData(AIGraphAStarSearch* search);
// 1: the route was found (or is held), or the budget ran out with the search
// still open; call again with the same ids to go on. 0: no route (flag bit 0
// set), no such graph, start or goal, or the pool ran out (flag bit 0 clear).
int32_t AIGraphAStarSearch_CreatePath(AIGraphAStarSearch* search, int32_t graphID, int32_t startID, int32_t goalID,
                                      uint32_t budget);
List* AIGraphAStarSearch_GetPath(AIGraphAStarSearch* search, int32_t graphID, int32_t startID, int32_t goalID);
void AIGraphAStarSearch_Clear(AIGraphAStarSearch* search);
void AIGraphAStarSearch_RemoveHeadFromCurrentPath(AIGraphAStarSearch* search);
AStarSearchNode* AIGraphAStarSearch_ClaimSearchNode();
void AIGraphAStarSearch_ReleaseSearchNode(AStarSearchNode* node);
void AIGraphAStarSearch_AddNodeToSearchPrioriyList(AIGraphAStarSearch* search, AStarSearchNode* node);
// 1 when the whole route was copied; 0 when the pool ran out (S cleared).
int32_t AIGraphAStarSearch_BuildPathFromClosedList(AIGraphAStarSearch* search, AStarSearchNode* goal);
