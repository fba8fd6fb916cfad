/*
 * Keeps a world's objects in a loose octree of cube nodes drawn from a fixed-size pool, placing
 * each object by its integer centre (truncated position plus the world origin) in the cube whose
 * size covers its extent. Cubes at least WORLD_INDEXED_SIZE also file their objects into hashed
 * cell buckets, each with chains split by crowd type, group masks and float bounds, tracked in an
 * occupancy bitmap. Every node keeps its "descent", the run of object-less single-child nodes
 * below it, from which the start cube is derived and cached until a registration or removal clears
 * it. World_Open must run before worlds are used and World_Close after; World_New and World_Delete
 * bracket each world. Manual objects, a material slot table and a text dump of the tree sit
 * alongside.
 */
#include "world/world.h"

#include <algorithm>
#include <iterator>
#include <bit>
#include <cmath>
#include <cstring>

#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/warninglog.h"
#include "level/gamematerial.h"
#include "models/rigiddyncubeobj.h"
#include "presentation/sounddefbase.h"
#include "world/dyncubeobj.h"
#include "world/qobj.h"
#include "world/worldterrain.h"

namespace {

// Event ids paired with their script names; World_Open registers this table and World_Close
// deletes it.
constexpr QObjSystemEvent World_atSystemEvent[] = {
    {QTASK_EVENT_LINE_OF_SIGHT, "LineOfSight"},
    {QTASK_EVENT_TRACE_LINES, "TraceLines"},
    {QTASK_EVENT_GET_NEXT_Z, "GetNextZ"},
    {QTASK_EVENT_GET_MATERIAL, "GetMaterial"},
    {QTASK_EVENT_COLLISION_EVAL, "CollisionEval"},
    {QTASK_EVENT_MODIFY_GROUND_MATERIAL, "ModifyGroundMaterial"},
};

// False when any axis is NaN or infinite; every register and move call checks this before storing
// anything.
bool IsFinite(const Real64x3* p) { return std::isfinite(p->x) && std::isfinite(p->y) && std::isfinite(p->z); }

bool SamePosition(const Real64x3* a, const Real64x3* b) { return a->x == b->x && a->y == b->y && a->z == b->z; }

float SanitisedRadius(float radius) { return radius > 0.0f ? radius : 0.0f; }  // NaN fails the test too

// Names the object by its task type name, as objects here carry no other name.
void WarnNonFinite(const char* operation, const QTask* object) {
    WarningLog_Warning("%s: %s given a position that is not finite; left where it was.", operation,
                       QTask_GetQTaskTypeName(object->nType));
}

// Wrapping 32-bit arithmetic on integer coordinates: sums outside the range
// alias, as the tree's bit tests expect.
inline int32_t WrapAdd(int32_t a, int32_t b) {
    // The sum goes through unsigned so overflow wraps instead of being undefined: INT32_MAX plus 1
    // gives INT32_MIN.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
    // Same as WrapAdd for subtraction: INT32_MIN minus 1 gives INT32_MAX.
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Cube size for an integer centre plus or minus r on each axis; centre (5,5,5) with r 2 spans 3 to
// 7, and 3 XOR 7 is 4, so size 4 before clamping.
uint32_t FindSizeOfRadius(const int32_t c[3], int32_t r) {
    return World_FindSize(WrapSub(c[0], r), WrapSub(c[1], r), WrapSub(c[2], r), WrapAdd(c[0], r), WrapAdd(c[1], r),
                          WrapAdd(c[2], r));
}

// The box's max is taken as exclusive by stepping it back by one: a box 0 to 8 becomes 0 to 7,
// whose XOR 7 floors to 4, where 0 to 8 would give 8.
uint32_t FindSizeOfBox(const World* world, const Real64x3* boxMin, const Real64x3* boxMax) {
    int32_t lo[3], hi[3];
    World_GetIntegerPoint(world, boxMin, lo);
    World_GetIntegerPoint(world, boxMax, hi);
    return World_FindSize(lo[0], lo[1], lo[2], WrapSub(hi[0], 1), WrapSub(hi[1], 1), WrapSub(hi[2], 1));
}

// Half the box diagonal, stored as the object's radius for box registrations.
float HalfDiagonal(const Real64x3* boxMin, const Real64x3* boxMax) {
    const double dx = boxMax->x - boxMin->x, dy = boxMax->y - boxMin->y, dz = boxMax->z - boxMin->z;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz) * 0.5);
}

// Brings a node's descent up to date after its objects or children changed,
// then its parents' while theirs change with it.
void UpdateDeep(DynCube* node) {
    // Walks upward; a node with objects or with no or several children ends its own descent
    // (itself, path 0, 0 steps).
    for (; node; node = node->ptParent) {
        DynCube* deep = node;
        uint64_t path = 0;
        uint8_t steps = 0;
        const auto mask = static_cast<uint32_t>(node->bChildMask);
        // Exactly one child bit set and no objects: the descent continues through that child.
        if (!node->ptFirstObj && std::has_single_bit(mask)) {
            const int32_t index = std::countr_zero(mask);
            const DynCube* child = node->aptChild[index];
            deep = child->ptDeep;
            // Child indices are packed three bits per step, nearest step lowest: only child 5
            // whose own path is 2 over one step gives 5 | (2 << 3) = 21 and 2 steps.
            path = static_cast<uint64_t>(index) | (child->nDeepPath << 3);
            steps = static_cast<uint8_t>(child->nDeepSteps + 1);
        }
        // An unchanged node means every ancestor's descent is unchanged too, so the walk stops
        // here.
        if (deep == node->ptDeep && path == node->nDeepPath && steps == node->nDeepSteps) return;
        node->ptDeep = deep;
        node->nDeepPath = path;
        node->nDeepSteps = steps;
    }
}

// Precondition: the node has a parent, so the root is never freed here; callers check ptParent
// first.
void FreeNode(World* world, DynCube* node) {
    DynCube* parent = node->ptParent;
    parent->aptChild[node->nIndex] = nullptr;
    parent->bChildMask = static_cast<uint8_t>(parent->bChildMask & ~(1u << node->nIndex));
    MemPool_Free(&world->tNodePool, node);
    // The parent lost a child, which may start or extend its descent.
    UpdateDeep(parent);
}

// Only cubes this large or larger put their objects into cell buckets.
bool IsIndexed(const DynCube* cube) { return cube->nSize >= WORLD_INDEXED_SIZE; }

// Registered crowd types; QTASK_TYPE_UNDEFINED marks a free slot.
QTaskType World_aeCellCrowdType[WORLD_CELL_CROWD_TYPES] = {QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED,
                                                            QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED};

// Group bits of the object's task type, read from the global type table.
inline uint32_t TypeGroups(const DynCubeObj* o) { return QTask_atQTaskType[o->tQObj.tQTask.nType].bGroup; }

// Chain 1 holds objects whose type derives from any registered crowd type, chain 0 all others.
int32_t CrowdChain(const DynCubeObj* o) {
    for (QTaskType crowd : World_aeCellCrowdType)
        if (crowd != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(o->tQObj.tQTask.nType, crowd)) return 1;
    return 0;
}

// The nearest float not above, and not below, the value, in any rounding mode.
float Below(double v) {
    // The cast may round up; then one float step down makes it not above v, e.g. 0.1 casts to a
    // float slightly above 0.1, so the next lower float is returned.
    const float f = static_cast<float>(v);
    return static_cast<double>(f) > v ? std::nextafter(f, -HUGE_VALF) : f;
}
float Above(double v) {
    const float f = static_cast<float>(v);
    // Mirror of Below: a cast that rounded down is stepped one float up.
    return static_cast<double>(f) < v ? std::nextafter(f, HUGE_VALF) : f;
}

// Bounds start inverted, min at plus infinity and max at minus infinity, so the first object added
// sets them outright.
void EmptyBucket(WorldCellBucket* bucket) {
    for (int32_t k = 0; k < WORLD_CELL_CHAINS; ++k) {
        bucket->aptFirst[k] = nullptr;
        bucket->abGroups[k] = 0;
    }
    bucket->vMin = Real32x3{HUGE_VALF, HUGE_VALF, HUGE_VALF};
    bucket->vMax = Real32x3{-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
}

// Files the object into the bucket of its cell in this cube; the caller must have set vPosition
// and fRadius first.
void AddToCell(World* world, DynCube* cube, DynCubeObj* o) {
    const Real64x3& p = o->tQObj.vPosition;
    const double r = o->tQObj.fRadius;
    // Objects up to WORLD_CELL_MAX_RADIUS are keyed by the cell of their centre, and the cube's
    // fCellReach grows to the largest such radius; larger ones share the loose cell.
    if (r <= WORLD_CELL_MAX_RADIUS) {
        o->anCell[0] = World_GetCell(p.x);
        o->anCell[1] = World_GetCell(p.y);
        o->anCell[2] = World_GetCell(p.z);
        if (o->tQObj.fRadius > cube->fCellReach) cube->fCellReach = o->tQObj.fRadius;
    } else {
        o->anCell[0] = o->anCell[1] = o->anCell[2] = WORLD_CELL_LOOSE;
    }
    WorldCellBucket* b = World_GetCellBucket(world, cube, o->anCell);
    const uint32_t groups = TypeGroups(o);
    const int32_t chain = CrowdChain(o);
    o->ptCellBucket = b;
    o->ptCellPrev = nullptr;
    // Pushed at the head of its chain, so the newest object is found first.
    o->ptCellNext = b->aptFirst[chain];
    if (b->aptFirst[chain]) b->aptFirst[chain]->ptCellPrev = o;
    b->aptFirst[chain] = o;
    b->abGroups[chain] |= groups;
    // The bucket's array index sets its bit in the occupancy words, 64 per word: slot 130 is word
    // 2, bit 2.
    const auto slot = static_cast<uint32_t>(b - world->atCellBucket);
    world->anCellOccupied[slot >> 6] |= uint64_t{1} << (slot & 63);
    // Bounds only grow here, rounded outward so the float box still encloses the centre plus or
    // minus the radius held in double.
    b->vMin = Real32x3{std::min(b->vMin.x, Below(p.x - r)), std::min(b->vMin.y, Below(p.y - r)),
                       std::min(b->vMin.z, Below(p.z - r))};
    b->vMax = Real32x3{std::max(b->vMax.x, Above(p.x + r)), std::max(b->vMax.y, Above(p.y + r)),
                       std::max(b->vMax.z, Above(p.z + r))};
}

// The object's cube is still the one whose cell it leaves.
void RemoveFromCell(DynCubeObj* o) {
    WorldCellBucket* b = o->ptCellBucket;
    // An object in no bucket, such as one in a small cube, has nothing to leave.
    if (!b) return;
    // The chain it heads, if any: the crowd groups may have changed since it came.
    for (int32_t k = 0; k < WORLD_CELL_CHAINS; ++k) {
        if (b->aptFirst[k] != o) continue;
        b->aptFirst[k] = o->ptCellNext;
        // A chain's group bits are cleared only when it empties; otherwise bits of the leaving
        // object stay until World_UpdateCellGroups rebuilds them.
        if (!o->ptCellNext) b->abGroups[k] = 0;
    }
    if (o->ptCellPrev) o->ptCellPrev->ptCellNext = o->ptCellNext;
    if (o->ptCellNext) o->ptCellNext->ptCellPrev = o->ptCellPrev;
    // When every chain is empty, the bucket's bounds are reset and its occupancy bit cleared;
    // until then the bounds never shrink.
    if (std::none_of(std::begin(b->aptFirst), std::end(b->aptFirst), [](const DynCubeObj* f) { return f; })) {
        EmptyBucket(b);
        World* world = o->ptCube->ptWorld;
        const auto slot = static_cast<uint32_t>(b - world->atCellBucket);
        world->anCellOccupied[slot >> 6] &= ~(uint64_t{1} << (slot & 63));
    }
    o->ptCellBucket = nullptr;
    o->ptCellPrev = o->ptCellNext = nullptr;
}

// A node with neither objects nor children, which the deletion walks may free.
inline bool IsEmpty(const DynCube* node) { return !node->ptFirstObj && !node->bChildMask; }

inline int32_t ChildIndex(const int32_t p[3], uint32_t size) {
    // Bit size of each coordinate picks the octant, x for 1, y for 2, z for 4: point (8,0,8) at
    // size 8 gives index 5.
    return ((static_cast<uint32_t>(p[0]) & size) ? 1 : 0) | ((static_cast<uint32_t>(p[1]) & size) ? 2 : 0) |
           ((static_cast<uint32_t>(p[2]) & size) ? 4 : 0);
}

// Links an object that is not in the tree yet, from the root along its centre.
void LinkFirstTime(World* world, DynCubeObj* object, uint32_t size, const int32_t centre[3]) {
    // A new object starts as not interior and descends from the root.
    object->isInterior = 0;
    World_RegisterObj(world, world->ptRoot, object, size, centre);
}

// Moves a registered object whose centre went from old to new, to a cube of
// size n.
void Relink(World* world, DynCubeObj* object, const int32_t oldCentre[3], const int32_t newCentre[3], uint32_t n) {
    // Size of the smallest cube holding both the old and the new centre, raised to n when smaller.
    uint32_t s = World_FindSize(oldCentre[0], oldCentre[1], oldCentre[2], newCentre[0], newCentre[1], newCentre[2]);
    DynCube* cube = object->ptCube;
    if (s < n)
        s = n;
    else if (cube->nSize == s && s == n) {
        World_UpdateObjCell(world, object);
        return;
    }
    DynCube_RemoveObjLinkedList(cube, object);
    // Climbs to a cube large enough to hold both centres, freeing the empty nodes passed.
    if (cube->nSize < s) cube = DynCube_DelUpTo(world, cube, s);
    // Descending from there by the new centre's bits reaches the target cube, creating nodes as
    // needed.
    World_RegisterObj(world, cube, object, n, newCentre);
}

// ---- Tree dump ----

struct DumpCount {
    // Objects linked directly in the node.
    uint32_t nTasks;
    // Objects in all of the node's descendants.
    uint32_t nChildTasks;
};

void Indent(File* file, int32_t depth) {
    for (int32_t i = 0; i < depth; ++i) File_printf(file, " ");
}

// Writes the node's objects indented by depth, then each child in index order recursively, then a
// line with both counts.
DumpCount DumpNode(File* file, const DynCube* node, int32_t depth) {
    DumpCount count{0, 0};
    Indent(file, depth);
    File_printf(file, "Level %i\n", depth);
    for (const DynCubeObj* o = node->ptFirstObj; o; o = o->ptNext) {
        const QTask* task = &o->tQObj.tQTask;
        Indent(file, depth);
        File_printf(file, "%s", QTask_GetQTaskTypeName(task->nType));
        const char* name = nullptr;
        // Sound definitions and rigid models get their name in brackets after the type name.
        if (QTask_IsQTaskTypeDerived(task->nType, SoundDefBase_GetQTaskType()))
            name = SoundDefBase_GetName(task);
        else if (QTask_IsQTaskTypeDerived(task->nType, RigidDynCubeObj_GetQTaskType()))
            name = RigidDynCubeObj_GetModelName(task);
        if (name) File_printf(file, "(%s)", name);
        File_printf(file, "\n");
        ++count.nTasks;
    }
    for (int32_t i = 0; i < 8; ++i) {
        if (!node->aptChild[i]) continue;
        Indent(file, depth);
        File_printf(file, "Child: %i\n", i);
        const DumpCount below = DumpNode(file, node->aptChild[i], depth + 1);
        // A child adds its own objects and all of its descendants'.
        count.nChildTasks += below.nTasks + below.nChildTasks;
    }
    Indent(file, depth);
    File_printf(file, "Level: %i Tasks: %u ChildTasks: %u\n", depth, count.nTasks, count.nChildTasks);
    return count;
}

}  // namespace

// World_Close undoes these two steps in the reverse order.
void World_Open() {
    QObj_NewSystemEvents(World_atSystemEvent);
    QTask_AllocateSystemGroup(WORLD_GROUP_RESERVED);
}

void World_Close() {
    QTask_FreeGroup(WORLD_GROUP_RESERVED);
    QObj_DeleteSystemEvents(World_atSystemEvent);
}

// World_Delete clears this when it deletes the world it points to.
World* World_ptActiveWorld = nullptr;

// ---- Integer coordinates ----

int32_t World_GetInt32FromReal64(double value) {
    // NaN fails the self-comparison and maps to 0.
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    // Truncates toward zero: -2.7 gives -2 and 2.7 gives 2.
    return static_cast<int32_t>(value);
}

void World_GetIntegerPoint(const World* world, const Real64x3* point, int32_t out[3]) {
    // Coordinate plus origin, wrapping: x -2.5 with origin 1000 gives -2 + 1000 = 998.
    out[0] = WrapAdd(World_GetInt32FromReal64(point->x), world->anOrigin[0]);
    out[1] = WrapAdd(World_GetInt32FromReal64(point->y), world->anOrigin[1]);
    out[2] = WrapAdd(World_GetInt32FromReal64(point->z), world->anOrigin[2]);
}

int32_t World_GetInt32Radius(float radius) {
    // Zero, negative and NaN radii all give 0.
    if (!(radius > 0.0f)) return 0;
    if (radius >= 2147483648.0f) return INT32_MAX;  // 2^31 itself does not fit either
    // Truncates: 3.9 gives 3.
    return static_cast<int32_t>(radius);
}

uint32_t World_FindSize(int32_t minX, int32_t minY, int32_t minZ, int32_t maxX, int32_t maxY, int32_t maxZ) {
    // The highest bit in which any axis's ends differ is the cube size that holds both: 4 and 6
    // differ in bit 2, giving size 2 before clamping.
    const uint32_t x = static_cast<uint32_t>(minX ^ maxX) | static_cast<uint32_t>(minY ^ maxY) |
                       static_cast<uint32_t>(minZ ^ maxZ);
    // Equal ends need only the smallest cube.
    if (!x) return WORLD_SMALLEST_SIZE;
    const uint32_t g = std::bit_floor(x);
    if (g < WORLD_SMALLEST_SIZE) return WORLD_SMALLEST_SIZE;
    if (g > WORLD_ROOT_SIZE) return WORLD_ROOT_SIZE;
    return g;
}

// ---- World ----

intptr_t World_ptExternalCube = 0;

// The root comes from the same pool, so cubeNodes counts it: with 1, every object stays in the
// root.
World* World_New(int32_t cubeNodes) {
    if (cubeNodes < 1) LDebug_Fatal("World_New: a world needs at least one cube node, %d asked.", cubeNodes);
    auto* world = static_cast<World*>(Mem_AllocFn(sizeof(World), alignof(World)));
    // Zeroing leaves the start cube invalid, the manual list empty and the pool warning unsent.
    std::memset(world, 0, sizeof(World));
    World_ClearTerrainLightmapSlots();
    world->nNodeCapacity = static_cast<uint32_t>(cubeNodes);
    MemPool_Init(&world->tNodePool, sizeof(DynCube), world->nNodeCapacity, 0, alignof(DynCube));
    for (WorldCellBucket& b : world->atCellBucket) EmptyBucket(&b);
    // Snapshots the global group change counter so World_UpdateCellGroups rebuilds masks only
    // after later changes.
    world->nGroupChanges = QTask_nGroupChanges;
    world->ptRoot = static_cast<DynCube*>(MemPool_Alloc(&world->tNodePool));
    DynCube_InitEmptyCube(world->ptRoot, 0, WORLD_ROOT_SIZE, 0);
    world->ptRoot->ptParent = nullptr;
    world->ptRoot->ptWorld = world;
    // A fresh root has no descent, so the start cube is the root itself.
    World_UpdateStartDynCube(world, 0);
    World_ClearImmediateStackItems();
    return world;
}

// Objects are unlinked, not freed; null is accepted.
void World_Delete(World* world) {
    if (!world) return;
    World_UnloadTerrain(world);
    World_FreeTree(world, world->ptRoot);
    // Manual objects are only detached from the list.
    for (DynCubeObj* o = world->ptFirstManualObj; o;) {
        DynCubeObj* next = o->ptNext;
        o->ptPrev = o->ptNext = nullptr;
        o = next;
    }
    MemPool_FreeAllAndDeInit(&world->tNodePool);
    if (World_ptActiveWorld == world) World_ptActiveWorld = nullptr;
    Mem_DeAllocFn(world);
}

// Children are freed before their parent, so recursion depth is the tree's depth.
void World_FreeTree(World* world, DynCube* node) {
    for (DynCube* child : node->aptChild)
        if (child) World_FreeTree(world, child);
    // Objects still linked would otherwise point into the freed pool.
    for (DynCubeObj* o = node->ptFirstObj; o;) {
        DynCubeObj* next = o->ptNext;
        o->ptCube = nullptr;
        o->ptPrev = o->ptNext = nullptr;
        o->ptCellBucket = nullptr;
        o->ptCellPrev = o->ptCellNext = nullptr;
        o = next;
    }
    MemPool_Free(&world->tNodePool, node);
}

// A single tree: every registration class maps to tree 0 and the root.
int32_t World_GetDynCubeTreeIndex(int32_t /*registrationClass*/) { return 0; }
int32_t World_GetDynCubeTreeCategory(int32_t /*tree*/) { return WORLD_TREE_CATEGORY; }
DynCube* World_GetTopOfTree(World* world, int32_t /*tree*/) { return world->ptRoot; }

void World_UpdateStartDynCube(World* world, int32_t /*tree*/) {
    // Cached until World_RegisterObj or World_RemoveDynCubeObj clears isStartValid.
    if (world->isStartValid) return;
    // The start cube ends the root's descent.
    const DynCube* root = world->ptRoot;
    // Starts from the world position of integer point 0, which is minus the origin.
    Real64x3 centre{-static_cast<double>(world->anOrigin[0]), -static_cast<double>(world->anOrigin[1]),
                    -static_cast<double>(world->anOrigin[2])};
    uint64_t path = root->nDeepPath;
    uint32_t half = root->nSize;
    for (int32_t step = 0; step < root->nDeepSteps; ++step, path >>= 3) {
        // At the root a set index bit is the lower half of its axis (the root
        // splits on bit 30 of a signed coordinate), so its children are read
        // mirrored: index i seen as 7 - i.
        const auto stored = static_cast<int32_t>(path & 7);
        // The root's stored index is mirrored: stored 0 is read as 7, so the first step adds half
        // the root size on all three axes.
        const int32_t index = step == 0 ? 7 - stored : stored;
        // Each step moves by half the size of the cube being entered.
        half >>= 1;
        const double size = half;
        centre.x += (index & 1) ? size : -size;
        centre.y += (index & 2) ? size : -size;
        centre.z += (index & 4) ? size : -size;
    }
    world->ptStartCube = root->ptDeep;
    world->vStartCentre = centre;
    // Each step of the descent is one level below the root's.
    world->nStartLevel = WORLD_ROOT_LEVEL - root->nDeepSteps;
    world->isStartValid = 1;
}

// Any registration invalidates the cached start cube, since it may end the root's descent.
void World_RegisterObj(World* world, DynCube* node, DynCubeObj* object, uint32_t size, const int32_t point[3]) {
    world->isStartValid = 0;
    uint32_t e = node->nSize;
    // Descends until the cube has the requested size, stopping at the smallest size even for
    // smaller requests.
    while (e != size && e > WORLD_SMALLEST_SIZE) {
        const int32_t index = ChildIndex(point, e);
        DynCube* child = node->aptChild[index];
        if (!child) {
            // When the pool is empty, the object links in the current larger cube and the warning
            // is given once per world.
            if (!MemPool_GetFreeBlocks(&world->tNodePool)) {
                // Linked higher up the walks still find it, only later.
                if (!world->isNodePoolWarned)
                    WarningLog_Warning("World: all %u cube nodes are in use; objects stay in larger cubes.",
                                       world->nNodeCapacity);
                world->isNodePoolWarned = 1;
                break;
            }
            child = static_cast<DynCube*>(MemPool_Alloc(&world->tNodePool));
            DynCube_InitEmptyCube(child, index, e >> 1, node->nTree);
            child->ptParent = node;
            child->ptWorld = world;
            node->aptChild[index] = child;
            // The new child joins the mask before the node's descent is refreshed.
            node->bChildMask = static_cast<uint8_t>(node->bChildMask | (1u << index));
            UpdateDeep(node);
        }
        node = child;
        e >>= 1;
    }
    DynCube_RegisterObjLinkedList(node, object);
}

QTask* World_RegisterDynCubeObjFirstTimeRadius(World* world, QTask* object, const Real64x3* position, float radius,
                                               int32_t /*registrationClass*/) {
    DynCubeObj* o = DynCubeObj_Get(object);
    // An object already in a cube is left as it is.
    if (o->ptCube) return object;
    if (!IsFinite(position)) {
        WarnNonFinite("World_RegisterDynCubeObjFirstTimeRadius", object);
        return object;
    }
    // Negative and NaN radii become 0.
    radius = SanitisedRadius(radius);
    int32_t c[3];
    World_GetIntegerPoint(world, position, c);
    const uint32_t size = FindSizeOfRadius(c, World_GetInt32Radius(radius));
    // Position and radius are stored before linking because the cell filing reads them.
    o->tQObj.vPosition = *position;
    o->tQObj.fRadius = radius;
    LinkFirstTime(world, o, size, c);
    return object;
}

QTask* World_RegisterDynCubeObjFirstTimeMinMaxXYZ(World* world, QTask* object, const Real64x3* position,
                                                  const Real64x3* boxMin, const Real64x3* boxMax,
                                                  int32_t /*registrationClass*/) {
    DynCubeObj* o = DynCubeObj_Get(object);
    if (o->ptCube) return object;
    if (!IsFinite(position) || !IsFinite(boxMin) || !IsFinite(boxMax)) {
        WarnNonFinite("World_RegisterDynCubeObjFirstTimeMinMaxXYZ", object);
        return object;
    }
    o->tQObj.vPosition = *position;
    // The box decides the cube size; the radius stored is its half diagonal, and the centre still
    // comes from position.
    o->tQObj.fRadius = SanitisedRadius(HalfDiagonal(boxMin, boxMax));
    int32_t c[3];
    World_GetIntegerPoint(world, position, c);
    LinkFirstTime(world, o, FindSizeOfBox(world, boxMin, boxMax), c);
    return object;
}

void World_MoveDynCubeObjRadius(World* world, QTask* object, const Real64x3* position, float radius) {
    DynCubeObj* o = DynCubeObj_Get(object);
    if (!IsFinite(position)) {
        WarnNonFinite("World_MoveDynCubeObjRadius", object);
        return;
    }
    radius = SanitisedRadius(radius);
    // An unchanged position and radius do nothing.
    if (SamePosition(position, &o->tQObj.vPosition) && radius == o->tQObj.fRadius) return;
    int32_t oldCentre[3], newCentre[3];
    // The old centre is taken from the stored position before it is overwritten.
    World_GetIntegerPoint(world, &o->tQObj.vPosition, oldCentre);
    World_GetIntegerPoint(world, position, newCentre);
    o->tQObj.vPosition = *position;
    o->tQObj.fRadius = radius;
    // An object in no cube only has its values updated.
    if (!o->ptCube) return;
    Relink(world, o, oldCentre, newCentre, FindSizeOfRadius(newCentre, World_GetInt32Radius(radius)));
}

void World_MoveDynCubeObjMinMaxXYZ(World* world, QTask* object, const Real64x3* position, const Real64x3* boxMin,
                                   const Real64x3* boxMax) {
    DynCubeObj* o = DynCubeObj_Get(object);
    if (!IsFinite(position) || !IsFinite(boxMin) || !IsFinite(boxMax)) {
        WarnNonFinite("World_MoveDynCubeObjMinMaxXYZ", object);
        return;
    }
    // Only the position is compared, so a new box at the same position leaves the radius and cube
    // as they were.
    if (SamePosition(position, &o->tQObj.vPosition)) return;
    int32_t oldCentre[3], newCentre[3];
    World_GetIntegerPoint(world, &o->tQObj.vPosition, oldCentre);
    World_GetIntegerPoint(world, position, newCentre);
    o->tQObj.vPosition = *position;
    o->tQObj.fRadius = SanitisedRadius(HalfDiagonal(boxMin, boxMax));
    if (!o->ptCube) return;
    Relink(world, o, oldCentre, newCentre, FindSizeOfBox(world, boxMin, boxMax));
}

QTask* World_RemoveDynCubeObj(World* world, QTask* object) {
    DynCubeObj* o = DynCubeObj_Get(object);
    DynCube* cube = o->ptCube;
    // Not linked means nothing to remove.
    if (!cube) return object;
    world->isStartValid = 0;
    DynCube_RemoveObjLinkedList(cube, o);
    // Frees every node this leaves empty, up to the first one that is not.
    DynCube_DelEmptyTreeNodesUpwards(world, cube);
    o->ptCube = nullptr;
    return object;
}

// Resets an object to the unlinked state that the first-time register calls expect, as they skip
// any object with a cube.
void World_InitDynCubeObj(QTask* object) {
    DynCubeObj* o = DynCubeObj_Get(object);
    o->tQObj.vPosition = Real64x3{0.0, 0.0, 0.0};
    o->tQObj.anSpare[0] = o->tQObj.anSpare[1] = o->tQObj.anSpare[2] = 0;
    o->tQObj.fRadius = 0.0f;
    o->tQObj.nData = 0;
    o->ptCube = nullptr;
    o->ptPrev = o->ptNext = nullptr;
    o->isInterior = 0;
    o->ptSector = nullptr;
    o->nDrawCallQueue = DYNCUBEOBJ_DRAW_CALL_QUEUE;
    o->nStamp = 0;
    o->ptCellBucket = nullptr;
    o->ptCellPrev = o->ptCellNext = nullptr;
}

// Head insertion into a list of its own; it uses the same ptPrev and ptNext fields as the cube
// lists.
void World_RegisterManualObj(World* world, QTask* object, int32_t /*unused*/) {
    DynCubeObj* o = DynCubeObj_Get(object);
    o->ptPrev = nullptr;
    o->ptNext = world->ptFirstManualObj;
    if (world->ptFirstManualObj) world->ptFirstManualObj->ptPrev = o;
    world->ptFirstManualObj = o;
}

void World_RemoveManualObj(World* world, QTask* object, int32_t /*unused*/) {
    DynCubeObj* o = DynCubeObj_Get(object);
    // Head or middle, the neighbours are joined around the object.
    if (world->ptFirstManualObj == o) world->ptFirstManualObj = o->ptNext;
    if (o->ptPrev) o->ptPrev->ptNext = o->ptNext;
    if (o->ptNext) o->ptNext->ptPrev = o->ptPrev;
    o->ptPrev = o->ptNext = nullptr;
}

// ---- Nodes ----

void DynCube_InitEmptyCube(DynCube* cube, int32_t index, uint32_t size, int32_t tree) {
    cube->nIndex = static_cast<uint8_t>(index);
    cube->nSize = size;
    cube->nTree = tree;
    for (DynCube*& child : cube->aptChild) child = nullptr;
    cube->ptFirstObj = nullptr;
    cube->bChildMask = 0;
    cube->nObjects = 0;
    cube->fCellReach = 0.0f;
    // A new node ends its own descent.
    cube->ptDeep = cube;
    cube->nDeepPath = 0;
    cube->nDeepSteps = 0;
}

void DynCube_RegisterObjLinkedList(DynCube* cube, DynCubeObj* object) {
    // Any old cell is left before relinking, since cells belong to cubes.
    RemoveFromCell(object);  // a cell is left with the cube it belongs to
    object->ptPrev = nullptr;
    object->ptNext = cube->ptFirstObj;
    if (cube->ptFirstObj) cube->ptFirstObj->ptPrev = object;
    cube->ptFirstObj = object;
    object->ptCube = cube;
    // A first object ends the cube's descent, so ancestors are refreshed.
    if (!cube->nObjects++) UpdateDeep(cube);
    World* world = cube->ptWorld;
    if (!world) return;
    // Each registration gets a new stamp from the world's counter.
    object->nStamp = ++world->nNextStamp;
    if (IsIndexed(cube)) AddToCell(world, cube, object);
}

void DynCube_RemoveObjLinkedList(DynCube* cube, DynCubeObj* object) {
    if (cube->ptFirstObj == object) cube->ptFirstObj = object->ptNext;
    if (object->ptPrev) object->ptPrev->ptNext = object->ptNext;
    if (object->ptNext) object->ptNext->ptPrev = object->ptPrev;
    object->ptPrev = object->ptNext = nullptr;
    RemoveFromCell(object);
    // With its last object gone the cube may join its parent's descent again, and its reach
    // restarts at zero.
    if (!--cube->nObjects) {
        cube->fCellReach = 0.0f;
        UpdateDeep(cube);
    }
}

WorldCellBucket* World_GetCellBucket(World* world, const DynCube* cube, const int32_t cell[3]) {
    return &world->atCellBucket[World_GetCellSlot(World_GetCellKey(cube, cell[0], cell[1], cell[2]))];
}

// A type already present is ignored; the type goes into the first free slot. Only later cell
// filings use it, as objects already filed keep their chain.
void World_AddCellCrowdType(QTaskType type) {
    for (QTaskType& slot : World_aeCellCrowdType)
        if (slot == type) return;
    for (QTaskType& slot : World_aeCellCrowdType)
        if (slot == QTASK_TYPE_UNDEFINED) {
            slot = type;
            return;
        }
    // With all slots taken, the type's objects stay in chain 0.
    WarningLog_Warning("World: more than %d crowd types; %s stays in the common chains.", WORLD_CELL_CROWD_TYPES,
                       QTask_GetQTaskTypeName(type));
}

void World_RemoveCellCrowdType(QTaskType type) {
    // Clears every slot that holds the type.
    for (QTaskType& slot : World_aeCellCrowdType)
        if (slot == type) slot = QTASK_TYPE_UNDEFINED;
}

void World_UpdateCellGroups(World* world) {
    // Nothing changed in the global groups since the last rebuild.
    if (world->nGroupChanges == QTask_nGroupChanges) return;
    for (WorldCellBucket& b : world->atCellBucket)
        for (int32_t k = 0; k < WORLD_CELL_CHAINS; ++k) {
            b.abGroups[k] = 0;
            // Rebuilds each chain's mask from its objects, dropping bits left by removed ones.
            for (const DynCubeObj* o = b.aptFirst[k]; o; o = o->ptCellNext) b.abGroups[k] |= TypeGroups(o);
        }
    world->nGroupChanges = QTask_nGroupChanges;
}

void World_UpdateObjCell(World* world, DynCubeObj* object) {
    // Only objects already in a bucket are refiled, using their current cube.
    if (!object->ptCellBucket) return;
    RemoveFromCell(object);
    AddToCell(world, object->ptCube, object);
}

DynCube* DynCube_DelUpTo(World* world, DynCube* cube, uint32_t size) {
    // Stops at the root, so the result is the first cube at least size, or the root.
    while (cube->nSize < size && cube->ptParent) {
        DynCube* parent = cube->ptParent;
        if (IsEmpty(cube)) FreeNode(world, cube);
        cube = parent;
    }
    return cube;
}

void DynCube_DelEmptyTreeNodesUpwards(World* world, DynCube* cube) {
    // The root is never freed, even when empty.
    while (cube->ptParent && IsEmpty(cube)) {
        DynCube* parent = cube->ptParent;
        FreeNode(world, cube);
        cube = parent;
    }
}

// ---- Materials ----

void World_DefineMaterial(World* world, int32_t slot, GameMaterial* material) {
    // An out-of-range slot is fatal.
    if (slot < 0 || slot >= WORLD_MATERIAL_SLOTS)
        LDebug_Fatal("World_DefineMaterial: slot %d is outside 0..%d.", slot, WORLD_MATERIAL_SLOTS - 1);
    world->aptMaterial[slot] = material;
}

void GameMaterial_RegisterParameters(World* world) {
    // A settings reload without a running game has no world to bind.
    if (!world) return;
    // Binds each game material to the slot of its own index.
    for (int32_t i = 0; i < GAMEMATERIAL_COUNT; ++i) World_DefineMaterial(world, i, GameMaterial_Get(i));
}

GameMaterial* World_GetMaterialFromID(World* world, int32_t slot) {
    // Out-of-range slots give null, as do slots never defined.
    if (slot < 0 || slot >= WORLD_MATERIAL_SLOTS) return nullptr;
    return world->aptMaterial[slot];
}

int32_t World_GetMaterialID(World* world, const GameMaterial* material) {
    // First matching slot wins; a null material matches the first undefined slot.
    for (int32_t i = 0; i < WORLD_MATERIAL_SLOTS; ++i)
        if (world->aptMaterial[i] == material) return i;
    // A material in no slot is fatal.
    LDebug_Fatal("QMaterial not found");
}

// Terrain counts as loaded exactly when the cube tree pointer is set.
int32_t World_IsTerrainLoaded(const World* world) { return world->ptCubeTree ? 1 : 0; }

// A null world gives null.
WorldWater* World_GetWater(const World* world) { return world ? world->ptFlatWater : nullptr; }

void World_WriteCubeTreeTaskInfoToFile(World* world, const char* path) {
    File* file = File_New(path, "w");  // the file layer knows no "t": text is plain bytes
    if (!file) return;
    // The tree number is always 0, as there is one tree.
    File_printf(file, "\nTree: %i\n", 0);
    const DumpCount count = DumpNode(file, world->ptRoot, 0);
    const uint32_t total = count.nTasks + count.nChildTasks;
    File_printf(file, "Tasks In Tree: %u\n", total);
    // With one tree, the tree total and the overall total are the same number.
    File_printf(file, "\nTotal Tasks: %u\n", total);
    File_Delete(file);
}

