// The world: every positioned object of a running game, kept in one tree of
// power-of-two cubes, with the world's material table.
#pragma once
#include <cstdint>

#include "foundation/mempool.h"
#include "foundation/qtask.h"
#include "foundation/real.h"

struct DynCubeObj;
struct GameMaterial;
struct QTaskList;
struct World;

// One node of the cube tree. A node of size 2^k holds the objects whose integer
// box agrees with its path in every bit above k.
// A walk reads a node's size, child mask, object list, descent and children:
// they lead the node, and a node fills exactly one aligned pair of cache lines.
struct alignas(64) DynCube {
    uint32_t nSize;  // half the extent of the cube's block, 8192 to 2^30
    uint8_t nIndex;  // in the parent: bit 0 x, bit 1 y, bit 2 z
    uint8_t bChildMask;  // bit i set when child i exists
    uint8_t nDeepSteps;  // levels from this node down to ptDeep
    int32_t nObjects;  // in the node's own list
    // The largest radius of the objects the node's position cells held since
    // its list was last empty: how far a walk must look around its shape.
    float fCellReach;
    DynCubeObj* ptFirstObj;
    // Below the root, most nodes near a split plane hold no object and one
    // child. A node's descent is the first node at or below it that holds
    // objects or has other than one child, and the child index of each step
    // down to it (three bits a step, the first in the lowest bits): a walk
    // passes such a chain without reading its nodes.
    DynCube* ptDeep;
    uint64_t nDeepPath;
    DynCube* aptChild[8];
    DynCube* ptParent;
    World* ptWorld;  // whose pool the node came from
    int32_t nTree;
};
static_assert(sizeof(DynCube) == 128);

constexpr uint32_t WORLD_ROOT_SIZE = 0x40000000;
constexpr uint32_t WORLD_SMALLEST_SIZE = 8192;
constexpr int32_t WORLD_ROOT_LEVEL = 30;
constexpr int32_t WORLD_MATERIAL_SLOTS = 64;
constexpr int32_t WORLD_TREE_CATEGORY = 2;
// The type-group bit the world reserves (given to graph nodes and the editor
// camera).
constexpr uint32_t WORLD_GROUP_RESERVED = 0x4000000;
// A query mask bit that asks the terrain task list instead of the tree.
constexpr uint32_t WORLD_GROUP_TERRAIN = 0x80000000;

// The water a world shows: its height and the mean colour of its layers. The
// draw traversal rejects cubes below the height.
struct WorldWater {
    double fHeight;  // world units
    Real32x3 vColour;
};

// Objects that straddle a split plane sit in very large cubes. The objects of
// cubes of WORLD_INDEXED_SIZE and above are also hashed by the cell of their
// position, so a walk finds those near its shape without testing all of them;
// each bucket keeps a box holding every object it held since it was last empty.
constexpr uint32_t WORLD_INDEXED_SIZE = 0x100000;
constexpr double WORLD_CELL_EXTENT = 65536.0;
constexpr double WORLD_CELL_MAX_RADIUS = 32768.0;  // larger objects go to the cube's loose cell
constexpr int32_t WORLD_CELL_LOOSE = INT32_MIN;  // the loose cell's coordinates
constexpr int32_t WORLD_CELL_BUCKET_BITS = 11;
constexpr int32_t WORLD_CELL_BUCKETS = 1 << WORLD_CELL_BUCKET_BITS;
// A bucket keeps the crowd (objects of the crowd types and types derived from
// them: bodies and their views) in a chain of its own, and the union of each
// chain's type groups since it was last empty: a walk whose group mask meets
// none of a chain's groups passes the chain by.
constexpr int32_t WORLD_CELL_CHAINS = 2;
// The bucket's box is kept in floats rounded outward: a bucket fills one
// cache line.
struct alignas(64) WorldCellBucket {
    Real32x3 vMin, vMax;  // read first: most buckets a walk probes lie beside its shape
    DynCubeObj* aptFirst[WORLD_CELL_CHAINS];
    uint32_t abGroups[WORLD_CELL_CHAINS];
};
static_assert(sizeof(WorldCellBucket) == 64);
// The crowd types, named by the modules that make them, at most
// WORLD_CELL_CROWD_TYPES. Objects placed before a change stay in their chain.
constexpr int32_t WORLD_CELL_CROWD_TYPES = 4;
void World_AddCellCrowdType(QTaskType type);
void World_RemoveCellCrowdType(QTaskType type);
// A cube's cell key is linear in the cell coordinates, so a walk over a block
// of cells steps it by one addition per cell.
constexpr uint64_t WORLD_CELL_KEY_Z = 1;
constexpr uint64_t WORLD_CELL_KEY_Y = 0x9E3779B97F4A7C15ull;
constexpr uint64_t WORLD_CELL_KEY_X = WORLD_CELL_KEY_Y * WORLD_CELL_KEY_Y;
inline uint64_t World_GetCellKey(const DynCube* cube, int32_t x, int32_t y, int32_t z) {
    const auto wide = [](int32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(v)); };
    return (reinterpret_cast<uintptr_t>(cube) >> 4) * (WORLD_CELL_KEY_X * WORLD_CELL_KEY_Y) +
           wide(x) * WORLD_CELL_KEY_X + wide(y) * WORLD_CELL_KEY_Y + wide(z) * WORLD_CELL_KEY_Z;
}
inline uint32_t World_GetCellSlot(uint64_t key) {
    key ^= key >> 29;
    return static_cast<uint32_t>((key * 0xBF58476D1CE4E5B9ull) >> (64 - WORLD_CELL_BUCKET_BITS));
}

struct World {
    // Cube terrain resources; the terrain counts as loaded while the cube
    // tree is present.
    void* ptTerrainResource;
    void* ptCubeMesh;
    void* ptCubeTree;
    // The one tree (index 0).
    DynCube* ptRoot;
    DynCube* ptStartCube;  // below the chain of single-child, object-free nodes
    Real64x3 vStartCentre;  // world coordinates
    int32_t nStartLevel;
    int32_t isStartValid;
    MemPool tNodePool;  // exactly the capacity given at creation
    uint32_t nNodeCapacity;
    int32_t isNodePoolWarned;
    DynCubeObj* ptFirstManualObj;
    GameMaterial* aptMaterial[WORLD_MATERIAL_SLOTS];
    int32_t anOrigin[3];  // integer origin offsets x, y, z
    QTaskList* ptTerrainQTaskList;  // handed over by the terrain; null when none
    int32_t nTerrainLightMapCount;  // lightmap patches holding a render index
    WorldWater* ptFlatWater;  // the flat water's description while one exists, else null
    uint64_t nNextStamp;
    WorldCellBucket atCellBucket[WORLD_CELL_BUCKETS];
    // Bit i set while bucket i holds objects: most cells a walk probes are
    // empty, and this answers them from a few cache lines.
    uint64_t anCellOccupied[WORLD_CELL_BUCKETS / 64];
    int32_t isCellSearchOff;  // walks test whole lists (the reference the cells are checked against)
    int32_t isDescentOff;  // walks read every node of a chain (the reference the descents are checked against)
    uint32_t nGroupChanges;  // QTask_nGroupChanges when the buckets' groups were last gathered
};

// Creates the system events 9 to 14 at their fixed numbers and reserves the
// group bit.
void World_Open();
void World_Close();

// The world in play; null when no game runs.
extern World* World_ptActiveWorld;
// The external-cube mark; each draw walk sets it to -1.
extern intptr_t World_ptExternalCube;

World* World_New(int32_t cubeNodes);
// Objects still linked keep living but lose their links, so a later removal
// does nothing. Deleting null does nothing.
void World_Delete(World* world);

// ---- Integer coordinates ----
// A coordinate in whole world units: truncated toward zero after clamping to
// the 32-bit range; NaN gives 0. Every walk and patch converts through this.
int32_t World_GetInt32FromReal64(double value);
// The integer coordinates of a point: converted, plus the origin offsets
// (wrapping, so positions outside the usable range alias onto it).
void World_GetIntegerPoint(const World* world, const Real64x3* point, int32_t out[3]);
// A radius in whole units; negative and NaN count as 0, above 2^31 gives 0x7FFFFFFF.
int32_t World_GetInt32Radius(float radius);
// Cube size of an integer box.
uint32_t World_FindSize(int32_t minX, int32_t minY, int32_t minZ, int32_t maxX, int32_t maxY, int32_t maxZ);

// ---- Objects in the tree ----
// A registration or move to a non-finite position is refused with a warning.
QTask* World_RegisterDynCubeObjFirstTimeRadius(World* world, QTask* object, const Real64x3* position, float radius,
                                               int32_t registrationClass);
QTask* World_RegisterDynCubeObjFirstTimeMinMaxXYZ(World* world, QTask* object, const Real64x3* position,
                                                  const Real64x3* boxMin, const Real64x3* boxMax,
                                                  int32_t registrationClass);
void World_MoveDynCubeObjRadius(World* world, QTask* object, const Real64x3* position, float radius);
void World_MoveDynCubeObjMinMaxXYZ(World* world, QTask* object, const Real64x3* position, const Real64x3* boxMin,
                                   const Real64x3* boxMax);
QTask* World_RemoveDynCubeObj(World* world, QTask* object);
void World_InitDynCubeObj(QTask* object);
// Objects entered every frame outside the tree.
void World_RegisterManualObj(World* world, QTask* object, int32_t unused = 0);
void World_RemoveManualObj(World* world, QTask* object, int32_t unused = 0);

int32_t World_GetDynCubeTreeIndex(int32_t registrationClass);
int32_t World_GetDynCubeTreeCategory(int32_t tree);
DynCube* World_GetTopOfTree(World* world, int32_t tree);
void World_UpdateStartDynCube(World* world, int32_t tree);
// Descends from a node to the target size along an integer point, creating
// missing nodes, and links the object there. With the node pool exhausted the
// object is linked in the deepest node on the path.
void World_RegisterObj(World* world, DynCube* node, DynCubeObj* object, uint32_t size, const int32_t point[3]);
void World_FreeTree(World* world, DynCube* node);

// ---- Nodes ----
void DynCube_InitEmptyCube(DynCube* cube, int32_t index, uint32_t size, int32_t tree);
void DynCube_RegisterObjLinkedList(DynCube* cube, DynCubeObj* object);
void DynCube_RemoveObjLinkedList(DynCube* cube, DynCubeObj* object);
// The cell of a coordinate; cells of the index are WORLD_CELL_EXTENT wide.
// Inline: a walk over a crowded cube asks for six.
inline int32_t World_GetCell(double value) {
    const double c = value * (1.0 / WORLD_CELL_EXTENT);  // a power of two: exact
    if (!(c > -1048576.0)) return -1048576;  // NaN too
    if (c > 1048576.0) return 1048576;
    // The floor, without a library call.
    const auto t = static_cast<int32_t>(c);
    return static_cast<double>(t) > c ? t - 1 : t;
}
// The bucket of a cube's cell.
WorldCellBucket* World_GetCellBucket(World* world, const DynCube* cube, const int32_t cell[3]);
// Brings an indexed object's cell up to date after a move inside its cube.
void World_UpdateObjCell(World* world, DynCubeObj* object);
// Gathers each bucket's chain groups anew when a type's group changed since.
void World_UpdateCellGroups(World* world);
// Climbs from a node until the size reaches the given one, freeing every node
// passed that has neither objects nor children; returns the node reached.
DynCube* DynCube_DelUpTo(World* world, DynCube* cube, uint32_t size);
// Frees the node and its ancestors while they have neither objects nor
// children; the root stays.
void DynCube_DelEmptyTreeNodesUpwards(World* world, DynCube* cube);

// ---- Materials ----
void World_DefineMaterial(World* world, int32_t slot, GameMaterial* material);
// Points the world's material slot i at the level's material i.
void GameMaterial_RegisterParameters(World* world);
GameMaterial* World_GetMaterialFromID(World* world, int32_t slot);
// The slot holding the material; fatal when none does.
int32_t World_GetMaterialID(World* world, const GameMaterial* material);

int32_t World_IsTerrainLoaded(const World* world);
// The world's water description, or null.
WorldWater* World_GetWater(const World* world);
// Text dump of the tree; nothing happens when the file cannot be opened.
void World_WriteCubeTreeTaskInfoToFile(World* world, const char* path);

// ---- Spatial walks ----
// Each walk finds the objects whose type group meets the mask and whose box
// (position ± radius) meets the shape, queues one call of the event per object
// and runs the queued handlers once the walk is over, in the order the walk met
// the objects; handlers may change the tree freely. Points are world units;
// the tree argument is accepted for the one tree there is.
constexpr int32_t WORLD_WALK_MAX_LINES = 256;  // per line walk; longer lists walk in batches

void World_TriggerQTaskEventMinMaxXyzSpecificTree(World* world, QTaskEvent event, void* context,
                                                  const Real64x3* boxMin, const Real64x3* boxMax, uint32_t groupMask,
                                                  int32_t tree);
void World_TriggerQTaskEventMinMaxXyz(World* world, QTaskEvent event, void* context, const Real64x3* boxMin,
                                      const Real64x3* boxMax, uint32_t groupMask);
// Objects near any of the lines (a line with a non-finite coordinate is left
// out). More than WORLD_WALK_MAX_LINES lines walk in batches, each with its own
// run-out.
void World_TriggerQTaskEventAlongLineSpecificTree(World* world, QTaskEvent event, void* context, const Real64x3* from,
                                                  const Real64x3* to, int32_t count, uint32_t groupMask, int32_t tree);
void World_TriggerQTaskEventAlongLine(World* world, QTaskEvent event, void* context, const Real64x3* from,
                                      const Real64x3* to, int32_t count, uint32_t groupMask);
void World_TriggerQTaskEventSphereSpecificTree(World* world, QTaskEvent event, void* context, const Real64x3* centre,
                                               float radius, uint32_t groupMask, int32_t tree);
void World_TriggerQTaskEventSphere(World* world, QTaskEvent event, void* context, const Real64x3* centre, float radius,
                                   uint32_t groupMask);
// Objects whose bounding sphere strictly contains the point and whose type has
// a handler for the event, from the top of the tree down.
void World_TriggerQTaskEventXyzSpecificTree(World* world, QTaskEvent event, void* context, const Real64x3* point,
                                            uint32_t groupMask, int32_t tree);
void World_TriggerQTaskEventXyz(World* world, QTaskEvent event, void* context, const Real64x3* point,
                                uint32_t groupMask);
