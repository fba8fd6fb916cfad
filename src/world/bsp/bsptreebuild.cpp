// The offline build of a BSP tree: triangles collected from the world, ranked
// as splitting planes, sorted and inserted one by one, cut where they straddle
// a node's plane.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/memory.h"
#include "models/rigiddyncubeobj.h"
#include "world/bsp/bsptreedyncubeobj.h"
#include "world/world.h"

namespace {

// Each full node, vertex or storage array is replaced by one this many entries larger, and the old
// entries are copied over.
constexpr uint32_t kNodeStep = 1001;
constexpr uint32_t kVertexStep = 1000;
constexpr uint32_t kStorageStep = 1001;
// Side given to whole input triangles; InsertOne reads nSide only when nStartNode is nonzero, so
// this value never picks a child.
constexpr uint32_t kSideUnset = 255;

// A triangle waiting to be inserted: where insertion resumes (node 0: from the
// root) and under which side.
struct StorageRecord {
    uint32_t nStartNode;
    // 0 resumes under the front child of nStartNode; any other value resumes under the back child.
    uint32_t nSide;
    BspNode tNode;
};

// The pending triangles, kept as a stack that Push, Pop and BspTreeDynCubeObj_FreeStorage share
// across calls. When Pop takes the last record the array is freed, so the next Push allocates from
// null again.
struct BspBuildModule {
    StorageRecord* ptStorage = nullptr;
    uint32_t nStorage = 0;
    uint32_t nAllocated = 0;
};
BspBuildModule BspBuild_t;

Real64x3 ToDouble(const Real32x3& v) { return Real64x3{v.x, v.y, v.z}; }
Real64x3 Sub(const Real64x3& a, const Real64x3& b) { return Real64x3{a.x - b.x, a.y - b.y, a.z - b.z}; }

// Returns a reference into ptVertices, which AddVertices may reallocate, so the position is copied
// before any point is added.
const Real32x3& VertexOf(const BspTree* tree, const BspNode& node, int32_t k) {
    return tree->ptVertices[BspNode_GetIndex(node.abVertex[k])];
}

// The test is per axis, not a distance: corners 0.9 tolerance apart on each of the three axes
// count as near, although they are about 1.56 tolerances apart. The inclusive form also lets a
// difference of exactly the tolerance pass.
bool IsNear(const Real32x3& a, const Real32x3& b, bool isInclusive) {
    const float dx = std::fabs(a.x - b.x), dy = std::fabs(a.y - b.y), dz = std::fabs(a.z - b.z);
    if (isInclusive) return dx <= BSP_TOLERANCE && dy <= BSP_TOLERANCE && dz <= BSP_TOLERANCE;
    return dx < BSP_TOLERANCE && dy < BSP_TOLERANCE && dz < BSP_TOLERANCE;
}

// Whether two of the triangle's corners lie within the tolerance on every axis.
bool HasShortSide(const BspTree* tree, const BspNode& node, bool isInclusive) {
    const Real32x3 &a = VertexOf(tree, node, 0), &b = VertexOf(tree, node, 1), &c = VertexOf(tree, node, 2);
    return IsNear(a, b, isInclusive) || IsNear(b, c, isInclusive) || IsNear(a, c, isInclusive);
}

// Queues a triangle to be inserted later under startNode on the given side. When the array is full
// it grows by kStorageStep and the records are copied over. Children are cleared so that the node
// enters the tree as a leaf.
void Push(BspTree* tree, uint32_t startNode, uint32_t side, BspNode node) {
    BspBuildModule& m = BspBuild_t;
    if (m.nStorage == m.nAllocated) {
        auto* grown = static_cast<StorageRecord*>(
            Mem_AllocFn((m.nAllocated + kStorageStep) * sizeof(StorageRecord), MEM_DEFAULT_ALIGNMENT));
        if (m.ptStorage) {
            std::memcpy(grown, m.ptStorage, m.nStorage * sizeof(StorageRecord));
            Mem_DeAllocFn(m.ptStorage);
        }
        m.ptStorage = grown;
        m.nAllocated += kStorageStep;
    }
    // The plane from the corners, facing the way the given normal does.
    const Real32x3 &a = VertexOf(tree, node, 0), &b = VertexOf(tree, node, 1), &c = VertexOf(tree, node, 2);
    const Real32x3 ca{c.x - a.x, c.y - a.y, c.z - a.z}, ba{b.x - a.x, b.y - a.y, b.z - a.z};
    Real32x3 n;
    Real32x3_CrossProduct(&n, &ca, &ba);
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // Collinear corners give a zero cross product, which stays the zero vector; the flip below
    // then leaves it unchanged.
    if (length > 0.0f) n = Real32x3{n.x / length, n.y / length, n.z / length};
    // Example: given normal (0,0,1) and a rebuilt normal of (0,0,-1), the dot is -1, so (0,0,1) is
    // stored.
    if (n.x * node.vNormal.x + n.y * node.vNormal.y + n.z * node.vNormal.z < 0.0f) n = Real32x3{-n.x, -n.y, -n.z};
    node.vNormal = n;
    BspNode_SetIndex(node.abFront, 0);
    BspNode_SetIndex(node.abBack, 0);
    m.ptStorage[m.nStorage++] = StorageRecord{startNode, side, node};
}

// Requires nStorage > 0. The record is copied out before the array may be freed, so the returned
// value stays valid after the stack empties.
StorageRecord Pop() {
    BspBuildModule& m = BspBuild_t;
    const StorageRecord r = m.ptStorage[--m.nStorage];
    if (m.nStorage == 0) BspTreeDynCubeObj_FreeStorage();
    return r;
}

// Appends a node (children cleared); 0 when the 24-bit range is used up.
uint32_t AppendNode(BspTree* tree, const BspNode& node) {
    // Index 0 means "no child", so 0 also serves as the failure value; AppendNode therefore needs
    // the placeholder to exist before any real node is added.
    if (tree->nNodes > BSP_MAX_INDEX) return 0;
    if (tree->nNodes == tree->nNodeCapacity) {
        const uint32_t capacity = tree->nNodeCapacity + kNodeStep;
        auto* grown = static_cast<BspNode*>(Mem_AllocFn(capacity * sizeof(BspNode), MEM_DEFAULT_ALIGNMENT));
        if (tree->ptNodes) {
            std::memcpy(grown, tree->ptNodes, tree->nNodes * sizeof(BspNode));
            Mem_DeAllocFn(tree->ptNodes);
        }
        tree->ptNodes = grown;
        tree->nNodeCapacity = capacity;
    }
    // The stored copy always starts as a leaf, whatever children the given node carried.
    BspNode& added = tree->ptNodes[tree->nNodes] = node;
    BspNode_SetIndex(added.abFront, 0);
    BspNode_SetIndex(added.abBack, 0);
    return tree->nNodes++;
}

bool StoreChild(BspTree* tree, uint32_t parent, int32_t side, const BspNode& node) {
    // The parent reference is taken only after AppendNode, because growing the node array moves it
    // and would leave an earlier reference dangling.
    const uint32_t added = AppendNode(tree, node);
    if (!added) return false;
    BspNode& p = tree->ptNodes[parent];
    BspNode_SetIndex(side ? p.abBack : p.abFront, added);
    return true;
}

// A new tree-space vertex; its index, or -1 when the range is used up.
int64_t AddPoint(BspTree* tree, const Real64x3& p) {
    // isRelative is 0 because the point is already in tree space, relative to vOrigin; it is only
    // rounded to float.
    if (!BspTreeDynCubeObj_AddVertices(tree, 1, &p, 0)) return -1;
    return tree->nVertices - 1;
}

// The piece of a cut triangle from three vertex indices.
BspNode Piece(const BspNode& from, uint32_t a, uint32_t b, uint32_t c) {
    BspNode piece = from;
    BspNode_SetIndex(piece.abVertex[0], a);
    BspNode_SetIndex(piece.abVertex[1], b);
    BspNode_SetIndex(piece.abVertex[2], c);
    return piece;
}

// Classifies the triangle in hand against node n's plane. A straddling
// triangle is cut: the lone corner's piece stays in hand, the two others wait
// in the storage under n. -1 when a table ran out of indices, else the side.
int32_t Classify(BspTree* tree, uint32_t n, BspNode* triangle) {
    const BspNode plane = tree->ptNodes[n];
    const Real64x3 a = ToDouble(VertexOf(tree, plane, 0)), normal = ToDouble(plane.vNormal);
    double d[3];
    int32_t s[3];
    // Each d is the corner's signed distance along the plane normal, rounded to float. s is 1 only
    // for a corner strictly behind, so a corner exactly on the plane counts as front.
    for (int32_t k = 0; k < 3; ++k) {
        const Real64x3 offset = Sub(ToDouble(VertexOf(tree, *triangle, k)), a);
        d[k] = static_cast<float>(Real64x3_DotProduct(&normal, &offset));
        s[k] = d[k] < 0.0 ? 1 : 0;
    }
    // All three corners on one side means no cut, and the triangle in hand is left unchanged.
    if (s[0] + s[1] + s[2] == 0) return 0;
    if (s[0] + s[1] + s[2] == 3) return 1;
    const double tol = BSP_TOLERANCE;
    // One corner inside the tolerance does not force a cut when the other two agree: d = {tiny,
    // -2, -3} gives s = {0,1,1}, and the triangle goes behind.
    if (std::fabs(d[0]) < tol && s[1] == s[2]) return s[1];
    if (std::fabs(d[1]) < tol && s[0] == s[2]) return s[0];
    if (std::fabs(d[2]) < tol && s[0] == s[1]) return s[0];
    // With two or three corners inside the tolerance the triangle lies almost in the plane. The
    // corner farthest from it picks the side, and on a tie the earlier corner wins, so no cut is
    // made.
    const int32_t small = (std::fabs(d[0]) < tol) + (std::fabs(d[1]) < tol) + (std::fabs(d[2]) < tol);
    if (small >= 2) {
        int32_t far = 0;
        for (int32_t k = 1; k < 3; ++k)
            if (std::fabs(d[k]) > std::fabs(d[far])) far = k;
        return s[far];
    }
    // The crossing edges in the order AB, BC, CA.
    uint32_t index[3];
    Real64x3 corner[3];
    for (int32_t k = 0; k < 3; ++k) {
        index[k] = BspNode_GetIndex(triangle->abVertex[k]);
        corner[k] = ToDouble(tree->ptVertices[index[k]]);
    }
    uint32_t cut[2];
    int32_t cuts = 0;
    // Signs are only 0 or 1, so exactly one corner is alone and exactly two edges cross. cut[0]
    // lies on the first crossing edge in AB, BC, CA order, and cut[1] on the second.
    for (int32_t k = 0; k < 3 && cuts < 2; ++k) {
        const int32_t k1 = (k + 1) % 3;
        if (s[k] == s[k1]) continue;
        const Real64x3 e = Sub(corner[k1], corner[k]);
        const Real64x3 offset = Sub(corner[k], a);
        // t is how far along the edge the plane lies: corner distances +2 and -6 give t = -2 / (-6
        // - 2) = 0.25 of the way from corner k.
        const double t = -Real64x3_DotProduct(&normal, &offset) / Real64x3_DotProduct(&normal, &e);
        Real64x3 point{corner[k].x + e.x * t, corner[k].y + e.y * t, corner[k].z + e.z * t};
        const Real32x3 p32{static_cast<float>(point.x), static_cast<float>(point.y), static_cast<float>(point.z)};
        // A crossing point within the tolerance of a corner on every axis (strictly) takes that
        // corner's position. It is still added as a new vertex.
        for (int32_t c = 0; c < 3; ++c)
            if (IsNear(p32, tree->ptVertices[index[c]], false)) {
                point = corner[c];
                break;
            }
        // Each cut appends a vertex, so one split adds two. Returning -1 leaves any point already
        // appended in the table.
        const int64_t added = AddPoint(tree, point);
        if (added < 0) return -1;
        cut[cuts++] = static_cast<uint32_t>(added);
    }
    const uint32_t A = index[0], B = index[1], C = index[2], X = cut[0], Y = cut[1];
    BspNode kept, second, third;
    int32_t sideKept, sideSecond, sideThird;
    // C alone: X lies on BC and Y on CA. The quad A, B, X, Y on the other side is split along AX
    // into two triangles.
    if (s[0] == s[1]) {  // C alone
        kept = Piece(*triangle, C, X, Y), sideKept = s[2];
        second = Piece(*triangle, A, B, X), sideSecond = s[0];
        third = Piece(*triangle, A, X, Y), sideThird = s[0];
    } else if (s[0] == s[2]) {  // B alone
        kept = Piece(*triangle, B, X, Y), sideKept = s[1];
        second = Piece(*triangle, A, X, Y), sideSecond = s[0];
        third = Piece(*triangle, C, A, Y), sideThird = s[2];
    } else {  // A alone
        kept = Piece(*triangle, A, X, Y), sideKept = s[0];
        second = Piece(*triangle, B, C, Y), sideSecond = s[1];
        third = Piece(*triangle, B, Y, X), sideThird = s[1];
    }
    // Pieces with a side inside the tolerance (inclusive) are dropped, not queued. Queued pieces
    // resume at n's child on their side rather than at the root, and Push rebuilds their normals.
    // The piece kept in hand keeps the triangle's original normal.
    if (!HasShortSide(tree, second, true)) Push(tree, n, static_cast<uint32_t>(sideSecond), second);
    if (!HasShortSide(tree, third, true)) Push(tree, n, static_cast<uint32_t>(sideThird), third);
    *triangle = kept;
    return sideKept;
}

// False when the tree ran out of indices.
bool InsertOne(BspTree* tree, StorageRecord record) {
    BspNode triangle = record.tNode;
    // First insertion: node 0 becomes a zeroed placeholder, so that child index 0 can mean "none",
    // and the triangle becomes the root at index 1.
    if (tree->nNodes == 0) {
        tree->ptNodes = static_cast<BspNode*>(Mem_AllocFn((kNodeStep + 1) * sizeof(BspNode), MEM_DEFAULT_ALIGNMENT));
        tree->nNodeCapacity = kNodeStep + 1;
        std::memset(&tree->ptNodes[0], 0, sizeof(BspNode));
        tree->nNodes = 1;
        return AppendNode(tree, triangle) != 0;
    }
    uint32_t n = 1;
    // A piece queued by Classify is already known to lie on nSide of nStartNode. It goes down that
    // child, or takes the empty slot directly without another test.
    if (record.nStartNode != 0) {
        const int32_t side = record.nSide ? 1 : 0;
        const uint32_t child = BspNode_GetChild(&tree->ptNodes[record.nStartNode], side);
        if (!child) return StoreChild(tree, record.nStartNode, side, triangle);
        n = child;
    }
    for (;;) {
        // Classify may cut the triangle and queue its other pieces. Because storage is a stack,
        // those pieces come off before anything pushed earlier.
        const int32_t side = Classify(tree, n, &triangle);
        if (side < 0) return false;
        // This check is strict: a kept piece that shrank below the tolerance is dropped, and the
        // insertion still counts as a success.
        if (HasShortSide(tree, triangle, false)) return true;
        const uint32_t child = BspNode_GetChild(&tree->ptNodes[n], side);
        if (!child) return StoreChild(tree, n, side, triangle);
        n = child;
    }
}

// Whether all three corners of triangle t lie behind or on the plane through
// c's first corner (b = 1), all strictly in front (b = 0), or neither (-1).
int32_t AllOneSide(const Real32x3* positions, const int32_t* indices, const Real32x3* normals, int32_t c,
                   int32_t t) {
    // Example: a plane through the origin with normal (0,0,1) and corners at z = 0, 1, 2. The z =
    // 0 corner counts as behind (0 ≥ 0) and the others do not, so the result is -1 although the
    // triangle only touches the plane.
    const Real32x3& a = positions[indices[3 * c]];
    const Real32x3& n = normals[c];
    int32_t behind = 0;
    for (int32_t k = 0; k < 3; ++k) {
        const Real32x3& v = positions[indices[3 * t + k]];
        if (n.x * (a.x - v.x) + n.y * (a.y - v.y) + n.z * (a.z - v.z) >= 0.0f) ++behind;
    }
    return behind == 3 ? 1 : behind == 0 ? 0 : -1;
}

}  // namespace

// Frees the pending stack and returns the module to its empty defaults. It runs when Pop empties
// the stack, when an insertion fails, and on BspTreeDynCubeObj_Close.
void BspTreeDynCubeObj_FreeStorage() {
    BspBuildModule& m = BspBuild_t;
    if (m.ptStorage) Mem_DeAllocFn(m.ptStorage);
    m = BspBuildModule{};
}

// The events are the model base's, answered by every model type.
QTaskEvent BspTreeDynCubeObj_GetGenerationSizeEvent() { return RigidDynCubeObj_GetBspGenerationSizeEvent(); }
QTaskEvent BspTreeDynCubeObj_GetGenerationListEvent() { return RigidDynCubeObj_GetBspGenerationListEvent(); }

// A count of zero or less succeeds and changes nothing. A batch that would push the total past
// BSP_MAX_INDEX + 1 vertices returns 0 and adds none of them.
int32_t BspTreeDynCubeObj_AddVertices(BspTree* tree, int32_t count, const Real64x3* positions, int32_t isRelative) {
    if (count <= 0) return 1;
    // The sum is taken in 64 bits so that a large count cannot wrap around the check.
    if (static_cast<uint64_t>(tree->nVertices) + static_cast<uint64_t>(count) > BSP_MAX_INDEX + 1ull) return 0;
    const uint32_t n = static_cast<uint32_t>(count);
    if (!tree->ptVertices) {
        // The first batch sets the tree's origin to its own first point. With isRelative, (1000.5,
        // 20, -3) and (1001.5, 20, -3) are stored as (0,0,0) and (1,0,0), small numbers that
        // floats hold precisely.
        tree->vOrigin = positions[0];
        tree->nVertexCapacity = n + kVertexStep;
        tree->ptVertices =
            static_cast<Real32x3*>(Mem_AllocFn(tree->nVertexCapacity * sizeof(Real32x3), MEM_DEFAULT_ALIGNMENT));
        tree->nVertices = 0;
    } else if (tree->nVertices + n > tree->nVertexCapacity) {
        // Capacity becomes what is needed plus kVertexStep spare: 5 more vertices in a full table
        // of 1000 give room for 5 + 1000 + 1000 = 2005.
        const uint32_t capacity = n + tree->nVertices + kVertexStep;
        auto* grown = static_cast<Real32x3*>(Mem_AllocFn(capacity * sizeof(Real32x3), MEM_DEFAULT_ALIGNMENT));
        std::memcpy(grown, tree->ptVertices, tree->nVertices * sizeof(Real32x3));
        Mem_DeAllocFn(tree->ptVertices);
        tree->ptVertices = grown;
        tree->nVertexCapacity = capacity;
    }
    const Real64x3 o = isRelative ? tree->vOrigin : Real64x3{0.0, 0.0, 0.0};
    for (uint32_t k = 0; k < n; ++k)
        tree->ptVertices[tree->nVertices++] =
            Real32x3{static_cast<float>(positions[k].x - o.x), static_cast<float>(positions[k].y - o.y),
                     static_cast<float>(positions[k].z - o.z)};
    return 1;
}

int32_t BspTreeDynCubeObj_InsertTriangles(BspTree* tree, int32_t vertexCount, const Real64x3* positions,
                                          int32_t indexCount, const int32_t* indices, const uint8_t* materials,
                                          const Real32x3* normals) {
    // Input index i becomes tree vertex first + i, because this batch is appended after any
    // vertices already present.
    const uint32_t first = tree->nVertices;
    if (!BspTreeDynCubeObj_AddVertices(tree, vertexCount, positions, 1)) return 0;
    const int32_t triangles = indexCount / 3;
    // Last first, so that they come off in their sorted order.
    for (int32_t t = triangles - 1; t >= 0; --t) {
        bool isValid = true;
        // A triangle with any index outside [0, vertexCount) is skipped, though its vertices were
        // already added above.
        for (int32_t k = 0; k < 3; ++k) isValid = isValid && indices[3 * t + k] >= 0 && indices[3 * t + k] < vertexCount;
        if (!isValid) continue;
        BspNode node{};
        for (int32_t k = 0; k < 3; ++k)
            BspNode_SetIndex(node.abVertex[k], first + static_cast<uint32_t>(indices[3 * t + k]));
        node.nMaterial = materials[t];
        Real32x3 n = normals[t];
        // A zero normal is left as it is. Push rebuilds every normal from the corners and uses
        // this one only to choose the facing.
        if (n.x != 0.0f || n.y != 0.0f || n.z != 0.0f) Real32x3_Normalize(&n);
        node.vNormal = n;
        Push(tree, 0, kSideUnset, node);
    }
    int32_t isComplete = 1;
    while (isComplete && BspBuild_t.nStorage > 0) isComplete = InsertOne(tree, Pop()) ? 1 : 0;
    // On failure the records not yet inserted are dropped. The tree keeps what was inserted, and
    // its query data is still prepared below.
    if (!isComplete) BspTreeDynCubeObj_FreeStorage();
    BspTreeDynCubeObj_PrepareQueries(tree);
    return isComplete;
}

namespace {

// The plane chosen for an interval: the most straddled (the older rule) or
// the one whose cuts and imbalance cost least.
enum class Pick { kMostStraddled, kCheapest };

// A cut makes three pieces where there was one, each walked by every query
// that passes: cutting weighs more than an uneven split.
constexpr int64_t kCutWeight = 8;
// Large intervals weigh an even spread of this many candidates, not all.
constexpr int32_t kCandidates = 256;

// Returns a position in order between lo and hi, not a triangle index. The straddle rule tests
// every pair, so an interval of k triangles costs about k² tests. Under both rules a tie keeps the
// earliest candidate.
int32_t PickPlane(Pick rule, const Real32x3* positions, const int32_t* indices, const Real32x3* normals,
                  const int32_t* order, int32_t lo, int32_t hi) {
    int32_t winner = lo;
    if (rule == Pick::kMostStraddled) {
        int32_t most = -1;
        for (int32_t c = lo; c <= hi; ++c) {
            int32_t count = 0;
            for (int32_t o = lo; o <= hi; ++o)
                if (o != c && AllOneSide(positions, indices, normals, order[c], order[o]) < 0) ++count;
            if (count > most) most = count, winner = c;
        }
        return winner;
    }
    int64_t best = INT64_MAX;
    // Example: 600 triangles give a stride of 600/256 + 1 = 3, so 200 candidates are tried. Below
    // 256 triangles the stride is 1 and every one is tried.
    const int32_t stride = (hi - lo + 1) / kCandidates + 1;
    for (int32_t c = lo; c <= hi; c += stride) {
        int64_t cuts = 0, behind = 0, front = 0;
        // Counting stops once the cut weight alone reaches the best cost: the imbalance term is
        // never negative, so such a candidate cannot win.
        for (int32_t o = lo; o <= hi && cuts * kCutWeight < best; ++o) {
            if (o == c) continue;
            const int32_t side = AllOneSide(positions, indices, normals, order[c], order[o]);
            if (side < 0)
                ++cuts;
            else if (side == 1)
                ++behind;
            else
                ++front;
        }
        // Example: 1 cut, 6 behind and 3 in front cost 1·8 + |6 − 3| = 11.
        const int64_t cost = cuts * kCutWeight + (behind > front ? behind - front : front - behind);
        if (cost < best) best = cost, winner = c;
    }
    return winner;
}

// Ranks triangles level by level: the plane chosen for the whole range scores n, then the planes
// of its two parts, and so on down to 1. Sorting by descending score therefore inserts upper
// planes first. order is rearranged so that each interval holds one subtree: behind, then the
// winner, then in front. With no triangles or vertices, scores are not written.
void RankIntervals(Pick rule, int32_t vertexCount, const Real32x3* positions, int32_t indexCount,
                   const int32_t* indices, const Real32x3* normals, int32_t* scores) {
    const int32_t n = indexCount / 3;
    if (n <= 0 || vertexCount <= 0) return;
    std::vector<int32_t> order(static_cast<size_t>(n)), low, high;
    for (int32_t k = 0; k < n; ++k) order[k] = k;
    struct Interval {
        int32_t lo, hi;
    };
    std::vector<Interval> ring;
    // Every interval pushed holds at least one triangle and yields exactly one pick, so at most n
    // intervals are ever pushed. next walks the vector as a queue.
    ring.reserve(static_cast<size_t>(n));
    ring.push_back(Interval{0, n - 1});
    size_t next = 0;
    for (int32_t picked = 0; picked < n && next < ring.size(); ++picked) {
        const Interval iv = ring[next++];
        const int32_t winner = PickPlane(rule, positions, indices, normals, order.data(), iv.lo, iv.hi);
        const int32_t w = order[winner];
        low.clear();
        high.clear();
        for (int32_t o = iv.lo; o <= iv.hi; ++o) {
            if (o == winner) continue;
            const int32_t side = AllOneSide(positions, indices, normals, w, order[o]);
            // A straddling triangle goes to whichever part is smaller at that moment, to low only
            // when low is strictly shorter. A corner on the plane counts as behind, as AllOneSide
            // counts it.
            if (side == 1 || (side < 0 && low.size() < high.size()))
                low.push_back(order[o]);
            else
                high.push_back(order[o]);
        }
        int32_t at = iv.lo;
        for (int32_t t : low) order[at++] = t;
        const int32_t position = at;
        order[at++] = w;
        for (int32_t t : high) order[at++] = t;
        // The first pick scores n and the last scores 1. Since the intervals split the range
        // without overlap, each triangle is picked exactly once.
        scores[w] = n - picked;
        // Empty parts are not queued: a winner at the interval's first position has no low part.
        if (position > iv.lo) ring.push_back(Interval{iv.lo, position - 1});
        if (position < iv.hi) ring.push_back(Interval{position + 1, iv.hi});
    }
}

}  // namespace

// The materials argument is taken only to match the Ranking signature in BuildFromTriangles and is
// not read.
void BspTreeDynCubeObj_GenerateScoreList2(int32_t vertexCount, const Real32x3* positions, int32_t indexCount,
                                          const int32_t* indices, const uint8_t* /*materials*/,
                                          const Real32x3* normals, int32_t* scores) {
    RankIntervals(Pick::kMostStraddled, vertexCount, positions, indexCount, indices, normals, scores);
}

void BspTreeDynCubeObj_GenerateScoreList3(int32_t vertexCount, const Real32x3* positions, int32_t indexCount,
                                          const int32_t* indices, const uint8_t* /*materials*/,
                                          const Real32x3* normals, int32_t* scores) {
    RankIntervals(Pick::kCheapest, vertexCount, positions, indexCount, indices, normals, scores);
}

// Scores triangles near the vertices' centroid, and steep ones, higher: (1 − mean corner distance
// / largest distance) + (1 − 2|nz|). With unit normals, a triangle at the centroid with a vertical
// face (nz = 0) scores 2. One at the farthest reach facing straight up or down scores −1.
void BspTreeDynCubeObj_GenerateScoreList(int32_t vertexCount, const Real32x3* positions, int32_t indexCount,
                                         const int32_t* indices, const uint8_t* /*materials*/,
                                         const Real32x3* normals, float* scores) {
    if (vertexCount <= 0) return;
    Real64x3 c{0.0, 0.0, 0.0};
    for (int32_t v = 0; v < vertexCount; ++v) c = Real64x3{c.x + positions[v].x, c.y + positions[v].y, c.z + positions[v].z};
    c = Real64x3{c.x / vertexCount, c.y / vertexCount, c.z / vertexCount};
    auto distance = [&](int32_t v) {
        const Real64x3 d = Sub(ToDouble(positions[v]), c);
        return std::sqrt(Real64x3_DotProduct(&d, &d));
    };
    double rMax = 0.0;
    for (int32_t v = 0; v < vertexCount; ++v) rMax = std::max(rMax, distance(v));
    // If every vertex sits on the centroid, rMax is 0; using 1 keeps the division finite.
    if (rMax <= 0.0) rMax = 1.0;
    for (int32_t t = 0; t < indexCount / 3; ++t) {
        const double m = (distance(indices[3 * t]) + distance(indices[3 * t + 1]) + distance(indices[3 * t + 2])) / 3.0;
        scores[t] = static_cast<float>((1.0 - m / rMax) + (1.0 - 2.0 * std::fabs(normals[t].z)));
    }
}

// Sorts triangles by descending score and moves each one's three indices, material, normal and
// score together, so the arrays stay aligned. Equal scores may change order.
void BspTreeDynCubeObj_OrderTrianglesByScoreList(int32_t indexCount, int32_t* indices, uint8_t* materials,
                                                 Real32x3* normals, int32_t* scores) {
    auto swap = [&](int32_t a, int32_t b) {
        std::swap(scores[a], scores[b]);
        std::swap(materials[a], materials[b]);
        std::swap(normals[a], normals[b]);
        for (int32_t k = 0; k < 3; ++k) std::swap(indices[3 * a + k], indices[3 * b + k]);
    };
    // Quicksort on the middle element, the smaller part first so that the
    // pending ranges stay few.
    struct Range {
        int32_t lo, hi;
    };
    std::vector<Range> pending{{0, indexCount / 3 - 1}};
    while (!pending.empty()) {
        const Range r = pending.back();
        pending.pop_back();
        if (r.lo >= r.hi) continue;
        // Hoare partition: i skips scores above the pivot and j skips scores below it. Afterwards
        // [lo, j] holds scores ≥ pivot and [i, hi] holds scores ≤ pivot.
        const int32_t pivot = scores[r.lo + (r.hi - r.lo) / 2];
        int32_t i = r.lo, j = r.hi;
        while (i <= j) {
            while (scores[i] > pivot) ++i;
            while (scores[j] < pivot) --j;
            if (i <= j) swap(i++, j--);
        }
        // The smaller part is pushed last, so it is popped and sorted first; this keeps the
        // pending list about log2 of the count deep.
        if (j - r.lo < r.hi - i) {
            pending.push_back({i, r.hi});
            pending.push_back({r.lo, j});
        } else {
            pending.push_back({r.lo, j});
            pending.push_back({i, r.hi});
        }
    }
}

// First asks the world's objects in the box how many vertices and indices they would give, then
// sizes buffers to match. It then asks for the triangles themselves and builds from them.
void BspTreeDynCubeObj_GenerateTree(BspTree* tree, World* world, const Real64x3* boxMin, const Real64x3* boxMax) {
    RigidBspSizeRequest size{0, 0};
    World_TriggerQTaskEventMinMaxXyzSpecificTree(world, BspTreeDynCubeObj_GetGenerationSizeEvent(), &size, boxMin,
                                                 boxMax, 0xFFFFFFFFu, 0);
    // This returns before the reset, so too small a scene leaves the tree as it was. After the
    // list request the tree is reset even if no triangles come back.
    if (size.nIndices < 3 || size.nVertices < 3) return;
    const int32_t faces = size.nIndices / 3;
    std::vector<Real64x3> positions(static_cast<size_t>(size.nVertices));
    std::vector<int32_t> indices(static_cast<size_t>(faces) * 3);
    std::vector<uint8_t> materials(static_cast<size_t>(faces));
    std::vector<Real32x3> normals(static_cast<size_t>(faces));
    RigidBspListRequest list{};
    list.ptNormals = normals.data();
    list.pnMaterials = materials.data();
    list.pnIndices = indices.data();
    list.ptVertices = positions.data();
    list.nFaceCapacity = faces;
    list.nIndexCapacity = faces * 3;
    list.nVertexCapacity = size.nVertices;
    World_TriggerQTaskEventMinMaxXyzSpecificTree(world, BspTreeDynCubeObj_GetGenerationListEvent(), &list, boxMin,
                                                 boxMax, 0xFFFFFFFFu, 0);
    BspTreeDynCubeObj_Reset(tree);
    BspTreeDynCubeObj_ptTree = tree;  // as a tree made afresh
    // The build is bounded by the list's own counts, not by the sizes requested.
    if (list.nVertices <= 0 || list.nFaces <= 0) return;
    BspTreeDynCubeObj_BuildFromTriangles(tree, list.nVertices, positions.data(), list.nFaces * 3, indices.data(),
                                         materials.data(), normals.data());
}

// Empty input leaves an empty tree and returns 1. The result is the completeness of the tree that
// is kept; the choice between the two builds looks only at node counts.
int32_t BspTreeDynCubeObj_BuildFromTriangles(BspTree* tree, int32_t vertexCount, const Real64x3* positions,
                                             int32_t indexCount, const int32_t* indices, const uint8_t* materials,
                                             const Real32x3* normals) {
    BspTreeDynCubeObj_Reset(tree);
    if (vertexCount <= 0 || indexCount < 3) return 1;
    const int32_t faces = indexCount / 3;
    // The ranking works in floats near the first vertex.
    std::vector<Real32x3> local(static_cast<size_t>(vertexCount));
    for (int32_t v = 0; v < vertexCount; ++v)
        local[v] = Real32x3{static_cast<float>(positions[v].x - positions[0].x),
                            static_cast<float>(positions[v].y - positions[0].y),
                            static_cast<float>(positions[v].z - positions[0].z)};
    using Ranking = void (*)(int32_t, const Real32x3*, int32_t, const int32_t*, const uint8_t*, const Real32x3*,
                             int32_t*);
    // Each ranking is best on some scenes (the most straddled plane first on
    // rolling ground, the cheapest cut among scattered boxes); the tree with
    // fewer nodes is kept, the older one on a tie.
    const Ranking rankings[2] = {BspTreeDynCubeObj_GenerateScoreList2, BspTreeDynCubeObj_GenerateScoreList3};
    BspTree built[2]{};
    int32_t isComplete[2] = {0, 0};
    for (int32_t r = 0; r < 2; ++r) {
        // Each ranking gets fresh copies, because the sort permutes them in place. The ranking
        // reads the float positions near the first vertex, while insertion uses the double
        // positions.
        std::vector<int32_t> order(indices, indices + faces * 3), scores(static_cast<size_t>(faces), 0);
        std::vector<uint8_t> bytes(materials, materials + faces);
        std::vector<Real32x3> planes(normals, normals + faces);
        rankings[r](vertexCount, local.data(), faces * 3, order.data(), bytes.data(), planes.data(), scores.data());
        BspTreeDynCubeObj_OrderTrianglesByScoreList(faces * 3, order.data(), bytes.data(), planes.data(),
                                                    scores.data());
        isComplete[r] = BspTreeDynCubeObj_InsertTriangles(&built[r], vertexCount, positions, faces * 3,
                                                          order.data(), bytes.data(), planes.data());
    }
    const int32_t kept = built[1].nNodes < built[0].nNodes ? 1 : 0;
    BspTreeDynCubeObj_Reset(tree);
    tree->nNodes = built[kept].nNodes;
    tree->nNodeCapacity = built[kept].nNodeCapacity;
    tree->nVertices = built[kept].nVertices;
    tree->nVertexCapacity = built[kept].nVertexCapacity;
    tree->vOrigin = built[kept].vOrigin;
    tree->ptNodes = built[kept].ptNodes;
    tree->ptVertices = built[kept].ptVertices;
    tree->ptQueryNodes = built[kept].ptQueryNodes;
    // Clearing built[kept] hands its arrays to tree alone, so the reset below frees only the other
    // build.
    built[kept] = BspTree{};
    BspTreeDynCubeObj_Reset(&built[1 - kept]);
    return isComplete[kept];
}
