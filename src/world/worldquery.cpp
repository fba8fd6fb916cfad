/*
 * Answers line traces, vertical next-Z probes, line of sight and material lookups. It sends
 * request structures through the world's spatial walks and through the handlers of the terrain
 * task list, and the object handlers fill the caller's result arrays. The group mask picks the
 * sources: any bit besides WORLD_GROUP_TERRAIN enables the object walk, and that bit enables the
 * terrain handlers. Traces and probes run in batches of WORLD_QUERY_BATCH_LINES. Each batch resets
 * its results first and afterwards undoes whatever was written for lines with a non-finite
 * coordinate.
 */
#include "world/worldquery.h"

#include <bit>
#include <cmath>
#include <initializer_list>

#include "foundation/tasklist.h"
#include "foundation/warninglog.h"
#include "level/gamematerial.h"
#include "world/world.h"
#include "world/worldterrain.h"

namespace {

// Every group bit except the terrain one; a mask that meets it asks for objects.
constexpr uint32_t NOT_TERRAIN = ~WORLD_GROUP_TERRAIN;
// How far a vertical probe reaches objects beside and above or below it.
constexpr double PROBE_SIDE_REACH = 2.0;
// A batch of vertical probes walks one box instead of lines: the probes' bounding box grown by
// these reaches. For example, probes at x 5, y 7 from z 0 to z -100 walk x 3 to 7, y 5 to 9 and z
// -16487 to 16387.
constexpr double PROBE_VERTICAL_REACH = 16387.0;

inline bool IsFinite(const Real64x3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Calls the event's handler of every task in the world's terrain list that has one.
void AskTerrain(World* world, QTaskEvent event, void* request) {
    // Without a terrain list nothing is asked. Every handler gets the same request, in list order.
    const QTaskList* list = world->ptTerrainQTaskList;
    if (!list) return;
    for (uint32_t i = 0; i < QTaskList_GetCount(list); ++i) {
        QTask* task = QTaskList_Get(list, i);
        if (QTaskEventFn h = QTask_GetHandler(event, task->nType).pfContext) h(task, request);
    }
}

// A line without a hit reports its own end as the hit point.
void ResetResult(TraceLinesResult* result, const Real64x3& end) {
    result->ptHitObject = nullptr;
    result->isHit = 0;
    result->vHitPoint = end;
}

// Lines with a non-finite coordinate take part in nothing; whatever a handler
// made of them is undone.
void ClearNonFinite(TraceLinesResult* results, const Real64x3* from, const Real64x3* to, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (!IsFinite(from[i]) || !IsFinite(to[i])) ResetResult(&results[i], to[i]);
}

// One batch of at most WORLD_QUERY_BATCH_LINES lines.
void TraceBatch(World* world, TraceLinesResult* results, const Real64x3* from, const Real64x3* to, int32_t count,
                QTaskEvent filterEvent, void* filterArgument, uint32_t groupMask, int32_t collisionMesh) {
    // The bounds start inverted so the first finite end sets them. When no line is finite,
    // hasFinite stays false and no object walk runs on the inverted box.
    Real64x3 lo{HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    // Stays true only when every finite line keeps its x and y. That selects the box walk with
    // QTASK_EVENT_GET_NEXT_Z instead of the line walk.
    bool isVertical = true;
    bool hasFinite = false;
    for (int32_t i = 0; i < count; ++i) {
        // Every result is reset before any handler runs, so handlers only report hits.
        ResetResult(&results[i], to[i]);
        if (!IsFinite(from[i]) || !IsFinite(to[i])) continue;
        hasFinite = true;
        for (const Real64x3& p : {from[i], to[i]}) {
            lo = Real64x3{Real64_Min(lo.x, p.x), Real64_Min(lo.y, p.y), Real64_Min(lo.z, p.z)};
            hi = Real64x3{Real64_Max(hi.x, p.x), Real64_Max(hi.y, p.y), Real64_Max(hi.z, p.z)};
        }
        if (from[i].x != to[i].x || from[i].y != to[i].y) isVertical = false;
    }
    lo = Real64x3{lo.x - PROBE_SIDE_REACH, lo.y - PROBE_SIDE_REACH, lo.z - PROBE_VERTICAL_REACH};
    hi = Real64x3{hi.x + PROBE_SIDE_REACH, hi.y + PROBE_SIDE_REACH, hi.z + PROBE_VERTICAL_REACH};
    TraceLinesRequest request{from, to, count, filterEvent, filterArgument, collisionMesh, 0, 0, 0, results};
    // The object walk needs an object group in the mask and at least one finite line. The terrain
    // handlers run after it, on the same request and results.
    if ((groupMask & NOT_TERRAIN) && hasFinite) {
        if (isVertical)
            World_TriggerQTaskEventMinMaxXyz(world, QTASK_EVENT_GET_NEXT_Z, &request, &lo, &hi, groupMask);
        else
            World_TriggerQTaskEventAlongLine(world, QTASK_EVENT_TRACE_LINES, &request, from, to, count, groupMask);
    }
    if (groupMask & WORLD_GROUP_TERRAIN) AskTerrain(world, QTASK_EVENT_TRACE_LINES, &request);
    ClearNonFinite(results, from, to, count);
}

void Trace(World* world, TraceLinesResult* results, const Real64x3* from, const Real64x3* to, int32_t count,
           QTaskEvent filterEvent, void* filterArgument, uint32_t groupMask, int32_t collisionMesh) {
    // Each batch is traced on its own slice of the arrays, and the last batch takes the remainder.
    // A count of 0 or less traces nothing.
    for (int32_t first = 0; first < count; first += WORLD_QUERY_BATCH_LINES) {
        const int32_t n = count - first < WORLD_QUERY_BATCH_LINES ? count - first : WORLD_QUERY_BATCH_LINES;
        TraceBatch(world, results + first, from + first, to + first, n, filterEvent, filterArgument, groupMask,
                   collisionMesh);
    }
}

void NextZ(World* world, TraceLinesResult* results, const Real64x3* points, int32_t count, const double* distances,
           QTaskEvent filterEvent, void* filterArgument, uint32_t groupMask, int32_t collisionMesh) {
    World_ClearImmediateStackItems();
    Real64x3 ends[WORLD_QUERY_BATCH_LINES];
    for (int32_t first = 0; first < count; first += WORLD_QUERY_BATCH_LINES) {
        const int32_t n = count - first < WORLD_QUERY_BATCH_LINES ? count - first : WORLD_QUERY_BATCH_LINES;
        const Real64x3* from = points + first;
        TraceLinesResult* batch = results + first;
        for (int32_t i = 0; i < n; ++i) {
            // The end lies the probe's distance along z, so x and y stay equal. TraceBatch
            // therefore takes the box walk with QTASK_EVENT_GET_NEXT_Z for every finite probe.
            ends[i] = Real64x3{from[i].x, from[i].y, from[i].z + distances[first + i]};
            // Cleared here because TraceBatch, which resets whole results, runs only when an
            // object group is asked.
            batch[i].isHit = 0;
        }
        // The terrain bit is stripped so TraceBatch does not ask the terrain with
        // QTASK_EVENT_TRACE_LINES. The terrain gets QTASK_EVENT_GET_NEXT_Z below instead.
        if (groupMask & NOT_TERRAIN)
            TraceBatch(world, batch, from, ends, n, filterEvent, filterArgument, groupMask & NOT_TERRAIN,
                       collisionMesh);
        if (groupMask & WORLD_GROUP_TERRAIN) {
            TraceLinesRequest request{from, ends, n, filterEvent, filterArgument, collisionMesh, 0, 0, 0, batch};
            AskTerrain(world, QTASK_EVENT_GET_NEXT_Z, &request);
            for (int32_t i = 0; i < n; ++i)
                if (!IsFinite(from[i]) || !IsFinite(ends[i])) ResetResult(&batch[i], ends[i]);
        }
    }
}

// The depth of the smallest cube-terrain block holding every point (grown by 2).
int32_t CubeTerrainDepth(const World* world, const Real64x3& lo, const Real64x3& hi) {
    // Example with zero origin offsets: x from 1000 to 1003 grows to 998 and 1005. These differ
    // first in bit 3 (998 ^ 1005 = 11), giving depth 27. Equal corners give 30, and a difference
    // in bit 30 or 31 gives 0.
    const Real64x3 glo{lo.x - 2.0, lo.y - 2.0, lo.z - 2.0}, ghi{hi.x + 2.0, hi.y + 2.0, hi.z + 2.0};
    int32_t a[3], b[3];
    World_GetIntegerPoint(world, &glo, a);
    World_GetIntegerPoint(world, &ghi, b);
    const uint32_t differ = static_cast<uint32_t>(a[0] ^ b[0]) | static_cast<uint32_t>(a[1] ^ b[1]) |
                            static_cast<uint32_t>(a[2] ^ b[2]);
    if (!differ) return 30;
    const int32_t bit = 31 - std::countl_zero(differ);
    return bit >= 30 ? 0 : 30 - bit;
}

GameMaterial* MaterialAt(World* world, const Real64x3* point, uint32_t groupMask) {
    GameMaterial* material = nullptr;
    World_GetMaterial(world, &material, point, 1, QTASK_EVENT_NULL, nullptr, groupMask);
    return material;
}

// Steps along the line; the index of the first point whose material differs
// from the start's (0 when none), with that material and point.
int32_t FindMaterialChange(World* world, const Real64x3* from, const Real64x3* to, double stepLength,
                           int32_t maxSteps, uint32_t groupMask, GameMaterial** material, Real64x3* at) {
    const Real64x3 d{to->x - from->x, to->y - from->y, to->z - from->z};
    // The sample count is the length over the step, truncated, at most maxSteps and at least 2.
    // Length 10 with step 3 gives 3 samples, at one third, two thirds and the end; length 1 gives
    // 2. A NaN or infinite quotient, as with step 0, keeps maxSteps.
    const double steps = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / stepLength;
    int32_t k = maxSteps;
    if (steps < static_cast<double>(maxSteps)) k = static_cast<int32_t>(steps);  // NaN keeps the limit
    if (k <= 1) k = 2;
    // Every sample is compared with the start only. Samples run from i = 1, so a found change
    // returns at least 1 and 0 can mean none.
    GameMaterial* start = MaterialAt(world, from, groupMask);
    for (int32_t i = 1; i <= k; ++i) {
        const Real64x3 p{from->x + d.x * i / k, from->y + d.y * i / k, from->z + d.z * i / k};
        GameMaterial* m = MaterialAt(world, &p, groupMask);
        if (m != start) {
            *material = m;
            *at = p;
            return i;
        }
    }
    *material = nullptr;
    return 0;
}

}  // namespace

// An object passes when there is no filter event, when its type has no handler for it, or when the
// handler leaves a nonzero first byte in filterArgument. A null argument passes after the handler
// has run.
int32_t World_PassesFilter(QTask* object, QTaskEvent filterEvent, void* filterArgument) {
    if (filterEvent == QTASK_EVENT_NULL) return 1;
    QTaskEventFn h = QTask_GetHandler(filterEvent, object->nType).pfContext;
    if (!h) return 1;
    h(object, filterArgument);
    return !filterArgument || *static_cast<const uint8_t*>(filterArgument) != 0;
}

void World_TraceLines(World* world, TraceLinesResult* results, const Real64x3* from, const Real64x3* to, int32_t count,
                      QTaskEvent filterEvent, void* filterArgument, uint32_t groupMask) {
    Trace(world, results, from, to, count, filterEvent, filterArgument, groupMask, 0);
}

void World_TraceLinesSpecificMesh(World* world, TraceLinesResult* results, const Real64x3* from, const Real64x3* to,
                                  int32_t count, QTaskEvent filterEvent, void* filterArgument, uint32_t groupMask,
                                  int32_t collisionMesh) {
    Trace(world, results, from, to, count, filterEvent, filterArgument, groupMask, collisionMesh);
}

void World_GetNextZ(World* world, TraceLinesResult* results, const Real64x3* points, int32_t count,
                    const double* distances, QTaskEvent filterEvent, void* filterArgument, uint32_t groupMask) {
    NextZ(world, results, points, count, distances, filterEvent, filterArgument, groupMask, 0);
}

void World_GetNextZNoMaterial(World* world, TraceLinesResult* results, const Real64x3* points, int32_t count,
                              const double* distances, QTaskEvent filterEvent, void* filterArgument,
                              uint32_t groupMask) {
    // Takes the same path as World_GetNextZ.
    NextZ(world, results, points, count, distances, filterEvent, filterArgument, groupMask, 0);
}

void World_GetNextZSpecificMesh(World* world, TraceLinesResult* results, const Real64x3* points, int32_t count,
                                const double* distances, QTaskEvent filterEvent, void* filterArgument,
                                uint32_t groupMask, int32_t collisionMesh) {
    NextZ(world, results, points, count, distances, filterEvent, filterArgument, groupMask, collisionMesh);
}

int32_t World_LineOfSight(World* world, const Real64x3* from, const Real64x3* to, QTaskEvent filterEvent,
                          void* filterArgument, uint32_t groupMask, uint32_t treeCategoryMask,
                          LineOfSightResult* out) {
    LineOfSightRequest request{from, to, filterEvent, filterArgument, world, 0, nullptr, 1.0f, 1.0f, nullptr};
    const bool isLine = from->x != to->x || from->y != to->y || from->z != to->z;
    // The object walk runs only when tree 0's category is in treeCategoryMask, the two ends differ
    // and an object group is asked. A zero-length line reaches only the terrain test.
    if ((treeCategoryMask & static_cast<uint32_t>(World_GetDynCubeTreeCategory(0))) && isLine &&
        (groupMask & NOT_TERRAIN))
        World_TriggerQTaskEventAlongLine(world, QTASK_EVENT_LINE_OF_SIGHT, &request, from, to, 1, groupMask);
    // The terrain trace is skipped once the objects have brought visibility to 0. A terrain hit
    // blocks fully.
    if (request.fVisibility != 0.0f && (groupMask & WORLD_GROUP_TERRAIN)) {
        TraceLinesResult result;
        World_TraceLines(world, &result, from, to, 1, QTASK_EVENT_NULL, nullptr, WORLD_GROUP_TERRAIN);
        if (result.isHit) {
            request.fVisibility = 0.0f;
            request.isBlocked = 1;
        }
    }
    if (out) {
        out->fVisibility = request.fVisibility;
        out->ptNearestMaterial = request.ptNearestMaterial;
        out->ptNearestObject = request.ptNearestObject;
    }
    // The answer follows isBlocked alone, not the visibility value.
    return request.isBlocked ? 0 : 1;
}

void World_GetMaterial(World* world, GameMaterial** materials, const Real64x3* points, int32_t count,
                       QTaskEvent filterEvent, void* filterArgument, uint32_t groupMask) {
    // With a count of 0 or less, the materials array is left untouched.
    if (count <= 0) return;
    World_ClearImmediateStackItems();
    // Cleared over the whole count before the cap, so points past WORLD_MATERIAL_MAX_POINTS end up
    // null.
    for (int32_t i = 0; i < count; ++i) materials[i] = nullptr;
    if (count > WORLD_MATERIAL_MAX_POINTS) {
        WarningLog_Warning("World_GetMaterial: %d points asked, only the first %d are answered.", count,
                           WORLD_MATERIAL_MAX_POINTS);
        count = WORLD_MATERIAL_MAX_POINTS;
    }
    GetMaterialRequest request{points, count, materials, {}, filterEvent, filterArgument, 0};
    Real64x3 lo{HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (int32_t i = 0; i < count; ++i) {
        // Every answered point starts pending, including non-finite ones, but only finite points
        // widen the bounds.
        request.aisPending[i] = 1;
        if (!IsFinite(points[i])) continue;
        lo = Real64x3{Real64_Min(lo.x, points[i].x), Real64_Min(lo.y, points[i].y), Real64_Min(lo.z, points[i].z)};
        hi = Real64x3{Real64_Max(hi.x, points[i].x), Real64_Max(hi.y, points[i].y), Real64_Max(hi.z, points[i].z)};
    }
    // The object walk is taken at the first point only.
    if (groupMask & NOT_TERRAIN)
        World_TriggerQTaskEventXyz(world, QTASK_EVENT_GET_MATERIAL, &request, &points[0], groupMask);
    if (!(groupMask & WORLD_GROUP_TERRAIN)) {
        for (int32_t i = 0; i < count; ++i)
            if (!IsFinite(points[i])) materials[i] = nullptr;
        return;
    }
    AskTerrain(world, QTASK_EVENT_GET_MATERIAL, &request);
    // The cube terrain is consulted only when it is loaded and at least one point is finite;
    // otherwise lo.x stays above hi.x.
    if (World_IsTerrainLoaded(world) && lo.x <= hi.x) {
        WorldCubeDescent descent;
        World_InitCubeDescent(world, &descent);
        const int32_t depth = CubeTerrainDepth(world, lo, hi);
        // One descent serves every point. It goes toward the first point, no deeper than the block
        // holding them all, and at most 16.
        const int32_t levels = World_TraverseWorldCubeTowardsPoint(world, &descent, &points[0], depth < 16 ? depth : 16);
        for (int32_t i = 0; i < count; ++i) {
            if (!IsFinite(points[i])) continue;
            // A point still pending takes the cube material when the handlers gave none, or gave
            // one of solidity 0. A point no longer pending without a material gets the material in
            // slot 0.
            if (request.aisPending[i]) {
                if (!materials[i] || GameMaterial_GetSolidity(materials[i]) == 0.0f)
                    materials[i] = World_GetMaterialCubeIndex(&descent, &points[i], levels);
            } else if (!materials[i]) {
                materials[i] = World_GetMaterialFromID(world, 0);
            }
        }
    }
    // Handlers may have written to non-finite points; here they end null, as on the path without
    // terrain.
    for (int32_t i = 0; i < count; ++i)
        if (!IsFinite(points[i])) materials[i] = nullptr;
}

// Returns 1 when some sample along the line has a material different from the start's.
int32_t World_TraceLineStep(World* world, const Real64x3* from, const Real64x3* to, double stepLength,
                            int32_t maxSteps, uint32_t groupMask) {
    GameMaterial* material;
    Real64x3 at;
    return FindMaterialChange(world, from, to, stepLength, maxSteps, groupMask, &material, &at) ? 1 : 0;
}

// Returns the first different material and writes its point to at; with no change it returns null
// and leaves at alone. A change to no material also returns null, but at is then written.
GameMaterial* World_TraceLineStepPos(World* world, Real64x3* at, const Real64x3* from, const Real64x3* to,
                                     double stepLength, int32_t maxSteps, uint32_t groupMask) {
    GameMaterial* material;
    Real64x3 point;
    if (!FindMaterialChange(world, from, to, stepLength, maxSteps, groupMask, &material, &point)) return nullptr;
    *at = point;
    return material;
}
