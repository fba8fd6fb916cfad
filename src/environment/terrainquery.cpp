// The terrain's answers to the world's ground-height probes and line traces.
// A probe samples the point function once per line; a trace walks the cells
// of each map along the segment's major axis and keeps the nearest crossing.
// Neither allocates: both run for every probe of a walking body and every
// shot that reaches the ground.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "environment/discardtask.h"
#include "environment/terrain.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

constexpr int32_t kLastGameMaterial = 63;  // world material slots 0 to 63
constexpr uint8_t kNoMap = 0xFF;
// How far a computed crossing may stray from its cell's height range by
// rounding; cells further from the segment than this are not tested.
constexpr float kRoundingSlack = 1.0f;
constexpr float kRoundingShare = 1.0f / 8192.0f;

Terrain* AsTerrain(QTask* task) { return reinterpret_cast<Terrain*>(task); }

// Makes the terrain's maps the active list; the render layer's caches of them
// are stale from here on.
void ActivateMaps(QTask* terrain) {
    const int32_t n = Terrain_SetActiveHeightmaps(terrain);
    for (int32_t k = 0; k < n; ++k) Terrain_GetActiveHeightmap(k)->nDrawCacheIndex = -1;
}

// The world's material for a ground material ID of the maps: the slot named
// by the terrain's material child of that ID.
GameMaterial* GroundMaterial(QTask* terrain, uint8_t id) {
    const TerrainMaterial* m = Terrain_GetMaterial(terrain, id);
    if (!m || m->nGameMaterial < 0 || m->nGameMaterial > kLastGameMaterial || !World_ptActiveWorld) return nullptr;
    return World_GetMaterialFromID(World_ptActiveWorld, m->nGameMaterial);
}

struct Ground {
    float fHeight = 0.0f;
    Real32x3 vNormal{0.0f, 0.0f, 1.0f};
    uint8_t nMaterial = 0;
};

// The point function at (x, y) relative to the terrain; false when the active
// list is empty or its chosen map has no grids.
bool GroundAt(float x, float y, Ground* out) {
    int32_t index = 0;
    uint8_t map = kNoMap;
    Terrain_VertexFunction(&out->fHeight, &out->vNormal, &index, &out->nMaterial, &map, x, y);
    return map != kNoMap;
}

// Moves p along the segment onto one border of the sample rectangle when it
// lies beyond it; false when q lies beyond that border too.
bool ClipEnd(Real32x3* p, const Real32x3& q, int32_t axis, float border, bool isLow) {
    float* pc = &p->x;
    const float* qc = &q.x;
    if (isLow ? !(pc[axis] < border) : !(pc[axis] > border)) return true;
    if (isLow ? qc[axis] < border : qc[axis] > border) return false;
    const float t = (border - pc[axis]) / (qc[axis] - pc[axis]);
    for (int32_t k = 0; k < 3; ++k)
        if (k != axis) pc[k] += (qc[k] - pc[k]) * t;
    pc[axis] = border;
    return true;
}

// Clips a, then b, to 0 <= x <= right, 0 <= y <= top. A line whose map
// coordinates left the range of 32-bit reals is dropped too.
bool Clip(Real32x3* a, Real32x3* b, float right, float top) {
    for (Real32x3* p : {a, b}) {
        const Real32x3& q = p == a ? *b : *a;
        if (!ClipEnd(p, q, 0, 0.0f, true) || !ClipEnd(p, q, 0, right, false) || !ClipEnd(p, q, 1, 0.0f, true) ||
            !ClipEnd(p, q, 1, top, false))
            return false;
    }
    return std::isfinite(a->x) && std::isfinite(a->y) && std::isfinite(b->x) && std::isfinite(b->y);
}

// One line against one map, in the map's sample coordinates (z in world
// units relative to the map).
struct CellWalk {
    const float* pfHeights;
    int32_t nWidth, nHeight;
    float sx, sy, ox, oy;  // samples per world unit; lower-left corner relative to the terrain
    Real32x3 a, b;
    float fBest;  // |P - a| of the best crossing so far
    Real32x3 vBest;
    bool isFound;

    float Height(int32_t i, int32_t j) const { return pfHeights[j * nWidth + i]; }

    void Cross(const Real32x3* p, const Real32x3* q, const Real32x3* r, bool* isTaken) {
        Real32x3 hit;
        if (!Terrain_LineVSTriangle(&hit, &a, &b, p, q, r)) return;
        const float dx = hit.x - a.x, dy = hit.y - a.y, dz = hit.z - a.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (!(distance < fBest)) return;
        const float at[3] = {(hit.x + 0.5f) / sx + ox, (hit.y + 0.5f) / sy + oy, hit.z};
        if (DiscardTask_IsDiscardVertex(at)) return;
        fBest = distance;
        vBest = hit;
        isFound = true;
        *isTaken = true;
    }

    // The cell's two triangles, split along the diagonal whose ends differ
    // less in height. zLow and zHigh bound the segment over the cell's row or
    // column: a cell wholly above or below it cannot be crossed.
    void TestCell(int32_t i, int32_t j, float zLow, float zHigh) {
        const int32_t i0 = std::min(i, nWidth - 1), i1 = std::min(i + 1, nWidth - 1);
        const int32_t j0 = std::min(j, nHeight - 1), j1 = std::min(j + 1, nHeight - 1);
        const float h0 = Height(i0, j0), h1 = Height(i1, j0), h2 = Height(i0, j1), h3 = Height(i1, j1);
        const float low = std::min({h0, h1, h2, h3}), high = std::max({h0, h1, h2, h3});
        const float slack =
            kRoundingSlack + kRoundingShare * std::max({std::fabs(low), std::fabs(high), std::fabs(zLow), std::fabs(zHigh)});
        if (high < zLow - slack || low > zHigh + slack) return;
        const float x0 = static_cast<float>(i0), x1 = static_cast<float>(i1);
        const float y0 = static_cast<float>(j0), y1 = static_cast<float>(j1);
        const Real32x3 c0{x0, y0, h0}, c1{x1, y0, h1}, c2{x0, y1, h2}, c3{x1, y1, h3};
        bool isTaken = false;
        if (std::fabs(h0 - h3) > std::fabs(h1 - h2)) {
            Cross(&c0, &c1, &c2, &isTaken);
            if (!isTaken) Cross(&c2, &c1, &c3, &isTaken);
        } else {
            Cross(&c0, &c1, &c3, &isTaken);
            if (!isTaken) Cross(&c0, &c3, &c2, &isTaken);
        }
    }

    // z of the segment where its major coordinate runs over [cell, cell + 1].
    void ZOver(int32_t cell, float from, float to, float* zLow, float* zHigh) const {
        const float lo = std::max(static_cast<float>(cell), std::min(from, to));
        const float hi = std::min(static_cast<float>(cell + 1), std::max(from, to));
        const float slope = (b.z - a.z) / (to - from);
        const float z0 = a.z + (lo - from) * slope, z1 = a.z + (hi - from) * slope;
        *zLow = std::min(z0, z1);
        *zHigh = std::max(z0, z1);
    }

    // Up to two cells per step along the major axis (y when |dy| >= |dx|,
    // also for a vertical line), at most width + height steps.
    void Walk() {
        const float* from = &a.x;
        const float* to = &b.x;
        const int32_t major = std::fabs(b.x - a.x) > std::fabs(b.y - a.y) ? 0 : 1, minor = 1 - major;
        const int32_t majorCells = major ? nHeight : nWidth, minorCells = major ? nWidth : nHeight;
        const float dMajor = to[major] - from[major];
        const int32_t step = dMajor < 0.0f ? -1 : 1;
        const float slope = dMajor != 0.0f ? (to[minor] - from[minor]) / dMajor : 0.0f;
        int32_t k = static_cast<int32_t>(from[major]);
        float m = from[minor] + (static_cast<float>(k) - from[major]) * slope;
        const float mstep = static_cast<float>(step) * slope;
        const int32_t end = static_cast<int32_t>(to[major]) + step;
        const int32_t limit = nWidth + nHeight;
        for (int32_t n = 0; k != end && n < limit; ++n, k += step, m += mstep) {
            const int32_t c = std::clamp(static_cast<int32_t>(m), 0, minorCells);
            const int32_t ck = std::clamp(k, 0, majorCells);
            float zLow = std::min(a.z, b.z), zHigh = std::max(a.z, b.z);
            if (dMajor != 0.0f) ZOver(ck, from[major], to[major], &zLow, &zHigh);
            TestCell(major ? c : ck, major ? ck : c, zLow, zHigh);
            const int32_t c2 = static_cast<int32_t>(m + slope);
            if (c2 != c && c2 >= 0 && c2 < minorCells) TestCell(major ? c2 : ck, major ? ck : c2, zLow, zHigh);
        }
    }
};

// Whether a crossing at q (relative to the terrain) in map m stands: the last
// map whose inner rectangle holds q must be m; none holding it accepts it.
bool IsTopmost(QTask* terrain, const TerrainMap* m, float qx, float qy) {
    const QTaskType type = TerrainMap_GetQTaskType();
    bool isAccepted = true;
    for (QTask* c = QTask_GetFirstChildOfType(terrain, type); c; c = QTask_GetNextSiblingOfType(c, type)) {
        const TerrainMap* other = reinterpret_cast<const TerrainMap*>(c);
        if (TerrainMap_IsInside(other, qx, qy)) isAccepted = other == m;
    }
    return isAccepted;
}

void WriteHit(QTask* terrain, TraceLinesResult* r, const Real64x3& point, double distance, const Ground& ground) {
    const Terrain* t = AsTerrain(terrain);
    r->isHit = 1;
    r->ptHitObject = terrain;
    r->vHitPoint = point;
    r->vModelHitPoint = Real32x3{static_cast<float>(point.x - t->vPosition.x), static_cast<float>(point.y - t->vPosition.y),
                                 static_cast<float>(point.z - t->vPosition.z)};
    r->nSideFlag = 0;
    r->fDistance = distance;
    r->fLight = Terrain_GetLightIntensity();
    r->ptFrontMaterial = GroundMaterial(terrain, ground.nMaterial);
    r->ptBackMaterial = nullptr;
    r->vNormal = r->vModelNormal = ground.vNormal;
}

}  // namespace

void* Terrain_GetNextZHandler(QTask* task, void* context) {
    auto* request = static_cast<TraceLinesRequest*>(context);
    const Terrain* t = AsTerrain(task);
    // Each terrain of the world answers from its own maps.
    ActivateMaps(task);
    for (int32_t i = 0; i < request->nLines; ++i) {
        const Real64x3& s = request->ptFrom[i];
        const Real64x3& e = request->ptTo[i];
        const float x = static_cast<float>(s.x - t->vPosition.x), y = static_cast<float>(s.y - t->vPosition.y);
        Ground ground;
        if (!GroundAt(x, y, &ground)) continue;
        const double z = ground.fHeight + t->vPosition.z;
        const double top = s.z > e.z ? s.z : e.z, bottom = s.z > e.z ? e.z : s.z;
        if (!(bottom <= z && z <= top)) continue;
        const float at[3] = {x, y, ground.fHeight};
        if (DiscardTask_IsDiscardVertex(at)) continue;
        const double distance = std::fabs(s.z - z);
        TraceLinesResult& r = request->ptResults[i];
        if (r.isHit && r.fDistance <= distance) continue;
        WriteHit(task, &r, Real64x3{s.x, s.y, z}, distance, ground);
    }
    return nullptr;
}

void* Terrain_TraceLinesHandler1(QTask* task, void* context) {
    auto* request = static_cast<TraceLinesRequest*>(context);
    const Terrain* t = AsTerrain(task);
    const QTaskType type = TerrainMap_GetQTaskType();
    for (QTask* c = QTask_GetFirstChildOfType(task, type); c; c = QTask_GetNextSiblingOfType(c, type)) {
        const TerrainMap* m = reinterpret_cast<const TerrainMap*>(c);
        const int32_t w = m->nActiveWidth, h = m->nActiveHeight;
        const float hw = m->fActiveWorldWidth * 0.5f * TERRAIN_UNITS_PER_METRE;
        const float hh = m->fActiveWorldHeight * 0.5f * TERRAIN_UNITS_PER_METRE;
        if (!m->pfHeights || w <= 0 || h <= 0 || !(hw > 0.0f) || !(hh > 0.0f)) continue;
        CellWalk walk{};
        walk.pfHeights = m->pfHeights;
        walk.nWidth = w;
        walk.nHeight = h;
        walk.sx = static_cast<float>(w) / (2.0f * hw);
        walk.sy = static_cast<float>(h) / (2.0f * hh);
        walk.ox = static_cast<float>(m->vActivePosition.x - t->vPosition.x) - hw;
        walk.oy = static_cast<float>(m->vActivePosition.y - t->vPosition.y) - hh;
        const Real64x3& centre = m->vActivePosition;
        for (int32_t i = 0; i < request->nLines; ++i) {
            const Real64x3& s = request->ptFrom[i];
            const Real64x3& e = request->ptTo[i];
            walk.a = Real32x3{static_cast<float>(((s.x - centre.x) + hw) * walk.sx - 0.5),
                              static_cast<float>(((s.y - centre.y) + hh) * walk.sy - 0.5),
                              static_cast<float>(s.z - centre.z)};
            walk.b = Real32x3{static_cast<float>(((e.x - centre.x) + hw) * walk.sx - 0.5),
                              static_cast<float>(((e.y - centre.y) + hh) * walk.sy - 0.5),
                              static_cast<float>(e.z - centre.z)};
            if (!Clip(&walk.a, &walk.b, static_cast<float>(w - 1), static_cast<float>(h - 1))) continue;
            walk.fBest = FLT_MAX;
            walk.isFound = false;
            walk.Walk();
            if (!walk.isFound) continue;
            const Real32x3& p = walk.vBest;
            const Real64x3 q{(static_cast<double>(p.x) + 0.5) / walk.sx + centre.x - hw,
                             (static_cast<double>(p.y) + 0.5) / walk.sy + centre.y - hh,
                             static_cast<double>(p.z) + t->vPosition.z};
            const float distance = static_cast<float>(Real64x3_Distance(&s, &q));
            TraceLinesResult& r = request->ptResults[i];
            if (r.isHit && r.fDistance <= distance) continue;
            const float qx = static_cast<float>(q.x - t->vPosition.x), qy = static_cast<float>(q.y - t->vPosition.y);
            if (!IsTopmost(task, m, qx, qy)) continue;
            ActivateMaps(task);
            Terrain_SetActiveTerrain(task);
            Ground ground;
            GroundAt(qx, qy, &ground);
            if (Real32x3_SquaredLen(&ground.vNormal) != 0.0f) Real32x3_Normalize(&ground.vNormal);
            WriteHit(task, &r, q, distance, ground);
        }
    }
    return nullptr;
}
