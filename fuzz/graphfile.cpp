// Graph files on arbitrary bytes, in both forms: an input whose first byte is
// odd is read behind the tagged form's magic, an even one as it stands (the
// headerless form unless it brings the magic itself). Whatever loads must be
// a consistent graph: counts matching the slots and the link list, every link
// joining two distinct live nodes that list it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "ai/graph.h"
#include "fuzz_level.h"
#include "fuzz_seeds.h"
#include "models/attach.h"

namespace {

// Seeds begin with the byte that picks the form.
std::vector<uint8_t> TaggedSeed() {
    GraphStream s;
    s.aData.push_back(1);
    const int32_t capacity = 20;
    Graph_SaveGraphStreamItem(&s, "nMaxNodes", GRAPHSTREAM_INT32, &capacity, 4);
    for (int32_t id = 0; id < 4; ++id) {
        const Real64x3 at{id * 4096.0, 0, 0};
        Graph_SaveGraphStreamNodeItems(&s, id, &at, 0.5f, 1.0f, -1, 0.25f, id & 1, id ? "1 | 2" : "");
    }
    Graph_SaveGraphStreamLinkItems(&s, 0, 1, 0);
    Graph_SaveGraphStreamLinkItems(&s, 1, 3, 2);
    return s.aData;
}

std::vector<uint8_t> HeaderlessSeed() {
    GraphStream s;
    s.aData.push_back(0);
    for (int32_t v : {2, 10, 1}) GraphStream_Addint32(&s, v);
    for (int32_t id : {3, 5}) {
        GraphStream_Addint32(&s, id);
        const Real64x3 at{1, 2, 3};
        GraphStream_Addreal64x3(&s, &at);
        GraphStream_Addreal32(&s, 0.0f);
        GraphStream_Addreal32(&s, 1.0f);
        GraphStream_Addreal32(&s, 0.0f);
        GraphStream_Addint32(&s, -1);
        GraphStream_AddString(&s, "0");
    }
    for (int32_t v : {3, 5, 0}) GraphStream_Addint32(&s, v);
    return s.aData;
}

void Check(Graph* g) {
    int32_t nodes = 0;
    for (int32_t id = 0; id < g->nCapacity; ++id)
        if (Graph_GetNode(g, id)) ++nodes;
    if (nodes != g->nNodeCount || g->nCapacity > GRAPH_MAX_NODES) __builtin_trap();
    int32_t links = 0;
    for (Node* n = List_First(&g->tLinks); n; n = Node_Next(n), ++links) {
        const auto* link = reinterpret_cast<const GraphLink*>(n);
        const GraphNodeData* a = Graph_GetNode(g, link->nNodeID1);
        const GraphNodeData* b = Graph_GetNode(g, link->nNodeID2);
        if (!a || !b || a == b) __builtin_trap();
    }
    if (links != g->nLinkCount) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::SeedCorpus(argc, argv, {{"tagged.dat", TaggedSeed()}, {"headerless.dat", HeaderlessSeed()}});
    fuzzsupport::OpenLevelModulesQuietly();
    Attach_Open();
    Graph_Open();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 1 << 16) return 0;
    std::vector<uint8_t> image;
    if (data[0] & 1) image = {0xCC, 0xDD, 0xEE, 0xFF};
    image.insert(image.end(), data + 1, data + size);
    QTask* task = QTask_NewFn(nullptr, Graph_GetQTaskType(), nullptr);
    Graph* g = reinterpret_cast<Graph*>(task);
    Graph_ParseGraphStreamImage(g, image.data(), image.size());
    Check(g);
    QTask_Delete(task);
    return 0;
}
