// BSP trees of static triangles for fast line intersection: the tree type, its
// "BSPC" container file, the two line queries, and the offline build that
// collects triangles from the world and inserts them with plane splits.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "world/dyncubeobj.h"

struct TraceLinesResult;
struct World;

// A node as held in memory and in the file: child and vertex indices are
// unsigned 24-bit big-endian, the normal three little-endian floats.
struct BspNode {
    uint8_t abFront[3];  // 0: no child
    uint8_t abBack[3];
    uint8_t abVertex[3][3];
    uint8_t nMaterial;
    Real32x3 vNormal;  // unit; the plane passes through vertex A
};
static_assert(sizeof(BspNode) == 28, "a node is 28 bytes in memory and on file");

// A node as the queries read it: the box holding every point where a query
// could find a hit on the triangles of the node's subtree (with room for the
// rounding of the float tests), so that a query skips the subtrees its line
// passes by; the plane and the children. One cache line each; the triangle's
// projection and inverted 2×2 edge matrix, read only where the line crosses
// the plane, follow the nodes in a table of their own (BspQueryTriangle).
// Unpacked once so that a query step repeats none of the per-node arithmetic;
// derived from the nodes and vertices, never stored.
struct BspQueryNode {
    Real32x3 vBoxMin;  // min above max: no hit anywhere in the subtree
    Real32x3 vBoxMax;
    Real32x3 vNormal;
    Real32x3 vA;
    uint32_t anChild[2];
    uint32_t anPad[2];
};
static_assert(sizeof(BspQueryNode) == 64, "a query node fills one cache line");
struct BspQueryTriangle {
    Real32x4 tInverse;
    uint8_t nAxis;  // the plane kept by the projection: 0 yz, 1 xz, 2 xy, 3 none (a degenerate triangle)
    uint8_t isInvertible;
};

constexpr uint32_t BSP_MAX_INDEX = 0xFFFFFF;  // 24-bit node and vertex indices
constexpr int32_t BSP_QUERY_STACK = 500;
constexpr float BSP_TOLERANCE = 40.96f;
constexpr uint32_t BSP_HEADER_SIZE = 32;

// The "BspTree" task. Node 0 is a placeholder, node 1 the root; vertices are
// relative to the origin.
struct BspTree {
    DynCubeObj tDynCubeObj;
    uint32_t nNodes;
    uint32_t nNodeCapacity;
    uint32_t nVertexCapacity;
    uint32_t nVertices;
    Real64x3 vOrigin;
    BspNode* ptNodes;
    Real32x3* ptVertices;
    // The queries' copy of the nodes, made by every insertion and load, and
    // behind it (in the same block) node count BspQueryTriangle records; null
    // on a record filled by hand (the queries then read the nodes).
    BspQueryNode* ptQueryNodes;
};

inline BspTree* BspTreeDynCubeObj_Get(QTask* task) { return reinterpret_cast<BspTree*>(task); }

uint32_t BspNode_GetIndex(const uint8_t bytes[3]);
void BspNode_SetIndex(uint8_t bytes[3], uint32_t index);
inline uint32_t BspNode_GetChild(const BspNode* node, int32_t side) {
    return BspNode_GetIndex(side ? node->abBack : node->abFront);
}

void BspTreeDynCubeObj_Open();
void BspTreeDynCubeObj_Close();

// The tree most recently created; null when none.
extern BspTree* BspTreeDynCubeObj_ptTree;

QTaskType BspTreeDynCubeObj_GetQTaskType();
BspTree* BspTreeDynCubeObj_GetTree();
QTask* BspTreeDynCubeObj_New(QTask* parent);
void* BspTreeDynCubeObj_CreateHandler(QTask* tree, void* context);
void* BspTreeDynCubeObj_DeleteHandler(QTask* tree);
// Empties a tree record in place (tables freed); also for records that are no task.
void BspTreeDynCubeObj_Reset(BspTree* tree);

// Reads a "BSPC" container. A missing, foreign or broken file leaves the tree
// as it was, with a warning.
void BspTreeDynCubeObj_Load(QTask* tree, const char* path);
// The checks and the copy of a load on an image in memory: null when the
// tree took the image, else why it was refused (the tree is then unchanged).
const char* BspTreeDynCubeObj_LoadImage(BspTree* tree, const void* image, size_t size);
// 1 when the file was written.
int32_t BspTreeDynCubeObj_Save(const BspTree* tree, const char* path);
// The file's bytes into a buffer; its size, or 0 when it did not fit.
size_t BspTreeDynCubeObj_SaveToBuffer(const BspTree* tree, void* buffer, size_t capacity);
size_t BspTreeDynCubeObj_GetImageSize(const BspTree* tree);

int32_t BspTreeDynCubeObj_IsPlaneSideChildDefined(const BspTree* tree, uint32_t node, int32_t side);
// The first hit met by a front-to-back walk, and the nearest hit.
void BspTreeDynCubeObj_FindLineIntersection1(const BspTree* tree, const Real64x3* start, const Real64x3* end,
                                             TraceLinesResult* result);
void BspTreeDynCubeObj_FindLineIntersection2(const BspTree* tree, const Real64x3* start, const Real64x3* end,
                                             TraceLinesResult* result);
// Classifies every node's triangle against its parent's plane: the number of
// nodes lying on the other side than the child field they hang from.
int32_t BspTreeDynCubeObj_Validate(const BspTree* tree);

// ---- Build ----

QTaskEvent BspTreeDynCubeObj_GetGenerationSizeEvent();
QTaskEvent BspTreeDynCubeObj_GetGenerationListEvent();
// Collects the triangles of every object in the box, ranks, sorts and inserts
// them; the tree keeps its contents when the box holds fewer than 3 vertices
// or indices.
void BspTreeDynCubeObj_GenerateTree(BspTree* tree, World* world, const Real64x3* boxMin, const Real64x3* boxMax);
// Ranks triangles as splitting planes: the triangle picked k-th scores n - k.
void BspTreeDynCubeObj_GenerateScoreList2(int32_t vertexCount, const Real32x3* positions, int32_t indexCount,
                                          const int32_t* indices, const uint8_t* materials, const Real32x3* normals,
                                          int32_t* scores);
// The same breadth-first ranking, each interval split at the plane that cuts
// fewest triangles and divides the rest most evenly: a far smaller tree.
void BspTreeDynCubeObj_GenerateScoreList3(int32_t vertexCount, const Real32x3* positions, int32_t indexCount,
                                          const int32_t* indices, const uint8_t* materials, const Real32x3* normals,
                                          int32_t* scores);
// An older ranking: central and vertical triangles score highest.
void BspTreeDynCubeObj_GenerateScoreList(int32_t vertexCount, const Real32x3* positions, int32_t indexCount,
                                         const int32_t* indices, const uint8_t* materials, const Real32x3* normals,
                                         float* scores);
// Sorts the triangles by score, highest first, moving indices, material and normal along.
void BspTreeDynCubeObj_OrderTrianglesByScoreList(int32_t indexCount, int32_t* indices, uint8_t* materials,
                                                 Real32x3* normals, int32_t* scores);
// Adds the vertices and inserts every triangle; 0 when a table would pass the
// 24-bit index range (the build then stops with what it has).
int32_t BspTreeDynCubeObj_InsertTriangles(BspTree* tree, int32_t vertexCount, const Real64x3* positions,
                                          int32_t indexCount, const int32_t* indices, const uint8_t* materials,
                                          const Real32x3* normals);
// Empties the tree, then ranks, sorts and inserts the triangles as the
// driver does, keeping whichever ranking gave fewer nodes; 0 as for the
// insertion.
int32_t BspTreeDynCubeObj_BuildFromTriangles(BspTree* tree, int32_t vertexCount, const Real64x3* positions,
                                             int32_t indexCount, const int32_t* indices, const uint8_t* materials,
                                             const Real32x3* normals);
// World positions (relative) or tree-space ones; 0 when the table would pass
// the 24-bit range.
int32_t BspTreeDynCubeObj_AddVertices(BspTree* tree, int32_t count, const Real64x3* positions, int32_t isRelative);
// Makes the queries' copy of the nodes anew (after the nodes or vertices changed).
void BspTreeDynCubeObj_PrepareQueries(BspTree* tree);
// Frees the build's triangle storage (at close; it frees itself when empty).
void BspTreeDynCubeObj_FreeStorage();
