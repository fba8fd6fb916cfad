// Cover data of the navigation graph: for each node, which directions offer
// cover at low height and not at head height, kept as cover items and stored
// in the mission's cover file "MISSION:graphs/graphcover%d.dat".
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ai/aigraph.h"

constexpr int32_t AIGRAPH_COVER_DIRECTIONS = 32;
constexpr int32_t AIGRAPH_COVER_HEIGHTS = 4;
constexpr int32_t AIGRAPH_COVER_LOCKED = 1;
// An "AICN" chunk: 12 reserved bytes, 32 masks, the node id.
constexpr uint32_t AIGRAPH_COVER_RECORD_SIZE = 144;

struct AIGraphCoverItem {
    Node tNode;  // in the graph's cover list
    int32_t nFlags;
    int32_t anDirectionMasks[AIGRAPH_COVER_DIRECTIONS];  // bit h: the ray at height h hit
    int32_t nNodeID;
};

void AIGraph_UpdateNodeCover(AIGraph* graph);
void AIGraph_DecideCoverItemForNode(AIGraph* graph, GraphNodeData* node);
void AIGraph_SaveNodeCoverData(AIGraph* graph);
void AIGraph_LoadNodeCoverData(AIGraph* graph);
// The cover file's image of the items of `items` (a cover list), in order, as
// AIGraph_SaveNodeCoverData writes it; empty when it cannot be laid out.
std::vector<uint8_t> AIGraph_WriteNodeCoverImage(const List* items);
// Reads a cover file image already in memory; a damaged one changes nothing.
void AIGraph_LoadNodeCoverImage(AIGraph* graph, const uint8_t* image, size_t size);
int32_t AIGraph_GetCoverSectorFromPosition(AIGraph* graph, const Real64x3* from, const Real64x3* to);
int32_t AIGraph_CoverNodeProvidesCoverFromPosition(AIGraph* graph, const AIGraphCoverItem* item,
                                                   const Real64x3* threat);
void AIGraph_LockCoverNode(AIGraphCoverItem* item);
void AIGraph_UnlockCoverNode(AIGraph* graph, int32_t nodeID);
void AIGraph_DisplayNodeCoverItem(AIGraph* graph, const AIGraphCoverItem* item);
// Frees every cover item of the graph.
void AIGraph_FreeCoverItems(AIGraph* graph);
