// The terrain's editing operations. Every height is in world units relative to
// the terrain's z; a grid that lies inside a loaded file is copied into the
// map's own block before anything writes it, so a resource is never changed.
#include "environment/terrainbrush.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "environment/terrain.h"
#include "foundation/memory.h"
#include "foundation/random.h"
#include "foundation/timer.h"
#include "level/flowclock.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "models/mesh3d.h"
#include "presentation/skydome.h"

namespace {

// BorderWeight divides the normalised distance to the nearest border by this value, so resampling
// blends the outer 5 % of each side into the maps below.
constexpr float kResampleSoftenEdge = 0.05f;
// The blend width used when a map's lightmap calculation finishes: the outer 10 % of each side.
constexpr float kLightmapSoftenEdge = 0.1f;

// The generator's own random state.
Random TerrainBrush_tRandom;

// A plain cast, so the task passed in must be a terrain.
Terrain* AsTerrain(QTask* task) { return reinterpret_cast<Terrain*>(task); }
// Maps without heights or with an empty active grid are skipped by every height operation.
bool HasHeights(const TerrainMap* m) { return m->pfHeights && m->nActiveWidth > 0 && m->nActiveHeight > 0; }
// Both sizes are widened before they are multiplied, so the product cannot overflow int32.
size_t Samples(const TerrainMap* m) {
    return static_cast<size_t>(m->nActiveWidth) * static_cast<size_t>(m->nActiveHeight);
}

// A grid of the map's own in place of one inside a loaded file.
template <typename T>
void Own(T** grid, int32_t* isFromFile, size_t samples) {
    // A null grid, or one the map already owns, is left alone. Otherwise the grid is copied into a
    // new block and the pointer moves to it, so the file's block is never written.
    if (!*grid || !*isFromFile) return;
    T* copy = static_cast<T*>(Mem_AllocFn(samples * sizeof(T), MEM_DEFAULT_ALIGNMENT));
    std::memcpy(copy, *grid, samples * sizeof(T));
    *grid = copy;
    *isFromFile = 0;
}
// Each wrapper pairs a grid with its file flag; call one before the first write to that grid.
void OwnHeights(TerrainMap* m) { Own(&m->pfHeights, &m->isHeightsFromFile, Samples(m)); }
void OwnMaterials(TerrainMap* m) { Own(&m->pbMaterials, &m->isMaterialsFromFile, Samples(m)); }
void OwnLightmap(TerrainMap* m) { Own(&m->pnLightmap, &m->isLightmapFromFile, Samples(m)); }

// Any earlier texture is freed before the whole lightmap is uploaded again. The row pitch is width
// × 4 bytes, one 32-bit texel per sample.
void DownloadLightmap(TerrainMap* m) {
    if (m->isLightmapTextureMade) Texture_Free(&m->tLightmapTexture);
    Texture_AllocAndDownload(&m->tLightmapTexture, nullptr, m->nActiveWidth * 4, m->nActiveWidth, m->nActiveHeight,
                             3, 0, 0, m->pnLightmap);
    m->isLightmapTextureMade = 1;
}

// The centre of sample (j along x, i along y) relative to the terrain.
Real32x2 SampleCentre(const Terrain* t, const TerrainMap* m, int32_t j, int32_t i) {
    // The active extent converted from metres to world units.
    const double w = m->fActiveWorldWidth * TERRAIN_UNITS_PER_METRE, h = m->fActiveWorldHeight * TERRAIN_UNITS_PER_METRE;
    // For example, a width of 100 world units centred on 0 with 4 samples puts sample 0 at -50 +
    // 12.5 = -37.5, minus the terrain's x.
    const double x = m->vActivePosition.x - w / 2 + w * (j + 0.5) / m->nActiveWidth - t->vPosition.x;
    const double y = m->vActivePosition.y - h / 2 + h * (i + 0.5) / m->nActiveHeight - t->vPosition.y;
    return Real32x2{static_cast<float>(x), static_cast<float>(y)};
}

// With no earlier sibling map, nothing lies below this map, so the softening functions skip it.
bool IsFirstMap(const TerrainMap* m) {
    return QTask_GetPrevSiblingOfType(&m->tQTask, TerrainMap_GetQTaskType()) == nullptr;
}

// The weight of sample (j, i) against the nearest border: 0 on it, 1 from
// `edge` of the extent inwards.
float BorderWeight(const TerrainMap* m, int32_t j, int32_t i, float edge) {
    // b and c are the sample's normalised position, strictly between 0 and 1.
    const float b = (static_cast<float>(j) + 0.5f) / static_cast<float>(m->nActiveWidth);
    const float c = (static_cast<float>(i) + 0.5f) / static_cast<float>(m->nActiveHeight);
    // The two diagonals split the extent into four triangles, and q picks the border nearest the
    // sample. For example, with b = 0.005, c = 0.505 and edge 0.05, q is 0 and the weight is 0.1.
    const int32_t q = (b - c > 0.0f) + 2 * (b + c > 1.0f);
    const float a = q == 0 ? b / edge : q == 1 ? c / edge : q == 2 ? (1.0f - c) / edge : (1.0f - b) / edge;
    return std::clamp(a, 0.0f, 1.0f);
}

// hw and hh are the half extents in world units; sx and sy are samples per world unit.
struct BrushPlace {
    double hw, hh, sx, sy;
};

// The caller must have checked that both extents are positive; sx and sy divide by them.
BrushPlace PlaceOf(const TerrainMap* m) {
    BrushPlace p;
    p.hw = m->fActiveWorldWidth * 0.5 * TERRAIN_UNITS_PER_METRE;
    p.hh = m->fActiveWorldHeight * 0.5 * TERRAIN_UNITS_PER_METRE;
    p.sx = m->nActiveWidth / (2.0 * p.hw);
    p.sy = m->nActiveHeight / (2.0 * p.hh);
    return p;
}

// Works in sample space, where sample centres lie on whole numbers. It builds a clipped box around
// the brush, takes ownership only when it will write, and weighs each sample, either by a cosine
// falloff or by a hard capsule for the line mode.
void BrushMap(Terrain* t, TerrainMap* m, int32_t mode, int32_t isPaint, const Real64x3& P, float r, float s,
              float e) {
    if (!HasHeights(m) || !(m->fActiveWorldWidth > 0.0f) || !(m->fActiveWorldHeight > 0.0f) || !(r > 0.0f)) return;
    const int32_t w = m->nActiveWidth, h = m->nActiveHeight;
    const BrushPlace pl = PlaceOf(m);
    // For example, hw = 50, sx = 0.04 (4 samples over 100 units) and P at the map's centre give u
    // = 1.5, halfway between samples 1 and 2.
    double u = (pl.hw + P.x - m->vActivePosition.x) * pl.sx - 0.5;
    double v = (pl.hh + P.y - m->vActivePosition.y) * pl.sy - 0.5;
    // The brush point stored by the sample-height mode; it is the line's other end.
    const double bu = (pl.hw + t->vBrushPoint.x - m->vActivePosition.x) * pl.sx - 0.5;
    const double bv = (pl.hh + t->vBrushPoint.y - m->vActivePosition.y) * pl.sy - 0.5;
    double x0, x1, y0, y1;
    // The line mode's box covers both ends plus the radius; the other modes use a square of the
    // radius around P.
    if (mode == TERRAIN_BRUSH_FLATTEN_LINE) {
        x0 = std::min(u, bu) - r * pl.sx, x1 = std::max(u, bu) + r * pl.sx;
        y0 = std::min(v, bv) - r * pl.sy, y1 = std::max(v, bv) + r * pl.sy;
    } else {
        x0 = u - r * pl.sx, x1 = u + r * pl.sx;
        y0 = v - r * pl.sy, y1 = v + r * pl.sy;
    }
    // u and v are clamped so that cu and cv always index a real sample, even when P lies off the
    // map. The box is clipped to the grid on its own.
    u = std::clamp(u, 0.0, w - 0.5);
    v = std::clamp(v, 0.0, h - 0.5);
    x0 = std::max(x0, 0.0), y0 = std::max(y0, 0.0);
    x1 = std::min(x1, static_cast<double>(w)), y1 = std::min(y1, static_cast<double>(h));
    const int32_t cu = static_cast<int32_t>(u), cv = static_cast<int32_t>(v);
    // A brush off the map, and the pointer and sample modes, write nothing and take no ownership.
    if (x0 < x1 && y0 < y1 && mode != TERRAIN_BRUSH_POINTER && mode != TERRAIN_BRUSH_SAMPLE_HEIGHT) {
        OwnHeights(m);
        if (isPaint) OwnMaterials(m);
        float* H = m->pfHeights;
        // dx and dy run from P to the brush point; dd is 0 when the two ends coincide.
        const double dx = t->vBrushPoint.x - P.x, dy = t->vBrushPoint.y - P.y, dd = dx * dx + dy * dy;
        // Here i runs along x and j along y, so a cell is H[j * w + i].
        for (int32_t i = static_cast<int32_t>(x0); i < static_cast<int32_t>(x1); ++i)
            for (int32_t j = static_cast<int32_t>(y0); j < static_cast<int32_t>(y1); ++j) {
                // The inverse of the mapping to u and v: the sample's centre in world units.
                const double cx = (i + 0.5) / pl.sx + m->vActivePosition.x - pl.hw;
                const double cy = (j + 0.5) / pl.sy + m->vActivePosition.y - pl.hh;
                double weight, along = 0.0;
                if (mode == TERRAIN_BRUSH_FLATTEN_LINE) {
                    // along is the sample's projection onto the segment, clamped to 0..1. The
                    // weight is 1 inside the capsule of radius r around the segment and 0 outside
                    // it.
                    along = dd > 0.0 ? std::clamp(((cx - P.x) * dx + (cy - P.y) * dy) / dd, 0.0, 1.0) : 0.0;
                    const double ox = cx - P.x - along * dx, oy = cy - P.y - along * dy;
                    weight = std::sqrt(ox * ox + oy * oy) / r < 1.0 ? 1.0 : 0.0;
                } else {
                    // q is the distance over the radius, capped at 1. The weight is 1 at the
                    // centre and 0 from the radius outwards. At q = 0.5 the base is 0.5, so an
                    // exponent of 2 gives 0.25.
                    const double q = std::min(std::sqrt((cx - P.x) * (cx - P.x) + (cy - P.y) * (cy - P.y)) / r, 1.0);
                    weight = std::pow(std::cos(q * REAL32_PI) * 0.5 + 0.5, static_cast<double>(e));
                }
                const float wt = static_cast<float>(weight);
                float& cell = H[j * w + i];
                switch (mode) {
                    // The step scales with the radius. For example, r = 100, s = 0.1 and weight 1
                    // lift the cell by 10.
                    case TERRAIN_BRUSH_LIFT: cell += wt * s * r; break;
                    case TERRAIN_BRUSH_LOWER: cell -= wt * s * r; break;
                    // A weighted mean of the cell and its four neighbours, with neighbours past
                    // the border clamped to the edge. Weight 1 gives the plain five-point mean,
                    // and weight 0 leaves the cell as it is. Neighbours already changed in this
                    // pass are read in their new state.
                    case TERRAIN_BRUSH_SOFTEN: {
                        const float around = H[j * w + std::min(i + 1, w - 1)] + H[j * w + std::max(i - 1, 0)] +
                                             H[std::max(j - 1, 0) * w + i] + H[std::min(j + 1, h - 1) * w + i];
                        cell = (cell + wt * around) / (4.0f * wt + 1.0f);
                        break;
                    }
                    // Moves the cell toward the sampled height by the fraction wt × s × 10. For
                    // example, s = 0.05 at the centre moves it halfway.
                    case TERRAIN_BRUSH_FLATTEN: cell += (t->fSampledHeight - cell) * wt * s * 10.0f; break;
                    case TERRAIN_BRUSH_FLATTEN_LINE: {
                        const float a = static_cast<float>(along);
                        // The target runs from the height at the clamped P sample (along 0) to the
                        // sampled height (along 1). The weight is 0 or 1, so cells inside the
                        // capsule take the target outright.
                        cell += (a * t->fSampledHeight + (1.0f - a) * H[cv * w + cu] - cell) * wt;
                        break;
                    }
                    default: break;
                }
                // With painting on, every sample the brush touches with a positive weight takes
                // the paint material.
                if (isPaint && wt > 0.0f) m->pbMaterials[j * w + i] = t->nPaintMaterial;
            }
    }
    // Terrain_ApplyBrush calls this for each map in turn, so the last map that passes the early
    // checks sets the height. The brush point keeps that height as its z, for a later line
    // flatten.
    if (mode == TERRAIN_BRUSH_SAMPLE_HEIGHT) {
        t->fSampledHeight = m->pfHeights[cv * w + cu];
        t->vBrushPoint = Real64x3{P.x, P.y, t->fSampledHeight};
    }
}

// Steps 1 to 3 of a resampling: extent g × h (world units), cell sizes D, E
// and the snapped centre x', y'.
struct Alignment {
    double g, h, D, E, x, y;
};

// p is the map to place and f the reference. a and c are f's cell sizes in world units. On invalid
// sizes it returns false and leaves out unwritten.
bool Align(const TerrainMap* p, const TerrainMap* f, Alignment* out) {
    if (f->nActiveWidth <= 0 || f->nActiveHeight <= 0 || !(f->fActiveWorldWidth > 0.0f) ||
        !(f->fActiveWorldHeight > 0.0f) || p->nMapWidth <= 0 || p->nMapHeight <= 0)
        return false;
    const double a = f->fActiveWorldWidth * static_cast<double>(TERRAIN_UNITS_PER_METRE) / f->nActiveWidth;
    const double c = f->fActiveWorldHeight * static_cast<double>(TERRAIN_UNITS_PER_METRE) / f->nActiveHeight;
    // At least one of the first map's cells each way: a zero extent would
    // divide by zero below.
    auto cells = [](double extent) {
        // The count is truncated, clamped to 1..2^20 and rounded up to a power of two. For
        // example, 5.7 becomes 5 and then 8.
        const double n = std::clamp(std::trunc(extent), 1.0, 1048576.0);
        const uint32_t k = static_cast<uint32_t>(n);
        return static_cast<double>(k > 1 ? std::bit_ceil(k) : k);
    };
    // b and d count the reference cells that span p's world size, so g and h are whole multiples
    // of those cells.
    const double b = cells(p->fWorldWidth * static_cast<double>(TERRAIN_UNITS_PER_METRE) / a);
    const double d = cells(p->fWorldHeight * static_cast<double>(TERRAIN_UNITS_PER_METRE) / c);
    double g = a * b, h = c * d;
    // l compares the new aspect with f's, and one axis grows until the two match. For example, g =
    // 800, h = 400 and a square f give l = 2, so h becomes 800.
    const double l = (g / h) / (static_cast<double>(f->fActiveWorldWidth) / f->fActiveWorldHeight);
    if (l > 1.0)
        h *= l;
    else
        g /= l;
    // The new cell sizes follow p's own sample counts.
    const double D = g / p->nMapWidth, E = h / p->nMapHeight;
    // Bx and By lie half a cell outside f's lower edges, so f's sample centres fall at Bx + a × k.
    const double Bx = f->vActivePosition.x - (a + f->fActiveWorldWidth * static_cast<double>(TERRAIN_UNITS_PER_METRE)) / 2;
    const double By = f->vActivePosition.y - (c + f->fActiveWorldHeight * static_cast<double>(TERRAIN_UNITS_PER_METRE)) / 2;
    out->g = g, out->h = h, out->D = D, out->E = E;
    // Snaps p's position, plus half a new cell, to the nearest line of f's raster. For example, a
    // = 10, Bx = 0, D = 4 and a position of 23 give 10 × 3 - 2 = 28.
    out->x = a * std::trunc((D / 2 + p->vPosition.x - Bx) / a + 0.5) - D / 2 + Bx;
    out->y = c * std::trunc((E / 2 + p->vPosition.y - By) / c + 0.5) - E / 2 + By;
    return true;
}

}  // namespace

// Every map child is brushed with the same arguments, in sibling order.
void Terrain_ApplyBrush(QTask* terrain, int32_t mode, int32_t isPaint, const Real64x3* centre, float radius,
                        float strength, float exponent) {
    Terrain* t = AsTerrain(terrain);
    const QTaskType type = TerrainMap_GetQTaskType();
    for (QTask* m = QTask_GetFirstChildOfType(terrain, type); m; m = QTask_GetNextSiblingOfType(m, type))
        BrushMap(t, reinterpret_cast<TerrainMap*>(m), mode, isPaint, *centre, radius, strength, exponent);
}

// Seeding from the timer makes each run different. Each brush's size, power and centre come from
// four fresh draws.
void Terrain_Generate(QTask* terrain) {
    Terrain* t = AsTerrain(terrain);
    Random_RandomizeState(&TerrainBrush_tRandom, Timer_Read());
    const double hw = t->fWorldWidth * 0.5 * TERRAIN_UNITS_PER_METRE, hh = t->fWorldHeight * 0.5 * TERRAIN_UNITS_PER_METRE;
    for (int32_t k = 0; k < t->nBrushes; ++k) {
        const float d0 = Random_GetRandomNumberReal32(&TerrainBrush_tRandom);
        const float d1 = Random_GetRandomNumberReal32(&TerrainBrush_tRandom);
        const float d2 = Random_GetRandomNumberReal32(&TerrainBrush_tRandom);
        const float d3 = Random_GetRandomNumberReal32(&TerrainBrush_tRandom);
        // Squaring d0 skews sizes toward the minimum: when d0 is 0.5, the size lies a quarter of
        // the range above it.
        const float size = d0 * d0 * (t->fMaxBrushSize - t->fMinBrushSize) + t->fMinBrushSize;
        const float exponent = d1 * (t->fMaxBrushPower - t->fMinBrushPower) + t->fMinBrushPower;
        const double radius = size * 0.5 * TERRAIN_UNITS_PER_METRE;
        // The span for the centre is shrunk by the radius on each side, so the disc stays inside
        // the terrain. For example, hw = 500 and radius 100 keep x within 400 of the terrain's
        // centre.
        const Real64x3 centre{d2 * (2 * hw - 2 * radius) + (t->vPosition.x - hw + radius),
                              d3 * (2 * hh - 2 * radius) + (t->vPosition.y - hh + radius), t->vPosition.z};
        // With strength 0.1, a brush raises its centre by a tenth of its radius.
        Terrain_ApplyBrush(terrain, TERRAIN_BRUSH_LIFT, 0, &centre, static_cast<float>(radius), 0.1f, exponent);
    }
    // The heights have changed, so the lightmaps must be calculated again.
    t->isLightmapsStale = 1;
}

// The outputs stay unwritten when the alignment fails, and z is kept from the map.
void TerrainMap_Align(TerrainMap* map, TerrainMap* reference, float* width, float* height, Real64x3* position) {
    Alignment al;
    if (!Align(map, reference, &al)) return;
    *width = static_cast<float>(al.g / TERRAIN_UNITS_PER_METRE);
    *height = static_cast<float>(al.h / TERRAIN_UNITS_PER_METRE);
    *position = Real64x3{al.x, al.y, map->vPosition.z};
}

// Samples the terrain at every new sample centre, using bicubic heights and materials, and fills
// the lightmap white. It then replaces p's grids and extent and blends the new border into the
// maps below.
void TerrainMap_ResampleAndAlign(TerrainMap* p, TerrainMap* f, QTask* terrain) {
    Alignment al;
    if (!Align(p, f, &al)) return;
    Terrain* t = AsTerrain(terrain);
    const int32_t w = p->nMapWidth, h = p->nMapHeight;
    const size_t samples = static_cast<size_t>(w) * static_cast<size_t>(h);
    auto* heights = static_cast<float*>(Mem_AllocFn(samples * sizeof(float), MEM_DEFAULT_ALIGNMENT));
    auto* materials = static_cast<uint8_t*>(Mem_AllocFn(samples, MEM_DEFAULT_ALIGNMENT));
    auto* lightmap = static_cast<uint32_t*>(Mem_AllocFn(samples * sizeof(uint32_t), MEM_DEFAULT_ALIGNMENT));
    // Every new sample is read before any grid of p changes: p may be the map it samples.
    for (int32_t i = 0; i < h; ++i)
        for (int32_t j = 0; j < w; ++j) {
            // The sampling functions take positions relative to the terrain, as SampleCentre
            // gives.
            const float x = static_cast<float>(al.x - al.g / 2 + al.D * (j + 0.5) - t->vPosition.x);
            const float y = static_cast<float>(al.y - al.h / 2 + al.E * (i + 0.5) - t->vPosition.y);
            heights[i * w + j] = Terrain_SampleHeightBicubic(terrain, nullptr, x, y);
            materials[i * w + j] = static_cast<uint8_t>(Terrain_SampleMaterial(terrain, nullptr, x, y));
        }
    // Every byte is set to 0xFF, so every texel becomes 0xFFFFFFFF.
    std::memset(lightmap, 0xFF, samples * sizeof(uint32_t));
    // The old grids go (those of files stay with the resource registry); the
    // height pyramids follow the new size.
    Terrain_ForgetActiveHeightmap(p);
    TerrainMap_Free(p);
    TerrainMap_DeallocateMinMaxHeightMipMaps(p);
    // The new extent goes back to metres, and z is taken from the terrain.
    p->fActiveWorldWidth = static_cast<float>(al.g / TERRAIN_UNITS_PER_METRE);
    p->fActiveWorldHeight = static_cast<float>(al.h / TERRAIN_UNITS_PER_METRE);
    p->vActivePosition = Real64x3{al.x, al.y, t->vPosition.z};
    p->nActiveWidth = w;
    p->nActiveHeight = h;
    p->nHeightBytes = static_cast<int32_t>(samples * sizeof(float));
    p->pfHeights = heights;
    p->pbMaterials = materials;
    p->pnLightmap = lightmap;
    // The new lightmap is uploaded before the border is softened; the softening changes only
    // heights.
    DownloadLightmap(p);
    TerrainMap_SoftenHeightmapEdges(terrain, p, kResampleSoftenEdge);
}

// Each sample takes the terrain's bilinear height at its centre. All heights are collected before
// the map's own grid changes, so none of this map's writes feed into later samples.
void TerrainMap_Syncronize(QTask* terrain, TerrainMap* m) {
    if (!HasHeights(m)) return;
    const Terrain* t = AsTerrain(terrain);
    const int32_t w = m->nActiveWidth, h = m->nActiveHeight;
    std::vector<float> heights(Samples(m));
    for (int32_t i = 0; i < h; ++i)
        for (int32_t j = 0; j < w; ++j) {
            const Real32x2 c = SampleCentre(t, m, j, i);
            heights[static_cast<size_t>(i) * w + j] = Terrain_SampleHeightBilinear(terrain, nullptr, c.x, c.y);
        }
    OwnHeights(m);
    std::memcpy(m->pfHeights, heights.data(), heights.size() * sizeof(float));
    // After the new heights are in place, the map's update handler is triggered.
    QTask_TriggerQTaskEvent(&m->tQTask, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
}

// Samples with weight 1 are skipped. The rest mix in the height of the maps below, sampled with
// this map passed in. For example, a = 0.4 keeps 40 % of the cell and takes 60 % from below.
void TerrainMap_SoftenHeightmapEdges(QTask* terrain, TerrainMap* m, float edge) {
    if (!HasHeights(m) || IsFirstMap(m) || !(edge > 0.0f)) return;
    const Terrain* t = AsTerrain(terrain);
    OwnHeights(m);
    for (int32_t i = 0; i < m->nActiveHeight; ++i)
        for (int32_t j = 0; j < m->nActiveWidth; ++j) {
            const float a = BorderWeight(m, j, i, edge);
            if (a >= 1.0f) continue;
            const Real32x2 c = SampleCentre(t, m, j, i);
            const float under = Terrain_SampleHeightBilinear(terrain, m, c.x, c.y);
            float& cell = m->pfHeights[i * m->nActiveWidth + j];
            cell = cell * a + (1.0f - a) * under;
        }
}

// Every texel is blended, including those of weight 1, whose colour stays the same apart from
// rounding. Alpha is always set to 0xFF, and the result is uploaded again.
void TerrainMap_SoftenLightmapEdges(QTask* terrain, TerrainMap* m, float edge) {
    if (!m->pnLightmap || m->nActiveWidth <= 0 || m->nActiveHeight <= 0 || IsFirstMap(m) || !(edge > 0.0f)) return;
    const Terrain* t = AsTerrain(terrain);
    OwnLightmap(m);
    for (int32_t i = 0; i < m->nActiveHeight; ++i)
        for (int32_t j = 0; j < m->nActiveWidth; ++j) {
            const float a = BorderWeight(m, j, i, edge);
            const Real32x2 c = SampleCentre(t, m, j, i);
            const Real32x3 under = Terrain_SampleColor(terrain, m, c.x, c.y);
            uint32_t& texel = m->pnLightmap[i * m->nActiveWidth + j];
            const float below[3] = {under.x, under.y, under.z};
            uint32_t colour = 0xFF000000u;
            for (int32_t ch = 0; ch < 3; ++ch) {
                const int32_t shift = 16 - 8 * ch;
                // Each channel is a lerp from the colour below to the texel's own. For example,
                // own 1.0, below 0.2 and a = 0.5 give 0.6, stored as 153.
                const float own = static_cast<float>((texel >> shift) & 0xFF) / 255.0f;
                const float mixed = std::clamp(below[ch] + (own - below[ch]) * a, 0.0f, 1.0f);
                colour += static_cast<uint32_t>(mixed * 255.0f) << shift;
            }
            texel = colour;
        }
    DownloadLightmap(m);
}

// Works row by row. A spike is a sample further than the limit from the mean of its two
// neighbours, and the limit is two cell widths in world units.
void TerrainMap_Fix(TerrainMap* m) {
    if (!HasHeights(m) || m->nActiveWidth < 3) return;
    OwnHeights(m);
    const int32_t w = m->nActiveWidth;
    const float limit = 2.0f * m->fActiveWorldWidth * TERRAIN_UNITS_PER_METRE / static_cast<float>(w);
    for (int32_t row = 0; row < m->nActiveHeight; ++row) {
        float* H = m->pfHeights + static_cast<size_t>(row) * w;
        int32_t run = 0;
        // Each repair brings the row nearer the mean of its neighbours; the
        // bound keeps a sample that never settles (a non-finite one) from
        // holding the walk.
        int32_t repairs = 0;
        // run counts consecutive spikes. At the first normal sample after a run, the middle of the
        // run is set to the mean of its neighbours, and the walk resumes at that middle sample to
        // check it again.
        for (int32_t k = 1; k < w - 1; ++k) {
            const float mean = (H[k - 1] + H[k + 1]) * 0.5f;
            if (std::fabs(H[k] - mean) > limit) {
                ++run;
                continue;
            }
            // Once a row has had 4 × w repairs, later runs are passed over.
            if (run > 0 && repairs < 4 * w) {
                // The run covers samples k - run to k - 1. For example, k = 10 and run = 3 give
                // samples 7 to 9, and the middle is 8.
                const int32_t middle = k - run + run / 2;
                H[middle] = (H[middle - 1] + H[middle + 1]) * 0.5f;
                ++repairs;
                k = std::max(middle - 1, 0);
            }
            run = 0;
        }
    }
}

// Does nothing when there are no maps. The texel total includes maps without a lightmap. Lightmaps
// that exist are owned and zeroed, alpha included.
void Terrain_CalculateLightmaps(QTask* terrain, int32_t isPreview) {
    Terrain* t = AsTerrain(terrain);
    TerrainMap* maps[TERRAIN_MAX_MAPS];
    const int32_t n = Terrain_CollectMaps(terrain, maps);
    if (n == 0) return;
    t->isLightmapsStale = 0;
    TerrainLightmapCalculation& c = t->tLightmapCalculation;
    // The whole state is reset first, so the cursor and the texels done start from their defaults.
    c = TerrainLightmapCalculation{};
    c.isRunning = 1;
    c.isPreview = isPreview;
    c.nMap = 0;
    for (int32_t k = 0; k < n; ++k) {
        c.nTexels += maps[k]->nActiveWidth * maps[k]->nActiveHeight;
        if (!maps[k]->pnLightmap) continue;
        OwnLightmap(maps[k]);
        std::memset(maps[k]->pnLightmap, 0, Samples(maps[k]) * sizeof(uint32_t));
    }
    c.nStartTime = Timer_Read();
}

// Renders up to one step of texels from the saved cursor; the full mode only advances the cursor.
// A map is finished when a step falls short: its border is softened, the cursor resets and the
// next map starts. Timing is suspended and dynamic activity is on only for the duration of the
// step.
void TerrainMap_CalculateLightmaps(QTask* terrain, TerrainMap* m, int32_t isPreview) {
    const SkyDomeLight* sun = SkyDome_GetDirlight();
    if (!m->pnLightmap || !sun || m->nActiveWidth <= 0 || m->nActiveHeight <= 0) return;
    Terrain* t = AsTerrain(terrain);
    TerrainLightmapCalculation& c = t->tLightmapCalculation;
    FlowClock_SuspendTiming();
    const int32_t wasActive = Level_DynamicQTaskActive();
    Level_SetDynamicQTaskActivityMode(1);
    OwnLightmap(m);
    const int32_t step = isPreview ? TERRAIN_LIGHTMAP_PREVIEW_STEP : TERRAIN_LIGHTMAP_FULL_STEP;
    const int32_t w = m->nActiveWidth, h = m->nActiveHeight;
    const Real32x3& ambient = Mesh3D_atAmbientColor[1];
    // The clamp keeps a cursor left over from another map inside this one.
    int32_t x = std::clamp(c.nTexelX, 0, w), y = std::clamp(c.nTexelY, 0, h), done = 0;
    // For example, a 100 × 100 preview needs one step, because 10000 is below 16768. The full mode
    // at 20 per step takes 500 calls, plus one more if the map ends exactly on a step.
    while (y < h && done < step) {
        for (; x < w && done < step; ++x, ++done) {
            // Full texels have nothing to render into here: only previews are stored.
            if (!isPreview) continue;
            float height = 0.0f;
            Real32x3 normal{0.0f, 0.0f, 1.0f};
            TerrainMap_GetNormal(m, &height, &normal, x, y);
            // The lambert term: the normal's dot product with the sun direction. Faces turned away
            // get no sun.
            const float d = normal.x * sun->vDirection.x + normal.y * sun->vDirection.y + normal.z * sun->vDirection.z;
            const float lit[3] = {d > 0.0f ? d * sun->vColour.x : 0.0f, d > 0.0f ? d * sun->vColour.y : 0.0f,
                                  d > 0.0f ? d * sun->vColour.z : 0.0f};
            const float base[3] = {ambient.x, ambient.y, ambient.z};
            uint32_t colour = 0xFF000000u;
            for (int32_t ch = 0; ch < 3; ++ch) {
                // Sun and ambient are averaged and clamped. For example, 0.8 and 0.2 give 0.5,
                // stored as 127.
                const float v = std::clamp((lit[ch] + base[ch]) * 0.5f, 0.0f, 1.0f);
                colour += static_cast<uint32_t>(v * 255.0f) << (16 - 8 * ch);
            }
            m->pnLightmap[y * w + x] = colour;
        }
        // The row wraps only when it is complete; a step that ends mid-row keeps x for the next
        // call.
        if (x >= w) x = 0, ++y;
    }
    c.nTexelX = x;
    c.nTexelY = y;
    c.nTexelsDone += done;
    // A short step means y has reached h. A map that ends exactly on a step finishes on the next
    // call, which renders nothing.
    if (done < step) {
        TerrainMap_SoftenLightmapEdges(terrain, m, kLightmapSoftenEdge);
        c.nTexelX = c.nTexelY = 0;
        ++c.nMap;
        // The calculation stops once a map with no later sibling map has finished.
        if (!QTask_GetNextSiblingOfType(&m->tQTask, TerrainMap_GetQTaskType())) c.isRunning = 0;
    }
    // The texture is uploaded after every step, so progress shows as it goes.
    DownloadLightmap(m);
    FlowClock_ResumeTiming();
    Level_SetDynamicQTaskActivityMode(wasActive);
}
