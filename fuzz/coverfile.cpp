// Cover files on arbitrary bytes: whatever loads names an existing node of the
// graph, and a damaged file leaves the items as they were.
#include <cstdint>
#include <vector>

#include "ai/aigraphcover.h"
#include "ai/graphnode.h"
#include "foundation/tvf.h"
#include "fuzz_level.h"
#include "fuzz_seeds.h"
#include "models/attach.h"

namespace {

// Built once in LLVMFuzzerInitialize and reused by every input.
AIGraph* graph = nullptr;

// A container "AICC" holding an 8-byte "AICH" header chunk and then two 144-byte "AICN" record
// chunks.
std::vector<uint8_t> Seed() {
    uint8_t header[8] = {2, 0, 0, 0, 1, 0, 0, 0};
    uint8_t records[2][144] = {};
    records[0][12] = 3;
    records[1][140] = 4;
    TVFContainerNode* root = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("AICC"));
    TVFChunkNode* h = TVF_NewChunkNode(TVF_MakeId("AICH"));
    TVF_SetChunkData(h, header, 8, 0);
    TVF_AddChunk(root, h);
    for (auto& r : records) {
        TVFChunkNode* c = TVF_NewChunkNode(TVF_MakeId("AICN"));
        TVF_SetChunkData(c, r, sizeof r, 0);
        TVF_AddChunk(root, c);
    }
    // The buffer is sized from the tree before writing, and the tree is freed once the image is
    // copied out.
    std::vector<uint8_t> image(static_cast<size_t>(TVF_GetImageSize(root)));
    TVF_WriteToBuffer(root, image.data(), image.size());
    TVF_DeleteContainerNode(root);
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::OpenLevelModulesQuietly();
    TVF_Open();
    Attach_Open();
    Graph_Open();
    GraphNode_Open();
    AIGraph_Open();
    fuzzsupport::SeedCorpus(argc, argv, {{"cover.dat", Seed()}});
    graph = reinterpret_cast<AIGraph*>(QTask_NewFn(nullptr, AIGraph_GetQTaskType(), nullptr));
    // Creates nodes 0, 2, 4 and 6, spaced 4096 apart along x, so a record naming an odd id or one
    // of 8 or above names no node.
    for (int32_t id = 0; id < 8; id += 2) {
        const Real64x3 at{id * 4096.0, 0, 0};
        Graph_CreateNode(&graph->tGraph, id, &at, 0.0f, 1.0f, nullptr, "", 0.0f, 0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    // Items are freed before each load, so the check below sees only what this input produced.
    AIGraph_FreeCoverItems(graph);
    AIGraph_LoadNodeCoverImage(graph, data, size);
    for (Node* n = List_First(&graph->tCoverList); n; n = Node_Next(n)) {
        const auto* item = reinterpret_cast<const AIGraphCoverItem*>(n);
        // Every loaded item must name an existing node and carry no flags.
        if (!Graph_GetNode(&graph->tGraph, item->nNodeID) || item->nFlags) __builtin_trap();
    }
    return 0;
}
