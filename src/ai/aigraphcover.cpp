/*
 * Works out, for each node of an AI graph, which horizontal directions give it cover, keeps the
 * result as a list of items on the graph, and saves and loads that list as a TVF file.
 * DecideCoverItemForNode casts rays from a node at each height in kHeights, in evenly spaced
 * directions, and stores for each direction a bit mask of the heights whose ray hit something.
 * UpdateNodeCover does this for every node. The list is written as a container with one header
 * chunk and one chunk per item, and is read back through the same layout, skipping records that do
 * not match a live node. At run time, a threat's bearing from a node picks the direction whose
 * mask decides whether the node is covered.
 */
#include "ai/aigraphcover.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "environment/forest.h"
#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/lstring.h"
#include "foundation/tvf.h"
#include "level/level.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// Ray start heights above the node position, lowest first; index h sets bit h in a direction's
// mask.
constexpr double kHeights[AIGRAPH_COVER_HEIGHTS] = {1228.8, 2048.0, 4915.2, 7782.4};
constexpr double kRayLength = 8192.0;
// Together with the forest group, these make up the group mask passed to World_TraceLines.
constexpr uint32_t kRigidGroup = 0x08000000u;
constexpr uint32_t kSplineGroup = 0x10000000u;
// Written into the header; a file with any other version is ignored on load.
constexpr uint32_t kVersion = 1;
// Mask bit of height index 3; a hit there stops a direction from counting towards cover.
constexpr int32_t kHeadHeightBit = 1 << 3;

void CoverFilePath(char* out, size_t size, AIGraph* graph) {
    // One file per level, named by the level's task id.
    String_sprintf(out, size, "MISSION:graphs/graphcover%d.dat",
                   Level_GetLevelQTaskIDFromQTask(&graph->tGraph.tQTask));
}

// Little-endian whatever the host order; for example, 0x01020304 is stored as 04 03 02 01.
void PutLE32(uint8_t* p, uint32_t v) {
    for (int32_t i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Appended at the tail, so the list keeps the order in which items were decided or loaded; the
// item belongs to the list until AIGraph_FreeCoverItems deletes it.
AIGraphCoverItem* NewItem(AIGraph* graph, int32_t nodeID) {
    auto* item = new AIGraphCoverItem{};
    item->nNodeID = nodeID;
    List_AddTail(&graph->tCoverList, &item->tNode);
    return item;
}

}  // namespace

// Deletes every item and leaves the list empty.
void AIGraph_FreeCoverItems(AIGraph* graph) {
    while (Node* n = List_RemHead(&graph->tCoverList)) delete reinterpret_cast<AIGraphCoverItem*>(n);
}

// Old items are dropped first, then ids are scanned from 0, so the new items come out in id order
// and empty slots are skipped.
void AIGraph_UpdateNodeCover(AIGraph* graph) {
    AIGraph_FreeCoverItems(graph);
    Graph* g = &graph->tGraph;
    for (int32_t id = 0; id < g->nCapacity; ++id)
        if (GraphNodeData* n = Graph_GetNode(g, id)) AIGraph_DecideCoverItemForNode(graph, n);
}

void AIGraph_DecideCoverItemForNode(AIGraph* graph, GraphNodeData* node) {
    // With no active world nothing is traced and no item is made.
    if (!World_ptActiveWorld) return;
    constexpr int32_t lines = AIGRAPH_COVER_HEIGHTS * AIGRAPH_COVER_DIRECTIONS;
    Real64x3 at;
    Graph_GetNodePos(&at, node);
    Real64x3 from[lines], to[lines];
    for (int32_t h = 0; h < AIGRAPH_COVER_HEIGHTS; ++h)
        for (int32_t d = 0; d < AIGRAPH_COVER_DIRECTIONS; ++d) {
            // Bearing of direction d, measured from the +x axis and spaced evenly over a full
            // turn, matching the sectors of AIGraph_GetCoverSectorFromPosition.
            const float a = static_cast<float>(d) * REAL32_2PI / AIGRAPH_COVER_DIRECTIONS;
            Real64x3& f = from[h * AIGRAPH_COVER_DIRECTIONS + d];
            f = {at.x, at.y, at.z + kHeights[h]};
            to[h * AIGRAPH_COVER_DIRECTIONS + d] = {f.x + std::cos(a) * kRayLength, f.y + std::sin(a) * kRayLength,
                                                    f.z};
        }
    TraceLinesResult hits[lines]{};
    // All rays are traced in one call, and only whether each ray hit an object is used.
    World_TraceLines(World_ptActiveWorld, hits, from, to, lines, QTASK_EVENT_NULL, nullptr,
                     Forest_GetQTaskGroup() | kRigidGroup | kSplineGroup);
    int32_t masks[AIGRAPH_COVER_DIRECTIONS] = {};
    bool any = false;
    for (int32_t i = 0; i < lines; ++i)
        if (hits[i].ptHitObject) {
            // Ray i has height i / AIGRAPH_COVER_DIRECTIONS and direction i %
            // AIGRAPH_COVER_DIRECTIONS, so each direction's mask collects one bit per height.
            masks[i % AIGRAPH_COVER_DIRECTIONS] |= 1 << (i / AIGRAPH_COVER_DIRECTIONS);
            any = true;
        }
    if (!any) return;
    int32_t covering = 0;
    for (int32_t m : masks)
        if ((m & 7) && !(m & kHeadHeightBit)) ++covering;
    if (covering < 3) return;
    AIGraphCoverItem* item = NewItem(graph, node->nID);
    // The stored masks keep every bit, including those of directions that did not count.
    std::memcpy(item->anDirectionMasks, masks, sizeof masks);
}

namespace {

// The writer's tree of a cover file holding the items of `list`, in order; its
// chunks point into `header` and `records`, which outlive it.
TVFContainerNode* NewCoverTree(const List* list, uint8_t (&header)[8], std::vector<uint8_t>* records) {
    // The count written is the list length; the loader ignores it and reads chunks until they end.
    const int32_t count = List_Length(list);
    PutLE32(header, static_cast<uint32_t>(count));
    PutLE32(header + 4, kVersion);
    // Field by field; the reserved bytes are written as zeros.
    records->assign(static_cast<size_t>(count) * AIGRAPH_COVER_RECORD_SIZE, 0);
    // Layout: an AICC container, then an AICH chunk with count and version, then one AICN chunk
    // per item.
    TVFContainerNode* root = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("AICC"));
    TVFChunkNode* head = TVF_NewChunkNode(TVF_MakeId("AICH"));
    TVF_SetChunkData(head, header, sizeof header, 0);
    TVF_AddChunk(root, head);
    uint8_t* p = records->data();
    // Each record holds the direction masks from byte 12 and the node id at byte 140.
    for (const Node* n = List_First(list); n; n = Node_Next(n), p += AIGRAPH_COVER_RECORD_SIZE) {
        const auto* item = reinterpret_cast<const AIGraphCoverItem*>(n);
        for (int32_t d = 0; d < AIGRAPH_COVER_DIRECTIONS; ++d)
            PutLE32(p + 12 + 4 * d, static_cast<uint32_t>(item->anDirectionMasks[d]));
        PutLE32(p + 140, static_cast<uint32_t>(item->nNodeID));
        TVFChunkNode* chunk = TVF_NewChunkNode(TVF_MakeId("AICN"));
        TVF_SetChunkData(chunk, p, AIGRAPH_COVER_RECORD_SIZE, 0);
        TVF_AddChunk(root, chunk);
    }
    return root;
}

}  // namespace

// header and records must outlive the tree, so the tree is written and deleted within this scope;
// a failed write only warns and the items stay in memory.
void AIGraph_SaveNodeCoverData(AIGraph* graph) {
    uint8_t header[8];
    std::vector<uint8_t> records;
    TVFContainerNode* root = NewCoverTree(&graph->tCoverList, header, &records);
    char path[64];
    CoverFilePath(path, sizeof path, graph);
    if (!TVF_Write(root, path)) LDebug_Warning("Unable to write %s", path);
    TVF_DeleteContainerNode(root);
}

// Builds the same tree as the saved file but writes it to memory; an empty vector means the write
// failed.
std::vector<uint8_t> AIGraph_WriteNodeCoverImage(const List* items) {
    uint8_t header[8];
    std::vector<uint8_t> records;
    TVFContainerNode* root = NewCoverTree(items, header, &records);
    std::vector<uint8_t> image(static_cast<size_t>(TVF_GetImageSize(root)));
    if (!TVF_WriteToBuffer(root, image.data(), image.size())) image.clear();
    TVF_DeleteContainerNode(root);
    return image;
}

void AIGraph_LoadNodeCoverImage(AIGraph* graph, const uint8_t* image, size_t size) {
    // Anything that is not a well-formed AICC container is rejected before the current items are
    // touched.
    if (TVF_CheckImage(image, size) != TVF_IMAGE_OK || !TVF_IsContainer(image) ||
        TVF_GetContainerType(image) != TVF_MakeId("AICC"))
        return;
    // From here on the old items are gone, even when the header turns out to be unusable and the
    // list stays empty.
    AIGraph_FreeCoverItems(graph);
    const TVFChunk* first = TVF_GetFirstChunk(image);
    if (!first) return;
    uint32_t chunkSize = 0, alignment = 0;
    TVF_GetChunkAttributes(&chunkSize, &alignment, first);
    const auto* header = static_cast<const uint8_t*>(TVF_GetChunkData(first, image));
    // The header must be a data chunk of at least 8 bytes with the matching version; its count is
    // not used.
    if (TVF_IsContainer(first) || chunkSize < 8 || GetLE32(header + 4) != kVersion) return;
    int32_t skipped = 0;
    for (const TVFChunk* c = TVF_GetNextChunk(first); c; c = TVF_GetNextChunk(c)) {
        TVF_GetChunkAttributes(&chunkSize, &alignment, c);
        const auto* data = static_cast<const uint8_t*>(TVF_GetChunkData(c, image));
        // The id is read only from a data chunk of exactly one record's size; otherwise -1 forces
        // the skip below.
        const int32_t nodeID = chunkSize == AIGRAPH_COVER_RECORD_SIZE && !TVF_IsContainer(c) ? static_cast<int32_t>(GetLE32(data + 140)) : -1;
        // Skips containers, other chunk ids, ids out of range and ids with no node in the graph;
        // every other record becomes an item.
        if (TVF_IsContainer(c) || TVF_GetChunkId(c) != TVF_MakeId("AICN") || nodeID < 0 || nodeID >= GRAPH_MAX_NODES ||
            !Graph_GetNode(&graph->tGraph, nodeID)) {
            ++skipped;
            continue;
        }
        AIGraphCoverItem* item = NewItem(graph, nodeID);
        for (int32_t d = 0; d < AIGRAPH_COVER_DIRECTIONS; ++d)
            item->anDirectionMasks[d] = static_cast<int32_t>(GetLE32(data + 12 + 4 * d));
    }
    if (skipped) LDebug_Warning("Cover file: %d damaged or unknown items skipped", skipped);
}

void AIGraph_LoadNodeCoverData(AIGraph* graph) {
    char path[64];
    CoverFilePath(path, sizeof path, graph);
    // A missing file leaves the current items in place.
    if (!File_Exists(path)) return;
    int32_t size = 0;
    void* data = File_Load(path, &size);
    if (!data) return;
    AIGraph_LoadNodeCoverImage(graph, static_cast<const uint8_t*>(data), static_cast<size_t>(size));
    // Items hold copies of the values read, so nothing refers to the buffer after this call.
    File_Flush(data);
}

int32_t AIGraph_GetCoverSectorFromPosition(AIGraph*, const Real64x3* from, const Real64x3* to) {
    float x = static_cast<float>(to->x - from->x);
    float y = static_cast<float>(to->y - from->y);
    const float z = static_cast<float>(to->z - from->z);
    const float length = std::sqrt(x * x + y * y + z * z);
    // Coincident points, or a length that is not a number, give sector 0.
    if (!(length > 0.0f)) return 0;
    x /= length;
    y /= length;
    // acos gives the angle from +x in [0, π], and a negative y mirrors it to 2π − a, so the
    // bearing covers a full turn; the clamp keeps rounding from pushing x outside the domain of
    // acos.
    float a = std::acos(std::fmin(1.0f, std::fmax(-1.0f, x)));
    if (y < 0.0f) a = REAL32_2PI - a;
    // The server rounds towards zero: a bearing exactly on a sector's edge
    // would come out just below it and land in the sector before.
    const double sector = static_cast<double>(a) * AIGRAPH_COVER_DIRECTIONS / static_cast<double>(REAL32_2PI);
    const int32_t d = static_cast<int32_t>(sector + 1e-4);
    // A bearing at or just below a full turn computes as AIGRAPH_COVER_DIRECTIONS and wraps to 0.
    return d >= AIGRAPH_COVER_DIRECTIONS || d < 0 ? 0 : d;
}

int32_t AIGraph_CoverNodeProvidesCoverFromPosition(AIGraph* graph, const AIGraphCoverItem* item,
                                                   const Real64x3* threat) {
    const GraphNodeData* node = Graph_GetNode(&graph->tGraph, item->nNodeID);
    if (!node) return 0;
    Real64x3 at;
    Graph_GetNodePos(&at, node);
    // Any height bit in the threat's sector counts, including a hit at head height alone.
    return item->anDirectionMasks[AIGraph_GetCoverSectorFromPosition(graph, &at, threat)] ? 1 : 0;
}

// Sets the flag on the item itself, while unlocking looks the item up by node id.
void AIGraph_LockCoverNode(AIGraphCoverItem* item) { item->nFlags |= AIGRAPH_COVER_LOCKED; }

void AIGraph_UnlockCoverNode(AIGraph* graph, int32_t nodeID) {
    // Clears the flag on the first item with that id only; an id with no item does nothing.
    for (Node* n = List_First(&graph->tCoverList); n; n = Node_Next(n)) {
        auto* item = reinterpret_cast<AIGraphCoverItem*>(n);
        if (item->nNodeID == nodeID) {
            item->nFlags &= ~AIGRAPH_COVER_LOCKED;
            return;
        }
    }
}

// The dedicated server draws no debug lines.
void AIGraph_DisplayNodeCoverItem(AIGraph*, const AIGraphCoverItem*) {}
