// Graph node editor object (one node of its parent graph, gone after its
// first tick) and the node-criteria registry: 32 named bits that become script
// constants, so a node's criteria text evaluates to its bit mask.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct GameMaterial;
struct GraphNodeData;
struct World;

constexpr int32_t GRAPHNODE_CRITERIA_SLOTS = 32;
constexpr uint32_t GRAPHNODE_GROUP = 0x04000000u;

struct GraphNode {
    QTask tQTask;  // the EditorRigidObj record
    int32_t nNodeID;  // "Node ID"; the graph is the parent task
    uint8_t isTextsShown;
    World* ptWorld;
    QTask* aptTexts[3];
};

void GraphNode_Open();
void GraphNode_Close();
QTaskType GraphNode_GetQTaskType();
QTaskEvent GraphNode_GetNodeStartsEnterHandlerEvent();

int32_t GraphNode_RegisterCriteria(const char* name);
void GraphNode_RemoveCriteria(int32_t mask);
int32_t GraphNode_GetCriteriaBitPosition(int32_t mask);

GraphNodeData* GraphNode_GetData(QTask* graphNode);
float GraphNode_GetScaleInterval();
void GraphNode_PrintText();

// Ground probes from one metre above the node.
GameMaterial* GraphNode_GetMaterialUnderNode(const GraphNodeData* node);
void GraphNode_UpdateNodeGroundInfo(GraphNodeData* node);
