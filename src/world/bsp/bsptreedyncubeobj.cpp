// The BSP tree type, its container file and its two line queries.
#include "world/bsp/bsptreedyncubeobj.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/resource.h"
#include "foundation/tvf.h"
#include "world/world.h"
#include "world/worldquery.h"

static_assert(std::endian::native == std::endian::little, "nodes and vertices are copied as the file holds them");

namespace {

// A tree file is a BSPC container whose first three chunks are the header, the nodes and the
// vertices, in that order.
constexpr uint32_t kTypeBspc = TVF_MakeId("BSPC");
constexpr uint32_t kChunkHeader = TVF_MakeId("BSPH");
constexpr uint32_t kChunkNodes = TVF_MakeId("BSPN");
constexpr uint32_t kChunkVertices = TVF_MakeId("BSPV");

// eType is QTASK_TYPE_UNDEFINED until Open registers the type, and again after Close.
struct BspTreeModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
};
BspTreeModule BspTree_t;

// Little-endian, assembled byte by byte, so no alignment is needed: bytes {1,0,0,0} read as 1.
uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
void WriteU32(uint8_t* p, uint32_t v) {
    for (int32_t k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}
// The eight bytes, least significant first, are reinterpreted as a double through bit_cast.
double ReadF64(const uint8_t* p) {
    uint64_t bits = 0;
    for (int32_t k = 0; k < 8; ++k) bits |= static_cast<uint64_t>(p[k]) << (8 * k);
    return std::bit_cast<double>(bits);
}
void WriteF64(uint8_t* p, double v) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    for (int32_t k = 0; k < 8; ++k) p[k] = static_cast<uint8_t>(bits >> (8 * k));
}

// Header layout: node count at bytes 0–3, vertex count at 4–7, and origin x, y, z as doubles at 8,
// 16 and 24. LoadImage reads the same offsets.
void MakeHeader(const BspTree* tree, uint8_t out[BSP_HEADER_SIZE]) {
    WriteU32(out, tree->nNodes);
    WriteU32(out + 4, tree->nVertices);
    WriteF64(out + 8, tree->vOrigin.x);
    WriteF64(out + 16, tree->vOrigin.y);
    WriteF64(out + 24, tree->vOrigin.z);
}

// The container node of a tree; the header bytes must outlive it.
TVFContainerNode* NewContainer(const BspTree* tree, const uint8_t* header) {
    TVFContainerNode* root = TVF_NewContainterNode(TVF_ID_CONTAINER, kTypeBspc);
    const struct {
        uint32_t id;
        const void* data;
        uint32_t size;
    } chunks[] = {{kChunkHeader, header, BSP_HEADER_SIZE},
                  {kChunkNodes, tree->ptNodes, tree->nNodes * static_cast<uint32_t>(sizeof(BspNode))},
                  {kChunkVertices, tree->ptVertices, tree->nVertices * static_cast<uint32_t>(sizeof(Real32x3))}};
    for (const auto& c : chunks) {
        TVFChunkNode* chunk = TVF_NewChunkNode(c.id);
        TVF_SetChunkData(chunk, c.size ? c.data : nullptr, c.size, 0);
        TVF_AddChunk(root, chunk);
    }
    return root;
}

// The nodes form one tree under node 1: every child index in range and
// hanging from one parent, and every node reached from the root.
const char* CheckNodes(const BspNode* nodes, uint32_t count, uint32_t vertices) {
    if (count == 0) return nullptr;
    if (count < 2) return "a tree needs the placeholder and a root";
    if (BspNode_GetChild(&nodes[0], 0) || BspNode_GetChild(&nodes[0], 1)) return "the placeholder has children";
    std::vector<uint8_t> hasParent(count, 0);
    for (uint32_t n = 1; n < count; ++n) {
        for (int32_t side = 0; side < 2; ++side) {
            const uint32_t child = BspNode_GetChild(&nodes[n], side);
            if (!child) continue;
            // Index 0 means "none" and index 1 is the root, which has no parent, so a real child
            // index is at least 2.
            if (child < 2 || child >= count) return "a child index is out of range";
            if (hasParent[child]) return "a node hangs from two parents";
            hasParent[child] = 1;
        }
        for (const auto& v : nodes[n].abVertex)
            if (BspNode_GetIndex(v) >= vertices) return "a vertex index is out of range";
    }
    // With one parent each and none for the root, a walk from the root meets
    // every node at most once; nodes it misses sit on a loop of their own.
    std::vector<uint32_t> pending{1};
    uint32_t reached = 0;
    while (!pending.empty()) {
        const uint32_t n = pending.back();
        pending.pop_back();
        ++reached;
        for (int32_t side = 0; side < 2; ++side)
            if (const uint32_t child = BspNode_GetChild(&nodes[n], side)) pending.push_back(child);
    }
    // Example: in 4 nodes where nodes 2 and 3 are each other's only child and the root has none,
    // every earlier check passes. The walk reaches only node 1, and 1 ≠ 3.
    return reached == count - 1 ? nullptr : "some nodes are not below the root";
}

// ---- Queries ----

struct Segment {
    Real32x3 S, E, D;
};

// The origin is subtracted in double before rounding to float, as AddVertices does for the
// vertices, so a segment far from the world origin keeps the precision of the tree's vertices.
Segment ToTreeSpace(const BspTree* tree, const Real64x3* start, const Real64x3* end) {
    Segment s;
    s.S = Real32x3{static_cast<float>(start->x - tree->vOrigin.x), static_cast<float>(start->y - tree->vOrigin.y),
                   static_cast<float>(start->z - tree->vOrigin.z)};
    s.E = Real32x3{static_cast<float>(end->x - tree->vOrigin.x), static_cast<float>(end->y - tree->vOrigin.y),
                   static_cast<float>(end->z - tree->vOrigin.z)};
    s.D = Real32x3{s.E.x - s.S.x, s.E.y - s.S.y, s.E.z - s.S.z};
    return s;
}

Real32x3 Sub(const Real32x3& a, const Real32x3& b) { return Real32x3{a.x - b.x, a.y - b.y, a.z - b.z}; }

const Real32x3& Corner(const BspTree* tree, const BspNode& node, int32_t k) {
    return tree->ptVertices[BspNode_GetIndex(node.abVertex[k])];
}

// The two views of the nodes the walks read: the packed nodes themselves and
// the queries' unpacked copy. Both do the same float operations in the same
// order, so that they give the same answers to the last bit.
struct PackedNodes {
    const BspTree* ptTree;
    // The packed view has no boxes: Meets passes every node, and Child with a segment prunes
    // nothing.
    bool Meets(uint32_t, const Segment&) const { return true; }
    uint32_t Child(uint32_t n, int32_t side, const Segment&) const { return BspNode_GetChild(&Node(n), side); }
    const BspNode& Node(uint32_t n) const { return ptTree->ptNodes[n]; }
    // 0 in front of or on the plane, 1 behind.
    int32_t SideOf(uint32_t n, const Real32x3& p) const {
        const Real32x3 offset = Sub(p, Corner(ptTree, Node(n), 0));
        return Real32x3_DotProduct(&Node(n).vNormal, &offset) >= 0.0f ? 0 : 1;
    }
    uint32_t Child(uint32_t n, int32_t side) const { return BspNode_GetChild(&Node(n), side); }
    // Gives the t at which S + D·t reaches the plane. The walks call it only where S and E fall on
    // different sides.
    float CrossingT(uint32_t n, const Segment& s) const {
        const Real32x3 offset = Sub(Corner(ptTree, Node(n), 0), s.S);
        return Real32x3_DotProduct(&Node(n).vNormal, &offset) / Real32x3_DotProduct(&Node(n).vNormal, &s.D);
    }
    // Whether S + D·t lies on the node's triangle, with its triangle coordinates.
    bool OnTriangle(uint32_t n, const Segment& s, float t, float* u, float* v) const {
        const Real32x3& a = Corner(ptTree, Node(n), 0);
        const Real32x3 p{s.S.x + s.D.x * t - a.x, s.S.y + s.D.y * t - a.y, s.S.z + s.D.z * t - a.z};
        const Real32x3 e1 = Sub(Corner(ptTree, Node(n), 1), a), e2 = Sub(Corner(ptTree, Node(n), 2), a);
        return Real32x3_PointOnTriangle(u, v, &p, &e1, &e2);
    }
    const Real32x3& Normal(uint32_t n) const { return Node(n).vNormal; }
};

// A hit point is S + D·t in floats: within a few roundings of the segment.
float Margin(const Segment& s) {
    const float reach = std::fmax(std::fmax(std::fabs(s.S.x), std::fabs(s.S.y)), std::fabs(s.S.z)) +
                        std::fmax(std::fmax(std::fabs(s.E.x), std::fabs(s.E.y)), std::fabs(s.E.z));
    return 1.0f + reach * 1e-6f;
}

// PrepareQueries places the nNodes triangle records right after the nNodes query nodes in one
// allocation, both indexed by node.
const BspQueryTriangle* QueryTriangles(const BspTree* tree) {
    return reinterpret_cast<const BspQueryTriangle*>(tree->ptQueryNodes + tree->nNodes);
}

struct QueryNodes {
    const BspQueryNode* ptNodes;
    const BspQueryTriangle* ptTriangles;
    float fMargin;  // the rounding of the segment's points, in units
    Real32x3 vInverseD;  // 1 / D per axis; unused where D is 0
    QueryNodes(const BspTree* tree, const Segment& s)
        : ptNodes(tree->ptQueryNodes), ptTriangles(QueryTriangles(tree)), fMargin(Margin(s)) {
        vInverseD = Real32x3{s.D.x != 0.0f ? 1.0f / s.D.x : 0.0f, s.D.y != 0.0f ? 1.0f / s.D.y : 0.0f,
                             s.D.z != 0.0f ? 1.0f / s.D.z : 0.0f};
    }
    // Whether the segment, widened by the margin, meets the box of the
    // subtree under node n: when not, no triangle there can be hit. The
    // parameters' rounding is far inside the margins.
    bool Meets(uint32_t n, const Segment& s) const {
        const BspQueryNode& q = ptNodes[n];
        const float lo[3] = {q.vBoxMin.x - fMargin, q.vBoxMin.y - fMargin, q.vBoxMin.z - fMargin};
        const float hi[3] = {q.vBoxMax.x + fMargin, q.vBoxMax.y + fMargin, q.vBoxMax.z + fMargin};
        const float start[3] = {s.S.x, s.S.y, s.S.z}, d[3] = {s.D.x, s.D.y, s.D.z};
        const float inverse[3] = {vInverseD.x, vInverseD.y, vInverseD.z};
        float t0 = -1e-4f, t1 = 1.0f + 1e-4f;
        for (int32_t k = 0; k < 3; ++k) {
            // A segment that does not move on an axis meets the box only if its start lies inside
            // the widened slab on that axis.
            if (d[k] == 0.0f) {
                if (start[k] < lo[k] || start[k] > hi[k]) return false;
                continue;
            }
            float a = (lo[k] - start[k]) * inverse[k], b = (hi[k] - start[k]) * inverse[k];
            if (a > b) std::swap(a, b);
            if (a > t0) t0 = a;
            if (b < t1) t1 = b;
            if (t0 > t1) return false;
        }
        return true;
    }
    // A child whose subtree the segment passes by counts as none.
    uint32_t Child(uint32_t n, int32_t side, const Segment& s) const {
        // A child whose box the segment misses counts as none, which cuts off its whole subtree.
        const uint32_t child = ptNodes[n].anChild[side];
        return child && Meets(child, s) ? child : 0;
    }
    int32_t SideOf(uint32_t n, const Real32x3& p) const {
        const Real32x3 offset = Sub(p, ptNodes[n].vA);
        return Real32x3_DotProduct(&ptNodes[n].vNormal, &offset) >= 0.0f ? 0 : 1;
    }
    uint32_t Child(uint32_t n, int32_t side) const { return ptNodes[n].anChild[side]; }
    float CrossingT(uint32_t n, const Segment& s) const {
        const Real32x3 offset = Sub(ptNodes[n].vA, s.S);
        return Real32x3_DotProduct(&ptNodes[n].vNormal, &offset) / Real32x3_DotProduct(&ptNodes[n].vNormal, &s.D);
    }
    // Real32x3_PointOnTriangle with the projection and the inverse made ahead.
    bool OnTriangle(uint32_t n, const Segment& s, float t, float* u, float* v) const {
        const BspQueryTriangle& q = ptTriangles[n];
        const Real32x3& a = ptNodes[n].vA;
        const Real32x3 p{s.S.x + s.D.x * t - a.x, s.S.y + s.D.y * t - a.y, s.S.z + s.D.z * t - a.z};
        // A degenerate triangle, with nAxis 3 or a singular edge matrix, is never hit.
        if (!q.isInvertible) return false;
        const float px = q.nAxis == 0 ? p.y : p.x, py = q.nAxis == 2 ? p.y : p.z;
        const float uu = px * q.tInverse.m00 + py * q.tInverse.m10;
        const float vv = px * q.tInverse.m01 + py * q.tInverse.m11;
        *u = uu;
        *v = vv;
        return uu > 0.0f && vv > 0.0f && uu + vv < 1.0f;
    }
    const Real32x3& Normal(uint32_t n) const { return ptNodes[n].vNormal; }
};

// The caller's face attribute and light survive the reset of every other field. The hit point
// returns to world coordinates by adding the origin in double; fDistance is left to SetDistance.
void RecordHit(const BspTree* tree, const Real32x3& normal, const Segment& s, float t, float u, float v,
               TraceLinesResult* result) {
    const uint16_t attribute = result->nFaceAttribute;
    const float light = result->fLight;
    *result = TraceLinesResult{};
    result->nFaceAttribute = attribute;
    result->fLight = light;
    result->isHit = 1;
    result->vHitPoint = Real64x3{tree->vOrigin.x + (s.S.x + s.D.x * t), tree->vOrigin.y + (s.S.y + s.D.y * t),
                                 tree->vOrigin.z + (s.S.z + s.D.z * t)};
    result->vNormal = normal;
    result->fU = u;
    result->fV = v;
}

// Distance in world units: t = 0.25 on a segment of length 40 gives 10. Nothing is written without
// a hit.
void SetDistance(const Segment& s, float t, TraceLinesResult* result) {
    if (result->isHit)
        result->fDistance = static_cast<double>(t) * std::sqrt(static_cast<double>(Real32x3_DotProduct(&s.D, &s.D)));
}

// Any walk reads node 1 first, so a tree needs the placeholder, a root and both arrays before a
// walk can start.
bool HasNodes(const BspTree* tree) { return tree && tree->nNodes >= 2 && tree->ptNodes && tree->ptVertices; }

}  // namespace

// ---- Node fields ----

uint32_t BspNode_GetIndex(const uint8_t bytes[3]) {
    // Three bytes, most significant first: {0x01, 0x02, 0x03} gives 0x010203 = 66051, and three
    // 0xFF bytes give 16777215.
    return static_cast<uint32_t>(bytes[0]) << 16 | static_cast<uint32_t>(bytes[1]) << 8 | bytes[2];
}

// Only the low 24 bits are kept; any higher bits of index are dropped.
void BspNode_SetIndex(uint8_t bytes[3], uint32_t index) {
    bytes[0] = static_cast<uint8_t>(index >> 16);
    bytes[1] = static_cast<uint8_t>(index >> 8);
    bytes[2] = static_cast<uint8_t>(index);
}

// ---- Module ----

BspTree* BspTreeDynCubeObj_ptTree = nullptr;

// Clears the fields without freeing anything, since the task's tree memory is new. The tree also
// becomes the current one.
void* BspTreeDynCubeObj_CreateHandler(QTask* task, void*) {
    BspTree* tree = BspTreeDynCubeObj_Get(task);
    tree->nNodes = tree->nNodeCapacity = tree->nVertexCapacity = tree->nVertices = 0;
    tree->vOrigin = Real64x3{0.0, 0.0, 0.0};
    tree->ptNodes = nullptr;
    tree->ptVertices = nullptr;
    tree->ptQueryNodes = nullptr;
    BspTreeDynCubeObj_ptTree = tree;
    return nullptr;
}

// Frees the tree's arrays and clears the current-tree pointer, whichever tree it pointed at.
void* BspTreeDynCubeObj_DeleteHandler(QTask* task) {
    BspTreeDynCubeObj_Reset(BspTreeDynCubeObj_Get(task));
    BspTreeDynCubeObj_ptTree = nullptr;
    return nullptr;
}

// Leaves the tree in the state CreateHandler gives it, so it can be reset again or refilled.
void BspTreeDynCubeObj_Reset(BspTree* tree) {
    if (tree->ptNodes) Mem_DeAllocFn(tree->ptNodes);
    if (tree->ptVertices) Mem_DeAllocFn(tree->ptVertices);
    if (tree->ptQueryNodes) Mem_DeAllocFn(tree->ptQueryNodes);
    tree->nNodes = tree->nNodeCapacity = tree->nVertexCapacity = tree->nVertices = 0;
    tree->vOrigin = Real64x3{0.0, 0.0, 0.0};
    tree->ptNodes = nullptr;
    tree->ptVertices = nullptr;
    tree->ptQueryNodes = nullptr;
}

void BspTreeDynCubeObj_Open() {
    // Registers the tree as a task type derived from DynCubeObj's, with create and delete handlers
    // attached.
    BspTree_t.eType = QTask_NewQTaskType("BspTree", sizeof(BspTree), DynCubeObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(BspTree_t.eType, QTASK_EVENT_CREATE, BspTreeDynCubeObj_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(BspTree_t.eType, QTASK_EVENT_DELETE, BspTreeDynCubeObj_DeleteHandler);
}

void BspTreeDynCubeObj_Close() {
    if (BspTree_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(BspTree_t.eType);
    BspTree_t.eType = QTASK_TYPE_UNDEFINED;
    // Also drops any triangles still queued by the build.
    BspTreeDynCubeObj_FreeStorage();
}

QTaskType BspTreeDynCubeObj_GetQTaskType() { return BspTree_t.eType; }
BspTree* BspTreeDynCubeObj_GetTree() { return BspTreeDynCubeObj_ptTree; }
QTask* BspTreeDynCubeObj_New(QTask* parent) { return QTask_NewFn(parent, BspTree_t.eType, nullptr); }

// ---- File ----

const char* BspTreeDynCubeObj_LoadImage(BspTree* tree, const void* image, size_t size) {
    // All checks come before the reset, so a refused image leaves the tree unchanged. Returns null
    // on success or a message.
    if (size < TVF_CONTAINER_HEADER_SIZE) return "too short";
    if (TVF_CheckImage(image, size) != TVF_IMAGE_OK) return "not a sound container";
    if (TVF_GetChunkId(image) != TVF_ID_CONTAINER || TVF_GetContainerType(image) != kTypeBspc)
        return "not a BSPC container";
    TVF_ResetError();
    const TVFChunk* chunks[3] = {};
    chunks[0] = TVF_GetFirstChunk(image);
    // Chunks are taken by position, not by id: the first three are the header, the nodes and the
    // vertices.
    for (int32_t k = 1; k < 3 && chunks[k - 1]; ++k) chunks[k] = TVF_GetNextChunk(chunks[k - 1]);
    // The TVF error state is cleared before returning, so a refusal leaves no error for later TVF
    // calls to see.
    if (!chunks[2] || TVF_GetLastError()) {
        TVF_ResetError();
        return "fewer than three chunks";
    }
    uint32_t sizes[3];
    const uint8_t* data[3];
    for (int32_t k = 0; k < 3; ++k) {
        if (TVF_IsContainer(chunks[k])) return "a chunk is a container";
        TVF_GetChunkAttributes(&sizes[k], nullptr, chunks[k]);
        data[k] = static_cast<const uint8_t*>(TVF_GetChunkData(chunks[k], image));
        if (sizes[k] && !data[k]) {
            TVF_ResetError();
            return "a chunk's data lies outside the file";
        }
    }
    if (sizes[0] < BSP_HEADER_SIZE) return "the header is short";
    const uint32_t nodes = ReadU32(data[0]), vertices = ReadU32(data[0] + 4);
    // Counts are capped at BSP_MAX_INDEX + 1 so every index fits in three bytes. The size
    // comparisons below use 64 bits so the products cannot wrap.
    if (nodes > BSP_MAX_INDEX + 1u || vertices > BSP_MAX_INDEX + 1u) return "more nodes or vertices than indices reach";
    if (static_cast<uint64_t>(nodes) * sizeof(BspNode) > sizes[1]) return "the node chunk is short";
    if (static_cast<uint64_t>(vertices) * sizeof(Real32x3) > sizes[2]) return "the vertex chunk is short";
    // Nodes are checked where they lie: a pack may place the chunk anywhere.
    std::vector<BspNode> copy(nodes);
    if (nodes) std::memcpy(copy.data(), data[1], nodes * sizeof(BspNode));
    if (const char* error = CheckNodes(copy.data(), nodes, vertices)) return error;

    // The old tree is freed only now. Capacities equal the counts, so any later growth
    // reallocates.
    BspTreeDynCubeObj_Reset(tree);
    tree->vOrigin = Real64x3{ReadF64(data[0] + 8), ReadF64(data[0] + 16), ReadF64(data[0] + 24)};
    tree->nNodes = tree->nNodeCapacity = nodes;
    tree->nVertices = tree->nVertexCapacity = vertices;
    if (nodes) {
        tree->ptNodes = static_cast<BspNode*>(Mem_AllocFn(nodes * sizeof(BspNode), MEM_DEFAULT_ALIGNMENT));
        std::memcpy(tree->ptNodes, copy.data(), nodes * sizeof(BspNode));
    }
    if (vertices) {
        tree->ptVertices = static_cast<Real32x3*>(Mem_AllocFn(vertices * sizeof(Real32x3), MEM_DEFAULT_ALIGNMENT));
        // Vertices are copied raw, relying on the little-endian assertion above for the float
        // layout.
        std::memcpy(tree->ptVertices, data[2], vertices * sizeof(Real32x3));
    }
    // The query data is not in the file; it is rebuilt from the loaded nodes.
    BspTreeDynCubeObj_PrepareQueries(tree);
    return nullptr;
}

// A missing path or a refused file leaves both the tree and the current-tree pointer as they were.
// Only a successful load makes this tree current. The resource is released after LoadImage has
// copied what it needs.
void BspTreeDynCubeObj_Load(QTask* task, const char* path) {
    if (!path || !Resource_Exists(path)) {
        LDebug_Warning("BSP tree '%s' not found; the tree keeps what it had", path ? path : "");
        return;
    }
    int32_t size = 0;
    void* image = Resource_Load(path, &size);
    BspTree* tree = BspTreeDynCubeObj_Get(task);
    if (const char* error = BspTreeDynCubeObj_LoadImage(tree, image, size > 0 ? static_cast<size_t>(size) : 0))
        LDebug_Warning("BSP tree '%s' refused (%s); the tree keeps what it had", path, error);
    else
        BspTreeDynCubeObj_ptTree = tree;  // as a tree made afresh
    Resource_Unload(path);
}

// The header lives on the stack, and the container is deleted before returning, as NewContainer
// requires.
int32_t BspTreeDynCubeObj_Save(const BspTree* tree, const char* path) {
    uint8_t header[BSP_HEADER_SIZE];
    MakeHeader(tree, header);
    TVFContainerNode* root = NewContainer(tree, header);
    const int32_t isWritten = TVF_Write(root, path);
    TVF_DeleteContainerNode(root);
    return isWritten;
}

// Builds the same container as Save, only to measure it.
size_t BspTreeDynCubeObj_GetImageSize(const BspTree* tree) {
    uint8_t header[BSP_HEADER_SIZE];
    MakeHeader(tree, header);
    TVFContainerNode* root = NewContainer(tree, header);
    const uint64_t size = TVF_GetImageSize(root);
    TVF_DeleteContainerNode(root);
    return static_cast<size_t>(size);
}

// Returns the image size when the write succeeds, else 0.
size_t BspTreeDynCubeObj_SaveToBuffer(const BspTree* tree, void* buffer, size_t capacity) {
    uint8_t header[BSP_HEADER_SIZE];
    MakeHeader(tree, header);
    TVFContainerNode* root = NewContainer(tree, header);
    const uint64_t size = TVF_GetImageSize(root);
    const int32_t isWritten = TVF_WriteToBuffer(root, buffer, capacity);
    TVF_DeleteContainerNode(root);
    return isWritten ? static_cast<size_t>(size) : 0;
}

// ---- Queries ----

int32_t BspTreeDynCubeObj_IsPlaneSideChildDefined(const BspTree* tree, uint32_t node, int32_t side) {
    // Returns 0 for an empty tree or a node past the end. Side 0 is the front child.
    if (!HasNodes(tree) || node >= tree->nNodes) return 0;
    return BspNode_GetChild(&tree->ptNodes[node], side) != 0 ? 1 : 0;
}

namespace {

// Goes down the start point's side from the root, keeping the path on a stack, then climbs back.
// At each node whose plane separates S from E it tests the node's triangle at the crossing; on a
// miss it goes down the end point's side. The first triangle hit ends the walk. A full stack ends
// the walk before any hit is recorded.
template <typename Nodes>
void FirstHit(const BspTree* tree, const Nodes& nodes, const Segment& s, TraceLinesResult* result) {
    struct Frame {
        uint32_t nNode;
        int32_t nSideS;
    };
    Frame stack[BSP_QUERY_STACK];
    int32_t depth = 0;
    uint32_t n = 1;
    float hitT = 0.0f;
    // If the segment misses the whole tree's box, nothing is tested.
    if (!nodes.Meets(n, s)) return;
    for (;;) {
        // Down along the start point's side.
        int32_t sideS = nodes.SideOf(n, s.S);
        for (uint32_t child; (child = nodes.Child(n, sideS, s)) != 0;) {
            if (depth == BSP_QUERY_STACK) return SetDistance(s, hitT, result);
            stack[depth++] = Frame{n, sideS};
            n = child;
            sideS = nodes.SideOf(n, s.S);
        }
        // Then the far side of each node on the way back up.
        for (;;) {
            const int32_t sideE = nodes.SideOf(n, s.E);
            if (sideE != sideS) {
                const float t = nodes.CrossingT(n, s);
                float u = 0.0f, v = 0.0f;
                if (t >= 0.0f && t <= 1.0f && nodes.OnTriangle(n, s, t, &u, &v)) {
                    RecordHit(tree, nodes.Normal(n), s, t, u, v, result);
                    return SetDistance(s, t, result);
                }
                // The walk moves to the far child without pushing n again, so each node's far side
                // is walked at most once.
                if (const uint32_t child = nodes.Child(n, sideE, s)) {
                    n = child;
                    break;
                }
            }
            if (depth == 0) return;
            --depth;
            n = stack[depth].nNode;
            sideS = stack[depth].nSideS;
        }
    }
}

// Follows chains down the start point's side and queues far-side children for later. Each triangle
// crossed within [0,1] is tested, and the smallest t is kept. When a node's own triangle is hit,
// its far side is not queued. A far side is queued only while its crossing is no later than the
// best hit so far.
template <typename Nodes>
void NearestHit(const BspTree* tree, const Nodes& nodes, const Segment& s, TraceLinesResult* result) {
    struct Entry {
        uint32_t nNode;
        int32_t nDepth;
    };
    Entry work[BSP_QUERY_STACK];
    int32_t pending = 0;
    if (nodes.Meets(1, s)) work[pending++] = Entry{1, 0};
    float best = 0.0f;
    while (pending > 0) {
        const Entry taken = work[--pending];
        for (uint32_t n = taken.nNode; n != 0;) {
            const int32_t sideS = nodes.SideOf(n, s.S), sideE = nodes.SideOf(n, s.E);
            const uint32_t near = nodes.Child(n, sideS, s);
            if (sideS != sideE) {
                const float t = nodes.CrossingT(n, s);
                float u = 0.0f, v = 0.0f;
                if (t >= 0.0f && t <= 1.0f) {
                    if (nodes.OnTriangle(n, s, t, &u, &v)) {
                        // Ties keep the first recorded hit; a later hit must be strictly nearer to
                        // replace it.
                        if (!result->isHit || t < best) {
                            RecordHit(tree, nodes.Normal(n), s, t, u, v, result);
                            best = t;
                        }
                    } else if (const uint32_t far = nodes.Child(n, sideE, s); far && (!result->isHit || t <= best)) {
                        // A full stack ends the walk with what was found.
                        if (pending == BSP_QUERY_STACK) return SetDistance(s, best, result);
                        work[pending++] = Entry{far, taken.nDepth + 1};
                    }
                }
            }
            n = near;
        }
    }
    SetDistance(s, best, result);
}

}  // namespace

// isHit is cleared first, so an empty tree reports no hit. The walk uses the query nodes with box
// pruning when they are prepared, and the packed nodes otherwise.
void BspTreeDynCubeObj_FindLineIntersection1(const BspTree* tree, const Real64x3* start, const Real64x3* end,
                                             TraceLinesResult* result) {
    result->isHit = 0;
    if (!HasNodes(tree)) return;
    const Segment s = ToTreeSpace(tree, start, end);
    if (tree->ptQueryNodes)
        FirstHit(tree, QueryNodes(tree, s), s, result);
    else
        FirstHit(tree, PackedNodes{tree}, s, result);
}

// Same dispatch as FindLineIntersection1, for the nearest-hit walk.
void BspTreeDynCubeObj_FindLineIntersection2(const BspTree* tree, const Real64x3* start, const Real64x3* end,
                                             TraceLinesResult* result) {
    result->isHit = 0;
    if (!HasNodes(tree)) return;
    const Segment s = ToTreeSpace(tree, start, end);
    if (tree->ptQueryNodes)
        NearestHit(tree, QueryNodes(tree, s), s, result);
    else
        NearestHit(tree, PackedNodes{tree}, s, result);
}

// Builds the unpacked copy the walks prefer: each node's normal, first corner and children, its
// triangle's projection and inverted edge matrix, and a float box around each subtree. Any earlier
// copy is freed first, and an empty tree ends up with none.
void BspTreeDynCubeObj_PrepareQueries(BspTree* tree) {
    if (tree->ptQueryNodes) Mem_DeAllocFn(tree->ptQueryNodes);
    tree->ptQueryNodes = nullptr;
    if (!HasNodes(tree)) return;
    static_assert(sizeof(BspQueryNode) % alignof(BspQueryTriangle) == 0, "the triangles follow the nodes");
    // One allocation holds nNodes query nodes followed by nNodes triangle records, aligned to the
    // node size. QueryTriangles finds the second array the same way.
    auto* q = static_cast<BspQueryNode*>(
        Mem_AllocFn(tree->nNodes * (sizeof(BspQueryNode) + sizeof(BspQueryTriangle)), sizeof(BspQueryNode)));
    auto* triangles = reinterpret_cast<BspQueryTriangle*>(q + tree->nNodes);
    q[0] = BspQueryNode{};
    triangles[0] = BspQueryTriangle{};
    // Node 0 is the placeholder no walk reaches: its vertex fields are not
    // checked on load and are never read.
    for (uint32_t n = 1; n < tree->nNodes; ++n) {
        const BspNode& node = tree->ptNodes[n];
        q[n] = BspQueryNode{};
        triangles[n] = BspQueryTriangle{};
        BspQueryNode& out = q[n];
        BspQueryTriangle& triangle = triangles[n];
        out.vNormal = node.vNormal;
        out.vA = Corner(tree, node, 0);
        out.anChild[0] = BspNode_GetChild(&node, 0);
        out.anChild[1] = BspNode_GetChild(&node, 1);
        // As Real32x3_PointOnTriangle projects and inverts.
        const Real32x3& a = out.vA;
        const Real32x3 e1 = Sub(Corner(tree, node, 1), a), e2 = Sub(Corner(tree, node, 2), a);
        Real32x3 c;
        Real32x3_CrossProduct(&c, &e1, &e2);
        // The projection drops the axis where the face normal c is largest, and a tie drops the
        // later axis: c = (1,1,0) drops y and keeps x and z (axis 1).
        const float ax = std::fabs(c.x), ay = std::fabs(c.y), az = std::fabs(c.z);
        Real32x2 a2, b2;
        if (ax > ay && ax > az) {
            triangle.nAxis = 0, a2 = {e1.y, e1.z}, b2 = {e2.y, e2.z};
        } else if (ay > az) {
            triangle.nAxis = 1, a2 = {e1.x, e1.z}, b2 = {e2.x, e2.z};
        } else if (az == 0.0f) {
            triangle.nAxis = 3;
            continue;
        } else {
            triangle.nAxis = 2, a2 = {e1.x, e1.y}, b2 = {e2.x, e2.y};
        }
        // The matrix holds the two projected edges. Its inverse turns a projected offset into the
        // u and v that OnTriangle bounds.
        const Real32x4 m = {a2.x, a2.y, b2.x, b2.y};
        triangle.isInvertible = Real32x4_InvertSafe(&triangle.tInverse, &m) ? 1 : 0;
    }
    // Each triangle's box, widened for the float tests: the hit point lies
    // within a few roundings of the plane, and the point-on-triangle test
    // errs by about the float epsilon times the edge matrix's condition; far
    // more room than that is left. Nodes never hit (degenerate) hold none.
    std::vector<double> box(static_cast<size_t>(tree->nNodes) * 6);
    // Every box starts empty (+∞ to −∞), so the placeholder and degenerate nodes add nothing of
    // their own to their parents' boxes.
    for (uint32_t n = 0; n < tree->nNodes; ++n) {
        double* b = &box[static_cast<size_t>(n) * 6];
        b[0] = b[1] = b[2] = INFINITY;
        b[3] = b[4] = b[5] = -INFINITY;
        const BspQueryTriangle& node = triangles[n];
        if (n == 0 || !node.isInvertible) continue;
        const BspNode& packed = tree->ptNodes[n];
        double extent = 0.0;
        for (int32_t k = 0; k < 3; ++k) {
            const Real32x3& v = Corner(tree, packed, k);
            const double c[3] = {v.x, v.y, v.z};
            for (int32_t a = 0; a < 3; ++a) {
                b[a] = std::fmin(b[a], c[a]);
                b[3 + a] = std::fmax(b[3 + a], c[a]);
            }
        }
        for (int32_t a = 0; a < 3; ++a) extent = std::fmax(extent, b[3 + a] - b[a]);
        const Real32x4& i = node.tInverse;
        const double condition = extent * (std::fabs(i.m00) + std::fabs(i.m01) + std::fabs(i.m10) + std::fabs(i.m11));
        const double reach = std::fmax(std::fmax(std::fabs(b[0]), std::fabs(b[3])),
                                       std::fmax(std::fmax(std::fabs(b[1]), std::fabs(b[4])),
                                                 std::fmax(std::fabs(b[2]), std::fabs(b[5]))));
        // Example: a triangle within [0,10] on each axis has extent 10 and reach 10. If the
        // inverse entries sum to 0.2, the condition is 2 and the margin 2·(16 + 0.00001 + 0.0002)
        // ≈ 32.0004 units.
        const double margin = 2.0 * (16.0 + reach * 1e-6 + extent * condition * 1e-5);
        for (int32_t a = 0; a < 3; ++a) b[a] -= margin, b[3 + a] += margin;
    }
    // Subtrees gather their nodes' boxes, children before parents.
    std::vector<uint32_t> order, pending{1};
    order.reserve(tree->nNodes);
    while (!pending.empty()) {
        const uint32_t n = pending.back();
        pending.pop_back();
        order.push_back(n);
        for (int32_t side = 0; side < 2; ++side)
            if (q[n].anChild[side]) pending.push_back(q[n].anChild[side]);
    }
    for (size_t k = order.size(); k-- > 0;) {
        const uint32_t n = order[k];
        double* b = &box[static_cast<size_t>(n) * 6];
        for (int32_t side = 0; side < 2; ++side) {
            if (!q[n].anChild[side]) continue;
            const double* c = &box[static_cast<size_t>(q[n].anChild[side]) * 6];
            for (int32_t a = 0; a < 3; ++a) b[a] = std::fmin(b[a], c[a]), b[3 + a] = std::fmax(b[3 + a], c[3 + a]);
        }
        // Outward to floats.
        q[n].vBoxMin = Real32x3{std::nextafter(static_cast<float>(b[0]), -INFINITY),
                                std::nextafter(static_cast<float>(b[1]), -INFINITY),
                                std::nextafter(static_cast<float>(b[2]), -INFINITY)};
        q[n].vBoxMax = Real32x3{std::nextafter(static_cast<float>(b[3]), INFINITY),
                                std::nextafter(static_cast<float>(b[4]), INFINITY),
                                std::nextafter(static_cast<float>(b[5]), INFINITY)};
    }
    // The copy is attached only once complete; the earlier one was freed at the start.
    tree->ptQueryNodes = q;
}

// Counts nodes that have a corner beyond the tolerance on the wrong side of their parent's plane.
// Only the direct parent is checked, not older ancestors. An empty tree returns 0. Children that
// would overflow the stack are not visited.
int32_t BspTreeDynCubeObj_Validate(const BspTree* tree) {
    if (!HasNodes(tree)) return 0;
    struct Entry {
        uint32_t nNode, nParent;
        int32_t nSide;
    };
    Entry stack[BSP_QUERY_STACK];
    int32_t depth = 0, misplaced = 0;
    stack[depth++] = Entry{1, 0, 0};
    while (depth > 0) {
        const Entry e = stack[--depth];
        const BspNode& node = tree->ptNodes[e.nNode];
        if (e.nParent) {
            const BspNode& parent = tree->ptNodes[e.nParent];
            const Real32x3& a = Corner(tree, parent, 0);
            int32_t front = 0, back = 0;
            for (int32_t k = 0; k < 3; ++k) {
                const Real32x3 offset = Sub(Corner(tree, node, k), a);
                const float d = Real32x3_DotProduct(&parent.vNormal, &offset);
                // Corners inside the tolerance count on neither side, so a child lying in its
                // parent's plane is never counted as misplaced.
                if (d > BSP_TOLERANCE) ++front;
                if (d < -BSP_TOLERANCE) ++back;
            }
            if ((e.nSide == 0 && back) || (e.nSide == 1 && front)) ++misplaced;
        }
        // Back child pushed first so that the front one is walked first.
        for (int32_t side = 1; side >= 0; --side)
            if (const uint32_t child = BspNode_GetChild(&node, side); child && depth < BSP_QUERY_STACK)
                stack[depth++] = Entry{child, e.nNode, side};
    }
    return misplaced;
}
