// The four spatial walks over the cube tree. Nothing here allocates: stacks and
// line tables live in the walk's frame, queued calls come from the shared
// deferred-call pool.
#include <algorithm>
#include <bit>
#include <cmath>

#include "foundation/callqueue.h"
#include "world/dyncubeobj.h"
#include "world/world.h"

namespace {

// Levels from the root (30) down to the smallest cubes (13).
constexpr int32_t WALK_STACK_SIZE = WORLD_ROOT_LEVEL - 13 + 2;
constexpr double SQRT3 = 1.7320508;

// Children whose index bit of an axis is clear (lower half) or set (upper half).
constexpr uint32_t LOWER[3] = {0x55, 0x33, 0x0F};
constexpr uint32_t UPPER[3] = {0xAA, 0xCC, 0xF0};

struct WalkEntry {
    const DynCube* ptNode;
    uint32_t bMask;  // children still to visit
    int32_t isInside;  // the whole block lies in the shape: its objects need no test
    int64_t anCentre[3];  // integer centre
};

// At the root a set index bit is the lower half of its axis (the root splits on
// bit 30 of a signed coordinate): walks read it through a copy with children i
// and 7 - i swapped.
void MirrorRoot(const DynCube* root, DynCube* out) {
    *out = *root;
    uint32_t mask = 0;
    for (int32_t i = 0; i < 8; ++i) {
        out->aptChild[i] = root->aptChild[7 - i];
        if (root->bChildMask & (1u << (7 - i))) mask |= 1u << i;
    }
    out->bChildMask = static_cast<uint8_t>(mask);
}

// The start cube of the box, line and point walks, mirrored when it is the root.
const DynCube* StartNode(World* world, DynCube* mirror, int64_t centre[3]) {
    World_UpdateStartDynCube(world, 0);
    int32_t c[3];
    World_GetIntegerPoint(world, &world->vStartCentre, c);
    for (int32_t axis = 0; axis < 3; ++axis) centre[axis] = c[axis];
    if (world->nStartLevel != WORLD_ROOT_LEVEL) return world->ptStartCube;
    MirrorRoot(world->ptStartCube, mirror);
    return mirror;
}

inline void ChildCentre(const int64_t parent[3], int32_t index, int64_t half, int64_t out[3]) {
    out[0] = parent[0] + ((index & 1) ? half : -half);
    out[1] = parent[1] + ((index & 2) ? half : -half);
    out[2] = parent[2] + ((index & 4) ? half : -half);
}

// Keeps the children a box can reach: a box ending at or below the centre
// keeps the lower half, one starting at or above it the upper half.
[[gnu::always_inline]] inline uint32_t PruneBox(uint32_t mask, const int64_t c[3], const int32_t lo[3],
                                                const int32_t hi[3]) {
    for (int32_t axis = 0; axis < 3; ++axis) {
        if (c[axis] >= hi[axis])
            mask &= LOWER[axis];
        else if (lo[axis] >= c[axis])
            mask &= UPPER[axis];
    }
    return mask;
}

// The same with strict comparisons: a box touching the centre keeps both halves.
[[gnu::always_inline]] inline uint32_t PruneBoxStrict(uint32_t mask, const int64_t c[3], const int32_t lo[3],
                                                      const int32_t hi[3]) {
    for (int32_t axis = 0; axis < 3; ++axis) {
        if (hi[axis] < c[axis]) mask &= LOWER[axis];
        if (c[axis] < lo[axis]) mask &= UPPER[axis];
    }
    return mask;
}

inline bool IsInsideBox(const int64_t c[3], int64_t half, const int32_t lo[3], const int32_t hi[3]) {
    for (int32_t axis = 0; axis < 3; ++axis)
        if (!(lo[axis] <= c[axis] - half && c[axis] + half <= hi[axis])) return false;
    return true;
}

// Over the chain below the entry's node (its descent, world.h) a walk goes
// step by step as over its nodes, but from the path alone: `step` makes the
// walk's test of the child at its centre and half size, keeping its one child
// or ending the walk there, on a node with nothing to queue. Inside a shape
// every node below is taken whole. Past the chain the entry stands for its
// deep node.
template <class Step>
void PassChain(WalkEntry& c, const Step& step) {
    const DynCube* head = c.ptNode;
    uint64_t path = head->nDeepPath;
    int64_t half = head->nSize;
    for (int32_t left = head->nDeepSteps; left > 0; --left) {
        if (!c.bMask) return;
        if (c.isInside) {
            c.ptNode = head->ptDeep;
            c.bMask = c.ptNode->bChildMask;
            return;
        }
        half >>= 1;
        ChildCentre(c.anCentre, static_cast<int32_t>(path & 7), half, c.anCentre);
        path >>= 3;
        step(c, left > 1 ? 1u << (path & 7) : head->ptDeep->bChildMask, half);
    }
    c.ptNode = head->ptDeep;
}

inline bool GroupMatches(const DynCubeObj* o, uint32_t groupMask) {
    return (QTask_atQTaskType[o->tQObj.tQTask.nType].bGroup & groupMask) != 0;
}

inline bool BoxesMeet(const DynCubeObj* o, const Real64x3& lo, const Real64x3& hi) {
    const Real64x3& p = o->tQObj.vPosition;
    const double r = o->tQObj.fRadius;
    return p.x - r <= hi.x && p.x + r >= lo.x && p.y - r <= hi.y && p.y + r >= lo.y && p.z - r <= hi.z &&
           p.z + r >= lo.z;
}

// Below this many objects a cube's list is cheaper to test than its cells.
constexpr int32_t INDEX_MIN_OBJECTS = 24;
constexpr int64_t INDEX_MAX_CELLS = 1024;
// An empty cell answers from the occupancy bits: probing two costs about as
// much as testing one listed object.
constexpr int64_t INDEX_CELLS_PER_OBJECT = 2;
constexpr int32_t INDEX_MAX_FOUND = 512;

inline bool BucketMeets(const WorldCellBucket& b, const Real64x3& lo, const Real64x3& hi) {
    return b.vMin.x <= hi.x && b.vMax.x >= lo.x && b.vMin.y <= hi.y && b.vMax.y >= lo.y && b.vMin.z <= hi.z &&
           b.vMax.z >= lo.z;
}

// Collects the objects of one cell of the node that pass the test, from the
// chains holding some type of the group mask (the test asks no more of them).
template <class Test>
bool GatherCell(World* world, const DynCube* node, uint64_t key, const int32_t cell[3], const Real64x3& lo,
                const Real64x3& hi, uint32_t groupMask, const Test& test, DynCubeObj** found, int32_t* count) {
    const uint32_t slot = World_GetCellSlot(key);
    if (!((world->anCellOccupied[slot >> 6] >> (slot & 63)) & 1)) return true;
    const WorldCellBucket& b = world->atCellBucket[slot];
    if (!BucketMeets(b, lo, hi)) return true;
    for (int32_t k = 0; k < WORLD_CELL_CHAINS; ++k) {
        if (!(b.abGroups[k] & groupMask)) continue;
        for (DynCubeObj* o = b.aptFirst[k]; o; o = o->ptCellNext) {
            if (o->ptCube != node || o->anCell[0] != cell[0] || o->anCell[1] != cell[1] ||
                o->anCell[2] != cell[2] || !test(o))
                continue;
            if (*count == INDEX_MAX_FOUND) return false;
            found[(*count)++] = o;
        }
    }
    return true;
}

// The node's objects passing the test, in list order, found through its cells
// when the node keeps the index; false when the list must be walked instead.
// Every passing object's box meets lo..hi.
template <class Test>
bool GatherIndexed(const DynCube* node, const Real64x3& lo, const Real64x3& hi, uint32_t groupMask,
                   const Test& test, DynCubeObj** found, int32_t* count) {
    *count = 0;
    World* world = node->ptWorld;
    if (node->nSize < WORLD_INDEXED_SIZE || node->nObjects < INDEX_MIN_OBJECTS || !world || world->isCellSearchOff)
        return false;
    World_UpdateCellGroups(world);
    // The walks read the root through a mirrored copy; the cells know the real one.
    if (!node->ptParent) node = world->ptRoot;
    // The largest radius of the node's celled objects, with room for the
    // rounding of the box and point tests.
    const double reach = static_cast<double>(node->fCellReach) * (1.0 + 1.0 / 1024.0) + 1.0;
    int32_t a[3], z[3];
    const double l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
    int64_t cells = 1;
    for (int32_t axis = 0; axis < 3; ++axis) {
        if (!(l[axis] <= h[axis])) return false;  // NaN too
        a[axis] = World_GetCell(l[axis] - reach);
        z[axis] = World_GetCell(h[axis] + reach);
        cells *= static_cast<int64_t>(z[axis]) - a[axis] + 1;
        // Checked each axis: three spans of the clamped range overflow the product.
        if (cells > INDEX_MAX_CELLS) return false;
    }
    if (cells > INDEX_MAX_CELLS || cells > node->nObjects * INDEX_CELLS_PER_OBJECT)
        return false;
    const int32_t loose[3] = {WORLD_CELL_LOOSE, WORLD_CELL_LOOSE, WORLD_CELL_LOOSE};
    if (!GatherCell(world, node, World_GetCellKey(node, loose[0], loose[1], loose[2]), loose, lo, hi, groupMask, test,
                    found, count))
        return false;
    int32_t cell[3];
    const uint64_t first = World_GetCellKey(node, a[0], a[1], a[2]);
    uint64_t keyZ = first;
    for (cell[2] = a[2]; cell[2] <= z[2]; ++cell[2], keyZ += WORLD_CELL_KEY_Z) {
        uint64_t keyY = keyZ;
        for (cell[1] = a[1]; cell[1] <= z[1]; ++cell[1], keyY += WORLD_CELL_KEY_Y) {
            uint64_t key = keyY;
            for (cell[0] = a[0]; cell[0] <= z[0]; ++cell[0], key += WORLD_CELL_KEY_X)
                if (!GatherCell(world, node, key, cell, lo, hi, groupMask, test, found, count)) return false;
        }
    }
    // The list runs from the latest stamp down.
    std::sort(found, found + *count, [](const DynCubeObj* x, const DynCubeObj* y) { return x->nStamp > y->nStamp; });
    return true;
}

// The crowded-cube path of QueueObjects, out of line: its table of found
// objects stays off the frame of the common walk.
[[gnu::noinline]] bool QueueIndexed(CallQueue* queue, const DynCube* node, QTaskEvent event, void* context,
                                    uint32_t groupMask, const Real64x3& lo, const Real64x3& hi) {
    DynCubeObj* found[INDEX_MAX_FOUND];
    int32_t count;
    // The box first: it reads the lines the cell walk already holds, and
    // turns most objects away before their type is read.
    const auto test = [&](const DynCubeObj* o) { return BoxesMeet(o, lo, hi) && GroupMatches(o, groupMask); };
    if (!GatherIndexed(node, lo, hi, groupMask, test, found, &count)) return false;
    for (int32_t i = 0; i < count; ++i) CallQueue_QueueEvent(queue, &found[i]->tQObj.tQTask, event, context);
    return true;
}

// Queues the node's objects in list order: all of an inside node, else those
// whose box meets the query box.
inline void QueueObjects(CallQueue* queue, const WalkEntry& e, QTaskEvent event, void* context, uint32_t groupMask,
                         const Real64x3& lo, const Real64x3& hi) {
    const DynCube* node = e.ptNode;
    if (!node->ptFirstObj) return;  // most nodes a walk passes hold none
    if (!e.isInside && node->nObjects >= INDEX_MIN_OBJECTS && node->nSize >= WORLD_INDEXED_SIZE &&
        QueueIndexed(queue, node, event, context, groupMask, lo, hi))
        return;
    for (DynCubeObj* o = node->ptFirstObj; o; o = o->ptNext)
        if ((e.isInside || BoxesMeet(o, lo, hi)) && GroupMatches(o, groupMask))
            CallQueue_QueueEvent(queue, &o->tQObj.tQTask, event, context);
}

inline bool IsFinite(const Real64x3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

inline double Square(double v) { return v * v; }

// ---- Line walk ----

struct LineData {
    Real64x3 vFrom;
    Real64x3 vDir;
    double fInvLength2;  // 0 for a line of no length, which is then tested as its point
    Real64x3 vMin, vMax;
};

// Whether some line passes within r of q and its box meets the cube q ± r.
bool AnyLineNear(const LineData* lines, int32_t count, const Real64x3& q, double r) {
    const double r2 = r * r;
    for (int32_t i = 0; i < count; ++i) {
        const LineData& l = lines[i];
        if (l.vMin.x > q.x + r || q.x - r > l.vMax.x || l.vMin.y > q.y + r || q.y - r > l.vMax.y ||
            l.vMin.z > q.z + r || q.z - r > l.vMax.z)
            continue;
        const double vx = q.x - l.vFrom.x, vy = q.y - l.vFrom.y, vz = q.z - l.vFrom.z;
        const double along = vx * l.vDir.x + vy * l.vDir.y + vz * l.vDir.z;
        if (vx * vx + vy * vy + vz * vz - along * along * l.fInvLength2 <= r2) return true;
    }
    return false;
}

// The children of a node of the given centre and half size that some line
// passes near.
uint32_t KeepNearLines(uint32_t mask, const int64_t centre[3], int64_t half, const double origin[3],
                       const LineData* lines, int32_t count) {
    const double quarter = static_cast<double>(half / 2);
    const double r = quarter * SQRT3;
    const Real64x3 c{static_cast<double>(centre[0]) - origin[0], static_cast<double>(centre[1]) - origin[1],
                     static_cast<double>(centre[2]) - origin[2]};
    for (uint32_t bits = mask; bits; bits &= bits - 1) {
        const int32_t g = std::countr_zero(bits);
        const Real64x3 q{c.x + ((g & 1) ? quarter : -quarter), c.y + ((g & 2) ? quarter : -quarter),
                         c.z + ((g & 4) ? quarter : -quarter)};
        if (!AnyLineNear(lines, count, q, r)) mask &= ~(1u << g);
    }
    return mask;
}

void LineWalk(World* world, QTaskEvent event, void* context, const Real64x3* from, const Real64x3* to, int32_t count,
              uint32_t groupMask) {
    LineData lines[WORLD_WALK_MAX_LINES];
    int32_t n = 0;
    Real64x3 lo{HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (int32_t i = 0; i < count; ++i) {
        if (!IsFinite(from[i]) || !IsFinite(to[i])) continue;
        LineData& l = lines[n++];
        l.vFrom = from[i];
        l.vDir = Real64x3{to[i].x - from[i].x, to[i].y - from[i].y, to[i].z - from[i].z};
        const double length2 = l.vDir.x * l.vDir.x + l.vDir.y * l.vDir.y + l.vDir.z * l.vDir.z;
        l.fInvLength2 = length2 > 0.0 ? 1.0 / length2 : 0.0;
        l.vMin = Real64x3{Real64_Min(from[i].x, to[i].x), Real64_Min(from[i].y, to[i].y), Real64_Min(from[i].z, to[i].z)};
        l.vMax = Real64x3{Real64_Max(from[i].x, to[i].x), Real64_Max(from[i].y, to[i].y), Real64_Max(from[i].z, to[i].z)};
        lo = Real64x3{Real64_Min(lo.x, l.vMin.x), Real64_Min(lo.y, l.vMin.y), Real64_Min(lo.z, l.vMin.z)};
        hi = Real64x3{Real64_Max(hi.x, l.vMax.x), Real64_Max(hi.y, l.vMax.y), Real64_Max(hi.z, l.vMax.z)};
    }
    if (!n) return;
    int32_t ilo[3], ihi[3];
    World_GetIntegerPoint(world, &lo, ilo);
    World_GetIntegerPoint(world, &hi, ihi);
    const double origin[3] = {static_cast<double>(world->anOrigin[0]), static_cast<double>(world->anOrigin[1]),
                              static_cast<double>(world->anOrigin[2])};

    // Keep the grandchildren some line passes near (a leaf has none).
    const auto step = [&](WalkEntry& c, uint32_t mask, int64_t half) {
        c.bMask = mask ? KeepNearLines(mask, c.anCentre, half, origin, lines, n) : 0;
    };
    DynCube mirror;
    WalkEntry stack[WALK_STACK_SIZE];
    int32_t top = 0;
    stack[0].ptNode = StartNode(world, &mirror, stack[0].anCentre);
    stack[0].bMask = PruneBoxStrict(stack[0].ptNode->bChildMask, stack[0].anCentre, ilo, ihi);
    stack[0].isInside = 0;
    CallQueue queue;
    CallQueue_Init(&queue);
    while (top >= 0) {
        WalkEntry& e = stack[top];
        if (!e.bMask) {
            QueueObjects(&queue, e, event, context, groupMask, lo, hi);
            --top;
            continue;
        }
        const int32_t i = std::countr_zero(e.bMask);
        e.bMask &= e.bMask - 1;
        WalkEntry& c = stack[++top];
        const DynCube* child = e.ptNode->aptChild[i];
        c.ptNode = child;
        c.isInside = 0;
        c.bMask = child->bChildMask;
        if (!c.bMask) continue;
        const int64_t half = child->nSize;
        ChildCentre(e.anCentre, i, half, c.anCentre);
        step(c, c.bMask, half);
        if (child->nDeepSteps && !world->isDescentOff) PassChain(c, step);
    }
    CallQueue_CallHandlers(&queue);
}

}  // namespace

// ---- Box walk ----

void World_TriggerQTaskEventMinMaxXyzSpecificTree(World* world, QTaskEvent event, void* context,
                                                  const Real64x3* boxMin, const Real64x3* boxMax, uint32_t groupMask,
                                                  int32_t /*tree*/) {
    int32_t lo[3], hi[3];
    World_GetIntegerPoint(world, boxMin, lo);
    World_GetIntegerPoint(world, boxMax, hi);
    // Keep the children the box reaches; a leaf stays outside (its objects are tested).
    const auto step = [&](WalkEntry& c, uint32_t mask, int64_t half) {
        c.bMask = PruneBox(mask, c.anCentre, lo, hi);
        c.isInside = mask && IsInsideBox(c.anCentre, half, lo, hi) ? 1 : 0;
    };
    DynCube mirror;
    WalkEntry stack[WALK_STACK_SIZE];
    int32_t top = 0;
    stack[0].ptNode = StartNode(world, &mirror, stack[0].anCentre);
    stack[0].bMask = PruneBox(stack[0].ptNode->bChildMask, stack[0].anCentre, lo, hi);
    stack[0].isInside = 0;
    CallQueue queue;
    CallQueue_Init(&queue);
    while (top >= 0) {
        WalkEntry& e = stack[top];
        if (!e.bMask) {
            QueueObjects(&queue, e, event, context, groupMask, *boxMin, *boxMax);
            --top;
            continue;
        }
        const int32_t i = std::countr_zero(e.bMask);
        e.bMask &= e.bMask - 1;
        WalkEntry& c = stack[++top];
        const DynCube* child = e.ptNode->aptChild[i];
        c.ptNode = child;
        c.bMask = child->bChildMask;
        c.isInside = e.isInside;
        if (!c.bMask) continue;
        if (c.isInside) {
            // Inside, every node below is taken whole: straight to the chain's end.
            if (!world->isDescentOff) c.ptNode = child->ptDeep;
            c.bMask = c.ptNode->bChildMask;
            continue;
        }
        const int64_t half = child->nSize;
        ChildCentre(e.anCentre, i, half, c.anCentre);
        step(c, c.bMask, half);
        if (child->nDeepSteps && !world->isDescentOff) PassChain(c, step);
    }
    CallQueue_CallHandlers(&queue);
}

void World_TriggerQTaskEventMinMaxXyz(World* world, QTaskEvent event, void* context, const Real64x3* boxMin,
                                      const Real64x3* boxMax, uint32_t groupMask) {
    World_TriggerQTaskEventMinMaxXyzSpecificTree(world, event, context, boxMin, boxMax, groupMask, 0);
}

// ---- Line walk ----

void World_TriggerQTaskEventAlongLineSpecificTree(World* world, QTaskEvent event, void* context, const Real64x3* from,
                                                  const Real64x3* to, int32_t count, uint32_t groupMask,
                                                  int32_t /*tree*/) {
    for (int32_t first = 0; first < count; first += WORLD_WALK_MAX_LINES) {
        const int32_t n = count - first < WORLD_WALK_MAX_LINES ? count - first : WORLD_WALK_MAX_LINES;
        LineWalk(world, event, context, from + first, to + first, n, groupMask);
    }
}

void World_TriggerQTaskEventAlongLine(World* world, QTaskEvent event, void* context, const Real64x3* from,
                                      const Real64x3* to, int32_t count, uint32_t groupMask) {
    World_TriggerQTaskEventAlongLineSpecificTree(world, event, context, from, to, count, groupMask, 0);
}

// ---- Sphere walk ----

void World_TriggerQTaskEventSphereSpecificTree(World* world, QTaskEvent event, void* context, const Real64x3* centre,
                                               float radius, uint32_t groupMask, int32_t /*tree*/) {
    if (!IsFinite(*centre)) return;
    const double r = radius > 0.0f ? radius : 0.0;  // NaN fails the test too
    const Real64x3 lo{centre->x - r, centre->y - r, centre->z - r}, hi{centre->x + r, centre->y + r, centre->z + r};
    int32_t ilo[3], ihi[3], ic[3];
    World_GetIntegerPoint(world, &lo, ilo);
    World_GetIntegerPoint(world, &hi, ihi);
    World_GetIntegerPoint(world, centre, ic);
    const double origin[3] = {static_cast<double>(world->anOrigin[0]), static_cast<double>(world->anOrigin[1]),
                              static_cast<double>(world->anOrigin[2])};

    // From the root itself, not the start cube.
    DynCube mirror;
    MirrorRoot(world->ptRoot, &mirror);
    WalkEntry stack[WALK_STACK_SIZE];
    int32_t top = 0;
    stack[0] = WalkEntry{&mirror, 0, 0, {0, 0, 0}};
    stack[0].bMask = PruneBoxStrict(mirror.bChildMask, stack[0].anCentre, ilo, ihi);
    CallQueue queue;
    CallQueue_Init(&queue);
    while (top >= 0) {
        WalkEntry& e = stack[top];
        if (!e.bMask) {
            QueueObjects(&queue, e, event, context, groupMask, lo, hi);
            --top;
            continue;
        }
        const int32_t i = std::countr_zero(e.bMask);
        e.bMask &= e.bMask - 1;
        WalkEntry& c = stack[++top];
        c.ptNode = e.ptNode->aptChild[i];
        c.bMask = c.ptNode->bChildMask;
        c.isInside = e.isInside;
        if (c.isInside || !c.bMask) continue;
        const int64_t half = c.ptNode->nSize;
        ChildCentre(e.anCentre, i, half, c.anCentre);
        c.bMask = PruneBox(c.bMask, c.anCentre, ilo, ihi);
        // Keep the grandchildren whose bounding sphere meets the sphere.
        const double quarter = static_cast<double>(half / 2);
        const double reach2 = Square(r + quarter * SQRT3);
        const double wx = static_cast<double>(c.anCentre[0]) - origin[0] - centre->x;
        const double wy = static_cast<double>(c.anCentre[1]) - origin[1] - centre->y;
        const double wz = static_cast<double>(c.anCentre[2]) - origin[2] - centre->z;
        for (uint32_t bits = c.bMask; bits; bits &= bits - 1) {
            const int32_t g = std::countr_zero(bits);
            const double d2 = Square(wx + ((g & 1) ? quarter : -quarter)) + Square(wy + ((g & 2) ? quarter : -quarter)) +
                              Square(wz + ((g & 4) ? quarter : -quarter));
            if (d2 > reach2) c.bMask &= ~(1u << g);
        }
        // The whole block lies in the sphere.
        const double margin = r - static_cast<double>(half) * SQRT3;
        const double cd2 = Square(static_cast<double>(c.anCentre[0] - ic[0])) +
                           Square(static_cast<double>(c.anCentre[1] - ic[1])) +
                           Square(static_cast<double>(c.anCentre[2] - ic[2]));
        c.isInside = margin > 0.0 && margin * margin > cd2;
    }
    CallQueue_CallHandlers(&queue);
}

void World_TriggerQTaskEventSphere(World* world, QTaskEvent event, void* context, const Real64x3* centre, float radius,
                                   uint32_t groupMask) {
    World_TriggerQTaskEventSphereSpecificTree(world, event, context, centre, radius, groupMask, 0);
}

// ---- Point walk ----

void World_TriggerQTaskEventXyzSpecificTree(World* world, QTaskEvent event, void* context, const Real64x3* point,
                                            uint32_t groupMask, int32_t /*tree*/) {
    if (!IsFinite(*point)) return;
    int32_t p[3];
    World_GetIntegerPoint(world, point, p);
    World_UpdateStartDynCube(world, 0);
    CallQueue queue;
    CallQueue_Init(&queue);
    // The distance first, as the box of the other walks.
    const auto contains = [&](const DynCubeObj* o) {
        const float dx = static_cast<float>(point->x - o->tQObj.vPosition.x);
        const float dy = static_cast<float>(point->y - o->tQObj.vPosition.y);
        const float dz = static_cast<float>(point->z - o->tQObj.vPosition.z);
        return o->tQObj.fRadius * o->tQObj.fRadius > dx * dx + dy * dy + dz * dz && GroupMatches(o, groupMask) &&
               QTask_GetHandler(event, o->tQObj.tQTask.nType).pfContext;
    };
    for (const DynCube* node = world->ptStartCube; node;) {
        DynCubeObj* found[INDEX_MAX_FOUND];
        int32_t count;
        if (GatherIndexed(node, *point, *point, groupMask, contains, found, &count)) {
            for (int32_t i = 0; i < count; ++i) CallQueue_QueueEvent(&queue, &found[i]->tQObj.tQTask, event, context);
        } else {
            for (DynCubeObj* o = node->ptFirstObj; o; o = o->ptNext)
                if (contains(o)) CallQueue_QueueEvent(&queue, &o->tQObj.tQTask, event, context);
        }
        const uint32_t e = node->nSize;
        const int32_t index = ((static_cast<uint32_t>(p[0]) & e) ? 1 : 0) | ((static_cast<uint32_t>(p[1]) & e) ? 2 : 0) |
                              ((static_cast<uint32_t>(p[2]) & e) ? 4 : 0);
        node = node->aptChild[index];
    }
    CallQueue_CallHandlers(&queue);
}

void World_TriggerQTaskEventXyz(World* world, QTaskEvent event, void* context, const Real64x3* point,
                                uint32_t groupMask) {
    World_TriggerQTaskEventXyzSpecificTree(world, event, context, point, groupMask, 0);
}
