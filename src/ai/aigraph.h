// AI navigation graph: a node graph whose nodes are places AI soldiers stand
// on, with four node criteria (vehicle, door, view, stair), the nearest-node
// queries and the drop of nodes onto the ground.
#pragma once
#include <cstdint>

#include "ai/graph.h"

struct AIGraph {
    Graph tGraph;
    double fNodeCoverMidOffset;  // metres
    double fNodeCoverTopOffset;  // metres
    double fMaxHeightDifference;
    double fLinkWidth;
    double fLinkMaxDistanceToGround;
    double fPreciseLinkStep;
    double fMaxLinkLength;
    int32_t anEditor[2];
    uint8_t isPreciseLinkMethod;
    uint8_t isUpdateCover;
    int32_t nFloodfill;
    int32_t nDropNodes;
    List tCoverList;
};

// The context of "AIGraph_NodeLinkCheck" traces.
struct AIGraphNodeLinkCheck {
    uint8_t aReserved[4];
    AIGraph* ptGraph;
    uint8_t isFlag;
};

void AIGraph_Open();
void AIGraph_Close();
QTaskType AIGraph_GetQTaskType();

// 0: no node; 2: the position is within the node's radius; 1: outside it.
int32_t AIGraph_GetClosestNode(GraphNodeData** out, AIGraph* graph, const Real64x3* position, int32_t allowVehicle);
GraphNodeData* AIGraph_GetClosestNodeFromStartingNode(AIGraph* graph, GraphNodeData* start, const Real64x3* position,
                                                      int32_t steps);
void AIGraph_CheckNeighboursRecusivelyForClosestNode(AIGraph* graph, GraphNodeData* node, GraphNodeData** best,
                                                     double* bestDistance, const Real64x3* position, int32_t steps);
int32_t AIGraph_CheckNodeCriteria(const GraphNodeData* node, int32_t mask);
int32_t AIGraph_GetVehicleNodeCriteria();
int32_t AIGraph_GetDoorNodeCriteria();
int32_t AIGraph_GetViewNodeCriteria();
int32_t AIGraph_GetStairNodeCriteria();
QTaskEvent AIGraph_GetNodeLinkCheckQTaskEvent();
void AIGraph_DropNodesToGround(AIGraph* graph);
// Counts the nodes each node has a route to and writes the ten least
// connected to "GraphConnectivity<level id>.txt" in the working directory.
void AIGraph_ValidatePaths(AIGraph* graph);
int32_t AIGraph_GetLineNodeBorder2DCollision(Real64x3* out, const GraphNodeData* node, const Real64x3* from,
                                             const Real64x3* to);
int32_t AIGraph_FindAngle(const Real32x9* orientation, const Real32x3* direction);
