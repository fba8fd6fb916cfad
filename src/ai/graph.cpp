/*
 * Keeps navigation graphs as level objects. Each Graph holds a flat array of node slots indexed by
 * node id and a list of links drawn from one shared pool, and it may be attached to a parent
 * frame, in which case node positions are stored relative to that parent. One module-wide state
 * holds the task type, the graph events, the slot size per task type, a weak list of every graph
 * and the registered stream items. Graphs are saved and loaded as tagged little-endian streams of
 * hashed, named items, and each item read is handed to a callback that builds nodes and links. A
 * file without the magic header is read in an older positional layout. Graph_Open must run before
 * any graph exists, because the type, the events, the node size and the callbacks that every other
 * path looks up are all set there.
 */
#include "ai/graph.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/lstring.h"
#include "foundation/memory.h"
#include "foundation/mempool.h"
#include "foundation/qreference.h"
#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "models/attach.h"
#include "presentation/qcube.h"
#include "script/script.h"
#include "script/symbol.h"
#include "world/buildings/sectorobject.h"
#include "world/world.h"

namespace {

// Count of entries in kEventNames and aeEvents; it must match the number of GraphEventIndex
// values.
constexpr int32_t kEvents = 10;
// Group mask with every bit set, passed to the sector query so no group is excluded.
constexpr uint32_t kAllGroups = 0xFFFFFFFFu;
// A free entry of the node-size table.
constexpr QTaskType kNoType = 512;

// Maps a task type to the byte size of its node slot, so a type whose node record extends
// GraphNodeData gets slots wide enough for it.
struct NodeSizeEntry {
    QTaskType eType;
    int32_t nSize;
};

// Shared by all graphs. The scratch node, the link ids and the refusal counters belong to the one
// file being read, so two reads cannot be interleaved.
struct GraphModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    // Every GraphLink comes from this pool in Graph_CreateLink and goes back to it in
    // Graph_DeleteLink.
    MemPool tLinkPool{};
    // Lets Graph_Close skip tearing down a pool that Graph_Open never set up.
    bool isLinkPoolOpen = false;
    std::vector<QReference*> aptGraphs;  // weak references, creation order
    NodeSizeEntry atNodeSize[GRAPH_NODESIZE_ENTRIES]{};
    QTaskEvent aeEvents[kEvents]{};
    // Only the first nCallbacks entries are valid; they are looked up linearly by name hash.
    GraphStreamCallback atCallbacks[GRAPHSTREAM_MAX_CALLBACKS]{};
    int32_t nCallbacks = 0;
    // The tagged reader gathers one node here and one link in the three integers.
    GraphNodeData tScratch{};
    // Reset to -1 after each link is made. An eLinkType item with no ids before it therefore asks
    // for nodes -1 and -1, which Graph_GetNode never finds, so the link is refused.
    int32_t nLinkID1 = -1, nLinkID2 = -1, eLinkType = 0;
    // Refusals of the file being read, reported once at its end.
    int32_t nRefusedNodes = 0, nRefusedLinks = 0, nRefusedItems = 0;
};
// The single module state used by every function below.
GraphModule Graph_t;

// Indexes aeEvents; the order must be the same as in kEventNames.
enum GraphEventIndex { EV_INITDATA, EV_CREATENODE, EV_SAVEGRAPH, EV_SAVENODE, EV_LOADNODE, EV_LOADGRAPH,
                       EV_UPDATENODE, EV_UPDATEDATA, EV_DISPLAYROUTE, EV_PRINTNODE };
struct EventName {
    const char* zName;
    // Chooses between the context and no-context event functions, both when the event is created
    // in Graph_Open and when it is deleted in Graph_Close.
    bool hasContext;
};
constexpr EventName kEventNames[kEvents] = {
    {"Graph-InitData", false},   {"Graph-CreateNode", true}, {"Graph-SaveGraph", true},
    {"Graph-SaveNode", true},    {"Graph-LoadNode", true},   {"Graph-LoadGraph", true},
    {"Graph-UpdateNode", true},  {"Graph-UpdateData", true}, {"Graph-DisplayRoute", true},
    {"Graph-PrintNode", true},
};

Graph* AsGraph(QTask* task) { return reinterpret_cast<Graph*>(task); }

// A graph counts as attached only when the parent filled in both pointers. With either one
// missing, positions are treated as world positions.
bool IsAttached(const Graph* g) { return g->tAttach.ptParentPosition && g->tAttach.ptParentOrientation; }

// The slot for id i starts at i times the type's slot size, not sizeof(GraphNodeData). With a size
// of 120, id 3 starts at byte 360.
GraphNodeData* Slot(Graph* g, int32_t i, int32_t size) {
    return reinterpret_cast<GraphNodeData*>(g->pNodes + static_cast<size_t>(i) * static_cast<size_t>(size));
}

// A new array of `capacity` free slots; the old one is freed.
void AllocateNodes(Graph* g, int32_t capacity) {
    const int32_t size = Graph_GetGraphNodeDataSize(g);
    // The old array is freed first, so every node in it is gone and any pointer into it dangles.
    // Graph_CreateNode detaches its old array beforehand so it can copy the old slots across.
    Mem_DeAlloc(g->pNodes);
    g->pNodes = nullptr;
    g->nCapacity = capacity;
    // A capacity of zero leaves pNodes null, and Graph_GetNode then finds nothing.
    if (capacity <= 0) return;
    g->pNodes = static_cast<uint8_t*>(Mem_Alloc(static_cast<size_t>(capacity) * static_cast<size_t>(size)));
    std::memset(g->pNodes, 0, static_cast<size_t>(capacity) * static_cast<size_t>(size));
    // An nID of -1 marks a free slot everywhere in this file: look-ups, saving and the after-load
    // pass all test it.
    for (int32_t i = 0; i < capacity; ++i) Slot(g, i, size)->nID = -1;
}

// Fired after each new node array so that listeners can set up their own per-graph data for the
// new capacity.
void SendInitData(Graph* g) {
    QTask_TriggerQTaskEventNoContext(&g->tQTask, Graph_t.aeEvents[EV_INITDATA]);
}

// Graph_DeleteLink unlinks the link it is given, so List_First moves on each time, and the loop
// ends when the list is empty.
void DeleteAllLinks(Graph* g) {
    while (Node* n = List_First(&g->tLinks)) Graph_DeleteLink(reinterpret_cast<GraphLink*>(n));
}

// Empties the graph: no links, no node array, counts 0.
void ClearGraph(Graph* g) {
    // Links go before the array, because Graph_DeleteLink looks up both end nodes to clear their
    // link slots.
    DeleteAllLinks(g);
    Mem_DeAlloc(g->pNodes);
    g->pNodes = nullptr;
    g->nCapacity = g->nNodeCount = g->nLinkCount = 0;
}

// A node's world rotation with its own gamma; the plain gamma turn without a frame.
void NodeRotation(Real32x9* out, const AttachLink& frame, bool attached, float gamma) {
    if (attached)
        Real32x9_RotateGamma(out, frame.ptParentOrientation, gamma);
    else
        Real32x9_CreateGamma(out, gamma);
}

// ---- Handlers ----

void* Graph_CreateHandler(QTask* task, void*) {
    // Sets the defaults a new graph starts with: no level id, no nodes or links, not relative, one
    // node to add at a distance of 4.
    Graph* g = AsGraph(task);
    g->nLevelID = -1;
    g->nCapacity = g->nNodeCount = g->nLinkCount = 0;
    g->isRelative = 0;
    g->nUpdate = 0;
    g->isRegisterNodes = g->isShowNodeLinks = 0;
    g->nNodesToAdd = 1;
    g->fAddDistance = 4.0f;
    g->vGraphPosition = Real64x3{0, 0, 0};
    g->pNodes = nullptr;
    List_Init(&g->tLinks);
    // One weak reference per graph, in creation order; Graph_GetGraph and Graph_GetGraphFromParent
    // search this list.
    Graph_t.aptGraphs.push_back(QTask_NewQTaskRef(task));
    std::memset(&g->tAttach, 0, sizeof g->tAttach);
    // The attach link is cleared and then the parent is asked to fill it. If the parent does not
    // answer, the graph stays unattached.
    QTask_TriggerQTaskEventParent(task, Attach_GetAttachEvent(), &g->tAttach);
    return nullptr;
}

// Only the node array is freed here; links are returned to the pool in Graph_PrepareDeleteHandler.
void* Graph_DeleteHandler(QTask* task) {
    Graph* g = AsGraph(task);
    Mem_DeAlloc(g->pNodes);
    g->pNodes = nullptr;
    return nullptr;
}

// Drops this graph's reference first so look-ups stop finding it, then returns its links to the
// pool.
void* Graph_PrepareDeleteHandler(QTask* task) {
    Graph* g = AsGraph(task);
    auto& list = Graph_t.aptGraphs;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (QReference_GetQTask(*it) != task) continue;
        QTask_DeleteQTaskRef(*it);
        list.erase(it);
        // Graph_CreateHandler pushes one reference per graph, so the search stops at the first
        // match.
        break;
    }
    DeleteAllLinks(g);
    return nullptr;
}

// Caches the level task id that Graph_GetGraph matches against.
void* Graph_UpdateInternalDataHandler(QTask* task, void*) {
    AsGraph(task)->nLevelID = Level_GetLevelQTaskIDFromQTask(task);
    return nullptr;
}

void* Graph_UpdateAttachmentHandler(QTask* task) {
    // Passes the attachment update on to the graph's children.
    QTask_TriggerQTaskEventChildrenNoContext(task, Attach_GetUpdateAttachmentEvent());
    return nullptr;
}

void* Graph_UpdateInternalDataAfterLoadHandler(QTask* task) {
    Graph* g = AsGraph(task);
    // After a load the graph is marked relative and its position is zeroed, so later file reads in
    // ReadPositionIntoFrame take positions exactly as stored.
    g->isRelative = 1;
    g->vGraphPosition = Real64x3{0, 0, 0};
    if (!g->pNodes) return nullptr;
    const int32_t size = Graph_GetGraphNodeDataSize(g);
    for (int32_t i = 0; i < g->nCapacity; ++i) {
        GraphNodeData* n = Slot(g, i, size);
        if (n->nID < 0) continue;
        n->ptSector = nullptr;
        // Nodes on terrain, and every node when there is no active world, keep a null sector.
        if (n->isOnTerrain || !World_ptActiveWorld) continue;
        Real64x3 at;
        Graph_GetNodePos(&at, n);
        GetSectorRequest rq{};
        rq.ptPoint = &at;
        // Asks the world tree for the sector that contains the node's world position; the answer
        // comes back in the request.
        World_TriggerQTaskEventXyzSpecificTree(World_ptActiveWorld, QCube_GetGetSectorQTaskEvent(), &rq, &at,
                                               kAllGroups, 0);
        n->ptSector = rq.ptSector;
    }
    return nullptr;
}

// Re-expresses each node in the new parent's frame so that its world position and world heading
// stay the same.
void* Graph_ParentChangedHandler(QTask* task, void*) {
    Graph* g = AsGraph(task);
    // The old link is copied first because the attach event below overwrites it.
    const AttachLink old = g->tAttach;
    const bool wasAttached = IsAttached(g);
    std::memset(&g->tAttach, 0, sizeof g->tAttach);
    QTask_TriggerQTaskEventParent(task, Attach_GetAttachEvent(), &g->tAttach);
    // The same parent position pointer is taken to mean the frame did not change. A graph with no
    // node array has nothing to move.
    if (g->tAttach.ptParentPosition == old.ptParentPosition || !g->pNodes) return nullptr;
    const bool isAttached = IsAttached(g);
    const int32_t size = Graph_GetGraphNodeDataSize(g);
    for (int32_t i = 0; i < g->nCapacity; ++i) {
        GraphNodeData* n = Slot(g, i, size);
        if (n->nID < 0) continue;
        Real64x3 world = n->vPosition;
        // Under the old frame, world = old orientation × stored position + old parent position.
        // Unattached, the stored position already is the world position.
        if (wasAttached) {
            Real32x9_MulReal64x3(&world, old.ptParentOrientation, &n->vPosition);
            world = Real64x3{world.x + old.ptParentPosition->x, world.y + old.ptParentPosition->y,
                             world.z + old.ptParentPosition->z};
        }
        Real32x9 rotation;
        // The rotation starts as the node's world rotation under the old frame.
        NodeRotation(&rotation, old, wasAttached, n->fGamma);
        // Into the new frame: relative position = new orientationᵀ × (world − new parent
        // position), and the rotation is premultiplied by the same transpose.
        if (isAttached) {
            const Real64x3& p = *g->tAttach.ptParentPosition;
            const Real64x3 d{world.x - p.x, world.y - p.y, world.z - p.z};
            Real32x9_MulTransposedReal64x3(&world, g->tAttach.ptParentOrientation, &d);
            const Real32x9& o = *g->tAttach.ptParentOrientation;
            // The transpose is built by hand; nOperations is copied unchanged.
            const Real32x9 transposed{o.m00, o.m10, o.m20, o.m01, o.m11, o.m21, o.m02, o.m12, o.m22, o.nOperations};
            Real32x9_Multiply(&rotation, &transposed, &rotation);
        }
        n->vPosition = world;
        // Only gamma is kept from the recovered angles; alpha and beta are dropped.
        float alpha = 0, beta = 0, gamma = 0;
        Real32x9_GetAngles(&rotation, &alpha, &beta, &gamma);
        n->fGamma = gamma;
    }
    return nullptr;
}

// Describes the Graph level object and ties the create, delete and internal-data handlers and the
// parameter list to the type registered in Graph_Open.
const LevelObjectType Graph_tType = {
    "Graph", sizeof(Graph), QTask_GetBaseQTaskType, LEVELOBJECT_NOT_SAVED,
    Graph_CreateHandler, QTask_NullHandlerNoContext, Graph_DeleteHandler, Graph_UpdateInternalDataHandler,
    nullptr, nullptr, &Graph_t.ptParameterList, nullptr,
};

// ---- Stream primitives ----

void Put(GraphStream* s, const void* data, size_t n) {
    const auto* b = static_cast<const uint8_t*>(data);
    s->aData.insert(s->aData.end(), b, b + n);
}
template <typename T>
void PutLE(GraphStream* s, T value) {
    uint8_t b[sizeof(T)];
    uint64_t v = 0;
    std::memcpy(&v, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    Put(s, b, sizeof(T));
}
// A one-byte type tag is written before every value.
void PutTagged(GraphStream* s, uint8_t tag) { s->aData.push_back(tag); }

// Clamped, so a position past the end gives 0 instead of wrapping round.
size_t Left(const GraphStream* s) { return s->nSize - std::min(s->nPos, s->nSize); }

// Reads n bytes; past the end the missing bytes are zeros and the stream ends.
void Take(GraphStream* s, void* out, size_t n) {
    const size_t have = std::min(n, Left(s));
    if (have) std::memcpy(out, s->pRead + s->nPos, have);
    if (have < n) {
        std::memset(static_cast<uint8_t*>(out) + have, 0, n - have);
        s->isEOF = true;
    }
    s->nPos += have;
}
// Stops at the end of the data and sets isEOF when fewer than n bytes were left.
void Skip(GraphStream* s, size_t n) {
    const size_t have = std::min(n, Left(s));
    if (have < n) s->isEOF = true;
    s->nPos += have;
}
template <typename T>
T TakeLE(GraphStream* s) {
    uint8_t b[sizeof(T)];
    Take(s, b, sizeof(T));
    uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<uint64_t>(b[i]) << (8 * i);
    T out;
    std::memcpy(&out, &v, sizeof(T));
    return out;
}

// Payload bytes of a fixed-size tag; 0 for the others.
size_t FixedPayload(uint8_t tag) {
    switch (tag) {
    // Tags follow the Add functions: 0 and 1 are 8-bit, 2 and 3 are 16-bit, 4 to 6 are uint32,
    // int32 and real32, 7 is real64, and 8 is three real64 values, 24 bytes.
    case 0: case 1: return 1;
    case 2: case 3: return 2;
    case 4: case 5: case 6: return 4;
    case 7: return 8;
    case 8: return 24;
    // Strings and unknown tags have no fixed size here; for an unknown tag only the tag byte
    // itself is consumed.
    default: return 0;
    }
}

// Skips the payload of a value whose tag was just read.
void SkipPayload(GraphStream* s, uint8_t tag) {
    // A string payload is a length byte, counting the stored zero, followed by that many bytes.
    if (tag == GRAPHSTREAM_STRING) {
        uint8_t n = 0;
        Take(s, &n, 1);
        Skip(s, n);
    } else if (tag == GRAPHSTREAM_BUFFER) {
        const int32_t n = TakeLE<int32_t>(s);
        Skip(s, n > 0 ? static_cast<size_t>(n) : 0);
    } else {
        Skip(s, FixedPayload(tag));
    }
}

// Reads a tag; true when it is the expected one. Another tag's value is
// skipped whole.
bool Expect(GraphStream* s, uint8_t tag) {
    // With no bytes left, nothing is consumed, the stream is marked ended and the read fails.
    if (Left(s) == 0) {
        s->isEOF = true;
        return false;
    }
    uint8_t got = 0;
    Take(s, &got, 1);
    if (got == tag) return true;
    SkipPayload(s, got);
    return false;
}

template <typename T>
int32_t GetFixed(GraphStream* s, uint8_t tag, T* value) {
    if (!Expect(s, tag)) return 0;
    *value = TakeLE<T>(s);
    return 1;
}

// Skips one item value written with the value type `type`: a buffer is its
// three parts.
void SkipItemValue(GraphStream* s, uint8_t type) {
    // GraphStream_AddBuffer writes a tagged uint8 marker, a tagged int32 count and then untagged
    // bytes. Skipping only the next tagged value would leave the raw bytes to be misread as tags.
    if (type == GRAPHSTREAM_BUFFER) {
        uint8_t marker = 0;
        int32_t n = 0;
        if (GraphStream_Getuint8(s, &marker) && GraphStream_Getint32(s, &n)) Skip(s, n > 0 ? static_cast<size_t>(n) : 0);
        return;
    }
    GraphStream_SkipStreamItems(s, 1);
}

// ---- Item callbacks ----

Real64x3 ReadPositionIntoFrame(Graph* g, Real64x3 p) {
    // A relative graph takes stored positions as they are. Otherwise the graph position is added
    // and the result moved into the parent frame: graph position (100,0,0) with stored (5,5,0),
    // unattached, gives (105,5,0).
    if (g->isRelative) return p;
    p = Real64x3{p.x + g->vGraphPosition.x, p.y + g->vGraphPosition.y, p.z + g->vGraphPosition.z};
    if (IsAttached(g)) Graph_TranslateWorldPosToRelativePos(g, &p, &p);
    return p;
}

void CbMaxNodes(GraphStreamContext* c) {
    int32_t capacity = 0;
    if (!GraphStream_LoadParameter(c, &capacity, sizeof capacity)) return;
    // A capacity outside 0..GRAPH_MAX_NODES is counted as refused, and the current array is kept.
    if (capacity < 0 || capacity > GRAPH_MAX_NODES) {
        ++Graph_t.nRefusedItems;
        return;
    }
    // Nodes already made go with the old array; their links must go too.
    DeleteAllLinks(c->ptGraph);
    // Every node is dropped with the old array, so the count restarts at zero.
    c->ptGraph->nNodeCount = 0;
    AllocateNodes(c->ptGraph, capacity);
    // ptNode pointed into the array that was just freed.
    c->ptNode = nullptr;
}
void CbNodeID(GraphStreamContext* c) {
    // Starts a new node record. Fields the file does not give stay zero, except the id, which
    // stays -1 when it cannot be read.
    GraphNodeData& n = Graph_t.tScratch;
    std::memset(&n, 0, sizeof n);
    n.nID = -1;
    c->ptNode = nullptr;
    GraphStream_LoadParameter(c, &n.nID, sizeof n.nID);
}
void CbPosition(GraphStreamContext* c) {
    Real64x3 p{0, 0, 0};
    // Positions are moved into the graph's frame as they are read.
    if (GraphStream_LoadParameter(c, &p, sizeof p)) Graph_t.tScratch.vPosition = ReadPositionIntoFrame(c->ptGraph, p);
}
void CbGamma(GraphStreamContext* c) { GraphStream_LoadParameter(c, &Graph_t.tScratch.fGamma, sizeof(float)); }
void CbRadius(GraphStreamContext* c) { GraphStream_LoadParameter(c, &Graph_t.tScratch.fRadius, sizeof(float)); }
GameMaterial* MaterialFromID(int32_t id) {
    // A negative id, or no active world, gives no material.
    if (id < 0 || !World_ptActiveWorld) return nullptr;
    return World_GetMaterialFromID(World_ptActiveWorld, id);
}
void CbMaterial(GraphStreamContext* c) {
    int32_t id = -1;
    if (GraphStream_LoadParameter(c, &id, sizeof id)) Graph_t.tScratch.ptMaterial = MaterialFromID(id);
}
void CbLight(GraphStreamContext* c) {
    float v = 0;
    // Negative light values are clamped to zero, so -2.5 becomes 0.
    if (GraphStream_LoadParameter(c, &v, sizeof v)) Graph_t.tScratch.fLightValue = v > 0.0f ? v : 0.0f;
}
void CbOnTerrain(GraphStreamContext* c) {
    int32_t v = 0;
    // A stored -1 is read as 0; any other value is kept.
    if (GraphStream_LoadParameter(c, &v, sizeof v)) Graph_t.tScratch.isOnTerrain = v == -1 ? 0 : v;
}

// A node from a file: ids outside 0..1999 and ids in use are refused.
GraphNodeData* CreateFileNode(Graph* g, const GraphNodeData& n) {
    // Graph_CreateNode stops the program when an id is already in use, so this test turns a bad
    // file into a counted refusal.
    if (n.nID < 0 || n.nID >= GRAPH_MAX_NODES || Graph_GetNode(g, n.nID)) {
        ++Graph_t.nRefusedNodes;
        return nullptr;
    }
    return Graph_CreateNode(g, n.nID, &n.vPosition, n.fGamma, n.fRadius, n.ptMaterial, n.zCriteria, n.fLightValue,
                            n.isOnTerrain);
}
void CbCriteria(GraphStreamContext* c) {
    // The criteria text is the last node item written, so reading it creates the node from the
    // scratch record.
    GraphNodeData& n = Graph_t.tScratch;
    // A text cut by the end of the file makes no node.
    if (!GraphStream_LoadParameter(c, n.zCriteria, sizeof n.zCriteria) || c->ptStream->isEOF) return;
    c->ptNode = CreateFileNode(c->ptGraph, n);
    n.nID = -1;  // one node per "nNodeID"
}
void CbLinkID1(GraphStreamContext* c) {
    // Starts a new link record. If the file gives no nLinkID2, that id stays -1 and the link is
    // refused.
    Graph_t.nLinkID1 = Graph_t.nLinkID2 = -1;
    c->ptLink = nullptr;
    GraphStream_LoadParameter(c, &Graph_t.nLinkID1, sizeof(int32_t));
}
void CbLinkID2(GraphStreamContext* c) { GraphStream_LoadParameter(c, &Graph_t.nLinkID2, sizeof(int32_t)); }
GraphLink* CreateFileLink(Graph* g, int32_t id1, int32_t id2, int32_t type) {
    GraphLink* link = Graph_CreateLink(g, id1, id2, type);
    // A link whose nodes are missing or the same node is counted as refused.
    if (!link) ++Graph_t.nRefusedLinks;
    return link;
}
void CbLinkType(GraphStreamContext* c) {
    // eLinkType is the last link item written, so reading it creates the link from the two ids
    // gathered before.
    if (!GraphStream_LoadParameter(c, &Graph_t.eLinkType, sizeof(int32_t))) return;
    c->ptLink = CreateFileLink(c->ptGraph, Graph_t.nLinkID1, Graph_t.nLinkID2, Graph_t.eLinkType);
    Graph_t.nLinkID1 = Graph_t.nLinkID2 = -1;
}

struct ItemDef {
    const char* zName;
    uint8_t eType;
    GraphStreamCallbackFn pf;
};
// The same names are written by the save functions. Each name is hashed when registered, and an
// item whose type byte differs from the type given here is refused.
constexpr ItemDef kItems[] = {
    {"nMaxNodes", GRAPHSTREAM_INT32, CbMaxNodes},      {"nNodeID", GRAPHSTREAM_INT32, CbNodeID},
    {"tNodePosition", GRAPHSTREAM_REAL64X3, CbPosition}, {"vNodeGamma", GRAPHSTREAM_REAL32, CbGamma},
    {"vNodeRadius", GRAPHSTREAM_REAL32, CbRadius},     {"nNodeMaterial", GRAPHSTREAM_INT32, CbMaterial},
    {"vNodeLightValue", GRAPHSTREAM_REAL32, CbLight},  {"nNodeOnTerrain", GRAPHSTREAM_INT32, CbOnTerrain},
    {"nNodeCriteria", GRAPHSTREAM_STRING, CbCriteria}, {"nLinkID1", GRAPHSTREAM_INT32, CbLinkID1},
    {"nLinkID2", GRAPHSTREAM_INT32, CbLinkID2},        {"eLinkType", GRAPHSTREAM_INT32, CbLinkType},
};

// Each item is a tagged uint32 name hash, a tagged uint8 type and then the value. Items are
// dispatched by hash until the data runs out.
void ReadTagged(Graph* g, GraphStream* s) {
    GraphStreamContext c{s, g, nullptr, nullptr, 0};
    while (!s->isEOF && Left(s) > 0) {
        uint32_t hash = 0;
        // A failed hash read has already consumed or skipped what was there, or set isEOF, so the
        // loop still moves on.
        if (!GraphStream_Getuint32(s, &hash)) continue;
        const GraphStreamCallback* item = Graph_GetCallbackFromList(hash);
        // An unknown item's type and value are skipped, so the items after it are still read.
        if (!item) {
            uint8_t type = 0;
            if (GraphStream_Getuint8(s, &type))
                SkipItemValue(s, type);
            else
                GraphStream_SkipStreamItems(s, 1);
            continue;
        }
        uint8_t type = 0;
        if (!GraphStream_Getuint8(s, &type)) {
            GraphStream_SkipStreamItems(s, 1);
            ++Graph_t.nRefusedItems;
            continue;
        }
        // A type from the file never sizes a copy: only the registered one is read.
        if (type != item->eType) {
            SkipItemValue(s, type);
            ++Graph_t.nRefusedItems;
            continue;
        }
        c.eType = type;
        item->pfCallback(&c);
    }
    // One final update call, with no node, once the whole file is read.
    Graph_UpdateNode(g, nullptr);
}

// Warns once per file with the three counts, then clears them for the next file.
void ReportRefusals(const char* what) {
    GraphModule& m = Graph_t;
    if (m.nRefusedNodes || m.nRefusedLinks || m.nRefusedItems)
        LDebug_Warning("Graph file %s: %d nodes, %d links and %d items refused", what, m.nRefusedNodes,
                       m.nRefusedLinks, m.nRefusedItems);
    m.nRefusedNodes = m.nRefusedLinks = m.nRefusedItems = 0;
}

}  // namespace

// ---- Module ----

void Graph_Open() {
    GraphModule& m = Graph_t;
    // Every GraphLink is allocated from this pool.
    MemPool_Init(&m.tLinkPool, sizeof(GraphLink), 1024, 1024, alignof(GraphLink));
    m.isLinkPoolOpen = true;
    const int32_t int32 = Level_GetParameterTypeint32();
    ParameterList* p = ParameterList_New(8);
    p = ParameterList_AddParameter(p, offsetof(Graph, vGraphPosition), Level_GetParameterTypeObjectPos(),
                                   "Graph position", 1, nullptr);
    p = ParameterList_AddParameter(p, offsetof(Graph, isRelative), Level_GetParameterTypebool8(), "Relative", 1,
                                   nullptr);
    p = ParameterList_AddParameter(p, offsetof(Graph, nUpdate), Level_GetParameterTypePushButton(), "Update", 7,
                                   nullptr);
    p = ParameterList_AddParameter(p, offsetof(Graph, isRegisterNodes), Level_GetParameterTypebool8(),
                                   "Register Nodes", 6, nullptr);
    p = ParameterList_AddParameter(p, offsetof(Graph, isShowNodeLinks), Level_GetParameterTypebool8(),
                                   "Show Node Links", 6, nullptr);
    // The Graph parameter sits at offset 0, so its print and parse handlers receive the Graph
    // itself as their value.
    p = ParameterList_AddParameter(p, 0, Level_GetParameterTypeGraph(), "Graphdata", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(Graph, nNodesToAdd), int32, "NodesToAdd", 6, nullptr);
    m.ptParameterList = ParameterList_AddParameter(p, offsetof(Graph, fAddDistance),
                                                   Level_GetParameterTypeReal32(), "AddDistance", 6, nullptr);
    // The task type is created from Graph_tType, and each event is then created on it with the
    // kind its flag asks for.
    const QTaskType t = m.eType = LevelObject_NewType<Graph_tType>();
    for (int32_t i = 0; i < kEvents; ++i)
        m.aeEvents[i] = kEventNames[i].hasContext ? QTask_NewQTaskEventFn(t, kEventNames[i].zName)
                                                  : QTask_NewQTaskEventNoContextFn(t, kEventNames[i].zName);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_PREPARE_DELETE, Graph_PrepareDeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Attach_GetUpdateAttachmentEvent(), Graph_UpdateAttachmentHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_PARENT_CHANGED, Graph_ParentChangedHandler);
    QTask_LinkQTaskEventHandlerFn(t, Attach_GetAttachEvent(), nullptr);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetUpdateInternalDataAfterLoadEvent(),
                                           Graph_UpdateInternalDataAfterLoadHandler);
    const int32_t graphType = Level_GetParameterTypeGraph();
    ParameterList_LinkParameterEventHandler(graphType, ParameterList_GetPrintParameterEvent(),
                                            Graph_PrintGraphHandler);
    ParameterList_LinkParameterEventHandler(graphType, ParameterList_GetParseParameterEvent(),
                                            Graph_ParseGraphHandler);
    ParameterList_LinkParameterEventHandler(graphType, ParameterList_GetNumberOfArgumentsParameterEvent(),
                                            Graph_GetNumberOfArgumentsGraphHandler);
    m.aptGraphs.clear();
    // Every entry of the node-size table is freed, then the base Graph type is registered with a
    // slot of sizeof(GraphNodeData).
    for (NodeSizeEntry& e : m.atNodeSize) e = NodeSizeEntry{kNoType, 0};
    Graph_SetGraphNodeDataSize(t, sizeof(GraphNodeData));
    m.nCallbacks = 0;
    // The file items are registered by hash; a name whose hash is already registered is ignored.
    for (const ItemDef& item : kItems) Graph_AddGraphStreamCallback(item.zName, item.eType, item.pf);
}

void Graph_Close() {
    GraphModule& m = Graph_t;
    for (QReference* r : m.aptGraphs) QTask_DeleteQTaskRef(r);
    m.aptGraphs.clear();
    if (m.isLinkPoolOpen) MemPool_DeInit(&m.tLinkPool);
    m.isLinkPoolOpen = false;
    ParameterList_Delete(m.ptParameterList);
    m.ptParameterList = nullptr;
    // Events are deleted in reverse order, each with the delete function that matches how it was
    // created.
    for (int32_t i = kEvents - 1; i >= 0; --i) {
        if (kEventNames[i].hasContext)
            QTask_DeleteQTaskEvent(m.aeEvents[i]);
        else
            QTask_DeleteQTaskEventNoContext(m.aeEvents[i]);
        m.aeEvents[i] = QTASK_EVENT_NULL;
    }
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m.eType = QTASK_TYPE_UNDEFINED;
    m.nCallbacks = 0;
}

QTaskType Graph_GetQTaskType() { return Graph_t.eType; }
ParameterList* Graph_GetParameterList() { return Graph_t.ptParameterList; }

QTaskEvent Graph_GetInitDataQTaskEvent() { return Graph_t.aeEvents[EV_INITDATA]; }
QTaskEvent Graph_GetCreateNodeQTaskEvent() { return Graph_t.aeEvents[EV_CREATENODE]; }
QTaskEvent Graph_GetSaveGraphQTaskEvent() { return Graph_t.aeEvents[EV_SAVEGRAPH]; }
QTaskEvent Graph_GetSaveNodeQTaskEvent() { return Graph_t.aeEvents[EV_SAVENODE]; }
QTaskEvent Graph_GetLoadNodeQTaskEvent() { return Graph_t.aeEvents[EV_LOADNODE]; }
QTaskEvent Graph_GetLoadGraphQTaskEvent() { return Graph_t.aeEvents[EV_LOADGRAPH]; }
QTaskEvent Graph_GetUpdateNodeQTaskEvent() { return Graph_t.aeEvents[EV_UPDATENODE]; }
QTaskEvent Graph_GetUpdateDataQTaskEvent() { return Graph_t.aeEvents[EV_UPDATEDATA]; }
QTaskEvent Graph_GetDisplayRouteQTaskEvent() { return Graph_t.aeEvents[EV_DISPLAYROUTE]; }
QTaskEvent Graph_GetPrintNodeQTaskEvent() { return Graph_t.aeEvents[EV_PRINTNODE]; }

// ---- Node sizes ----

void Graph_SetGraphNodeDataSize(QTaskType type, int32_t size) {
    NodeSizeEntry* free = nullptr;
    for (NodeSizeEntry& e : Graph_t.atNodeSize) {
        if (e.eType == type) {
            e.nSize = size;
            return;
        }
        if (!free && e.eType == kNoType) free = &e;
    }
    if (!free) LDebug_Fatal("NO FREE NODESIZE ELEMENTS");
    *free = NodeSizeEntry{type, size};
}

// Every slot access depends on this size, and a type that was never registered stops the program.
int32_t Graph_GetGraphNodeDataSize(const Graph* graph) {
    for (const NodeSizeEntry& e : Graph_t.atNodeSize)
        if (e.eType == graph->tQTask.nType) return e.nSize;
    LDebug_Fatal("Undefined GraphNodeDataSize");
}

// ---- Nodes ----

GraphNodeData* Graph_CreateNode(Graph* graph, int32_t id, const Real64x3* position, float gamma, float radius,
                                GameMaterial* material, const char* criteria, float lightValue, int32_t onTerrain) {
    // Ids outside 0..GRAPH_MAX_NODES−1 return null instead of stopping the program.
    if (id < 0 || id >= GRAPH_MAX_NODES) return nullptr;
    const int32_t size = Graph_GetGraphNodeDataSize(graph);
    if (id >= graph->nCapacity) {
        const int32_t old = graph->nCapacity;
        // Grown by hundreds, but never past the most a graph file may declare.
        const int32_t capacity = std::min(old + ((id - old) / 100) * 100 + 100, GRAPH_MAX_NODES);
        // The old array is detached so AllocateNodes does not free it. Its slots are copied over
        // the new free ones, and slots past the old capacity stay free.
        uint8_t* previous = graph->pNodes;
        graph->pNodes = nullptr;
        AllocateNodes(graph, capacity);
        if (previous) std::memcpy(graph->pNodes, previous, static_cast<size_t>(old) * static_cast<size_t>(size));
        Mem_DeAlloc(previous);
        // The array was replaced, so listeners are told to set up their data again.
        SendInitData(graph);
    }
    GraphNodeData* n = Slot(graph, id, size);
    // Creating a node on an id already in use stops the program.
    if (n->nID != -1) LDebug_Fatal("GRAPHNODE ID ALREADY USED");
    n->nID = id;
    n->fGamma = gamma;
    n->fRadius = radius;
    n->fDiameter = 2.0f * radius;
    n->nOccupiedStatus = -1;
    // The text is cut to GRAPH_CRITERIA_TEXT−1 characters so the terminator always fits. Null or
    // empty text leaves an empty string and an nCriteria of 0.
    const size_t length = criteria ? strnlen(criteria, GRAPH_CRITERIA_TEXT - 1) : 0;
    if (length) std::memcpy(n->zCriteria, criteria, length);
    n->zCriteria[length] = 0;
    n->vPosition = *position;
    n->fLightValue = lightValue;
    n->isOnTerrain = onTerrain;
    n->ptSector = nullptr;
    n->ptGraph = graph;
    n->nCriteria = length ? Script_ParseLineInt32(n->zCriteria) : 0;
    n->ptMaterial = material;
    std::fill(std::begin(n->aptLinks), std::end(n->aptLinks), nullptr);
    // Fired before the weight is reset and before the count goes up, so handlers see the node
    // count without this node.
    QTask_TriggerQTaskEvent(&graph->tQTask, Graph_t.aeEvents[EV_CREATENODE], n);
    n->fWeight = 0.0f;
    ++graph->nNodeCount;
    return n;
}

void Graph_DeleteNode(GraphNodeData* node) {
    // Clears the links the node lists first. A link the node could not list, because its slots
    // were full, is found by the list scan below.
    for (GraphLink*& link : node->aptLinks)
        if (link) Graph_DeleteLink(link);
    // Links the node did not list (its slots were full) go too.
    Graph* g = node->ptGraph;
    for (Node* n = List_First(&g->tLinks); n;) {
        // The next node is read first, because deleting the link unlinks n.
        Node* next = Node_Next(n);
        auto* link = reinterpret_cast<GraphLink*>(n);
        if (link->nNodeID1 == node->nID || link->nNodeID2 == node->nID) Graph_DeleteLink(link);
        n = next;
    }
    // The slot is only marked free; the array is never shrunk.
    node->nID = -1;
    --g->nNodeCount;
}

GraphNodeData* Graph_GetNode(Graph* graph, int32_t id) {
    // Returns null for a missing graph or array, an id out of range, or a free slot.
    if (!graph || !graph->pNodes || id < 0 || id >= graph->nCapacity) return nullptr;
    GraphNodeData* n = Slot(graph, id, Graph_GetGraphNodeDataSize(graph));
    return n->nID == -1 ? nullptr : n;
}

void Graph_GetNodePos(Real64x3* out, const GraphNodeData* node) {
    // Node positions are stored in the graph's frame and are turned into world positions here.
    Graph_TranslateRelativePosToWorldPos(node->ptGraph, out, &node->vPosition);
}

void Graph_UpdateNodePos(Graph* graph, int32_t id, const Real64x3* world) {
    GraphNodeData* n = Graph_GetNode(graph, id);
    if (!n) return;
    // The world position is stored in the graph's frame.
    Graph_TranslateWorldPosToRelativePos(graph, &n->vPosition, world);
    Graph_UpdateNode(graph, n);
}

void Graph_UpdateNode(Graph*, GraphNodeData*) {}

void Graph_GetNodeOrientation(Real32x9* out, const GraphNodeData* node, uint8_t withGamma) {
    const Graph* g = node->ptGraph;
    // Unattached, the result is the identity matrix even when withGamma is set.
    if (!IsAttached(g)) {
        *out = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        return;
    }
    if (withGamma)
        Real32x9_RotateGamma(out, g->tAttach.ptParentOrientation, node->fGamma);
    else
        *out = *g->tAttach.ptParentOrientation;
}

// Relative position = parent orientationᵀ × (world − parent position). Unattached, the two are the
// same.
void Graph_TranslateWorldPosToRelativePos(const Graph* graph, Real64x3* out, const Real64x3* world) {
    if (!IsAttached(graph)) {
        *out = *world;
        return;
    }
    const Real64x3& p = *graph->tAttach.ptParentPosition;
    const Real64x3 d{world->x - p.x, world->y - p.y, world->z - p.z};
    Real32x9_MulTransposedReal64x3(out, graph->tAttach.ptParentOrientation, &d);
}

// The inverse of the function above: world = parent orientation × relative position + parent
// position.
void Graph_TranslateRelativePosToWorldPos(const Graph* graph, Real64x3* out, const Real64x3* relative) {
    if (!IsAttached(graph)) {
        *out = *relative;
        return;
    }
    const Real64x3& p = *graph->tAttach.ptParentPosition;
    Real64x3 r;
    Real32x9_MulReal64x3(&r, graph->tAttach.ptParentOrientation, relative);
    *out = Real64x3{r.x + p.x, r.y + p.y, r.z + p.z};
}

// ---- Links ----

GraphLink* Graph_CreateLink(Graph* graph, int32_t id1, int32_t id2, int32_t type) {
    GraphNodeData* a = Graph_GetNode(graph, id1);
    GraphNodeData* b = Graph_GetNode(graph, id2);
    // A link needs two distinct nodes: its length and its slots are theirs.
    if (!a || !b || a == b) return nullptr;
    auto* link = static_cast<GraphLink*>(MemPool_Alloc(&Graph_t.tLinkPool));
    link->nNodeID1 = id1;
    link->nNodeID2 = id2;
    link->eLinkType = type;
    link->ptGraph = graph;
    List_AddTail(&graph->tLinks, &link->tNode);
    // The link goes into the first free slot of each node. A node with no free slot does not list
    // it, but the link stays in the graph's list.
    for (GraphNodeData* n : {a, b})
        for (GraphLink*& slot : n->aptLinks)
            if (!slot) {
                slot = link;
                break;
            }
    Real64x3 pa, pb;
    Graph_GetNodePos(&pa, a);
    Graph_GetNodePos(&pb, b);
    // The length is the straight-line world distance at creation, computed in float, so (0,0,0) to
    // (3,4,0) gives 5. Moving a node later does not change it.
    const float dx = static_cast<float>(pb.x - pa.x), dy = static_cast<float>(pb.y - pa.y),
                dz = static_cast<float>(pb.z - pa.z);
    link->fLength = std::sqrt(dx * dx + dy * dy + dz * dz);
    ++graph->nLinkCount;
    return link;
}

// Clears the link from each end node that still exists, unlinks it and returns it to the pool; the
// pointer is invalid afterwards.
void Graph_DeleteLink(GraphLink* link) {
    Graph* g = link->ptGraph;
    for (int32_t id : {link->nNodeID1, link->nNodeID2})
        if (GraphNodeData* n = Graph_GetNode(g, id))
            for (GraphLink*& slot : n->aptLinks)
                if (slot == link) {
                    slot = nullptr;
                    break;
                }
    Node_Remove(&link->tNode);
    --g->nLinkCount;
    MemPool_Free(&Graph_t.tLinkPool, link);
}

// ---- Weights and occupation ----

void Graph_AddWeightToNode(Graph* graph, int32_t id, float amount) {
    GraphNodeData* n = Graph_GetNode(graph, id);
    if (!n) return;
    // A weight never goes below zero: 1.0 plus −3.0 gives 0.
    n->fWeight += amount;
    if (n->fWeight < 0.0f) n->fWeight = 0.0f;
}

// -1 is the value a node gets at creation and when it is cleared.
void Graph_SetNodeOccupiedStatus(GraphNodeData* node, int32_t value) { node->nOccupiedStatus = value; }
int32_t Graph_GetNodeOccupiedStatus(const GraphNodeData* node) { return node->nOccupiedStatus; }
void Graph_ClearNodeOccupiedStatus(GraphNodeData* node) { node->nOccupiedStatus = -1; }

void Graph_SetNodeIDOccupiedStatus(Graph* graph, int32_t id, int32_t value) {
    if (GraphNodeData* n = Graph_GetNode(graph, id)) n->nOccupiedStatus = value;
}
int32_t Graph_GetNodeIDOccupiedStatus(Graph* graph, int32_t id) {
    const GraphNodeData* n = Graph_GetNode(graph, id);
    // A missing node also gives -1, the same as a cleared one.
    return n ? n->nOccupiedStatus : -1;
}
void Graph_ClearNodeIDOccupiedStatus(Graph* graph, int32_t id) {
    if (GraphNodeData* n = Graph_GetNode(graph, id)) n->nOccupiedStatus = -1;
}

int32_t Graph_IsPositionOnNode(const Real64x3* position, const GraphNodeData* node, double extraRadius,
                               uint8_t checkHeight) {
    Real64x3 at;
    Graph_GetNodePos(&at, node);
    Real64x3 d{position->x - at.x, position->y - at.y, position->z - at.z};
    // With checkHeight set, a position more than 4096 units above or below the node fails. The
    // height is then ignored.
    if (checkHeight && (d.z < -4096.0 || d.z > 4096.0)) return 0;
    d.z = 0.0;
    // A position with no horizontal offset from the node is reported as not on it.
    if (d.x == 0.0 && d.y == 0.0) return 0;
    Real32x9 o;
    Graph_GetNodeOrientation(&o, node, 1);
    Real64x3 local;
    // The offset is turned into the node's own frame, including its gamma, and tested against a
    // square of half-side (radius + extraRadius) × 4096. Radius 1 with extra 2 gives 12288, so
    // (10000, −12288) is on the node and (12289, 0) is not.
    Real32x9_MulTransposedReal64x3(&local, &o, &d);
    const double bound = (static_cast<double>(node->fRadius) + extraRadius) * 4096.0;
    return local.x >= -bound && local.x <= bound && local.y >= -bound && local.y <= bound ? 1 : 0;
}

// ---- Look-ups ----

Graph* Graph_GetGraph(int32_t levelID) {
    // -1 never matches a graph. Otherwise the first graph in creation order with that level id
    // wins.
    if (levelID == -1) return nullptr;
    for (QReference* r : Graph_t.aptGraphs) {
        QTask* task = QReference_GetQTask(r);
        if (!task) continue;
        Graph* g = AsGraph(task);
        // Graphs whose internal data was not updated yet get their level id filled in here.
        if (g->nLevelID == -1) g->nLevelID = Level_GetLevelQTaskIDFromQTask(task);
        if (g->nLevelID == levelID) return g;
    }
    return nullptr;
}

Graph* Graph_GetGraphFromParent(const QTask* task) {
    for (QReference* r : Graph_t.aptGraphs) {
        QTask* t = QReference_GetQTask(r);
        // Returns the first graph, in creation order, whose parent is the given task.
        if (t && t->ptParent == task) return AsGraph(t);
    }
    return nullptr;
}

// ---- The parameter type "Graph" ----

int32_t Graph_GetNumberOfArgumentsGraphHandler(void*, void* context) {
    // The Graph parameter takes three arguments; the count is both stored in the context and
    // returned.
    static_cast<ParameterCountContext*>(context)->nCount = 3;
    return 3;
}

namespace {
void GraphFilePath(char* out, size_t size, const Graph* g) {
    // Each graph has its own file, named after its level task id.
    String_sprintf(out, size, "MISSION:graphs/graph%d.dat", Level_GetLevelQTaskIDFromQTask(&g->tQTask));
}
}  // namespace

// Prints "nodes, capacity, links", for example "12, 100, 15". Each print also writes the graph's
// file.
int32_t Graph_PrintGraphHandler(void* value, void* context) {
    Graph* g = static_cast<Graph*>(value);
    auto* p = static_cast<ParameterPrintContext*>(context);
    int32_t n = 0;
    // With no buffer, nothing is printed and 0 is returned, but the file is still saved.
    if (p->zBuffer && p->nCapacity > 0)
        n = String_sprintf(p->zBuffer, static_cast<size_t>(p->nCapacity), "%d, %d, %d", g->nNodeCount,
                           g->nCapacity, g->nLinkCount);
    char path[FILE_MAX_PATH];
    GraphFilePath(path, sizeof path, g);
    Graph_SaveGraphStream(g, path);
    return n;
}

int32_t Graph_ParseGraphHandler(void* value, void* context) {
    Graph* g = static_cast<Graph*>(value);
    auto* p = static_cast<ParameterParseContext*>(context);
    // The editor flags are cleared on each parse.
    g->isRegisterNodes = g->isShowNodeLinks = 0;
    ParameterList_ValidateParameters(p, 3);
    // Only the second of the three arguments is used: "12, 100, 15" gives a capacity of 100. All
    // three are stepped over.
    const int32_t capacity = Script_EvalArgInt(p->ptArgs, p->nArgument + 1);
    p->nArgument += 3;
    // The capacity comes with its slots, so nodes made before the file's own
    // capacity item land in an array.
    ClearGraph(g);
    // An out-of-range capacity leaves the graph empty with a warning, although the file's own
    // nMaxNodes item can still allocate it.
    if (capacity < 0 || capacity > GRAPH_MAX_NODES)
        LDebug_Warning("Graph %d: capacity %d refused", Level_GetLevelQTaskIDFromQTask(&g->tQTask), capacity);
    else
        AllocateNodes(g, capacity);
    char path[FILE_MAX_PATH];
    GraphFilePath(path, sizeof path, g);
    // A missing file stops the program.
    Graph_ParseGraphStream(g, path);
    return 1;
}

// ---- Graph files ----

uint32_t Graph_CalculateHash(const char* name) {
    // Letters are upper-cased, so names match whatever their case. Each character is multiplied by
    // a 16-bit weight that starts at 1 and grows by 317: "ab" gives 65×1 + 66×318 = 21053.
    uint32_t sum = 0;
    uint16_t weight = 1;
    for (const char* c = name; *c; ++c) {
        int8_t ch = static_cast<int8_t>(*c);
        if (ch >= 'a' && ch <= 'z') ch = static_cast<int8_t>(ch - 'a' + 'A');
        sum += static_cast<uint32_t>(static_cast<int32_t>(ch) * static_cast<int32_t>(weight));
        weight = static_cast<uint16_t>(weight + 317);
    }
    return sum;
}

// Each fixed-size value is written as its tag, 0 to 7, followed by its little-endian bytes.
int32_t GraphStream_Adduint8(GraphStream* s, uint8_t v) { PutTagged(s, 0); PutLE(s, v); return 1; }
int32_t GraphStream_Addint8(GraphStream* s, int8_t v) { PutTagged(s, 1); PutLE(s, v); return 1; }
int32_t GraphStream_Adduint16(GraphStream* s, uint16_t v) { PutTagged(s, 2); PutLE(s, v); return 1; }
int32_t GraphStream_Addint16(GraphStream* s, int16_t v) { PutTagged(s, 3); PutLE(s, v); return 1; }
int32_t GraphStream_Adduint32(GraphStream* s, uint32_t v) { PutTagged(s, 4); PutLE(s, v); return 1; }
int32_t GraphStream_Addint32(GraphStream* s, int32_t v) { PutTagged(s, 5); PutLE(s, v); return 1; }
int32_t GraphStream_Addreal32(GraphStream* s, float v) { PutTagged(s, 6); PutLE(s, v); return 1; }
int32_t GraphStream_Addreal64(GraphStream* s, double v) { PutTagged(s, 7); PutLE(s, v); return 1; }
int32_t GraphStream_Addreal64x3(GraphStream* s, const Real64x3* v) {
    PutTagged(s, 8);
    PutLE(s, v->x);
    PutLE(s, v->y);
    PutLE(s, v->z);
    return 1;
}
int32_t GraphStream_AddString(GraphStream* s, const char* text) {
    // The length byte counts the zero: 254 characters at most.
    const size_t n = strnlen(text ? text : "", 254);
    PutTagged(s, 9);
    PutLE(s, static_cast<uint8_t>(n + 1));
    if (n) Put(s, text, n);
    s->aData.push_back(0);
    return 1;
}
int32_t GraphStream_AddBuffer(GraphStream* s, const void* data, int32_t size) {
    // Written as three parts: a tagged uint8 marker, a tagged int32 size and then the raw bytes.
    GraphStream_Adduint8(s, GRAPHSTREAM_BUFFER);
    GraphStream_Addint32(s, size);
    if (size > 0) Put(s, data, static_cast<size_t>(size));
    return 1;
}

int32_t GraphStream_Getuint8(GraphStream* s, uint8_t* v) { return GetFixed(s, 0, v); }
int32_t GraphStream_Getint8(GraphStream* s, int8_t* v) { return GetFixed(s, 1, v); }
int32_t GraphStream_Getuint16(GraphStream* s, uint16_t* v) { return GetFixed(s, 2, v); }
int32_t GraphStream_Getint16(GraphStream* s, int16_t* v) { return GetFixed(s, 3, v); }
// Unlike the other getters, this one also fails when the value was cut short by the end of the
// data.
int32_t GraphStream_Getuint32(GraphStream* s, uint32_t* v) { return GetFixed(s, 4, v) && !s->isEOF; }
int32_t GraphStream_Getint32(GraphStream* s, int32_t* v) { return GetFixed(s, 5, v); }
int32_t GraphStream_Getreal32(GraphStream* s, float* v) { return GetFixed(s, 6, v); }
int32_t GraphStream_Getreal64(GraphStream* s, double* v) { return GetFixed(s, 7, v); }
int32_t GraphStream_Getreal64x3(GraphStream* s, Real64x3* v) {
    if (!Expect(s, 8)) return 0;
    v->x = TakeLE<double>(s);
    v->y = TakeLE<double>(s);
    v->z = TakeLE<double>(s);
    return 1;
}
int32_t GraphStream_GetString(GraphStream* s, char* text, int32_t size) {
    if (!Expect(s, 9)) return 0;
    uint8_t n = 0;
    Take(s, &n, 1);
    // At most size−1 bytes are kept and the rest are skipped. With size 4 and a stored "abc" plus
    // its zero (length 4), "abc" is kept and 1 byte is skipped. A size of 0 writes nothing.
    const size_t keep = std::min<size_t>(n, static_cast<size_t>(std::max(size - 1, 0)));
    Take(s, text, keep);
    Skip(s, n - keep);
    if (size > 0) text[keep] = 0;
    return 1;
}
int32_t GraphStream_GetBuffer(GraphStream* s, void* data, int32_t size) {
    uint8_t marker = 0;
    int32_t n = 0;
    // The marker value is read but not compared. Up to size bytes are copied and the rest are
    // skipped.
    if (!GraphStream_Getuint8(s, &marker) || !GraphStream_Getint32(s, &n)) return 0;
    const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
    const size_t keep = std::min(count, static_cast<size_t>(std::max(size, 0)));
    Take(s, data, keep);
    Skip(s, count - keep);
    return 1;
}
// Peeks at the next tag without consuming it; -1 at the end of the data.
int32_t GraphStream_GetNextItemType(GraphStream* s) { return Left(s) ? s->pRead[s->nPos] : -1; }

void GraphStream_SkipStreamItems(GraphStream* s, int32_t n) {
    // Skips n whole tagged values, stopping early at the end of the data.
    for (int32_t i = 0; i < n && Left(s) > 0; ++i) {
        uint8_t tag = 0;
        Take(s, &tag, 1);
        SkipPayload(s, tag);
    }
}

int32_t GraphStream_LoadParameter(GraphStreamContext* c, void* destination, int32_t size) {
    GraphStream* s = c->ptStream;
    // The destination is sized by the caller for the registered type; the
    // checks below keep a mismatched call from writing past it.
    auto fits = [size](size_t need) { return size >= 0 && static_cast<size_t>(size) >= need; };
    switch (c->eType) {
    case GRAPHSTREAM_UINT8: return fits(1) && GraphStream_Getuint8(s, static_cast<uint8_t*>(destination));
    case GRAPHSTREAM_INT8: return fits(1) && GraphStream_Getint8(s, static_cast<int8_t*>(destination));
    case GRAPHSTREAM_UINT16: return fits(2) && GraphStream_Getuint16(s, static_cast<uint16_t*>(destination));
    case GRAPHSTREAM_INT16: return fits(2) && GraphStream_Getint16(s, static_cast<int16_t*>(destination));
    case GRAPHSTREAM_UINT32: return fits(4) && GraphStream_Getuint32(s, static_cast<uint32_t*>(destination));
    case GRAPHSTREAM_INT32: return fits(4) && GraphStream_Getint32(s, static_cast<int32_t*>(destination));
    case GRAPHSTREAM_REAL32: return fits(4) && GraphStream_Getreal32(s, static_cast<float*>(destination));
    case GRAPHSTREAM_REAL64: return fits(8) && GraphStream_Getreal64(s, static_cast<double*>(destination));
    case GRAPHSTREAM_REAL64X3: return fits(24) && GraphStream_Getreal64x3(s, static_cast<Real64x3*>(destination));
    case GRAPHSTREAM_STRING:
        // Strings are read into at most 256 bytes, including the terminator.
        return fits(1) && GraphStream_GetString(s, static_cast<char*>(destination), std::min(size, 256));
    case GRAPHSTREAM_BUFFER: return GraphStream_GetBuffer(s, destination, size);
    // A type not in this list stops the program.
    default: LDebug_Fatal("Unknown GRAPHSTREAM_PARAMETERTYPE");
    }
}

void Graph_SaveGraphStreamItem(GraphStream* s, const char* name, uint8_t type, const void* value, int32_t size) {
    // An item is written as three tagged values: the name hash, the type and the value.
    GraphStream_Adduint32(s, Graph_CalculateHash(name));
    GraphStream_Adduint8(s, type);
    switch (type) {
    case GRAPHSTREAM_UINT8: GraphStream_Adduint8(s, *static_cast<const uint8_t*>(value)); break;
    case GRAPHSTREAM_INT8: GraphStream_Addint8(s, *static_cast<const int8_t*>(value)); break;
    case GRAPHSTREAM_UINT16: GraphStream_Adduint16(s, *static_cast<const uint16_t*>(value)); break;
    case GRAPHSTREAM_INT16: GraphStream_Addint16(s, *static_cast<const int16_t*>(value)); break;
    case GRAPHSTREAM_UINT32: GraphStream_Adduint32(s, *static_cast<const uint32_t*>(value)); break;
    case GRAPHSTREAM_INT32: GraphStream_Addint32(s, *static_cast<const int32_t*>(value)); break;
    case GRAPHSTREAM_REAL32: GraphStream_Addreal32(s, *static_cast<const float*>(value)); break;
    case GRAPHSTREAM_REAL64: GraphStream_Addreal64(s, *static_cast<const double*>(value)); break;
    case GRAPHSTREAM_REAL64X3: GraphStream_Addreal64x3(s, static_cast<const Real64x3*>(value)); break;
    case GRAPHSTREAM_STRING: GraphStream_AddString(s, static_cast<const char*>(value)); break;
    case GRAPHSTREAM_BUFFER: GraphStream_AddBuffer(s, value, size); break;
    default: LDebug_Fatal("Unknown GRAPHSTREAM_PARAMETERTYPE");
    }
}

void Graph_SaveGraphStreamNodeItems(GraphStream* s, int32_t id, const Real64x3* position, float gamma, float radius,
                                    int32_t materialID, float lightValue, int32_t onTerrain, const char* criteria) {
    // The criteria text is written last, because reading it is what creates the node.
    Graph_SaveGraphStreamItem(s, "nNodeID", GRAPHSTREAM_INT32, &id, 4);
    Graph_SaveGraphStreamItem(s, "tNodePosition", GRAPHSTREAM_REAL64X3, position, 24);
    Graph_SaveGraphStreamItem(s, "vNodeGamma", GRAPHSTREAM_REAL32, &gamma, 4);
    Graph_SaveGraphStreamItem(s, "vNodeRadius", GRAPHSTREAM_REAL32, &radius, 4);
    Graph_SaveGraphStreamItem(s, "nNodeMaterial", GRAPHSTREAM_INT32, &materialID, 4);
    Graph_SaveGraphStreamItem(s, "vNodeLightValue", GRAPHSTREAM_REAL32, &lightValue, 4);
    Graph_SaveGraphStreamItem(s, "nNodeOnTerrain", GRAPHSTREAM_INT32, &onTerrain, 4);
    Graph_SaveGraphStreamItem(s, "nNodeCriteria", GRAPHSTREAM_STRING, criteria, 0);
}

void Graph_SaveGraphStreamLinkItems(GraphStream* s, int32_t id1, int32_t id2, int32_t type) {
    Graph_SaveGraphStreamItem(s, "nLinkID1", GRAPHSTREAM_INT32, &id1, 4);
    Graph_SaveGraphStreamItem(s, "nLinkID2", GRAPHSTREAM_INT32, &id2, 4);
    // eLinkType is written last, because reading it is what creates the link.
    Graph_SaveGraphStreamItem(s, "eLinkType", GRAPHSTREAM_INT32, &type, 4);
}

void Graph_SaveGraphStream(Graph* graph, const char* path) {
    GraphStream s;
    // The untagged 4-byte magic comes first so the reader can tell this layout from the older one.
    PutLE(&s, GRAPHSTREAM_MAGIC);
    // The capacity comes before any node, so the reader allocates the array before nodes are
    // created in it.
    Graph_SaveGraphStreamItem(&s, "nMaxNodes", GRAPHSTREAM_INT32, &graph->nCapacity, 4);
    // Lets listeners append their own graph-wide items.
    QTask_TriggerQTaskEvent(&graph->tQTask, Graph_t.aeEvents[EV_SAVEGRAPH], &s);
    const int32_t size = Graph_GetGraphNodeDataSize(graph);
    for (int32_t i = 0; graph->pNodes && i < graph->nCapacity; ++i) {
        GraphNodeData* n = Slot(graph, i, size);
        if (n->nID < 0) continue;
        // -1 when the node has no material or there is no active world.
        const int32_t material =
            n->ptMaterial && World_ptActiveWorld ? World_GetMaterialID(World_ptActiveWorld, n->ptMaterial) : -1;
        Graph_SaveGraphStreamNodeItems(&s, n->nID, &n->vPosition, n->fGamma, n->fRadius, material, n->fLightValue,
                                       n->isOnTerrain, n->zCriteria);
        GraphNodeStreamContext nc{n, &s};
        // Fired after the node's own items, so any extra items follow that node in the file.
        QTask_TriggerQTaskEvent(&graph->tQTask, Graph_t.aeEvents[EV_SAVENODE], &nc);
    }
    // Links are written after all nodes, because reading a link needs both of its nodes to exist
    // already.
    for (Node* n = List_First(&graph->tLinks); n; n = Node_Next(n)) {
        const auto* link = reinterpret_cast<const GraphLink*>(n);
        Graph_SaveGraphStreamLinkItems(&s, link->nNodeID1, link->nNodeID2, link->eLinkType);
    }
    File* file = File_New(path, "w");
    // When the file cannot be opened, nothing is written and nothing is reported.
    if (!file) return;
    File_Write(file, s.aData.data(), static_cast<int32_t>(s.aData.size()));
    File_Delete(file);
}

void Graph_ParseGraphStream(Graph* graph, const char* path) {
    int32_t size = 0;
    void* data = File_Load(path, &size);
    // A missing file stops the program. Refusals are reported once the whole image has been read.
    if (!data) LDebug_Fatal("Unable to open %s for reading", path);
    Graph_ParseGraphStreamImage(graph, static_cast<const uint8_t*>(data), static_cast<size_t>(size));
    File_Flush(data);
    ReportRefusals(path);
}

void Graph_ParseGraphStreamImage(Graph* graph, const uint8_t* data, size_t size) {
    GraphStream s;
    s.pRead = data;
    s.nSize = size;
    // The link ids and the scratch node are reset so nothing left over from the last file can
    // create a node or a link.
    Graph_t.nLinkID1 = Graph_t.nLinkID2 = -1;
    std::memset(&Graph_t.tScratch, 0, sizeof Graph_t.tScratch);
    Graph_t.tScratch.nID = -1;
    // Without the magic, the read position and the end flag are reset and the image is read from
    // its start in the older layout.
    if (size >= 4 && TakeLE<uint32_t>(&s) == GRAPHSTREAM_MAGIC) {
        ReadTagged(graph, &s);
        return;
    }
    s.nPos = 0;
    s.isEOF = false;
    Graph_LoadOldGraph(graph, &s);
}

// The older layout is three tagged int32 values (node count, capacity, link count), then the node
// records, then (id1, id2, type) link triples.
void Graph_LoadOldGraph(Graph* graph, GraphStream* s) {
    int32_t nodes = 0, capacity = 0, links = 0;
    GraphStream_Getint32(s, &nodes);
    GraphStream_Getint32(s, &capacity);
    GraphStream_Getint32(s, &links);
    // Existing links and nodes are dropped; the new array replaces the old one.
    DeleteAllLinks(graph);
    graph->nNodeCount = 0;
    if (capacity < 0 || capacity > GRAPH_MAX_NODES) {
        ++Graph_t.nRefusedItems;
        capacity = 0;
    }
    AllocateNodes(graph, capacity);
    SendInitData(graph);
    // Each pass reads at least one byte, so a count from the file cannot spin.
    for (int32_t i = 0; i < nodes && !s->isEOF && Left(s) > 0; ++i) {
        GraphNodeData& n = Graph_t.tScratch;
        std::memset(&n, 0, sizeof n);
        n.nID = -1;
        Real64x3 p{0, 0, 0};
        GraphStream_Getint32(s, &n.nID);
        if (GraphStream_Getreal64x3(s, &p)) n.vPosition = p;
        GraphStream_Getreal32(s, &n.fGamma);
        GraphStream_Getreal32(s, &n.fRadius);
        float dropped = 0;
        // A real32 that may follow the radius is read and discarded, and an int32 material is read
        // only when its tag comes next.
        if (GraphStream_GetNextItemType(s) == GRAPHSTREAM_REAL32) GraphStream_Getreal32(s, &dropped);
        int32_t material = -1;
        if (GraphStream_GetNextItemType(s) == GRAPHSTREAM_INT32) GraphStream_Getint32(s, &material);
        n.ptMaterial = MaterialFromID(material);
        GraphStream_GetString(s, n.zCriteria, sizeof n.zCriteria);
        if (s->isEOF) break;  // a record cut by the end of the file
        if (GraphNodeData* made = CreateFileNode(graph, n)) {
            GraphNodeStreamContext nc{made, s};
            // Lets listeners read their extra per-node data, which follows the record in the
            // stream.
            QTask_TriggerQTaskEvent(&graph->tQTask, Graph_t.aeEvents[EV_LOADNODE], &nc);
        }
    }
    for (int32_t i = 0; i < links && !s->isEOF && Left(s) > 0; ++i) {
        int32_t a = -1, b = -1, type = 0;
        GraphStream_Getint32(s, &a);
        GraphStream_Getint32(s, &b);
        // A triple cut by the end of the data is counted as refused instead of being created.
        if (GraphStream_Getint32(s, &type) && !s->isEOF)
            CreateFileLink(graph, a, b, type);
        else
            ++Graph_t.nRefusedLinks;
    }
    // Fired with the stream positioned after the last link, so listeners can read their trailing
    // data.
    QTask_TriggerQTaskEvent(&graph->tQTask, Graph_t.aeEvents[EV_LOADGRAPH], s);
}

void Graph_AddGraphStreamCallback(const char* name, uint8_t type, GraphStreamCallbackFn callback) {
    GraphModule& m = Graph_t;
    const uint32_t hash = Graph_CalculateHash(name);
    // A name whose hash is already registered, or a full table, is ignored without a message.
    if (Graph_GetCallbackFromList(hash) || m.nCallbacks >= GRAPHSTREAM_MAX_CALLBACKS) return;
    m.atCallbacks[m.nCallbacks++] = GraphStreamCallback{hash, type, callback};
}

const GraphStreamCallback* Graph_GetCallbackFromList(uint32_t hash) {
    // Linear search; the first entry with the hash is returned.
    for (int32_t i = 0; i < Graph_t.nCallbacks; ++i)
        if (Graph_t.atCallbacks[i].nHash == hash) return &Graph_t.atCallbacks[i];
    return nullptr;
}
