// Values of the terrain at arbitrary points: the point function over the
// active map list, the samplers over a terrain's maps, the segment test of
// the traces, and the min/max height pyramid of every map. Positions are
// relative to the terrain's position; nothing here allocates except the
// pyramid build.
#include <algorithm>
#include <bit>
#include <cmath>

#include "environment/terrain.h"
#include "foundation/memory.h"

namespace {

// Module state shared by the point function and the list calls: the active map list filled by
// Terrain_SetActiveHeightmaps, its count, the flag set once Terrain_MakeMipMaps has built the
// pyramids, and the terrain whose position Terrain_GetZFromWorldCoordinates subtracts.
struct TerrainSampleModule {
    TerrainMap* aptActive[TERRAIN_MAX_MAPS] = {};
    int32_t nActive = 0;
    int32_t isMipMapsUpdated = 0;
    QTask* ptActiveTerrain = nullptr;
};

TerrainSampleModule TerrainSample_t;
// The light level of the last point sample.
float Terrain_vLightIntensity = 0.0f;

// Catmull-Rom basis matrix. Its rows hold the weights of t cubed, t squared, t and 1 for the four
// control samples, and Terrain_SampleBicubicPatch applies it on both sides of a 4 by 4 patch.
constexpr float kCatmullRom[4][4] = {
    {-0.5f, 1.5f, -1.5f, 0.5f}, {1.0f, -2.5f, 2.0f, -0.5f}, {-0.5f, 0.0f, 0.5f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}};

// A map's place relative to its terrain.
struct Raster {
    float fLeft, fBottom, fWidth, fHeight, fCellWidth, fCellHeight;
};

// Builds the map's extent in terrain units from its centre (vActivePosition) and its world size.
// For example, a 64-unit-wide map of 32 samples centred on the terrain gives fLeft -32 and
// fCellWidth 2. The parent task is cast to Terrain, so the map must be a child of a terrain.
Raster RasterOf(const TerrainMap* m) {
    const Terrain* t = reinterpret_cast<const Terrain*>(m->tQTask.ptParent);
    Raster r;
    r.fWidth = m->fActiveWorldWidth * TERRAIN_UNITS_PER_METRE;
    r.fHeight = m->fActiveWorldHeight * TERRAIN_UNITS_PER_METRE;
    r.fLeft = static_cast<float>(m->vActivePosition.x - t->vPosition.x) - r.fWidth / 2.0f;
    r.fBottom = static_cast<float>(m->vActivePosition.y - t->vPosition.y) - r.fHeight / 2.0f;
    r.fCellWidth = r.fWidth / static_cast<float>(m->nActiveWidth);
    r.fCellHeight = r.fHeight / static_cast<float>(m->nActiveHeight);
    return r;
}

// A map whose grid size is zero, or whose heights, materials or lightmap are missing, is never
// sampled.
bool HasGrids(const TerrainMap* m) {
    return m->nActiveWidth > 0 && m->nActiveHeight > 0 && m->pfHeights && m->pbMaterials && m->pnLightmap;
}

// Samples sit at cell centres, so the covered range runs from the first sample's centre to the
// last's, half a cell inside the raster on each side. isInclusive decides whether a point exactly
// on that boundary counts.
bool Covers(const Raster& r, float x, float y, bool isInclusive) {
    const float x0 = r.fLeft + r.fCellWidth / 2.0f, x1 = r.fLeft + r.fWidth - r.fCellWidth / 2.0f;
    const float y0 = r.fBottom + r.fCellHeight / 2.0f, y1 = r.fBottom + r.fHeight - r.fCellHeight / 2.0f;
    if (isInclusive) return x0 <= x && x <= x1 && y0 <= y && y <= y1;
    return x0 < x && x < x1 && y0 < y && y < y1;
}

// A sample coordinate kept in [0, last]; NaN gives 0.
float Clamp(float value, int32_t last) {
    // !(value >= 0) is also true for NaN, which a plain value < 0 test would let through.
    if (!(value >= 0.0f)) return 0.0f;
    return std::min(value, static_cast<float>(last));
}

// Heights are row-major: row j starts at j * nActiveWidth.
float H(const TerrainMap* m, int32_t i, int32_t j) { return m->pfHeights[j * m->nActiveWidth + i]; }

// The cell of a point in a map's raster: its lower sample (i, j), the next
// one each way limited to the last, and the fractions within.
struct Cell {
    int32_t i, j, i1, j1;
    float fx, fy;
};

// Subtracting 0.5 turns a raster position into sample coordinates, since samples sit at cell
// centres. With fLeft 0 and fCellWidth 2, x 6 gives u 2.5, so i 2, i1 3 and fx 0.5. At the last
// sample u is w - 1, i1 stays w - 1 and fx is 0, so no index leaves the grid.
Cell CellAt(const TerrainMap* m, const Raster& r, float x, float y) {
    const int32_t w = m->nActiveWidth, h = m->nActiveHeight;
    const float u = Clamp((x - r.fLeft) / r.fCellWidth - 0.5f, w - 1);
    const float v = Clamp((y - r.fBottom) / r.fCellHeight - 0.5f, h - 1);
    Cell c;
    c.i = static_cast<int32_t>(u);
    c.j = static_cast<int32_t>(v);
    c.i1 = std::min(c.i + 1, w - 1);
    c.j1 = std::min(c.j + 1, h - 1);
    c.fx = u - static_cast<float>(c.i);
    c.fy = v - static_cast<float>(c.j);
    return c;
}

// The first of the terrain's maps before `below` (or of all), last first,
// that covers the point.
TerrainMap* FindMap(QTask* terrain, TerrainMap* below, float x, float y, bool isInclusive, bool isSkipExcluded,
                    Raster* raster) {
    const QTaskType type = TerrainMap_GetQTaskType();
    // Maps later among the children lie on top, so the walk goes backwards. Starting from the
    // sibling before `below` lets a caller sample the ground under a given map.
    QTask* task = below ? QTask_GetPrevSiblingOfType(&below->tQTask, type) : QTask_GetLastChildOfType(terrain, type);
    for (; task; task = QTask_GetPrevSiblingOfType(task, type)) {
        TerrainMap* m = reinterpret_cast<TerrainMap*>(task);
        if ((isSkipExcluded && m->isExcluded) || !HasGrids(m)) continue;
        *raster = RasterOf(m);
        // *raster is overwritten for every map tried and only describes the returned map when one
        // is found.
        if (Covers(*raster, x, y, isInclusive)) return m;
    }
    return nullptr;
}

// Corners numbered 0 (i0, j0), 1 (i1, j0), 2 (i0, j1), 3 (i1, j1).
int32_t NearestCorner(float fx, float fy) {
    // Each fraction lies in [0, 1), so adding 0.5 and truncating gives 1 only past the midpoint.
    // For example, fx 0.7 and fy 0.2 give corner 1.
    return static_cast<int32_t>(fx + 0.5f) + 2 * static_cast<int32_t>(fy + 0.5f);
}

// The odd corner's material shows only in the corner triangle nearer than
// half a cell to it.
uint8_t CellMaterial(uint8_t m00, uint8_t m10, uint8_t m01, uint8_t m11, float fx, float fy) {
    if (m00 == m10 && m00 == m01 && m00 == m11) return m00;
    // With three equal corners, the fourth shows only where the summed distance from it is under
    // 0.5. For m11 that means fx + fy above 1.5: fx 0.9 and fy 0.7 give 1.6, so m11.
    if (m00 == m10 && m00 == m01) return fx + fy > 1.5f ? m11 : m00;
    if (m10 == m11 && m10 == m01) return fx + fy < 0.5f ? m00 : m10;
    // The next two cases measure the same distance from corners (1, 0) and (0, 1), using 1 - fy
    // for the flipped axis.
    if (m00 == m01 && m00 == m11) return fx + 1.0f - fy > 1.5f ? m10 : m01;
    if (m00 == m10 && m00 == m11) return fx + 1.0f - fy < 0.5f ? m01 : m11;
    // A two-and-two split, or more than two materials, falls back to the nearest corner.
    const uint8_t corners[4] = {m00, m10, m01, m11};
    return corners[NearestCorner(fx, fy)];
}

TerrainMinMax Merge(TerrainMinMax a, TerrainMinMax b) {
    return TerrainMinMax{std::min(a.fMin, b.fMin), std::max(a.fMax, b.fMax)};
}

// The start pair of the first map's finest entry where a later map covers
// the cell: that map's range there, so the first map's pyramid holds the
// ground actually drawn.
bool CoveredStart(TerrainMap* const* maps, int32_t count, const TerrainMap* m, int32_t i, int32_t j, int32_t i1,
                  int32_t j1, TerrainMinMax* out) {
    // Each byte of the finest coverage grid is read as an index into `maps`. A 0, an index past
    // count, or a far corner (i1, j1) that is not covered keeps the map's own samples.
    const uint8_t* coverage = m->apbCoverage[0];
    if (!coverage) return false;
    const int32_t at = coverage[j * m->nActiveWidth + i];
    if (!at || !coverage[j1 * m->nActiveWidth + i1] || at >= count) return false;
    const TerrainMap* c = maps[at];
    const int32_t s = m->nCoverageShift;
    // The finest level is nMinMaxLevels - 1 and each coarser level halves the grid, so level
    // nMinMaxLevels - 1 - s holds entries spanning 2^s samples of c.
    const int32_t level = c->nMinMaxLevels - s - 1;
    if (s < 0 || s > 30 || level < 0 || !c->aptMinMax[level]) return false;
    const int32_t width = c->nActiveWidth >> s, height = c->nActiveHeight >> s;
    if (width <= 0 || height <= 0) return false;
    // The cell is shifted up by s into c's sample space, c's offset is subtracted, and the result
    // is shifted back down to an entry of that level. With s 1, i 10 and offset 4, (20 - 4) >> 1
    // gives column 8. Clamping keeps the result inside the level.
    const int32_t column = std::clamp(((i << s) - c->nCoverageOffsetX) >> s, 0, width - 1);
    const int32_t row = std::clamp(((j << s) - c->nCoverageOffsetY) >> s, 0, height - 1);
    *out = c->aptMinMax[level][row * width + column];
    return true;
}

}  // namespace

// ---- The active map list ----

int32_t Terrain_CollectMaps(QTask* terrain, TerrainMap** maps) {
    const QTaskType type = TerrainMap_GetQTaskType();
    int32_t n = 0;
    // Children are taken in sibling order and capped at TERRAIN_MAX_MAPS, so `maps` needs room for
    // that many. This order gives the index that CoveredStart reads and that
    // Terrain_VertexFunction reports as mapIndex.
    for (QTask* t = QTask_GetFirstChildOfType(terrain, type); t && n < TERRAIN_MAX_MAPS;
         t = QTask_GetNextSiblingOfType(t, type))
        maps[n++] = reinterpret_cast<TerrainMap*>(t);
    return n;
}

int32_t Terrain_SetActiveHeightmaps(QTask* terrain) {
    // Replaces the whole list; earlier contents are dropped.
    TerrainSample_t.nActive = Terrain_CollectMaps(terrain, TerrainSample_t.aptActive);
    return TerrainSample_t.nActive;
}

int32_t Terrain_GetActiveHeightmapCount() { return TerrainSample_t.nActive; }

TerrainMap* Terrain_GetActiveHeightmap(int32_t index) {
    return index >= 0 && index < TerrainSample_t.nActive ? TerrainSample_t.aptActive[index] : nullptr;
}

void Terrain_ClearActiveHeightmaps() {
    TerrainSample_t.nActive = 0;
    TerrainSample_t.ptActiveTerrain = nullptr;
}

void Terrain_ForgetActiveHeightmap(const TerrainMap* map) {
    TerrainSampleModule& t = TerrainSample_t;
    for (int32_t k = 0; k < t.nActive; ++k)
        if (t.aptActive[k] == map) t.nActive = 0;
}

int32_t TerrainMap_IsInside(const TerrainMap* map, float x, float y) {
    // Uses the strict test, so a point exactly on the first or last sample's centre is outside.
    return HasGrids(map) && Covers(RasterOf(map), x, y, false) ? 1 : 0;
}

// Clips segment a-b in place to the rectangle [0, nActiveWidth] by [0, nActiveHeight], one edge at
// a time, so coordinates are in sample units. Returns 0 as soon as both ends lie outside one edge,
// else 1.
int32_t TerrainMap_ClipLineToTerrainMap(const TerrainMap* map, Real32x3* a, Real32x3* b) {
    // Each edge: the axis (0 x, 1 y), the limit, and whether inside is below it.
    const struct {
        int32_t axis;
        float limit;
        bool below;
    } edges[] = {{0, 0.0f, false},
                 {0, static_cast<float>(map->nActiveWidth), true},
                 {1, 0.0f, false},
                 {1, static_cast<float>(map->nActiveHeight), true}};
    auto at = [](const Real32x3* p, int32_t axis) { return axis ? p->y : p->x; };
    for (const auto& e : edges) {
        auto inside = [&](const Real32x3* p) { return e.below ? at(p, e.axis) <= e.limit : at(p, e.axis) >= e.limit; };
        const bool ina = inside(a), inb = inside(b);
        if (!ina && !inb) return 0;
        if (ina && inb) continue;
        const float da = at(a, e.axis), db = at(b, e.axis);
        // With one end inside and the other outside, da and db lie on different sides of the
        // limit, so db - da is never zero here. For example, a.x -2 and b.x 6 against x >= 0 give
        // u 0.25: a moves to x 0, with y and z a quarter of the way along.
        const float u = (e.limit - da) / (db - da);
        const Real32x3 p{a->x + (b->x - a->x) * u, a->y + (b->y - a->y) * u, a->z + (b->z - a->z) * u};
        Real32x3* outside = ina ? b : a;
        *outside = p;
        // The crossing lies exactly on the edge whatever rounding gave.
        if (e.axis) outside->y = e.limit; else outside->x = e.limit;
    }
    return 1;
}

void Terrain_SetActiveTerrain(QTask* terrain) { TerrainSample_t.ptActiveTerrain = terrain; }
QTask* Terrain_GetActiveTerrain() { return TerrainSample_t.ptActiveTerrain; }
float Terrain_GetLightIntensity() { return Terrain_vLightIntensity; }
int32_t TerrainMap_IsMipMapsUpdated() { return TerrainSample_t.isMipMapsUpdated; }
void TerrainMap_SetMipMapsUpdated(int32_t isUpdated) { TerrainSample_t.isMipMapsUpdated = isUpdated; }

// ---- The point function ----

void Terrain_VertexFunction(float* height, Real32x3* normal, int32_t* index, uint8_t* material, uint8_t* mapIndex,
                            float x, float y) {
    TerrainSampleModule& t = TerrainSample_t;
    // With no active maps nothing is written, not even *index.
    if (!t.nActive) return;
    *index = -1;
    int32_t chosen = 0;
    Raster r{};
    // Later maps lie on top, so they are tried from last to first with the strict test. Map 0 is
    // never tested; it takes every point no other map covers, and CellAt clamps such points to its
    // edge.
    for (int32_t k = t.nActive - 1; k >= 1; --k) {
        if (!HasGrids(t.aptActive[k])) continue;
        r = RasterOf(t.aptActive[k]);
        if (Covers(r, x, y, false)) {
            chosen = k;
            break;
        }
    }
    const TerrainMap* m = t.aptActive[chosen];
    if (!HasGrids(m)) return;
    // r may still hold the last map tried, which did not cover the point, so map 0's raster is
    // taken fresh.
    if (!chosen) r = RasterOf(m);
    const int32_t w = m->nActiveWidth;
    const Cell cell = CellAt(m, r, x, y);
    const int32_t i0 = cell.i, j0 = cell.j, i1 = cell.i1, j1 = cell.j1;
    const float fx = cell.fx, fy = cell.fy;
    const float h00 = H(m, i0, j0), h10 = H(m, i1, j0), h01 = H(m, i0, j1), h11 = H(m, i1, j1);
    Real32x3 n;
    // The cell is split along the diagonal from (i1, j0) to (i0, j1); the lower triangle
    // interpolates from h00 and the upper from h11. With h00 0, h10 4, h01 8 and fx = fy = 0.25,
    // the lower branch gives 0 + 1 + 2 = 3.
    if (fy <= 1.0f - fx) {
        *height = h00 + fx * (h10 - h00) + fy * (h01 - h00);
        // The normal is (-dh/dx, -dh/dy, 1) of the chosen triangle's plane, normalized after;
        // dividing by the cell sizes turns height steps into slopes.
        n = Real32x3{-(h10 - h00) / r.fCellWidth, -(h01 - h00) / r.fCellHeight, 1.0f};
    } else {
        *height = h11 + (1.0f - fy) * (h10 - h11) + (1.0f - fx) * (h01 - h11);
        n = Real32x3{(h01 - h11) / r.fCellWidth, (h10 - h11) / r.fCellHeight, 1.0f};
    }
    Real32x3_Normalize(&n);
    *normal = n;
    const uint8_t* mat = m->pbMaterials;
    *material = CellMaterial(mat[j0 * w + i0], mat[j0 * w + i1], mat[j1 * w + i0], mat[j1 * w + i1], fx, fy);
    *mapIndex = static_cast<uint8_t>(chosen);
    // Reset only after the map checks, so an early return keeps the previous sample's value.
    Terrain_vLightIntensity = 0.0f;
    if (m->isLightmapTextureMade) {
        const int32_t corner = NearestCorner(fx, fy);
        const int32_t ci = corner & 1 ? i1 : i0, cj = corner & 2 ? j1 : j0;
        const uint32_t colour = m->pnLightmap[cj * w + ci];
        // Three 8-bit channels in bits 16-23, 8-15 and 0-7 are averaged. Multiplying by 2/255 maps
        // 255 to 2.0 and 127 to about 1.0.
        const int32_t average = static_cast<int32_t>(((colour >> 16) & 0xFF) + ((colour >> 8) & 0xFF) + (colour & 0xFF)) / 3;
        Terrain_vLightIntensity = static_cast<float>(average) * 2.0f / 255.0f;
    }
}

void Terrain_GetZFromWorldCoordinates(double x, double y, double* z) {
    QTask* task = TerrainSample_t.ptActiveTerrain;
    *z = 0.0;
    if (!task) return;
    const Terrain* terrain = reinterpret_cast<const Terrain*>(task);
    float height = 0.0f;
    Real32x3 normal{};
    int32_t index = 0;
    uint8_t material = 0, map = 0;
    // World doubles become terrain-relative floats before the float sampling.
    Terrain_VertexFunction(&height, &normal, &index, &material, &map, static_cast<float>(x - terrain->vPosition.x),
                           static_cast<float>(y - terrain->vPosition.y));
    *z = height + terrain->vPosition.z;
}

// ---- Samplers ----

float Terrain_SampleHeightBilinear(QTask* terrain, TerrainMap* below, float x, float y) {
    Raster r;
    // Uses the inclusive test and skips excluded maps; returns 0 when no map covers the point.
    const TerrainMap* m = FindMap(terrain, below, x, y, true, true, &r);
    if (!m) return 0.0f;
    const Cell c = CellAt(m, r, x, y);
    // Interpolates along x on rows j and j1, then between them along y.
    const float a = H(m, c.i, c.j) + (H(m, c.i1, c.j) - H(m, c.i, c.j)) * c.fx;
    const float b = H(m, c.i, c.j1) + (H(m, c.i1, c.j1) - H(m, c.i, c.j1)) * c.fx;
    return a + (b - a) * c.fy;
}

float Terrain_SampleHeightBicubic(QTask* terrain, TerrainMap* below, float x, float y) {
    Raster r;
    // Uses the strict test, so the point is never on the last sample row or column.
    const TerrainMap* m = FindMap(terrain, below, x, y, false, true, &r);
    if (!m) return 0.0f;
    const int32_t w = m->nActiveWidth, h = m->nActiveHeight;
    const Cell c = CellAt(m, r, x, y);
    // Neighbours past the grid edge repeat the edge sample, so the patch is always 4 by 4.
    const int32_t columns[4] = {std::max(c.i - 1, 0), c.i, c.i1, std::min(c.i + 2, w - 1)};
    const int32_t rows[4] = {std::max(c.j - 1, 0), c.j, c.j1, std::min(c.j + 2, h - 1)};
    float patch[16];
    for (int32_t a = 0; a < 4; ++a)
        for (int32_t b = 0; b < 4; ++b) patch[a * 4 + b] = H(m, columns[b], rows[a]);
    return Terrain_SampleBicubicPatch(patch, c.fy, c.fx);
}

float Terrain_SampleBicubicPatch(const float patch[16], float fy, float fx) {
    // mg is the basis times the patch and c is mg times the transposed basis, so c holds the
    // bicubic polynomial's coefficients.
    float mg[4][4], c[4][4];
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t k = 0; k < 4; ++k) {
            float s = 0.0f;
            for (int32_t n = 0; n < 4; ++n) s += kCatmullRom[r][n] * patch[n * 4 + k];
            mg[r][k] = s;
        }
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t k = 0; k < 4; ++k) {
            float s = 0.0f;
            for (int32_t n = 0; n < 4; ++n) s += mg[r][n] * kCatmullRom[k][n];
            c[r][k] = s;
        }
    // Horner evaluation in which c[r][k] multiplies fy^(3-r) and fx^(3-k). At fx = fy = 0 only
    // c[3][3] remains, and the basis row (0, 1, 0, 0) makes it patch[5], the sample at (i, j).
    float result = 0.0f;
    for (int32_t r = 0; r < 4; ++r) {
        float row = 0.0f;
        for (int32_t k = 0; k < 4; ++k) row = row * fx + c[r][k];
        result = result * fy + row;
    }
    return result;
}

int32_t Terrain_SampleMaterial(QTask* terrain, TerrainMap* below, float x, float y) {
    Raster r;
    const TerrainMap* m = FindMap(terrain, below, x, y, false, true, &r);
    if (!m) return 0;
    // There is no 0.5 offset here, so the index is the cell containing the point, which is the
    // nearest sample; with fLeft 0 and fCellWidth 2, x 5 gives i 2. Materials are not blended.
    const int32_t i = static_cast<int32_t>((x - r.fLeft) / r.fCellWidth);
    const int32_t j = static_cast<int32_t>((y - r.fBottom) / r.fCellHeight);
    return m->pbMaterials[std::clamp(j, 0, m->nActiveHeight - 1) * m->nActiveWidth +
                          std::clamp(i, 0, m->nActiveWidth - 1)];
}

Real32x3 Terrain_SampleColor(QTask* terrain, TerrainMap* below, float x, float y) {
    Raster r;
    // Unlike the other samplers, excluded maps still count here.
    const TerrainMap* m = FindMap(terrain, below, x, y, false, false, &r);
    if (!m) return Real32x3{0.0f, 0.0f, 0.0f};
    const int32_t w = m->nActiveWidth;
    // The strict cover test keeps the cell below the last sample; the limits
    // of CellAt only guard rounding.
    const Cell cell = CellAt(m, r, x, y);
    const int32_t i = cell.i, j = cell.j, i1 = cell.i1, j1 = cell.j1;
    const float fu = cell.fx, fv = cell.fy;
    float out[3];
    for (int32_t ch = 0; ch < 3; ++ch) {
        // Channels come out in the order bits 16-23, 8-15, 0-7, each scaled to [0, 1] and blended
        // bilinearly.
        const int32_t shift = 16 - 8 * ch;
        auto c = [&](int32_t a, int32_t b) {
            return static_cast<float>((m->pnLightmap[b * w + a] >> shift) & 0xFF) / 255.0f;
        };
        const float a = c(i, j) + (c(i1, j) - c(i, j)) * fu;
        const float b = c(i, j1) + (c(i1, j1) - c(i, j1)) * fu;
        out[ch] = a + (b - a) * fv;
    }
    return Real32x3{out[0], out[1], out[2]};
}

// ---- The trace's triangle test ----

int32_t Terrain_LineVSTriangle(Real32x3* hit, const Real32x3* from, const Real32x3* to, const Real32x3* p,
                               const Real32x3* q, const Real32x3* r) {
    const Real32x3 e1{q->x - p->x, q->y - p->y, q->z - p->z};
    const Real32x3 e2{r->x - p->x, r->y - p->y, r->z - p->z};
    Real32x3 n;
    Real32x3_CrossProduct(&n, &e1, &e2);
    // A degenerate triangle gives a zero normal, which is left unnormalized.
    if (Real32x3_SquaredLen(&n) != 0.0f) Real32x3_Normalize(&n);
    // Positions are taken relative to p, so the plane passes through the origin.
    const Real32x3 start{from->x - p->x, from->y - p->y, from->z - p->z};
    const Real32x3 direction{to->x - from->x, to->y - from->y, to->z - from->z};
    Real32x3 projected;
    // A zero return ends the test with no hit. *hit is written before the range and triangle
    // tests, so it holds the plane point even when 0 is returned.
    if (!Real32x3_ProjectPointToPlane(&projected, &start, &direction, &n)) return 0;
    *hit = Real32x3{projected.x + p->x, projected.y + p->y, projected.z + p->z};
    const float h[3] = {hit->x, hit->y, hit->z};
    const float a[3] = {from->x, from->y, from->z};
    const float b[3] = {to->x, to->y, to->z};
    // On each axis the hit must lie between the ends: in open (a, b) when from < to, in closed [b,
    // a] when from > to, and exactly at a when they are equal. With a 0 and b 10, h must be above
    // 0 and below 10.
    for (int32_t k = 0; k < 3; ++k)
        if ((h[k] >= b[k]) == (h[k] > a[k])) return 0;
    // Points on an edge count as inside: a probe straight down a grid line or
    // a cell's diagonal would otherwise fall through both triangles.
    float u = -1.0f;
    float v = -1.0f;
    // u and v start at -1, so the result is 0 if the call leaves them unset.
    Real32x3_PointOnTriangle(&u, &v, &projected, &e1, &e2);
    return (u >= 0.0f && v >= 0.0f && u + v <= 1.0f) ? 1 : 0;
}

// ---- Height pyramids ----

void TerrainMap_DeallocateMinMaxHeightMipMaps(TerrainMap* m) {
    // Every slot is nulled, not only the first nMinMaxLevels, so a later allocation starts clean.
    for (TerrainMinMax*& level : m->aptMinMax) {
        if (level) Mem_DeAllocFn(level);
        level = nullptr;
    }
    m->nMinMaxLevels = 0;
}

void TerrainMap_AllocateMinMaxHeightMipMaps(TerrainMap* m) {
    TerrainMap_DeallocateMinMaxHeightMipMaps(m);
    // One level per halving of the larger side, capped at TERRAIN_MAX_LEVELS: a larger side of 64
    // gives bit_width 7, so 7 levels.
    const int32_t levels =
        std::bit_width(static_cast<uint32_t>(std::max(m->nActiveWidth, m->nActiveHeight)));
    m->nMinMaxLevels = std::min(levels, TERRAIN_MAX_LEVELS);
    for (int32_t k = 0; k < m->nMinMaxLevels; ++k) {
        // The last level is the full grid (shift 0) and level 0 is the coarsest. For a 64 by 32
        // map, level 0 is 1 by 0, so its pointer stays null, and level 1 is 2 by 1.
        const int32_t shift = m->nMinMaxLevels - 1 - k;
        const size_t entries =
            static_cast<size_t>(m->nActiveWidth >> shift) * static_cast<size_t>(m->nActiveHeight >> shift);
        m->aptMinMax[k] =
            entries ? static_cast<TerrainMinMax*>(Mem_AllocFn(entries * sizeof(TerrainMinMax), MEM_DEFAULT_ALIGNMENT))
                    : nullptr;
        m->afLargestRange[k] = 0.0f;
    }
}

void TerrainMap_MakeMinMaxHeightMipMaps(TerrainMap* const* maps, int32_t count, int32_t index) {
    TerrainMap* m = maps[index];
    // Without a grid the old pyramid is left in place.
    if (!m->nActiveWidth || !m->nActiveHeight || !m->pfHeights) return;
    TerrainMap_AllocateMinMaxHeightMipMaps(m);
    const int32_t w = m->nActiveWidth, h = m->nActiveHeight, top = m->nMinMaxLevels - 1;
    TerrainMinMax* finest = m->aptMinMax[top];
    float largest = 0.0f;
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i) {
            // Each finest entry spans the cell whose lower corner is (i, j); on the last row or
            // column the corners repeat.
            const int32_t i1 = std::min(i + 1, w - 1), j1 = std::min(j + 1, h - 1);
            const float here = H(m, i, j);
            TerrainMinMax e{here, here};
            // Only map 0 starts from a covering map's range, and Terrain_MakeMipMaps builds map 0
            // last so those pyramids already exist.
            if (index == 0 && CoveredStart(maps, count, m, i, j, i1, j1, &e)) e = Merge(e, TerrainMinMax{here, here});
            for (const float other : {H(m, i, j1), H(m, i1, j), H(m, i1, j1)}) e = Merge(e, TerrainMinMax{other, other});
            finest[j * w + i] = e;
            largest = std::max(largest, e.fMax - e.fMin);
        }
    m->afLargestRange[top] = largest;
    for (int32_t k = top - 1; k >= 0; --k) {
        const TerrainMinMax* fine = m->aptMinMax[k + 1];
        TerrainMinMax* coarse = m->aptMinMax[k];
        // b and hb are the finer level's size and cb and chb the coarser one's; each coarse entry
        // merges a 2 by 2 block.
        const int32_t b = w >> (top - k - 1), hb = h >> (top - k - 1);
        const int32_t cb = b >> 1, chb = hb >> 1;
        largest = 0.0f;
        // The r / 2 < chb and c / 2 < cb limits drop an odd last row or column: a finer width of 5
        // gives cb 2, so columns 0 and 2 are read and 4 is not. If either level is null, its range
        // stays 0.
        if (fine && coarse)
            for (int32_t r = 0; r < hb && r / 2 < chb; r += 2)
                for (int32_t c = 0; c < b && c / 2 < cb; c += 2) {
                    // Kept inside the finer level as well as short of the last sample row and column.
                    const int32_t r1 = std::min({r + 1, hb - 1, h - 2}), c1 = std::min({c + 1, b - 1, w - 2});
                    const TerrainMinMax e = Merge(Merge(fine[r * b + c], fine[r1 * b + c]),
                                                  Merge(fine[r * b + c1], fine[r1 * b + c1]));
                    coarse[(r / 2) * cb + c / 2] = e;
                    largest = std::max(largest, e.fMax - e.fMin);
                }
        m->afLargestRange[k] = largest;
    }
}

void Terrain_MakeMipMaps(QTask* terrain) {
    TerrainMap* maps[TERRAIN_MAX_MAPS];
    const int32_t n = Terrain_CollectMaps(terrain, maps);
    // Runs from last to first because map 0's finest level reads later maps' pyramids through
    // CoveredStart.
    for (int32_t k = n - 1; k >= 0; --k) TerrainMap_MakeMinMaxHeightMipMaps(maps, n, k);
    TerrainMap_SetMipMapsUpdated(1);
}

void TerrainMap_GetNormal(const TerrainMap* m, float* height, Real32x3* normal, int32_t i, int32_t j) {
    const int32_t w = m->nActiveWidth, h = m->nActiveHeight;
    // Without heights nothing is written.
    if (!m->pfHeights || w <= 0 || h <= 0) return;
    i = std::clamp(i, 0, w - 1);
    j = std::clamp(j, 0, h - 1);
    const float cw = TerrainMap_GetCellWidth(m), ch = TerrainMap_GetCellHeight(m);
    // Uses central differences, one-sided at the clamped edges. For square cells, cw + ch is twice
    // the spacing the differences span, so the vector is (-dh/dx, -dh/dy, 1) scaled by 2cw.
    Real32x3 n{H(m, std::max(i - 1, 0), j) - H(m, std::min(i + 1, w - 1), j),
               H(m, i, std::max(j - 1, 0)) - H(m, i, std::min(j + 1, h - 1)), cw + ch};
    Real32x3_Normalize(&n);
    *normal = n;
    *height = H(m, i, j);
}
